/*
 * Runs one format from the user's confirmation to the controls given back. A Yes answer disables
 * the actions, logs a header, locks the disk's volumes, and only then enables Stop and runs
 * WipeDevice, then VerifyDevice when verification was asked for and the wipe covered its extent.
 * The disk property refresh, volume release and re-enabling of the controls follow whether or not
 * the lock succeeded. AppState carries the StopRequested flag, the device handle and the locked
 * volume handles between these steps.
 */
#include "format/run_format.h"

#include "core/app_state.h"
#include "core/logs.h"
#include "core/text_format.h"
#include "format/format_view.h"
#include "format/verify_pass.h"
#include "format/volume_lock.h"
#include "format/wipe_loop.h"
#include "platform/control_codes.h"

namespace cendrix {

// Only sets the flag; the wipe loop and the verification pass poll it between blocks and clear it
// themselves.
void RequestStop(AppState& state) { state.StopRequested = true; }

// The same run with no verification; the wipe figures are dropped and only the outcome is kept.
FormatOutcome RunFormat(FormatContext& run, bool quick) { return RunErasure(run, ErasureRequest{quick, {}}).outcome; }

// Success needs Completed: CompletedWithErrors fails even without verification, and a requested
// verification must also have run and come back Clean (Dirty, Cancelled or missing all fail).
bool ErasureSucceeded(const ErasureRequest& request, const ErasureResult& result) {
    if (result.outcome != FormatOutcome::Completed) return false;
    if (!request.verify) return true;
    return result.verify && result.verify->outcome == VerifyOutcome::Clean;
}

ErasureResult RunErasure(FormatContext& run, const ErasureRequest& request) {
    const bool quick = request.quick;
    ErasureResult result;
    AppState& state = run.state;
    FormatView& view = run.view;
    Logs& logs = run.logs;

    bool ran = false;
    const int answer = view.ShowTaskMessage(
        QStringLiteral("警告"), QStringLiteral("所选设备上的所有数据都将丢失"),
        QStringLiteral("你是否绝对确定要不可逆地销毁此设备上的所有数据?") + QStringLiteral("\r\n\r\n") +
            state.DiskName,
        kTaskIconWarning, kTaskButtonYes | kTaskButtonCancel);
    // Cancel and kTaskNothingShown also leave here, before any control is disabled or the device
    // is touched.
    if (answer != kTaskResultYes) return result;

    view.SetActionsEnabled(false);
    const TDeviceTable& entry = state.Selected();
    logs.AddFormatLog(QStringLiteral(" "));
    logs.AddFormatLog(QString(49, QLatin1Char('=')));
    logs.AddFormatLog(QStringLiteral("低级格式化:            ") + state.DiskName);
    logs.AddFormatLog(QStringLiteral("设备容量:            ") + GroupThousands(entry.IdentifyData.LBA) +
                      QStringLiteral(" 扇区"));
    logs.AddFormatLog(QStringLiteral("正在锁定设备... "));

    // Stays LockFailed when locking fails, so nothing is written.
    FormatOutcome outcome = FormatOutcome::LockFailed;
    if (!LockDiskVolumes(state, run.storage, logs, static_cast<std::int64_t>(entry.DeviceNumber))) {
        logs.AddFormatLog(QStringLiteral("无法锁定设备. 请确保您在此设备上没有打开的文件, 然后重试. "));
    } else {
        view.SetStopEnabled(true);
        view.FocusStop();
        logs.AddFormatLog(QStringLiteral("正在格式化..."));
        view.SetProgressState(ProgressState::Normal);
        WipeSummary wipe;
        outcome = WipeDevice(run, quick, &wipe);
        result.wipe = wipe;
        // A cancelled or aborted run is not verified: its record says so.
        const bool covered = outcome == FormatOutcome::Completed || outcome == FormatOutcome::CompletedWithErrors;
        if (request.verify && covered) {
            view.SetProgressState(ProgressState::Normal);
            result.verifyStarted = run.clock.LocalNow();
            result.verify = VerifyDevice(run, wipe.extent, *request.verify);
            result.verifyEnded = run.clock.LocalNow();
        }
        view.SetProgressState(ProgressState::Paused);
        // Without its buffer the loop wrote nothing: there is no partition
        // to re-create.
        ran = outcome != FormatOutcome::NoBuffer;
        view.SetStopEnabled(false);
    }

    // Asked while the volumes are still held, so that the system re-reads
    // the partition layout before anyone can mount the old one again.
    std::uint32_t returned = 0;
    // Runs even after a failed lock; its result is ignored.
    run.storage.DeviceIoControl(state.DeviceHandle.Get(), platform::kIoctlDiskUpdateProperties,
                                nullptr, 0, nullptr, 0, &returned);
    // After a lock failure this still releases the volumes locked before the refusal.
    ReleaseDiskVolumes(state);
    if (ran) {
        logs.AddFormatLog(QString());
        logs.AddFormatLog(QStringLiteral("请记住创建新分区."));
    }
    view.SetActionsEnabled(true);
    result.outcome = outcome;
    return result;
}

}  // namespace cendrix
