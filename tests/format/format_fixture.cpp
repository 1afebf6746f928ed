/*
 * Builds the FormatWorld fixture and its readers. The constructor enumerates devices, maps the
 * disk number to its table entry, marks that entry chosen, captions it and opens its device path
 * for reading and writing, then clears the panes and the request record. Any step that fails
 * throws std::runtime_error, so a broken setup fails loudly instead of running a test on the wrong
 * disk. FormatTexts, Writes and ImageIs then read back what a run left in the format log, the
 * request record and the disk image.
 */
#include "format_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/text_format.h"
#include "discovery/disk_choice.h"
#include "discovery/enumeration.h"

namespace cendrix::testing {

FormatWorld::FormatWorld(sim::Machine machine, std::uint32_t number) : world(std::move(machine)) {
    AppState& state = world.state;
    if (!EnumerateDevices(state, world.Storage(), world.logs)) throw std::runtime_error("enumeration failed");
    const std::int64_t entry = EntryOfDiskNumber(state, number);
    // An entry below 1 is taken to mean that no disk has this number.
    if (entry < 1) throw std::runtime_error("no such disk");
    // Chosen and opened as the programs do, except that the chooser's
    // smallest size is not asked for: small disks keep the wipe tests fast.
    state.SelectedDevice = entry;
    state.DeviceChosen = true;
    state.DiskName = DeviceCaption(state.DeviceTables, entry, world.logs.Locale());
    platform::StorageApi& storage = world.Storage();
    // Share mode 0 opens the disk exclusively. UniqueHandle ties the handle to this storage so it
    // is closed through it.
    state.DeviceHandle = platform::UniqueHandle(
        storage, storage.CreateFileW(state.Selected().DevicePath.toStdU16String(),
                                     platform::kGenericRead | platform::kGenericWrite, 0, platform::kOpenExisting, 0));
    if (!state.DeviceHandle) throw std::runtime_error("open failed");
    // Cleared after the open, so enumeration and the open itself never show up in tests that check
    // every request or expect none.
    world.view.panes.clear();
    world.Storage().ClearRequests();
}

QStringList FormatWorld::FormatTexts() const {
    QStringList texts;
    for (const QString& line : FormatLines()) {
        // Unstamped lines are kept as they are; a line holding only the stamp becomes an empty
        // string.
        texts << (line.startsWith(kStamp) ? line.mid(kStamp.size()) : line);
    }
    return texts;
}

std::vector<std::pair<std::int64_t, std::int64_t>> FormatWorld::Writes() {
    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
    for (const sim::Request& r : Storage().RequestsOf(sim::Request::Kind::Write)) {
        // Failed writes are left out, so only bytes the disk accepted are listed.
        if (r.ok) writes.emplace_back(r.offset, r.length);
    }
    return writes;
}

::testing::AssertionResult FormatWorld::ImageIs(
    std::uint32_t number, std::uint8_t pattern,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& zeroed) {
    // -1 stays when no simulated disk has this number.
    std::int64_t size = -1;
    for (const sim::Disk& d : Storage().Description().disks) {
        if (d.number == number) size = d.size;
    }
    if (size < 0) return ::testing::AssertionFailure() << "no disk " << number;
    const QByteArray bytes = world.ReadImage(number, 0, size);
    const char* image = bytes.constData();
    std::int64_t at = 0;
    std::size_t range = 0;
    while (at < size) {
        // The walk alternates between pattern stretches and zero ranges. With size 100 and zeroed
        // {{10, 20}}, it checks [0,10) for the pattern, [10,30) for zeros, then [30,100) for the
        // pattern.
        const bool inZero = range < zeroed.size() && at >= zeroed[range].first;
        const std::int64_t end = inZero ? zeroed[range].first + zeroed[range].second
                                        : (range < zeroed.size() ? zeroed[range].first : size);
        const char expected = inZero ? '\0' : static_cast<char>(pattern);
        for (std::int64_t i = at; i < end; ++i) {
            // Only the first wrong byte is reported, with both values shown unsigned.
            if (image[i] != expected) {
                return ::testing::AssertionFailure()
                       << "byte " << i << " is " << int(static_cast<std::uint8_t>(image[i])) << ", expected "
                       << int(static_cast<std::uint8_t>(expected));
            }
        }
        // The next range is taken only after a zero range has been walked.
        if (inZero) ++range;
        at = end;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace cendrix::testing
