#pragma once
// The gateway's serial side: a pseudo-terminal whose slave the tool opens as
// its serial port. The simulator reads and writes the master; it keeps a
// slave descriptor of its own open so the line stays up while the tool
// closes and reopens the port.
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

    // Opens the pair in raw mode; false with *error set when it cannot.
    bool open(QString *error);
    QString slavePath() const { return slavePath_; }

    // Makes a symbolic link at `path` to the slave; an existing symbolic link
    // there is replaced, anything else is left alone and refused.
    bool makeLink(const QString &path, QString *error);

private:
    void readMaster();
    void writeMaster(const QByteArray &bytes);

    int master_ = -1;
    int keptSlave_ = -1;
    QString slavePath_;
    QString linkPath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    LinkSession session_;
};

} // namespace kr::sim
