#include "info/nvme_details.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text_format.h"
#include "nvme/nvme_transport.h"

namespace cendrix {

namespace {

namespace p = platform;

// The column the values start at: past the longest label of a namespace id
// of a few digits ("命名空间 1 容量:", 16 columns) with room to spare.
constexpr int kLabelColumns = 24;

// The most namespaces looked through to tell which one the disk is.
constexpr std::uint32_t kMostNamespacesSearched = 64;

const QString kBlankLine = QStringLiteral(" ");

QString Line(const QString& label, const QString& value) {
    // At least one blank, also after a label as wide as the column.
    return PadToColumns(label + QLatin1Char(' '), kLabelColumns) + value;
}

QString Text(const std::string& ascii) { return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size())); }

QString Version(std::uint32_t ver) {
    // Controllers before 1.2 leave the field 0.
    if (ver == 0) return QStringLiteral("未报告");
    QString text = QStringLiteral("%1.%2").arg(ver >> 16).arg((ver >> 8) & 0xFFu);
    if ((ver & 0xFFu) != 0) text += QStringLiteral(".%1").arg(ver & 0xFFu);
    return text;
}

QString Threshold(std::uint16_t kelvin) { return kelvin == 0 ? QStringLiteral("未报告") : CelsiusFromKelvin(kelvin); }

// A block count, then the bytes it holds in the format in use (when that
// format is known).
QString Blocks(std::uint64_t blocks, std::uint32_t blockBytes, const QLocale& locale) {
    QString text = GroupThousands(p::UInt128(blocks)) + QStringLiteral(" 扇区");
    p::UInt128 bytes;
    if (blockBytes != 0 && p::MultiplyChecked(p::UInt128(blocks), blockBytes, bytes)) {
        text += QStringLiteral(" (") + FormatCapacity(bytes, locale) + QLatin1Char(')');
    }
    return text;
}

QString FormatText(const p::NvmeLbaFormat& format) {
    const std::uint32_t bytes = format.BlockBytes();
    if (bytes == 0) return QStringLiteral("无效");
    QString text = QString::number(bytes) + QStringLiteral(" 字节");
    if (format.metadataSize != 0) text += QStringLiteral(" + ") + QString::number(format.metadataSize) + QStringLiteral(" 字节元数据");
    return text;
}

void AppendIdentity(QStringList& lines, const p::NvmeIdentifyController& c) {
    lines += {
        Line(QStringLiteral("型号:"), Text(c.model)),
        Line(QStringLiteral("固件版本:"), Text(c.firmware)),
        Line(QStringLiteral("序列号:"), Text(c.serial)),
        Line(QStringLiteral("NVMe 版本:"), Version(c.version)),
        Line(QStringLiteral("PCI 厂商 ID:"), QStringLiteral("0x%1").arg(c.vendorId, 4, 16, QLatin1Char('0'))),
        Line(QStringLiteral("控制器 ID:"), QString::number(c.controllerId)),
        Line(QStringLiteral("命名空间数量:"), GroupThousands(p::UInt128(c.namespaceCount))),
        Line(QStringLiteral("警告温度阈值:"), Threshold(c.warningTemperature)),
        Line(QStringLiteral("严重温度阈值:"), Threshold(c.criticalTemperature)),
        kBlankLine,
    };
}

void AppendPhysical(QStringList& lines, const NvmeIdentity& identity, const QLocale& locale) {
    const p::NvmeIdentifyNamespace& ns = identity.ns;
    const std::optional<p::NvmeLbaFormat> current = ns.CurrentFormat();
    const std::uint32_t blockBytes = current ? current->BlockBytes() : 0;
    const QString id = identity.namespaceId ? QString::number(*identity.namespaceId) : QStringLiteral("?");
    const auto label = [&id](const char* what) {
        return QStringLiteral("命名空间 ") + id + QLatin1Char(' ') + QString::fromUtf8(what) + QLatin1Char(':');
    };
    lines += {
        QStringLiteral("物理参数:               "),
        Line(label("大小"), Blocks(ns.size, blockBytes, locale)),
        Line(label("容量"), Blocks(ns.capacity, blockBytes, locale)),
        Line(label("已用"), Blocks(ns.used, blockBytes, locale)),
    };
    // One format a line, the first beside the label, the rest below it.
    for (std::size_t k = 0; k < ns.lbaFormats.size(); ++k) {
        QString text = QString::number(k) + QStringLiteral(": ") + FormatText(ns.lbaFormats[k]);
        if (k == ns.FormatInUse()) text += QStringLiteral(" (使用中)");
        lines.append(Line(k == 0 ? QStringLiteral("LBA 格式:") : QString(), text));
    }
    lines.append(Line(QStringLiteral("扇区大小:"), blockBytes != 0 ? QString::number(blockBytes) + QStringLiteral(" 字节")
                                                                   : QStringLiteral("未知")));
    p::UInt128 total;
    if (!p::MultiplyChecked(p::UInt128(ns.size), blockBytes, total)) total = 0;
    lines.append(Line(QStringLiteral("设备全容量:"), GroupThousands(total) + QStringLiteral(" 字节")));
    lines.append(kBlankLine);
}

void AppendFeatures(QStringList& lines, const p::NvmeIdentifyController& c) {
    const auto feature = [&lines](bool supported, const char* yes, const char* no) {
        lines.append(QString::fromUtf8(supported ? yes : no));
    };
    lines.append(QStringLiteral("特征:      "));
    feature(c.SupportsFormat(), "支持格式化 NVM", "不支持格式化 NVM");
    feature(c.SupportsFormatCryptoErase(), "支持加密擦除", "不支持加密擦除");
    QStringList kinds;
    if (c.SupportsSanitizeBlockErase()) kinds.append(QStringLiteral("块擦除"));
    if (c.SupportsSanitizeCryptoErase()) kinds.append(QStringLiteral("加密擦除"));
    if (c.SupportsSanitizeOverwrite()) kinds.append(QStringLiteral("覆写"));
    lines.append(kinds.isEmpty() ? QStringLiteral("不支持 Sanitize")
                                 : QStringLiteral("支持 Sanitize (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')'));
    feature(c.SupportsWriteZeroes(), "支持写零命令", "不支持写零命令");
    feature(c.SupportsDatasetManagement(), "支持数据集管理 (TRIM)", "不支持数据集管理 (TRIM)");
    feature(c.HasVolatileWriteCache(), "易失性写缓存", "无易失性写缓存");
    feature(c.SupportsSelfTest(), "支持设备自检", "不支持设备自检");
}

std::optional<p::NvmeIdentifyNamespace> IdentifyNamespace(p::StorageApi& storage, p::Handle handle,
                                                          std::uint32_t nsid) {
    const NvmeData page = QueryNvmeIdentify(storage, handle, p::kNvmeCnsNamespace, nsid);
    if (!page) return std::nullopt;
    return p::DecodeNvmeIdentifyNamespace(page->data(), page->size());
}

}  // namespace

std::optional<NvmeIdentity> IdentifySelectedNvme(const AppState& state, p::StorageApi& storage) {
    const p::Handle handle = state.DeviceHandle.Get();
    const NvmeData controllerPage = QueryNvmeIdentify(storage, handle, p::kNvmeCnsController, 0);
    if (!controllerPage) return std::nullopt;
    const auto controller =
        p::DecodeNvmeIdentifyController(controllerPage->data(), controllerPage->size());
    if (!controller) return std::nullopt;
    // Namespace id 0 asks for the namespace the opened disk is.
    const auto own = IdentifyNamespace(storage, handle, 0);
    if (!own) return std::nullopt;
    NvmeIdentity identity{*controller, *own, std::nullopt};
    // The page does not carry its own id: the disk's namespace is the one
    // whose page it is. A single namespace is that one; among several it
    // is the only one alike, and is left untold when two look the same.
    if (controller->namespaceCount == 1) {
        identity.namespaceId = 1;
    } else {
        const std::uint32_t last = std::min(controller->namespaceCount, kMostNamespacesSearched);
        for (std::uint32_t nsid = 1; nsid <= last; ++nsid) {
            if (IdentifyNamespace(storage, handle, nsid) != own) continue;
            if (identity.namespaceId) {
                identity.namespaceId.reset();
                break;
            }
            identity.namespaceId = nsid;
        }
    }
    return identity;
}

QStringList NvmeDetailsLines(const NvmeIdentity& identity, const QLocale& locale) {
    QStringList lines;
    AppendIdentity(lines, identity.controller);
    AppendPhysical(lines, identity, locale);
    AppendFeatures(lines, identity.controller);
    return lines;
}

}  // namespace cendrix
