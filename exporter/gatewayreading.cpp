/*
 * Turns the reading's two enums into fixed lowercase names.
 */
#include "gatewayreading.h"

namespace kr::exporter {

// A value outside the enum falls through to "none".
const char *failureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::None: return "none";
    case FailureKind::LinkFailed: return "link_failed";
    case FailureKind::LinkLost: return "link_lost";
    case FailureKind::NoAnswer: return "no_answer";
    case FailureKind::Undecodable: return "undecodable";
    case FailureKind::Deadline: return "deadline";
    }
    return "none";
}

// Likewise, a value outside the enum reads as "answer".
const char *exchangeOutcomeName(ExchangeOutcome outcome)
{
    switch (outcome) {
    case ExchangeOutcome::Answer: return "answer";
    case ExchangeOutcome::NoAnswer: return "no_answer";
    case ExchangeOutcome::ChecksumError: return "checksum_error";
    case ExchangeOutcome::CommunicationError: return "communication_error";
    }
    return "answer";
}

} // namespace kr::exporter
