/*
 * Writes a text trace of link traffic to a file, one line per record, with every file operation
 * under one mutex so calls from several threads neither interleave nor race a close. Nothing is
 * written until open() has succeeded; before that, record() does nothing and reports success. The
 * first failed write is kept for writeError(), and later failures do not replace it.
 */
#include "linktrace.h"

#include "hexbytes.h"
#include "writeall.h"

namespace kr {

bool LinkTrace::open(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Any earlier file is closed first, so a second open() moves the trace to the new path rather
    // than keeping both.
    file_.close();
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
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
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + ' ' + link.toUtf8() + ' ' +
           (direction == TraceDirection::Sent ? "tx " : "rx ") + spacedHex(bytes).toLatin1() + " |" + printableText(bytes).toLatin1() + '|';
}

bool LinkTrace::record(const QString &link, TraceDirection direction, const QByteArray &bytes)
{
    return record(link, direction, bytes, QDateTime::currentDateTime());
}

bool LinkTrace::record(const QString &link, TraceDirection direction, const QByteArray &bytes, const QDateTime &at)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A closed trace counts as success, so a caller gets false only for a line that really failed
    // to reach the file.
    if (!file_.isOpen())
        return true;
    const QByteArray text = line(at, link, direction, bytes) + '\n';
    // Straight to the file (it is opened unbuffered): a line cut short by a
    // file-size limit or a full disk gives the system's reason.
    const std::optional<QString> failure = writeAll(file_.handle(), text);
    if (!failure)
        return true;
    // Only the first failure is kept, so writeError() names the cause that started the losses
    // rather than the latest repeat.
    if (error_.isEmpty())
        error_ = *failure;
    return false;
}

QString LinkTrace::writeError() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

} // namespace kr
