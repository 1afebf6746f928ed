// CENDRIX_ALLOW_DISKS as the Windows backend reads it.
#include <gtest/gtest.h>

#include <set>

#include "platform/windows/allow_list.h"

namespace {

using cendrix::platform::windows_backend::ParseDiskAllowList;
using Disks = std::set<std::uint32_t>;

TEST(WindowsAllowList, UnsetAllowsEveryDiskAndEmptyAllowsNone) {
    EXPECT_FALSE(ParseDiskAllowList(nullptr).has_value());
    const auto none = ParseDiskAllowList("");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    const auto blanks = ParseDiskAllowList(" , ,");
    ASSERT_TRUE(blanks.has_value());
    EXPECT_TRUE(blanks->empty());
}

TEST(WindowsAllowList, NamesAreTakenWithOrWithoutThePrefixInAnyCaseAndWithBlanks) {
    EXPECT_EQ(ParseDiskAllowList("PhysicalDrive3,PhysicalDrive5"), Disks({3, 5}));
    EXPECT_EQ(ParseDiskAllowList(" physicaldrive7 ,\tPHYSICALDRIVE0"), Disks({0, 7}));
    EXPECT_EQ(ParseDiskAllowList("\\\\.\\PhysicalDrive12"), Disks({12}));
    EXPECT_EQ(ParseDiskAllowList("PhysicalDrive2,PhysicalDrive2"), Disks({2}));
    EXPECT_EQ(ParseDiskAllowList("PhysicalDrive255"), Disks({255}));
}

TEST(WindowsAllowList, ANameThatIsNotADiskInItsCanonicalSpellingAllowsNothing) {
    // Each of these would name disk 1 (or another) under a looser reading;
    // none may widen what the list allows.
    for (const char* item : {"PhysicalDrive01", "PhysicalDrive+1", "PhysicalDrive 1", "PhysicalDrive1x",
                             "PhysicalDrive", "PhysicalDrive1000", "Drive1", "1", "sda", "\\\\?\\PhysicalDrive1",
                             "C:", "\\\\.\\C:", "PhysicalDrive\xd9\xa1" /* an Arabic-Indic one */}) {
        const auto parsed = ParseDiskAllowList(item);
        ASSERT_TRUE(parsed.has_value()) << item;
        EXPECT_TRUE(parsed->empty()) << item;
    }
    // The good names beside a bad one still count.
    EXPECT_EQ(ParseDiskAllowList("PhysicalDrive01,PhysicalDrive4"), Disks({4}));
}

}  // namespace
