#include "replycompletion.h"

#include "gatewayreplies.h"

namespace kr {

namespace {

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
    case GatewayQuery::Acknowledge:
        return false;
    }
    return false;
}

} // namespace kr
