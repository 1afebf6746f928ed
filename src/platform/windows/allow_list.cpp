#include "platform/windows/allow_list.h"

#include <string>
#include <string_view>

#include "platform/drive_path.h"

namespace cendrix::platform::windows_backend {

namespace {

// Only spaces and tabs are stripped, at both ends; any other character stays in the item and
// reaches the parser.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

DiskAllowList ParseDiskAllowList(const char* value) {
    if (value == nullptr) return std::nullopt;
    std::set<std::uint32_t> disks;
    std::string_view rest(value);
    while (true) {
        const auto comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        // The prefix is optional. An item given with it is stripped here, so that adding the
        // prefix again below does not double it.
        if (item.starts_with("\\\\.\\")) item.remove_prefix(4);
        // The item as a disk path, so that one parser decides what names a disk.
        std::u16string path = u"\\\\.\\";
        // Each byte is widened on its own to one UTF-16 unit.
        for (const char c : item) path += static_cast<char16_t>(static_cast<unsigned char>(c));
        // An item that does not parse is dropped without error, and a number named twice is kept
        // once.
        if (const auto number = ParsePhysicalDrivePath(path)) disks.insert(*number);
        // The last item has no comma after it. An empty value therefore still makes one empty item
        // and ends the loop with an empty set.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return disks;
}

}  // namespace cendrix::platform::windows_backend
