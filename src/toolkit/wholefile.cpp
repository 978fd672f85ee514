#include "wholefile.h"

#include "writeall.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr {

std::optional<QString> outputPathRefusal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return std::nullopt;
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("is a directory");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("is a device, not a file");
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("is a FIFO, not a file");
        return QStringLiteral("is not a regular file");
    }
    if (errno != ENOENT)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QFileInfo info(path);
    if (!info.dir().exists())
        return QStringLiteral("its folder %1 does not exist").arg(info.dir().path());
    return std::nullopt;
}

namespace {

// The rename is only lasting once the folder's entry is on disk too.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes)
{
    if (const auto refusal = outputPathRefusal(path))
        return refusal;
    QSaveFile file(path);
    // A device or a file the program may not replace is refused above; never
    // write through to the target itself.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // Written past Qt's buffer, so that a write stopped part-way (a file-size
    // limit) gives the system's reason.
    if (const auto reason = writeAll(file.handle(), bytes)) {
        file.cancelWriting();
        return reason;
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    syncFolderOf(path);
    return std::nullopt;
}

} // namespace kr
