#pragma once
// Files written whole or not at all. The bytes go to a temporary file beside
// the target; every write, the flush to disk and the rename are checked, and
// only then is the target replaced. On any failure the target is left as it
// was (an earlier good file stays good) and the system's reason is returned.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kr {

// Why path cannot take a file written whole: it names a directory, a device,
// a FIFO or anything else that is not a regular file, or its folder does not
// exist. None when it is a regular file or a new name in an existing folder.
std::optional<QString> outputPathRefusal(const QString &path);

// Writes bytes to path whole; none on success, the reason on failure.
std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes);

} // namespace kr
