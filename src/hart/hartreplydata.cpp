/*
 * Checks a reply frame's data before any decoder reads it and turns that check into operator text.
 * It also reads big-endian fields from a payload that has passed the check.
 */
#include "hartreplydata.h"

#include "hartcommands.h"
#include "hartvalue.h"

namespace kr {

HartReplyCheck checkReplyData(const QByteArray &data, int neededSize)
{
    HartReplyCheck c;
    c.neededSize = neededSize;
    if (data.size() < 2) {
        c.problem = HartReplyProblem::NoStatus;
        // A single byte still yields the response code, so the description can show it.
        if (!data.isEmpty())
            c.responseCode = std::uint8_t(data[0]);
        return c;
    }
    c.responseCode = std::uint8_t(data[0]);
    c.deviceStatus = std::uint8_t(data[1]);
    // payloadSize is filled in even for error response codes, although only success and warnings
    // go on to the length test.
    c.payloadSize = int(data.size() - 2);
    switch (responseCodeClass(c.responseCode)) {
    case HartResponseClass::CommunicationError:
        c.problem = HartReplyProblem::CommunicationError;
        return c;
    case HartResponseClass::Error:
        c.problem = HartReplyProblem::CommandError;
        return c;
    case HartResponseClass::Success:
    case HartResponseClass::Warning:
        break;
    }
    // For example, 11 data bytes leave 9 payload bytes, which against 17 needed gives TooShort.
    if (c.payloadSize < neededSize)
        c.problem = HartReplyProblem::TooShort;
    return c;
}

QString describeReplyProblem(const HartReplyCheck &check, std::uint8_t command)
{
    const QString what = QStringLiteral("command %1 (%2)").arg(command).arg(hartCommandName(command));
    switch (check.problem) {
    case HartReplyProblem::None:
        return QString();
    case HartReplyProblem::NoStatus:
        return QStringLiteral("%1: the reply has no response code and device status").arg(what);
    case HartReplyProblem::CommunicationError:
    case HartReplyProblem::CommandError:
        // The two-string arg fills %1 and %2 together, and the arg after it fills the remaining
        // %3.
        return QStringLiteral("%1: the instrument answered %2 (response code %3)")
            .arg(what, describeResponseCode(check.responseCode, command).text)
            .arg(check.responseCode);
    case HartReplyProblem::TooShort:
        return QStringLiteral("%1: the reply holds %2 data bytes after the status, %3 needed")
            .arg(what)
            .arg(check.payloadSize)
            .arg(check.neededSize);
    }
    // Reached only for a problem value outside the listed enumerators.
    return QString();
}

std::uint16_t payloadU16(const QByteArray &payload, int at)
{
    // Each byte is cast to uint8_t before shifting so that a negative char does not spread sign
    // bits. Bytes 0x01 0x02 give 258.
    return std::uint16_t(std::uint8_t(payload[at]) << 8 | std::uint8_t(payload[at + 1]));
}

quint32 payloadU24(const QByteArray &payload, int at)
{
    return quint32(std::uint8_t(payload[at])) << 16 | quint32(std::uint8_t(payload[at + 1])) << 8
        | std::uint8_t(payload[at + 2]);
}

float payloadFloat(const QByteArray &payload, int at)
{
    return hartFloat(reinterpret_cast<const std::uint8_t *>(payload.constData()) + at);
}

} // namespace kr
