// The typed-hex parser (kr::cutTypedFrame) and the frame built from its
// bytes. Properties: the byte count follows the text's length (three
// characters a byte, a last byte without its blank, at most 15); bytes come
// back only when every separator is a blank and every digit is 0-9 or A-F,
// and then spell the text again; a refusal names the right reason; the built
// frame is preambles, the bytes and their checksum, and fits the frame buffer.
#include "fuzzcheck.h"
#include "hartrequests.h"
#include "hexbytes.h"
#include "strtoint.h"
#include "typedframe.h"

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const int preambles = in.word();
    const QString text = fuzz::textOf(in.rest(), in.restSize());
    const kr::TypedFrameCut cut = kr::cutTypedFrame(text);

    const qsizetype n = text.size();
    const qsizetype count = std::min<qsizetype>(kr::MaxTypedBytes, n / 3 + (n % 3 == 2 ? 1 : 0));

    bool separatorsOk = count > 0;
    for (qsizetype g = 0; g + 1 < count; ++g)
        separatorsOk = separatorsOk && text[3 * g + 2] == QLatin1Char(' ');
    bool allHex = true;
    qsizetype firstLowSecond = -1; // the first byte whose second digit sorts below "0"
    for (qsizetype g = 0; g < count; ++g) {
        allHex = allHex && isHexDigit(text[3 * g]) && isHexDigit(text[3 * g + 1]);
        if (firstLowSecond < 0 && text[3 * g + 1] < QLatin1Char('0'))
            firstLowSecond = g;
    }

    using Outcome = kr::TypedFrameCut::Outcome;
    switch (cut.outcome) {
    case Outcome::Bytes: {
        FUZZ_CHECK(separatorsOk && allHex);
        FUZZ_CHECK(cut.bytes.size() == count);
        // The bytes spell the typed text again: pairs of digits and blanks.
        const QString spelled = kr::HexDump(reinterpret_cast<const std::uint8_t *>(cut.bytes.constData()), int(count));
        FUZZ_CHECK(spelled.left(3 * count - 1) == text.left(3 * count - 1));

        const int p = preambles % (kr::maxPreambles(kr::typedFrameOverhead(int(count))) + 1);
        FUZZ_CHECK(kr::preamblesFit(p, kr::typedFrameOverhead(int(count))));
        const QByteArray frame = kr::typedFrame(cut.bytes, p);
        FUZZ_CHECK(frame.size() == p + count + 1 && frame.size() <= kr::HartFrameCapacity);
        FUZZ_CHECK(frame.left(p) == QByteArray(p, char(0xFF)));
        FUZZ_CHECK(frame.mid(p, count) == cut.bytes);
        FUZZ_CHECK(std::uint8_t(frame.back()) == kr::hartChecksum(cut.bytes));
        break;
    }
    case Outcome::NoSeparator:
        FUZZ_CHECK(!separatorsOk);
        FUZZ_CHECK(cut.bytes.isEmpty());
        break;
    case Outcome::NotHex:
        FUZZ_CHECK(separatorsOk && !allHex && firstLowSecond < 0);
        FUZZ_CHECK(cut.bytes.isEmpty());
        break;
    case Outcome::NotAnInteger:
        FUZZ_CHECK(separatorsOk && firstLowSecond >= 0);
        FUZZ_CHECK(cut.conversionText == QString(text[3 * firstLowSecond + 1]));
        // The window raises the conversion error for that character.
        FUZZ_CHECK(!kr::tryStrToInt(cut.conversionText));
        break;
    }
    return 0;
}
