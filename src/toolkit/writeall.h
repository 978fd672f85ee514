#pragma once
// Writes a whole buffer to a file descriptor, or says why it could not. A
// short write is continued where it stopped and an interrupted one is
// retried; the first write that fails gives its system reason ("File too
// large" under a file-size limit, "No space left on device"). Qt's file
// classes report a write that stopped part-way as "Unknown error", which
// tells the operator nothing, hence this.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kr {

// None when every byte was written; the reason otherwise.
std::optional<QString> writeAll(int fd, const QByteArray &bytes);

} // namespace kr
