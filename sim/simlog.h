#pragma once
// One readable line per request and per reply block: time, link, direction,
// the bytes in hexadecimal and as text, and a short note.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kr::sim {

class SimLog {
public:
    // By default lines go to standard output, flushed one by one.
    SimLog();
    explicit SimLog(std::function<void(const QString &)> sink) : sink_(std::move(sink)) {}

    void bytes(const QString &link, const char *direction, const QByteArray &bytes, const QString &note = {});
    void event(const QString &link, const QString &text);
    void line(const QString &text) { sink_(text); }

    static QString hex(const QByteArray &bytes);
    static QString printable(const QByteArray &bytes);

private:
    std::function<void(const QString &)> sink_;
};

} // namespace kr::sim
