#pragma once
// A real pseudo-terminal pair for serial tests: the program under test opens
// slavePath() as its serial port, the test plays the device on the master.
#include <QByteArray>
#include <QString>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Writes all bytes on the master side (the device speaking).
    bool write(const QByteArray &bytes);
    // Reads what the program wrote, until at least minBytes have come or
    // timeoutMs has passed without them. Events are processed meanwhile.
    QByteArray read(int minBytes, int timeoutMs = 2000);
    // Closes the master: the device is gone.
    void closeMaster();
    // Closes the slave descriptor this pair keeps open to hold the line up.
    void closeKeptSlave();

private:
    int master_ = -1;
    int keptSlave_ = -1;
    QString slavePath_;
};
