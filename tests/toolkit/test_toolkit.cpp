// The toolkit layer: integer conversion, error box rules, timers.
#include "boxrecorder.h"
#include "errors.h"
#include "guard.h"
#include "intervaltimer.h"
#include "messages.h"
#include "strtoint.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// QtTest runs each private slot as a test. A slot ending in _data supplies rows, and its namesake
// reads them with QFETCH, one run per row.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void integerConversion_data();
    void integerConversion();
    void conversionErrorMessage();

    void fullStopRule_data();
    void fullStopRule();
    void captionFromFileName_data();
    void captionFromFileName();
    void guardShowsErrorAndEndsHandler();

    void timerRepeatsUntilStopped();
    void enablingRunningTimerKeepsPeriod();
    void sameIntervalDoesNothingNewIntervalRestarts();
};

void TestToolkit::integerConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "5" << true << 5;
    QTest::newRow("leading blank") << " 5" << true << 5;
    QTest::newRow("leading blanks") << "   05" << true << 5;
    QTest::newRow("negative") << "-7" << true << -7;
    QTest::newRow("plus sign") << "+12" << true << 12;
    // After the optional sign, hex takes a $, 0x, 0X, x or X prefix.
    QTest::newRow("dollar hex") << "$1F" << true << 31;
    QTest::newRow("0x hex lower") << "0x1f" << true << 31;
    QTest::newRow("0X hex") << "0X1F" << true << 31;
    QTest::newRow("X hex") << "X1" << true << 1;
    QTest::newRow("x hex") << "x1" << true << 1;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    // Hex is read as 32 bits and wraps into int: FFFFFFFF is 4294967295, which comes back as -1.
    QTest::newRow("hex all ones is -1") << "$FFFFFFFF" << true << -1;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank") << " " << false << 0;
    // Blanks are accepted only in front of the number. A trailing blank or one after the sign
    // fails, and a tab never counts as a blank.
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("beyond int max") << "2147483648" << false << 0;
    QTest::newRow("beyond int min") << "-2147483649" << false << 0;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << false << 0;
    QTest::newRow("prefix only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("comma") << "1," << false << 0;
    QTest::newRow("tab is not a blank") << "\t5" << false << 0;
    // Only ASCII digits count; this full-width digit row must fail.
    QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x95") << false << 0;
}

void TestToolkit::integerConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // tryStrToInt and StrToInt must agree: each valid row gives the same value from both, and each
    // invalid row makes StrToInt throw EConvertError.
    const auto parsed = kr::tryStrToInt(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
        QCOMPARE(kr::StrToInt(text), value);
    } else {
        QVERIFY_THROWS_EXCEPTION(kr::EConvertError, kr::StrToInt(text));
    }
}

void TestToolkit::conversionErrorMessage()
{
    try {
        kr::StrToInt(QStringLiteral("A1"));
        QFAIL("no error raised");
    } catch (const kr::EConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'A1' is not a valid integer value"));
    }
}

void TestToolkit::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Rows show the rule: a full stop is added only when the last character sorts after '.'
    // (0x2E). A letter, '1' (0x31) and '/' (0x2F) get one; '!' (0x21), a blank, ')' and a quote
    // sort before it and do not. Empty text stays empty.
    QTest::newRow("letter") << "Error opening serial port" << "Error opening serial port.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("exclamation") << "Connection failed!" << "Connection failed!";
    QTest::newRow("blank") << "File handle is not a comm handle " << "File handle is not a comm handle ";
    QTest::newRow("closing parenthesis") << "error (5)" << "error (5)";
    QTest::newRow("quote sorts before") << "'' is not a valid integer value'" << "'' is not a valid integer value'";
    QTest::newRow("digit sorts after") << "Asynchronous socket error 111" << "Asynchronous socket error 111.";
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
}

void TestToolkit::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The recorder must be alive while showErrorBox runs, so the box lands in it instead of being
    // shown.
    BoxRecorder boxes;
    kr::showErrorBox(message);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].kind, kr::BoxKind::Error);
    QCOMPARE(boxes.boxes[0].text, shown);
    // Error boxes carry the program title as their caption.
    QCOMPARE(boxes.boxes[0].caption, kr::programTitle());
}

void TestToolkit::captionFromFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // The title is the name up to its first full stop, with the first letter upper case and the
    // rest lower case: KR400M.EXE gives Kr400m.
    QTest::newRow("plain") << "kr400m" << "Kr400m";
    QTest::newRow("extension") << "KR400M.EXE" << "Kr400m";
    QTest::newRow("first full stop") << "kr.tool.bin" << "Kr";
    QTest::newRow("mixed case") << "HartTool" << "Harttool";
}

void TestToolkit::captionFromFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(kr::titleFromFileName(file), title);
}

void TestToolkit::guardShowsErrorAndEndsHandler()
{
    BoxRecorder boxes;
    bool reachedEnd = false;
    kr::runGuarded([&] {
        // An empty string throws. runGuarded catches it and shows its message with the full stop
        // rule applied, and the rest of the handler is skipped.
        kr::StrToInt(QString());
        reachedEnd = true;
    });
    QVERIFY(!reachedEnd);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("'' is not a valid integer value.")});

    boxes.clear();
    // Other exception types get the same box treatment.
    kr::runGuarded([] { throw kr::ESocketError(QStringLiteral("No address specified")); });
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("No address specified.")});

    boxes.clear();
    // With no exception, no box is shown.
    kr::runGuarded([] {});
    QVERIFY(boxes.boxes.isEmpty());
}

void TestToolkit::timerRepeatsUntilStopped()
{
    kr::IntervalTimer timer(40);
    QSignalSpy ticks(&timer, &kr::IntervalTimer::timeout);
    timer.setEnabled(true);
    // Waits up to two seconds for three ticks of the 40 ms timer.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 2000);
    timer.setEnabled(false);
    QVERIFY(!timer.enabled());
    const auto seen = ticks.size();
    // Several periods of silence confirm that setEnabled(false) stopped it.
    QTest::qWait(150);
    QCOMPARE(ticks.size(), seen);
}

void TestToolkit::enablingRunningTimerKeepsPeriod()
{
    kr::IntervalTimer timer(1000);
    timer.setEnabled(true);
    QTest::qWait(300);
    // Had this restarted the timer, about 1000 ms would remain. At most 750 shows the 300 ms
    // already run were kept.
    timer.setEnabled(true);
    QVERIFY(timer.remainingTime() <= 750);
}

void TestToolkit::sameIntervalDoesNothingNewIntervalRestarts()
{
    kr::IntervalTimer timer(1000);
    timer.setEnabled(true);
    QTest::qWait(300);
    // The same value leaves the period untouched, just as the check above shows.
    timer.setInterval(1000);
    QVERIFY(timer.remainingTime() <= 750);
    // A new value restarts the timer: well over 2500 of the 3000 ms remain right after.
    timer.setInterval(3000);
    QCOMPARE(timer.interval(), 3000);
    QVERIFY(timer.remainingTime() > 2500);

    // A stopped timer takes the interval without starting.
    kr::IntervalTimer idle(1000);
    idle.setInterval(3000);
    QVERIFY(!idle.enabled());
    QCOMPARE(idle.interval(), 3000);
}


QTEST_MAIN(TestToolkit)
#include "test_toolkit.moc"
