#pragma once
// One case of the gateway pages: the side connection puts the simulated
// gateway into a known state, the operator enters values and clicks a set
// button, the request reaches the gateway on the expected link and its
// acknowledgement is shown; then the controls are blanked, the operator
// clicks the matching query button, and the reply fills them from the
// gateway's state.
#include "simprocess.h"
#include "toolwindow.h"

#include <QByteArrayList>

namespace e2e {

inline void addSetThenQueryColumns()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<Link>("link");
    QTest::addColumn<QByteArrayList>("presets");      // sent on the side connection first
    QTest::addColumn<Fields>("entries");              // what the operator enters
    QTest::addColumn<QString>("setButton");           // empty: no setting in this case
    QTest::addColumn<bool>("serialOnly");             // the setting always goes out on the serial port
    QTest::addColumn<bool>("sentAsHex");              // Edit8 shows the setting in hexadecimal
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("ack");
    QTest::addColumn<QString>("queryButton");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<Fields>("shown");                // blanked before the query, then filled by it
    QTest::addColumn<QByteArray>("replyHolds");       // a piece the query's reply must carry
}

inline QTestData &newSetThenQueryRow(const QString &name, Link link)
{
    return QTest::newRow(qPrintable(name + (link == Link::Serial ? QStringLiteral(", serial") : QStringLiteral(", tcp"))));
}

inline QPushButton *buttonNamed(ToolWindow &w, const QString &name)
{
    return w.form->findChild<QPushButton *>(name);
}

inline void runSetThenQuery(SimPool &pool)
{
    QFETCH(QStringList, simArgs);
    QFETCH(Link, link);
    QFETCH(QByteArrayList, presets);
    QFETCH(Fields, entries);
    QFETCH(QString, setButton);
    QFETCH(bool, serialOnly);
    QFETCH(bool, sentAsHex);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, ack);
    QFETCH(QString, queryButton);
    QFETCH(QByteArray, query);
    QFETCH(Fields, shown);
    QFETCH(QByteArray, replyHolds);

    SimProcess *sim = pool.get(simArgs);
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    for (const QByteArray &p : presets) {
        const QByteArray r = sim->ask(p);
        QVERIFY2(r.startsWith("QQS#OK ") || r.startsWith("KRT#OK "), r.constData());
    }

    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    const QString tcpOrPty = link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty");
    E2E_DO(w.enter(entries));

    if (!setButton.isEmpty()) {
        const int from = sim->mark();
        E2E_DO(w.click(buttonNamed(w, setButton)));
        QCOMPARE(w.form->Edit8->text(), sentAsHex ? hexText(request) : latin1(request));
        const bool overTcp = link == Link::Tcp && !serialOnly;
        const int rx = sim->waitRequest(overTcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, from);
        QVERIFY2(rx >= 0, qPrintable(sim->logText()));
        QCOMPARE(sim->reply(rx), ack);
        // Over TCP the receive box drops the acknowledgement's framing.
        QTRY_COMPARE_WITH_TIMEOUT(w.memo(), overTcp ? latin1(ack.mid(4)) : latin1(ack), 3000);
        QVERIFY(!w.exchange().Timer3.enabled());
        QVERIFY(!w.exchange().Timer2.enabled());
        QCOMPARE(w.exchange().PendingReply, kr::Reply::Acknowledge);
        QVERIFY2(!sim->anyRequest(request, rx + 1), "the setting went out twice");
    }

    w.blank(shown);
    const int from = sim->mark();
    E2E_DO(w.click(buttonNamed(w, queryButton)));
    QCOMPARE(w.form->Edit8->text(), latin1(query));
    const int rx = sim->waitRequest(tcpOrPty, query, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    const QByteArray reply = sim->reply(rx);
    QVERIFY2(reply.contains(replyHolds), reply.constData());
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), latin1(reply), 3000);
    E2E_DO(w.waitDecoded());
    E2E_DO(w.compare(shown));
    E2E_DO(w.noBoxes());
}

} // namespace e2e
