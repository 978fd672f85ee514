// kr400m-cli never claims what did not happen, tested against the real
// simulator process over both links:
//   - files are written whole or not at all: a backup under a file-size
//     limit leaves the earlier backup as it was and no temporary file; a
//     device, a FIFO, a directory or a missing folder is refused before the
//     link opens; standard output and the --trace file that cannot take
//     every byte make the exit status say so, with the system's reason;
//   - scan exits 0 only when every channel answered, names how many did,
//     and ends at once, with every remaining channel "not read: link lost",
//     when the link goes (TCP or the pseudo-terminal cut by --drop-after);
//     a stalled gateway (--stall-after) costs only its channels' timeouts;
//   - restore, set and reset print a journal of every planned setting
//     however the work ends (done, not taken, link cut, stalled, SIGINT,
//     SIGTERM, SIGHUP), and the journal is checked against what the
//     simulator logged: what it says was sent reached the gateway with the
//     very acknowledgement shown, what it says was not sent never did, and
//     nothing reached the gateway that the journal leaves out;
//   - slow replies (--split-ms 150, and 1000 with --timeout 5000) are waited
//     for whole, acknowledgements included;
//   - restore's dry run refuses exactly what the real run refuses, and what
//     it says it would send is what the real run sends; --channels writes
//     only those channels' settings;
//   - small refusals: a channel the gateway lacks for `set type`, a backup
//     file over 16 MiB, --stop-bits with --tcp (and --stop-bits 2 taking
//     effect on the serial line).
// Simulators are started afresh per run where a run changes what the next
// would see (a cut or stalled pseudo-terminal counts for the simulator's
// whole life); waits are kept short with small --timeouts.
#include "clirunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/stat.h>

using namespace clisim;
using e2e::SimProcess;

namespace {

// ---- running the program ----

// Waits for a started kr400m-cli and collects what it printed.
CliRun finish(QProcess &p, const QStringList &args, int waitMs)
{
    CliRun run;
    run.args = args;
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, waitMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    }
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// kr400m-cli under a file-size limit of limitKiB kibibytes (bash's ulimit
// -f), standard output into outputFile when one is given.
CliRun runLimited(const QStringList &args, int limitKiB, const QString &outputFile = {})
{
    QProcess p;
    p.setProgram(QStringLiteral("bash"));
    p.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -f %1 && exec \"$@\"").arg(limitKiB),
                               QStringLiteral("kr400m-cli"), QStringLiteral(KR_CLI_EXECUTABLE)}
                   + args);
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start();
    if (!p.waitForStarted(5000))
        return {};
    return finish(p, args, 20000);
}

// Several runs at once (each on its own TCP connection), in the order given.
QList<CliRun> runTogether(const QList<QStringList> &runs, int waitMs)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &args : runs) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
        processes.back()->setArguments(args);
        processes.back()->start();
    }
    QList<CliRun> out;
    for (size_t i = 0; i < processes.size(); ++i)
        out.append(finish(*processes[i], runs[qsizetype(i)], waitMs));
    return out;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// ---- the simulator's log ----

// The log position once the simulator has logged everything so far.
int quietMark(SimProcess &sim)
{
    int mark = sim.mark();
    for (;;) {
        QTest::qWait(60);
        const int now = sim.mark();
        if (now == mark)
            return mark;
        mark = now;
    }
}

// The first request with exactly these bytes logged on a link of this kind
// at or after `from`, or -1.
int requestIndex(SimProcess &sim, Link link, const QByteArray &bytes, int from)
{
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i)
        if (all[i].direction == QLatin1String("rx") && all[i].link.startsWith(logKind(link)) && all[i].bytes == bytes)
            return i;
    return -1;
}

// The reply blocks logged after the request at rxIndex, up to its link's next request.
QByteArray loggedReply(SimProcess &sim, int rxIndex)
{
    const QList<e2e::LogEntry> &all = sim.entries();
    QByteArray reply;
    for (int i = rxIndex + 1; i < all.size(); ++i) {
        if (all[i].link != all[rxIndex].link)
            continue;
        if (all[i].direction == QLatin1String("rx"))
            break;
        if (all[i].direction == QLatin1String("tx"))
            reply += all[i].bytes;
    }
    return reply;
}

// The settings (QQS#...) logged on a link of this kind since `from`, in
// order, stalled ones included. The test's side connection is idle by then.
QList<QByteArray> settingsSince(SimProcess &sim, Link link, int from)
{
    QList<QByteArray> out;
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i)
        if (all[i].direction == QLatin1String("rx") && all[i].link.startsWith(logKind(link))
            && (all[i].bytes.startsWith("QQS#") || all[i].bytes.startsWith("KRTECH#")))
            out << all[i].bytes;
    return out;
}

bool anythingReached(SimProcess &sim, int from, QString *what)
{
    quietMark(sim);
    return anythingSince(sim, from, what);
}

// ---- journals ----

struct Entry {
    QByteArray command;
    QString what;
    QString state; // the JSON key: "taken", "not_sent", ...
    bool mayCutLink = false;
    std::optional<QString> acknowledgement; // JSON only
};

const QList<QPair<QString, QString>> &stateNames()
{
    static const QList<QPair<QString, QString>> names = {
        {"not_sent", "not sent"},
        {"sent_no_answer", "sent, no answer"},
        {"refused", "refused by the gateway"},
        {"acknowledged", "acknowledged, not read back"},
        {"not_taken", "acknowledged but not taken"},
        {"taken", "read back and taken"},
    };
    return names;
}

QList<Entry> journalOfJson(const QJsonObject &document)
{
    QList<Entry> out;
    for (const QJsonValue &v : document.value(QLatin1String("journal")).toArray()) {
        const QJsonObject o = v.toObject();
        Entry e{o.value(QLatin1String("command")).toString().toLatin1(), o.value(QLatin1String("what")).toString(),
                o.value(QLatin1String("state")).toString(), o.value(QLatin1String("may_cut_link")).toBool(), {}};
        if (o.contains(QLatin1String("acknowledgement")))
            e.acknowledgement = o.value(QLatin1String("acknowledgement")).toString();
        out.append(e);
    }
    return out;
}

// The journal as printed: "journal:", one line per setting, then the
// settings never sent, and those among them that can cut the link. Lines
// that are not the journal's are left for the caller; a malformed journal
// line makes *problem say so.
QList<Entry> journalOfText(const QString &out, QString *neverSent, QString *neverSentCutting, QString *problem)
{
    QList<Entry> entries;
    QStringList names;
    for (const auto &n : stateNames())
        names << QRegularExpression::escape(n.second);
    const QRegularExpression line(QStringLiteral("^  (\\S+)  (.+): (%1)( \\(may cut the link\\))?$").arg(names.join('|')));
    const QStringList lines = out.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("journal:"));
    if (start < 0) {
        *problem = QStringLiteral("no journal");
        return entries;
    }
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (l.startsWith(QLatin1String("never sent, among the settings that can cut the link: ")))
            *neverSentCutting = l.mid(l.indexOf(QLatin1String(": ")) + 2);
        else if (l.startsWith(QLatin1String("never sent: ")))
            *neverSent = l.mid(12);
        else if (l.startsWith(QLatin1String("  "))) {
            const QRegularExpressionMatch m = line.match(l);
            if (!m.hasMatch()) {
                *problem = QStringLiteral("not a journal line: \"%1\"").arg(l);
                return entries;
            }
            QString key;
            for (const auto &n : stateNames())
                if (n.second == m.captured(3))
                    key = n.first;
            entries.append({m.captured(1).toLatin1(), m.captured(2), key, !m.captured(4).isEmpty(), {}});
        }
    }
    return entries;
}

// What the journal says, held against what the simulator logged on the
// program's link since `from`: empty when they agree, else the first
// disagreement.
QString disagreement(SimProcess &sim, Link link, int from, const QList<Entry> &journal)
{
    QList<QByteArray> journalled;
    for (const Entry &e : journal) {
        journalled << e.command;
        const int rx = requestIndex(sim, link, e.command, from);
        if (e.state == QLatin1String("not_sent")) {
            if (rx >= 0)
                return QStringLiteral("%1 is journalled as not sent, but the gateway got it").arg(QLatin1String(e.command));
            continue;
        }
        if (rx < 0)
            return QStringLiteral("%1 is journalled as %2, but it never reached the gateway").arg(QLatin1String(e.command), e.state);
        if (e.state == QLatin1String("sent_no_answer"))
            continue;
        const QByteArray reply = loggedReply(sim, rx);
        if (reply.isEmpty())
            return QStringLiteral("%1 is journalled as %2, but the gateway never answered it").arg(QLatin1String(e.command), e.state);
        if (e.acknowledgement && *e.acknowledgement != QString::fromLatin1(reply))
            return QStringLiteral("%1's acknowledgement is journalled as \"%2\", but the gateway answered \"%3\"")
                .arg(QLatin1String(e.command), *e.acknowledgement, QString::fromLatin1(reply));
        const bool ignored = sim.note(rx).contains(QLatin1String("not taken"));
        if (e.state == QLatin1String("taken") && ignored)
            return QStringLiteral("%1 is journalled as taken, but the gateway kept its old value").arg(QLatin1String(e.command));
        if (e.state == QLatin1String("not_taken") && !ignored)
            return QStringLiteral("%1 is journalled as not taken, but the gateway took it").arg(QLatin1String(e.command));
    }
    for (const QByteArray &s : settingsSince(sim, link, from))
        if (!journalled.contains(s))
            return QStringLiteral("the gateway got %1, which the journal leaves out").arg(QLatin1String(s));
    return {};
}

// "taken 12, not_taken 8" for a journal.
QString stateCounts(const QList<Entry> &journal)
{
    QStringList out;
    for (const auto &n : stateNames()) {
        const auto count = std::count_if(journal.begin(), journal.end(), [&](const Entry &e) { return e.state == n.first; });
        if (count > 0)
            out << QStringLiteral("%1 %2").arg(n.first).arg(count);
    }
    return out.join(QStringLiteral(", "));
}

// The "never sent" lines the journal's entries call for.
void expectedNeverSent(const QList<Entry> &journal, QString *names, QString *cutting)
{
    QStringList all, cut;
    for (const Entry &e : journal)
        if (e.state == QLatin1String("not_sent")) {
            all << e.what;
            if (e.mayCutLink)
                cut << e.what;
        }
    *names = all.join(QStringLiteral(", "));
    *cutting = cut.join(QStringLiteral(", "));
}

// The settings of a restore of an 8-channel backup onto a default gateway,
// in the order they go out: every channel's HART parameters `hart` and
// flow-unit switch `flow`, the system settings of a default gateway, and
// last those that can cut the link (the mode; over the serial port the
// RS485 settings too, after the mode).
QList<QByteArray> restorePlan(Link link, const char *hart, int flow)
{
    QList<QByteArray> plan{"QQS#BE1:01,01,01,01,01,01,01,01,00,00,00,00,00,00,00,00#"};
    for (int ch = 1; ch <= 8; ++ch)
        plan << QStringLiteral("QQS#HA%1:%2#").arg(ch, 2, 10, QLatin1Char('0')).arg(QLatin1String(hart)).toLatin1()
             << QStringLiteral("QQS#FMW%1:%2#").arg(ch, 2, 10, QLatin1Char('0')).arg(flow).toLatin1();
    if (link == Link::Serial)
        plan << "QQS#ADR:001#" << "QQS#MD:0#" << "QQS#BA:300#";
    else
        plan << "QQS#ADR:001#" << "QQS#BA:300#" << "QQS#MD:0#";
    return plan;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList simArgs(const QString &spaced)
{
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestCliTrust : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // files written whole or not at all
    void backupDestination_data();
    void backupDestination();
    void backupUnderFileSizeLimit_data();
    void backupUnderFileSizeLimit();
    void traceThatCannotBeWritten_data();
    void traceThatCannotBeWritten();

    // the exit status tells the whole truth
    void scan_data();
    void scan();

    // a journal for every change
    void journal_data();
    void journal();
    void journalOnSignal_data();
    void journalOnSignal();

    // slow replies
    void slowReplies_data();
    void slowReplies();
    void verySlowRepliesWithALongTimeout();

    // restore does what it says
    void dryRunRefusesWhatTheRealRunRefuses_data();
    void dryRunRefusesWhatTheRealRunRefuses();
    void restoreOfSomeChannels_data();
    void restoreOfSomeChannels();

    // small ones
    void channelTheGatewayLacks_data();
    void channelTheGatewayLacks();
    void backupFileOverTheSizeLimit();
    void stopBits_data();
    void stopBits();

private:
    QTemporaryDir dir_;
    QString defaults_;   // a backup of a default 8-channel gateway
    QString channels32_; // a backup of a default 32-channel gateway
    QString changed_;    // an 8-channel backup whose HART parameters are 0049123 and flow switches 1
};

void TestCliTrust::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
    QVERIFY(dir_.isValid());
    defaults_ = dir_.filePath(QStringLiteral("defaults.json"));
    channels32_ = dir_.filePath(QStringLiteral("channels32.json"));
    changed_ = dir_.filePath(QStringLiteral("changed.json"));
    SimProcess eight({});
    SimProcess big(simArgs(QStringLiteral("--channels 32")));
    SimProcess other({});
    QVERIFY(eight.isReady() && big.isReady() && other.isReady());
    QList<QByteArray> changes;
    for (int ch = 1; ch <= 8; ++ch)
        changes << QStringLiteral("QQS#HA%1:0049123#").arg(ch, 2, 10, QLatin1Char('0')).toLatin1()
                << QStringLiteral("QQS#FMW%1:1#").arg(ch, 2, 10, QLatin1Char('0')).toLatin1();
    QVERIFY(setGateway(other, changes));
    const QList<CliRun> r = runTogether({linkArgs(eight, Link::Tcp) + QStringList{"backup", defaults_},
                                         linkArgs(big, Link::Tcp) + QStringList{"backup", channels32_},
                                         linkArgs(other, Link::Tcp) + QStringList{"backup", changed_}},
                                        20000);
    for (const CliRun &run : r)
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
}

// ---- files written whole or not at all ----

void TestCliTrust::backupDestination_data()
{
    QTest::addColumn<QString>("path");    // "@FIFO" and "@DIR" are made in a fresh folder
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("a device") << "/dev/full" << "/dev/full is a device, not a file";
    QTest::newRow("a FIFO") << "@FIFO" << "@FIFO is a FIFO, not a file";
    QTest::newRow("a directory") << "@DIR" << "@DIR is a directory";
    QTest::newRow("a missing folder") << "@DIR/none/b.json" << "@DIR/none/b.json its folder @DIR/none does not exist";
    QTest::newRow("standard output") << "-" << "";
}

void TestCliTrust::backupDestination()
{
    // A destination that cannot take a file written whole is refused before
    // the link opens: the gateway hears nothing. "-" is standard output.
    QFETCH(QString, path);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    path.replace(QLatin1String("@FIFO"), fifo).replace(QLatin1String("@DIR"), folder.path());
    refusal.replace(QLatin1String("@FIFO"), fifo).replace(QLatin1String("@DIR"), folder.path());
    SimProcess sim({});
    QVERIFY(sim.isReady());
    const int from = quietMark(sim);
    const CliRun r = runCli(linkArgs(sim, Link::Tcp) + QStringList{"backup", path}, 10000);
    QString what;
    if (!refusal.isEmpty()) {
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: %1\n").arg(refusal));
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(!anythingReached(sim, from, &what), qPrintable(what));
        return;
    }
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.json().value(QLatin1String("format")).toString(), QStringLiteral("kr400m-config"));
    QCOMPARE(r.json().value(QLatin1String("channels")).toInt(), 8);
}

void TestCliTrust::backupUnderFileSizeLimit_data()
{
    QTest::addColumn<QString>("to");      // "file", "standard output" or the path standard output goes to
    QTest::addColumn<QString>("message"); // on standard error; FILE stands for the backup's path
    const QString tooLarge = systemReason(EFBIG);
    QTest::newRow("a file") << "file"
                            << QStringLiteral("FILE: %1; nothing was written (an earlier file of that name is unchanged)")
                                   .arg(tooLarge);
    QTest::newRow("standard output into a file")
        << "standard output" << QStringLiteral("standard output: %1; what was printed is incomplete").arg(tooLarge);
    QTest::newRow("standard output into a full device")
        << "/dev/full" << QStringLiteral("standard output: %1; what was printed is incomplete").arg(systemReason(ENOSPC));
}

void TestCliTrust::backupUnderFileSizeLimit()
{
    // A backup of 8 channels is about 4 KiB; the limit lets 2 KiB through.
    QFETCH(QString, to);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("plant.json"));
    SimProcess sim({});
    QVERIFY(sim.isReady());
    CliRun r;
    if (to == QLatin1String("file")) {
        // An earlier good backup of that name, made without a limit.
        const CliRun good = runCli(linkArgs(sim, Link::Tcp) + QStringList{"backup", file});
        QVERIFY2(good.exitCode == 0, qPrintable(good.describe()));
        const QByteArray before = readFile(file);
        QVERIFY(before.size() > 2048);
        r = runLimited(linkArgs(sim, Link::Tcp) + QStringList{"backup", file}, 2);
        QCOMPARE(readFile(file), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("plant.json")}); // no temporary file left
        QVERIFY2(!r.out.contains("written"), qPrintable(r.describe()));
    } else {
        const QString output = to == QLatin1String("standard output") ? file : to;
        r = runLimited(linkArgs(sim, Link::Tcp) + QStringList{"backup", "-"}, 2, output);
    }
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: %1\n").arg(QString(message).replace(QLatin1String("FILE"), file)));
}

void TestCliTrust::traceThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("trace"); // TRACE: a file in a fresh folder
    QTest::addColumn<int>("limitKiB");  // 0: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("a full device") << "/dev/full" << 0 << systemReason(ENOSPC);
    QTest::newRow("a file-size limit") << "TRACE" << 1 << systemReason(EFBIG);
}

void TestCliTrust::traceThatCannotBeWritten()
{
    // A scan that every channel answers, with a record that could not be
    // kept: the failure is said once when it happens and once at the end,
    // and the status is not 0.
    QFETCH(QString, trace);
    QFETCH(int, limitKiB);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    trace.replace(QLatin1String("TRACE"), folder.filePath(QStringLiteral("trace.txt")));
    SimProcess sim({});
    QVERIFY(sim.isReady());
    const QStringList args = linkArgs(sim, Link::Serial) + QStringList{"--trace", trace, "scan"};
    const CliRun r = limitKiB > 0 ? runLimited(args, limitKiB) : runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.out.endsWith("8 of 8 channels answered\n"), qPrintable(r.describe()));
    QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: --trace: %1: %2; the record is incomplete from here on\n"
                                         "kr400m-cli: --trace: %1: %2\n")
                              .arg(trace, reason));
    if (limitKiB > 0)
        QCOMPARE(QFileInfo(trace).size(), qint64(limitKiB) * 1024);
}

// ---- the exit status tells the whole truth ----

void TestCliTrust::scan_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("rows");    // per channel: A answered, N no answer, L not read: link lost
    QTest::addColumn<QString>("failure"); // the message of a lost link; empty: "N of 8 channels answered"
    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        QTest::addRow("%s, every channel answers", l) << link << "" << QStringList{} << "AAAAAAAA" << "";
        // The gateway hangs after channel 6's command 3 (request 1 + 6 x 3:
        // commands 0, 13 and 3 per channel).
        QTest::addRow("%s, gateway stalls after channel 6", l)
            << link << "--stall-after 19" << QStringList{"--timeout", "300"} << "AAAAAANN" << "";
        // The link is cut after channel 3's command 0 (request 1 + 2 x 3 + 1).
        QTest::addRow("%s, link cut at channel 3", l)
            << link << "--drop-after 8" << QStringList{"--timeout", "1000"} << "AALLLLLL"
            << "HART command 13 on channel 3"; // "was not sent", or sent as the link went
    }
    QTest::newRow("tcp, no instrument answers one preamble")
        << Link::Tcp << "" << QStringList{"--timeout", "200", "--preambles", "1"} << "NNNNNNNN" << "";
}

void TestCliTrust::scan()
{
    QFETCH(Link, link);
    QFETCH(QString, simulator);
    QFETCH(QStringList, options);
    QFETCH(QString, rows);
    QFETCH(QString, failure);
    const int answered = int(rows.count(QLatin1Char('A')));
    const int expectedStatus = answered == 8 ? 0 : 1;
    for (const bool json : {false, true}) {
        SimProcess sim(simArgs(simulator)); // a cut or stalled pseudo-terminal stays so
        QVERIFY(sim.isReady());
        const int from = quietMark(sim);
        const CliRun r = runCli(linkArgs(sim, link) + options + (json ? QStringList{"--json"} : QStringList{}) + QStringList{"scan"});
        QVERIFY2(r.exitCode == expectedStatus, qPrintable(r.describe()));
        // One message on standard error: the lost link, or how many answered.
        const QStringList errors = r.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (failure.isEmpty() && expectedStatus == 0)
            QCOMPARE(errors, QStringList());
        else if (failure.isEmpty())
            QCOMPARE(errors, QStringList{QStringLiteral("kr400m-cli: %1 of 8 channels answered").arg(answered)});
        else
            QVERIFY2(errors.size() == 1 && errors[0].contains(failure), qPrintable(r.describe()));
        // Nothing more is tried once the link is gone.
        if (!failure.isEmpty()) {
            quietMark(sim);
            QCOMPARE(requestsSince(sim, link, from).size(), 8);
        }
        if (json) {
            QString error;
            const QJsonObject doc = r.json(&error);
            QVERIFY2(error.isEmpty(), qPrintable(r.describe()));
            QCOMPARE(doc.value(QLatin1String("answered")).toInt(-1), answered);
            const QJsonArray got = doc.value(QLatin1String("rows")).toArray();
            QCOMPARE(got.size(), 8);
            for (int i = 0; i < 8; ++i) {
                const QString status = got[i].toObject().value(QLatin1String("result")).toString();
                const QString expected = rows[i] == QLatin1Char('A')   ? QStringLiteral("answered")
                                         : rows[i] == QLatin1Char('N') ? QStringLiteral("no_answer")
                                                                       : QStringLiteral("link_lost");
                QVERIFY2(status == expected && got[i].toObject().value(QLatin1String("channel")).toInt() == i + 1,
                         qPrintable(QStringLiteral("channel %1: %2\n%3").arg(i + 1).arg(status, r.describe())));
            }
        } else {
            const QStringList lines = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 1 + 8 + 1);
            QCOMPARE(lines.last(), QStringLiteral("%1 of 8 channels answered").arg(answered));
            for (int i = 0; i < 8; ++i) {
                const QString line = lines[1 + i];
                const QString start = QStringLiteral("%1  ").arg(i + 1, 2);
                const bool ok = rows[i] == QLatin1Char('A')   ? line.startsWith(start) && line.count(QLatin1Char('.')) >= 4
                                : rows[i] == QLatin1Char('N') ? line == start + QLatin1String("no answer")
                                                              : line == start + QLatin1String("not read: link lost");
                QVERIFY2(ok, qPrintable(line + QLatin1Char('\n') + r.describe()));
            }
        }
    }
}

// ---- a journal for every change ----

void TestCliTrust::journal_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("states");  // the journal's states, counted
    QTest::addColumn<QString>("message"); // standard error contains it ("" for none)

    // The changed backup onto a default gateway: every setting but the system's changes a value.
    // Before its settings it asks the channel count, each channel's instrument
    // (commands 0 and 13, and 20 on the HART 7 channels 2, 4, 5 and 7: 20
    // requests) and the channel types: the third setting is request 25.
    const QStringList restore{"restore", "CHANGED"};
    QTest::newRow("restore, tcp, done") << Link::Tcp << "" << restore << 0 << "taken 20"
                                        << "now sending the settings that can cut the link in use: communication mode";
    QTest::newRow("restore, serial, HART parameters not taken")
        << Link::Serial << "--ignore-setting HA" << restore << 1 << "not_taken 8, taken 12" << "value(s) read back differ";
    QTest::newRow("restore, tcp, link cut after 3 settings")
        << Link::Tcp << "--drop-after 25" << restore << 1 << "not_sent 17, acknowledged 3"
        << "QQS#HA02:0049123# was not sent: not connected: the gateway closed the connection";
    QTest::newRow("restore, serial, link cut after 3 settings")
        << Link::Serial << "--drop-after 25" << restore << 1 << "not_sent 17, acknowledged 3" << "QQS#HA02:0049123#";
    QTest::newRow("restore, tcp, gateway stalls after 3 settings")
        << Link::Tcp << "--stall-after 25" << restore << 1 << "not_sent 16, sent_no_answer 1, acknowledged 3"
        << "no answer to QQS#HA02:0049123# within 300 ms";
    QTest::newRow("restore, serial, gateway stalls after 3 settings")
        << Link::Serial << "--stall-after 25" << restore << 1 << "not_sent 16, sent_no_answer 1, acknowledged 3"
        << "no answer to QQS#HA02:0049123# within 300 ms";

    const QStringList address{"set", "address", "9"};
    QTest::newRow("set address, serial, done") << Link::Serial << "" << address << 0 << "taken 1" << "";
    QTest::newRow("set address, tcp, not taken")
        << Link::Tcp << "--ignore-setting ADR" << address << 1 << "not_taken 1" << "reports modbus address 001";
    // The acknowledgement comes, then the gateway closes: it counts.
    QTest::newRow("set address, tcp, acknowledged, then the link is cut")
        << Link::Tcp << "--drop-after 1" << address << 1 << "acknowledged 1" << "QQQ#QX1# was not sent";
    QTest::newRow("set address, serial, acknowledged, then the link is cut")
        << Link::Serial << "--drop-after 1" << address << 1 << "acknowledged 1" << "QQQ#QX1#";
    QTest::newRow("set address, serial, acknowledged, then the gateway stalls")
        << Link::Serial << "--stall-after 1" << address << 1 << "acknowledged 1" << "no answer to QQQ#QX1# within 300 ms";
    QTest::newRow("set address, tcp, no answer")
        << Link::Tcp << "--silent" << address << 1 << "sent_no_answer 1" << "no answer to QQS#ADR:009# within 300 ms";

    const QStringList hart{"set", "hart", "3", "--leader", "8"};
    QTest::newRow("set hart, tcp, not taken")
        << Link::Tcp << "--ignore-setting HA" << hart << 1 << "not_taken 1" << "was acknowledged";
    // Stalls after the channel count and channel 3's current values.
    QTest::newRow("set hart, serial, gateway stalls after the current values")
        << Link::Serial << "--stall-after 2" << hart << 1 << "sent_no_answer 1" << "no answer to QQS#HA03:1018003#";

    const QStringList reset{"reset", "--yes"};
    QTest::newRow("reset, tcp, done") << Link::Tcp << "" << reset << 0 << "taken 1" << "";
    QTest::newRow("reset, serial, acknowledged, then the link is cut")
        << Link::Serial << "--drop-after 1" << reset << 1 << "acknowledged 1" << "QQQ#QX1#";
    QTest::newRow("reset, tcp, no answer")
        << Link::Tcp << "--silent" << reset << 1 << "sent_no_answer 1" << "no answer to QQS#RESET# within 300 ms";
}

void TestCliTrust::journal()
{
    // Each run, as text and as JSON, on a fresh simulator: the journal is
    // printed whatever the ending, counts the states expected, and agrees
    // with the simulator's log.
    QFETCH(Link, link);
    QFETCH(QString, simulator);
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(QString, states);
    QFETCH(QString, message);
    command.replaceInStrings(QStringLiteral("CHANGED"), changed_);
    for (const bool json : {false, true}) {
        SimProcess sim(simArgs(simulator));
        QVERIFY(sim.isReady());
        const int from = quietMark(sim);
        const CliRun r = runCli(linkArgs(sim, link) + QStringList{"--timeout", "300"}
                                + (json ? QStringList{"--json"} : QStringList{}) + command);
        quietMark(sim);
        QVERIFY2(r.exitCode == status, qPrintable(r.describe()));
        if (message.isEmpty())
            QVERIFY2(r.err.isEmpty(), qPrintable(r.describe()));
        else
            QVERIFY2(r.errText().contains(message), qPrintable(r.describe()));
        QList<Entry> journal;
        if (json) {
            QString error;
            const QJsonObject doc = r.json(&error);
            QVERIFY2(error.isEmpty(), qPrintable(r.describe())); // one whole document
            journal = journalOfJson(doc);
            if (status != 0)
                QVERIFY2(doc.value(QLatin1String("completed")).toBool(true) == false
                             || doc.value(QLatin1String("matched")).toBool(true) == false
                             || doc.value(QLatin1String("taken")).toBool(true) == false,
                         qPrintable(r.describe()));
        } else {
            QString never, neverCutting, problem;
            journal = journalOfText(r.outText(), &never, &neverCutting, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem + QLatin1Char('\n') + r.describe()));
            QString expectedNever, expectedCutting;
            expectedNeverSent(journal, &expectedNever, &expectedCutting);
            QCOMPARE(never, expectedNever);
            QCOMPARE(neverCutting, expectedCutting);
        }
        QCOMPARE(stateCounts(journal), states);
        if (command[0] == QLatin1String("restore")) {
            QList<QByteArray> planned;
            for (const Entry &e : journal)
                planned << e.command;
            QCOMPARE(planned, restorePlan(link, "0049123", 1));
            // The mode, and over the serial port the RS485 settings, can cut the link.
            for (const Entry &e : journal)
                QCOMPARE(e.mayCutLink, e.command.startsWith("QQS#MD:") || (link == Link::Serial && e.command.startsWith("QQS#BA:")));
        }
        const QString wrong = disagreement(sim, link, from, journal);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QLatin1Char('\n') + r.describe() + QLatin1Char('\n') + sim.logText()));
    }
}

void TestCliTrust::journalOnSignal_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("json");
    QTest::newRow("SIGINT, tcp, text") << Link::Tcp << int(SIGINT) << false;
    QTest::newRow("SIGTERM, serial, json") << Link::Serial << int(SIGTERM) << true;
    QTest::newRow("SIGHUP, tcp, json") << Link::Tcp << int(SIGHUP) << true;
    QTest::newRow("SIGHUP, serial, text") << Link::Serial << int(SIGHUP) << false;
}

void TestCliTrust::journalOnSignal()
{
    // A restore against a slowed gateway is ended by a signal while its
    // third setting is under way: it reports its journal, ends with 128 plus
    // the signal's number, and the journal agrees with the simulator's log.
    QFETCH(Link, link);
    QFETCH(int, signal);
    QFETCH(bool, json);
    SimProcess sim(simArgs(QStringLiteral("--split-ms 200")));
    QVERIFY(sim.isReady());
    const int from = quietMark(sim);
    QProcess p;
    p.setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
    const QStringList args = linkArgs(sim, link) + (json ? QStringList{"--json"} : QStringList{}) + QStringList{"restore", defaults_};
    p.setArguments(args);
    p.start();
    QVERIFY(p.waitForStarted(5000));
    QVERIFY2(sim.waitRequest(logKind(link), "QQS#FMW01:0#", from, 10000) >= 0, qPrintable(sim.logText()));
    QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
    const CliRun r = finish(p, args, 10000);
    quietMark(sim);
    QVERIFY2(r.exitCode == 128 + signal, qPrintable(r.describe()));
    QVERIFY2(r.errText().endsWith(QStringLiteral("kr400m-cli: ended by signal %1\n").arg(signal)), qPrintable(r.describe()));
    QList<Entry> journal;
    if (json) {
        QString error;
        const QJsonObject doc = r.json(&error);
        QVERIFY2(error.isEmpty(), qPrintable(r.describe()));
        QCOMPARE(doc.value(QLatin1String("completed")).toBool(true), false);
        journal = journalOfJson(doc);
    } else {
        QString never, neverCutting, problem, expectedNever, expectedCutting;
        journal = journalOfText(r.outText(), &never, &neverCutting, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QLatin1Char('\n') + r.describe()));
        expectedNeverSent(journal, &expectedNever, &expectedCutting);
        QCOMPARE(never, expectedNever);
        QCOMPARE(neverCutting, expectedCutting);
        QVERIFY(!neverCutting.isEmpty()); // the mode at least was never sent
    }
    QList<QByteArray> planned;
    for (const Entry &e : journal)
        planned << e.command;
    QCOMPARE(planned, restorePlan(link, "1015003", 0));
    QVERIFY2(journal.first().state == QLatin1String("acknowledged") && journal.last().state == QLatin1String("not_sent"),
             qPrintable(r.describe()));
    const QString wrong = disagreement(sim, link, from, journal);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QLatin1Char('\n') + r.describe() + QLatin1Char('\n') + sim.logText()));
}

// ---- slow replies are waited for ----

namespace {

// The commands that must go through against a slow gateway, and how their
// output shows they did.
struct SlowCase {
    const char *row;
    QStringList args; // BACKUP: a fresh file; DEFAULTS: the backup of a default gateway
    QStringList shows;
};

const QList<SlowCase> &slowCases()
{
    static const QList<SlowCase> cases = {
        {"channels", {"channels"}, {"8 channels\n"}},
        {"system", {"system"}, {"modbus address:  0", "rs485:           9600 baud"}},
        {"hart-params", {"hart-params", "3"}, {"channel:          3\n", "comm count:       003"}},
        {"identify", {"identify", "2"}, {"channel 2: manufacturer ID 42, device type 27"}},
        {"read", {"read", "4"}, {"channel 4: manufacturer ID 55", "  PV  ", "  SV  ", "  TV  ", "  QV  "}},
        {"set address", {"set", "address", "9"}, {"sent:             QQS#ADR:009#\nacknowledgement:  QQS#OK ADR:009#\n"}},
        {"set hart", {"set", "hart", "3", "--leader", "8"}, {"acknowledgement:  QQS#OK HA03:1018003#\n", "(taken)"}},
        {"backup", {"backup", "BACKUP"}, {"backup of 8 channels from "}},
        {"restore", {"restore", "DEFAULTS", "--channels", "2", "--system"},
         {"QQS#HA02:1015003# -> QQS#OK HA02:1015003#\n", "QQS#MD:0# -> QQS#OK MD:0#\n",
          "every value read back matches"}},
    };
    return cases;
}

} // namespace

void TestCliTrust::slowReplies_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("shows");
    for (Link link : {Link::Serial, Link::Tcp})
        for (const SlowCase &c : slowCases())
            QTest::addRow("%s, %s", linkName(link), c.row) << link << c.args << c.shows;
}

void TestCliTrust::slowReplies()
{
    // Every reply in two blocks 150 ms apart, longer than the pause that
    // may end an acknowledgement: each is still taken whole, and the
    // command succeeds at the default timeout.
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    QFETCH(QStringList, shows);
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("slow.json"));
    args.replaceInStrings(QStringLiteral("BACKUP"), backup).replaceInStrings(QStringLiteral("DEFAULTS"), defaults_);
    SimProcess sim(simArgs(QStringLiteral("--split-ms 150")));
    QVERIFY(sim.isReady());
    const CliRun r = runCli(linkArgs(sim, link) + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    for (const QString &s : shows)
        QVERIFY2(r.outText().contains(s), qPrintable(s + QLatin1Char('\n') + r.describe()));
    if (args[0] == QLatin1String("backup"))
        QCOMPARE(QJsonDocument::fromJson(readFile(backup)).object().value(QLatin1String("channels")).toInt(), 8);
}

void TestCliTrust::verySlowRepliesWithALongTimeout()
{
    // Replies in two blocks a second apart, waited for with --timeout 5000:
    // every command goes through. The commands run at once, each on its own
    // connection, so the test takes as long as the longest of them.
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("slow.json"));
    SimProcess sim(simArgs(QStringLiteral("--split-ms 1000")));
    QVERIFY(sim.isReady());
    QList<QStringList> runs;
    for (const SlowCase &c : slowCases()) {
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("BACKUP"), backup).replaceInStrings(QStringLiteral("DEFAULTS"), defaults_);
        runs << linkArgs(sim, Link::Tcp) + QStringList{"--timeout", "5000"} + args;
    }
    // The restore writes the Modbus address that set address changes at the
    // same time: it goes to a gateway of its own.
    SimProcess restoreTarget(simArgs(QStringLiteral("--split-ms 1000")));
    QVERIFY(restoreTarget.isReady());
    runs.last() = linkArgs(restoreTarget, Link::Tcp) + QStringList{"--timeout", "5000"} + runs.last().mid(2);
    const QList<CliRun> results = runTogether(runs, 60000);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const CliRun &r = results[i];
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        for (const QString &s : slowCases()[i].shows)
            QVERIFY2(r.outText().contains(s), qPrintable(s + QLatin1Char('\n') + r.describe()));
    }
    QVERIFY(readFile(backup).contains("\"kr400m-config\""));
}

// ---- restore does what it says ----

void TestCliTrust::dryRunRefusesWhatTheRealRunRefuses_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("more channels than the gateway")
        << QStringList{} << "holds 32 channels but the gateway has 16: name the channels to write with --channels";
    QTest::newRow("a channel the gateway lacks")
        << QStringList{"--channels", "1-20"} << "--channels: the gateway has no channel 17 (it has 16)";
    QTest::newRow("the channels the gateway has") << QStringList{"--channels", "1-16", "--system"} << "";
    QTest::newRow("one channel of a group") << QStringList{"--channels", "2"} << "";
}

void TestCliTrust::dryRunRefusesWhatTheRealRunRefuses()
{
    // A 32-channel backup against a 16-channel gateway whose channel types
    // differ from the file's. The dry run reads the gateway, sends no
    // setting, and refuses what the real run refuses with the same words;
    // what it would send is what the real run then sends.
    QFETCH(QStringList, options);
    QFETCH(QString, refusal);
    SimProcess sim(simArgs(QStringLiteral("--channels 16")));
    QVERIFY(sim.isReady());
    QVERIFY(setGateway(sim, {"QQS#BE1:22,21,20,19,18,17,16,15,14,13,12,11,10,09,08,07#"}));
    const QStringList link = linkArgs(sim, Link::Tcp);

    int from = quietMark(sim);
    const CliRun dry = runCli(link + QStringList{"--json", "restore", channels32_, "--dry-run"} + options);
    quietMark(sim);
    const QList<QByteArray> dryRequests = requestsSince(sim, Link::Tcp, from);
    QVERIFY2(dryRequests.contains("QQQ#QV#"), qPrintable(sim.logText())); // the gateway was read
    QCOMPARE(settingsSince(sim, Link::Tcp, from), QList<QByteArray>());

    from = quietMark(sim);
    const CliRun real = runCli(link + QStringList{"--json", "restore", channels32_} + options);
    quietMark(sim);
    const QList<QByteArray> sent = settingsSince(sim, Link::Tcp, from);

    if (!refusal.isEmpty()) {
        QCOMPARE(dry.exitCode, 2);
        QCOMPARE(real.exitCode, 2);
        QVERIFY2(dry.errText().contains(refusal), qPrintable(dry.describe()));
        // The same words, but for the command line the message suggests.
        QCOMPARE(QString(dry.errText()).replace(QLatin1String(" --dry-run"), QString()), real.errText());
        QCOMPARE(sent, QList<QByteArray>());
        if (!options.isEmpty())
            return;
        // The command line suggested is exact: run as it stands, it goes through.
        const QStringList lines = dry.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString prefix = QStringLiteral("  kr400m-cli ");
        QVERIFY2(lines.last().startsWith(prefix), qPrintable(dry.describe()));
        const QStringList suggested = lines.last().mid(prefix.size()).split(QLatin1Char(' '));
        QCOMPARE(suggested.mid(suggested.size() - 3), (QStringList{"--channels", "1-16", "--system"}));
        from = quietMark(sim);
        const CliRun again = runCli(suggested);
        QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
        QCOMPARE(again.json().value(QLatin1String("checked")).toBool(), true);
        QCOMPARE(again.json().value(QLatin1String("would_send")).toArray().size(), 1 + 2 * 16 + 3);
        quietMark(sim);
        QCOMPARE(settingsSince(sim, Link::Tcp, from), QList<QByteArray>());
        // Without a link the plan is shown, and said to be unchecked.
        const CliRun offline = runCli(QStringList{"--json", "restore", channels32_, "--dry-run"});
        QVERIFY2(offline.exitCode == 0, qPrintable(offline.describe()));
        QCOMPARE(offline.json().value(QLatin1String("checked")).toBool(true), false);
        QVERIFY2(offline.json().value(QLatin1String("note")).toString().contains(QLatin1String("not checked against a gateway")),
                 qPrintable(offline.describe()));
        return;
    }
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.describe()));
    QVERIFY2(real.exitCode == 0, qPrintable(real.describe()));
    QCOMPARE(dry.json().value(QLatin1String("checked")).toBool(), true);
    QList<QByteArray> wouldSend;
    for (const QJsonValue &v : dry.json().value(QLatin1String("would_send")).toArray())
        wouldSend << v.toObject().value(QLatin1String("command")).toString().toLatin1();
    QCOMPARE(wouldSend, sent);
    QVERIFY(!sent.isEmpty());
}

void TestCliTrust::restoreOfSomeChannels_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("settings");
    // The file's channel 2: type 05, HART 0049123, flow switch 1; its
    // system: address 042, mode 3, 19200 baud, even parity. The gateway's
    // other channels keep their own types (22, 03, 04, ...).
    const QList<QByteArray> channel2{"QQS#BE1:22,05,03,04,05,06,07,08,09,10,11,12,13,14,15,16#", "QQS#HA02:0049123#",
                                     "QQS#FMW02:1#"};
    QTest::newRow("--channels 2") << QStringList{"--channels", "2"} << channel2;
    // Over TCP the RS485 settings cannot cut the link; the mode goes last.
    QTest::newRow("--channels 2 --system") << QStringList{"--channels", "2", "--system"}
                                           << channel2 + QList<QByteArray>{"QQS#ADR:042#", "QQS#BA:420#", "QQS#MD:3#"};
}

void TestCliTrust::restoreOfSomeChannels()
{
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, settings);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("source.json"));
    SimProcess source({});
    SimProcess target({});
    QVERIFY(source.isReady() && target.isReady());
    QVERIFY(setGateway(source, {"QQS#ADR:042#", "QQS#BA:420#", "QQS#MD:3#", "QQS#HA02:0049123#", "QQS#FMW02:1#",
                                "QQS#HA03:0069999#", "QQS#BE1:09,05,09,09,09,09,09,09,09,09,09,09,09,09,09,09#"}));
    QVERIFY(setGateway(target, {"QQS#BE1:22,01,03,04,05,06,07,08,09,10,11,12,13,14,15,16#"}));
    QCOMPARE(runCli(linkArgs(source, Link::Tcp) + QStringList{"backup", file}).exitCode, 0);
    const QString before = folder.filePath(QStringLiteral("before.json")), after = folder.filePath(QStringLiteral("after.json"));
    QCOMPARE(runCli(linkArgs(target, Link::Tcp) + QStringList{"backup", before}).exitCode, 0);

    const int from = quietMark(target);
    const CliRun r = runCli(linkArgs(target, Link::Tcp) + QStringList{"restore", file} + options);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    quietMark(target);
    QCOMPARE(settingsSince(target, Link::Tcp, from), settings);

    // Read back: channel 2 (and with --system the system settings) are the
    // file's, everything else is as it was.
    QCOMPARE(runCli(linkArgs(target, Link::Tcp) + QStringList{"backup", after}).exitCode, 0);
    QJsonObject was = QJsonDocument::fromJson(readFile(before)).object(), now = QJsonDocument::fromJson(readFile(after)).object();
    const QJsonObject want = QJsonDocument::fromJson(readFile(file)).object();
    for (QJsonObject *o : {&was, &now})
        for (const char *key : {"time", "link"})
            o->remove(QLatin1String(key));
    const bool system = options.contains(QStringLiteral("--system"));
    QCOMPARE(now.value(QLatin1String("system")), (system ? want : was).value(QLatin1String("system")));
    const QJsonArray wasHart = was.value(QLatin1String("hart")).toArray(), nowHart = now.value(QLatin1String("hart")).toArray();
    const QJsonArray wantHart = want.value(QLatin1String("hart")).toArray();
    for (int i = 0; i < 8; ++i)
        QCOMPARE(nowHart[i], (i == 1 ? wantHart : wasHart)[i]);
    const QJsonArray wasTypes = was.value(QLatin1String("types")).toArray(), nowTypes = now.value(QLatin1String("types")).toArray();
    const QJsonArray wantTypes = want.value(QLatin1String("types")).toArray();
    for (int i = 0; i < 8; ++i)
        QCOMPARE(nowTypes[i], (i == 1 ? wantTypes : wasTypes)[i]);
}

// ---- small ones ----

void TestCliTrust::channelTheGatewayLacks_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliTrust::channelTheGatewayLacks()
{
    // set type writes a group of sixteen, so a channel beyond the gateway's
    // count would go out unnoticed; it is refused, as for every per-channel
    // command, and no setting is sent.
    QFETCH(Link, link);
    SimProcess sim({});
    QVERIFY(sim.isReady());
    const int from = quietMark(sim);
    const CliRun r = runCli(linkArgs(sim, link) + QStringList{"set", "type", "9", "3"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: channel 9: the gateway has 8 channels\n"));
    quietMark(sim);
    QCOMPARE(settingsSince(sim, link, from), QList<QByteArray>());
}

void TestCliTrust::backupFileOverTheSizeLimit()
{
    // 50 MB, far over the 16 MiB a backup may hold: refused with that limit
    // named, before the link opens.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("huge.json"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(50'000'000));
    f.close();
    SimProcess sim({});
    QVERIFY(sim.isReady());
    const int from = quietMark(sim);
    const CliRun r = runCli(linkArgs(sim, Link::Tcp) + QStringList{"restore", file});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: %1 is larger than 16 MiB, the most a backup file may hold\n").arg(file));
    QString what;
    QVERIFY2(!anythingReached(sim, from, &what), qPrintable(what));
}

void TestCliTrust::stopBits_data()
{
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The simulator answers on the pseudo-terminal only at its own line settings.
    QTest::newRow("serial, gateway at 2 stop bits") << "--rs485 9600,none,2" << Link::Serial << 0 << "";
    QTest::newRow("serial, gateway at 1 stop bit")
        << "" << Link::Serial << 1 << "kr400m-cli: no answer to QQQ#QV# within 300 ms\n";
    QTest::newRow("tcp") << "" << Link::Tcp << 2
                         << "kr400m-cli: --baud and --parity belong to --serial, and so does --stop-bits\n";
}

void TestCliTrust::stopBits()
{
    QFETCH(QString, simulator);
    QFETCH(Link, link);
    QFETCH(int, status);
    QFETCH(QString, error);
    SimProcess sim(simArgs(simulator));
    QVERIFY(sim.isReady());
    const int from = quietMark(sim);
    const CliRun r = runCli(linkArgs(sim, link) + QStringList{"--stop-bits", "2", "--timeout", "300", "channels"});
    QVERIFY2(r.exitCode == status, qPrintable(r.describe()));
    QCOMPARE(r.errText(), error);
    QCOMPARE(r.out, status == 0 ? QByteArray("8 channels\n") : QByteArray());
    quietMark(sim);
    if (link == Link::Tcp) {
        QString what;
        QVERIFY2(!anythingSince(sim, from, &what), qPrintable(what));
    } else if (status != 0) {
        const int rx = findRequest(sim, link, QString(), from);
        QVERIFY2(rx >= 0 && sim.note(rx).contains(QLatin1String("stop bit")), qPrintable(sim.logText()));
    }
}

QTEST_GUILESS_MAIN(TestCliTrust)
#include "test_cli_trust.moc"
