#pragma once
// Whether a reply frame answers the request it followed: the slave's form of
// the request's delimiter (short or long frame), the same address (the
// master and burst-mode bits aside), the same command, a checksum that holds
// (findCompleteReplyFrame() only returns such frames), no communication
// error, and data unless the response code says why there is none.
#include "hartreplyframe.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace kr {

// What a request was sent to, and with which command.
struct HartRequestKey {
    bool longFrame = false;
    QByteArray address;       // 1 byte (short frame) or 5 bytes (long frame), as sent
    std::uint8_t command = 0;
};

enum class AnswerProblem {
    None,                // it answers the request
    OtherRequest,        // another delimiter, address or command: not the reply to this request
    CommunicationError,  // the instrument reports a communication error (response code's top bit)
    ErrorWithoutData,    // a command response code and nothing else
};

struct AnswerCheck {
    AnswerProblem problem = AnswerProblem::None;
    std::uint8_t responseCode = 0;
    QStringList communicationErrors; // for CommunicationError, the bits by name
};

AnswerCheck checkAnswer(const HartRequestKey &request, const HartReplyFrame &reply);

} // namespace kr
