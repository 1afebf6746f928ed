// /proc/self/mountinfo text: the parser, the choice of volume mounts and
// the unescaping of each line.
#include <set>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/linux/mountinfo.h"

namespace cendrix::fuzz {

namespace lb = platform::linux_backend;

namespace {

// Path elements of a mount point, the order VolumeMounts promises.
std::size_t Depth(std::string_view path) {
    // Counts only the non-empty pieces between slashes, so doubled, leading and trailing slashes
    // add nothing. For example, "/" gives 0, and "//mnt//data/" gives 2, counted at "mnt" and
    // "data".
    std::size_t depth = 0;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) ++depth;
        // When no slash is left, end is the size, so at becomes size + 1 and the loop ends.
        at = end + 1;
    }
    return depth;
}

}  // namespace

// The function checks these promises for any text: decoding a line never lengthens it, and a line
// without backslashes decodes to itself; the parser yields at most one entry per line; and the
// chosen volumes are only those asked for, each mount point once, with depth never increasing. It
// returns 0 whatever the input, and a broken promise is reported through Check.
int FuzzMountInfo(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string_view view(text);

    std::size_t lines = 0;
    // Empty text counts 0 lines, and a trailing newline adds no empty last line: "a\n" is 1 line
    // and "\n\n" is 2.
    for (std::size_t at = 0; at < view.size(); ++lines) {
        const std::size_t newline = view.find('\n', at);
        const std::string_view line = view.substr(at, newline == std::string_view::npos ? view.npos : newline - at);
        const std::string decoded = lb::DecodeMountText(line);
        Check(decoded.size() <= line.size(), "unescaping never lengthens a field");
        if (line.find('\\') == std::string_view::npos) Check(decoded == line, "a field without escapes stays");
        at = newline == std::string_view::npos ? view.size() : newline + 1;
    }

    const std::vector<lb::MountEntry> entries = lb::ParseMountInfo(view);
    // With empty text, lines stays 0, so the parser must return no entry at all.
    Check(entries.size() <= lines, "at most one entry a line");

    // Searching backwards from position 0 only matches at the start, so this is a prefix test for
    // "/dev/".
    const auto keep = [](const lb::MountEntry& e) { return e.source.rfind("/dev/", 0) == 0; };
    const std::vector<lb::MountEntry> volumes = lb::VolumeMounts(entries, keep);
    std::set<std::string> points;
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        Check(keep(volumes[k]), "only the mounts asked for are volumes");
        Check(points.insert(volumes[k].mountPoint).second, "each mount point once");
        // Mount points of equal depth may come in either order; only a shallower point ahead of a
        // deeper one fails.
        Check(k == 0 || Depth(volumes[k - 1].mountPoint) >= Depth(volumes[k].mountPoint),
              "deeper mount points come first");
    }
    return 0;
}

}  // namespace cendrix::fuzz
