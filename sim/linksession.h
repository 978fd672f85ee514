#pragma once
// The gateway's conversation on one link (the pseudo-terminal, or one TCP
// connection): cuts requests out of what arrives, answers them in order,
// and plays the fault options. Requests are counted per link (blanks do not
// count, nor requests the line check turned away): --drop-after and
// --stall-after act on a link's own count, so each TCP connection counts
// anew while the pseudo-terminal's count runs as long as the simulator.
#include "gateway.h"
#include "requestcutter.h"
#include "simlog.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

namespace kr::sim {

struct Faults {
    bool silent = false;    // never answer
    int splitMs = 0;        // > 0: every reply in two blocks, this pause between them
    bool garbage = false;   // answer with random bytes (as many as the real reply)
    int dropAfter = 0;      // > 0: close the link after this many requests
    int stallAfter = 0;     // > 0: after this many requests, take in bytes but never act or answer again
};

class LinkSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultGapMs = 20;

    LinkSession(QString name, Gateway &gateway, Faults faults, SimLog &log, int gapMs = DefaultGapMs,
                QObject *parent = nullptr);

    // The transport: how bytes go out, and how the link is closed (may be
    // empty where the link cannot be closed).
    std::function<void(const QByteArray &)> writer;
    std::function<void()> closer;
    // What the link is called in the closing note: "connection", "pseudo-terminal".
    QString linkKind = QStringLiteral("connection");
    // Asked before each request: empty when the line carries it, otherwise
    // why the gateway cannot have understood it (the pseudo-terminal's line
    // settings against the gateway's). Such a request is logged, not
    // counted, not acted on and not answered.
    std::function<QString()> lineCheck;

    const QString &name() const { return name_; }
    int requestCount() const { return requests_; }
    bool isClosing() const { return closing_; }
    bool isStalled() const { return stalled_; }

public slots:
    void receive(const QByteArray &bytes);

private:
    void handle(const Request &request);
    void queueReply(QByteArray reply);
    void pump();

    struct Block {
        QByteArray bytes;
        int pauseBeforeMs = 0;
    };
    QString name_;
    Gateway &gateway_;
    Faults faults_;
    SimLog &log_;
    RequestCutter cutter_;
    QTimer idle_;
    QTimer pause_;
    QList<Block> out_;
    int requests_ = 0;
    bool closing_ = false;
    bool stalled_ = false;
};

} // namespace kr::sim
