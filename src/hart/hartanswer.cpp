#include "hartanswer.h"

#include "hartreplies.h"

namespace kr {

namespace {

// The address bits that name the instrument: the first byte's top two bits
// are the master and burst-mode bits, which the reply sets its own way.
bool sameAddress(const QByteArray &sent, const QByteArray &replied)
{
    if (sent.size() != replied.size() || sent.isEmpty())
        return false;
    if ((std::uint8_t(sent[0]) & 0x3F) != (std::uint8_t(replied[0]) & 0x3F))
        return false;
    return sent.mid(1) == replied.mid(1);
}

} // namespace

AnswerCheck checkAnswer(const HartRequestKey &request, const HartReplyFrame &reply)
{
    AnswerCheck c;
    const std::uint8_t delimiter = request.longFrame ? HartLongFrameFromSlave : HartShortFrameFromSlave;
    if (reply.delimiter != delimiter || reply.command != request.command || !sameAddress(request.address, reply.address)) {
        c.problem = AnswerProblem::OtherRequest;
        return c;
    }
    c.responseCode = reply.responseCode().value_or(0);
    c.communicationErrors = communicationErrorBits(c.responseCode);
    if (!c.communicationErrors.isEmpty())
        c.problem = AnswerProblem::CommunicationError;
    else if (c.responseCode != 0 && reply.byteCount <= 2)
        c.problem = AnswerProblem::ErrorWithoutData;
    return c;
}

} // namespace kr
