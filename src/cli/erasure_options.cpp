/*
 * Reads the verification and erasure-record options that format and verify share, and checks them
 * before any disk is opened. AddTo registers the options on a command's parser. Read must run
 * after that parser has parsed; it fills the fields that the accessors then return.
 * CommandLineAsksForPdf works on the raw argument list, before any parser runs.
 */
#include "cli/erasure_options.h"

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <random>

#include "platform/drive_path.h"
#include "record/erasure_record.h"

namespace cendrix::cli {

namespace {

bool EndsWithPdf(const QString& path) { return RecordFormatOf(path) == RecordFormat::Pdf; }

}  // namespace

std::optional<std::uint64_t> ParseSeed(const QString& text) {
    // The bound is the largest uint64_t, so "18446744073709551615" is accepted and one more is
    // not.
    return platform::ParseCanonicalDecimal(text.toStdU16String(), std::numeric_limits<std::uint64_t>::max());
}

std::uint64_t RandomSeed() {
    std::random_device source;
    // Two draws fill the 64 bits: the first is shifted into the high half and the second XORed
    // into the low half.
    return (static_cast<std::uint64_t>(source()) << 32) ^ static_cast<std::uint64_t>(source());
}

ErasureOptions::ErasureOptions(bool verifySwitch)
    : verifySwitch_(verifySwitch),
      verifyOption_(QStringLiteral("verify")),
      sampleOption_(QStringLiteral("sample")),
      seedOption_(QStringLiteral("seed"), QString(), QStringLiteral("N")),
      reportOption_(QStringLiteral("report"), QString(), QStringLiteral("FILE")),
      operatorOption_(QStringLiteral("operator"), QString(), QStringLiteral("NAME")),
      organisationOption_(QStringLiteral("organisation"), QString(), QStringLiteral("NAME")) {}

void ErasureOptions::AddTo(QCommandLineParser& parser) const {
    if (verifySwitch_) parser.addOption(verifyOption_);
    parser.addOptions({sampleOption_, seedOption_, reportOption_, operatorOption_, organisationOption_});
}

std::optional<QString> ErasureOptions::Read(const QCommandLineParser& parser) {
    // Without a switch (verify), verify_ is always true; with one (format), it is true only when
    // --verify is given.
    verify_ = !verifySwitch_ || parser.isSet(verifyOption_);
    if (verifySwitch_ && !verify_) {
        if (parser.isSet(sampleOption_)) return QStringLiteral("--sample needs --verify.");
        if (parser.isSet(seedOption_)) return QStringLiteral("--seed needs --verify --sample.");
    }
    // The settings are reset first, so a second Read keeps nothing from the first.
    settings_ = VerifySettings{};
    if (parser.isSet(sampleOption_)) {
        settings_.mode = VerifyMode::Sample;
        if (parser.isSet(seedOption_)) {
            // When --seed is repeated, the last value counts.
            const QString text = parser.values(seedOption_).constLast();
            const std::optional<std::uint64_t> seed = ParseSeed(text);
            if (!seed) return QStringLiteral("--seed must be a whole number from 0 to 18446744073709551615, not \"%1\".").arg(text);
            settings_.seed = *seed;
        } else {
            // The random seed is drawn once here, so every later call to Settings returns the same
            // seed.
            settings_.seed = RandomSeed();
        }
    } else if (parser.isSet(seedOption_)) {
        return QStringLiteral("--seed needs --sample.");
    }

    reports_ = parser.values(reportOption_);
    for (const QString& report : reports_) {
        if (!RecordFormatOf(report)) {
            return QStringLiteral("--report %1: the file name must end in .json or .pdf.").arg(report);
        }
        // Found out now, not after hours of wiping.
        const QFileInfo folder(QFileInfo(report).absolutePath());
        if (!folder.isDir() || !folder.isWritable()) {
            return QStringLiteral("--report %1: the folder %2 does not exist or cannot be written.")
                .arg(report, QDir::toNativeSeparators(folder.filePath()));
        }
    }
    // removeDuplicates compares the strings exactly and returns how many it dropped. So "a.json"
    // twice is refused, but "a.json" and "./a.json" are not.
    if (reports_.removeDuplicates() > 0) return QStringLiteral("--report names the same file twice.");
    // When repeated, the last value counts; when missing, the name is left empty.
    operatorName_ = parser.isSet(operatorOption_) ? parser.values(operatorOption_).constLast() : QString();
    organisation_ = parser.isSet(organisationOption_) ? parser.values(organisationOption_).constLast() : QString();
    return std::nullopt;
}

bool ErasureOptions::WantsPdf() const {
    return std::any_of(reports_.begin(), reports_.end(), EndsWithPdf);
}

bool CommandLineAsksForPdf(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Both spellings, "--report x.pdf" and "--report=x.pdf", are recognised. The second is
        // checked on the whole argument, which ends in the file name.
        if (argument == QLatin1String("--report") && i + 1 < arguments.size() && EndsWithPdf(arguments[i + 1])) {
            return true;
        }
        if (argument.startsWith(QLatin1String("--report=")) && EndsWithPdf(argument)) return true;
    }
    return false;
}

}  // namespace cendrix::cli
