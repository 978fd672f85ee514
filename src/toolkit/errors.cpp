/*
 * Keeps the UTF-8 bytes of the message beside it, so what() returns a pointer that lives as long
 * as the error.
 */
#include "errors.h"

namespace kr {

AppError::AppError(QString message, QString detail)
    : message_(std::move(message)), detail_(std::move(detail)), utf8_(message_.toUtf8())
{
}

} // namespace kr
