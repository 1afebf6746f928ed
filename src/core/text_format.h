// The texts the user sees for numbers, sizes, devices and buses.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

#include "platform/uint128.h"

namespace cendrix {

class TDeviceTables;

// Decimal digits grouped by "," from the right; numbers of four digits or
// fewer stay as they are (1234 stays 1234).
QString GroupThousands(std::int64_t value);
// The same for a 128-bit counter, digit for digit what the 64-bit form gives
// wherever both apply, and exact beyond.
QString GroupThousands(const platform::UInt128& value);

// A byte count in decimal units, cut (never rounded up) to hundredths, with
// the locale's decimal separator: "512 字节", "123.45 KB", "500.1 GB".
QString FormatCapacity(std::int64_t bytes, const QLocale& locale = QLocale());
// The same for a 128-bit byte count, computed in whole numbers so that a
// count beyond 2^53 loses no digit: the text is the 64-bit form's wherever
// both apply, and counts past 2^63 stay in GB.
QString FormatCapacity(const platform::UInt128& bytes, const QLocale& locale = QLocale());

// `text` followed by blanks up to `columns` columns of a fixed-pitch font,
// where a Chinese character takes two; a text that wide already is
// returned as it is. The reports line their values up with it.
QString PadToColumns(const QString& text, int columns);
// The columns `text` takes in a fixed-pitch font (two for each wide
// character).
int DisplayColumns(const QString& text);

// The one-line description of entry `index` (1..16) of the table:
// "[1]  ABC    1.0    [500.1 GB]    (976773168 512-字节扇区)".
QString DeviceCaption(const TDeviceTables& table, std::int64_t index,
                      const QLocale& locale = QLocale());

// A temperature a drive reports in kelvin, in whole degrees Celsius the way
// NVMe tools show it (kelvin less 273): "35 °C", "-3 °C".
QString CelsiusFromKelvin(int kelvin);

// The display name of a storage bus type code ("SATA", "USB", "NVMe", "未知", ...).
QString BusTypeName(std::int64_t code);

// Removes leading and trailing characters with codes 0..32; characters
// inside stay.
QString TrimControl(const QString& text);

// Removes leading and trailing blanks only.
QString TrimBlanks(const QString& text);

}  // namespace cendrix
