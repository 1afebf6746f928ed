#include "platform/linux/errno_map.h"

#include <cerrno>

#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {

std::uint32_t Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0: return kErrorSuccess;
        // The device or its medium is not there (any more): the wipe loop
        // must abort rather than skip.
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO: return kErrorDevNotExist;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EROFS: return kErrorWriteProtect;
        case EIO:
        case EREMOTEIO: return kErrorIoDevice;
        case ETIMEDOUT: return kErrorSemTimeout;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        // A sharing conflict proper (another holder of the disk's lock) is
        // reported as ERROR_SHARING_VIOLATION where it is detected; a busy
        // resource in general is this.
        case EBUSY:
        case EAGAIN: return kErrorBusy;
        case EINVAL:
        case EFAULT:
        case EOVERFLOW: return kErrorInvalidParameter;
        case ENOSPC:
        case EFBIG: return kErrorDiskFull;
        case ENOTTY:
        case ENOSYS:
        case EOPNOTSUPP: return kErrorInvalidFunction;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        case ENOBUFS: return kErrorNoSystemResources;
        case ESPIPE: return kErrorSeek;
        case EILSEQ: return kErrorCrc;
        default: return kErrorGenFailure;
    }
}

}  // namespace cendrix::platform::linux_backend
