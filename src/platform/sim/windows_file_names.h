// Which Windows paths name a device rather than a file on a volume. Win32
// opens a device for such a name wherever the path points (NUL, COM1 or
// CONOUT$ in any folder, \\.\PhysicalDrive0, \\?\GLOBALROOT\...), so the
// simulated machine refuses them by name before anything is opened. Plain
// text handling, so it is checked on every platform.
#pragma once

#include <string_view>

namespace cendrix::platform::sim {

// True for
// - the device namespaces \\.\ and \\?\ (and the NT form \??\), except a
//   drive-letter path inside them (\\?\C:\images\a.img) or a UNC path
//   (\\?\UNC\server\share\a.img);
// - a pipe or mailslot on a server (\\server\pipe\..., \\server\mailslot\...);
// - a reserved device name as the last part of the path (CON, PRN, AUX, NUL,
//   COM0-COM9, LPT0-LPT9, COM¹²³, LPT¹²³, CONIN$, CONOUT$), in any case, with
//   any extension and trailing blanks or dots, as Win32 reads them.
// Forward slashes count as backslashes. Everything else is a file's name as
// far as the name goes; the handle opened is checked as well.
bool NamesWindowsDevice(std::u16string_view path);

}  // namespace cendrix::platform::sim
