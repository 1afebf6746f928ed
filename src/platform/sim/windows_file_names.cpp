#include "platform/sim/windows_file_names.h"

#include <array>
#include <string>

namespace cendrix::platform::sim {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "C:\" and more: a path on a drive.
bool IsDrivePath(std::u16string_view rest) {
    return rest.size() >= 3 && IsDriveLetter(rest[0]) && rest[1] == u':' && rest[2] == u'\\';
}

bool IsReservedName(std::u16string_view name) {
    // Win32 reads the name up to its first dot, without the blanks before it.
    name = name.substr(0, name.find(u'.'));
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    static constexpr std::array<std::u16string_view, 6> kWords = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$",
                                                                  u"CONOUT$"};
    for (const std::u16string_view word : kWords) {
        if (EqualsIgnoringCase(name, word)) return true;
    }
    if (name.size() == 4 && (StartsWithIgnoringCase(name, u"COM") || StartsWithIgnoringCase(name, u"LPT"))) {
        const char16_t digit = name[3];
        // The superscript digits one to three count as digits here.
        return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
               digit == u'\u00B3';
    }
    return false;
}

// "server\pipe\name": a share that is a server's pipes or mailslots.
bool IsPipeShare(std::u16string_view serverAndShare) {
    const auto slash = serverAndShare.find(u'\\');
    if (slash == std::u16string_view::npos) return false;
    const std::u16string_view share = serverAndShare.substr(slash + 1);
    for (const std::u16string_view kind : {u"pipe", u"mailslot"}) {
        if (StartsWithIgnoringCase(share, kind) && (share.size() == kind.size() || share[kind.size()] == u'\\')) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool NamesWindowsDevice(std::u16string_view original) {
    std::u16string path(original);
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    std::u16string_view rest(path);

    if (rest.starts_with(u"\\\\.\\") || rest.starts_with(u"\\\\?\\") || rest.starts_with(u"\\??\\")) {
        rest.remove_prefix(4);
        if (IsDrivePath(rest)) {
            rest.remove_prefix(3);
        } else if (StartsWithIgnoringCase(rest, u"UNC\\")) {
            rest.remove_prefix(4);
            if (IsPipeShare(rest)) return true;
        } else {
            return true;
        }
    } else if (rest.starts_with(u"\\\\") && IsPipeShare(rest.substr(2))) {
        return true;
    }

    // The last part of the path; after a drive's colon when there is no
    // backslash ("C:NUL").
    auto start = rest.find_last_of(u'\\');
    if (start == std::u16string_view::npos && rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == u':') {
        start = 1;
    }
    std::u16string_view last = start == std::u16string_view::npos ? rest : rest.substr(start + 1);
    // A stream name after a colon belongs to the file before it.
    last = last.substr(0, last.find(u':'));
    while (!last.empty() && (last.back() == u' ' || last.back() == u'.')) last.remove_suffix(1);
    return IsReservedName(last);
}

}  // namespace cendrix::platform::sim
