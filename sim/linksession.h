#pragma once
// The gateway's conversation on one link (the pseudo-terminal, or one TCP
// connection): cuts requests out of what arrives, answers them in order,
// and plays the fault options.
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
    int dropAfter = 0;      // > 0: close the link after this many requests (TCP)
};

class LinkSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultGapMs = 20;

    LinkSession(QString name, Gateway &gateway, Faults faults, SimLog &log, int gapMs = DefaultGapMs,
                QObject *parent = nullptr);

    // The transport: how bytes go out, and how the link is closed (may be
    // empty where the link cannot be closed, as on the pseudo-terminal).
    std::function<void(const QByteArray &)> writer;
    std::function<void()> closer;

    const QString &name() const { return name_; }
    int requestCount() const { return requests_; }
    bool isClosing() const { return closing_; }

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
};

} // namespace kr::sim
