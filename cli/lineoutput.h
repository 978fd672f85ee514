#pragma once
// Lines written one by one to standard output or to a file, each handed to
// the system whole the moment it is written (nothing waits in a buffer of
// this program), so that a program ended by a signal leaves whole lines
// behind, and a reader following the file sees each line as it comes. A
// file is made, or emptied, when it is opened. The first write that fails
// ends the output: later lines are refused, and error() gives the system's
// reason ("No space left on device").
#include <QByteArray>
#include <QString>

namespace kr::cli {

class LineOutput {
public:
    // Standard output for an empty path. Failure(ExitUsage) naming the
    // option when the file cannot be opened for writing.
    LineOutput(const QString &path, const QString &option);
    ~LineOutput();
    LineOutput(const LineOutput &) = delete;
    LineOutput &operator=(const LineOutput &) = delete;

    // The line and its line end; false once anything could not be written.
    bool write(const QByteArray &line);
    QString error() const { return error_; }
    // "standard output" or the file's name, for messages.
    QString where() const;

private:
    QString path_;
    int fd_ = -1;
    QString error_;
};

} // namespace kr::cli
