#pragma once
// The serial-port component: opens a named port, writes blocks through a
// writer thread with a queue, and reads on a reader thread that cuts what
// arrives into blocks (a block ends after 100 ms without a byte, or at 2048
// bytes). Each block is delivered as receiveData() on the thread that owns
// this object, one at a time, in arrival order.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace kr {

enum class Parity { None = 0, Odd = 1, Even = 2 };

struct SerialSettings {
    QString commName;          // "COM4", "/dev/ttyUSB0", a pseudo-terminal path...
    qint32 baudRate = 9600;    // any positive rate, standard or not
    int parity = 0;            // 0 none, 1 odd, 2 even; any other value: none
    // true: every read() result is delivered at once, as it came, instead of
    // being gathered into blocks that end at a 100 ms gap (for a program that
    // cuts the stream itself). The window leaves it false.
    bool deliverEachRead = false;
    int stopBits = 1;          // 2, or anything else for 1; the window always uses 1
    // Fixed: 8 data bits, no flow control, DTR and RTS on.
};

class SerialPort : public QObject {
    Q_OBJECT
public:
    static constexpr int ReadIntervalMs = 100;
    static constexpr int MaxBlock = 2048;

    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // "COMn" names /dev/ttyS(n-1); any other text is a device path as it stands.
    static QString devicePathFor(const QString &commName);

    // Throws ECommsError with the component's message, and the reason as its
    // detail (openfailure.h); the port then stays closed.
    void open(const SerialSettings &settings);
    // Stops reading and writing; harmless when closed.
    void close();
    bool isOpen() const;

    // Copies and queues the bytes; returns false and sends nothing when the
    // port is closed or count is 0.
    bool writeBlock(const char *data, quint16 count);

    // When the block being delivered by receiveData() arrived: the moment the
    // reader finished it and handed it to this object's thread, however long
    // it then waited there. Outside a delivery: now.
    std::chrono::steady_clock::time_point blockArrival() const;

signals:
    void receiveData(const QByteArray &block);
    // The device went away while open (unplugged, the other end of a
    // pseudo-terminal closed), after the last block it delivered. The port
    // stays open until close().
    void deviceLost();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kr
