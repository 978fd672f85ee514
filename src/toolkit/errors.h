#pragma once
// Errors raised by handlers and by the link components. A handler never
// catches them: the guard around every handler shows them in the error box.
#include <QByteArray>
#include <QString>
#include <exception>

namespace kr {

class AppError : public std::exception {
public:
    // detail: why it happened and what to do, in words for the operator; the
    // error box shows it under the message, which stays as it is.
    explicit AppError(QString message, QString detail = QString());
    const QString &message() const noexcept { return message_; }
    const QString &detail() const noexcept { return detail_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString detail_;
    QByteArray utf8_;
};

// Text that the integer conversion rejects.
class EConvertError : public AppError {
public:
    using AppError::AppError;
};

// The serial port could not be opened or set up. The detail says why (the
// system's reason, and the remedy where there is one).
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
