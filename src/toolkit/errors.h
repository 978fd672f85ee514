#pragma once
// Errors raised by handlers and by the link components. A handler never
// catches them: the guard around every handler shows them in the error box.
#include <QByteArray>
#include <QString>
#include <exception>

namespace kr {

class AppError : public std::exception {
public:
    explicit AppError(QString message);
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Text that the integer conversion rejects.
class EConvertError : public AppError {
public:
    using AppError::AppError;
};

// The serial port could not be opened or set up.
class ECommsError : public AppError {
public:
    using AppError::AppError;
};

// A client socket failure (connect, send, receive, or a property change
// while connected).
class ESocketError : public AppError {
public:
    using AppError::AppError;
};

} // namespace kr
