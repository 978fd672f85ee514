/*
 * Decides, from the bytes received so far, whether a gateway reply is whole and where it begins,
 * so the reader can stop waiting before the pause.
 */
#include "replycompletion.h"

#include "gatewayreplies.h"

#include <algorithm>

namespace kr {

namespace {

// The reply is whole once the decoder has stopped at a rejected field or has produced one update
// per expected field. Fewer updates mean more bytes are still due.
bool decodedInFull(const DecodeResult &r, int fields)
{
    return r.rejectedField.has_value() || r.updates.size() == fields;
}

} // namespace

bool gatewayReplyComplete(GatewayQuery query, const QByteArray &reply)
{
    switch (query) {
    case GatewayQuery::ChannelCount:
        return reply.size() >= 10; // the count is characters 9 and 10
    case GatewayQuery::SystemParameters:
        return decodedInFull(DecodeSystemParameters(reply), 5);
    case GatewayQuery::ChannelTypes1:
        return decodedInFull(DecodeChannelTypes(reply, 1), 16);
    case GatewayQuery::ChannelTypes2:
        return decodedInFull(DecodeChannelTypes(reply, 2), 16);
    case GatewayQuery::HartParameters:
        return decodedInFull(DecodeHartParameters(reply), 5);
    // An acknowledgement is never complete by its content; only the pause ends it.
    case GatewayQuery::Acknowledge:
        return false;
    }
    return false;
}

qsizetype gatewayReplyStart(GatewayQuery query, const QByteArray &received)
{
    if (query == GatewayQuery::Acknowledge)
        return 0;
    const qsizetype reply = received.indexOf("QQQ#");
    const qsizetype refusal = received.indexOf("QQE#");
    if (reply < 0)
        return refusal;
    // The earlier of the two markers wins, so a refusal that arrives before a reply is not
    // skipped.
    return refusal < 0 ? reply : std::min(reply, refusal);
}

bool gatewayRefusalComplete(const QByteArray &reply)
{
    return reply.startsWith("QQE#") && reply.indexOf('#', 4) > 0;
}

bool acknowledgementMayEndAtPause(const QByteArray &received)
{
    return received.endsWith('#') && received.size() != 4;
}

} // namespace kr
