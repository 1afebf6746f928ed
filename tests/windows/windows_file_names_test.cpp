// The device names the simulated machine refuses as image paths on Windows.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/windows_file_names.h"

namespace {

using cendrix::platform::sim::NamesWindowsDevice;

// The path for a failure message; other than ASCII shown as '?'.
std::string Shown(const char16_t* path) {
    std::string text;
    for (; *path != u'\0'; ++path) text += *path < 0x80 ? static_cast<char>(*path) : '?';
    return text;
}

// Near misses are expected to stay files: a reserved name used as a folder or stretched by other
// letters (CON-tents, console, COM10, LPT), a stream suffix, a path after "\\.\D:", and "pipes"
// rather than "pipe" after a server.
TEST(WindowsFileNames, FilesOnDrivesSharesAndInsideTheLongPathFormAreFiles) {
    for (const char16_t* path :
         {u"C:\\Users\\me\\AppData\\Local\\cendrix\\demo\\sata-500g.img", u"C:/images/a.img", u"a.img",
          u"images\\nul-free.img", u"\\\\?\\C:\\images\\a.img", u"\\\\.\\D:\\a.img",
          u"\\\\server\\share\\a.img", u"\\\\?\\UNC\\server\\share\\a.img", u"C:\\CON-tents\\a.img",
          u"C:\\NUL\\a.img", u"C:\\images\\console.img", u"C:\\images\\COM10", u"C:\\images\\LPT", u"C:\\a.img:stream",
          u"\\\\server\\pipes\\a.img"}) {
        EXPECT_FALSE(NamesWindowsDevice(path)) << Shown(path);
    }
}

TEST(WindowsFileNames, TheDeviceNamespacesAreDevices) {
    for (const char16_t* path : {u"\\\\.\\PhysicalDrive0", u"//./physicaldrive1", u"\\\\.\\C:", u"\\\\?\\C:",
                                 u"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0", u"\\??\\PhysicalDrive0",
                                 u"\\\\.\\pipe\\cendrix", u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}",
                                 u"\\\\.\\CONOUT$"}) {
        EXPECT_TRUE(NamesWindowsDevice(path)) << Shown(path);
    }
}

// Only "pipe" or "mailslot" as the first folder after a server name counts, in any letter case and
// slash style, and also under "\\?\UNC\".
TEST(WindowsFileNames, PipesAndMailslotsOnAServerAreDevices) {
    for (const char16_t* path : {u"\\\\server\\pipe\\name", u"\\\\.\\mailslot\\x", u"//server/PIPE/name",
                                 u"\\\\server\\mailslot\\x", u"\\\\?\\UNC\\server\\pipe\\name"}) {
        EXPECT_TRUE(NamesWindowsDevice(path)) << Shown(path);
    }
}

// Trailing spaces, dots, an extension, a colon, superscript digits and a drive-relative "C:NUL"
// are all expected to leave the name a device.
TEST(WindowsFileNames, AReservedNameLastInAnyFolderWithAnyExtensionIsADevice) {
    for (const char16_t* path :
         {u"NUL", u"nul", u"C:\\images\\NUL", u"C:\\images\\nul.img", u"C:/images/Con.txt", u"images\\AUX",
          u"PRN.", u"C:\\images\\NUL  ", u"C:\\images\\NUL .img", u"COM1", u"C:\\x\\com9.img", u"LPT1",
          u"C:\\x\\lpt0", u"COM\u00B9", u"LPT\u00B3.img", u"CONIN$", u"C:\\x\\conout$", u"C:NUL", u"COM1:",
          u"\\\\?\\C:\\images\\NUL", u"\\\\server\\share\\aux.img"}) {
        EXPECT_TRUE(NamesWindowsDevice(path)) << Shown(path);
    }
}

}  // namespace
