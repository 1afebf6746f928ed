/*
 * Platform-neutral helpers behind the platform line: reading version numbers from a release
 * string, taking PRETTY_NAME from os-release text, judging an architecture name 64-bit, and
 * formatting the line. Each platform's CurrentPlatformInfo fills a PlatformInfo through the first
 * three, and PlatformLine prints it.
 */
#include "app/platform_info.h"

#include <QList>

namespace cendrix {

void ReadVersionNumbers(const QString& release, PlatformInfo& info) {
    std::int64_t* const fields[] = {&info.major, &info.minor, &info.build};
    // All three fields are zeroed first, so a short or empty release leaves no earlier values
    // behind.
    for (std::int64_t* field : fields) *field = 0;
    qsizetype at = 0;
    for (std::int64_t* field : fields) {
        const qsizetype start = at;
        std::int64_t value = 0;
        // At most 18 digits per field keeps value inside int64. A longer run stops there on a
        // digit, which is not '.', so parsing ends. E.g. "6.1.0-18-amd64" gives 6, 1, 0.
        while (at < release.size() && release[at].isDigit() && at - start < 18) {
            value = value * 10 + release[at].digitValue();
            ++at;
        }
        if (at == start) return;  // no number here: the rest stay 0
        *field = value;
        if (at >= release.size() || release[at] != QLatin1Char('.')) return;
        ++at;
    }
}

QString PrettyNameFromOsRelease(const QByteArray& osRelease) {
    const QList<QByteArray> lines = osRelease.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_NAME=")) continue;
        // 12 is the length of "PRETTY_NAME=".
        QByteArray value = line.mid(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        // Only escaped double quotes are unescaped; other backslash sequences stay as written.
        value.replace("\\\"", "\"");
        return QString::fromUtf8(value);
    }
    return {};
}

bool IsSixtyFourBitArchitecture(const QString& architecture) {
    // Qt names 64-bit architectures with "64" in them, apart from these two.
    return architecture.contains(QLatin1String("64")) || architecture == QLatin1String("s390x") ||
           architecture == QLatin1String("sparcv9");
}

QString PlatformLine(const PlatformInfo& info) {
    return QStringLiteral("平台:       ") + QString::number(info.major) + QLatin1Char('.') +
           QString::number(info.minor) + QLatin1Char('.') + QString::number(info.build) +
           QStringLiteral("   ") + info.servicePack +
           (info.sixtyFourBit ? QStringLiteral("  (64 位)") : QStringLiteral("  (32 位)"));
}

}  // namespace cendrix
