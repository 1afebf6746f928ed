/*
 * Turns numbers, byte counts, device entries and bus codes into display text, and measures text in
 * fixed-pitch columns. GroupThousands and FormatCapacity each have a 64-bit form that works in
 * int64 and double. Each also has a 128-bit form built on the platform helpers' whole-number
 * division and decimal conversion. DeviceCaption combines several of these.
 */
#include "core/text_format.h"

#include "core/device_table.h"

namespace cendrix {

namespace {

// Decimal digits with "," between groups of three from the right, left
// alone when there are four or fewer.
QString GroupDigits(const QString& digits) {
    if (digits.size() <= 4) return digits;
    QString result;
    result.reserve(digits.size() + digits.size() / 3);
    // "1234567" has lead 1 and gives "1,234,567"; "123456" has lead 3 and gives "123,456".
    const qsizetype lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    result += digits.left(lead);
    for (qsizetype i = lead; i < digits.size(); i += 3) result += QLatin1Char(',') + digits.mid(i, 3);
    return result;
}

}  // namespace

QString GroupThousands(const platform::UInt128& value) {
    return GroupDigits(QString::fromStdString(platform::ToDecimal(value)));
}

QString GroupThousands(std::int64_t value) {
    const QString digits = QString::number(value);
    // The size check counts the minus sign, so -1234 becomes "-1,234" while 1234 stays as it is.
    if (digits.size() <= 4) return digits;
    QString result;
    int k = 0;
    // Walking from the last digit, a comma goes in front of every third one: "123456" builds
    // ",123,456", and the leading comma is removed below.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        result.prepend(digits[i]);
        ++k;
        if (k % 3 == 0) result.prepend(QLatin1Char(','));
    }
    if (result.startsWith(QLatin1Char(','))) result.remove(0, 1);
    // A negative number may leave "-," at its front.
    if (result.startsWith(QLatin1String("-,"))) result.remove(1, 1);
    return result;
}

QString FormatCapacity(std::int64_t bytes, const QLocale& locale) {
    auto number = [&locale](double value) {
        QString text = QString::number(value, 'g', 15);
        text.replace(QLatin1Char('.'), locale.decimalPoint());
        return text;
    };
    if (bytes < 99999) return QString::number(bytes) + QStringLiteral(" 字节");
    // Each unit is cut to hundredths by integer division before the double division: 123456 bytes
    // give 123450 / 1000 = 123.45 KB. The 'g' format drops trailing zeros.
    if (bytes < 9999999) return number(static_cast<double>(bytes / 10 * 10) / 1000.0) + QStringLiteral(" KB");
    if (bytes < 9999999999) {
        return number(static_cast<double>(bytes / 10000 * 10000) / 1000000.0) + QStringLiteral(" MB");
    }
    // 500107862016 bytes give 500100000000 / 1e9, written as 500.1 GB.
    return number(static_cast<double>(bytes / 10000000 * 10000000) / 1000000000.0) + QStringLiteral(" GB");
}

QString FormatCapacity(const platform::UInt128& bytes, const QLocale& locale) {
    // The steps of the 64-bit form: below 99999 bytes the count itself, then
    // KB, MB and GB, each cut to hundredths of its unit and written without
    // trailing zeros.
    struct Step {
        std::uint64_t below;  // the first count past this unit (0: no end)
        std::uint64_t unit;
        const char16_t* name;
    };
    static constexpr Step kSteps[] = {
        {9999999, 1000, u" KB"},
        {9999999999, 1000000, u" MB"},
        {0, 1000000000, u" GB"},
    };
    if (bytes < platform::UInt128(99999)) return QString::fromStdString(platform::ToDecimal(bytes)) + QStringLiteral(" 字节");
    for (const Step& step : kSteps) {
        // A step is taken when the count lies below its bound or the step has no bound, so the GB
        // step takes any count from 9999999999 up.
        if (step.below != 0 && !(bytes < platform::UInt128(step.below))) continue;
        std::uint64_t rest = 0;
        const platform::UInt128 whole = platform::DivideWithRemainder(bytes, step.unit, rest);
        // For 500107862016 bytes in GB: whole is 500, rest is 107862016 and hundredths is 10, so
        // the text is "500.1". A zero units digit is left out, and a zero tens digit before a
        // nonzero one is kept, as in ".05".
        const std::uint64_t hundredths = rest / (step.unit / 100);
        QString text = QString::fromStdString(platform::ToDecimal(whole));
        if (hundredths != 0) {
            text += locale.decimalPoint();
            text += QLatin1Char(static_cast<char>('0' + hundredths / 10));
            if (hundredths % 10 != 0) text += QLatin1Char(static_cast<char>('0' + hundredths % 10));
        }
        return text + QString::fromUtf16(step.name);
    }
    return {};  // not reached: the last step has no end
}

int DisplayColumns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The second half of a surrogate pair was counted with the first.
        if (c.isLowSurrogate()) continue;
        // Characters in these ranges count two columns, and a high surrogate counts two for its
        // whole pair: "ABC" takes 3 columns, two CJK ideographs take 4.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6) || c.isHighSurrogate();
        columns += wide ? 2 : 1;
    }
    return columns;
}

QString PadToColumns(const QString& text, int columns) {
    const int taken = DisplayColumns(text);
    // A two-character Chinese title takes 4 columns, so padding it to 6 adds 2 blanks.
    return taken >= columns ? text : text + QString(columns - taken, QLatin1Char(' '));
}

QString CelsiusFromKelvin(int kelvin) {
    // 308 K gives "35 °C".
    return QString::number(kelvin - 273) + QStringLiteral(" °C");
}

QString DeviceCaption(const TDeviceTables& table, std::int64_t index, const QLocale& locale) {
    // operator[] uses at(), so an index outside 1..16 throws std::out_of_range before any text is
    // built.
    const TDeviceTable& e = table[index];
    const TIdentifyDeviceData& d = e.IdentifyData;
    return QStringLiteral("[") + QString::number(e.DeviceNumber) + QStringLiteral("]  ") +
           TrimControl(d.Model) + QStringLiteral("    ") + TrimControl(d.FW) + QStringLiteral("    [") +
           FormatCapacity(d.LBA * d.SectorSize, locale) + QStringLiteral("]    (") +
           QString::number(d.LBA) + QStringLiteral(" ") + QString::number(d.SectorSize) +
           QStringLiteral("-字节扇区)");
}

QString BusTypeName(std::int64_t code) {
    // Any code not listed, such as 16, falls to the default text; a negative code becomes a large
    // unsigned value through the cast and falls there too.
    switch (static_cast<std::uint32_t>(code)) {
        case 1: return QStringLiteral("SCSI");
        case 2: return QStringLiteral("ATAPI");
        case 3: return QStringLiteral("ATA");
        case 4: return QStringLiteral("IEEE 1394");
        case 5: return QStringLiteral("SSA");
        case 6: return QStringLiteral("FIBRE");
        case 7: return QStringLiteral("USB");
        case 8: return QStringLiteral("RAID");
        case 9: return QStringLiteral("ISCSI");
        case 10: return QStringLiteral("SAS");
        case 11: return QStringLiteral("SATA");
        case 12: return QStringLiteral("SD");
        case 13: return QStringLiteral("MMC");
        case 14: return QStringLiteral("VIRTUAL");
        case 15: return QStringLiteral("FBVIRTUAL");
        case 17: return QStringLiteral("NVMe");
        case 200: return QStringLiteral("IMAGE");
        case 201: return QStringLiteral("FLASH");
        default: return QStringLiteral("未知");
    }
}

namespace {

template <typename Drop>
QString TrimEnds(const QString& text, Drop drop) {
    qsizetype first = 0;
    // first and last close in from both ends; a text made only of dropped characters gives an
    // empty string.
    qsizetype last = text.size();
    while (first < last && drop(text[first])) ++first;
    while (last > first && drop(text[last - 1])) --last;
    return text.mid(first, last - first);
}

}  // namespace

QString TrimControl(const QString& text) {
    return TrimEnds(text, [](QChar c) { return c.unicode() <= 32; });
}

QString TrimBlanks(const QString& text) {
    return TrimEnds(text, [](QChar c) { return c == QLatin1Char(' '); });
}

}  // namespace cendrix
