#pragma once
// SIGINT, SIGTERM and SIGHUP turned into a Qt signal on the main thread (the
// handler only writes to a pipe), so that the work under way can be ended in
// order: the exchange in progress is abandoned, and the face reports what
// was done before it exits with 128 plus the signal's number. While no
// Interruption exists the signals keep their default action.
#include <QObject>
#include <atomic>

class QSocketNotifier;

namespace kr {

class Interruption : public QObject {
    Q_OBJECT
public:
    explicit Interruption(QObject *parent = nullptr);
    ~Interruption() override;

    // The signal that arrived, 0 while none has. Read by the exchanger
    // before it sends anything.
    static int pending();
    // The one that is installed, or null.
    static Interruption *current();

signals:
    void interrupted(int signalNumber);

private:
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace kr
