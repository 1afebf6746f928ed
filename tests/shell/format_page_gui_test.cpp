// The format page driven as a user drives it: the format button, the
// question, the run with its bar, labels and Stop button, the lock refusal,
// closing the window in the middle of a run, and the verification with the
// record it leaves to save.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/text_format.h"
#include "desktop_fixture.h"
#include "platform/control_codes.h"
#include "record/erasure_record.h"
#include "shell/dialogs.h"
#include "support/sample_identify.h"

namespace cendrix {
namespace {

using namespace testing;

// 40,960,000 bytes: large enough to be chosen, four times what a quick wipe covers.
constexpr std::int64_t kSectors = 80000;
constexpr std::int64_t kDiskBytes = kSectors * 512;
constexpr std::int64_t kQuickBytes = 10240000;
constexpr std::uint8_t kOld = 0xA5;

const QString kCancelledPrefix = QStringLiteral("操作在偏移处被取消                     ");

// One disk with one volume; `delayMs` makes every write that slow.
sim::Machine FormatMachine(sim::VolumeAnswer lock = sim::VolumeAnswer::Accept, std::uint32_t delayMs = 0) {
    sim::Disk disk = MakeDisk(0, kSectors);
    disk.writeDelayMs = delayMs;
    sim::Volume volume;
    volume.name = "C:";
    volume.deviceNumber = 0;
    volume.lock = lock;
    return sim::Machine{{disk}, {volume}};
}

// The program started on a machine whose disk holds the old pattern, with
// the disk chosen and the format page showing.
class FormatSession {
public:
    explicit FormatSession(sim::Machine machine) : f(std::move(machine)) {
        f.world.FillImage(0, kOld);
        // Every reading of the clock moves it on a millisecond, so that the
        // speed label is written.
        f.world.clock.stepPerReading = 1;
    }

    bool Open() {
        if (!f.StartWithLastDisk()) return false;
        Main().pages->setCurrentIndex(1);
        QTest::qWait(10);
        startLines = MemoLines(Main().Log_BenchMark).size();
        f.Storage().ClearRequests();
        return true;
    }

    shell::TFmMain& Main() { return f.Program().Main(); }

    // The next question is answered with the button of `result` (6 Yes, 2 Cancel).
    void Answer(int result) {
        f.script.Expect(QStringLiteral("TaskMessage"), [result](QWidget* dialog) {
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(result));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
    }

    // Clicks the format button; returns when the click has been handled,
    // that is after the whole run.
    void ClickFormat() { QTest::mouseClick(Main().btRunBenchmarks, Qt::LeftButton); }

    // The format log written since the page was opened, without timestamps.
    QStringList NewLog() { return Unstamped(MemoLines(Main().Log_BenchMark).mid(startLines)); }

    // Whether the image holds zeros up to `zeros` and the old pattern after.
    ::testing::AssertionResult ZeroedUpTo(std::int64_t zeros) {
        const QByteArray image = f.world.ReadImage(0, 0, kDiskBytes);
        for (qsizetype i = 0; i < kDiskBytes; ++i) {
            const char want = i < zeros ? '\0' : static_cast<char>(kOld);
            if (image[i] != want) return ::testing::AssertionFailure() << "byte " << i << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<sim::Request> Writes() { return f.Storage().RequestsOf(sim::Request::Kind::Write); }

    void ExpectIdle() {
        shell::TFmMain& m = Main();
        EXPECT_TRUE(m.btRunBenchmarks->isEnabled());
        EXPECT_TRUE(m.btGetSmart->isEnabled());
        EXPECT_TRUE(m.cbQuickWipe->isEnabled());
        EXPECT_FALSE(m.btStop->isEnabled());
        EXPECT_FALSE(f.Program().FormatRunning());
    }

    DesktopFixture f;
    qsizetype startLines = 0;
};

QStringList Header(const QString& diskName) {
    return {QStringLiteral(" "), QString(49, QLatin1Char('=')), QStringLiteral("低级格式化:            ") + diskName,
            QStringLiteral("设备容量:            ") + GroupThousands(kSectors) + QStringLiteral(" 扇区"), QStringLiteral("正在锁定设备... ")};
}

// What the controls were at one moment of a run.
struct Controls {
    bool actions = false;  // any of format button, S.M.A.R.T. button, check box enabled
    bool stop = false;
    bool stopFocused = false;
    bool paused = false;
};

Controls Sample(shell::TFmMain& m) {
    return {m.btRunBenchmarks->isEnabled() || m.btGetSmart->isEnabled() || m.cbQuickWipe->isEnabled(),
            m.btStop->isEnabled(), m.focusWidget() == m.btStop, m.ProgressPaused()};
}

// Runs `act` from the window's event handling once `when` holds, at most once.
class WhenRunning {
public:
    WhenRunning(std::function<bool()> when, std::function<void()> act) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, when = std::move(when), act = std::move(act)] {
            if (!when()) return;
            timer_.stop();
            act();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Where a widget stands inside the window, in window coordinates.
QRect InWindow(QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

// The percentage the page shows, or -1 before the first block.
int ShownPercent(shell::TFmMain& m) {
    const QString text = m.lbCurrentPercent->text();
    return text.isEmpty() ? -1 : text.section(QLatin1Char('%'), 0, 0).toInt();
}

TEST(FormatPageGui, AConfirmedQuickFormatZeroesTheStartOfTheDiskAndGivesTheControlsBack) {
    FormatSession page(FormatMachine());
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    const QString diskName = page.f.State().DiskName;

    page.f.script.Expect(QStringLiteral("TaskMessage"), [&](QWidget* w) {
        auto* dialog = qobject_cast<shell::TaskMessageDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &m);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("警告"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("instruction"))->text(),
                  QStringLiteral("所选设备上的所有数据都将丢失"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("content"))->text(),
                  QStringLiteral("你是否绝对确定要不可逆地销毁此设备上的所有数据?\r\n\r\n") + diskName);
        EXPECT_EQ(dialog->IconKind(), TaskIconKind::Warning);
        QStringList buttons;
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->objectName();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("button6"), QStringLiteral("button2")}));
        // Nothing has happened yet.
        EXPECT_TRUE(page.f.Storage().Requests().empty());
        EXPECT_TRUE(page.NewLog().isEmpty());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("button6")), Qt::LeftButton);
    });

    // The controls as the volume is locked, during the wipe, and as the disk
    // is asked to re-read its layout.
    std::vector<Controls> locking, wiping, refreshing;
    page.f.onControl = [&](std::uint32_t code) {
        if (code == platform::kFsctlLockVolume) locking.push_back(Sample(m));
        if (code == platform::kIoctlDiskUpdateProperties) refreshing.push_back(Sample(m));
    };
    WhenRunning duringWipe([&] { return ShownPercent(m) >= 50; }, [&] { wiping.push_back(Sample(m)); });

    m.cbQuickWipe->setChecked(true);
    page.ClickFormat();

    ASSERT_EQ(locking.size(), 1u);
    EXPECT_FALSE(locking[0].actions);
    EXPECT_FALSE(locking[0].stop);
    ASSERT_EQ(wiping.size(), 1u);
    EXPECT_FALSE(wiping[0].actions);
    EXPECT_TRUE(wiping[0].stop);
    EXPECT_TRUE(wiping[0].stopFocused);
    EXPECT_FALSE(wiping[0].paused);
    ASSERT_EQ(refreshing.size(), 1u);
    EXPECT_FALSE(refreshing[0].actions);
    EXPECT_FALSE(refreshing[0].stop);
    EXPECT_TRUE(refreshing[0].paused);

    const QString speed = m.lbSpeed->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d MB/s$")).match(speed).hasMatch()) << speed.toStdString();
    EXPECT_EQ(page.NewLog(), Header(diskName) + QStringList({QStringLiteral("正在格式化..."),
                                                             QStringLiteral("平均速度:          ") + speed,
                                                             QStringLiteral("低级格式化完成."), QString(),
                                                             QStringLiteral("请记住创建新分区.")}));
    EXPECT_EQ(m.pbCurrentTask->value(), 100);
    EXPECT_TRUE(m.ProgressPaused());
    EXPECT_EQ(m.lbCurrentPercent->text(), QStringLiteral("100% 完成"));
    EXPECT_EQ(m.lbCurrentPosition->text(), QStringLiteral("当前扇区:           20,000"));
    page.ExpectIdle();
    EXPECT_TRUE(m.cbQuickWipe->isChecked());

    // Zeros over the first 10,240,000 bytes, through the program's handle,
    // and the old bytes beyond.
    EXPECT_TRUE(page.ZeroedUpTo(kQuickBytes));
    std::int64_t written = 0;
    for (const sim::Request& w : page.Writes()) {
        EXPECT_TRUE(w.allZero);
        EXPECT_EQ(w.handle, page.f.State().DeviceHandle.Get());
        EXPECT_EQ(w.offset, written);
        written += w.length;
    }
    EXPECT_EQ(written, kQuickBytes);
    EXPECT_EQ(page.Writes().size(), 49u);
    EXPECT_FALSE(page.f.Storage().VolumeLocked("C:"));
    EXPECT_EQ(page.f.Storage().OpenHandleCount(), 1u);
    EXPECT_EQ(page.f.State().LockedVolumeHandles.size(), 0u);
}

TEST(FormatPageGui, DecliningTheQuestionChangesNothing) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "the dialog's close box" : "Cancel");
        FormatSession page(FormatMachine());
        ASSERT_TRUE(page.Open());
        shell::TFmMain& m = page.Main();
        const QString logBefore = m.Log_BenchMark->toPlainText();
        if (closeBox) {
            page.f.script.Expect(QStringLiteral("TaskMessage"), [](QWidget* dialog) { dialog->close(); });
        } else {
            page.Answer(kTaskResultCancel);
        }
        page.ClickFormat();
        EXPECT_EQ(page.f.script.Pending(), 0);
        EXPECT_EQ(m.Log_BenchMark->toPlainText(), logBefore);
        EXPECT_TRUE(page.f.Storage().Requests().empty());
        page.ExpectIdle();
        EXPECT_FALSE(m.ProgressPaused());
        EXPECT_EQ(m.pbCurrentTask->value(), 0);
        EXPECT_TRUE(m.lbCurrentPercent->text().isEmpty());
        EXPECT_TRUE(page.ZeroedUpTo(0));
    }
}

TEST(FormatPageGui, StopEndsTheRunAfterTheBlockBeingWrittenAndPausesTheBar) {
    // Slow writes: the run is still going when Stop is clicked.
    FormatSession page(FormatMachine(sim::VolumeAnswer::Accept, 2));
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    page.Answer(kTaskResultYes);

    std::size_t requestsAtClick = 0;
    QString positionAtClick;
    WhenRunning clickStop([&] { return ShownPercent(m) >= 20 && m.btStop->isEnabled(); },
                          [&] {
                              requestsAtClick = page.f.Storage().Requests().size();
                              positionAtClick = m.lbCurrentPosition->text();
                              QTest::mouseClick(m.btStop, Qt::LeftButton);
                              // Only the request is noted; the run sees it before its next block.
                              EXPECT_TRUE(page.f.State().StopRequested);
                              EXPECT_TRUE(m.btStop->isEnabled());
                          });
    page.ClickFormat();  // a whole-disk run: the check box is left unchecked
    ASSERT_GT(requestsAtClick, 0u);

    // The block whose labels were showing at the click is still written, and
    // nothing after it.
    const auto& requests = page.f.Storage().Requests();
    int writesAfterClick = 0;
    for (std::size_t i = requestsAtClick; i < requests.size(); ++i) {
        writesAfterClick += requests[i].kind == sim::Request::Kind::Write;
    }
    EXPECT_EQ(writesAfterClick, 1);
    std::int64_t written = 0;
    for (const sim::Request& w : page.Writes()) written += w.length;
    ASSERT_GT(written, 0);
    ASSERT_LT(written, kDiskBytes);
    EXPECT_EQ(positionAtClick, QStringLiteral("当前扇区:           ") + GroupThousands(written / 512));
    EXPECT_TRUE(page.ZeroedUpTo(written));

    const QStringList log = page.NewLog();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.mid(0, 6), Header(page.f.State().DiskName) + QStringList{QStringLiteral("正在格式化...")});
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{kCancelledPrefix + GroupThousands(written) + QStringLiteral("    LBA ") +
                               GroupThousands(written / 512),
                           QString(), QStringLiteral("请记住创建新分区.")}));
    EXPECT_FALSE(page.f.State().StopRequested);
    EXPECT_TRUE(m.ProgressPaused());
    EXPECT_LT(m.pbCurrentTask->value(), 100);
    page.ExpectIdle();
    EXPECT_FALSE(page.f.Storage().VolumeLocked("C:"));
}

TEST(FormatPageGui, AVolumeThatCannotBeLockedStopsTheRunBeforeAnyWrite) {
    FormatSession page(FormatMachine(sim::VolumeAnswer::Refuse));
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    page.Answer(kTaskResultYes);
    bool stopEverEnabled = false;
    WhenRunning watchStop([&] { return m.btStop->isEnabled(); }, [&] { stopEverEnabled = true; });
    page.ClickFormat();

    EXPECT_EQ(page.NewLog(),
              Header(page.f.State().DiskName) +
                  QStringList{QStringLiteral("无法锁定设备. 请确保您在此设备上没有打开的文件, 然后重试. ")});
    EXPECT_FALSE(stopEverEnabled);
    EXPECT_TRUE(page.Writes().empty());
    EXPECT_TRUE(page.ZeroedUpTo(0));
    page.ExpectIdle();
    EXPECT_FALSE(m.ProgressPaused());
    EXPECT_TRUE(m.lbCurrentPercent->text().isEmpty());
    // The refresh is still asked, and every volume handle is given back.
    EXPECT_EQ(page.f.Storage().RequestsOf(sim::Request::Kind::Control, platform::kIoctlDiskUpdateProperties).size(),
              1u);
    EXPECT_EQ(page.f.Storage().OpenHandleCount(), 1u);
}

// Closing the window in the middle of a run stops the run first; the window
// closes, and the disk with it, once the run has ended.
TEST(FormatPageGui, ClosingTheWindowDuringARunStopsItAndClosesOnceItHasEnded) {
    FormatSession page(FormatMachine(sim::VolumeAnswer::Accept, 2));
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    const platform::Handle disk = page.f.State().DeviceHandle.Get();
    page.Answer(kTaskResultYes);

    std::size_t requestsAtClose = 0;
    WhenRunning closeWindow([&] { return ShownPercent(m) >= 20; },
                            [&] {
                                requestsAtClose = page.f.Storage().Requests().size();
                                EXPECT_FALSE(m.close());
                                // Still open, and so is the disk: the run goes on to its stop.
                                EXPECT_TRUE(m.isVisible());
                                EXPECT_TRUE(page.f.State().DeviceHandle.Valid());
                                EXPECT_TRUE(page.f.State().StopRequested);
                                EXPECT_TRUE(page.f.ends.isEmpty());
                            });
    page.ClickFormat();
    ASSERT_GT(requestsAtClose, 0u);

    // The run ended as cancelled, with its closing lines, before the window closed.
    std::int64_t written = 0;
    for (const sim::Request& w : page.Writes()) written += w.length;
    ASSERT_LT(written, kDiskBytes);
    const QStringList log = page.NewLog();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{kCancelledPrefix + GroupThousands(written) + QStringLiteral("    LBA ") +
                               GroupThousands(written / 512),
                           QString(), QStringLiteral("请记住创建新分区.")}));
    EXPECT_TRUE(page.ZeroedUpTo(written));
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(page.f.ends, QList<int>{shell::kExitNormal});

    // After the close request: the block in flight, then the refresh, the
    // volume's release and, last, the disk's one close; nothing written after it.
    const auto& requests = page.f.Storage().Requests();
    int writes = 0, diskCloses = 0;
    std::size_t lastWrite = 0, refresh = 0, diskClose = 0;
    for (std::size_t i = requestsAtClose; i < requests.size(); ++i) {
        const sim::Request& r = requests[i];
        if (r.kind == sim::Request::Kind::Write) {
            ++writes;
            lastWrite = i;
        }
        if (r.kind == sim::Request::Kind::Control && r.code == platform::kIoctlDiskUpdateProperties) refresh = i;
        if (r.kind == sim::Request::Kind::Close && r.handle == disk) {
            ++diskCloses;
            diskClose = i;
        }
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(diskCloses, 1);
    EXPECT_LT(lastWrite, refresh);
    EXPECT_LT(refresh, diskClose);
    EXPECT_EQ(diskClose, requests.size() - 1);
    EXPECT_FALSE(page.f.State().DeviceHandle.Valid());
    EXPECT_EQ(page.f.Storage().OpenHandleCount(), 0u);
    EXPECT_FALSE(page.f.Program().FormatRunning());
}

// ---- The verification and its record ----

// The format machine with a disk that answers IDENTIFY DEVICE and SMART
// READ DATA, so that a record has both to capture.
sim::Machine AnsweringMachine() {
    sim::Machine machine = FormatMachine();
    sim::IdentifyFields fields = Identify500GB();
    fields.sectors = kSectors;
    machine.disks[0].identify = sim::BuildIdentifySector(fields);
    machine.disks[0].smart = sim::BuildSmartSector({{5, 0x33, 100, 100, 0}, {194, 0x22, 35, 45, 0x2D00140023}});
    return machine;
}

// The requests that read the disk's IDENTIFY data or its S.M.A.R.T. table.
int AtaRequests(sim::SimStorage& storage) {
    int count = 0;
    for (const sim::Request& r : storage.Requests()) {
        count += r.kind == sim::Request::Kind::Control &&
                 (r.code == platform::kSmartGetVersion || r.code == platform::kSmartSendDriveCommand ||
                  r.code == platform::kSmartRcvDriveData || r.code == platform::kIoctlScsiMiniport);
    }
    return count;
}

std::int64_t BytesRead(sim::SimStorage& storage) {
    std::int64_t bytes = 0;
    for (const sim::Request& r : storage.RequestsOf(sim::Request::Kind::Read)) bytes += r.length;
    return bytes;
}

bool Verifiable(shell::TFmMain& m) { return m.cbVerifyAfter->isEnabled(); }

// Answers the save dialog as a user would: the filter chosen from its list
// (0 JSON, 1 PDF), the name put into its field, then its Save button.
void ExpectSaveDialog(FormatSession& page, const QString& path, int filter) {
    page.f.script.Expect(QStringLiteral("SaveReportDialog"), [&page, path, filter](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &page.Main());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{QStringLiteral("JSON 记录 (*.json)"), QStringLiteral("PDF 文档 (*.pdf)")}));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(buttons, nullptr);
        // The record's own name is offered.
        EXPECT_TRUE(name->text().startsWith(QStringLiteral("cendrix-record-"))) << name->text().toStdString();
        for (int i = 0; i < filter; ++i) QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), filter);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->setText(QFileInfo(path).fileName());
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    });
}

QJsonObject ReadRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(FormatPageGui, TheVerifyBoxStandsUncheckedUnderTheQuickBoxAndTheSaveButtonWaitsForARecord) {
    FormatSession page(AnsweringMachine());
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    EXPECT_EQ(m.cbVerifyAfter->text(), QStringLiteral("完成后校验"));
    EXPECT_EQ(m.cbVerifyAfter->objectName(), QStringLiteral("cbVerifyAfter"));
    EXPECT_FALSE(m.cbVerifyAfter->isChecked());
    EXPECT_TRUE(m.cbVerifyAfter->isEnabled());
    EXPECT_TRUE(m.cbVerifyAfter->isVisible());
    EXPECT_EQ(m.btSaveReport->text(), QStringLiteral("保存报告..."));
    EXPECT_EQ(m.btSaveReport->objectName(), QStringLiteral("btSaveReport"));
    EXPECT_FALSE(m.btSaveReport->isEnabled());
    EXPECT_FALSE(m.ReportAvailable());
    // Giving the controls back does not wake a button with nothing to save.
    m.SetActionsEnabled(false);
    EXPECT_FALSE(m.cbVerifyAfter->isEnabled());
    m.SetActionsEnabled(true);
    EXPECT_TRUE(m.cbVerifyAfter->isEnabled());
    EXPECT_FALSE(m.btSaveReport->isEnabled());

    // Right under the quick box, at the default size and at the smallest,
    // and clear of every other control.
    for (const QSize size : {QSize(768, 499), m.minimumSize()}) {
        m.resize(size);
        QTest::qWait(20);
        SCOPED_TRACE(size.width());
        const QRect quick = InWindow(m.cbQuickWipe), verify = InWindow(m.cbVerifyAfter);
        EXPECT_EQ(verify.left(), quick.left());
        EXPECT_GT(verify.top(), quick.bottom());
        EXPECT_LE(verify.top() - quick.bottom(), 10);
        EXPECT_LE(verify.bottom(), InWindow(m.btStop).top());
        EXPECT_LE(InWindow(m.lbCurrentPosition).right(), verify.left());
        EXPECT_LE(InWindow(m.btSaveReport).right(), InWindow(m.btStop).left());
        EXPECT_GE(InWindow(m.btSaveReport).top(), verify.bottom());
        EXPECT_GE(m.btSaveReport->width(), m.btSaveReport->sizeHint().width());
        EXPECT_GE(m.Log_BenchMark->height(), 80);
    }
}

// Unticked, the run is the plain format of the tests above: nothing read
// back, no IDENTIFY or S.M.A.R.T. request, no record.
TEST(FormatPageGui, AnUnverifiedRunReadsNothingBackAndLeavesNoRecord) {
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "whole disk");
        FormatSession page(AnsweringMachine());
        ASSERT_TRUE(page.Open());
        shell::TFmMain& m = page.Main();
        page.Answer(kTaskResultYes);
        m.cbQuickWipe->setChecked(quick);
        page.ClickFormat();
        EXPECT_EQ(page.f.script.Pending(), 0);
        EXPECT_TRUE(page.ZeroedUpTo(quick ? kQuickBytes : kDiskBytes));
        EXPECT_TRUE(page.f.Storage().RequestsOf(sim::Request::Kind::Read).empty());
        EXPECT_TRUE(page.f.Storage().RequestsOf(sim::Request::Kind::Flush).empty());
        EXPECT_EQ(AtaRequests(page.f.Storage()), 0);
        EXPECT_FALSE(page.NewLog().contains(QStringLiteral("正在校验...")));
        EXPECT_EQ(page.NewLog().constLast(), QStringLiteral("请记住创建新分区."));
        EXPECT_FALSE(m.btSaveReport->isEnabled());
        EXPECT_FALSE(m.ReportAvailable());
        page.ExpectIdle();
        EXPECT_TRUE(m.cbVerifyAfter->isEnabled());
    }
}

TEST(FormatPageGui, AVerifiedQuickRunChecksTheZerosAndSavesItsRecordAsJson) {
    FormatSession page(AnsweringMachine());
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    // The disk's details are read before the question, and nothing else.
    page.f.script.Expect(QStringLiteral("TaskMessage"), [&page](QWidget* dialog) {
        EXPECT_GT(AtaRequests(page.f.Storage()), 0);
        EXPECT_TRUE(page.Writes().empty());
        EXPECT_TRUE(page.f.Storage().RequestsOf(sim::Request::Kind::Read).empty());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("button6")), Qt::LeftButton);
    });
    std::vector<Controls> verifying;
    bool saveLiveDuringRun = false;
    WhenRunning duringCheck([&] { return !page.f.Storage().RequestsOf(sim::Request::Kind::Read).empty(); },
                            [&] {
                                verifying.push_back(Sample(m));
                                saveLiveDuringRun = m.btSaveReport->isEnabled() || Verifiable(m);
                            });
    m.cbQuickWipe->setChecked(true);
    m.cbVerifyAfter->setChecked(true);
    page.ClickFormat();

    ASSERT_EQ(verifying.size(), 1u);
    EXPECT_FALSE(verifying[0].actions);
    EXPECT_TRUE(verifying[0].stop);
    EXPECT_FALSE(saveLiveDuringRun);
    const QStringList log = page.NewLog();
    const qsizetype checking = log.indexOf(QStringLiteral("正在校验..."));
    ASSERT_GE(checking, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(checking, log.indexOf(QStringLiteral("正在格式化...")));
    EXPECT_TRUE(log.contains(QStringLiteral("校验完成: 已校验 10,240,000 字节, 全部为零.")));
    EXPECT_EQ(log.constLast(), QStringLiteral("请记住创建新分区."));
    EXPECT_EQ(BytesRead(page.f.Storage()), kQuickBytes);
    EXPECT_FALSE(page.f.Storage().RequestsOf(sim::Request::Kind::Flush).empty());
    EXPECT_TRUE(page.ZeroedUpTo(kQuickBytes));
    page.ExpectIdle();
    EXPECT_TRUE(m.cbVerifyAfter->isChecked());
    ASSERT_TRUE(m.btSaveReport->isEnabled());

    // Saving sends the disk nothing; a name typed without an extension gets
    // the one of the filter.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::size_t requests = page.f.Storage().Requests().size();
    ExpectSaveDialog(page, dir.filePath(QStringLiteral("first")), 0);
    QTest::mouseClick(m.btSaveReport, Qt::LeftButton);
    EXPECT_EQ(page.f.script.Pending(), 0);
    EXPECT_EQ(page.f.Storage().Requests().size(), requests);
    const QJsonObject record = ReadRecord(dir.filePath(QStringLiteral("first.json")));
    EXPECT_EQ(record.value(QStringLiteral("schema")).toString(), QString::fromLatin1(kErasureRecordSchema));
    EXPECT_EQ(record.value(QStringLiteral("schema")).toString(), QStringLiteral("cendrix-erasure-record/1"));
    EXPECT_EQ(record.value(QStringLiteral("result")).toString(), QStringLiteral("verified"));
    EXPECT_EQ(record.value(QStringLiteral("tool")).toObject().value(QStringLiteral("version")).toString(),
              QStringLiteral("4.50"));
    EXPECT_EQ(record.value(QStringLiteral("method")).toObject().value(QStringLiteral("scope")).toString(),
              QStringLiteral("quick"));
    const QJsonObject verification = record.value(QStringLiteral("verification")).toObject();
    EXPECT_EQ(verification.value(QStringLiteral("mode")).toString(), QStringLiteral("full"));
    EXPECT_EQ(verification.value(QStringLiteral("bytesChecked")).toString(), QStringLiteral("10240000"));
    EXPECT_EQ(verification.value(QStringLiteral("outcome")).toString(), QStringLiteral("clean"));
    EXPECT_TRUE(record.value(QStringLiteral("people")).toObject().value(QStringLiteral("operator")).isNull());
    // The disk's S.M.A.R.T. table on both sides of the run.
    const QJsonObject smart = record.value(QStringLiteral("smart")).toObject();
    EXPECT_EQ(smart.value(QStringLiteral("before")).toArray().size(), 2);
    EXPECT_EQ(smart.value(QStringLiteral("after")).toArray().size(), 2);
    // Nothing else changed.
    page.ExpectIdle();
    EXPECT_TRUE(m.btSaveReport->isEnabled());
}

// The PDF page where a Chinese font is installed; otherwise its reason in
// the error box. Either way the box names the file, and a name the record
// cannot be written as is refused the same way.
TEST(FormatPageGui, TheRecordIsSavedAsAPdfPageAndAFailedSaveSaysWhereAndWhy) {
    FormatSession page(AnsweringMachine());
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    page.Answer(kTaskResultYes);
    m.cbQuickWipe->setChecked(true);
    m.cbVerifyAfter->setChecked(true);
    page.ClickFormat();
    ASSERT_TRUE(m.btSaveReport->isEnabled());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    auto expectErrorBox = [&page](const QString& path, const QString& reason) {
        page.f.script.Expect(QStringLiteral("QMessageBox"), [path, reason](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(path))) << box->text().toStdString();
            EXPECT_TRUE(box->text().contains(reason)) << box->text().toStdString();
            box->accept();
        });
    };

    const QString pdf = dir.filePath(QStringLiteral("page"));
    ExpectSaveDialog(page, pdf, 1);
    const bool font = ChineseFontAvailable();
    if (!font) expectErrorBox(pdf + QStringLiteral(".pdf"), QStringLiteral("字体"));
    QTest::mouseClick(m.btSaveReport, Qt::LeftButton);
    EXPECT_EQ(page.f.script.Pending(), 0);
    QFile written(pdf + QStringLiteral(".pdf"));
    if (font) {
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(5) == "%PDF-");
    } else {
        EXPECT_FALSE(written.exists());
    }

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ExpectSaveDialog(page, text, 0);
    expectErrorBox(text, QStringLiteral(".json"));
    QTest::mouseClick(m.btSaveReport, Qt::LeftButton);
    EXPECT_EQ(page.f.script.Pending(), 0);
    EXPECT_FALSE(QFile::exists(text));
    EXPECT_FALSE(QFile::exists(text + QStringLiteral(".json")));
    // The record is still there to be saved elsewhere.
    EXPECT_TRUE(m.btSaveReport->isEnabled());
}

// The box and the button are off whenever the action controls are (a run,
// a S.M.A.R.T. report), and the button only ever saves the last run's record.
TEST(FormatPageGui, TheSaveButtonFollowsTheActionControlsAndNeverKeepsAnOlderRunsRecord) {
    FormatSession page(AnsweringMachine());
    ASSERT_TRUE(page.Open());
    shell::TFmMain& m = page.Main();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    page.Answer(kTaskResultYes);
    m.cbQuickWipe->setChecked(true);
    m.cbVerifyAfter->setChecked(true);
    page.ClickFormat();
    ASSERT_TRUE(m.btSaveReport->isEnabled());

    // During a S.M.A.R.T. report.
    std::vector<std::pair<bool, bool>> duringReport;
    page.f.onControl = [&](std::uint32_t code) {
        if (code == platform::kSmartRcvDriveData) duringReport.emplace_back(Verifiable(m), m.btSaveReport->isEnabled());
    };
    QTest::mouseClick(m.btGetSmart, Qt::LeftButton);
    page.f.onControl = nullptr;
    ASSERT_FALSE(duringReport.empty());
    for (const auto& [box, save] : duringReport) {
        EXPECT_FALSE(box);
        EXPECT_FALSE(save);
    }
    EXPECT_TRUE(Verifiable(m));
    EXPECT_TRUE(m.btSaveReport->isEnabled());

    // During a second verified run, a whole-disk one, with the first run's
    // record still held: off while writing and while reading back.
    std::vector<std::pair<bool, bool>> duringRun;
    WhenRunning duringWipe([&] { return ShownPercent(m) >= 50 && page.Writes().size() > 0; },
                           [&] { duringRun.emplace_back(Verifiable(m), m.btSaveReport->isEnabled()); });
    WhenRunning duringCheck([&] { return !page.f.Storage().RequestsOf(sim::Request::Kind::Read).empty(); },
                            [&] { duringRun.emplace_back(Verifiable(m), m.btSaveReport->isEnabled()); });
    page.f.Storage().ClearRequests();
    page.Answer(kTaskResultYes);
    m.cbQuickWipe->setChecked(false);
    page.ClickFormat();
    ASSERT_EQ(duringRun.size(), 2u);
    for (const auto& [box, save] : duringRun) {
        EXPECT_FALSE(box);
        EXPECT_FALSE(save);
    }
    EXPECT_EQ(BytesRead(page.f.Storage()), kDiskBytes);
    ASSERT_TRUE(m.btSaveReport->isEnabled());
    ExpectSaveDialog(page, dir.filePath(QStringLiteral("second.json")), 0);
    QTest::mouseClick(m.btSaveReport, Qt::LeftButton);
    const QJsonObject second = ReadRecord(dir.filePath(QStringLiteral("second.json")));
    EXPECT_EQ(second.value(QStringLiteral("method")).toObject().value(QStringLiteral("scope")).toString(),
              QStringLiteral("whole"));
    EXPECT_EQ(second.value(QStringLiteral("result")).toString(), QStringLiteral("verified"));

    // A question declined is no run: the record stays.
    m.cbVerifyAfter->setChecked(false);
    page.Answer(kTaskResultCancel);
    page.ClickFormat();
    EXPECT_TRUE(m.btSaveReport->isEnabled());

    // A run without the box drops it.
    page.f.Storage().ClearRequests();
    page.Answer(kTaskResultYes);
    m.cbQuickWipe->setChecked(true);
    page.ClickFormat();
    EXPECT_EQ(page.f.script.Pending(), 0);
    EXPECT_FALSE(page.Writes().empty());
    EXPECT_TRUE(page.f.Storage().RequestsOf(sim::Request::Kind::Read).empty());
    EXPECT_FALSE(m.ReportAvailable());
    EXPECT_FALSE(m.btSaveReport->isEnabled());
    m.SetActionsEnabled(true);
    EXPECT_FALSE(m.btSaveReport->isEnabled());
}


}  // namespace
}  // namespace cendrix
