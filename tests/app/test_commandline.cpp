// The window program's arguments, read and run as a user starts it: --help
// and --version without a display, refused arguments with exit code 2.
#include "commandline.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using kr::CommandLine;

namespace {

// What one run left: its exit code (-1 when it did not finish within 20 s, -2 when it crashed) and
// both output streams.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Starts the built kr400m with neither a display nor a platform chosen: a
// program that needed one would abort.
Run runTool(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, so a setting such as offscreen in the test's own environment
    // cannot let a window be built.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KR_APP_EXECUTABLE), arguments);
    Run r;
    // A run still going after 20 seconds is killed and reported with exit code -1 and no output.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -2, which no expected exit code equals.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

// parse checks the parser inside this process. The other two tests start the built program and
// check what it prints and the exit code it returns.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void refusedArguments_data();
    void refusedArguments();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("traceFile");
    QTest::addColumn<QString>("problem");
    // The actions go into the table as ints, so they fit a plain int column and are compared the
    // same way.
    const int run = int(CommandLine::Action::Run), help = int(CommandLine::Action::Help),
              version = int(CommandLine::Action::Version), refuse = int(CommandLine::Action::Refuse);
    QTest::newRow("nothing") << QStringList{} << run << "" << "";
    QTest::newRow("trace") << QStringList{"--trace", "s.txt"} << run << "s.txt" << "";
    QTest::newRow("trace=") << QStringList{"--trace=s.txt"} << run << "s.txt" << "";
    QTest::newRow("help") << QStringList{"--help"} << help << "" << "";
    // -h after a complete --trace still wins, and no trace file is reported with it.
    QTest::newRow("-h after trace") << QStringList{"--trace", "s.txt", "-h"} << help << "" << "";
    QTest::newRow("version") << QStringList{"--version"} << version << "" << "";
    QTest::newRow("trace without file") << QStringList{"--trace"} << refuse << "" << "--trace needs a file name";
    // An empty value after "=" is refused just as a missing value is.
    QTest::newRow("trace= empty") << QStringList{"--trace="} << refuse << "" << "--trace needs a file name";
    QTest::newRow("trace twice") << QStringList{"--trace", "a", "--trace", "b"} << refuse << ""
                                 << "--trace given twice";
    QTest::newRow("unknown option") << QStringList{"--port", "COM4"} << refuse << ""
                                    << "unknown argument \"--port\"";
    QTest::newRow("stray word") << QStringList{"s.txt"} << refuse << "" << "unknown argument \"s.txt\"";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, traceFile);
    QFETCH(QString, problem);
    const CommandLine line = kr::parseCommandLine(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.traceFile, traceFile);
    QCOMPARE(line.problem, problem);
}

void TestCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("--help") << "--help" << kr::usageText().toUtf8();
    QTest::newRow("--version") << "--version" << QByteArray("kr400m " KR_PROJECT_VERSION "\n");
}

void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, output);
    const Run r = runTool({argument});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, output);
    QCOMPARE(r.err, QByteArray());
}

void TestCommandLine::refusedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("firstLine");
    QTemporaryDir dir; // gone after this function: the folder below does not exist
    // unwritable keeps its text after the folder is removed, so the expected line can name it.
    const QString unwritable = dir.filePath("gone/trace.txt");
    QTest::newRow("unknown") << QStringList{"--bogus"} << QByteArray("kr400m: unknown argument \"--bogus\"");
    QTest::newRow("trace without file") << QStringList{"--trace"} << QByteArray("kr400m: --trace needs a file name");
    // The trace file is checked at start-up, before any window, and refused with the system's
    // reason.
    QTest::newRow("trace file in a missing folder")
        << QStringList{"--trace", unwritable}
        << ("kr400m: cannot write the trace to " + unwritable.toLocal8Bit() + ": No such file or directory");
}

// Refused before any window: exit code 2, the reason on standard error, and
// nothing on standard output.
void TestCommandLine::refusedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, firstLine);
    const Run r = runTool(arguments);
    QCOMPARE(r.exitCode, kr::ExitUsage);
    QCOMPARE(r.out, QByteArray());
    // Only the first line of standard error is compared; usage text may follow it.
    QCOMPARE(r.err.split('\n').value(0), firstLine);
    // Usage text follows the reason unless the refusal concerns a given trace file. That means
    // every run without --trace, and --trace alone with no file name.
    if (!arguments.contains("--trace") || arguments.size() == 1)
        QVERIFY(r.err.contains(kr::usageText().toUtf8()));
}

// GUI-less main: the test needs no display, like the runs it starts.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
