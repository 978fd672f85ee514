#pragma once
// How kr400m-cli ends when it cannot do what it was asked: the exit status
// and the one message for standard error.
#include <QString>
#include <exception>

namespace kr::cli {

enum ExitStatus {
    ExitDone = 0,
    ExitNoAnswer = 1,   // no answer in time, an answer that does not decode, a value not taken
    ExitUsage = 2,      // the command line (or a file it names) is wrong; nothing was sent
    ExitLinkFailed = 3, // the link could not be opened
};

class Failure : public std::exception {
public:
    Failure(ExitStatus status, QString message) : status_(status), message_(std::move(message)) {}
    ExitStatus status() const { return status_; }
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return "kr400m-cli failure"; }

private:
    ExitStatus status_;
    QString message_;
};

[[noreturn]] inline void usageError(const QString &message)
{
    throw Failure(ExitUsage, message);
}

} // namespace kr::cli
