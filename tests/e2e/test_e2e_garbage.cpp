// Buttons of all three pages against a kr400m-sim that answers every request
// with random bytes (--garbage), over its pseudo-terminal and over loopback
// TCP: the window shows what came, as text up to a zero byte or as
// hexadecimal bytes, stays usable, and the decoders take nothing from noise.
#include "simprocess.h"
#include "toolwindow.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace e2e;

class TestE2eGarbage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void randomReplies_data();
    void randomReplies();

private:
    SimPool pool;
};

void TestE2eGarbage::initTestCase()
{
#ifndef KR_SIM_EXECUTABLE
    QSKIP("kr400m-sim is not built");
#endif
}

void TestE2eGarbage::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void TestE2eGarbage::randomReplies_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("hex");         // shown as hexadecimal bytes
    QTest::addColumn<bool>("dropFraming"); // TCP shows an acknowledgement without its first four characters
    QTest::addColumn<QStringList>("emptyBoxes");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const bool tcp = link == Link::Tcp;
        const char *on = tcp ? ", tcp" : ", serial";
        QTest::newRow(qPrintable(QStringLiteral("communication query") + on)) << link << "Button6" << false << false
                                                                              << QStringList{};
        QTest::newRow(qPrintable(QStringLiteral("system parameters") + on)) << link << "Button23" << false << false
                                                                            << QStringList{"Edit14"};
        QTest::newRow(qPrintable(QStringLiteral("slave address") + on)) << link << "Button29" << false << tcp
                                                                        << QStringList{};
        QTest::newRow(qPrintable(QStringLiteral("HART parameter query") + on)) << link << "Button31" << false << false
                                                                               << QStringList{"Edit1"};
        QTest::newRow(qPrintable(QStringLiteral("command 0") + on))
            << link << "Button7" << true << false << QStringList{"Edit28", "Edit29", "Edit31", "Edit32"};
        QTest::newRow(qPrintable(QStringLiteral("typed frame") + on)) << link << "Button20" << true << false
                                                                      << QStringList{};
    }
}

void TestE2eGarbage::randomReplies()
{
    QFETCH(Link, link);
    QFETCH(QString, button);
    QFETCH(bool, hex);
    QFETCH(bool, dropFraming);
    QFETCH(QStringList, emptyBoxes);

    SimProcess *sim = pool.get({QStringLiteral("--garbage")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    w.form->Edit10->setText(QStringLiteral("02 80 00 00"));
    // Boxes a decoder fills stay empty: noise holds none of their tags.
    for (const QString &name : emptyBoxes)
        w.blank({{name, QString()}});

    const int from = sim->mark();
    E2E_DO(w.click(w.form->findChild<QPushButton *>(button)));
    const QByteArray request = hex ? QByteArray::fromHex(w.form->Edit8->text().toLatin1()) : w.form->Edit8->text().toLatin1();
    const int rx = sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    const QByteArray reply = sim->reply(rx);
    QVERIFY(!reply.isEmpty());

    QString expected;
    if (hex) {
        expected = hexText(reply);
    } else {
        // Text up to the first zero byte, as a text box holds it.
        QByteArray t = dropFraming ? reply.mid(4) : reply;
        if (const qsizetype zero = t.indexOf('\0'); zero >= 0)
            t.truncate(zero);
        QPlainTextEdit scratch;
        scratch.setPlainText(latin1(t));
        expected = scratch.toPlainText();
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), expected, 3000);
    E2E_DO(w.waitDecoded());
    // Random bytes hold a HART frame start (FF 06 or FF 86) now and then
    // (about one reply in 2,500): the decoder then rightly reads its fields.
    const bool holdsFrameStart = hex && (reply.contains("\xFF\x06") || reply.contains("\xFF\x86"));
    if (!holdsFrameStart)
        for (const QString &name : emptyBoxes)
            QCOMPARE(w.valueOf(name), QString());
    // The window goes on working: the next click still sends.
    const int again = sim->mark();
    E2E_DO(w.click(w.form->Button26));
    QCOMPARE(w.memo(), QString());
    E2E_DO(w.click(w.form->findChild<QPushButton *>(button)));
    QVERIFY2(sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, again) >= 0,
             qPrintable(sim->logText()));
    E2E_DO(w.noBoxes());
}

QTEST_MAIN(TestE2eGarbage)
#include "test_e2e_garbage.moc"
