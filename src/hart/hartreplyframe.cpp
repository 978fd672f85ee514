/*
 * Cuts one reply frame out of the received bytes, starting at a given preamble, and checks its XOR
 * checksum. It also scans a buffer for the first frame that is both complete and passes that
 * check. The remaining helpers name the bits set in a device status byte or in a
 * communication-error response code.
 */
#include "hartreplyframe.h"

#include "hartreplies.h"
#include "hartstatus.h"

namespace kr {

std::optional<std::uint8_t> HartReplyFrame::responseCode() const
{
    if (data.size() < 1)
        return std::nullopt;
    return std::uint8_t(data[0]);
}

std::optional<std::uint8_t> HartReplyFrame::deviceStatus() const
{
    if (data.size() < 2)
        return std::nullopt;
    return std::uint8_t(data[1]);
}

QByteArray HartReplyFrame::payload() const
{
    return data.mid(2);
}

std::optional<HartReplyFrame> replyFrameAt(const QByteArray &bytes, int preamble)
{
    const qsizetype n = bytes.size();
    // A delimiter byte must follow the 0xFF, so the preamble cannot be the last byte.
    if (preamble < 0 || preamble + 1 >= n || std::uint8_t(bytes[preamble]) != 0xFF)
        return std::nullopt;
    HartReplyFrame f;
    f.preamble = preamble;
    f.delimiter = std::uint8_t(bytes[preamble + 1]);
    int addressSize = 0;
    if (f.delimiter == HartShortFrameFromSlave)
        addressSize = 1;
    else if (f.delimiter == HartLongFrameFromSlave)
        addressSize = 5;
    else
        return std::nullopt;
    const qsizetype countAt = preamble + 2 + addressSize + 1; // behind delimiter, address and command
    if (countAt >= n)
        return std::nullopt;
    f.byteCount = std::uint8_t(bytes[countAt]);
    // For a short frame at preamble 0 with byte count 3, the count sits at 4 and the checksum at
    // 8, so at least 9 bytes are needed.
    const qsizetype checksumAt = countAt + 1 + f.byteCount;
    if (checksumAt >= n)
        return std::nullopt;
    f.address = bytes.mid(preamble + 2, addressSize);
    f.command = std::uint8_t(bytes[countAt - 1]);
    f.data = bytes.mid(countAt + 1, f.byteCount);
    f.checksum = std::uint8_t(bytes[checksumAt]);
    std::uint8_t x = 0;
    // The checksum covers the delimiter through the last data byte; the preamble is left out.
    for (qsizetype i = preamble + 1; i < checksumAt; ++i)
        x ^= std::uint8_t(bytes[i]);
    f.checksumOk = x == f.checksum;
    // end is one past the checksum, where anything that follows the frame begins.
    f.end = int(checksumAt + 1);
    return f;
}

std::optional<HartReplyFrame> findCompleteReplyFrame(const QByteArray &bytes)
{
    for (int k = 0; k + 1 < bytes.size(); ++k) {
        if (std::uint8_t(bytes[k]) != 0xFF)
            continue;
        // In a run of preambles, each earlier 0xFF is followed by another 0xFF, which is not a
        // delimiter, so only the last one yields a frame. A frame with a bad checksum is skipped
        // and the scan continues.
        if (auto f = replyFrameAt(bytes, k); f && f->checksumOk)
            return f;
    }
    return std::nullopt;
}

QStringList deviceStatusBits(std::uint8_t status)
{
    QStringList out;
    for (const HartBitName &b : namedBits(status, deviceStatusBitTable()))
        out << QString::fromLatin1(b.text);
    return out;
}

QStringList communicationErrorBits(std::uint8_t responseCode)
{
    // Without the communication-error flag no bits are named, even if other bits are set.
    if (!(responseCode & HartCommunicationErrorFlag))
        return {};
    QStringList out;
    for (const HartBitName &b : namedBits(responseCode, communicationErrorBitTable()))
        out << QString::fromLatin1(b.text);
    return out;
}

} // namespace kr
