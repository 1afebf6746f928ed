/*
 * Rebuilds a printable RecordPage from the bytes of an erasure record. The bytes are parsed and
 * the schema checked. Each JSON section is then read into labelled items and notes in Chinese, the
 * two S.M.A.R.T. tables are merged row by row, and the SHA-256 of the input bytes is attached.
 * Values are read through small accessors that turn a missing or mistyped key into a dash, and
 * texts taken from the record go through Printable. PageLimits caps how many list entries and
 * S.M.A.R.T. rows appear, and a note counts the rest.
 */
#include "record/record_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <map>

#include "core/text_format.h"
#include "record/erasure_record.h"

namespace cendrix {

namespace {

// Printed for any value that is missing or of the wrong type, and for a negative duration.
const QString kNone = QStringLiteral("—");

// A text from the record as it can be printed: control characters, line
// and paragraph separators and the direction overrides (which would turn
// the rest of a line around) appear as escapes.
QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Hidden characters are: the Other_Control category, U+2028 and U+2029, the embeddings and
        // overrides U+202A–U+202E, the isolates U+2066–U+2069, and the marks U+200E, U+200F and
        // U+061C.
        const bool hidden = c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 ||
                            (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
                            u == 0x200F || u == 0x061C;
        if (!hidden) {
            out.append(c);
        } else if (u < 0x100) {
            out += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
    }
    return out;
}

// Reading the record back: a key of the wrong type reads as missing, so
// that a damaged file prints dashes rather than failing half-way.
QString Str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? Printable(v.toString()) : kNone;
}

std::optional<qint64> Int(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Accepts an integer written either as a decimal string or as a JSON number. A string that
    // does not parse falls through to the number test, fails it, and reads as missing.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok) return n;
    }
    // QJsonValue::toInteger returns its default 0 for a number with a fraction or one outside
    // qint64. Such a value prints as 0, not as a dash.
    if (v.isDouble()) return v.toInteger();
    return std::nullopt;
}

std::optional<quint64> Unsigned(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a decimal string is accepted here. A JSON number, even a whole one, reads as missing.
    if (v.isString()) {
        bool ok = false;
        const quint64 n = v.toString().toULongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

QString Grouped(std::optional<qint64> n) { return n ? GroupThousands(*n) : kNone; }

QString Bytes(std::optional<qint64> n) {
    if (!n) return kNone;
    QString text = GroupThousands(*n) + QStringLiteral(" 字节");
    // Below 1000 only the byte count is printed. From 1000 up, FormatCapacity's text in the C
    // locale follows in full-width parentheses.
    if (*n >= 1000) text += QStringLiteral("（") + FormatCapacity(*n, QLocale::c()) + QStringLiteral("）");
    return text;
}

QString YesNo(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool()) return kNone;
    return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
}

QString Duration(std::optional<qint64> ms) {
    // A negative time is treated as missing rather than printed with minus signs.
    if (!ms || *ms < 0) return kNone;
    const qint64 seconds = *ms / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0) return QStringLiteral("%1 小时 %2 分 %3 秒").arg(h).arg(m).arg(s);
    if (m > 0) return QStringLiteral("%1 分 %2 秒").arg(m).arg(s);
    // Under a minute, seconds are printed from the milliseconds. Below 10 s there is one decimal:
    // 4,500 ms gives "4.5 秒". From 10 s there is none: 12,345 ms gives "12 秒". Longer spans are
    // whole units, e.g. 3,725,000 ms gives 1 hour 2 min 5 s.
    return QStringLiteral("%1 秒").arg(QString::number(static_cast<double>(*ms) / 1000.0, 'f', seconds < 10 ? 1 : 0));
}

QString Speed(std::optional<qint64> perSecond) {
    if (!perSecond) return kNone;
    // Decimal megabytes (10^6 bytes) with one decimal. For example, 123,456,789 bytes per second
    // prints as 123.5 MB/s.
    return QString::number(static_cast<double>(*perSecond) / 1e6, 'f', 1) + QStringLiteral(" MB/s");
}

QString RunOutcomeText(const QString& key) {
    if (key == QLatin1String("completed")) return QStringLiteral("完成");
    if (key == QLatin1String("completed-with-errors")) return QStringLiteral("完成，但有块写入失败");
    if (key == QLatin1String("cancelled")) return QStringLiteral("已取消");
    if (key == QLatin1String("aborted")) return QStringLiteral("已中止（介质已移除）");
    if (key == QLatin1String("no-buffer")) return QStringLiteral("未写入（无法分配缓冲区）");
    if (key == QLatin1String("lock-failed")) return QStringLiteral("未写入（无法锁定卷）");
    if (key == QLatin1String("declined")) return QStringLiteral("未写入（未确认）");
    // An unknown key is printed as it stands, through Printable. A missing outcome arrives as an
    // empty string and prints as nothing.
    return Printable(key);
}

QString VerifyOutcomeText(const QString& key) {
    if (key == QLatin1String("clean")) return QStringLiteral("全部为零");
    if (key == QLatin1String("dirty")) return QStringLiteral("发现非零或无法读取的数据");
    if (key == QLatin1String("cancelled")) return QStringLiteral("已取消");
    if (key == QLatin1String("aborted")) return QStringLiteral("已中止（介质已移除）");
    if (key == QLatin1String("no-buffer")) return QStringLiteral("未读取（无法分配缓冲区）");
    if (key == QLatin1String("not-run")) return QStringLiteral("未进行（擦除未覆盖全部范围）");
    return Printable(key);
}

// "共 N 个" and the first `limit` entries, then how many are left out. The
// count is the record's own, which goes on past the entries it lists.
void ListEntries(PageSection& section, const QString& label, std::optional<qint64> count, const QJsonArray& entries,
                 int limit, bool withCode) {
    // A missing count falls back to the number of listed entries.
    const qint64 total = count.value_or(entries.size());
    section.items.push_back({label, total == 0 ? QStringLiteral("无") : QStringLiteral("共 %1 处").arg(GroupThousands(total)), true});
    // Shows the smallest of the limit, the entries present and the count. With a count of 250, 20
    // entries and a limit of 10, ten lines are shown and the last note says 240 more.
    const qint64 shown = std::min<qint64>({static_cast<qint64>(limit), entries.size(), total});
    for (qint64 i = 0; i < shown; ++i) {
        const QJsonObject e = entries.at(i).toObject();
        QString line = QStringLiteral("%1  偏移 %2，长度 %3").arg(label, Grouped(Int(e, "offset")), Grouped(Int(e, "length")));
        if (withCode) line += QStringLiteral("，错误码 ") + Grouped(Int(e, "code"));
        section.notes.append(line);
    }
    if (total > shown) {
        section.notes.append(QStringLiteral("%1  另有 %2 处未在此列出（见 JSON 记录）").arg(label, GroupThousands(total - shown)));
    }
}

QString MediaText(const QJsonObject& device) {
    const QJsonValue v = device.value(QLatin1String("mediaType"));
    // Anything else, including a missing key, prints as unknown.
    if (v == QJsonValue(QStringLiteral("solid-state"))) return QStringLiteral("固态");
    if (v == QJsonValue(QStringLiteral("rotating"))) return QStringLiteral("旋转（机械硬盘）");
    return QStringLiteral("未知");
}

PageSection DeviceSection(const QJsonObject& d) {
    PageSection s{QStringLiteral("设备"), {}, {}};
    // The IDENTIFY row shows the hash only when the record holds it as a string. Otherwise it says
    // the data was not read.
    const QString identify = d.value(QLatin1String("identifySha256")).isString()
                                 ? QStringLiteral("SHA-256 ") + Str(d, "identifySha256")
                                 : QStringLiteral("未读取");
    s.items = {
        {QStringLiteral("编号"), Grouped(Int(d, "number"))},
        {QStringLiteral("总线"), Str(d, "bus")},
        {QStringLiteral("路径"), Str(d, "path"), true},
        {QStringLiteral("型号"), Str(d, "model"), true},
        {QStringLiteral("序列号"), Str(d, "serial"), true},
        {QStringLiteral("固件"), Str(d, "firmware")},
        {QStringLiteral("介质"), MediaText(d)},
        {QStringLiteral("扇区大小"), Bytes(Int(d, "sectorSize"))},
        {QStringLiteral("可移动"), YesNo(d, "removable")},
        {QStringLiteral("扇区数"), Grouped(Int(d, "sectors"))},
        {QStringLiteral("容量"), Bytes(Int(d, "bytes"))},
        {QStringLiteral("IDENTIFY"), identify, true},
    };
    return s;
}

PageSection MethodSection(const QJsonObject& m) {
    PageSection s{QStringLiteral("擦除方法"), {}, {}};
    // Any scope other than "quick", including a missing one, prints as the whole disk.
    const bool quick = m.value(QLatin1String("scope")) == QJsonValue(QStringLiteral("quick"));
    const QJsonValue level = m.value(QLatin1String("level"));
    // A missing or non-string level prints the quick-erase explanation, whatever the scope says.
    const QString levelText = level.isString() ? Printable(level.toString()) + QStringLiteral("（清除）")
                                               : QStringLiteral("无：快速擦除只清除分区表");
    s.items = {
        {QStringLiteral("级别"), levelText},
        {QStringLiteral("方式"), QStringLiteral("覆写，全零，%1 遍").arg(Grouped(Int(m, "passes")))},
        {QStringLiteral("范围"), quick ? QStringLiteral("快速（磁盘开头）") : QStringLiteral("整个磁盘")},
        {QStringLiteral("擦除字节"), Bytes(Int(m, "extent"))},
    };
    return s;
}

PageSection RunSection(const QJsonObject& r, const PageLimits& limits) {
    PageSection s{QStringLiteral("擦除过程"), {}, {}};
    s.items = {
        {QStringLiteral("开始"), Str(r, "started")},
        {QStringLiteral("结束"), Str(r, "ended")},
        {QStringLiteral("结果"), RunOutcomeText(r.value(QLatin1String("outcome")).toString())},
        {QStringLiteral("用时"), Duration(Int(r, "elapsedMs"))},
        {QStringLiteral("已写入"), Bytes(Int(r, "bytesWritten"))},
        {QStringLiteral("平均速度"), Speed(Int(r, "averageBytesPerSecond"))},
    };
    // Failed blocks carry an error code, so their lines include it.
    ListEntries(s, QStringLiteral("写入失败的块"), Int(r, "failedBlockCount"), r.value(QLatin1String("failedBlocks")).toArray(),
                limits.listed, true);
    return s;
}

PageSection VerificationSection(const QJsonValue& value, const PageLimits& limits) {
    PageSection s{QStringLiteral("校验"), {}, {}};
    // A missing or non-object verification gives a single row saying none was asked for.
    if (!value.isObject()) {
        s.items = {{QStringLiteral("校验"), QStringLiteral("未要求校验"), true}};
        return s;
    }
    const QJsonObject v = value.toObject();
    // Any mode other than "sample" prints as a full verification.
    const bool sample = v.value(QLatin1String("mode")) == QJsonValue(QStringLiteral("sample"));
    const std::optional<quint64> seed = Unsigned(v, "seed");
    s.items = {
        {QStringLiteral("方式"), sample ? QStringLiteral("抽样校验") : QStringLiteral("完整校验")},
        {QStringLiteral("种子"), seed ? QString::number(*seed) : kNone},
        {QStringLiteral("开始"), Str(v, "started")},
        {QStringLiteral("结束"), Str(v, "ended")},
        {QStringLiteral("结果"), VerifyOutcomeText(v.value(QLatin1String("outcome")).toString()), true},
        {QStringLiteral("计划校验"), Bytes(Int(v, "bytesPlanned"))},
        {QStringLiteral("已校验"), Bytes(Int(v, "bytesChecked"))},
        {QStringLiteral("写缓存已清空"), YesNo(v, "cacheFlushed")},
        {QStringLiteral("校验范围"), Bytes(Int(v, "extent"))},
    };
    // Non-zero ranges are listed without a code, and unreadable ranges with one. Each list has its
    // own count and its own limit.
    ListEntries(s, QStringLiteral("非零区域"), Int(v, "nonZeroCount"), v.value(QLatin1String("nonZeroRanges")).toArray(),
                limits.listed, false);
    ListEntries(s, QStringLiteral("无法读取区域"), Int(v, "unreadableCount"),
                v.value(QLatin1String("unreadableRanges")).toArray(), limits.listed, true);
    return s;
}

PageSection RecordSection(const QJsonObject& root) {
    const QJsonObject tool = root.value(QLatin1String("tool")).toObject();
    const QJsonObject host = root.value(QLatin1String("host")).toObject();
    const QJsonObject people = root.value(QLatin1String("people")).toObject();
    PageSection s{QStringLiteral("记录"), {}, {}};
    s.items = {
        {QStringLiteral("操作员"), Str(people, "operator")},
        {QStringLiteral("单位"), Str(people, "organisation")},
        {QStringLiteral("工具"), Str(tool, "name") + QLatin1Char(' ') + Str(tool, "version")},
        {QStringLiteral("主机"), Str(host, "name")},
        {QStringLiteral("操作系统"), Str(host, "operatingSystem"), true},
    };
    return s;
}

QStringList AttributeValues(const QJsonObject& a) {
    return {Grouped(Int(a, "current")), Grouped(Int(a, "worst")), Grouped(Int(a, "raw"))};
}

// The attributes before and after side by side, by identifier, in the
// order the disk gave them (those only in the later table at the end).
void SmartTable(RecordPage& page, const QJsonObject& smart, const PageLimits& limits) {
    const QJsonValue before = smart.value(QLatin1String("before"));
    const QJsonValue after = smart.value(QLatin1String("after"));
    page.smartHeading = QStringLiteral("S.M.A.R.T. 属性（擦除前 / 擦除后：当前值 / 最差值 / 原始值）");
    // The "no data" note is used only when neither table is an array. When just one is missing,
    // toArray reads it as empty and the other table still fills the rows.
    if (!before.isArray() && !after.isArray()) {
        page.smartNote = QStringLiteral("磁盘未提供 S.M.A.R.T. 数据");
        return;
    }
    std::vector<SmartRow> rows;
    std::map<qint64, std::size_t> byId;
    for (const QJsonValue& v : before.toArray()) {
        const QJsonObject a = v.toObject();
        // emplace keeps the first row for a repeated identifier. Attributes whose id is not an
        // integer all share the key -1.
        byId.emplace(Int(a, "id").value_or(-1), rows.size());
        rows.push_back({Grouped(Int(a, "id")), Str(a, "name"), AttributeValues(a), {}});
    }
    for (const QJsonValue& v : after.toArray()) {
        const QJsonObject a = v.toObject();
        const auto found = byId.find(Int(a, "id").value_or(-1));
        // A later attribute fills its matching row only once. A repeated identifier, or one absent
        // from the earlier table, gets a row of its own with empty before-values.
        if (found != byId.end() && rows[found->second].after.isEmpty()) {
            rows[found->second].after = AttributeValues(a);
        } else {
            rows.push_back({Grouped(Int(a, "id")), Str(a, "name"), {}, AttributeValues(a)});
        }
    }
    QStringList notes;
    if (!before.isArray()) notes.append(QStringLiteral("擦除前未读取"));
    if (!after.isArray()) notes.append(QStringLiteral("擦除后未读取"));
    // A negative row limit counts as zero, so only the notes are shown.
    const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(std::max(limits.smartRows, 0)));
    if (shown < rows.size()) {
        notes.append(QStringLiteral("共 %1 项属性，另有 %2 项未在此列出（见 JSON 记录）")
                         .arg(rows.size())
                         .arg(rows.size() - shown));
    }
    // The total is counted in the note before the list is cut, so the note reports rows the page
    // drops.
    rows.resize(shown);
    page.smartRows = std::move(rows);
    page.smartNote = notes.join(QStringLiteral("；"));
}

QString Verdict(const QJsonObject& root, const QString& result) {
    // No run object means the record is of a verification alone.
    const bool alone = !root.value(QLatin1String("run")).isObject();
    if (result == QLatin1String("verified")) {
        return alone ? QStringLiteral("已验证：校验的每个字节都为零（仅校验）")
                     : QStringLiteral("已验证：每个块都已写入，校验的每个字节都为零");
    }
    if (result == QLatin1String("written")) return QStringLiteral("已写入：每个块都已写入，未校验");
    QString why;
    const QJsonObject run = root.value(QLatin1String("run")).toObject();
    const QString runOutcome = run.value(QLatin1String("outcome")).toString();
    const QJsonValue verification = root.value(QLatin1String("verification"));
    const QString verifyOutcome = verification.toObject().value(QLatin1String("outcome")).toString();
    // The reason is chosen in this order: a run that did not complete, then the verification
    // outcome, then the lack of any verification. For example, completed-with-errors followed by a
    // not-run verification reads "未完成：擦除完成，但有块写入失败，未校验".
    if (!alone && runOutcome != QLatin1String("completed")) {
        why = QStringLiteral("擦除") + RunOutcomeText(runOutcome);
        if (verifyOutcome == QLatin1String("not-run")) why += QStringLiteral("，未校验");
    } else if (verification.isObject()) {
        why = QStringLiteral("校验") + VerifyOutcomeText(verifyOutcome);
    } else {
        why = QStringLiteral("没有校验结果");
    }
    return QStringLiteral("未完成：") + why;
}

}  // namespace

QString PageFixedTexts() {
    // Every character outside ASCII that the page's sources print; a test
    // reads record_page.cpp and record_pdf.cpp and holds the two together.
    return QStringLiteral(
        "—字节（）是否小时分秒完成，但有块写入失败已取消中止介质移除未无法配缓冲区锁定卷确认全部为零发现非或读的"
        "数据进行擦覆盖范围共个处偏长度错误码另在此列出见记录固态旋转机械硬盘知设备编号总线路径型序件扇大可动容量"
        "方清：快速只表级别式遍磁开头整过程始结束果用平均校验要求抽样种子计划存空域操作员单位工具主系统属性前后当"
        "值最差原提供项；证每都仅没不对象格报告签名核人姓日期文本页由该生请算并与上面比。称图形环境安装含体保内超"
        "一须以尾"
        // Qt's ellipsis, where a value is cut to its width.
        "…");
}

Result<RecordPage, QString> BuildRecordPage(const QByteArray& json, const PageLimits& limits) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Both unparsable bytes and valid JSON whose top level is not an object are refused here.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return Failure{QStringLiteral("记录不是 JSON 对象（%1）").arg(error.errorString())};
    }
    const QJsonObject root = doc.object();
    // The schema must match exactly, so a record of another version is refused rather than half
    // read.
    if (root.value(QLatin1String("schema")) != QJsonValue(QString::fromLatin1(kErasureRecordSchema))) {
        return Failure{QStringLiteral("记录的格式不是 %1").arg(QString::fromLatin1(kErasureRecordSchema))};
    }
    RecordPage page;
    page.title = QStringLiteral("数据擦除报告");
    const QString result = root.value(QLatin1String("result")).toString();
    // Any result other than the two known values, including a missing or mistyped one, is shown as
    // incomplete.
    page.result = result == QLatin1String("verified") || result == QLatin1String("written") ? result
                                                                                           : QStringLiteral("incomplete");
    page.resultText = Verdict(root, page.result);
    // The device, verification and record sections always appear. The method and run sections
    // appear only when present as objects, which a verification-only record lacks.
    page.sections.push_back(DeviceSection(root.value(QLatin1String("device")).toObject()));
    const QJsonValue method = root.value(QLatin1String("method"));
    if (method.isObject()) page.sections.push_back(MethodSection(method.toObject()));
    const QJsonValue run = root.value(QLatin1String("run"));
    if (run.isObject()) page.sections.push_back(RunSection(run.toObject(), limits));
    page.sections.push_back(VerificationSection(root.value(QLatin1String("verification")), limits));
    page.sections.push_back(RecordSection(root));
    // A missing smart object reads as empty, so neither table is an array and the page notes that
    // the disk gave none.
    SmartTable(page, root.value(QLatin1String("smart")).toObject(), limits);
    const QJsonValue op = root.value(QLatin1String("people")).toObject().value(QLatin1String("operator"));
    // A missing operator becomes an empty string here, not the dash that the record section shows.
    page.operatorName = op.isString() ? Printable(op.toString()) : QString();
    // The hash covers the input bytes exactly as given, not a re-serialisation of the parsed
    // document, so it matches the .json file byte for byte.
    page.sha256 = RecordSha256(json);
    return page;
}

}  // namespace cendrix
