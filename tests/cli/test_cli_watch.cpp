// kr400m-cli watch against the real simulator, over both links:
// - --count N writes N rounds of one row per channel (and the CSV header),
//   rounds in order, channels in order within a round, UTC time stamps to the
//   millisecond that never go back and advance a period between rounds; each
//   row's values, unit codes, loop current and percent are exactly those of
//   the simulator's logged replies to commands 3 and 2 of that round, its unit
//   symbols HART's; the summary counts the exchanges;
// - the status bits by name, on a simulator told to set some;
// - a simulator killed and started again during the watch: a row says the
//   link was lost, another that it is back, and the rows go on answering;
// - SIGINT: every line of the output file whole, the summary on standard
//   error counting the rows the file holds, exit 128 + 2;
// - options refused before the link is opened, and channels the gateway lacks;
// - an output that takes nothing: exit 2 with the system's reason;
// - instruments that do not answer: rows that say so, exit 1.
#include "clirunner.h"
#include "instruments.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace clisim;
using e2e::SimProcess;

namespace {

// One CSV line into its fields, quoted fields unquoted (RFC 4180).
QStringList csvFields(const QString &line)
{
    // Walks the line one character at a time and toggles a quoted state. Example: a,"b,""c""",d
    // gives a, then b,"c", then d.
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character and skips its partner;
            // a single quote ends the quoted part.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote also switches quoting on in the middle of an unquoted field, and the quote
            // itself is not kept.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The field after the last comma is added here, so n commas always give n + 1 fields and an
    // empty line gives one empty field.
    out << field;
    return out;
}

// The column names in CSV and the keys of device_status_bits in JSON; Row::bits is keyed by them
// in both parsers.
const QStringList statusBits = {"device_malfunction", "configuration_changed", "cold_start", "more_status_available",
                                "loop_current_fixed", "loop_current_saturated", "non_primary_variable_out_of_limits",
                                "primary_variable_out_of_limits"};

// HART's unit symbols for the codes the simulator's instruments use.
QString unitSymbol(int code)
{
    // Built once; a code that is not in the map gives "?".
    static const QMap<int, QString> symbols{
        {1, QStringLiteral("inH2O (68 \u00B0F)")}, {7, QStringLiteral("bar")},    {12, QStringLiteral("kPa")},
        {19, QStringLiteral("m\u00B3/h")},          {21, QStringLiteral("m/s")},    {32, QStringLiteral("\u00B0C")},
        {37, QStringLiteral("\u03A9")},             {43, QStringLiteral("m\u00B3")}, {45, QStringLiteral("m")},
        {57, QStringLiteral("%")},                  {77, QStringLiteral("t/min")},  {92, QStringLiteral("kg/m\u00B3")},
    };
    return symbols.value(code, QStringLiteral("?"));
}

// Reads 4 bytes at the offset as a big-endian 32-bit pattern and copies its bits into a float,
// e.g. 3F 80 00 00 gives 1.0f. The caller must make sure at + 4 fits in the payload; roundsOfRows
// checks the payload sizes first.
float floatAt(const QByteArray &payload, int at)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | std::uint8_t(payload[at + i]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A number as C reads it back into a float.
float readFloat(const QString &text)
{
    // strtof rounds the decimal text to the nearest float, so an exact comparison with floatAt
    // passes only if the CLI printed enough digits to come back to the same float. Empty or
    // non-numeric text gives 0.
    return std::strtof(text.toLatin1().constData(), nullptr);
}

// A row as both formats give it, as text.
struct Row {
    // Filled by parseOutput from timeText; it is invalid when the text does not parse.
    QDateTime time;
    QString timeText;
    int round = 0;
    int channel = 0;
    QString result;
    // Holds only the variables the row carries, so a row without readings has an empty list;
    // unitCodes runs parallel to it.
    QList<QPair<QString, QString>> variables; // value text, unit symbol
    QList<int> unitCodes;
    QString loopCurrent, percent;
    QString status;
    QMap<QString, QString> bits; // "0"/"1" or "false"/"true"
    QString message;
};

Row fromCsv(const QStringList &header, const QStringList &fields)
{
    Row r;
    // A column that is not in the header gives index -1, and fields.value(-1) returns an empty
    // string, so a missing column reads as an empty cell.
    const auto at = [&](const QString &column) { return fields.value(header.indexOf(column)); };
    r.timeText = at(QStringLiteral("time"));
    r.round = at(QStringLiteral("round")).toInt();
    r.channel = at(QStringLiteral("channel")).toInt();
    r.result = at(QStringLiteral("result"));
    for (const char *v : {"pv", "sv", "tv", "qv"}) {
        const QString name = QLatin1String(v);
        // A variable is taken only when its value cell is not empty, so a row that failed adds
        // none and its lists stay empty.
        if (!at(name).isEmpty()) {
            r.variables.append({at(name), at(name + QStringLiteral("_unit"))});
            r.unitCodes.append(at(name + QStringLiteral("_unit_code")).toInt());
        }
    }
    r.loopCurrent = at(QStringLiteral("loop_current_ma"));
    r.percent = at(QStringLiteral("percent_of_range"));
    r.status = at(QStringLiteral("device_status"));
    for (const QString &b : statusBits)
        r.bits[b] = at(b);
    r.message = at(QStringLiteral("message"));
    return r;
}

QString jsonText(const QJsonValue &v)
{
    // Null or absent gives empty text, like an empty CSV cell.
    if (v.isNull() || v.isUndefined())
        return QString();
    // Nine significant digits are enough for any float to read back exactly through readFloat.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 9);
    // Strings come back as they are; other types give empty text.
    return v.toString();
}

Row fromJson(const QJsonObject &o)
{
    Row r;
    r.timeText = o["time"].toString();
    r.round = o["round"].toInt();
    // A missing channel reads as 0, the same value an empty CSV cell gives through toInt().
    r.channel = o["channel"].toInt(0);
    r.result = o["result"].toString();
    for (const QJsonValue &v : o["variables"].toArray()) {
        r.variables.append({jsonText(v["value"]), v["unit"].toString()});
        // A missing unit code reads as -1, which never equals a code read from a payload byte.
        r.unitCodes.append(v["unit_code"].toInt(-1));
    }
    r.loopCurrent = jsonText(o["loop_current_ma"]);
    r.percent = jsonText(o["percent_of_range"]);
    // A null status stays empty, as in CSV; otherwise the number becomes decimal text.
    r.status = o["device_status"].isNull() ? QString() : QString::number(o["device_status"].toInt());
    for (const QString &b : statusBits)
        if (o["device_status_bits"].isObject())
            r.bits[b] = o["device_status_bits"][b].toBool() ? QStringLiteral("1") : QStringLiteral("0");
    r.message = jsonText(o["message"]);
    return r;
}

// The rows of an output, and whether every line was whole and well formed.
struct Output {
    // Starts true and turns false at the first defect of any kind; problem keeps the text of the
    // last one found.
    bool whole = true;
    QString problem;
    QStringList header;
    QList<Row> rows;
};

Output parseOutput(const QByteArray &bytes, bool json)
{
    Output out;
    // A last line without a line end is still parsed below, but it makes the output count as not
    // whole.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        out.whole = false;
        out.problem = QStringLiteral("the output does not end with a line end");
    }
    QList<QByteArray> lines = bytes.split('\n');
    // Splitting "a\nb\n" gives a, b and an empty piece; only that final empty piece is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (json) {
            QJsonParseError e{};
            const QJsonDocument d = QJsonDocument::fromJson(lines[i], &e);
            // A line that is not a JSON object is noted and skipped, so partial lines never become
            // rows.
            if (e.error != QJsonParseError::NoError || !d.isObject()) {
                out.whole = false;
                out.problem = QStringLiteral("line %1 is not a JSON object: %2").arg(i + 1).arg(line);
                continue;
            }
            out.rows.append(fromJson(d.object()));
        } else if (i == 0) {
            // In CSV the first line is always taken as the header, whatever it holds.
            out.header = csvFields(line);
        } else {
            const QStringList fields = csvFields(line);
            // A row is kept only when it has as many fields as the header, which also drops a CSV
            // line cut off part way.
            if (fields.size() != out.header.size()) {
                out.whole = false;
                out.problem = QStringLiteral("line %1 has %2 fields, the header %3: %4")
                                  .arg(i + 1).arg(fields.size()).arg(out.header.size()).arg(line);
                continue;
            }
            out.rows.append(fromCsv(out.header, fields));
        }
    }
    // Accepts only the shape YYYY-MM-DDThh:mm:ss.mmmZ: exactly three fraction digits and Z, with
    // no offset.
    static const QRegularExpression rfc3339(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    for (Row &r : out.rows) {
        if (!rfc3339.match(r.timeText).hasMatch()) {
            out.whole = false;
            out.problem = QStringLiteral("time stamp '%1' is not UTC RFC 3339 with milliseconds").arg(r.timeText);
        }
        // Parsed even when the shape check failed; the time is then invalid.
        r.time = QDateTime::fromString(r.timeText, Qt::ISODateWithMs);
    }
    return out;
}

// The replies the simulator logged to one HART command on a channel, in order.
QList<LoggedFrame> loggedReplies(SimProcess &sim, Link link, int channel, int command, int from)
{
    // The search starts at from, so traffic logged before the mark is ignored. Each found index is
    // checked against the note again, so only entries whose note is exactly the note are kept, and
    // ++i goes on after the found entry.
    QList<LoggedFrame> out;
    const QString note = QStringLiteral("channel %1: HART command %2").arg(channel).arg(command);
    for (int i = from; (i = findRequest(sim, link, note, i)) >= 0; ++i)
        if (sim.note(i) == note)
            out.append(parseLoggedFrame(sim.reply(i)));
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened, for example one the watch has not created yet, reads as empty,
    // so waitForRows sees no rows and keeps waiting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A watch running as a process of its own, to be interrupted or to outlive
// a simulator.
class WatchProcess {
public:
    // Sets the program only when the executable is known; initTestCase skips every test otherwise.
    // The start is waited for up to 5 s, and the result is not checked.
    explicit WatchProcess(const QStringList &args)
    {
#ifdef KR_CLI_EXECUTABLE
        process_.setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
#endif
        process_.setArguments(args);
        process_.start();
        process_.waitForStarted(5000);
    }
    ~WatchProcess()
    {
        // A watch still running, for example after a failed check, is killed and waited for up to
        // 2 s, so it does not outlive the test.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // Sends the signal directly to the process id, so the watch receives the real SIGINT or
    // SIGTERM the test names.
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    // The exit status, or -1 when it did not end in time (or crashed).
    int wait(int ms = 10000)
    {
        (void)QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, ms);
        // A process ended by an uncaught signal counts as a crash and gives -1, so a return of 128
        // + SIGINT shows that the watch handled the signal and exited normally with that code.
        if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    // readAllStandardError drains the pipe, so the text is gathered in err_ and every call returns
    // all of it so far.
    QString errors() { return err_ += QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QString err_;
};

// Waits until the file holds rows for which done() is true.
bool waitForRows(const QString &path, bool json, const std::function<bool(const QList<Row> &)> &done, int ms = 15000)
{
    // Re-reads and re-parses the whole file on every poll until done() holds or ms runs out;
    // qWaitFor processes events between polls. Lines still being written are skipped by
    // parseOutput, so done() sees only complete rows.
    return QTest::qWaitFor([&] { return done(parseOutput(readFile(path), json).rows); }, ms);
}

int countResult(const QList<Row> &rows, const QString &result)
{
    return int(std::count_if(rows.begin(), rows.end(), [&](const Row &r) { return r.result == result; }));
}

} // namespace

class TestCliWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundsOfRows_data();
    void roundsOfRows();
    void statusBitsByName_data();
    void statusBitsByName();
    void simulatorKilledAndRestarted_data();
    void simulatorKilledAndRestarted();
    void interruptLeavesWholeLines_data();
    void interruptLeavesWholeLines();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void channelTheGatewayLacks();
    void outputThatTakesNothing();
    void instrumentsThatDoNotAnswer();

private:
    e2e::SimPool pool;
};

void TestCliWatch::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliWatch::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void TestCliWatch::roundsOfRows_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QString>("channels"); // --channels, or empty for all
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<double>("every");
    // every is the period in seconds. The second row asks for "6,2,5" and expects 2, 5, 6, so rows
    // must come in channel order whatever order --channels gives.
    QTest::newRow("tcp, csv, 3 rounds of all 8") << Link::Tcp << false << 3 << QString() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0.3;
    QTest::newRow("serial, csv, 2 rounds of 2,5-6") << Link::Serial << false << 2 << QStringLiteral("6,2,5") << QList<int>{2, 5, 6} << 0.25;
    QTest::newRow("tcp, jsonl, 1 round") << Link::Tcp << true << 1 << QStringLiteral("1-4") << QList<int>{1, 2, 3, 4} << 1.0;
    QTest::newRow("serial, jsonl, 4 rounds at 0.1 s") << Link::Serial << true << 4 << QStringLiteral("3") << QList<int>{3} << 0.1;
}

void TestCliWatch::roundsOfRows()
{
    QFETCH(Link, link);
    QFETCH(bool, json);
    QFETCH(int, rounds);
    QFETCH(QString, channels);
    QFETCH(QList<int>, expected);
    QFETCH(double, every);
    SimProcess *s = pool.get({});
    QVERIFY(s->isReady());
    // Marks the log before the run, so loggedReplies counts only this run's traffic.
    const int mark = s->mark();
    QStringList args = linkArgs(*s, link) + QStringList{"watch", "--count", QString::number(rounds), "--every", QString::number(every)};
    if (!channels.isEmpty())
        args << QStringLiteral("--channels") << channels;
    if (json)
        args << QStringLiteral("--format") << QStringLiteral("jsonl");
    const CliRun r = runCli(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));

    const Output out = parseOutput(r.out, json);
    QVERIFY2(out.whole, qPrintable(out.problem + QLatin1Char('\n') + r.describe()));
    // Rows are rounds × channels, e.g. 3 × 8 = 24 for the first row; in CSV that makes 25 line
    // ends with the header.
    QCOMPARE(out.rows.size(), rounds * expected.size());
    if (!json)
        QCOMPARE(r.out.count('\n'), 1 + rounds * expected.size()); // the header, then the rows
    for (int k = 0; k < out.rows.size(); ++k) {
        const Row &row = out.rows[k];
        // Row k belongs to round k / n + 1 and channel expected[k % n]; with {2, 5, 6}, k = 4
        // gives round 2, channel 5.
        QCOMPARE(row.round, 1 + k / int(expected.size()));
        QCOMPARE(row.channel, expected[k % expected.size()]);
        QCOMPARE(row.result, QStringLiteral("answer"));
        QVERIFY2(row.message.isEmpty(), qPrintable(row.message));
        if (k > 0)
            QVERIFY2(row.time >= out.rows[k - 1].time, qPrintable(row.timeText + QStringLiteral(" after ") + out.rows[k - 1].timeText));
    }
    // Rounds start on the schedule: each channel's rows lie k periods after
    // its first, give or take how long a reading takes (the first round
    // also identifies the instruments).
    for (int k = int(expected.size()); k < out.rows.size(); ++k) {
        // round is the zero-based index, and each row is measured from its own channel's row in
        // round one. With every 0.25 and {2, 5, 6}, k = 4 compares with row 1, expects 250 ms and
        // accepts 230 to 499 ms.
        const int round = k / int(expected.size());
        const qint64 ms = out.rows[k % expected.size()].time.msecsTo(out.rows[k].time);
        const qint64 scheduled = qint64(round * every * 1000);
        QVERIFY2(ms >= scheduled - 20 && ms < scheduled + 250,
                 qPrintable(QStringLiteral("round %1 came %2 ms after the first, at %3 s a round").arg(round + 1).arg(ms).arg(every)));
    }

    // Each row holds exactly what the simulator answered in its round.
    for (int ch : expected) {
        // Exactly one logged reply to each of commands 3 and 2 per round, so the nth row of a
        // channel pairs with the nth reply.
        const QList<LoggedFrame> variables = loggedReplies(*s, link, ch, 3, mark);
        const QList<LoggedFrame> loop = loggedReplies(*s, link, ch, 2, mark);
        QCOMPARE(variables.size(), rounds);
        QCOMPARE(loop.size(), rounds);
        int round = 0;
        for (const Row &row : out.rows) {
            if (row.channel != ch)
                continue;
            const LoggedFrame &v = variables[round];
            const LoggedFrame &l = loop[round];
            ++round;
            // The offsets below read unit codes at 4 + 5i and floats at 5 + 5i for i = 0..3, which
            // ends at byte 23, while the loop current and percent lie at 0 and 4, so 24 and 8
            // bytes are needed.
            QVERIFY(v.ok && v.payload.size() == 24 && l.ok && l.payload.size() == 8);
            QCOMPARE(row.variables.size(), 4);
            for (int i = 0; i < 4; ++i) {
                // e.g. i = 2: the unit code is byte 14 and its value bytes 15 to 18.
                const int code = std::uint8_t(v.payload[4 + 5 * i]);
                QCOMPARE(row.unitCodes[i], code);
                // The code must also match the channel's profile from profileOf, not only the
                // reply.
                QCOMPARE(code, profileOf(ch).unitCodes[i]);
                QCOMPARE(row.variables[i].second, unitSymbol(code));
                QCOMPARE(readFloat(row.variables[i].first), floatAt(v.payload, 5 + 5 * i));
            }
            QCOMPARE(readFloat(row.loopCurrent), floatAt(l.payload, 0));
            QCOMPARE(readFloat(row.percent), floatAt(l.payload, 4));
            // The simulator was started without status options, so the status is 0 and every bit
            // is "0".
            QCOMPARE(row.status, QStringLiteral("0"));
            for (const QString &b : statusBits)
                QCOMPARE(row.bits.value(b), QStringLiteral("0"));
        }
    }

    // The summary: the rows, and per channel command 0 once, then 3 and 2 each round.
    QVERIFY2(r.errText().contains(QStringLiteral("%1 rows written to standard output").arg(rounds * expected.size())),
             qPrintable(r.errText()));
    for (int ch : expected) {
        // Matches one summary line per channel: capture 2 must be 1 + 2 × rounds (7 for three
        // rounds), captures 3 to 5 must add up to 0, and the three times must not decrease.
        // MultilineOption makes ^ and $ match at each line.
        static const QRegularExpression line(QStringLiteral(R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+([\d.]+) / ([\d.]+) / ([\d.]+)$)"),
                                             QRegularExpression::MultilineOption);
        bool found = false;
        for (auto it = line.globalMatch(r.errText()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Only the line whose first number is this channel is checked.
            if (m.captured(1).toInt() != ch)
                continue;
            found = true;
            QCOMPARE(m.captured(2).toInt(), 1 + 2 * rounds);
            QCOMPARE(m.captured(3).toInt() + m.captured(4).toInt() + m.captured(5).toInt(), 0);
            QVERIFY(m.captured(6).toDouble() <= m.captured(7).toDouble() && m.captured(7).toDouble() <= m.captured(8).toDouble());
        }
        QVERIFY2(found, qPrintable(r.errText()));
    }
}

void TestCliWatch::statusBitsByName_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("csv") << false;
    QTest::newRow("jsonl") << true;
}

void TestCliWatch::statusBitsByName()
{
    QFETCH(bool, json);
    SimProcess *s = pool.get({QStringLiteral("--no-serial"), QStringLiteral("--malfunction"), QStringLiteral("2,4"),
                              QStringLiteral("--more-status"), QStringLiteral("3,4")});
    // With --no-serial only TCP is offered, so a port must have been given.
    QVERIFY(s->port() != 0);
    QStringList args = linkArgs(*s, Link::Tcp) + QStringList{"watch", "--count", "1", "--channels", "1-4"};
    if (json)
        args << QStringLiteral("--format") << QStringLiteral("jsonl");
    const CliRun r = runCli(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const Output out = parseOutput(r.out, json);
    QVERIFY2(out.whole && out.rows.size() == 4, qPrintable(out.problem + r.describe()));
    // With --malfunction 2,4 and --more-status 3,4, channel i + 1 has set[i]; the expected byte
    // pairs device_malfunction with 0x80, more_status_available with 0x10, and both with 0x90.
    const QList<QStringList> set = {{}, {"device_malfunction"}, {"more_status_available"}, {"device_malfunction", "more_status_available"}};
    const QList<int> bytes = {0x00, 0x80, 0x10, 0x90};
    for (int i = 0; i < 4; ++i) {
        const Row &row = out.rows[i];
        QCOMPARE(row.status, QString::number(bytes[i]));
        for (const QString &b : statusBits)
            QCOMPARE(row.bits.value(b), set[i].contains(b) ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void TestCliWatch::simulatorKilledAndRestarted_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("serial") << Link::Serial;
}

void TestCliWatch::simulatorKilledAndRestarted()
{
    QFETCH(Link, link);
    QTemporaryDir dir;
    const QString gatewayLink = dir.filePath(QStringLiteral("gateway"));
    // The same port, and over the serial port the same name, for the simulator started again.
    const QStringList simArgs = link == Link::Tcp ? QStringList{QStringLiteral("--no-serial")}
                                                  : QStringList{QStringLiteral("--no-tcp"), QStringLiteral("--link"), gatewayLink};
    // A unique_ptr, so the simulator can be replaced; assigning a new one destroys the old.
    auto sim = std::make_unique<SimProcess>(simArgs);
    QVERIFY(link == Link::Serial ? !sim->serialPath().isEmpty() : sim->port() != 0);
    // Kept to start the next TCP simulator on the same port with --listen.
    const quint16 port = sim->port();
    const QStringList linkOptions = link == Link::Tcp
                                        ? QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port)}
                                        : QStringList{QStringLiteral("--serial"), gatewayLink};
    const QString output = dir.filePath(QStringLiteral("rows.csv"));
    // No --count, so the watch runs until it is signalled; rows go to a file, which waitForRows
    // can read while it runs.
    WatchProcess watch(linkOptions + QStringList{"watch", "--channels", "1-2", "--every", "0.2", "--output", output});

    // Four answers are two rounds of two channels before the kill.
    QVERIFY2(waitForRows(output, false, [](const QList<Row> &rows) { return countResult(rows, "answer") >= 4; }),
             qPrintable(watch.errors()));
    QCOMPARE(sim->stop(), 0);
    // Waits for exactly one link_lost row; a second one would also fail the sequence check below.
    QVERIFY2(waitForRows(output, false, [](const QList<Row> &rows) { return countResult(rows, "link_lost") == 1; }),
             qPrintable(watch.errors()));
    // These 700 ms are also the lower bound checked between the lost and reconnected rows.
    QTest::qWait(700); // a reconnection attempt or two fail meanwhile
    sim = std::make_unique<SimProcess>(simArgs + (link == Link::Tcp ? QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}
                                                                     : QStringList{}));
    // Over TCP the new simulator must hold the old port; over serial only a path is required,
    // since the watch uses the same name gatewayLink.
    QVERIFY(link == Link::Serial ? !sim->serialPath().isEmpty() : sim->port() == port);
    // Waits for a reconnected row followed by at least four answers, i.e. reading has resumed.
    QVERIFY2(waitForRows(output, false, [](const QList<Row> &rows) {
                 const auto back = std::find_if(rows.begin(), rows.end(), [](const Row &r) { return r.result == "reconnected"; });
                 return back != rows.end() && std::count_if(back, rows.end(), [](const Row &r) { return r.result == "answer"; }) >= 4;
             }),
             qPrintable(watch.errors()));
    watch.signal(SIGINT);
    // 128 + SIGINT is 130.
    QCOMPARE(watch.wait(), 128 + SIGINT);

    const Output out = parseOutput(readFile(output), false);
    QVERIFY2(out.whole, qPrintable(out.problem));
    // answer ..., link_lost, reconnected, answer ...: the lost row names the channel it was reading.
    QStringList sequence;
    // Runs of the same result collapse to one, e.g. answer, answer, link_lost, reconnected, answer
    // gives the four expected entries; any other result or a second loss breaks equality.
    for (const Row &r : out.rows)
        if (sequence.isEmpty() || sequence.last() != r.result)
            sequence << r.result;
    QCOMPARE(sequence, (QStringList{"answer", "link_lost", "reconnected", "answer"}));
    // Both rows exist, because QCOMPARE returns from the test when the sequence differs.
    const Row &lost = *std::find_if(out.rows.begin(), out.rows.end(), [](const Row &r) { return r.result == "link_lost"; });
    QVERIFY(lost.channel == 1 || lost.channel == 2);
    QVERIFY(lost.variables.isEmpty() && !lost.message.isEmpty());
    const Row &back = *std::find_if(out.rows.begin(), out.rows.end(), [](const Row &r) { return r.result == "reconnected"; });
    // The reconnected row names no channel, which reads as 0.
    QCOMPARE(back.channel, 0);
    QVERIFY2(lost.time.msecsTo(back.time) >= 700, qPrintable(lost.timeText + " " + back.timeText));
    // The failed attempts were said on standard error, and the summary counts the loss.
    const QString err = watch.errors();
    QVERIFY2(err.contains(QStringLiteral("trying again in")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("the link was lost 1 time")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("%1 rows written to %2").arg(out.rows.size()).arg(output)), qPrintable(err));
}

void TestCliWatch::interruptLeavesWholeLines_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("csv, SIGINT") << false << int(SIGINT);
    QTest::newRow("jsonl, SIGINT") << true << int(SIGINT);
    QTest::newRow("csv, SIGTERM") << false << int(SIGTERM);
}

void TestCliWatch::interruptLeavesWholeLines()
{
    QFETCH(bool, json);
    QFETCH(int, signalNumber);
    // 32 channels make each round long, so the signal is likely to arrive in the middle of one.
    SimProcess *s = pool.get({QStringLiteral("--channels"), QStringLiteral("32")});
    QVERIFY(s->isReady());
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("rows"));
    // A 0.01 s period and no --count keep rows coming until the signal.
    QStringList args = linkArgs(*s, Link::Tcp) + QStringList{"watch", "--every", "0.01", "--output", output};
    if (json)
        args << QStringLiteral("--format") << QStringLiteral("jsonl");
    WatchProcess watch(args);
    // Interrupted while rows are being written, in the middle of a round.
    QVERIFY2(waitForRows(output, json, [](const QList<Row> &rows) { return rows.size() >= 100; }), qPrintable(watch.errors()));
    watch.signal(signalNumber);
    QCOMPARE(watch.wait(), 128 + signalNumber);

    const Output out = parseOutput(readFile(output), json);
    // Whole means that every line, including the last one written before the signal, ended with a
    // line end and parsed.
    QVERIFY2(out.whole, qPrintable(out.problem));
    QVERIFY(out.rows.size() >= 100);
    for (const Row &r : out.rows)
        QCOMPARE(r.result, QStringLiteral("answer"));
    const QString err = watch.errors();
    QVERIFY2(err.contains(QStringLiteral("%1 rows written to %2").arg(out.rows.size()).arg(output)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("ended by signal %1").arg(signalNumber)), qPrintable(err));
    // The summary has a line for each of the 32 channels, each without a failed exchange.
    int lines = 0;
    // Counts summary lines whose three failure counts are all 0; each of the 32 channels must have
    // one.
    for (auto it = QRegularExpression(QStringLiteral(R"(^\s+\d+\s+\d+\s+0\s+0\s+0\s+[\d.]+ / [\d.]+ / [\d.]+$)"),
                                      QRegularExpression::MultilineOption)
                       .globalMatch(err);
         it.hasNext(); it.next())
        ++lines;
    QCOMPARE(lines, 32);
}

void TestCliWatch::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The message is matched with contains(), so several rows give only the start of the text.
    QTest::newRow("--every 0") << QStringList{"--every", "0"} << "--every: '0' is not a number of seconds";
    QTest::newRow("--every abc") << QStringList{"--every", "abc"} << "--every: 'abc'";
    QTest::newRow("--every nan") << QStringList{"--every", "nan"} << "--every: 'nan'";
    QTest::newRow("--format xml") << QStringList{"--format", "xml"} << "--format: 'xml' is not csv or jsonl";
    QTest::newRow("--count 0") << QStringList{"--count", "0"} << "--count: 0 is not in 1..";
    // "0" is not a valid channel, and only the option's name is required in the message.
    QTest::newRow("--channels 0") << QStringList{"--channels", "0"} << "--channels";
    QTest::newRow("--json") << QStringList{"--json"} << "--format jsonl";
    QTest::newRow("an argument") << QStringList{"3"} << "usage: kr400m-cli [LINK] watch";
    QTest::newRow("--output a folder") << QStringList{"--output", "/"} << "--output: /:";
    QTest::newRow("--dry-run") << QStringList{"--dry-run"} << "--dry-run belongs to 'restore'";
}

void TestCliWatch::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    SimProcess *s = pool.get({});
    QVERIFY(s->isReady());
    // Nothing may reach the simulator after this mark, which is checked 200 ms after the run.
    const int mark = s->mark();
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"watch"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(message), qPrintable(r.describe()));
    QVERIFY(r.out.isEmpty());
    QTest::qWait(200);
    QString what;
    QVERIFY2(!anythingSince(*s, mark, &what), qPrintable(what));
}

void TestCliWatch::channelTheGatewayLacks()
{
    SimProcess *s = pool.get({});
    QVERIFY(s->isReady());
    // The default simulator has 8 channels, so 9 is refused with exit 2 and standard output stays
    // empty.
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"watch", "--channels", "7-9", "--count", "1"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(QStringLiteral("the gateway has no channel 9 (it has 8)")), qPrintable(r.describe()));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.describe()));
}

void TestCliWatch::outputThatTakesNothing()
{
    // /dev/full refuses every write with "No space left on device".
    SimProcess *s = pool.get({});
    QVERIFY(s->isReady());
    // /dev/full refuses the first write, so the run is expected to end with exit 2 and a summary
    // of zero rounds.
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"watch", "--count", "3", "--every", "0.1", "--output", "/dev/full"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(QStringLiteral("watch: /dev/full: No space left on device")), qPrintable(r.describe()));
    // It stopped at once: no round was made, no row counted as written.
    QVERIFY2(r.errText().contains(QStringLiteral("0 rounds, 0 rows written to /dev/full")), qPrintable(r.describe()));
}

void TestCliWatch::instrumentsThatDoNotAnswer()
{
    // Instruments answer only frames with at least 2 preambles: with one,
    // none answers. Every round still has its rows, and the status says so.
    SimProcess *s = pool.get({});
    QVERIFY(s->isReady());
    // A 200 ms timeout keeps the unanswered exchanges short; one preamble is below what the
    // instruments answer.
    const CliRun r = runCli(linkArgs(*s, Link::Tcp)
                            + QStringList{"--timeout", "200", "--preambles", "1", "watch", "--count", "2", "--channels", "1-2"});
    QCOMPARE(r.exitCode, 1);
    // 2 rounds × 2 channels give the 4 rows expected.
    const Output out = parseOutput(r.out, false);
    QVERIFY2(out.whole && out.rows.size() == 4, qPrintable(out.problem + r.describe()));
    for (const Row &row : out.rows) {
        QCOMPARE(row.result, QStringLiteral("no_answer"));
        // Each row's message names command 0 on that row's own channel.
        QVERIFY2(row.message.contains(QStringLiteral("no answer to HART command 0 on channel %1").arg(row.channel)),
                 qPrintable(row.message));
        // A no_answer row carries no variables and an empty status.
        QVERIFY(row.variables.isEmpty() && row.status.isEmpty());
    }
    // Per channel: two exchanges, neither answered, no response time.
    for (int ch : {1, 2})
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\s+%1\s+0\s+2\s+0\s+0\s+- / - / -$)").arg(ch),
                                    QRegularExpression::MultilineOption).match(r.errText()).hasMatch(),
                 qPrintable(r.errText()));
}

QTEST_GUILESS_MAIN(TestCliWatch)
#include "test_cli_watch.moc"
