/*
 * Checks that Win32ErrorFromErrno turns errno values into the Windows error code of the same
 * meaning. One table groups errnos by what the caller does with them, and the other lists each
 * errno the block layer reports for a failed request, labelled by its BLK_STS_ status.
 */
#include "platform/linux/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {
namespace {

// A row shared at namespace scope: an errno and the Windows code it must map to.
struct Case {
    int error;
    std::uint32_t code;
};

// Zero maps to success. Several errnos fold onto one code: ENOMEDIUM, ENODEV and ENXIO all mean a
// vanished device, and EBUSY and EAGAIN both mean busy.
TEST(ErrnoMap, EachErrnoTakesTheWindowsCodeOfTheSameMeaning) {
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
        {ENOTTY, kErrorInvalidFunction}, {EOPNOTSUPP, kErrorNotSupported},
        {ENOSYS, kErrorInvalidFunction}, {EBADF, kErrorInvalidHandle},
        {ENOMEM, kErrorNoSystemResources}, {ENOBUFS, kErrorNoSystemResources}, {ENOTDIR, kErrorPathNotFound},
        {ESPIPE, kErrorSeek},
        // Without a closer code: a device that does not work.
        {EPROTO, kErrorGenFailure}, {ELOOP, kErrorGenFailure},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.error), c.code) << "errno " << c.error;
}

// Every errno the block layer gives a failed request (blk_status_to_errno),
// by the status it stands for.
TEST(ErrnoMap, EachBlockLayerStatusTakesTheCodeWindowsGivesForThatDiskFailure) {
    struct Status {
        const char* name;
        int error;
        std::uint32_t code;
    };
    // ENOMEM, EBUSY, EAGAIN, EIO and EINVAL appear here and in the first table with the same
    // expected codes, so the two tables agree. 524 is written as a bare number, as its label says,
    // and must map like EOPNOTSUPP.
    const Status statuses[] = {
        {"NOTSUPP", EOPNOTSUPP, kErrorNotSupported},
        {"NOTSUPP, the kernel's own spelling", 524, kErrorNotSupported},
        {"TIMEOUT", ETIMEDOUT, kErrorSemTimeout},
        {"NOSPC", ENOSPC, kErrorDiskFull},
        {"TRANSPORT", ENOLINK, kErrorIoDevice},
        {"TARGET", EREMOTEIO, kErrorIoDevice},
        {"NEXUS / RESV_CONFLICT", EBADE, kErrorBusy},
        {"MEDIUM", ENODATA, kErrorCrc},
        {"PROTECTION", EILSEQ, kErrorCrc},
        {"RESOURCE", ENOMEM, kErrorNoSystemResources},
        {"DEV_RESOURCE", EBUSY, kErrorBusy},
        {"AGAIN", EAGAIN, kErrorBusy},
        {"OFFLINE", ENODEV, kErrorDevNotExist},
        {"DM_REQUEUE", EREMCHG, kErrorGenFailure},
        {"ZONE_OPEN_RESOURCE", ETOOMANYREFS, kErrorGenFailure},
        {"ZONE_ACTIVE_RESOURCE", EOVERFLOW, kErrorInvalidParameter},
        {"DURATION_LIMIT", ETIME, kErrorSemTimeout},
        {"INVAL", EINVAL, kErrorInvalidParameter},
        {"IOERR", EIO, kErrorIoDevice},
    };
    for (const Status& s : statuses) {
        // The message names the status and the errno, so a failure shows which request outcome was
        // mapped wrongly.
        EXPECT_EQ(Win32ErrorFromErrno(s.error), s.code) << "BLK_STS_" << s.name << ", errno " << s.error;
    }
}

}  // namespace
}  // namespace cendrix::platform::linux_backend
