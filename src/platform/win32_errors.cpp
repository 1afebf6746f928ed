/*
 * Turns a Windows error code into the English message Windows gives for it, as UTF-16 text. The
 * table is one switch over the codes named in win32_errors.h, each giving a narrow string literal
 * that is converted on the way out. A code the switch does not name gets a generic text carrying
 * its number. This lets a backend without the system's message table (the simulated machine, the
 * Linux backend) report the same wording that Win32Storage::FormatMessageW would get from Windows.
 */
#include "platform/win32_errors.h"

#include "platform/text_codec.h"

namespace cendrix::platform {

std::u16string Win32ErrorText(std::uint32_t code) {
    const char* text = nullptr;
    switch (code) {
        // Success has a text of its own, so even a call that reports no error still has a message.
        case kErrorSuccess: text = "The operation completed successfully."; break;
        case kErrorInvalidFunction: text = "Incorrect function."; break;
        case kErrorFileNotFound: text = "The system cannot find the file specified."; break;
        case kErrorPathNotFound: text = "The system cannot find the path specified."; break;
        case kErrorAccessDenied: text = "Access is denied."; break;
        case kErrorInvalidHandle: text = "The handle is invalid."; break;
        case kErrorNotEnoughMemory:
            text = "Not enough memory resources are available to process this command.";
            break;
        case kErrorWriteProtect: text = "The media is write protected."; break;
        case kErrorNotReady: text = "The device is not ready."; break;
        case kErrorCrc: text = "Data error (cyclic redundancy check)."; break;
        case kErrorSeek:
            text = "The drive cannot locate a specific area or track on the disk.";
            break;
        case kErrorWriteFault: text = "The system cannot write to the specified device."; break;
        case kErrorGenFailure: text = "A device attached to the system is not functioning."; break;
        case kErrorSharingViolation:
            text = "The process cannot access the file because it is being used by another process.";
            break;
        case kErrorLockViolation:
            text = "The process cannot access the file because another process has locked a "
                   "portion of the file.";
            break;
        case kErrorHandleEof: text = "Reached the end of the file."; break;
        case kErrorNotSupported: text = "The request is not supported."; break;
        case kErrorDevNotExist: text = "The specified network resource or device is no longer available."; break;
        case kErrorInvalidParameter: text = "The parameter is incorrect."; break;
        case kErrorDiskFull: text = "There is not enough space on the disk."; break;
        case kErrorSemTimeout: text = "The semaphore timeout period has expired."; break;
        case kErrorInsufficientBuffer:
            text = "The data area passed to a system call is too small.";
            break;
        case kErrorBusy: text = "The requested resource is in use."; break;
        case kErrorIoDevice:
            text = "The request could not be performed because of an I/O device error.";
            break;
        case kErrorNoSystemResources:
            text = "Insufficient system resources exist to complete the requested service.";
            break;
        default: break;
    }
    // Only a code matched above reaches this branch. The ASCII literal is widened through the
    // shared UTF-8 converter, so the table itself stays plain narrow strings.
    if (text != nullptr) return Utf8ToUtf16(text);
    // An unknown code is printed in decimal: code 1234 gives "Unknown error 1234.".
    return Utf8ToUtf16("Unknown error " + std::to_string(code) + ".");
}

}  // namespace cendrix::platform
