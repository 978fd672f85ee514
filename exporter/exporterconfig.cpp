#include "exporterconfig.h"

#include "ipaddress.h"

#include <QRegularExpression>
#include <QSet>

#include <yaml-cpp/yaml.h>

#include <algorithm>

namespace kr::exporter {

namespace {

// Thrown inside the reader with the whole message; caught once at the top.
struct Refusal {
    QString message;
};

QString where(const YAML::Node &node, const QString &path)
{
    const YAML::Mark m = node.Mark();
    // A node with no place in the text has a negative line; yaml-cpp counts lines and columns from
    // 0, hence the + 1.
    if (m.line < 0)
        return path;
    return QStringLiteral("line %1, column %2: %3").arg(m.line + 1).arg(m.column + 1).arg(path);
}

[[noreturn]] void refuse(const YAML::Node &node, const QString &path, const QString &why)
{
    throw Refusal{QStringLiteral("%1: %2").arg(where(node, path), why)};
}

QString scalarText(const YAML::Node &node, const QString &path, const QString &wanted)
{
    // A missing value, as in "timeout:" with nothing after it, is neither list nor mapping and is
    // reported as an empty value.
    if (!node.IsScalar())
        refuse(node, path, QStringLiteral("%1 expected, not a %2").arg(wanted, node.IsSequence() ? QStringLiteral("list")
                                                                       : node.IsMap()    ? QStringLiteral("mapping")
                                                                                         : QStringLiteral("empty value")));
    return QString::fromStdString(node.Scalar());
}

QString quoted(const QString &text)
{
    // Long values are cut to their first 40 characters so the message stays readable.
    return QLatin1Char('"') + (text.size() > 40 ? text.left(40) + QStringLiteral("...") : text) + QLatin1Char('"');
}

int wholeNumber(const QString &text, bool *ok)
{
    // Digits only: "+5", " 5" or "5.0" are not what an operator means by a channel.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    *ok = digits.match(text).hasMatch();
    // Nine digits at most keep toInt within int, since 999999999 is below 2^31; leading zeros
    // pass, so "007" is 7.
    return *ok ? text.toInt() : 0;
}

int numberIn(const YAML::Node &node, const QString &path, int low, int high)
{
    const QString text = scalarText(node, path, QStringLiteral("a whole number"));
    bool ok = false;
    const int n = wholeNumber(text, &ok);
    if (!ok)
        refuse(node, path, QStringLiteral("not a whole number: %1").arg(quoted(text)));
    if (n < low || n > high)
        refuse(node, path, QStringLiteral("%1 is outside %2..%3").arg(n).arg(low).arg(high));
    return n;
}

QString readName(const YAML::Node &node, const QString &path)
{
    const QString name = scalarText(node, path, QStringLiteral("a name"));
    // The name goes into URLs (?target=) and labels: plain characters only.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.:-]+$"));
    if (name.isEmpty())
        refuse(node, path, QStringLiteral("empty"));
    if (name.size() > MaxNameLength)
        refuse(node, path, QStringLiteral("longer than %1 characters").arg(MaxNameLength));
    if (!allowed.match(name).hasMatch())
        refuse(node, path, QStringLiteral("%1 has characters other than letters, digits and _ . : -").arg(quoted(name)));
    return name;
}

TcpLink readTcp(const YAML::Node &node, const QString &path)
{
    const QString text = scalarText(node, path, QStringLiteral("ADDRESS or ADDRESS:PORT"));
    // The pattern checks only the shape, four groups of 1 to 3 digits and an optional port of 1 to
    // 5 digits; parseIpAddress judges the address itself. Without a port, link.port keeps
    // TcpLink's default.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,3}(?:\\.[0-9]{1,3}){3})(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    const std::optional<IpAddress> address = m.hasMatch() ? parseIpAddress(m.captured(1)) : std::nullopt;
    if (!address || address->v6)
        refuse(node, path, QStringLiteral("%1 is not an IPv4 address, with or without :PORT (192.168.0.88, 192.168.0.88:7000)")
                               .arg(quoted(text)));
    TcpLink link;
    link.address = address->text;
    if (m.hasCaptured(2)) {
        link.port = m.captured(2).toInt();
        // Five digits still allow 0 or 99999, so the range is checked here.
        if (link.port < 1 || link.port > 65535)
            refuse(node, path, QStringLiteral("port %1 is outside 1..65535").arg(link.port));
    }
    return link;
}

int readTimeoutMs(const YAML::Node &node, const QString &path)
{
    const QString text = scalarText(node, path, QStringLiteral("a duration"));
    // Up to six digits and three decimals, with ms, s or no suffix meaning seconds: "1500ms" is
    // 1500, "2s" and "2" are 2000, "1.5" is 1500.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,6}(?:\\.[0-9]{1,3})?)(ms|s)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        refuse(node, path, QStringLiteral("%1 is not a duration (1500ms, 2s, or a number of seconds)").arg(quoted(text)));
    const double amount = m.captured(1).toDouble();
    const double ms = m.captured(2) == QLatin1String("ms") ? amount : amount * 1000.0;
    if (ms < MinTimeoutMs || ms > MaxTimeoutMs)
        refuse(node, path, QStringLiteral("%1 is outside %2ms..%3s").arg(text).arg(MinTimeoutMs).arg(MaxTimeoutMs / 1000));
    // Rounds to the nearest millisecond: "1500.5ms" becomes 1501.
    return int(ms + 0.5);
}

// One element of a channel list: "5" or "1-16".
void addChannels(const YAML::Node &node, const QString &path, const QString &item, QList<int> &out)
{
    // "5" splits into one end, so last equals first; " 3 - 5 " gives 3 to 5; "1-2-3" or "-5" leave
    // ok1 false and are refused.
    const QStringList ends = item.trimmed().split(QLatin1Char('-'));
    bool ok1 = false, ok2 = true;
    const int first = ends.size() <= 2 ? wholeNumber(ends.first().trimmed(), &ok1) : 0;
    const int last = ends.size() == 2 ? wholeNumber(ends.last().trimmed(), &ok2) : first;
    if (!ok1 || !ok2)
        refuse(node, path, QStringLiteral("%1 is not a channel or a range of channels (5, 1-16)").arg(quoted(item)));
    if (first < 1 || last > MaxChannel || first > last)
        refuse(node, path, QStringLiteral("%1 is not within channels 1..%2, low to high").arg(quoted(item)).arg(MaxChannel));
    for (int c = first; c <= last; ++c) {
        // out holds every channel gathered so far from the whole key, so "1-4,3" is refused at 3.
        if (out.contains(c))
            refuse(node, path, QStringLiteral("channel %1 is named twice").arg(c));
        out.append(c);
    }
}

QList<int> readChannels(const YAML::Node &node, const QString &path)
{
    QList<int> out;
    if (node.IsSequence()) {
        if (node.size() == 0)
            refuse(node, path, QStringLiteral("an empty list: leave the key out to read every channel"));
        for (std::size_t i = 0; i < node.size(); ++i) {
            const QString p = QStringLiteral("%1[%2]").arg(path).arg(i);
            // Each list element may be a channel or a range and is reported under its own path,
            // such as channels[2].
            addChannels(node[i], p, scalarText(node[i], p, QStringLiteral("a channel or a range")), out);
        }
    } else {
        const QString text = scalarText(node, path, QStringLiteral("channels (1-16, \"1-4,9\" or a list)"));
        // A scalar such as "1-4,9" or a plain 5 is split at commas; all its items are reported
        // under the key's path.
        for (const QString &item : text.split(QLatin1Char(',')))
            addChannels(node, path, item, out);
    }
    // Sorted so the same channels compare equal however the file ordered them.
    std::sort(out.begin(), out.end());
    return out;
}

// The mapping's entries by key, each key once, every key one of `known`.
QList<QPair<QString, YAML::Node>> entries(const YAML::Node &map, const QString &path, const QStringList &known)
{
    QList<QPair<QString, YAML::Node>> out;
    QSet<QString> seen;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = scalarText(it->first, path, QStringLiteral("a key"));
        const QString keyPath = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        // A misspelt or repeated key is refused here, at its own position, with the keys allowed
        // at this level.
        if (!known.contains(key))
            refuse(it->first, keyPath, QStringLiteral("unknown key (known here: %1)").arg(known.join(QStringLiteral(", "))));
        if (seen.contains(key))
            refuse(it->first, keyPath, QStringLiteral("given twice"));
        seen.insert(key);
        out.append({key, it->second});
    }
    return out;
}

GatewayEntry readGateway(const YAML::Node &node, const QString &path)
{
    if (!node.IsMap())
        refuse(node, path, QStringLiteral("a gateway (name, and tcp or serial) expected"));
    static const QStringList known{QStringLiteral("name"),     QStringLiteral("tcp"),    QStringLiteral("serial"),
                                   QStringLiteral("baud"),     QStringLiteral("parity"), QStringLiteral("stop_bits"),
                                   QStringLiteral("channels"), QStringLiteral("timeout")};
    GatewayEntry g;
    SerialLink serial;
    std::optional<YAML::Node> lineSetting; // the first of baud, parity, stop_bits
    QString lineSettingKey;
    bool named = false;
    // Keys come in the order written, and the line settings may come before or after serial:, so
    // they gather in the local serial first.
    for (const auto &[key, value] : entries(node, path, known)) {
        const QString p = path + QLatin1Char('.') + key;
        if (key == QLatin1String("name")) {
            g.name = readName(value, p);
            named = true;
        } else if (key == QLatin1String("tcp")) {
            g.tcp = readTcp(value, p);
        } else if (key == QLatin1String("serial")) {
            serial.path = scalarText(value, p, QStringLiteral("a port (/dev/ttyUSB0)"));
            if (serial.path.isEmpty() || serial.path.contains(QChar(0)))
                refuse(value, p, QStringLiteral("not a port name"));
            g.serial = serial;
        } else if (key == QLatin1String("channels")) {
            g.channels = readChannels(value, p);
        } else if (key == QLatin1String("timeout")) {
            g.timeoutMs = readTimeoutMs(value, p);
        } else {
            if (!lineSetting) {
                lineSetting = value;
                lineSettingKey = p;
            }
            if (key == QLatin1String("baud")) {
                serial.baud = numberIn(value, p, 1, 4000000);
            } else if (key == QLatin1String("parity")) {
                const QString word = scalarText(value, p, QStringLiteral("none, odd or even"));
                // A word's position in parityWords() is the stored number: none 0, odd 1, even 2;
                // an unknown word gives -1.
                serial.parity = int(parityWords().indexOf(word));
                if (serial.parity < 0)
                    refuse(value, p, QStringLiteral("%1 is not none, odd or even").arg(quoted(word)));
            } else {
                serial.stopBits = numberIn(value, p, 1, 2);
            }
        }
    }
    if (!named)
        refuse(node, path, QStringLiteral("no name"));
    // Both links given or neither is refused.
    if (g.tcp.has_value() == g.serial.has_value())
        refuse(node, path, g.tcp ? QStringLiteral("both tcp and serial: a gateway has one link")
                                 : QStringLiteral("no link: give tcp: ADDRESS[:PORT] or serial: PORT"));
    // g.serial was copied when serial: was read, maybe before baud, parity or stop_bits; replacing
    // it with the gathered settings and the same port picks those up. Settings never given keep
    // SerialLink's defaults.
    if (g.serial) {
        const QString port = g.serial->path;
        g.serial = serial;
        g.serial->path = port;
    } else if (lineSetting) {
        // The error points at the first line setting given, by its own position.
        refuse(*lineSetting, lineSettingKey, QStringLiteral("a serial line setting on a TCP gateway"));
    }
    return g;
}

ExporterConfig readDocument(const YAML::Node &root)
{
    if (!root.IsMap())
        refuse(root, QStringLiteral("the document"), QStringLiteral("a mapping with the key \"gateways\" expected"));
    ExporterConfig config;
    bool found = false;
    // The root may hold only gateways, once; gateways are kept in file order, and a name equal to
    // an earlier one, compared case-sensitively, is refused.
    for (const auto &[key, list] : entries(root, QString(), {QStringLiteral("gateways")})) {
        found = true;
        if (!list.IsSequence() || list.size() == 0)
            refuse(list, key, QStringLiteral("a list of at least one gateway expected"));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QString path = QStringLiteral("gateways[%1]").arg(i);
            GatewayEntry g = readGateway(list[i], path);
            if (config.find(g.name))
                refuse(list[i], path + QStringLiteral(".name"), QStringLiteral("%1 names another gateway too").arg(quoted(g.name)));
            config.gateways.append(std::move(g));
        }
    }
    // A root mapping without keys also ends here.
    if (!found)
        refuse(root, QStringLiteral("the document"), QStringLiteral("no \"gateways\" list"));
    return config;
}

} // namespace

const QList<QString> &parityWords()
{
    // Shared by reading and writing, so a parity number written out reads back as the same number.
    static const QList<QString> words{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
    return words;
}

const GatewayEntry *ExporterConfig::find(const QString &name) const
{
    for (const GatewayEntry &g : gateways)
        if (g.name == name)
            return &g;
    return nullptr;
}

bool operator==(const GatewayEntry &a, const GatewayEntry &b)
{
    // A link's contents are compared only when both have it; channels compare in order, which the
    // reader's sorting makes consistent.
    const auto sameTcp = [](const TcpLink &x, const TcpLink &y) { return x.address == y.address && x.port == y.port; };
    const auto sameSerial = [](const SerialLink &x, const SerialLink &y) {
        return x.path == y.path && x.baud == y.baud && x.parity == y.parity && x.stopBits == y.stopBits;
    };
    return a.name == b.name && a.channels == b.channels && a.timeoutMs == b.timeoutMs
           && a.tcp.has_value() == b.tcp.has_value() && (!a.tcp || sameTcp(*a.tcp, *b.tcp))
           && a.serial.has_value() == b.serial.has_value() && (!a.serial || sameSerial(*a.serial, *b.serial));
}

ConfigReading readExporterConfig(const QByteArray &document)
{
    ConfigReading r;
    // Checked before yaml-cpp sees the text, so an oversized file is never parsed.
    if (document.size() > MaxDocumentBytes) {
        r.error = QStringLiteral("the file is larger than %1 bytes").arg(MaxDocumentBytes);
        return r;
    }
    try {
        r.config = readDocument(YAML::Load(document.toStdString()));
    } catch (const Refusal &e) {
        r.error = e.message;
    } catch (const YAML::Exception &e) {
        // A syntax error: yaml-cpp's own words, with where it found it.
        const QString what = QString::fromStdString(e.msg);
        // A syntax error with a null mark has no position to report.
        r.error = e.mark.is_null() ? QStringLiteral("not a YAML document: %1").arg(what)
                                   : QStringLiteral("line %1, column %2: not a YAML document: %3")
                                         .arg(e.mark.line + 1)
                                         .arg(e.mark.column + 1)
                                         .arg(what);
    }
    return r;
}

QByteArray writeExporterConfig(const ExporterConfig &config)
{
    YAML::Emitter out;
    const auto text = [](const QString &s) { return s.toStdString(); };
    out << YAML::BeginMap << YAML::Key << "gateways" << YAML::Value << YAML::BeginSeq;
    for (const GatewayEntry &g : config.gateways) {
        out << YAML::BeginMap;
        // Written double-quoted, so the name is emitted as a quoted string whatever characters it
        // holds.
        out << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << text(g.name);
        if (g.tcp) {
            // The port is always written, in the ADDRESS:PORT form readTcp accepts.
            out << YAML::Key << "tcp" << YAML::Value << text(QStringLiteral("%1:%2").arg(g.tcp->address).arg(g.tcp->port));
        } else if (g.serial) {
            out << YAML::Key << "serial" << YAML::Value << YAML::DoubleQuoted << text(g.serial->path);
            // All three line settings are always written, so the file shows the whole serial
            // setup.
            out << YAML::Key << "baud" << YAML::Value << g.serial->baud;
            out << YAML::Key << "parity" << YAML::Value << text(parityWords().value(g.serial->parity));
            out << YAML::Key << "stop_bits" << YAML::Value << g.serial->stopBits;
        }
        // An empty list is left out, since the reader refuses an empty channels list; a missing
        // key reads back as no channels.
        if (!g.channels.isEmpty()) {
            out << YAML::Key << "channels" << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (int c : g.channels)
                out << c;
            out << YAML::EndSeq;
        }
        // Written as "Nms", the form readTimeoutMs reads back as N.
        out << YAML::Key << "timeout" << YAML::Value << text(QStringLiteral("%1ms").arg(g.timeoutMs));
        out << YAML::EndMap;
    }
    out << YAML::EndSeq << YAML::EndMap;
    return QByteArray(out.c_str(), qsizetype(out.size()));
}

} // namespace kr::exporter
