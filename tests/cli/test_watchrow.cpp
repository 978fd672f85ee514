// The watch's rows and summary as values, without a gateway: every CSV line
// has the header's columns whatever the row holds; texts with commas, quotes
// and line breaks stay one field on one line; floats are the shortest text
// that reads back to the same float, NaN and infinities spelled in CSV and
// null in JSON; a unit code outside HART's table says so; the eight status
// bits follow the byte. The response times' minimum and maximum are exact and
// the median within 1 %, for spreads from microseconds to minutes.
#include "watchrow.h"
#include "watchsummary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <limits>

using kr::cli::WatchRow;

// Lets WatchRow be a data column in QTest::addColumn and be fetched with QFETCH.
Q_DECLARE_METATYPE(kr::cli::WatchRow)

namespace {

// A full answer: four variables with unit codes 12, 32, 57 and 1, loop current, percent of range,
// and status byte 0x91. The csvValues test relies on these exact values.
WatchRow answered()
{
    WatchRow r;
    r.time = QDateTime(QDate(2026, 12, 13), QTime(10, 15, 2, 318), Qt::UTC);
    r.round = 7;
    r.channel = 3;
    r.variables = {{12, 101.5f}, {32, 0.1f}, {57, -2.5e-7f}, {1, 406.8f}};
    r.loopCurrentMa = 12.25f;
    r.percentOfRange = 51.5625f;
    r.deviceStatus = 0x91;
    return r;
}

// RFC 4180 fields, for checking the lines.
QStringList fields(const QByteArray &line)
{
    // Splits one CSV line into its fields. For a,"b ""c""",d it gives a, then b "c", then d.
    QStringList out;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(line);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quote stands for one literal quote and both characters are
        // consumed.
        if (quoted && c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is always appended, so a trailing comma gives an empty final field and an
    // empty line gives one empty field.
    return out << field;
}

} // namespace

class TestWatchRow : public QObject {
    Q_OBJECT
private slots:
    void csvColumnsWhateverTheRow_data();
    void csvColumnsWhateverTheRow();
    void csvValues();
    void textsStayOneField_data();
    void textsStayOneField();
    void floatsSpelled_data();
    void floatsSpelled();
    void jsonLine();
    void responseTimes_data();
    void responseTimes();
};

void TestWatchRow::csvColumnsWhateverTheRow_data()
{
    QTest::addColumn<WatchRow>("row");
    QTest::newRow("an answer") << answered();
    // Only the primary variable, with no loop current or percent, so these columns must still be
    // there but empty.
    WatchRow primaryOnly = answered();
    primaryOnly.variables = {{12, 1.0f}};
    primaryOnly.loopCurrentMa.reset();
    primaryOnly.percentOfRange.reset();
    primaryOnly.message = QStringLiteral("no loop current: command 2 (read loop current), response code 64");
    QTest::newRow("the primary variable alone, no loop current") << primaryOnly;
    // A default row with no variables and no status byte, only a result and a message.
    WatchRow lost;
    lost.time = answered().time;
    lost.result = WatchRow::Result::LinkLost;
    lost.channel = 5;
    lost.message = QStringLiteral("HART command 3 on channel 5 got no answer: connection lost: Connection reset by peer");
    QTest::newRow("link lost") << lost;
    WatchRow back = lost;
    // Channel 0 stands for no channel, and the channel field must then be empty.
    back.channel = 0;
    back.result = WatchRow::Result::Reconnected;
    QTest::newRow("reconnected, no channel") << back;
}

void TestWatchRow::csvColumnsWhateverTheRow()
{
    QFETCH(WatchRow, row);
    const QStringList header = fields(kr::cli::watchCsvHeader());
    // Four leading columns, then three per variable for four variables (value, unit, unit code,
    // e.g. pv, pv_unit, pv_unit_code), then loop current, percent and status, eight status bits
    // and the message: 28 in all.
    QCOMPARE(header.size(), 4 + 4 * 3 + 3 + 8 + 1);
    QCOMPARE(header.first(), QStringLiteral("time"));
    QCOMPARE(header.last(), QStringLiteral("message"));
    const QByteArray line = kr::cli::watchCsvLine(row);
    // The line itself carries no newline.
    QVERIFY(!line.contains('\n'));
    const QStringList f = fields(line);
    QCOMPARE(f.size(), header.size());
    QCOMPARE(f[header.indexOf("result")], kr::cli::watchResultKey(row.result));
    QCOMPARE(f[header.indexOf("channel")], row.channel ? QString::number(row.channel) : QString());
    QCOMPARE(f[header.indexOf("message")], row.message);
    // The sv field is empty exactly when the row has fewer than two variables.
    QCOMPARE(f[header.indexOf("sv")].isEmpty(), row.variables.size() < 2);
    QCOMPARE(f[header.indexOf("loop_current_ma")].isEmpty(), !row.loopCurrentMa);
    // The status-bit columns are empty exactly when the row has no status byte.
    QCOMPARE(f[header.indexOf("device_malfunction")].isEmpty(), !row.deviceStatus);
}

void TestWatchRow::csvValues()
{
    const QStringList header = fields(kr::cli::watchCsvHeader());
    const QStringList f = fields(kr::cli::watchCsvLine(answered()));
    // Looks up columns by header name, so these checks do not depend on column order.
    const auto at = [&](const char *column) { return f[header.indexOf(QLatin1String(column))]; };
    QCOMPARE(at("time"), QStringLiteral("2026-12-13T10:15:02.318Z"));
    QCOMPARE(at("round"), QStringLiteral("7"));
    QCOMPARE(at("pv"), QStringLiteral("101.5"));
    QCOMPARE(at("pv_unit"), QStringLiteral("kPa"));
    QCOMPARE(at("pv_unit_code"), QStringLiteral("12"));
    QCOMPARE(at("sv"), QStringLiteral("0.1"));
    QCOMPARE(at("sv_unit"), QString::fromUtf8("°C"));
    QCOMPARE(at("tv"), QStringLiteral("-2.5e-07"));
    QCOMPARE(at("qv_unit"), QString::fromUtf8("inH2O (68 °F)"));
    QCOMPARE(at("loop_current_ma"), QStringLiteral("12.25"));
    QCOMPARE(at("percent_of_range"), QStringLiteral("51.5625"));
    // 0x91 printed in decimal is 145.
    QCOMPARE(at("device_status"), QStringLiteral("145"));
    // 0x91: device malfunction, more status available, primary variable out of limits.
    const QStringList bits = {"device_malfunction", "configuration_changed", "cold_start", "more_status_available",
                              "loop_current_fixed", "loop_current_saturated", "non_primary_variable_out_of_limits",
                              "primary_variable_out_of_limits"};
    // Concatenates the bit columns from device_malfunction, bit 7, to
    // primary_variable_out_of_limits, bit 0. 0x91 = 1001 0001 gives "10010001".
    QString set;
    for (const QString &b : bits)
        set += at(b.toLatin1().constData());
    QCOMPARE(set, QStringLiteral("10010001"));
    // The eight bit columns must follow device_status directly, in this order.
    QCOMPARE(header.mid(header.indexOf("device_status") + 1, 8), bits);
}

void TestWatchRow::textsStayOneField_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("read");
    QTest::newRow("plain") << "no answer within 3000 ms" << "no answer within 3000 ms";
    QTest::newRow("commas") << "a, b, c" << "a, b, c";
    // Quotes in a message are doubled inside a quoted field, and fields() undoes that.
    QTest::newRow("quotes") << "the gateway refused \"QQS#X#\"" << "the gateway refused \"QQS#X#\"";
    QTest::newRow("a line break") << "Error opening serial port\nNo such file" << "Error opening serial port; No such file";
    // A CR LF pair after a comma is expected to read as "one, ; two", both in CSV and in JSON.
    QTest::newRow("CR LF and a comma") << "one,\r\ntwo" << "one, ; two";
}

void TestWatchRow::textsStayOneField()
{
    QFETCH(QString, message);
    QFETCH(QString, read);
    WatchRow row = answered();
    row.result = WatchRow::Result::NoAnswer;
    row.message = message;
    const QByteArray line = kr::cli::watchCsvLine(row);
    // Neither kind of line break may survive into the CSV line.
    QVERIFY(!line.contains('\n') && !line.contains('\r'));
    QCOMPARE(fields(line).last(), read);
    const QByteArray json = kr::cli::watchJsonLine(row);
    QVERIFY(!json.contains('\n'));
    // The JSON line carries the same flattened text as the CSV field.
    QCOMPARE(QJsonDocument::fromJson(json).object()["message"].toString(), read);
}

void TestWatchRow::floatsSpelled_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<bool>("jsonNull");
    QTest::newRow("0.1") << 0.1f << "0.1" << false;
    // Each spelling is the shortest text that reads back to the same float. The largest float
    // needs eight significant digits, the smallest subnormal only one.
    QTest::newRow("the largest float") << std::numeric_limits<float>::max() << "3.4028235e+38" << false;
    QTest::newRow("the smallest subnormal") << std::numeric_limits<float>::denorm_min() << "1e-45" << false;
    // The sign of minus zero is kept in the text.
    QTest::newRow("minus zero") << -0.0f << "-0" << false;
    // JSON has no NaN or infinity, so these become null there. In CSV they are spelled as text.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << "nan" << true;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << "inf" << true;
    QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity() << "-inf" << true;
}

void TestWatchRow::floatsSpelled()
{
    QFETCH(float, value);
    QFETCH(QString, csv);
    QFETCH(bool, jsonNull);
    WatchRow row = answered();
    row.variables[0].value = value;
    // The same value goes both into a variable and into the loop current, so both code paths are
    // checked.
    row.loopCurrentMa = value;
    const QStringList header = fields(kr::cli::watchCsvHeader());
    const QStringList f = fields(kr::cli::watchCsvLine(row));
    QCOMPARE(f[header.indexOf("pv")], csv);
    QCOMPARE(f[header.indexOf("loop_current_ma")], csv);
    // The round trip is checked only for finite values; for -0 the comparison holds because -0
    // equals 0.
    if (std::isfinite(value))
        QCOMPARE(std::strtof(csv.toLatin1().constData(), nullptr), value); // reads back to the same float
    const QJsonObject o = QJsonDocument::fromJson(kr::cli::watchJsonLine(row)).object();
    QCOMPARE(o["loop_current_ma"].isNull(), jsonNull);
    QCOMPARE(o["variables"].toArray()[0].toObject()["value"].isNull(), jsonNull);
    if (!jsonNull)
        QCOMPARE(float(o["loop_current_ma"].toDouble()), value);
}

void TestWatchRow::jsonLine()
{
    WatchRow row = answered();
    // Code 222 is given no unit name, and the row must say so while keeping the code.
    row.variables[1].unitCode = 222;
    const QByteArray line = kr::cli::watchJsonLine(row);
    QVERIFY(!line.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // QJsonObject lists its keys sorted, hence the alphabetical order. Every key must be present,
    // even when its value is null.
    QCOMPARE(o.keys(), (QStringList{"channel", "device_status", "device_status_bits", "loop_current_ma", "message",
                                    "percent_of_range", "result", "round", "time", "variables"}));
    QCOMPARE(o["time"].toString(), QStringLiteral("2026-12-13T10:15:02.318Z"));
    QCOMPARE(o["channel"].toInt(), 3);
    // The answered row has an empty message, which is written as null.
    QVERIFY(o["message"].isNull());
    const QJsonArray v = o["variables"].toArray();
    QCOMPARE(v.size(), 4);
    QCOMPARE(v[0]["name"].toString(), QStringLiteral("PV"));
    QCOMPARE(v[3]["name"].toString(), QStringLiteral("QV"));
    QCOMPARE(v[1]["unit"].toString(), QStringLiteral("unit code 222 (not in the table)"));
    QCOMPARE(v[1]["unit_code"].toInt(), 222);
    const QJsonObject bits = o["device_status_bits"].toObject();
    QCOMPARE(bits.size(), 8);
    QCOMPARE(bits["device_malfunction"].toBool(), true);
    QCOMPARE(bits["more_status_available"].toBool(), true);
    QCOMPARE(bits["primary_variable_out_of_limits"].toBool(), true);
    // The default of true means a missing key would fail here, so the key must be present and
    // false.
    QCOMPARE(bits["cold_start"].toBool(true), false);

    // A row with no channel, status or variables must still have the same keys, with nulls.
    WatchRow lost;
    lost.time = row.time;
    lost.result = WatchRow::Result::Reconnected;
    const QJsonObject l = QJsonDocument::fromJson(kr::cli::watchJsonLine(lost)).object();
    QCOMPARE(l.keys(), o.keys());
    QVERIFY(l["channel"].isNull() && l["device_status"].isNull() && l["device_status_bits"].isNull());
    QCOMPARE(l["result"].toString(), QStringLiteral("reconnected"));
}

void TestWatchRow::responseTimes_data()
{
    QTest::addColumn<QList<double>>("seconds");
    QTest::newRow("one") << QList<double>{0.0123};
    // With an even count the lower of the two middle values is taken: index (2 - 1) / 2 = 0, i.e.
    // 0.010.
    QTest::newRow("two: the lower middle one") << QList<double>{0.010, 0.200};
    QTest::newRow("five, unsorted") << QList<double>{0.005, 0.0042, 1.5, 0.0047, 0.0051};
    QList<double> many;
    // 7919 shares no factor with 10001, so i * 7919 % 10001 visits each of 0..10000 once as i runs
    // from 1 to 10001. Adding 1 and scaling by 0.0001 gives 0.0001..1.0001 s, with the middle
    // value at index 5000, 0.5001 s.
    for (int i = 1; i <= 10001; ++i)
        many << 0.0001 * ((i * 7919) % 10001 + 1); // 0.1 ms .. 1.0001 s, each once, shuffled
    QTest::newRow("ten thousand and one") << many;
    // Zero, 0.1 µs and the hour lie outside the buckets; the middle value here, 250 s, is checked
    // only against the minimum and the maximum.
    QTest::newRow("beyond the buckets") << QList<double>{0.0, 1e-7, 250.0, 3600.0, 3600.0};
}

void TestWatchRow::responseTimes()
{
    QFETCH(QList<double>, seconds);
    kr::cli::ResponseTimes t;
    // A fresh set holds no values, and median, minimum and maximum are all empty.
    QVERIFY(!t.median() && !t.minimum() && !t.maximum());
    for (double s : seconds)
        t.add(s);
    QList<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(t.count(), qint64(seconds.size()));
    QCOMPARE(*t.minimum(), sorted.first());
    QCOMPARE(*t.maximum(), sorted.last());
    // Index (size - 1) / 2 is the single middle for odd counts and the lower middle for even ones.
    // For the five unsorted values it is 0.005.
    const double middle = sorted[(sorted.size() - 1) / 2];
    const double median = *t.median();
    // Whatever the spread, the median stays within the smallest and largest value added.
    QVERIFY(median >= sorted.first() && median <= sorted.last());
    // Within 1 % where the buckets reach (10 µs to 100 s); clamped to the extremes beyond.
    if (middle >= 1e-5 && middle <= 100)
        QVERIFY2(std::abs(median - middle) <= 0.01 * middle, qPrintable(QStringLiteral("%1 for %2").arg(median).arg(middle)));
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestWatchRow)
#include "test_watchrow.moc"
