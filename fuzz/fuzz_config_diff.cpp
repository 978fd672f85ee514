// The comparison of two backups (kr::cli::compareConfigs), as diff makes it,
// on any two documents: the input is cut at its first NUL byte into A and B,
// each read by the backup reader; when both are backups: a backup is the
// same as itself; A and B are the same exactly when they are written out
// alike (when and over which link aside); B against A lists the same places
// in the same order with the values swapped; every place is listed once,
// with two values that differ, as "place: a -> b".
#include "configdiff.h"
#include "configfile.h"
#include "fuzzcheck.h"

#include <QJsonObject>
#include <QSet>

namespace {

QJsonObject written(const kr::GatewayConfig &c)
{
    QJsonObject o = kr::cli::configJson(c, QString(), QString());
    o.remove(QStringLiteral("time"));
    o.remove(QStringLiteral("link"));
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype cut = input.indexOf('\0');
    if (cut < 0)
        return 0;
    const kr::cli::ConfigReading a = kr::cli::readConfig(input.left(cut));
    const kr::cli::ConfigReading b = kr::cli::readConfig(input.mid(cut + 1));
    if (!a.config || !b.config)
        return 0;

    FUZZ_CHECK(kr::cli::compareConfigs(*a.config, *a.config).same());
    FUZZ_CHECK(kr::cli::compareConfigs(*b.config, *b.config).same());

    const kr::cli::ConfigComparison ab = kr::cli::compareConfigs(*a.config, *b.config);
    const kr::cli::ConfigComparison ba = kr::cli::compareConfigs(*b.config, *a.config);
    FUZZ_CHECK(ab.same() == (written(*a.config) == written(*b.config)));
    FUZZ_CHECK(ab.onlyInA == ba.onlyInB && ab.onlyInB == ba.onlyInA);
    FUZZ_CHECK(ab.differences.size() == ba.differences.size());
    QSet<QString> places;
    for (qsizetype i = 0; i < ab.differences.size(); ++i) {
        const kr::cli::ConfigDifference &d = ab.differences[i];
        FUZZ_CHECK(!d.place.isEmpty() && !places.contains(d.place));
        places.insert(d.place);
        FUZZ_CHECK(d.a != d.b);
        FUZZ_CHECK(ba.differences[i].place == d.place && ba.differences[i].a == d.b && ba.differences[i].b == d.a);
        const QString text = kr::cli::differenceText(d);
        FUZZ_CHECK(text.startsWith(d.place + QStringLiteral(": ")) && text.contains(QStringLiteral(" -> ")));
    }
    return 0;
}
