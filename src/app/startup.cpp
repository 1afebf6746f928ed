/*
 * Runs the program's start in a fixed order against AppState, the storage API, the logs, a clock
 * and a StartUpView, so the sequence can be driven without real windows. StartUp sets debug mode,
 * writes the path and platform lines, rejects non-NT platforms, sets captions, checks the setup
 * library on Windows, enumerates devices and writes the format-log warnings. RunFirstShow follows
 * it with the modal debug window, the chooser, the exclusive open of the chosen disk and the
 * device details. Each failure calls FatalError or EndProgram and returns Ended, and nothing runs
 * after that.
 */
#include "app/startup.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "core/logs.h"
#include "core/project_links.h"
#include "core/text_format.h"
#include "discovery/chooser_rules.h"
#include "discovery/disk_choice.h"
#include "discovery/enumeration.h"
#include "info/device_details.h"

#if defined(Q_OS_WIN)
#include <QLibrary>
#endif

namespace cendrix {

namespace {

const QString kErrorCaption = QStringLiteral("错误");

}  // namespace

bool DebugSwitchGiven(const QStringList& arguments) {
    // Only the first argument counts; toLower makes the match ignore case.
    return !arguments.isEmpty() && arguments.front().toLower() == QStringLiteral("--调试");
}

QString ProgramFolder(const QString& programPath) {
    QString folder = programPath;
    while (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) &&
           !folder.endsWith(QLatin1Char('\\'))) {
        folder.chop(1);
    }
    return folder;
}

StartUpOutcome StartUp(AppState& state, platform::StorageApi& storage, Logs& logs, Clock& clock,
                       StartUpView& view, const StartUpInputs& inputs) {
    if (DebugSwitchGiven(inputs.arguments)) {
        state.DebugMode = true;
        logs.AddDebugLog(QStringLiteral("调试模式激活"));
        view.ShowDebugWindow();
    }
    // Reset so that the enumeration's count starts from zero; FoundDisksText reads it afterwards.
    state.DeviceCount = 0;
    logs.AddDebugLog(QStringLiteral("程序路径:         ") + ProgramFolder(inputs.programPath));
    logs.AddDebugLog(PlatformLine(inputs.platform));

    if (!inputs.platform.ntFamily) {
        view.FatalError(QStringLiteral("仅支持以下版本的 Windows: 2003, 2008, XP, Vista, 7"), kErrorCaption);
        return StartUpOutcome::Ended;
    }
    clock.Sleep(50);

    view.SetChooserCaption(QStringLiteral("设备选择 - ") + kProductName);
    view.SetChooserProgramName(kProductName.toUpper());
    logs.AddDebugLog(QStringLiteral("程序版本: ") + kProductName);
    view.SetMainCaption(kProductName);
    view.SetCopyrightLines(kCopyrightLine);

#if defined(Q_OS_WIN)
    // The device-installation library is not used afterwards; a system
    // without it is too damaged to be trusted with a disk.
    if (!QLibrary(QStringLiteral("setupapi")).load()) {
        view.FatalError(QStringLiteral("错误 #01704"), kErrorCaption);
        return StartUpOutcome::Ended;
    }
#else
    // The Windows device-installation library has no counterpart here, and
    // nothing later depends on it, so there is nothing to check.
#endif

    logs.AddDebugLog(QStringLiteral("正在遍历设备..."));
    const Result<EnumerationSummary, QString> enumeration = EnumerateDevices(state, storage, logs);
    if (!enumeration) {
        view.FatalError(enumeration.Error(), kErrorCaption);
        return StartUpOutcome::Ended;
    }
    // Written after the enumeration's own lines, to explain why it found no disk.
    if (!inputs.diskAccessNote.isEmpty()) logs.AddDebugLog(inputs.diskAccessNote);
    view.SetChooserStatusText(FoundDisksText(state.DeviceCount));

    logs.AddFormatLog(QStringLiteral(" * * * * *  警告!!! * * * * * "));
    logs.AddFormatLog(QStringLiteral("正在低级格式化过程中"));
    logs.AddFormatLog(QStringLiteral("所有数据都将被完全且不可逆转地删除! "));
    return StartUpOutcome::Ready;
}

StartUpOutcome RunFirstShow(AppState& state, platform::StorageApi& storage, Logs& logs,
                            Clock& clock, StartUpView& view, const StartUpInputs& inputs) {
    if (StartUp(state, storage, logs, clock, view, inputs) == StartUpOutcome::Ended) {
        return StartUpOutcome::Ended;
    }
    // The whole start-up log can be read before the chooser comes up.
    if (state.DebugMode) view.ShowDebugWindowModal();

    // ChooseDevice sets state.SelectedDevice, which the open below reads.
    if (!view.ChooseDevice()) {
        view.EndProgram();
        return StartUpOutcome::Ended;
    }
    // The callback passes the name ChooseAndOpenDisk gives it to view.ShowDiskName.
    const Result<void, DiskChoiceError> open =
        ChooseAndOpenDisk(state, storage, logs.Locale(), state.SelectedDevice, DiskAccess::ExclusiveReadWrite,
                          [&view](const QString& diskName) { view.ShowDiskName(diskName); });
    if (!open) {
        view.FatalError(open.Error().text, kErrorCaption);
        return StartUpOutcome::Ended;
    }
    // state.DiskName is read only after the open has succeeded.
    view.SetStatusDiskName(state.DiskName);

    WriteDeviceDetails(state, storage, logs);
    return StartUpOutcome::Ready;
}

}  // namespace cendrix
