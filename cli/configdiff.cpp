/*
 * Compares two gateway configurations by writing each as its backup document and walking both JSON
 * trees together. compareConfigs drops the time and link, sets aside top-level sections held by
 * one side only, and passes the rest to compare. compare recurses through compareObjects and
 * compareArrays and appends a ConfigDifference for each place whose values differ. Objects are
 * walked by the sorted union of their keys, arrays of channel-bearing objects by channel, and
 * other arrays by position; a code-with-name object is never entered.
 */
#include "configdiff.h"

#include "configfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <map>

namespace kr::cli {

namespace {

// The members that say when and over which link a backup was made.
const QStringList circumstances = {QStringLiteral("time"), QStringLiteral("link")};

// A code with its name: {"code"|"index": n, "name": "..."} and nothing else.
bool isCodedName(const QJsonValue &v)
{
    // Exactly two members are required, so {"code": 1, "name": "x"} counts as one value, but the
    // same object with a third member is walked member by member.
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    return o.size() == 2 && o.value(QLatin1String("name")).isString()
           && (o.value(QLatin1String("code")).isDouble() || o.value(QLatin1String("index")).isDouble());
}

// The array's objects by their channel, when every element is an object
// with a whole-number channel, each channel once; false otherwise.
bool byChannel(const QJsonArray &array, std::map<int, QJsonObject> *out)
{
    for (const QJsonValue &v : array) {
        // toObject on a non-object yields an empty object, so channel is undefined there; a
        // fractional channel fails the whole-number test.
        const QJsonValue channel = v.toObject().value(QLatin1String("channel"));
        if (!v.isObject() || !channel.isDouble() || channel.toDouble() != double(channel.toInt()))
            return false;
        // A repeated channel sends the array to positional comparison; out may then hold part of
        // it, which the caller does not use.
        if (!out->emplace(channel.toInt(), v.toObject()).second)
            return false;
    }
    return true;
}

void compare(const QString &place, const QJsonValue &a, const QJsonValue &b, QList<ConfigDifference> &out);

void compareObjects(const QString &place, const QJsonObject &a, const QJsonObject &b, QList<ConfigDifference> &out)
{
    // A key on one side only is still compared: the other side's value() is undefined, which is
    // shown as (none).
    QStringList keys = a.keys();
    for (const QString &k : b.keys())
        if (!a.contains(k))
            keys << k;
    keys.sort();
    for (const QString &k : keys)
        compare(place.isEmpty() ? k : place + QLatin1Char('.') + k, a.value(k), b.value(k), out);
}

void compareArrays(const QString &place, const QJsonArray &a, const QJsonArray &b, QList<ConfigDifference> &out)
{
    std::map<int, QJsonObject> ca, cb;
    if (byChannel(a, &ca) && byChannel(b, &cb)) {
        std::map<int, bool> channels;
        for (const auto &e : ca)
            channels[e.first] = true;
        for (const auto &e : cb)
            channels[e.first] = true;
        for (const auto &e : channels) {
            const QString at = QStringLiteral("%1[%2]").arg(place).arg(e.first);
            const auto ia = ca.find(e.first), ib = cb.find(e.first);
            // A channel on one side only is one difference holding that side's whole entry.
            if (ia == ca.end() || ib == cb.end()) {
                out.append({at, ia == ca.end() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(ia->second),
                            ib == cb.end() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(ib->second)});
                continue;
            }
            QJsonObject oa = ia->second, ob = ib->second;
            // The channel is already in the place; dropping it lets an entry like {"channel": 3,
            // "code": 5, "name": "x"} be reported as one value at types[3] rather than at
            // types[3].code.
            oa.remove(QStringLiteral("channel"));
            ob.remove(QStringLiteral("channel"));
            // An entry that is only a code and its name is one value.
            if (isCodedName(oa) || isCodedName(ob))
                compare(at, oa, ob, out);
            else
                compareObjects(at, oa, ob, out);
        }
        return;
    }
    // Past the end of the shorter array the missing side is undefined, so [1, 2] against [1] gives
    // place[1]: 2 -> (none).
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        compare(QStringLiteral("%1[%2]").arg(place).arg(i), i < a.size() ? a[i] : QJsonValue(QJsonValue::Undefined),
                i < b.size() ? b[i] : QJsonValue(QJsonValue::Undefined), out);
}

void compare(const QString &place, const QJsonValue &a, const QJsonValue &b, QList<ConfigDifference> &out)
{
    if (a == b)
        return;
    if (a.isObject() && b.isObject() && !isCodedName(a) && !isCodedName(b))
        return compareObjects(place, a.toObject(), b.toObject(), out);
    if (a.isArray() && b.isArray())
        return compareArrays(place, a.toArray(), b.toArray(), out);
    // Anything else is a leaf: scalars, coded names, values of different kinds, or a value against
    // undefined.
    out.append({place, a, b});
}

} // namespace

ConfigComparison compareConfigs(const GatewayConfig &a, const GatewayConfig &b)
{
    QJsonObject da = configJson(a, QString(), QString()), db = configJson(b, QString(), QString());
    for (const QString &k : circumstances) {
        da.remove(k);
        db.remove(k);
    }
    ConfigComparison c;
    // keys() returns its own list, so removing from da inside the loop does not affect the
    // iteration; removed sections get no differences.
    for (const QString &k : da.keys())
        if (!db.contains(k)) {
            c.onlyInA << k;
            da.remove(k);
        }
    for (const QString &k : db.keys())
        if (!da.contains(k)) {
            c.onlyInB << k;
            db.remove(k);
        }
    // "channels" first: a count that differs explains the rest.
    compare(QStringLiteral("channels"), da.take(QStringLiteral("channels")), db.take(QStringLiteral("channels")), c.differences);
    compareObjects(QString(), da, db, c.differences);
    return c;
}

QString differenceValueText(const QJsonValue &v)
{
    if (v.isUndefined())
        return QStringLiteral("(none)");
    if (isCodedName(v)) {
        const QJsonObject o = v.toObject();
        const QJsonValue code = o.contains(QLatin1String("code")) ? o.value(QLatin1String("code")) : o.value(QLatin1String("index"));
        return QStringLiteral("%1 (%2)").arg(differenceValueText(code), o.value(QLatin1String("name")).toString());
    }
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isString())
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QString differenceText(const ConfigDifference &d)
{
    return QStringLiteral("%1: %2 -> %3").arg(d.place, differenceValueText(d.a), differenceValueText(d.b));
}

} // namespace kr::cli
