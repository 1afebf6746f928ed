#include "shell/desktop_program.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QUrl>

#include "core/project_links.h"
#include "format/run_format.h"
#include "record/erasure_record.h"
#include "record/record_capture.h"
#include "shell/dialogs.h"
#include "shell/link_label.h"
#include "smart/smart_report.h"

namespace cendrix::shell {

namespace {

const QString kJsonFilter = QStringLiteral("JSON 记录 (*.json)");
const QString kPdfFilter = QStringLiteral("PDF 文档 (*.pdf)");

QString FilterSuffix(const QString& filter) {
    return filter == kPdfFilter ? QStringLiteral("pdf") : QStringLiteral("json");
}

// Asks where to save the record; empty when the user cancelled. The record
// is written by the extension of the name, so a name typed without one gets
// the extension of the filter chosen.
QString AskRecordPath(QWidget* owner, const QString& suggested) {
    QFileDialog dialog(owner, QStringLiteral("保存报告"), suggested,
                       kJsonFilter + QStringLiteral(";;") + kPdfFilter);
    dialog.setObjectName(QStringLiteral("SaveReportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(FilterSuffix(kJsonFilter));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().constFirst();
    // Not every dialog (the system's among them) applies the default suffix.
    if (QFileInfo(path).suffix().isEmpty()) {
        if (!path.endsWith(QLatin1Char('.'))) path += QLatin1Char('.');
        path += FilterSuffix(dialog.selectedNameFilter());
    }
    return path;
}

}  // namespace

DesktopProgram::DesktopProgram(DesktopInputs inputs)
    : inputs_(std::move(inputs)), logs_(*this, inputs_.clock, state_, inputs_.locale) {
    main_ = std::make_unique<TFmMain>(static_cast<MainWindowEvents&>(*this));
    chooser_ = std::make_unique<TFmChoose>(state_, inputs_.locale, inputs_.launcher, inputs_.end,
                                           inputs_.findExecutable);
    debug_ = std::make_unique<TFmDebug>();
    formatPage_ = std::make_unique<FormatPage>(*main_);
}

DesktopProgram::~DesktopProgram() = default;

void DesktopProgram::Start() { main_->show(); }

void DesktopProgram::ShowDebugWindow() { debug_->show(); }

void DesktopProgram::ShowDebugWindowModal() {
    debug_->close();
    debug_->exec();
}

void DesktopProgram::SetChooserCaption(const QString& text) { chooser_->setWindowTitle(text); }

void DesktopProgram::SetChooserProgramName(const QString& text) { chooser_->lbProgramName->setText(text); }

void DesktopProgram::SetMainCaption(const QString& text) {
    main_->setWindowTitle(text);
    // The application's title: what the desktop shows for a window without
    // a title of its own.
    QCoreApplication::setApplicationName(text);
    main_->SetStatusPanel(0, text);
}

void DesktopProgram::SetCopyrightLines(const QString& text) {
    main_->lbCopyright->setText(text);
    chooser_->lbCopyright->setText(text);
}

void DesktopProgram::SetChooserStatusText(const QString& text) { chooser_->SetStatusText(text); }

bool DesktopProgram::ChooseDevice() { return chooser_->ChooseDevice(); }

void DesktopProgram::ShowDiskName(const QString& diskName) { main_->lbDiskName->setText(diskName); }

void DesktopProgram::SetStatusDiskName(const QString& diskName) { main_->SetStatusPanel(1, diskName); }

void DesktopProgram::FatalError(const QString& text, const QString& caption) {
    shell::FatalError(text, caption, inputs_.end);
}

void DesktopProgram::EndProgram() { inputs_.end(kExitNormal); }

void DesktopProgram::AppendLine(Pane pane, const QString& line) {
    switch (pane) {
        case Pane::Format: main_->Log_BenchMark->appendPlainText(line); break;
        case Pane::Debug: debug_->Memo1->appendPlainText(line); break;
        case Pane::Details: main_->Log_Details->appendPlainText(line); break;
        case Pane::Smart: main_->Log_Smart->appendPlainText(line); break;
    }
}

void DesktopProgram::FormShow() {
    outcome_ = RunFirstShow(state_, inputs_.storage, logs_, inputs_.clock, *this, inputs_.startUp);
}

void DesktopProgram::FormClose(QCloseEvent* event) {
    if (formatRunning_) {
        // Closing the disk now would leave the wipe loop writing through a
        // dead handle. Stop the run instead; the window closes when the run
        // has ended (btRunBenchmarksClick).
        RequestStop(state_);
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    state_.DeviceHandle.Reset();
    inputs_.end(kExitNormal);
}

void DesktopProgram::btRunBenchmarksClick() {
    // The button is disabled during a run; a click already queued must not
    // start a second one inside the first.
    if (formatRunning_) return;
    formatRunning_ = true;
    FormatContext run{state_, inputs_.storage, logs_, inputs_.clock, *formatPage_};
    // The check boxes as they stand at the click decide the extent and
    // whether the run is verified. Unverified, the run is the plain format:
    // the disk is sent nothing beyond it.
    ErasureRequest request{main_->cbQuickWipe->isChecked(), {}};
    RecordCapture capture;
    if (main_->cbVerifyAfter->isChecked()) {
        request.verify = VerifySettings{VerifyMode::Full, 0};
        // Read before the question, which the run asks first: the record
        // needs the disk's details as they were before anything was written.
        capture = CaptureBefore(state_, inputs_.storage);
    }
    const ErasureResult result = RunErasure(run, request);
    if (result.outcome != FormatOutcome::Declined) {
        record_.reset();
        // A window closing after its run keeps no record: nothing could
        // save it, and the disk is to be closed without further requests.
        if (request.verify && !closeAfterRun_) {
            CaptureAfter(capture, state_, inputs_.storage);
            const RecordContext context = ThisMachine(QStringLiteral(CENDRIX_VERSION), QString(), QString());
            record_ = ErasureRecordJson(MakeRecordInputs(context, state_, capture, request, result));
            const QDateTime ended = result.wipe ? result.wipe->ended : inputs_.clock.LocalNow();
            recordName_ =
                QStringLiteral("cendrix-record-%1.json").arg(ended.toString(QStringLiteral("yyyyMMdd-HHmmss")));
        }
        main_->SetReportAvailable(record_.has_value());
    }
    formatRunning_ = false;
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        main_->close();
    }
}

void DesktopProgram::btStopClick() { RequestStop(state_); }

void DesktopProgram::btGetSmartClick() {
    if (formatRunning_) return;
    // Off for the report's duration, as during a run.
    main_->SetActionsEnabled(false);
    SmartReport(state_, inputs_.storage, logs_);
    main_->SetActionsEnabled(true);
}

void DesktopProgram::btSaveReportClick() {
    if (formatRunning_ || !record_) return;
    QString folder = recordFolder_;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = AskRecordPath(main_.get(), QDir(folder).filePath(recordName_));
    if (path.isEmpty()) return;
    const Result<void, QString> written = WriteErasureRecord(*record_, path);
    if (!written) {
        ShowMessageBox(main_.get(), QMessageBox::Critical,
                       QStringLiteral("无法保存报告 %1:\n%2").arg(QDir::toNativeSeparators(path), written.Error()),
                       QStringLiteral("保存报告"));
        return;
    }
    recordFolder_ = QFileInfo(path).absolutePath();
}

void DesktopProgram::lbCopyrightClick() { inputs_.launcher.OpenUrl(QUrl(kProjectWebPage)); }

}  // namespace cendrix::shell
