#include "errors.h"

namespace kr {

AppError::AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

} // namespace kr
