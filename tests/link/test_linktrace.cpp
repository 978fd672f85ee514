// The trace file: its line format, its flushing, and a file it cannot write.
#include "linktrace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kr::LinkTrace;
using kr::TraceDirection;

class TestLinkTrace : public QObject {
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void eachLineIsOnDiskAtOnce();
    void fileThatCannotBeWritten();
};

void TestLinkTrace::lineFormat_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("line");
    // Each line holds the stamp with milliseconds, the link name, tx for sent or rx for received,
    // every byte as two upper-case hex digits, then the bytes themselves between bars.
    QTest::newRow("gateway command") << "tcp" << true << QByteArray("QQQ#QX1#")
                                     << QByteArray("2024-05-02T14:03:07.005 tcp tx 51 51 51 23 51 58 31 23 |QQQ#QX1#|");
    // Bytes outside printable ASCII, 0x7F among them, print as '.' between the bars, while '~' and
    // space stay as they are. The length 8 is given because the data holds a zero byte.
    QTest::newRow("HART reply, not printable") << "serial" << false << QByteArray("\xFF\xFF\x06\x80\x00~ \x7F", 8)
                                               << QByteArray("2024-05-02T14:03:07.005 serial rx FF FF 06 80 00 7E 20 7F |.....~ .|");
    // A bar in the data is kept, so the closing bar is the line's last one; CR and LF become dots,
    // so each record stays on one line.
    QTest::newRow("bars and line ends in the text") << "serial" << false << QByteArray("a|b\r\n")
                                                    << QByteArray("2024-05-02T14:03:07.005 serial rx 61 7C 62 0D 0A |a|b..|");
}

void TestLinkTrace::lineFormat()
{
    QFETCH(QString, link);
    QFETCH(bool, sent);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, line);
    // 5 ms prints as ".005": three digits, zero-padded.
    const QDateTime at(QDate(2024, 5, 2), QTime(14, 3, 7, 5));
    QCOMPARE(LinkTrace::line(at, link, sent ? TraceDirection::Sent : TraceDirection::Received, bytes), line);
}

void TestLinkTrace::eachLineIsOnDiskAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier session\n");
    }
    LinkTrace trace;
    // A record made before open is dropped without error.
    trace.record("serial", TraceDirection::Sent, "lost"); // not open: nothing
    QString error;
    QVERIFY(trace.open(path, &error));
    QVERIFY(trace.isOpen());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Opening empties the earlier content instead of appending to it.
    QCOMPARE(file.readAll(), QByteArray()); // truncated
    const QDateTime at(QDate(2024, 5, 2), QTime(9, 0, 0));
    trace.record("serial", TraceDirection::Sent, "QQQ#", at);
    // readAll resumes where the reader stopped, so only the new line shows up; seeing it at once
    // proves record writes and flushes before it returns.
    QCOMPARE(file.readAll(), LinkTrace::line(at, "serial", TraceDirection::Sent, "QQQ#") + '\n');
    // Without a time, record stamps the current one; the lower bound has 1 ms of slack.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    trace.record("tcp", TraceDirection::Received, "OK");
    const QByteArray second = file.readAll();
    QVERIFY(second.endsWith(" tcp rx 4F 4B |OK|\n"));
    // The first 23 characters are the stamp: 10 for the date, 'T', 12 for the time.
    const QDateTime stamped = QDateTime::fromString(QString::fromLatin1(second.left(23)), "yyyy-MM-ddTHH:mm:ss.zzz");
    QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTime());
    trace.close();
    QVERIFY(!trace.isOpen());
    trace.record("tcp", TraceDirection::Received, "after");
    QCOMPARE(file.readAll(), QByteArray());
}

void TestLinkTrace::fileThatCannotBeWritten()
{
    QTemporaryDir dir;
    LinkTrace trace;
    QString error;
    // A missing folder makes open return false and put the system's text into error.
    QVERIFY(!trace.open(dir.filePath("no-such-folder/trace.txt"), &error));
    QVERIFY2(error.contains("No such file or directory"), qPrintable(error));
    QVERIFY(!trace.isOpen());
    error.clear();
    // A folder as the path also fails; only a non-empty message is required.
    QVERIFY(!trace.open(dir.path(), &error)); // a folder
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestLinkTrace)
#include "test_linktrace.moc"
