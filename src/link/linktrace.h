#pragma once
// A record of what went over the wire: one line per frame sent or block
// received, written and flushed as it happens, so that the file is whole up
// to the last exchange even if the program is ended.
//
//   2024-05-02T14:03:07.215 serial tx 51 51 51 23 |QQQ#|
//
// The local time to the millisecond, the link ("serial" or "tcp"), "tx" or
// "rx", the bytes in upper-case hexadecimal separated by blanks, and the same
// bytes as text between bars, with anything outside printable ASCII as '.'.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <mutex>

namespace kr {

enum class TraceDirection { Sent, Received };

class LinkTrace {
public:
    // Opens FILE for writing (truncating it); false, with the system's reason
    // in *error, when it cannot.
    bool open(const QString &path, QString *error);
    bool isOpen() const;
    void close();

    // One line, flushed at once; nothing when the trace is not open. Safe to
    // call from any thread. False when the line could not be written whole
    // (a full disk, a file-size limit): writeError() then says why.
    bool record(const QString &link, TraceDirection direction, const QByteArray &bytes);
    // The same with the moment the bytes came, when that was earlier than now.
    bool record(const QString &link, TraceDirection direction, const QByteArray &bytes, const QDateTime &at);
    // The system's reason for the first write that failed; empty while none has.
    QString writeError() const;

    // The line that record() writes, without its line end.
    static QByteArray line(const QDateTime &at, const QString &link, TraceDirection direction, const QByteArray &bytes);

private:
    mutable std::mutex mutex_;
    QFile file_;
    QString error_;
};

} // namespace kr
