// When a gateway text reply has all its fields (gatewayReplyComplete): each
// case is cut at every length, and the reply counts as complete exactly from
// the byte that completes the last field the query's decoder reads, or the
// first field it rejects; a reply that never gets there (a refusal, an
// acknowledgement) is never complete and is left to the pause after it.
#include "replycompletion.h"

#include <QtTest>

using kr::GatewayQuery;

Q_DECLARE_METATYPE(kr::GatewayQuery)

class TestReplyCompletion : public QObject {
    Q_OBJECT
private slots:
    void completeFrom_data();
    void completeFrom();
    void acknowledgementEndsAtPauseOnlyAfterItsEnd_data();
    void acknowledgementEndsAtPauseOnlyAfterItsEnd();
};

void TestReplyCompletion::completeFrom_data()
{
    QTest::addColumn<GatewayQuery>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("completeAt"); // the first length that is complete; -1: none

    const QByteArray system = "QQQ#MD:0,C1:001,BA:300,PCBSN:00000000,001#";
    const QByteArray types1 = "QQQ#BE1:01,01,01,01,01,01,01,01,00,00,00,00,00,00,00,22#";
    const QByteArray types2 = "QQQ#BE2:22,01,01,01,01,01,01,01,00,00,00,00,00,00,00,03#";
    const QByteArray hart = "QQQ#QH01,FMW:0,HART:1015003#";
    const auto after = [](const QByteArray &reply, const char *field) {
        return int(reply.indexOf(field) + qstrlen(field));
    };

    QTest::newRow("channel count") << GatewayQuery::ChannelCount << QByteArray("QQQ#CHN:08#") << 10;
    QTest::newRow("channel count 32") << GatewayQuery::ChannelCount << QByteArray("QQQ#CHN:32#") << 10;
    QTest::newRow("channel count, noise in front") << GatewayQuery::ChannelCount << QByteArray("\xFF\x00QQQ#CHN:16#", 13)
                                                   << 10;
    QTest::newRow("system parameters") << GatewayQuery::SystemParameters << system << after(system, "BA:300");
    QTest::newRow("system parameters, fields in another order")
        << GatewayQuery::SystemParameters << QByteArray("QQQ#BA:521,C1:017,MD:3#") << 22;
    QTest::newRow("system parameters, a field rejected")
        << GatewayQuery::SystemParameters << QByteArray("QQQ#MD:X,C1:001,BA:300#") << 8;
    QTest::newRow("system parameters, a later field rejected")
        << GatewayQuery::SystemParameters << QByteArray("QQQ#MD:0,C1:001,BA:3Z0#") << 21;
    QTest::newRow("system parameters, noise in front")
        << GatewayQuery::SystemParameters << QByteArray("\x00\x11", 2) + system << 2 + after(system, "BA:300");
    QTest::newRow("channel types 1-16") << GatewayQuery::ChannelTypes1 << types1 << after(types1, ",22");
    QTest::newRow("channel types 17-32") << GatewayQuery::ChannelTypes2 << types2 << after(types2, ",03");
    QTest::newRow("channel types 1-16, type rejected")
        << GatewayQuery::ChannelTypes1 << QByteArray("QQQ#BE1:01,0/,01#") << 13;
    QTest::newRow("channel types 17-32 asked, 1-16 came") << GatewayQuery::ChannelTypes2 << types1 << -1;
    QTest::newRow("hart parameters") << GatewayQuery::HartParameters << hart << after(hart, "HART:1015003");
    QTest::newRow("hart parameters without QQ") << GatewayQuery::HartParameters << QByteArray("HART:1015003,FMW:1#") << -1;
    QTest::newRow("hart parameters, flow switch rejected")
        << GatewayQuery::HartParameters << QByteArray("QQQ#QH01,FMW:?,HART:1015003#") << 14;

    // Replies with none of the fields: ended by the pause.
    const QByteArray refusals[] = {"QQE#ERR NO CHANNEL#", "QQE#ERR UNKNOWN COMMAND#", "QQS#OK ADR:017#"};
    for (const QByteArray &r : refusals) {
        QTest::addRow("system parameters answered %s", r.constData()) << GatewayQuery::SystemParameters << r << -1;
        QTest::addRow("hart parameters answered %s", r.constData()) << GatewayQuery::HartParameters << r << -1;
        QTest::addRow("channel types answered %s", r.constData()) << GatewayQuery::ChannelTypes1 << r << -1;
        QTest::addRow("acknowledgement %s", r.constData()) << GatewayQuery::Acknowledge << r << -1;
    }
    QTest::newRow("acknowledgement, even of a whole reply") << GatewayQuery::Acknowledge << system << -1;
}

void TestReplyCompletion::completeFrom()
{
    QFETCH(GatewayQuery, query);
    QFETCH(QByteArray, reply);
    QFETCH(int, completeAt);
    QVERIFY(completeAt <= reply.size());
    for (int n = 0; n <= reply.size(); ++n) {
        const bool expected = completeAt >= 0 && n >= completeAt;
        QVERIFY2(kr::gatewayReplyComplete(query, reply.left(n)) == expected,
                 qPrintable(QStringLiteral("after %1 bytes: \"%2\"").arg(n).arg(QString::fromLatin1(reply.left(n)))));
    }
}

void TestReplyCompletion::acknowledgementEndsAtPauseOnlyAfterItsEnd_data()
{
    QTest::addColumn<QByteArray>("reply");
    for (const char *r : {"QQS#OK ADR:017#", "KRT#OK PCBSN:1234,12#", "QQE#ERR BAD VALUE HA#",
                          "QQS#OK BE1:01,01,01,01,01,01,01,01,00,00,00,00,00,00,00,22#"})
        QTest::newRow(r) << QByteArray(r);
}

void TestReplyCompletion::acknowledgementEndsAtPauseOnlyAfterItsEnd()
{
    // Cut anywhere before its closing '#' (the framing's '#' included), a
    // pause is a slow line, not the end: only the whole reply may end there.
    QFETCH(QByteArray, reply);
    for (int n = 0; n <= reply.size(); ++n)
        QVERIFY2(kr::acknowledgementMayEndAtPause(reply.left(n)) == (n == reply.size()),
                 qPrintable(QStringLiteral("after %1 bytes: \"%2\"").arg(n).arg(QString::fromLatin1(reply.left(n)))));
}

QTEST_GUILESS_MAIN(TestReplyCompletion)
#include "test_reply_completion.moc"
