/*
 * Recognises and answers the gateway's text commands against one shared GatewayState.
 * scanTextCommand finds where a command ends in incoming bytes, either by a keyword's fixed length
 * or by a closing "#". handleTextCommand looks the whole command up in the same keyword table,
 * checks its length and final "#", then reads or changes the state and builds exactly one reply.
 * Settings check every field before storing any, so a refused command leaves the state as it was;
 * accepted ones echo through ok, refusals go through errorReply.
 */
#include "gatewaytext.h"

#include <algorithm>
#include <optional>

namespace kr::sim {

namespace {

// A known command start. length counts every byte from the first letter to the closing "#":
// "QQS#ADR:", three digits and "#" make 12.
struct Keyword {
    const char *text;
    int length;   // whole command; 0: ends at its "#" (factory command)
};

// Longer keywords first where one begins another.
const Keyword keywords[] = {
    {"QQQ#QV#", 7},     {"QQQ#QX1#", 8},     {"QQQ#QX2#", 8},  {"QQQ#QX3#", 8},
    {"QQQ#QH", 9},      {"QQS#ADR:", 12},    {"QQS#BA:", 11},  {"QQS#MD:", 9},
    {"QQS#BE1:", 56},   {"QQS#BE2:", 56},    {"QQS#HA", 17},   {"QQS#FMW", 12},
    {"QQS#RESET#", 10}, {"KRTECH#PCBSN:", 0},
};
const char *const prefixes[] = {"QQQ#", "QQS#", "KRTECH#"};

// -1: the bytes from `from` differ from `word`; 0: they are a proper
// beginning of it; 1: they begin with the whole word.
int compareStart(const QByteArray &bytes, qsizetype from, const char *word)
{
    // Views, not copies: the request cutter asks this at every byte of noise.
    const QByteArrayView w(word);
    const QByteArrayView have = QByteArrayView(bytes).sliced(from);
    // Only the bytes both sides have are compared: "QQS#B" against "QQS#BA:" gives 0,
    // "QQS#BA:521#" gives 1, "QQS#X" gives -1, and an empty rest gives 0.
    const qsizetype n = std::min(have.size(), w.size());
    if (have.first(n) != w.first(n))
        return -1;
    return have.size() >= w.size() ? 1 : 0;
}

// Reads exactly count decimal digits at `at`, so "017" gives 17; absent when they run past the end
// or any byte is not 0-9, so no sign or space passes.
std::optional<int> digits(const QByteArray &s, qsizetype at, int count)
{
    if (at + count > s.size())
        return std::nullopt;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = s[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

QByteArray twoDigits(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

QByteArray threeDigits(int v)
{
    return QByteArray::number(v).rightJustified(3, '0');
}

QByteArray ok(const QByteArray &what)
{
    return "QQS#OK " + what + "#";
}

// The 16 types of group 1 (channels 1-16) or group 2 (channels 17-32), two digits each,
// comma-separated and closed by "#", 48 bytes whatever the channel count.
QByteArray channelTypeFields(const GatewayState &s, int group)
{
    QByteArray f;
    for (int k = 0; k < 16; ++k) {
        f += twoDigits(s.channelTypes[size_t(16 * (group - 1) + k)]);
        f += k < 15 ? "," : "#";
    }
    return f;
}

// Mode, type, leader and count as 1, 2, 1 and 3 digits, the layout setHartParameters reads back;
// the initial values give "1015003".
QByteArray hartFields(const ChannelHart &h)
{
    return QByteArray::number(h.hartMode) + twoDigits(h.instrumentType) + QByteArray::number(h.leaderLength)
           + threeDigits(h.commCount);
}

// The channel field "01".."32" at `at`, for a channel the gateway has.
std::optional<int> channelAt(const GatewayState &s, const QByteArray &c, qsizetype at)
{
    // The bound is the channel count, so with 8 channels "09" is refused although the arrays hold
    // 32.
    const std::optional<int> ch = digits(c, at, 2);
    if (!ch || *ch < 1 || *ch > s.channelCount)
        return std::nullopt;
    return ch;
}

// With initial values: "QQQ#MD:0,C1:001,BA:300,PCBSN:00000000,001#"; BA runs baud, parity and
// stop-bit index together.
QByteArray systemParameters(const GatewayState &s)
{
    return "QQQ#MD:" + QByteArray::number(s.commMode) + ",C1:" + threeDigits(s.modbusAddress)
           + ",BA:" + QByteArray::number(s.baudIndex) + QByteArray::number(s.parityIndex)
           + QByteArray::number(s.stopBitsIndex) + ",PCBSN:" + s.pcbSerial + "," + s.inspector + "#";
}

// Field k sits at 8 + 3k with "," behind it, or "#" at 55 for the last; indexing that far relies
// on the 56-byte length already checked by handleTextCommand.
QByteArray setChannelTypes(GatewayState &s, const QByteArray &c, int group)
{
    std::array<int, 16> types{};
    for (int k = 0; k < 16; ++k) {
        const char separator = c[8 + 3 * k + 2];
        if (separator != (k < 15 ? ',' : '#'))
            return errorReply("BAD FORMAT");
        const std::optional<int> t = digits(c, 8 + 3 * k, 2);
        if (!t || *t > 22)
            return errorReply("BAD VALUE BE" + QByteArray::number(group));
        types[size_t(k)] = *t;
    }
    for (int k = 0; k < 16; ++k)
        s.channelTypes[size_t(16 * (group - 1) + k)] = types[size_t(k)];
    // chopped drops the list's own "#" because ok appends one.
    return ok("BE" + QByteArray::number(group) + ":" + channelTypeFields(s, group).chopped(1));
}

QByteArray setHartParameters(GatewayState &s, const QByteArray &c)
{
    // Layout: channel 6-7, ":" 8, mode 9, type 10-11, leader 12, count 13-15, "#" 16.
    if (c[8] != ':')
        return errorReply("BAD FORMAT");
    const std::optional<int> ch = channelAt(s, c, 6);
    if (!ch)
        return errorReply("NO CHANNEL");
    const std::optional<int> mode = digits(c, 9, 1), type = digits(c, 10, 2), leader = digits(c, 12, 1),
                             count = digits(c, 13, 3);
    // One digit already caps the leader at 9 and three digits cap the count at 999, so the leader
    // needs only its lower bound 4 and the count none.
    if (!mode || *mode > 1 || !type || *type > 6 || !leader || *leader < 4 || !count)
        return errorReply("BAD VALUE HA");
    ChannelHart &h = s.hart[size_t(*ch - 1)];
    h.hartMode = *mode;
    h.instrumentType = *type;
    h.leaderLength = *leader;
    h.commCount = *count;
    return ok("HA" + twoDigits(*ch) + ":" + hartFields(h));
}

// Reached only with "KRTECH#PCBSN:" and a final "#": "KRTECH#PCBSN:12345,007#" gives body
// "12345,007", serial "12345", inspector "007".
QByteArray setFactoryIdentification(GatewayState &s, const QByteArray &c)
{
    // "KRTECH#PCBSN:" serial "," inspector "#", both plain decimal digits.
    const QByteArray body = c.mid(13, c.size() - 14);
    // The first comma splits; a second comma stays in the inspector and fails its digit test.
    const qsizetype comma = body.indexOf(',');
    if (comma < 0)
        return errorReply("BAD FORMAT");
    const QByteArray serial = body.left(comma), inspector = body.mid(comma + 1);
    auto allDigits = [](const QByteArray &t, int maxLength) {
        if (t.isEmpty() || t.size() > maxLength)
            return false;
        for (char ch : t)
            if (ch < '0' || ch > '9')
                return false;
        return true;
    };
    if (!allDigits(serial, 10) || !allDigits(inspector, 6))
        return errorReply("BAD VALUE PCBSN");
    s.pcbSerial = serial;
    s.inspector = inspector;
    return "KRT#OK PCBSN:" + serial + "," + inspector + "#";
}

} // namespace

QByteArray errorReply(const QByteArray &what)
{
    return "QQE#ERR " + what + "#";
}

Scan scanTextCommand(const QByteArray &bytes, qsizetype from, qsizetype *end)
{
    // have is 0 when from is the buffer end; the first-byte test is then skipped and the empty
    // rest counts as a beginning, giving NeedMore.
    const qsizetype have = bytes.size() - from;
    // Every command begins with one of the prefixes: a first byte that
    // begins none of them settles it (the cutter asks at every byte of noise).
    if (have > 0 && std::none_of(std::begin(prefixes), std::end(prefixes), [&](const char *p) { return p[0] == bytes[from]; }))
        return Scan::NotThis;
    bool beginsOne = false;
    for (const Keyword &k : keywords) {
        const int m = compareStart(bytes, from, k.text);
        // The bytes so far only begin this keyword, as "QQS#B" at the buffer end; remembering it
        // makes the scan wait instead of rejecting.
        if (m == 0) {
            beginsOne = true;
        } else if (m == 1) {
            // Fixed-length commands end by count, not by "#": "QQS#ADR:0#7#" is taken whole as 12
            // bytes and then refused as a bad value, rather than cut after "0#".
            if (k.length > 0) {
                if (have < k.length)
                    return Scan::NeedMore;
                *end = from + k.length;
                return Scan::Complete;
            }
            // The "#" inside "KRTECH#" belongs to the keyword, so the search starts behind the
            // keyword text.
            const qsizetype hash = bytes.indexOf('#', from + qsizetype(qstrlen(k.text)));
            if (hash < 0)
                return Scan::NeedMore;
            *end = hash + 1;
            return Scan::Complete;
        }
    }
    // Reached when no keyword matched whole; an unknown command after a known prefix is taken up
    // to its "#" so it gets an UNKNOWN COMMAND reply.
    for (const char *p : prefixes) {
        const int m = compareStart(bytes, from, p);
        if (m == 0)
            beginsOne = true;
        if (m == 1) {
            // An unknown command behind a known prefix ends at its "#".
            const qsizetype hash = bytes.indexOf('#', from + qsizetype(qstrlen(p)));
            if (hash < 0)
                return Scan::NeedMore;
            *end = hash + 1;
            return Scan::Complete;
        }
    }
    // "QQ" or "KRTE" may still grow into a command and waits; anything else is not text.
    return beginsOne ? Scan::NeedMore : Scan::NotThis;
}

QByteArray handleTextCommand(GatewayState &s, const QByteArray &c)
{
    auto is = [&c](const char *word) { return c.startsWith(word); };
    const Keyword *keyword = nullptr;
    for (const Keyword &k : keywords)
        if (is(k.text)) {
            keyword = &k;
            break;
        }
    if (!keyword)
        return errorReply("UNKNOWN COMMAND");
    // A fixed-length command of another size, such as the 11-byte "QQS#ADR:12#", or any command
    // without a final "#", is BAD FORMAT; the factory command needs only the "#". Every fixed
    // index below relies on this.
    if ((keyword->length > 0 && c.size() != keyword->length) || !c.endsWith('#'))
        return errorReply("BAD FORMAT");

    if (is("QQQ#QV#"))
        return "QQQ#CHN:" + twoDigits(s.channelCount) + "#";
    if (is("QQQ#QX1#"))
        return systemParameters(s);
    if (is("QQQ#QX2#"))
        return "QQQ#BE1:" + channelTypeFields(s, 1);
    if (is("QQQ#QX3#"))
        return "QQQ#BE2:" + channelTypeFields(s, 2);
    if (is("QQQ#QH")) {
        const std::optional<int> ch = channelAt(s, c, 6);
        if (!ch)
            return errorReply("NO CHANNEL");
        const ChannelHart &h = s.hart[size_t(*ch - 1)];
        return "QQQ#QH" + twoDigits(*ch) + ",FMW:" + QByteArray::number(h.flowUnitSwitch) + ",HART:" + hartFields(h)
               + "#";
    }
    // Three digits 1-247: "QQS#ADR:017#" stores 17 and echoes "QQS#OK ADR:017#".
    if (is("QQS#ADR:")) {
        const std::optional<int> a = digits(c, 8, 3);
        if (!a || *a < 1 || *a > 247)
            return errorReply("BAD VALUE ADR");
        s.modbusAddress = *a;
        return ok("ADR:" + threeDigits(*a));
    }
    // Single digits for baud, parity and stop bits: "QQS#BA:521#" means index 5, even parity, two
    // stop bits; the echo repeats the three bytes received.
    if (is("QQS#BA:")) {
        const std::optional<int> b = digits(c, 7, 1), p = digits(c, 8, 1), st = digits(c, 9, 1);
        if (!b || *b > 5 || !p || *p > 2 || !st || *st > 1)
            return errorReply("BAD VALUE BA");
        s.baudIndex = *b;
        s.parityIndex = *p;
        s.stopBitsIndex = *st;
        return ok("BA:" + c.mid(7, 3));
    }
    if (is("QQS#MD:")) {
        const std::optional<int> m = digits(c, 7, 1);
        if (!m || *m > 3)
            return errorReply("BAD VALUE MD");
        s.commMode = *m;
        return ok("MD:" + QByteArray::number(*m));
    }
    if (is("QQS#BE1:"))
        return setChannelTypes(s, c, 1);
    if (is("QQS#BE2:"))
        return setChannelTypes(s, c, 2);
    if (is("QQS#HA"))
        return setHartParameters(s, c);
    // Channel at 7-8, ":" at 9, switch digit at 10.
    if (is("QQS#FMW")) {
        if (c[9] != ':')
            return errorReply("BAD FORMAT");
        const std::optional<int> ch = channelAt(s, c, 7);
        if (!ch)
            return errorReply("NO CHANNEL");
        const std::optional<int> f = digits(c, 10, 1);
        if (!f || *f > 1)
            return errorReply("BAD VALUE FMW");
        s.hart[size_t(*ch - 1)].flowUnitSwitch = *f;
        return ok("FMW" + twoDigits(*ch) + ":" + QByteArray::number(*f));
    }
    if (is("QQS#RESET#")) {
        s.resetParameters();
        return ok("RESET");
    }
    // Every other keyword returned above, so only "KRTECH#PCBSN:" arrives here.
    return setFactoryIdentification(s, c);
}

} // namespace kr::sim
