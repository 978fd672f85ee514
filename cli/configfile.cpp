/*
 * Reads and writes the backup document. readConfig parses the JSON and hands the object to
 * readDocument, which checks each section in turn through small helpers. Each helper either
 * returns a converted value or throws Bad with the place and the problem. readConfig catches it,
 * so the first wrong value ends the reading and becomes the single error message. Places are
 * spelled as in the file, with array positions in brackets; channelInstrumentJson and configJson
 * go the other way, producing the members readDocument expects.
 */
#include "configfile.h"

#include "gatewaylists.h"
#include "gatewayreplies.h"
#include "harttextcommands.h"
#include "report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace kr::cli {

namespace {

// A place in the document ("hart[7].leader_length") and the checks on it.
// The first failing check throws its message; nothing after it is read.
struct Bad {
    // Place, a colon and what is wrong, as bad builds it, for example "system.rs485.parity: 3 is
    // not one of ...".
    QString message;
};

// Strings are quoted without escaping, and arrays and objects are only named, not printed.
QString shown(const QJsonValue &v)
{
    if (v.isString())
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isArray())
        return QStringLiteral("an array");
    return QStringLiteral("an object");
}

// Marked noreturn, so helpers that call it on a failed check need no value after the call.
[[noreturn]] void bad(const QString &place, const QString &what)
{
    throw Bad{place + QStringLiteral(": ") + what};
}

QJsonValue member(const QJsonObject &o, const QString &place, const char *key)
{
    const QString k = QString::fromLatin1(key);
    // Only absence is checked here, so a missing rs485 reads "system.rs485: missing"; a present
    // null is returned for the caller to judge.
    if (!o.contains(k))
        bad(place.isEmpty() ? k : place + QLatin1Char('.') + k, QStringLiteral("missing"));
    return o.value(k);
}

QString join(const QString &place, const char *key)
{
    return place.isEmpty() ? QString::fromLatin1(key) : place + QLatin1Char('.') + QLatin1String(key);
}

QJsonObject object(const QJsonValue &v, const QString &place)
{
    if (!v.isObject())
        bad(place, shown(v) + QStringLiteral(" is not an object"));
    return v.toObject();
}

int integerIn(const QJsonValue &v, const QString &place, int low, int high)
{
    if (!v.isDouble())
        bad(place, shown(v) + QStringLiteral(" is not a number"));
    const double d = v.toDouble();
    // Whole number and range are checked on the double before converting, so 3.5 or 1e12 never
    // reach int(); 3.5 for 1..8 reads "3.5 is not in 1..8".
    if (d != std::floor(d) || d < low || d > high)
        bad(place, QStringLiteral("%1 is not in %2..%3").arg(shown(v)).arg(low).arg(high));
    return int(d);
}

int integerIn(const QJsonObject &o, const QString &place, const char *key, int low, int high)
{
    return integerIn(member(o, place, key), join(place, key), low, high);
}

// A value of a setting, in the range the table of allowed values gives it.
int settingIn(const QJsonObject &o, const QString &place, const char *key, kr::Setting setting)
{
    const kr::AllowedRange r = kr::allowedRange(setting);
    return integerIn(o, place, key, r.low, r.high);
}

// One of the names; returns its position.
int oneOf(const QJsonValue &v, const QString &place, const QStringList &names)
{
    // Anything but a string counts as not found, and the returned position is what callers store,
    // so the order of names matters.
    const int i = v.isString() ? int(names.indexOf(v.toString())) : -1;
    if (i < 0)
        bad(place, QStringLiteral("%1 is not one of %2").arg(shown(v), names.join(QStringLiteral(", "))));
    return i;
}

// Exactly three decimal digits, as the gateway sends and takes them.
QString threeDigits(const QJsonValue &v, const QString &place, int low, int high)
{
    const QString s = v.toString();
    // toString on a non-string gives an empty text, which fails the length test, so a number such
    // as 7 is rejected and "007" is required.
    bool digits = v.isString() && s.size() == 3;
    for (QChar c : s)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits)
        bad(place, shown(v) + QStringLiteral(" is not three decimal digits"));
    // The range is checked on the numeric value, but the text is returned as is, keeping its
    // leading zeros; the bounds in the message are padded, so a low of 1 shows as 001.
    if (s.toInt() < low || s.toInt() > high)
        bad(place, QStringLiteral("%1 is not in %2..%3").arg(shown(v)).arg(low, 3, 10, QLatin1Char('0')).arg(
                                                              high, 3, 10, QLatin1Char('0')));
    return s;
}

SystemParameters readSystem(const QJsonObject &root)
{
    const QString place = QStringLiteral("system");
    const QJsonObject s = object(member(root, QString(), "system"), place);
    SystemParameters p;
    const QJsonObject mode = object(member(s, place, "mode"), join(place, "mode"));
    // The mode is an object whose index member holds the value.
    p.mode = settingIn(mode, join(place, "mode"), "index", kr::Setting::CommunicationMode);
    const kr::AllowedRange address = kr::allowedRange(kr::Setting::ModbusAddress);
    p.modbusAddress = threeDigits(member(s, place, "modbus_address"), join(place, "modbus_address"), address.low,
                                  address.high);
    const QString rsPlace = join(place, "rs485");
    const QJsonObject rs = object(member(s, place, "rs485"), rsPlace);
    const QJsonValue baud = member(rs, rsPlace, "baud");
    QStringList bauds = kr::lists::baudRates();
    // The baud must be a JSON number; its text as shown prints it is looked up among the listed
    // rates and the position stored, so 9600 matches an entry "9600", while the string "9600" is
    // rejected.
    p.baud = baud.isDouble() ? int(bauds.indexOf(shown(baud))) : -1;
    if (p.baud < 0)
        bad(join(rsPlace, "baud"), QStringLiteral("%1 is not one of %2").arg(shown(baud), bauds.join(QStringLiteral(", "))));
    p.parity = oneOf(member(rs, rsPlace, "parity"), join(rsPlace, "parity"), parityNames());
    // The file holds the setting's value and one less is stored, so 1 in the file is kept as 0.
    p.stopBits = settingIn(rs, rsPlace, "stop_bits", kr::Setting::StopBits) - 1;
    return p;
}

// An array with one object per channel 1..channels, in any order.
QList<QJsonObject> perChannel(const QJsonObject &root, const char *key, int channels)
{
    const QJsonValue v = member(root, QString(), key);
    if (!v.isArray())
        bad(QString::fromLatin1(key), shown(v) + QStringLiteral(" is not an array"));
    const QJsonArray a = v.toArray();
    // Indexed by channel minus one; integerIn has already bounded channel to 1..channels, so the
    // index is in range.
    QList<QJsonObject> byChannel(channels);
    QList<bool> seen(channels, false);
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString place = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
        const QJsonObject o = object(a[i], place);
        const int channel = integerIn(o, place, "channel", 1, channels);
        // Each channel must appear once and every channel must be present: an empty array for 8
        // channels fails with "types: channel 1 is missing", and extra entries can only repeat a
        // channel or fall outside the range.
        if (seen[channel - 1])
            bad(join(place, "channel"), QStringLiteral("channel %1 appears twice").arg(channel));
        seen[channel - 1] = true;
        byChannel[channel - 1] = o;
    }
    for (int c = 0; c < channels; ++c)
        if (!seen[c])
            bad(QString::fromLatin1(key), QStringLiteral("channel %1 is missing").arg(c + 1));
    return byChannel;
}

// The place of channel c's object in the file, for messages.
QString placeOf(const QJsonObject &root, const char *key, int channel)
{
    // Called only after perChannel has accepted the array, so the channel is found at its first
    // position, e.g. hart[2] when channel 5 is third in the array; the bare key is the fallback.
    const QJsonArray a = root.value(QLatin1String(key)).toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toObject().value(QLatin1String("channel")).toDouble() == channel)
            return QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
    return QString::fromLatin1(key);
}

// A text field that may be null (not read).
std::optional<QString> optionalText(const QJsonObject &o, const QString &place, const char *key)
{
    const QJsonValue v = member(o, place, key);
    // Null means the text was not read; a missing member is still an error through member.
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        bad(join(place, key), shown(v) + QStringLiteral(" is neither a text nor null"));
    return v.toString();
}

kr::ChannelInstrument readInstrument(const QJsonObject &o, const QString &place, int channel)
{
    kr::ChannelInstrument i;
    i.channel = channel;
    const QJsonValue present = member(o, place, "present");
    if (!present.isBool())
        bad(join(place, "present"), shown(present) + QStringLiteral(" is not true or false"));
    i.present = present.toBool();
    // An absent instrument carries nothing else, matching channelInstrumentJson, which writes only
    // channel and present for it.
    if (!i.present)
        return i;
    i.manufacturerId = std::uint8_t(integerIn(o, place, "manufacturer_id", 0, 255));
    i.deviceType = std::uint8_t(integerIn(o, place, "device_type", 0, 255));
    const QJsonValue id = member(o, place, "device_id");
    const QString idText = id.toString();
    // Six hexadecimal digits in either case, parsed as base 16, so "01a2ff" and "01A2FF" give the
    // same id.
    bool ok = id.isString() && idText.size() == 6;
    for (QChar c : idText)
        ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
                    || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    if (!ok)
        bad(join(place, "device_id"), shown(id) + QStringLiteral(" is not six hexadecimal digits"));
    i.deviceId = idText.toUInt(nullptr, 16);
    i.hartRevision = integerIn(o, place, "hart_revision", 0, 255);
    i.tag = optionalText(o, place, "tag");
    if (i.tag)
        if (const kr::HartTextProblem p = kr::checkPackedAscii(*i.tag, kr::TagLength); !p.ok())
            bad(join(place, "tag"), kr::describeTextProblem(p, QStringLiteral("tag")));
    i.longTag = optionalText(o, place, "long_tag");
    // As read from an instrument: ISO Latin-1, whatever the characters.
    if (i.longTag) {
        const QList<uint> characters = i.longTag->toUcs4();
        for (uint c : characters)
            if (c > 0xFF)
                bad(join(place, "long_tag"), QStringLiteral("%1 holds a character beyond ISO Latin-1").arg(shown(*i.longTag)));
        if (characters.size() > kr::LongTagLength)
            bad(join(place, "long_tag"), QStringLiteral("%1 has %2 characters, a long tag at most %3")
                                             .arg(shown(*i.longTag))
                                             .arg(characters.size())
                                             .arg(kr::LongTagLength));
    }
    return i;
}

GatewayConfig readDocument(const QJsonObject &root)
{
    const QJsonValue format = member(root, QString(), "format");
    // Checked in this order: format, version, channels, system, types, hart, instruments; time and
    // link are never read.
    if (format.toString() != QLatin1String(ConfigFormat))
        bad(QStringLiteral("format"), shown(format) + QStringLiteral(" is not \"kr400m-config\""));
    const QJsonValue version = member(root, QString(), "version");
    // Compared as a double, so 1.0 is accepted as 1 and the text "1" is not.
    if (!version.isDouble() || version.toDouble() != ConfigVersion)
        bad(QStringLiteral("version"), shown(version) + QStringLiteral(" is not a version this program reads (1)"));

    GatewayConfig c;
    const QJsonValue channels = member(root, QString(), "channels");
    // Within 0..32 before it is made an int: a larger double does not fit one.
    if (!channels.isDouble() || channels.toDouble() != std::floor(channels.toDouble()) || channels.toDouble() < 0
        || channels.toDouble() > 32 || !kr::isChannelCount(int(channels.toDouble())))
        bad(QStringLiteral("channels"), shown(channels) + QStringLiteral(" is not 8, 16 or 32"));
    c.channels = int(channels.toDouble());
    c.system = readSystem(root);

    // The channel count read above sets how many entries each per-channel array must hold.
    const QList<QJsonObject> types = perChannel(root, "types", c.channels);
    for (int ch = 1; ch <= c.channels; ++ch)
        c.types.append({ch, settingIn(types[ch - 1], placeOf(root, "types", ch), "code", kr::Setting::ChannelType)});

    const QList<QJsonObject> hart = perChannel(root, "hart", c.channels);
    for (int ch = 1; ch <= c.channels; ++ch) {
        const QJsonObject &o = hart[ch - 1];
        const QString place = placeOf(root, "hart", ch);
        HartParameters h;
        h.channel = ch;
        // master is position 0 and backup position 1 in the names, so master is stored as 1 and
        // backup as 0.
        h.hartMode = 1 - oneOf(member(o, place, "hart_mode"), join(place, "hart_mode"), {"master", "backup"});
        const QString typePlace = join(place, "instrument_type");
        h.instrumentType = settingIn(object(member(o, place, "instrument_type"), typePlace), typePlace, "code",
                                     kr::Setting::HartInstrumentType);
        h.leaderLength = settingIn(o, place, "leader_length", kr::Setting::LeaderLength);
        const kr::AllowedRange count = kr::allowedRange(kr::Setting::CommCount);
        h.commCount = threeDigits(member(o, place, "comm_count"), join(place, "comm_count"), count.low, count.high);
        h.flowUnitSwitch = settingIn(o, place, "flow_unit_switch", kr::Setting::FlowUnitSwitch);
        c.hart.append(h);
    }

    // Without the key, c.instruments stays unset; with it, every channel must be given and valid,
    // and c.instruments is set only after all have been read.
    if (root.contains(QLatin1String("instruments"))) {
        const QList<QJsonObject> instruments = perChannel(root, "instruments", c.channels);
        QList<kr::ChannelInstrument> read;
        for (int ch = 1; ch <= c.channels; ++ch)
            read.append(readInstrument(instruments[ch - 1], placeOf(root, "instruments", ch), ch));
        c.instruments = read;
    }
    return c;
}

} // namespace

ConfigReading readConfig(const QByteArray &document)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &error);
    // The message gives Qt's description and the byte offset of the parse error.
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("not a JSON document: %1 at byte %2").arg(error.errorString()).arg(error.offset)};
    if (!doc.isObject())
        return {std::nullopt, QStringLiteral("not a kr400m-config document: the top level is not an object")};
    try {
        // Only Bad is caught; error stays empty on success.
        return {readDocument(doc.object()), QString()};
    } catch (const Bad &b) {
        return {std::nullopt, b.message};
    }
}

QJsonObject channelInstrumentJson(const kr::ChannelInstrument &i)
{
    if (!i.present)
        return {{"channel", i.channel}, {"present", false}};
    // A tag or long tag that was not read is written as null, which optionalText reads back as
    // unset.
    return {{"channel", i.channel},
            {"present", true},
            {"manufacturer_id", i.manufacturerId},
            {"device_type", i.deviceType},
            {"device_id", i.deviceIdText()},
            {"hart_revision", i.hartRevision},
            {"tag", i.tag ? QJsonValue(*i.tag) : QJsonValue::Null},
            {"long_tag", i.longTag ? QJsonValue(*i.longTag) : QJsonValue::Null}};
}

QJsonObject configJson(const GatewayConfig &c, const QString &time, const QString &link)
{
    QJsonArray hart;
    // Each channel's HART parameters go through hartParametersJson; the types array is the types
    // member of typesJson's object.
    for (const HartParameters &h : c.hart)
        hart.append(hartParametersJson(h));
    QJsonObject o{
        {"format", QString::fromLatin1(ConfigFormat)},
        {"version", ConfigVersion},
        {"time", time},
        {"link", link},
        {"channels", c.channels},
        {"system", systemJson(c.system)},
        {"types", typesJson(c.types).value(QLatin1String("types"))},
        {"hart", hart},
    };
    // instruments is written only when set, so comparing such a document with one that has it
    // names instruments as a section on one side only.
    if (c.instruments) {
        QJsonArray instruments;
        for (const kr::ChannelInstrument &i : *c.instruments)
            instruments.append(channelInstrumentJson(i));
        o.insert(QStringLiteral("instruments"), instruments);
    }
    return o;
}

} // namespace kr::cli
