/*
 * Tests for the loader that turns a JSON machine description into disks and volumes for the
 * simulated storage layer. LoadManifest reads a file and ParseManifest takes the bytes, a base
 * folder and a display name. Each case writes JSON into a temporary folder through the fixture,
 * loads it, and checks either the parsed fields or an error. Errors begin with the manifest's name
 * and then the key path, and a refused manifest must leave no image files behind. The NVMe tests
 * also hand the parsed disk to SimStorage and compare the pages it answers with the encoded parsed
 * structures.
 */
#include "machine/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/sim/sim_storage.h"

namespace cendrix::machine {
namespace {

using namespace platform::sim;
using namespace platform;

// Each test gets a fresh QTemporaryDir that is deleted with the fixture, so images created by one
// test never reach another.
struct ManifestTest : ::testing::Test {
    // Relative image paths in a manifest resolve against this folder, because the manifest itself
    // is written here.
    QTemporaryDir dir;

    // Opening with WriteOnly truncates, so tests that loop over cases overwrite the same
    // machine.json each time instead of collecting files.
    QString Write(const QByteArray& json, const QString& name = QStringLiteral("machine.json")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void, and this one returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }
    // QDir::Files leaves out pipes, device nodes and links to them, so a test that made such
    // entries must pass QDir::System itself, as the regular-file test does.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files); }
};

// One manifest touching every disk and volume key checks that each key lands in its field, and
// that absent keys fall back to defaults such as diskN.img and an empty bus.
TEST_F(ManifestTest, ReadsEveryKeyOfDisksAndVolumes) {
    const QString path = Write(R"({
      "disks": [{
        "number": 4, "image": "a.img", "size": 1048576, "sectorSize": 4096, "bus": 11,
        "maxTransfer": 65536, "vendor": "V", "product": "P", "revision": "R",
        "serial": "ABC", "removable": true, "slave": true, "openFails": false, "inUse": true,
        "geometryError": 0, "lengthError": 21, "deviceQueryError": 5,
        "refuse": ["SMART_GET_VERSION"], "answerBytes": {"SMART_RCV_DRIVE_DATA": 512},
        "writeErrors": [{"offset": 4096, "length": 8192, "code": 19}],
        "removeAfterBytes": 65536, "punchZeros": true, "writeDelayMs": 25,
        "readErrors": [{"offset": 8192, "length": 4096, "code": 23}],
        "dropWrites": [{"offset": 12288, "length": 512}]
      }, {"number": 5, "size": 0, "serialRaw": "\u0000x\u00ff"}],
      "volumes": [{"name": "C:", "deviceType": 2, "deviceNumber": 4, "partition": 3,
                   "openFails": true, "lock": "refuse", "dismount": "accept"}]
    })");
    // The JSON names a.img and implicitly disk5.img, neither of which exists yet, so loading also
    // creates both images in the temporary folder.
    const ManifestResult result = LoadManifest(path);
    ASSERT_TRUE(result.Ok()) << result.Error().toStdString();
    const Machine& m = result.Value();
    ASSERT_EQ(m.disks.size(), 2u);
    const Disk& d = m.disks[0];
    EXPECT_EQ(d.number, 4u);
    // A relative "image" is joined to the manifest's folder.
    EXPECT_EQ(d.imagePath, dir.filePath("a.img").toStdString());
    EXPECT_EQ(d.size, 1048576);
    EXPECT_EQ(d.sectorSize, 4096u);
    // bus is optional, so the parsed 11 is compared as a present optional; the second disk, which
    // has no bus, must come out empty.
    EXPECT_EQ(d.bus, std::optional<std::uint8_t>(11));
    EXPECT_EQ(d.maxTransfer, 65536u);
    EXPECT_EQ(d.vendor, "V");
    // "ABC" is stored as "BA C", so any change to how the plain serial key is converted shows up
    // here.
    EXPECT_EQ(d.serialRaw, "BA C");  // the serial as the storage layer hands it over
    EXPECT_TRUE(d.removable && d.slave && d.inUse && d.punchZeros);
    // An explicit 0 must stay a present value, distinct from a key that was left out, so a zero
    // error code can still be configured.
    EXPECT_EQ(d.geometryError, std::optional<std::uint32_t>(0));
    EXPECT_EQ(d.lengthError, std::optional<std::uint32_t>(21));
    EXPECT_EQ(d.deviceQueryError, std::optional<std::uint32_t>(5));
    EXPECT_EQ(d.refuse, std::set<std::uint32_t>{kSmartGetVersion});
    // Control-code names in "refuse" and "answerBytes" are mapped to their numeric codes, and the
    // numbers serve as the set and map keys.
    EXPECT_EQ(d.answerBytes.at(kSmartRcvDriveData), 512u);
    ASSERT_EQ(d.writeErrors.size(), 1u);
    EXPECT_EQ(d.writeErrors[0].offset, 4096);
    EXPECT_EQ(d.writeErrors[0].length, 8192);
    EXPECT_EQ(d.writeErrors[0].code, 19u);
    EXPECT_EQ(d.removeAfterBytes, std::optional<std::int64_t>(65536));
    EXPECT_EQ(d.writeDelayMs, 25u);
    ASSERT_EQ(d.readErrors.size(), 1u);
    EXPECT_EQ(d.readErrors[0].offset, 8192);
    EXPECT_EQ(d.readErrors[0].length, 4096);
    EXPECT_EQ(d.readErrors[0].code, 23u);
    ASSERT_EQ(d.dropWrites.size(), 1u);
    EXPECT_EQ(d.dropWrites[0].offset, 12288);
    EXPECT_EQ(d.dropWrites[0].length, 512);
    // Disk 5 gives no image, so its path defaults to disk5.img beside the manifest.
    EXPECT_EQ(m.disks[1].imagePath, dir.filePath("disk5.img").toStdString());
    EXPECT_FALSE(m.disks[1].bus.has_value());
    // serialRaw keeps every byte, NUL included, which is why the expected string is built with an
    // explicit length of 3; a C string would stop at the NUL.
    EXPECT_EQ(m.disks[1].serialRaw, std::string("\0x\xff", 3));
    ASSERT_EQ(m.volumes.size(), 1u);
    EXPECT_EQ(m.volumes[0].name, "C:");
    EXPECT_EQ(m.volumes[0].deviceType, 2u);
    EXPECT_EQ(m.volumes[0].partition, 3u);
    EXPECT_EQ(m.volumes[0].lock, VolumeAnswer::Refuse);
    EXPECT_EQ(m.volumes[0].dismount, VolumeAnswer::Accept);
    // Missing images are created sparse, at the disk's size.
    EXPECT_EQ(QFileInfo(dir.filePath("a.img")).size(), 1048576);
    // Disk 5 has size 0, so only its existence is checked; an empty file is still created.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("disk5.img")));
}

// An image that already exists is neither truncated nor resized; its 1024 'x' bytes must read back
// unchanged after loading.
TEST_F(ManifestTest, KeepsAnExistingImageAsItIs) {
    QFile image(dir.filePath("old.img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(1024, 'x'));
    image.close();
    // The manifest's size equals the file's, so this case does not show what happens when the two
    // differ.
    const ManifestResult result =
        LoadManifest(Write(R"({"disks": [{"number": 0, "image": "old.img", "size": 1024}]})"));
    ASSERT_TRUE(result.Ok()) << result.Error().toStdString();
    QFile check(dir.filePath("old.img"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(1024, 'x'));
}

// Every bad manifest must fail, and the error must start with the manifest's path and contain the
// problem. Afterwards the folder must hold only machine.json, so no image is left from disks that
// parsed before the fault.
TEST_F(ManifestTest, RefusesUnusableManifestsNamingFileAndProblemAndCreatingNothing) {
    struct Case {
        const char* json;
        const char* problem;
    };
    // The cases cover syntax, shape, types, ranges and the size limit of 2^53 bytes, the range
    // where a double holds each whole number. They also cover sector alignment, an unknown key, an
    // unknown control-code name, duplicate disk numbers and missing required keys. -1e300 is
    // reported as negative rather than too large, so the sign is checked first.
    const Case cases[] = {
        {"{\"disks\": [", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"({"disks": {}})", "disks: must be an array"},
        {R"({"disks": [{"number": 0, "size": 512}, {"number": "1", "size": 512}]})",
         "disks[1].number: must be a whole number"},
        {R"({"disks": [{"number": 0, "size": -512}]})", "disks[0].size: must not be negative"},
        {R"({"disks": [{"number": 0, "size": -1e300}]})", "disks[0].size: must not be negative"},
        {R"({"disks": [{"number": 0, "size": 1e300}]})", "disks[0].size: must be at most 9007199254740992 bytes (8 PiB)"},
        {R"({"disks": [{"number": 0, "size": 512.5}]})", "disks[0].size: must be a whole number"},
        {R"({"disks": [{"number": 0, "size": 1000}]})",
         "disks[0].size: 1000 is not a multiple of the sector size 512"},
        {R"({"disks": [{"number": 0, "size": 8192, "sectorSize": 4096, "removable": 1}]})",
         "disks[0].removable: must be true or false"},
        {R"({"disks": [{"number": 0, "size": 512, "image": "no/such/folder/x.img"}]})",
         "cannot be created: folder"},
        {R"({"disks": [{"number": 0, "size": 512}, {"number": 0, "size": 512, "image": "b.img"}]})",
         "disk 0 is listed twice"},
        {R"({"disks": [{"number": 0, "size": 512, "colour": "red"}]})", "disks[0].colour: unknown key"},
        {R"({"disks": [{"number": 0, "size": 512, "refuse": ["SMART_GET_VERSIO"]}]})",
         "disks[0].refuse[0]: must name a control code"},
        {R"({"disks": [{"number": 256, "size": 512}]})", "disks[0].number: must lie between 0 and 255"},
        {R"({"disks": [{"size": 512}]})", "disks[0].number: is missing"},
        {R"({"disks": [{"number": 0, "size": 512, "writeErrors": [{"offset": 0}]}]})",
         "disks[0].writeErrors[0].code: is missing"},
        {R"({"volumes": [{"name": "C:", "lock": "maybe"}]})", "volumes[0].lock: must be \"refuse\""},
        {R"({"volumes": [{"deviceNumber": 0}]})", "volumes[0].name: is missing"},
    };
    // Write overwrites machine.json each time, and a failed load must create nothing, so the cases
    // cannot disturb one another.
    for (const Case& c : cases) {
        const QString path = Write(c.json);
        const ManifestResult result = LoadManifest(path);
        EXPECT_FALSE(result.Ok()) << c.json;
        EXPECT_TRUE(result.Error().startsWith(path + QStringLiteral(": "))) << result.Error().toStdString();
        EXPECT_TRUE(result.Error().contains(QString::fromUtf8(c.problem))) << result.Error().toStdString();
        // Files() omits machine.json only if it is missing, so this equality proves that no image
        // file was left behind.
        EXPECT_EQ(Files(), QStringList{QStringLiteral("machine.json")}) << c.json;
    }
}

// The ranges of read errors and dropped writes lie inside the disk; each
// entry is checked for its type, its required keys and its extent, and the
// refusal names the entry.
TEST_F(ManifestTest, ReadErrorsAndDroppedWritesAreRangesInsideTheDisk) {
    // Expected parsed ranges; for dropWrites the code stays 0 because that key is refused there.
    struct Range {
        std::int64_t offset;
        std::int64_t length;
        std::uint32_t code;
    };
    // An empty problem string marks an accepted case; the two vectors are then the ranges the
    // parse must produce, in manifest order.
    struct Case {
        const char* keys;         // added to a disk of 1 MiB
        const char* problem;      // empty: accepted
        std::vector<Range> readErrors;
        std::vector<Range> dropWrites;  // code unused
    };
    // A readErrors entry without "length" covers one byte, as the second entry at 1048064 and the
    // "1 bytes at 1048576" message show. dropWrites needs an explicit length and refuses "code".
    // An empty range that ends exactly at the disk's end (offset 1048576, length 0) is accepted,
    // while one byte at that offset is not. Two ranges of 2^53 each must be refused as reaching
    // past the end.
    const Case cases[] = {
        {R"("readErrors": [{"offset": 0, "length": 512, "code": 23}, {"offset": 1048064, "code": 1117}])", "",
         {{0, 512, 23}, {1048064, 1, 1117}}, {}},
        {R"("readErrors": [{"offset": 1048575, "length": 1, "code": 0}])", "", {{1048575, 1, 0}}, {}},
        {R"("dropWrites": [{"offset": 4096, "length": 100}, {"offset": 0, "length": 1048576}])", "", {},
         {{4096, 100, 0}, {0, 1048576, 0}}},
        {R"("dropWrites": [{"offset": 1048576, "length": 0}], "readErrors": [])", "", {}, {{1048576, 0, 0}}},
        {R"("readErrors": [{"offset": 0, "length": 512}])", "disks[0].readErrors[0].code: is missing", {}, {}},
        {R"("readErrors": [{"length": 512, "code": 23}])", "disks[0].readErrors[0].offset: is missing", {}, {}},
        {R"("readErrors": [{"offset": -512, "length": 512, "code": 23}])",
         "disks[0].readErrors[0].offset: must lie between 0 and 9007199254740992", {}, {}},
        {R"("readErrors": [{"offset": 0, "length": 512, "code": -1}])",
         "disks[0].readErrors[0].code: must lie between 0 and 4294967295", {}, {}},
        {R"("readErrors": [{"offset": 0, "length": 512, "code": 4294967296}])",
         "disks[0].readErrors[0].code: must lie between 0 and 4294967295", {}, {}},
        {R"("readErrors": [{"offset": 0.5, "length": 512, "code": 23}])",
         "disks[0].readErrors[0].offset: must be a whole number", {}, {}},
        {R"("readErrors": [{"offset": 1048064, "length": 1024, "code": 23}])",
         "disks[0].readErrors[0]: 1024 bytes at 1048064 reach past the end of the disk (1048576 bytes)", {}, {}},
        {R"("readErrors": [{"offset": 1048576, "code": 23}])",
         "disks[0].readErrors[0]: 1 bytes at 1048576 reach past the end of the disk (1048576 bytes)", {}, {}},
        {R"("readErrors": [{"offset": 0, "length": 1, "code": 23, "colour": 1}])",
         "disks[0].readErrors[0].colour: unknown key", {}, {}},
        {R"("readErrors": {"offset": 0})", "disks[0].readErrors: must be an array", {}, {}},
        {R"("readErrors": [0])", "disks[0].readErrors[0]: must be an object", {}, {}},
        {R"("dropWrites": [{"offset": 0}])", "disks[0].dropWrites[0].length: is missing", {}, {}},
        {R"("dropWrites": [{"length": 512}])", "disks[0].dropWrites[0].offset: is missing", {}, {}},
        {R"("dropWrites": [{"offset": 0, "length": 512, "code": 23}])", "disks[0].dropWrites[0].code: unknown key", {}, {}},
        {R"("dropWrites": [{"offset": 0, "length": -1}])",
         "disks[0].dropWrites[0].length: must lie between 0 and 9007199254740992", {}, {}},
        {R"("dropWrites": [{"offset": 0, "length": 1e300}])",
         "disks[0].dropWrites[0].length: must lie between 0 and 9007199254740992", {}, {}},
        {R"("dropWrites": [{"offset": 0, "length": 1048577}])",
         "disks[0].dropWrites[0]: 1048577 bytes at 0 reach past the end of the disk (1048576 bytes)", {}, {}},
        {R"("dropWrites": [{"offset": 512, "length": 512}, {"offset": 9007199254740992, "length": 9007199254740992}])",
         "disks[0].dropWrites[1]: 9007199254740992 bytes at 9007199254740992 reach past the end of the disk", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Every case is spliced into a 1 MiB disk numbered 0, so accepted cases create disk0.img.
        const QString path = Write(QByteArray(R"({"disks": [{"number": 0, "size": 1048576, )") + c.keys + "}]}");
        const ManifestResult result = LoadManifest(path);
        // For refusals the whole message prefix is checked with startsWith, not contains, so both
        // the key path and the wording are pinned.
        if (*c.problem != '\0') {
            ASSERT_FALSE(result.Ok());
            EXPECT_TRUE(result.Error().startsWith(path + QStringLiteral(": ") + QString::fromUtf8(c.problem)))
                << result.Error().toStdString();
            // A refused range must not leave disk0.img behind.
            EXPECT_EQ(Files(), QStringList{QStringLiteral("machine.json")});
            continue;
        }
        ASSERT_TRUE(result.Ok()) << result.Error().toStdString();
        const Disk& d = result.Value().disks.at(0);
        ASSERT_EQ(d.readErrors.size(), c.readErrors.size());
        for (std::size_t i = 0; i < c.readErrors.size(); ++i) {
            EXPECT_EQ(d.readErrors[i].offset, c.readErrors[i].offset);
            EXPECT_EQ(d.readErrors[i].length, c.readErrors[i].length);
            EXPECT_EQ(d.readErrors[i].code, c.readErrors[i].code);
        }
        ASSERT_EQ(d.dropWrites.size(), c.dropWrites.size());
        for (std::size_t i = 0; i < c.dropWrites.size(); ++i) {
            EXPECT_EQ(d.dropWrites[i].offset, c.dropWrites[i].offset);
            EXPECT_EQ(d.dropWrites[i].length, c.dropWrites[i].length);
        }
        // The accepted case created disk0.img; removing it keeps the nothing-created check of
        // later refused cases valid.
        QFile::remove(dir.filePath("disk0.img"));
    }
}

// A path that does not exist is reported as unreadable, still prefixed with the path.
TEST_F(ManifestTest, RefusesAMissingFile) {
    const QString path = dir.filePath("absent.json");
    const ManifestResult result = LoadManifest(path);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.Error().startsWith(path + QStringLiteral(": cannot be read")));
}

// Disk 0's image is created before disk 1 fails because its folder is a plain file, so only a
// rollback of the earlier image leaves the folder as it was.
TEST_F(ManifestTest, AFailingImageCreationRemovesTheImagesCreatedBeforeIt) {
    // The second image's folder is a file, so only the first could be made.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocker" is an empty regular file, so "blocker/x.img" cannot be created under it.
    const QString path = Write(R"({"disks": [{"number": 0, "size": 512},
                                            {"number": 1, "size": 512, "image": "blocker/x.img"}]})");
    const ManifestResult result = LoadManifest(path);
    EXPECT_FALSE(result.Ok());
    // disk0.img must be gone, and only the blocker and the manifest remain.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("blocker"), QStringLiteral("machine.json")}));
}

// A manifest may name anything a path can name. An image or a sector file
// that is not a regular file (a device node, a link to one, a pipe) is
// refused by name before anything is created, opened for writing or read
// without end.
TEST_F(ManifestTest, TakesImagesAndSectorFilesOnlyFromRegularFiles) {
    // A named pipe would block a plain read forever, so the loader must refuse it by type before
    // opening it.
    ASSERT_EQ(::mkfifo(dir.filePath("fifo").toLocal8Bit().constData(), 0600), 0);
    // A symlink to a device checks that the type is judged on the link's target, not on the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath("null-link")));
    QFile longer(dir.filePath("long.bin"));
    ASSERT_TRUE(longer.open(QIODevice::WriteOnly));
    // 513 bytes is one more than a 512-byte sector, the limit for sector files such as "identify"
    // and "smart".
    longer.write(QByteArray(513, '\x01'));
    longer.close();
    struct Case {
        const char* disk;      // keys added to a disk of 1 MiB
        const char* problem;   // the message after "machine.json: "
    };
    // Cases with only a key prefix as the problem show that the entry is named; their exact
    // wording is left open. "." refuses a directory as an image. For sector files the refusal
    // comes after "cannot read", except long.bin, which is readable but too long.
    const Case cases[] = {
        {R"("image": "/dev/null")", "disks[0].image: /dev/null is not a regular file"},
        {R"("image": "null-link")", "disks[0].image: "},
        {R"("image": "fifo")", "disks[0].image: "},
        {R"("image": ".")", "disks[0].image: "},
        {R"("identify": "/dev/zero")", "disks[0].identify: cannot read /dev/zero: not a regular file"},
        {R"("identify": "fifo")", "disks[0].identify: cannot read "},
        {R"("smart": "null-link")", "disks[0].smart: cannot read "},
        {R"("smart": "long.bin")", "disks[0].smart: "},
    };
    for (const Case& c : cases) {
        const QString path = Write(QByteArray(R"({"disks": [{"number": 0, "size": 1048576, )") + c.disk + "}]}");
        const ManifestResult result = LoadManifest(path);
        EXPECT_FALSE(result.Ok()) << c.disk;
        EXPECT_TRUE(result.Error().startsWith(path + QStringLiteral(": ") + QString::fromUtf8(c.problem)))
            << result.Error().toStdString();
        // QDir::System is needed here so the fifo and the device link are listed. The equality
        // shows that no disk0.img was created, and that no special file was replaced or removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), (QStringList{QStringLiteral("fifo"), QStringLiteral("long.bin"), QStringLiteral("machine.json"),
                                        QStringLiteral("null-link")}))
            << c.disk;
    }
    // A 512-byte disk repeats the long.bin case so that the end of the message, naming the file
    // and the limit, can be pinned.
    const ManifestResult longSector = LoadManifest(Write(R"({"disks": [{"number": 0, "size": 512, "smart": "long.bin"}]})"));
    EXPECT_TRUE(longSector.Error().endsWith(QStringLiteral("long.bin holds more than 512 bytes"))) << longSector.Error().toStdString();
}

// Relative paths lie in the manifest's folder. A manifest that is no
// regular file (a pipe, /dev/stdin) has none: each path must be absolute,
// the default diskN.img included.
TEST_F(ManifestTest, RelativePathsNeedAManifestThatIsAFile) {
    // No "image" key, so the default disk3.img is a relative path and needs a base folder.
    const QByteArray relative = R"({"disks": [{"number": 3, "size": 512}]})";
    const ManifestResult fromFile = ParseManifest(relative, dir.path(), QStringLiteral("m.json"));
    ASSERT_TRUE(fromFile.Ok()) << fromFile.Error().toStdString();
    EXPECT_EQ(fromFile->disks[0].imagePath, dir.filePath("disk3.img").toStdString());

    // An empty folder stands for a manifest with no folder of its own, and then even the default
    // image name is refused as not absolute.
    const ManifestResult fromPipe = ParseManifest(relative, QString(), QStringLiteral("/dev/stdin"));
    EXPECT_FALSE(fromPipe.Ok());
    EXPECT_TRUE(fromPipe.Error().startsWith(QStringLiteral("/dev/stdin: disks[0].image: must be an absolute path")))
        << fromPipe.Error().toStdString();
    // The image is absolute here, so the refusal must come from the relative "identify" sector
    // file.
    const ManifestResult sector = ParseManifest(
        R"({"disks": [{"number": 3, "size": 512, "image": "/x/a.img", "identify": "id.bin"}]})", QString(),
        QStringLiteral("/dev/stdin"));
    EXPECT_TRUE(sector.Error().startsWith(QStringLiteral("/dev/stdin: disks[0].identify: must be an absolute path")))
        << sector.Error().toStdString();

    // With an absolute image path, a folderless manifest is accepted and the path is kept exactly
    // as written.
    const QByteArray absolute = R"({"disks": [{"number": 3, "size": 512, "image": ")" + dir.filePath("a.img").toUtf8() + R"("}]})";
    const ManifestResult absoluteFromPipe = ParseManifest(absolute, QString(), QStringLiteral("/dev/stdin"));
    ASSERT_TRUE(absoluteFromPipe.Ok()) << absoluteFromPipe.Error().toStdString();
    EXPECT_EQ(absoluteFromPipe->disks[0].imagePath, dir.filePath("a.img").toStdString());
}

// /dev/zero never reaches end of file, so the loader must stop reading at a size limit and report
// it instead of growing without bound.
TEST_F(ManifestTest, RefusesAManifestThatNeverEnds) {
    const ManifestResult result = LoadManifest(QStringLiteral("/dev/zero"));
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.Error().startsWith(QStringLiteral("/dev/zero: is larger than"))) << result.Error().toStdString();
}

}  // namespace
}  // namespace cendrix::machine

namespace cendrix::machine {
namespace {

using namespace platform::sim;
using namespace platform;

// An NVMe disk of 1 GiB in 4096-byte blocks, its health counters past 2^64.
constexpr const char* kNvmeDisk = R"({"disks": [{
    "number": 0, "size": 1073741824, "sectorSize": 4096, "bus": 17, "product": "PM9A1",
    "revision": "GXA7", "serial": "S64NX0R123",
    "nvme": {
      "vendorId": 5197, "model": "SAMSUNG MZVL21T0HCLR-00B00", "version": "1.3.1",
      "oacs": 23, "fna": 4, "sanicap": 7, "oncs": 95, "vwc": 1,
      "warningTemperature": 357, "criticalTemperature": 359, "totalCapacity": "1024209543168",
      "namespaceCount": 4, "namespace": 2,
      "namespaces": [
        {"id": 1, "size": 1000, "lbaFormats": [{"dataSize": 512}]},
        {"id": 2, "used": 4096, "formatInUse": 1, "lbaFormats": [
          {"dataSize": 512, "relativePerformance": 2}, {"dataSize": 4096, "metadataSize": 8}],
         "metadataAtEnd": true}
      ],
      "health": {"criticalWarning": 4, "temperature": 320, "availableSpare": 90, "spareThreshold": 5,
                 "percentageUsed": 12, "dataUnitsRead": "18446744073709551616",
                 "dataUnitsWritten": 123456, "powerOnHours": "340282366920938463463374607431768211455",
                 "criticalTemperatureTime": 7, "temperatureSensors": [320, 0, 330]}
    }}]})";

// The 1 GiB disk has 4096-byte sectors, bus 17 and an "nvme" block; counters above 64 bits are
// given as decimal strings, since JSON numbers cannot carry them exactly.
TEST_F(ManifestTest, ReadsAnNvmeDisk) {
    const ManifestResult result = LoadManifest(Write(kNvmeDisk));
    ASSERT_TRUE(result.Ok()) << result.Error().toStdString();
    ASSERT_EQ(result.Value().disks.size(), 1u);
    const Disk& d = result.Value().disks[0];
    ASSERT_TRUE(d.nvme.has_value());
    const NvmeIdentifyController& c = d.nvme->controller;
    EXPECT_EQ(c.vendorId, 5197);
    EXPECT_EQ(c.subsystemVendorId, 5197);  // the vendor's, when not given
    EXPECT_EQ(c.model, "SAMSUNG MZVL21T0HCLR-00B00");
    EXPECT_EQ(c.serial, "S64NX0R123");      // the disk's serial
    EXPECT_EQ(c.firmware, "GXA7");          // the disk's revision
    // "1.3.1" packs into the NVMe version register as major in bits 16 to 31, minor in bits 8 to
    // 15 and tertiary in bits 0 to 7, giving 0x00010301.
    EXPECT_EQ(c.version, 0x00010301u);
    EXPECT_EQ(c.oacs, 23);
    EXPECT_EQ(c.fna, 4);
    EXPECT_EQ(c.sanicap, 7u);
    EXPECT_EQ(c.oncs, 95);
    EXPECT_EQ(c.vwc, 1);
    EXPECT_EQ(c.warningTemperature, 357);
    EXPECT_EQ(c.criticalTemperature, 359);
    // totalCapacity comes from a decimal string and is compared as a 128-bit value.
    EXPECT_EQ(c.totalCapacity, UInt128(1024209543168ull));
    EXPECT_EQ(c.namespaceCount, 4u);
    EXPECT_EQ(d.nvme->namespaceId, 2u);
    ASSERT_EQ(d.nvme->namespaces.size(), 2u);
    const NvmeIdentifyNamespace& own = d.nvme->namespaces[1].identify;
    // 1073741824 / 4096 = 262144 blocks.
    EXPECT_EQ(own.size, 1073741824u / 4096);  // the disk's blocks, when not given
    EXPECT_EQ(own.capacity, own.size);
    EXPECT_EQ(own.used, 4096u);
    // formatInUse 1 sits in the low four bits, and metadataAtEnd sets bit 4 (0x10), giving 0x11.
    EXPECT_EQ(own.flbas, 0x11);
    ASSERT_EQ(own.lbaFormats.size(), 2u);
    // Formats read as metadata size, log2 of the data size and relative performance: 512 bytes is
    // 2^9, and the second format's 4096 bytes is 2^12 with 8 metadata bytes.
    EXPECT_EQ(own.lbaFormats[0], (NvmeLbaFormat{0, 9, 2}));
    EXPECT_EQ(own.lbaFormats[1], (NvmeLbaFormat{8, 12, 0}));
    EXPECT_EQ(d.nvme->namespaces[0].identify.size, 1000u);
    ASSERT_TRUE(d.nvme->health.has_value());
    const NvmeHealthLog& h = *d.nvme->health;
    EXPECT_EQ(h.criticalWarning, 4);
    EXPECT_EQ(h.compositeTemperature, 320);
    EXPECT_EQ(h.availableSpare, 90);
    EXPECT_EQ(h.spareThreshold, 5);
    EXPECT_EQ(h.percentageUsed, 12);
    // "18446744073709551616" is 2^64, so the high word is 1 and the low word 0.
    EXPECT_EQ(h.dataUnitsRead, UInt128(1, 0));
    EXPECT_EQ(h.dataUnitsWritten, UInt128(123456));
    // The largest 128-bit value, 2^128 - 1, sets every bit of both words.
    EXPECT_EQ(h.powerOnHours, UInt128(~0ull, ~0ull));
    // Counters left out of the health block default to zero.
    EXPECT_EQ(h.mediaErrors, UInt128());
    EXPECT_EQ(h.criticalTemperatureTime, 7u);
    // Three sensors are given, and the remaining five of the log's eight slots are zero.
    const std::array<std::uint16_t, 8> sensors{320, 0, 330, 0, 0, 0, 0, 0};
    EXPECT_EQ(h.temperatureSensors, sensors);

    // The simulated disk answers with exactly these pages.
    SimStorage storage(result.Value());
    const Handle handle = storage.CreateFileW(u"\\\\.\\PhysicalDrive0", kGenericRead, kShareRead | kShareWrite,
                                              kOpenExisting, 0);
    ASSERT_NE(handle, kInvalidHandle);
    // One buffer carries both the query and the answer, as the property-query control code allows.
    // If the answer cannot be parsed, an empty vector comes back, and the comparison below then
    // fails.
    auto ask = [&](const ProtocolQuery& query) {
        std::vector<std::uint8_t> buffer = WriteProtocolQuery(query);
        std::uint32_t returned = 0;
        const auto size = static_cast<std::uint32_t>(buffer.size());
        // The output length passed is the query's own size; the answer must fit in it for the page
        // to be read back.
        EXPECT_TRUE(storage.DeviceIoControl(handle, kIoctlStorageQueryProperty, buffer.data(), size,
                                            buffer.data(), size, &returned));
        const auto answer = ReadProtocolDataAnswer(buffer.data(), returned);
        return answer ? std::vector<std::uint8_t>(answer->data.begin(), answer->data.end())
                      : std::vector<std::uint8_t>{};
    };
    // The controller page must match the encoding of the parsed structure byte for byte.
    EXPECT_EQ(ask(NvmeIdentifyQuery(kNvmeCnsController, 0)), EncodeNvmeIdentifyController(c));
    // Namespace id 0 in the query is answered with namespace 2's page, the disk's own namespace
    // per "namespace": 2.
    EXPECT_EQ(ask(NvmeIdentifyQuery(kNvmeCnsNamespace, 0)), EncodeNvmeIdentifyNamespace(own));
    // The health log is asked for all namespaces with 512 bytes, and it must equal the encoded
    // parsed log.
    EXPECT_EQ(ask(NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512)), EncodeNvmeHealthLog(h));
}

// Each NVMe description that cannot describe a real device is refused with an exact message. No
// image may be created for it, which disk0.img's absence checks.
TEST_F(ManifestTest, RefusesNvmeDescriptionsThatCannotBe) {
    struct Case {
        const char* what;
        QByteArray disk;
        QString message;
    };
    // Counters must be unsigned decimal strings within 128 bits. A namespace's block size must be
    // a power of two and must equal the disk's sectorSize, 512 by default. formatInUse is a
    // zero-based index, so 1 lies past a one-entry list. The disk's namespace must be listed, ids
    // must be unique, and namespaceCount must reach the highest id.
    const Case cases[] = {
        {"not on bus 17", R"("bus": 11, "nvme": {})", "disks[0].nvme: needs \"bus\": 17 (NVMe)"},
        {"an unknown key", R"("bus": 17, "nvme": {"modell": "x"})", "disks[0].nvme.modell: unknown key"},
        {"a counter past 128 bits", R"("bus": 17, "nvme": {"health": {"powerCycles": "340282366920938463463374607431768211456"}})",
         "disks[0].nvme.health.powerCycles: does not fit in 128 bits"},
        {"a counter with a sign", R"("bus": 17, "nvme": {"health": {"powerCycles": "-1"}})",
         "disks[0].nvme.health.powerCycles: must hold decimal digits only"},
        {"nine sensors", R"("bus": 17, "nvme": {"health": {"temperatureSensors": [1,2,3,4,5,6,7,8,9]}})",
         "disks[0].nvme.health.temperatureSensors: holds 9 entries; the log has room for 8"},
        {"a block size not a power of two", R"("bus": 17, "nvme": {"namespaces": [{"lbaFormats": [{"dataSize": 520}]}]})",
         "disks[0].nvme.namespaces[0].lbaFormats[0].dataSize: 520 is not a power of two"},
        {"a format in use past the list", R"("bus": 17, "nvme": {"namespaces": [{"formatInUse": 1}]})",
         "disks[0].nvme.namespaces[0].formatInUse: names format 1 of 1"},
        {"the disk's namespace missing", R"("bus": 17, "nvme": {"namespace": 2, "namespaces": [{"id": 1}]})",
         "disks[0].nvme.namespace: namespace 2 is not among the namespaces"},
        {"blocks other than the sectors", R"("bus": 17, "nvme": {"namespaces": [{"lbaFormats": [{"dataSize": 4096}]}]})",
         "disks[0].nvme.namespaces: namespace 1 uses 4096-byte blocks, the disk's sectorSize is 512"},
        {"a namespace twice", R"("bus": 17, "nvme": {"namespaces": [{"id": 1}, {"id": 1}]})",
         "disks[0].nvme.namespaces[1].id: namespace 1 is listed twice"},
        {"too few namespaces counted", R"("bus": 17, "nvme": {"namespaceCount": 1, "namespaces": [{"id": 1}, {"id": 3}]})",
         "disks[0].nvme.namespaceCount: 1 is below the highest namespace id 3"},
        {"a version of one number", R"("bus": 17, "nvme": {"version": "2"})",
         "disks[0].nvme.version: must read major.minor or major.minor.tertiary, such as \"1.4\""},
    };
    for (const Case& c : cases) {
        // The problem keys are spliced into a 1 MiB disk numbered 0; bus 17 is given where the
        // case does not test the bus.
        const QString path = Write(R"({"disks": [{"number": 0, "size": 1048576, )" + c.disk + "}]}");
        const ManifestResult result = LoadManifest(path);
        ASSERT_FALSE(result.Ok()) << c.what;
        // Whole-message equality, unlike the startsWith checks above, pins every word of these
        // errors.
        EXPECT_EQ(result.Error(), path + QStringLiteral(": ") + c.message) << c.what;
        // A refused NVMe description must be caught before any image is created.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("disk0.img")))) << c.what;
    }
}

}  // namespace
}  // namespace cendrix::machine
