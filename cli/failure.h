#pragma once
// How kr400m-cli ends when it cannot do what it was asked: the exit status
// and the one message for standard error.
#include "sessionfailure.h"

#include <QString>
#include <exception>

namespace kr::cli {

enum ExitStatus {
    ExitDone = 0,
    ExitNoAnswer = 1,   // no answer in time, an answer that does not decode, a value not taken, work left undone
    ExitUsage = 2,      // the command line (or a file it names) is wrong, or a file could not be written
    ExitLinkFailed = 3, // the link could not be opened
};

class Failure : public std::exception {
public:
    Failure(ExitStatus status, QString message) : status_(status), message_(std::move(message)) {}
    // A failure of the gateway session, with the exit status of its kind.
    explicit Failure(const kr::SessionFailure &f);
    ExitStatus status() const { return status_; }
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return "kr400m-cli failure"; }

private:
    ExitStatus status_;
    QString message_;
};

ExitStatus exitStatusFor(kr::FailureKind kind);

[[noreturn]] inline void usageError(const QString &message)
{
    throw Failure(ExitUsage, message);
}

} // namespace kr::cli
