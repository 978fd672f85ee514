#pragma once
// What every decoder of a universal command's reply does first: read the
// reply frame's data (HartReplyFrame::data: response code, device status,
// then the payload), and decide whether the payload can be read.
//
// A payload is read only when the response code is success or a warning
// (warnings come with data) and the payload holds at least the bytes the
// command's reply needs; bytes beyond them (fields of a later revision) are
// ignored. Otherwise the result holds no value and says why: no status bytes,
// a communication error, an error response code, or a payload shorter than
// needed (with both lengths). A truncated reply is never half decoded.
#include "hartstatus.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace kr {

enum class HartReplyProblem {
    None,
    NoStatus,           // fewer than the two status bytes
    CommunicationError, // the response code's top bit: the request was not taken
    CommandError,       // an error response code: no data follow
    TooShort,           // payloadSize bytes, the reply needs neededSize
};

struct HartReplyCheck {
    HartReplyProblem problem = HartReplyProblem::None;
    std::uint8_t responseCode = 0; // when the data held it
    std::uint8_t deviceStatus = 0; // when the data held it
    int payloadSize = 0;
    int neededSize = 0;
    bool readable() const { return problem == HartReplyProblem::None; }
    HartDeviceStatus status() const { return {deviceStatus}; }
};

template <typename T>
struct HartDecoded : HartReplyCheck {
    std::optional<T> value; // present exactly when readable()
};

// The check of data for a reply that needs neededSize payload bytes.
HartReplyCheck checkReplyData(const QByteArray &data, int neededSize);

// A result without a value yet, carrying the check.
template <typename T>
HartDecoded<T> startDecoding(const QByteArray &data, int neededSize)
{
    HartDecoded<T> r;
    static_cast<HartReplyCheck &>(r) = checkReplyData(data, neededSize);
    return r;
}

// The check worded for an operator, for the command that was answered:
// "command 15 (read device information): the reply holds 9 data bytes, 17 needed".
QString describeReplyProblem(const HartReplyCheck &check, std::uint8_t command);

// Big-endian readers over the payload; the caller has checked the length.
std::uint16_t payloadU16(const QByteArray &payload, int at);
quint32 payloadU24(const QByteArray &payload, int at);
float payloadFloat(const QByteArray &payload, int at);

} // namespace kr
