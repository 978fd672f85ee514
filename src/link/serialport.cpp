#include "serialport.h"

#include "errors.h"

namespace kr {

struct SerialPort::Impl {};

SerialPort::SerialPort(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}
SerialPort::~SerialPort() = default;

QString SerialPort::devicePathFor(const QString &commName)
{
    return commName;
}

void SerialPort::open(const SerialSettings &)
{
    throw ECommsError(QStringLiteral("Error opening serial port"));
}

void SerialPort::close() {}
bool SerialPort::isOpen() const { return false; }
bool SerialPort::writeBlock(const char *, quint16) { return false; }

} // namespace kr
