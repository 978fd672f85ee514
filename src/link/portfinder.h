#pragma once
// The serial devices on this machine that an operator is likely to mean: USB
// adapters (ttyUSB*, ttyACM*) and every name under serial/by-id. The machine's
// fixed ports (ttyS*) are never listed: the window offers them as "COM1" to
// "COM12" already. Nothing is opened while looking.
#include <QList>
#include <QString>

namespace kr {

struct FoundPort {
    QString path;        // what opens it: the port name to type or pick
    QString description; // what it is: the adapter's maker and product, its by-id name, or where a by-id name leads

    friend bool operator==(const FoundPort &a, const FoundPort &b)
    {
        return a.path == b.path && a.description == b.description;
    }
};

// devRoot is the device folder; tests give a tree of their own. The udev
// database (makers and products) is asked only about the real "/dev".
// Adapters first (ttyUSB before ttyACM, in number order), then by-id names.
QList<FoundPort> findSerialPorts(const QString &devRoot = QStringLiteral("/dev"));

} // namespace kr
