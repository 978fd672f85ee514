// The packed ASCII codec (kr::decodePackedAscii, kr::encodePackedAscii,
// kr::checkPackedAscii). The first input byte picks a field size (3 to 48
// bytes); the rest is read twice: as bytes from an instrument and as text an
// operator typed (fuzz::textOf). Properties: any bytes decode to exactly four
// characters of 0x20..0x5F per whole group of three, and encoding that text
// gives the same bytes back (the code is a bijection); a text is refused
// exactly when a character lies outside 0x20..0x5F (the first one, at its
// position, is named) or it is longer than the field, and otherwise encodes
// to the field's size and decodes to itself padded with blanks.
#include "fuzzcheck.h"
#include "packedascii.h"

#include <QList>

namespace {

void checkBytes(const QByteArray &bytes)
{
    const QString text = kr::decodePackedAscii(bytes);
    FUZZ_CHECK(text.size() == bytes.size() / 3 * 4);
    for (const QChar c : text)
        FUZZ_CHECK(kr::packedAsciiCarries(c.unicode()));
    const int whole = int(bytes.size() / 3 * 3);
    const kr::PackedAsciiEncoding e = kr::encodePackedAscii(text, whole);
    FUZZ_CHECK(e.problem.ok());
    FUZZ_CHECK(e.bytes == bytes.left(whole));
    const QString trimmed = kr::packedAsciiText(bytes);
    FUZZ_CHECK(text.startsWith(trimmed) && !trimmed.endsWith(QLatin1Char(' ')));
    FUZZ_CHECK(text.mid(trimmed.size()).trimmed().isEmpty());
}

void checkText(const QString &text, int fieldBytes)
{
    const int capacity = kr::packedAsciiLength(fieldBytes);
    const kr::PackedAsciiEncoding e = kr::encodePackedAscii(text, fieldBytes);
    const kr::HartTextProblem p = kr::checkPackedAscii(text, capacity);
    FUZZ_CHECK(p.kind == e.problem.kind && p.position == e.problem.position && p.length == e.problem.length);
    FUZZ_CHECK(kr::describeTextProblem(p, QStringLiteral("tag")).isEmpty() == p.ok());

    const QList<uint> characters = text.toUcs4();
    int firstRefused = -1;
    for (qsizetype i = 0; i < characters.size() && firstRefused < 0; ++i)
        if (!kr::packedAsciiCarries(characters[i]))
            firstRefused = int(i);

    switch (p.kind) {
    case kr::HartTextProblem::Kind::CharacterNotCarried:
        FUZZ_CHECK(p.position == firstRefused && p.character == characters[firstRefused]);
        FUZZ_CHECK(e.bytes.isEmpty());
        break;
    case kr::HartTextProblem::Kind::TooLong:
        FUZZ_CHECK(firstRefused < 0 && p.length == characters.size() && p.length > capacity);
        FUZZ_CHECK(p.maxLength == capacity && e.bytes.isEmpty());
        break;
    case kr::HartTextProblem::Kind::None:
        FUZZ_CHECK(firstRefused < 0 && characters.size() <= capacity);
        FUZZ_CHECK(e.bytes.size() == fieldBytes);
        FUZZ_CHECK(kr::decodePackedAscii(e.bytes) == text.leftJustified(capacity, QLatin1Char(' ')));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const int fieldBytes = 3 * (1 + in.byte() % 16);
    checkBytes(fuzz::bytesOf(in.rest(), in.restSize()));
    checkText(fuzz::textOf(in.rest(), in.restSize()), fieldBytes);
    return 0;
}
