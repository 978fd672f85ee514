#include "linktrace.h"

namespace kr {

bool LinkTrace::open(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    file_.close();
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    if (error)
        *error = file_.errorString();
    return false;
}

bool LinkTrace::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.isOpen();
}

void LinkTrace::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    file_.close();
}

QByteArray LinkTrace::line(const QDateTime &at, const QString &link, TraceDirection direction, const QByteArray &bytes)
{
    QByteArray text(bytes);
    for (char &c : text)
        if (c < 0x20 || c > 0x7E)
            c = '.';
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + ' ' + link.toUtf8() + ' ' +
           (direction == TraceDirection::Sent ? "tx " : "rx ") + bytes.toHex(' ').toUpper() + " |" + text + '|';
}

void LinkTrace::record(const QString &link, TraceDirection direction, const QByteArray &bytes)
{
    record(link, direction, bytes, QDateTime::currentDateTime());
}

void LinkTrace::record(const QString &link, TraceDirection direction, const QByteArray &bytes, const QDateTime &at)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_.isOpen())
        return;
    file_.write(line(at, link, direction, bytes) + '\n');
    file_.flush();
}

} // namespace kr
