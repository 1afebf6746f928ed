#include "platform/linux/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {
namespace {

TEST(ErrnoMap, EachErrnoTakesTheWindowsCodeOfTheSameMeaning) {
    struct Case {
        int error;
        std::uint32_t code;
    };
    const Case cases[] = {
        {0, kErrorSuccess},
        // Gone: the wipe loop aborts on these.
        {ENOMEDIUM, kErrorDevNotExist}, {ENODEV, kErrorDevNotExist}, {ENXIO, kErrorDevNotExist},
        {ENOENT, kErrorFileNotFound},
        // Skipped blocks, each with its own text.
        {EROFS, kErrorWriteProtect}, {EIO, kErrorIoDevice}, {EREMOTEIO, kErrorIoDevice},
        {ETIMEDOUT, kErrorSemTimeout},
        {EACCES, kErrorAccessDenied}, {EPERM, kErrorAccessDenied},
        {EBUSY, kErrorBusy}, {EAGAIN, kErrorBusy},
        {EINVAL, kErrorInvalidParameter}, {ENOSPC, kErrorDiskFull}, {EFBIG, kErrorDiskFull},
        {ENOTTY, kErrorInvalidFunction}, {EOPNOTSUPP, kErrorInvalidFunction},
        {ENOSYS, kErrorInvalidFunction}, {EBADF, kErrorInvalidHandle},
        {ENOMEM, kErrorNotEnoughMemory}, {ENOTDIR, kErrorPathNotFound},
        {ESPIPE, kErrorSeek},
        // Without a closer code: a device that does not work.
        {EPROTO, kErrorGenFailure}, {ELOOP, kErrorGenFailure},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.error), c.code) << "errno " << c.error;
}

}  // namespace
}  // namespace cendrix::platform::linux_backend
