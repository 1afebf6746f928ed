// The options that `format` and `verify` share: the verification's mode and
// seed, and the erasure record's files and people. Read with the command's
// other arguments, so that a wrong one ends the program before a disk is
// opened, let alone written.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "format/verify_pass.h"

namespace cendrix::cli {

// A seed exactly as the format log prints it: plain decimal digits, no
// sign, no blanks, at most 2^64 - 1; nothing for anything else.
[[nodiscard]] std::optional<std::uint64_t> ParseSeed(const QString& text);

// A seed nobody chose: from the system's source of randomness.
std::uint64_t RandomSeed();

class ErasureOptions {
public:
    // `verifySwitch`: the command verifies only when --verify is given
    // (format); otherwise verifying is what it does (verify).
    explicit ErasureOptions(bool verifySwitch);

    void AddTo(QCommandLineParser& parser) const;
    // Reads the options once the parser has parsed; the problem with them,
    // in the words of the command line's other errors, or nothing.
    [[nodiscard]] std::optional<QString> Read(const QCommandLineParser& parser);

    bool Verify() const { return verify_; }
    // The verification's settings; a sampled one without --seed gets a
    // random seed here, once.
    VerifySettings Settings() const { return settings_; }
    const QStringList& Reports() const { return reports_; }
    bool WantsPdf() const;
    const QString& OperatorName() const { return operatorName_; }
    const QString& Organisation() const { return organisation_; }

private:
    bool verifySwitch_;
    QCommandLineOption verifyOption_, sampleOption_, seedOption_, reportOption_, operatorOption_,
        organisationOption_;
    bool verify_ = false;
    VerifySettings settings_;
    QStringList reports_;
    QString operatorName_, organisation_;
};

// Whether `arguments` (a whole command line) ask for a PDF record: the
// terminal program then needs Qt's graphical side, which it starts before it
// reads its arguments properly.
bool CommandLineAsksForPdf(const QStringList& arguments);

}  // namespace cendrix::cli
