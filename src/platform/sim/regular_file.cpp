/*
 * Implements the POSIX side of the regular-file checks. OpenRegularFile looks at the path with
 * stat, opens it, then fstats the descriptor and accepts it only when device and inode match the
 * first look. ReadExactFile reads through that open. The other helpers are single system calls
 * that answer the image checks made before a machine starts.
 */
#include "platform/sim/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sim/regular_file_posix.h"

namespace cendrix::platform::sim {

Result<UniqueFd, std::string> OpenRegularFile(const std::string& path, int flags) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return Failure{std::string(std::strerror(errno))};
    if (!S_ISREG(before.st_mode)) return Failure{std::string("not a regular file")};
    // O_NONBLOCK: should a pipe be swapped in after the look, its open must
    // not wait for a writer; it is refused below like any other non-file.
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return Failure{std::string(std::strerror(errno))};
    // The descriptor must be the same regular file the path named at the stat. A path replaced
    // between the two calls fails here, and the descriptor closes as fd goes out of scope.
    struct stat after {};
    if (::fstat(fd.Get(), &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino) {
        return Failure{std::string("not a regular file")};
    }
    return fd;
}

PathKind KindOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PathKind::Absent;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

Result<void, std::string> ReadExactFile(const std::string& path, std::uint8_t* out, std::size_t size) {
    Result<UniqueFd, std::string> file = OpenRegularFile(path, O_RDONLY);
    if (!file) return Failure{"cannot read " + path + ": " + file.Error()};
    // One byte more than wanted tells a longer file from one of the size.
    std::size_t done = 0;
    char extra = 0;
    // With size 4 and a 4-byte file, the loop reads 4 bytes into out, then asks for one byte into
    // extra, gets 0 and stops with done == 4. A 5-byte file ends with done == 5 and fails as
    // longer.
    while (done <= size) {
        void* into = done < size ? static_cast<void*>(out + done) : static_cast<void*>(&extra);
        const ssize_t n = ::read(file->Get(), into, done < size ? size - done : 1);
        // An interrupted read is retried with the same arguments, so a signal does not end the
        // read early.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure{"cannot read " + path + ": " + std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > size) return Failure{path + " holds more than " + std::to_string(size) + " bytes"};
    if (done < size) return Failure{path + " holds " + std::to_string(done) + " bytes, not " + std::to_string(size)};
    return {};
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // For example "img" gives ".", "/img" gives "/" because a slash at 0 is raised to 1, and
    // "/a/img" gives "/a".
    if (slash == std::string::npos) return ".";
    return path.substr(0, std::max<std::size_t>(slash, 1));
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace cendrix::platform::sim
