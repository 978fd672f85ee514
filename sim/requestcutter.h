#pragma once
// Cuts the bytes that arrive on one link into requests. The tool writes each
// request at once and without terminator, so a request is recognised by its
// own structure (fixed-length text commands, HART byte counts); whatever is
// left when the line falls idle is taken as one (incomplete) request.
#include <QByteArray>
#include <QList>
#include <optional>

namespace kr::sim {

struct Request {
    enum Kind {
        Text,        // a gateway text command
        Hart,        // a HART frame, with or without the pass-through header
        Noise,       // bytes that begin no request
        Blank,       // CR, LF, blanks and tabs between requests: ignored
    };
    Kind kind = Noise;
    QByteArray bytes;
    bool complete = true;   // false: cut by the idle pause
    int channel = 0;        // Hart: 0-based channel from the header; -1 without header
    qsizetype frameAt = 0;  // Hart: where the HART frame (its preambles) begins
};

class RequestCutter {
public:
    static constexpr qsizetype MaxPending = 4096;

    void append(const QByteArray &bytes) { pending_ += bytes; }
    bool isEmpty() const { return pending_.isEmpty(); }
    // The next whole request at the front, if one is there.
    std::optional<Request> next();
    // The line is idle: everything left, as requests.
    QList<Request> flush();

private:
    std::optional<Request> take(bool idle);
    void removeFront(qsizetype n);
    QByteArray pending_;
    qsizetype recheckFrom_ = 0;  // noise: where the next look for a request starts
};

} // namespace kr::sim
