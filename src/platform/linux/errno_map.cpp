#include "platform/linux/errno_map.h"

#include <cerrno>

#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {

namespace {

// The kernel's own "not supported" (ENOTSUPP), which user space headers do
// not define but some drivers let out.
constexpr int kKernelNotSupported = 524;

}  // namespace

// The block layer turns a failed request's status into one errno
// (blk_status_to_errno); each of those has a case here with the code
// Windows gives for the same failure of a disk request. docs/linux-backend.md
// has the table with the reason for each choice.
std::uint32_t Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0: return kErrorSuccess;
        // The device or its medium is not there (any more): the wipe loop
        // must abort rather than skip. ENODEV is also the block layer's
        // "device offline".
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO: return kErrorDevNotExist;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EROFS: return kErrorWriteProtect;
        // A failed transfer: the device's or its target's own error, or a
        // failure on the way to it.
        case EIO:
        case EREMOTEIO:
        case ENOLINK: return kErrorIoDevice;
        // The medium could not store or give back the data (a medium error),
        // or the data failed its integrity check: Windows' data error.
        case ENODATA:
        case EILSEQ: return kErrorCrc;
        // No answer in time, or a command over its duration limit.
        case ETIMEDOUT:
        case ETIME: return kErrorSemTimeout;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        // A sharing conflict proper (another holder of the disk's lock) is
        // reported as ERROR_SHARING_VIOLATION where it is detected; a busy
        // resource in general is this, and so is another host's reservation
        // of the device.
        case EBUSY:
        case EAGAIN:
        case EBADE: return kErrorBusy;
        case EINVAL:
        case EFAULT:
        case EOVERFLOW: return kErrorInvalidParameter;
        case ENOSPC:
        case EFBIG: return kErrorDiskFull;
        // A request the driver does not know; one it knows but the device
        // cannot carry out is the next case.
        case ENOTTY:
        case ENOSYS: return kErrorInvalidFunction;
        case EOPNOTSUPP:
        case kKernelNotSupported: return kErrorNotSupported;
        case EBADF: return kErrorInvalidHandle;
        // Out of kernel memory for the request, as Windows reports an I/O
        // it has no resources for.
        case ENOMEM:
        case ENOBUFS: return kErrorNoSystemResources;
        case ESPIPE: return kErrorSeek;
        default: return kErrorGenFailure;
    }
}

}  // namespace cendrix::platform::linux_backend
