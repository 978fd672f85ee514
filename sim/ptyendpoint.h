#pragma once
// The gateway's serial side: a pseudo-terminal whose slave the tool opens as
// its serial port. The simulator reads and writes the master; it keeps a
// slave descriptor of its own open so the line stays up while the tool
// closes and reopens the port. The pair starts with the gateway's RS485
// settings, so a program that opens the port without choosing any talks at
// the right ones; a request that arrives while the line's settings differ
// from the gateway's is logged and left unanswered, as on a wrongly set
// RS485 line (unless the check is turned off). --drop-after cuts the line:
// both of the simulator's descriptors close, the pair is gone, and the
// program on the slave side sees the device vanish (EIO, POLLHUP).
#include "linksession.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

namespace kr::sim {

class PtyEndpoint : public QObject {
    Q_OBJECT
public:
    PtyEndpoint(Gateway &gateway, Faults faults, SimLog &log, int gapMs = LinkSession::DefaultGapMs,
                QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // Before open(): whether requests are answered only while the line's
    // settings match the gateway's (the default).
    void setLineCheck(bool on) { lineCheck_ = on; }

    // Opens the pair in raw mode at the gateway's RS485 settings; false with
    // *error set when it cannot.
    bool open(QString *error);
    QString slavePath() const { return slavePath_; }
    bool isOpen() const { return master_ >= 0; }

    // Makes a symbolic link at `path` to the slave; an existing symbolic link
    // there is replaced, anything else is left alone and refused.
    bool makeLink(const QString &path, QString *error);

    const LinkSession &session() const { return session_; }

private:
    void readMaster();
    void writeMaster(const QByteArray &bytes);
    QString lineMismatchNow() const;
    void cut();

    Gateway &gateway_;
    SimLog &log_;
    bool lineCheck_ = true;
    int cutWaits_ = 0;
    int master_ = -1;
    int keptSlave_ = -1;
    QString slavePath_;
    QString linkPath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    LinkSession session_;
};

} // namespace kr::sim
