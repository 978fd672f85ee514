#pragma once
// How one conversation with a gateway fails: a kind that code branches on,
// the system's error number where there is one, and a message for people
// that names the request and shows what came back. The faces map the kind
// onto their own outcomes (exit statuses, boxes); nothing reads the words.
#include <QString>
#include <exception>

namespace kr {

enum class FailureKind {
    NoAnswer,    // nothing (or not all of a reply) came within the timeout
    Refused,     // the gateway or the instrument answered with a refusal
    Undecodable, // an answer came, but it does not decode as the reply asked for
    LinkLost,    // the link went away during the conversation
    LinkFailed,  // the link could not be opened
    Usage,       // the request cannot be made (a channel the gateway lacks, a value out of range)
    Interrupted, // a signal asked the program to end; the exchange under way was abandoned
};

class SessionFailure : public std::exception {
public:
    SessionFailure(FailureKind kind, QString message, int systemCode = 0)
        : kind_(kind), message_(std::move(message)), systemCode_(systemCode)
    {
    }
    FailureKind kind() const { return kind_; }
    const QString &message() const { return message_; }
    int systemCode() const { return systemCode_; }
    const char *what() const noexcept override { return "gateway session failure"; }

private:
    FailureKind kind_;
    QString message_;
    int systemCode_;
};

} // namespace kr
