/*
 * Formats log lines and hands each one to a single sink. Each line starts with a time stamp to the
 * millisecond and the link name, followed by either the bytes (as space-separated upper-case hex
 * and as text) or a free event text. The default sink writes each line to standard output and
 * flushes it at once.
 */
#include "simlog.h"

#include <QTime>
#include <cstdio>

namespace kr::sim {

SimLog::SimLog()
    : sink_([](const QString &text) {
          const QByteArray l = text.toLocal8Bit();
          std::fwrite(l.constData(), 1, size_t(l.size()), stdout);
          std::fputc('\n', stdout);
          std::fflush(stdout);
      })
{
}

QString SimLog::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString SimLog::printable(const QByteArray &bytes)
{
    QString t;
    t.reserve(bytes.size());
    for (char c : bytes)
        t += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('.');
    return t;
}

void SimLog::bytes(const QString &link, const char *direction, const QByteArray &b, const QString &note)
{
    QString l = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + link
                + QLatin1Char(' ') + QLatin1String(direction) + QStringLiteral(" [") + hex(b) + QStringLiteral("] \"")
                + printable(b) + QLatin1Char('"');
    if (!note.isEmpty())
        l += QStringLiteral("  (") + note + QLatin1Char(')');
    sink_(l);
}

void SimLog::event(const QString &link, const QString &text)
{
    sink_(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + link
          + QStringLiteral(" -- ") + text);
}

} // namespace kr::sim
