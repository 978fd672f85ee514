/*
 * Opens the file, or takes standard output, and writes each line with its line end in one writeAll
 * call. The first failure is kept in error_, and every later write is refused.
 */
#include "lineoutput.h"

#include "failure.h"
#include "writeall.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kr::cli {

LineOutput::LineOutput(const QString &path, const QString &option) : path_(path)
{
    if (path.isEmpty()) {
        fd_ = STDOUT_FILENO;
        return;
    }
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        usageError(QStringLiteral("%1: %2: %3").arg(option, path, QString::fromLocal8Bit(std::strerror(errno))));
}

LineOutput::~LineOutput()
{
    // Descriptors 0 to 2 are never closed, so standard output, taken for an empty path, stays
    // open.
    if (fd_ > STDERR_FILENO)
        ::close(fd_);
}

bool LineOutput::write(const QByteArray &line)
{
    if (!error_.isEmpty())
        return false;
    if (const auto failure = kr::writeAll(fd_, line + '\n'))
        error_ = *failure;
    return error_.isEmpty();
}

QString LineOutput::where() const
{
    return path_.isEmpty() ? QStringLiteral("standard output") : path_;
}

} // namespace kr::cli
