/*
 * Turns a session failure's kind into the program's exit status: a link that would not open gives
 * 3, a usage failure gives 2, and the kinds listed after them give 1.
 */
#include "failure.h"

namespace kr::cli {

ExitStatus exitStatusFor(kr::FailureKind kind)
{
    switch (kind) {
    case kr::FailureKind::LinkFailed:
        return ExitLinkFailed;
    case kr::FailureKind::Usage:
        return ExitUsage;
    case kr::FailureKind::NoAnswer:
    case kr::FailureKind::Refused:
    case kr::FailureKind::Undecodable:
    case kr::FailureKind::LinkLost:
    case kr::FailureKind::Interrupted:
        break;
    }
    return ExitNoAnswer;
}

Failure::Failure(const kr::SessionFailure &f) : status_(exitStatusFor(f.kind())), message_(f.message()) {}

} // namespace kr::cli
