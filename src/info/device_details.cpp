/*
 * Writes the details report for the selected disk into the details pane. WriteDeviceDetails writes
 * a header first: a blank line, the date and time, and the disk's caption. An NVMe disk then takes
 * the NVMe identify path and its prepared lines. Any other disk is asked for IDENTIFY DEVICE
 * through IdentifySelectedDevice. The outcome of that request picks either one error text or five
 * section writers, run in report order. IdentifySelectedDevice also resets, and on an answer sets,
 * state.SmartEnabledAtStart.
 */
#include "info/device_details.h"

#include <algorithm>

#include "ata/ata_transport.h"
#include "core/app_state.h"
#include "core/logs.h"
#include "core/project_links.h"
#include "core/text_format.h"
#include "info/nvme_details.h"
#include "platform/control_codes.h"

namespace cendrix {

namespace {

// A single blank, written after each section but the last to separate them.
const QString kBlankLine = QStringLiteral(" ");

void WriteIdentity(Logs& logs, const T_IDE_PASSPORT& p) {
    logs.AddDetailsLine(QStringLiteral("型号:    ") + p.name);
    logs.AddDetailsLine(QStringLiteral("固件版本:              ") + p.fw);
    logs.AddDetailsLine(QStringLiteral("序列号:           ") + p.sn);
    // buffersize is word 21 times 512, so a drive whose word 21 is 0 gets no buffer line rather
    // than a zero size.
    if (p.buffersize > 0) {
        logs.AddDetailsLine(QStringLiteral("缓冲区大小:       ") + FormatCapacity(p.buffersize, logs.Locale()));
    }
    logs.AddDetailsLine(kBlankLine);
}

void WritePhysical(Logs& logs, const T_IDE_PASSPORT& p) {
    logs.AddDetailsLine(QStringLiteral("物理参数:               "));
    logs.AddDetailsLine(p.lba28support ? QStringLiteral("支持 LBA 模式") : QStringLiteral("不支持 LBA 模式"));
    logs.AddDetailsLine(p.lba48support ? QStringLiteral("支持 LBA-48 模式") : QStringLiteral("不支持 LBA-48 模式"));
    logs.AddDetailsLine(QStringLiteral("LBA 命令可用扇区:                          ") + GroupThousands(p.lba28sectors));
    logs.AddDetailsLine(QStringLiteral("LBA48 命令可用扇区:                          ") + GroupThousands(p.lba48sectors));
    // Garbage data can give a count whose byte total does not fit 64 bits;
    // the product then wraps (defined) instead of overflowing.
    const auto bytes = static_cast<std::int64_t>(static_cast<std::uint64_t>(p.lbasectors) * 512u);
    logs.AddDetailsLine(QStringLiteral("设备全容量:                ") + GroupThousands(bytes) + QStringLiteral(" 字节"));
    logs.AddDetailsLine(kBlankLine);
}

void WriteSecurity(Logs& logs, const T_IDE_PASSPORT& p) {
    logs.AddDetailsLine(QStringLiteral("安全:      "));
    logs.AddDetailsLine(p.securitysupport ? QStringLiteral("支持安全功能") : QStringLiteral("不支持安全功能"));
    // The maximum-level test must come before the plain locked one, or a maximum-level lock would
    // be reported as high. Both flags are set only when the security feature bit is present.
    if (p.locked && p.lockedmax) {
        logs.AddDetailsLine(QStringLiteral("驱动器当前已锁定"));
        logs.AddDetailsLine(QStringLiteral("安全级别: 最大"));
        logs.AddDetailsLine(QStringLiteral("设备需要用户密码才能解锁."));
        logs.AddDetailsLine(QStringLiteral("如果用户密码未知, 则可以使用主密码擦除设备."));
    } else if (p.locked) {
        logs.AddDetailsLine(QStringLiteral("驱动器当前已锁定"));
        logs.AddDetailsLine(QStringLiteral("安全级别: 高"));
        logs.AddDetailsLine(QStringLiteral("设备需要用户或主密码才能解锁."));
    } else {
        logs.AddDetailsLine(QStringLiteral("该设备当前未锁定"));
    }
    logs.AddDetailsLine(kBlankLine);
}

void WriteFeatures(Logs& logs, const T_IDE_PASSPORT& p) {
    logs.AddDetailsLine(QStringLiteral("特征:      "));
    logs.AddDetailsLine(p.smartsupport ? QStringLiteral("支持 SMART") : QStringLiteral("不支持 SMART"));
    logs.AddDetailsLine(p.hpasupport ? QStringLiteral("支持 HPA (主机保护区域)")
                                     : QStringLiteral("不支持 HPA (主机保护区域)"));
    logs.AddDetailsLine(p.aamsupport ? QStringLiteral("支持 AAM (自动噪声管理)")
                                     : QStringLiteral("不支持 AAM (自动噪声管理)"));
    logs.AddDetailsLine(p.StreamingSupported ? QStringLiteral("支持流式处理功能集")
                                             : QStringLiteral("不支持流式处理功能集"));
    logs.AddDetailsLine(kBlankLine);
}

void WriteQueue(Logs& logs, const T_IDE_PASSPORT& p) {
    logs.AddDetailsLine(QStringLiteral("队列:     "));
    // Word 75 is 0 on a drive without queuing. Otherwise the value shown is one more than the
    // stored one: a stored 31 shows a depth of 32. This section ends the report, so no blank line
    // follows it.
    if (p.QueueDepth > 0) {
        logs.AddDetailsLine(QStringLiteral("设备支持命令队列"));
        logs.AddDetailsLine(QStringLiteral("最大队列深度:              ") + QString::number(p.QueueDepth + 1));
    } else {
        logs.AddDetailsLine(QStringLiteral("设备不支持命令队列"));
    }
}

}  // namespace

SelectedIdentify IdentifySelectedDevice(AppState& state, platform::StorageApi& storage) {
    SelectedIdentify result;
    // Cleared before asking, so a disk that never answers leaves no SMART state behind from an
    // earlier disk.
    state.SmartEnabledAtStart.reset();
    const TIdentifyDeviceData& entry = state.Selected().IdentifyData;
    const platform::Handle handle = state.DeviceHandle.Get();
    AtaSector data{};
    bool answered = IdentifyDevice(storage, handle, entry.IsIDESlave, data);
    // A disk on any other bus that refuses once keeps the default outcome, Unavailable. Only an
    // ATA disk gets a second try, and only its second refusal becomes InternalError.
    if (!answered && entry.BusType == kBusTypeAta) {
        // Some ATA drivers answer only once the channel has settled.
        answered = IdentifyDevice(storage, handle, entry.IsIDESlave, data);
        if (!answered) result.outcome = IdentifyOutcome::InternalError;
    }
    if (answered) {
        result.outcome = IdentifyOutcome::Answered;
        result.passport = DecodeIdentifyData(data);
        // The undecoded bytes are kept alongside the decoded passport, because DecodeIdentifyData
        // works on its own copy.
        std::copy(data.begin(), data.end(), result.raw.begin());
        // smartenabled is read from the data only when SMART is supported, so an unsupported drive
        // records the passport's default.
        state.SmartEnabledAtStart = result.passport.smartenabled;
    }
    return result;
}

void WriteDeviceDetails(AppState& state, platform::StorageApi& storage, Logs& logs) {
    // No valid selection means nothing at all is written, not even the header.
    if (!TDeviceTables::ValidIndex(state.SelectedDevice)) return;

    logs.AddDetailsLine(kBlankLine);
    logs.AddDetailsLine(QStringLiteral("当前日期和时间:               ") + logs.NowText());
    logs.AddDetailsLine(QStringLiteral("设备详细信息             ") +
                        DeviceCaption(state.DeviceTables, state.SelectedDevice, logs.Locale()));
    logs.AddDetailsLine(kBlankLine);

    if (state.Selected().IdentifyData.BusType == platform::kBusTypeNvme) {
        // An NVMe drive takes no ATA command: its Identify pages stand in
        // for IDENTIFY DEVICE, and there is no SMART switch to remember.
        state.SmartEnabledAtStart.reset();
        const auto identity = IdentifySelectedNvme(state, storage);
        // A failed controller page, an undecodable controller, or an unreadable own namespace all
        // end the report with the same single line.
        if (!identity) {
            logs.AddDetailsLine(QStringLiteral("此设备详细信息不可用."));
            return;
        }
        for (const QString& line : NvmeDetailsLines(*identity, logs.Locale())) logs.AddDetailsLine(line);
        return;
    }

    const SelectedIdentify identify = IdentifySelectedDevice(state, storage);
    // Every outcome is handled. The two failures each end the report after the header with their
    // own text, and only Answered goes on to the sections.
    switch (identify.outcome) {
        case IdentifyOutcome::Unavailable:
            logs.AddDetailsLine(QStringLiteral("此设备详细信息不可用."));
            return;
        case IdentifyOutcome::InternalError:
            logs.AddDetailsLine(QStringLiteral("详细信息不可用: 内部错误."));
            logs.AddDetailsLine(QStringLiteral("请在 ") + kProjectForum + QStringLiteral(" 上发布这一问题"));
            return;
        case IdentifyOutcome::Answered:
            break;
    }
    const T_IDE_PASSPORT& p = identify.passport;
    WriteIdentity(logs, p);
    WritePhysical(logs, p);
    WriteSecurity(logs, p);
    WriteFeatures(logs, p);
    WriteQueue(logs, p);
}

}  // namespace cendrix
