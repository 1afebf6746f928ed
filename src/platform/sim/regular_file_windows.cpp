// The regular-file checks on Windows. Symbolic links and junctions are
// reparse points, which are looked at themselves rather than followed: an
// image behind one is refused, as anything that is not plainly a file is.
#include "platform/sim/regular_file.h"

#include <string>

#include "platform/sim/regular_file_windows.h"
#include "platform/sim/windows_file_names.h"
#include "platform/text_codec.h"

namespace cendrix::platform::sim {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool NamesDevice(const std::string& path) { return NamesWindowsDevice(Utf8ToUtf16(path)); }

// Opens whatever the path names for looking at it only (no read or write
// access): a folder too, and a reparse point itself.
OwnedFile OpenForLooking(const std::string& path) {
    return OwnedFile(::CreateFileW(WidePath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

std::wstring WidePath(const std::string& path) {
    const std::u16string wide = Utf8ToUtf16(path);
    return std::wstring(wide.begin(), wide.end());
}

bool IsRegularFileHandle(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // A disk or volume opened as a device has a disk's file type too, but no
    // file information of its own.
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    return (info.dwFileAttributes & kNotAFile) == 0;
}

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    if (length != 0 && text != nullptr) message.assign(text, text + length);
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ' ||
                                message.back() == u'.')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(code);
    return Utf16ToUtf8(message);
}

Result<OwnedFile, std::string> OpenRegularFile(const std::string& path, DWORD access, DWORD flags) {
    if (NamesDevice(path)) return Failure{std::string("not a regular file")};
    // A folder or a link is told apart before the real open, which cannot
    // open a folder and would say only that access was denied.
    if (const PathKind kind = KindOfPath(path); kind == PathKind::Other) {
        return Failure{std::string("not a regular file")};
    }
    OwnedFile file(::CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr));
    if (!file) return Failure{SystemErrorText(::GetLastError())};
    if (!IsRegularFileHandle(file.Get())) return Failure{std::string("not a regular file")};
    return file;
}

PathKind KindOfPath(const std::string& path) {
    if (NamesDevice(path)) return PathKind::Other;
    const OwnedFile file = OpenForLooking(path);
    if (!file) return PathKind::Absent;
    return IsRegularFileHandle(file.Get()) ? PathKind::RegularFile : PathKind::Other;
}

Result<void, std::string> ReadExactFile(const std::string& path, std::uint8_t* out, std::size_t size) {
    Result<OwnedFile, std::string> file = OpenRegularFile(path, GENERIC_READ, 0);
    if (!file) return Failure{"cannot read " + path + ": " + file.Error()};
    // One byte more than wanted tells a longer file from one of the size.
    std::size_t done = 0;
    char extra = 0;
    while (done <= size) {
        void* into = done < size ? static_cast<void*>(out + done) : static_cast<void*>(&extra);
        const std::size_t want = done < size ? size - done : 1;
        DWORD n = 0;
        const DWORD ask = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
        if (!::ReadFile(file->Get(), into, ask, &n, nullptr)) {
            return Failure{"cannot read " + path + ": " + SystemErrorText(::GetLastError())};
        }
        if (n == 0) break;
        done += n;
    }
    if (done > size) return Failure{path + " holds more than " + std::to_string(size) + " bytes"};
    if (done < size) return Failure{path + " holds " + std::to_string(done) + " bytes, not " + std::to_string(size)};
    return {};
}

bool IsFolder(const std::string& path) {
    if (NamesDevice(path)) return false;
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MayWrite(const std::string& path) {
    if (NamesDevice(path)) return false;
    // The access check is the system's own: an open with the rights asked
    // for, given up again at once. A folder is asked for adding a file.
    const bool folder = IsFolder(path);
    const OwnedFile file(::CreateFileW(WidePath(path).c_str(), folder ? FILE_ADD_FILE : GENERIC_WRITE, kShareAll,
                                       nullptr, OPEN_EXISTING,
                                       folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.Valid();
}

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // The root of a drive or of the current drive keeps its separator.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

void RemoveFile(const std::string& path) {
    if (!NamesDevice(path)) ::DeleteFileW(WidePath(path).c_str());
}

}  // namespace cendrix::platform::sim
