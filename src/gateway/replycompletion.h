#pragma once
// When a gateway text reply has arrived in full: every field that the
// query's decoder reads is there, or the decoding has stopped at a field it
// rejects. Replies carry no length and no terminator that every reply has,
// so a reply that never gets there (a refusal, an acknowledgement) is ended
// by the pause after its last byte instead (see ReplyGapMs).
#include <QByteArray>

namespace kr {

enum class GatewayQuery { ChannelCount, SystemParameters, ChannelTypes1, ChannelTypes2, HartParameters, Acknowledge };

// A pause this long after the last byte ends a text reply.
constexpr int ReplyGapMs = 100;

bool gatewayReplyComplete(GatewayQuery query, const QByteArray &reply);

// Where the reply to a query begins in what has arrived since it was sent:
// at its "QQQ#", or at a refusal's "QQE#". Anything in front is the late
// tail of an earlier reply (an acknowledgement cut at its pause). -1 while
// neither has come; 0 for an acknowledgement, which is taken as it comes.
qsizetype gatewayReplyStart(GatewayQuery query, const QByteArray &received);

// A refusal ("QQE#...#") that has arrived whole: it answers any request.
bool gatewayRefusalComplete(const QByteArray &reply);

// Whether the pause after what has arrived may end an acknowledgement. Its
// form is the gateway's own, but every gateway reply ends with '#': a pause
// before that '#' is a slow line (a reply sent in pieces), not the end, and
// is waited out up to the timeout. The '#' of the four-character framing
// ("QQS#", "KRT#", "QQE#") does not end it.
bool acknowledgementMayEndAtPause(const QByteArray &received);

} // namespace kr
