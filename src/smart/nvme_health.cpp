/*
 * Turns the NVMe health log page into report lines and into warning texts and keys. ReadNvmeHealth
 * fetches the controller-wide page for the selected device and decodes it. NvmeHealthLines then
 * writes each counter as a padded label and value, adds the sensors that report a reading, and
 * ends with a pass or fail verdict taken from the critical warning byte. The texts and the keys
 * both come from one eight-entry bit table, so both lists name the set bits in table order.
 */
#include "smart/nvme_health.h"

#include <array>

#include "core/app_state.h"
#include "core/text_format.h"
#include "nvme/nvme_transport.h"

namespace cendrix {

namespace {

namespace p = platform;

// The column the values start at: past the longest label
// ("介质和数据完整性错误:", 21 columns) with room to spare.
constexpr int kLabelColumns = 24;

// One bit of the critical warning byte, with its report text and a key for the same condition.
struct WarningBit {
    std::uint8_t mask;
    const char* text;  // UTF-8
    const char* key;
};

// Bits 6 and 7 have entries of their own, so a set bit there still appears in the texts, the keys
// and the failed verdict.
constexpr std::array<WarningBit, 8> kWarningBits{{
    {p::kNvmeWarningSpare, "可用备用空间低于阈值", "availableSpare"},
    {p::kNvmeWarningTemperature, "温度超出阈值", "temperature"},
    {p::kNvmeWarningReliability, "NVM 子系统可靠性下降", "reliability"},
    {p::kNvmeWarningReadOnly, "介质已置为只读", "readOnly"},
    {p::kNvmeWarningBackup, "易失性存储器备份失效", "volatileMemoryBackup"},
    {p::kNvmeWarningPmr, "持久内存区域只读", "persistentMemoryRegionReadOnly"},
    {1u << 6, "保留位 6", "bit6"},
    {1u << 7, "保留位 7", "bit7"},
}};

// The blank is added before padding, so the value starts at column 24 for any label narrower than
// that.
QString Line(const QString& label, const QString& value) {
    // At least one blank, also after a label as wide as the column.
    return PadToColumns(label + QLatin1Char(' '), kLabelColumns) + value;
}

QString Count(const p::UInt128& value) { return GroupThousands(value); }

QString Minutes(const p::UInt128& value) { return GroupThousands(value) + QStringLiteral(" 分钟"); }

QString Percent(std::uint8_t value) { return QString::number(value) + QLatin1Char('%'); }

// A composite temperature or sensor reading; 0 means the drive gives none.
QString Temperature(std::uint16_t kelvin) {
    // Readings other than 0 are converted from kelvin to Celsius.
    return kelvin == 0 ? QStringLiteral("未报告") : CelsiusFromKelvin(kelvin);
}

// Data units grouped, then what they come to in bytes.
QString DataAmount(const p::UInt128& units, const QLocale& locale) {
    QString text = GroupThousands(units);
    // When units times the data-unit size overflows 128 bits, only the grouped count is shown and
    // the capacity in brackets is left out.
    if (const auto bytes = NvmeDataUnitBytes(units)) text += QStringLiteral(" (") + FormatCapacity(*bytes, locale) + QLatin1Char(')');
    return text;
}

QString WarningValue(std::uint8_t warning) {
    const QStringList words = NvmeWarningTexts(warning);
    // The byte is always two hex digits, zero-padded, for example 0x0a. A byte of 0 shows 0x00
    // with the word for none in brackets.
    return QStringLiteral("0x%1 (").arg(warning, 2, 16, QLatin1Char('0')) +
           (words.isEmpty() ? QStringLiteral("无") : words.join(QStringLiteral(", "))) + QLatin1Char(')');
}

}  // namespace

std::optional<p::UInt128> NvmeDataUnitBytes(const p::UInt128& units) {
    p::UInt128 bytes;
    // MultiplyChecked returning false means the product overflowed, and nullopt then marks the
    // amount as too large to express in bytes.
    if (!p::MultiplyChecked(units, kNvmeDataUnitBytes, bytes)) return std::nullopt;
    return bytes;
}

QStringList NvmeWarningTexts(std::uint8_t warning) {
    QStringList texts;
    for (const WarningBit& bit : kWarningBits) {
        if ((warning & bit.mask) != 0) texts.append(QString::fromUtf8(bit.text));
    }
    return texts;
}

QStringList NvmeWarningKeys(std::uint8_t warning) {
    QStringList keys;
    for (const WarningBit& bit : kWarningBits) {
        if ((warning & bit.mask) != 0) keys.append(QString::fromLatin1(bit.key));
    }
    return keys;
}

QStringList NvmeHealthLines(const p::NvmeHealthLog& log, const QLocale& locale) {
    QStringList lines{
        Line(QStringLiteral("严重警告:"), WarningValue(log.criticalWarning)),
        Line(QStringLiteral("温度:"), Temperature(log.compositeTemperature)),
        Line(QStringLiteral("可用备用空间:"), Percent(log.availableSpare)),
        Line(QStringLiteral("可用备用空间阈值:"), Percent(log.spareThreshold)),
        Line(QStringLiteral("已用寿命:"), Percent(log.percentageUsed)),
        Line(QStringLiteral("读取数据量:"), DataAmount(log.dataUnitsRead, locale)),
        Line(QStringLiteral("写入数据量:"), DataAmount(log.dataUnitsWritten, locale)),
        Line(QStringLiteral("主机读命令数:"), Count(log.hostReadCommands)),
        Line(QStringLiteral("主机写命令数:"), Count(log.hostWriteCommands)),
        Line(QStringLiteral("控制器忙碌时间:"), Minutes(log.controllerBusyTime)),
        Line(QStringLiteral("通电次数:"), Count(log.powerCycles)),
        Line(QStringLiteral("通电时间:"), GroupThousands(log.powerOnHours) + QStringLiteral(" 小时")),
        Line(QStringLiteral("不安全关机次数:"), Count(log.unsafeShutdowns)),
        Line(QStringLiteral("介质和数据完整性错误:"), Count(log.mediaErrors)),
        Line(QStringLiteral("错误日志条目数:"), Count(log.errorLogEntries)),
        Line(QStringLiteral("警告温度时间:"), Minutes(log.warningTemperatureTime)),
        Line(QStringLiteral("严重温度时间:"), Minutes(log.criticalTemperatureTime)),
    };
    // Sensors are numbered from 1, and a reading of 0 is skipped, so the numbers can have gaps.
    // For example, readings only in slots 0 and 2 appear as sensors 1 and 3.
    for (std::size_t k = 0; k < log.temperatureSensors.size(); ++k) {
        if (log.temperatureSensors[k] == 0) continue;
        lines.append(Line(QStringLiteral("温度传感器 %1:").arg(k + 1), CelsiusFromKelvin(log.temperatureSensors[k])));
    }
    // A line holding one space separates the counters from the verdict.
    lines.append(QStringLiteral(" "));
    // The verdict rests only on the critical warning byte. Any set bit, reserved bits included,
    // fails it, and each set bit's text follows on its own indented line.
    if (log.criticalWarning == 0) {
        lines.append(QStringLiteral("总体健康评估: 通过"));
    } else {
        lines.append(QStringLiteral("总体健康评估: 失败"));
        for (const QString& reason : NvmeWarningTexts(log.criticalWarning)) lines.append(QStringLiteral("    ") + reason);
    }
    lines.append(QStringLiteral(" "));
    return lines;
}

std::optional<p::NvmeHealthLog> ReadNvmeHealth(const AppState& state, p::StorageApi& storage) {
    // Without a valid selected device, nothing is queried and the handle is not used.
    if (!TDeviceTables::ValidIndex(state.SelectedDevice)) return std::nullopt;
    // The controller's page: the counters of all its namespaces together,
    // the only form every drive keeps.
    const NvmeData page = QueryNvmeLogPage(storage, state.DeviceHandle.Get(), p::kNvmeLogHealth,
                                           p::kNvmeNamespaceAll, p::kNvmeHealthLogSize);
    // A failed query yields nullopt; otherwise the raw page bytes go to the decoder.
    if (!page) return std::nullopt;
    return p::DecodeNvmeHealthLog(page->data(), page->size());
}

}  // namespace cendrix
