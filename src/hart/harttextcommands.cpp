/*
 * Builds the data for write commands 17, 18 and 22, and decodes the replies to 12, 13 and 20 and
 * the write echoes. A builder records the first field it refuses in HartWriteData and leaves data
 * empty; message() turns that into operator text. The decoders call startDecoding with the
 * expected byte count and read fields only when it reports the data readable, starting after the
 * response code and device status bytes.
 */
#include "harttextcommands.h"

#include <QList>

namespace kr {

// dateRefused is tested before the text problem, since a refused date leaves text at its default.
QString HartWriteData::message() const
{
    if (ok())
        return QString();
    if (dateRefused)
        return QStringLiteral("the date must be a calendar day from 1900-01-01 to 2155-12-31");
    return describeTextProblem(text, field);
}

namespace {

// Setting field is what makes ok() false; data stays empty.
HartWriteData refused(const QString &field, const HartTextProblem &problem)
{
    HartWriteData w;
    w.field = field;
    w.text = problem;
    return w;
}

} // namespace

HartWriteData command17Data(const QString &message)
{
    const PackedAsciiEncoding e = encodePackedAscii(message, MessageBytes);
    if (!e.problem.ok())
        return refused(QStringLiteral("message"), e.problem);
    HartWriteData w;
    w.data = e.bytes;
    return w;
}

// Fields are checked in the order tag, descriptor, date, and only the first refusal is reported.
// The year bound keeps year - 1900 within 0-255 for its byte; the data comes to 6 + 12 + 3 = 21
// bytes.
HartWriteData command18Data(const QString &tag, const QString &descriptor, const QDate &date)
{
    const PackedAsciiEncoding t = encodePackedAscii(tag, TagBytes);
    if (!t.problem.ok())
        return refused(QStringLiteral("tag"), t.problem);
    const PackedAsciiEncoding d = encodePackedAscii(descriptor, DescriptorBytes);
    if (!d.problem.ok())
        return refused(QStringLiteral("descriptor"), d.problem);
    if (!date.isValid() || date.year() < 1900 || date.year() > 1900 + 255) {
        HartWriteData w;
        w.field = QStringLiteral("date");
        w.dateRefused = true;
        return w;
    }
    HartWriteData w;
    w.data = t.bytes + d.bytes;
    w.data.append(char(date.day()));
    w.data.append(char(date.month()));
    w.data.append(char(date.year() - 1900));
    return w;
}

HartTextProblem checkLongTag(const QString &longTag)
{
    HartTextProblem p;
    // toUcs4 makes a surrogate pair a single character, so a character beyond Latin-1 is reported
    // once with its code point and counts once toward the length.
    const QList<uint> characters = longTag.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!longTagCarries(characters[i])) {
            p.kind = HartTextProblem::Kind::CharacterNotCarried;
            p.position = int(i);
            p.character = characters[i];
            return p;
        }
    }
    // Length is checked only after every character passes, so a 40-character tag whose fourth
    // character is bad reports that character at position 3.
    if (characters.size() > LongTagLength) {
        p.kind = HartTextProblem::Kind::TooLong;
        p.length = int(characters.size());
        p.maxLength = LongTagLength;
    }
    return p;
}

HartWriteData command22Data(const QString &longTag)
{
    const HartTextProblem p = checkLongTag(longTag);
    if (!p.ok())
        return refused(QStringLiteral("long tag"), p);
    HartWriteData w;
    w.data = longTag.toLatin1(); // every character checked is Latin-1
    // Pads to exactly 32 bytes; for example, "FT-101" gets 26 NUL bytes. The length check keeps
    // the pad size from going negative.
    w.data.append(QByteArray(LongTagBytes - w.data.size(), '\0'));
    return w;
}

HartDecoded<HartMessage> decodeCommand12Reply(const QByteArray &data)
{
    auto r = startDecoding<HartMessage>(data, MessageBytes);
    // mid(2) skips the response code and device status in front of the reply's own bytes.
    if (r.readable())
        r.value = HartMessage{packedAsciiText(data.mid(2, MessageBytes))};
    return r;
}

HartDecoded<HartTagDescriptorDate> decodeCommand13Reply(const QByteArray &data)
{
    auto r = startDecoding<HartTagDescriptorDate>(data, TagDescriptorDateBytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    HartTagDescriptorDate v;
    v.tag = packedAsciiText(p.left(TagBytes));
    v.descriptor = packedAsciiText(p.mid(TagBytes, DescriptorBytes));
    const int d = TagBytes + DescriptorBytes;
    // The date bytes sit at offsets 18, 19 and 20 after the status bytes and are kept raw in
    // HartDate.
    v.date = HartDate{std::uint8_t(p[d]), std::uint8_t(p[d + 1]), std::uint8_t(p[d + 2])};
    r.value = v;
    return r;
}

HartDecoded<HartLongTag> decodeCommand20Reply(const QByteArray &data)
{
    auto r = startDecoding<HartLongTag>(data, LongTagBytes);
    if (!r.readable())
        return r;
    QByteArray bytes = data.mid(2, LongTagBytes);
    // The text is cut at the first NUL, then trailing blanks are dropped; for example, "PT 7  "
    // followed by NULs reads as "PT 7".
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromLatin1(bytes);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    r.value = HartLongTag{text};
    return r;
}

// The echo has the same layout as the read reply, so the decoding is shared.
HartDecoded<HartMessage> decodeCommand17Reply(const QByteArray &data)
{
    return decodeCommand12Reply(data);
}

HartDecoded<HartTagDescriptorDate> decodeCommand18Reply(const QByteArray &data)
{
    return decodeCommand13Reply(data);
}

HartDecoded<HartLongTag> decodeCommand22Reply(const QByteArray &data)
{
    return decodeCommand20Reply(data);
}

} // namespace kr
