#pragma once
// Runs one event handler. An error raised anywhere inside it ends the handler
// where it stands and is shown in the error box; the window stays usable.
// Exceptions never cross into Qt's event loop.
#include "errors.h"
#include "messages.h"

#include <exception>
#include <new>
#include <utility>

namespace kr {

template <class Handler>
void runGuarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const AppError &e) {
        showErrorBox(e.message(), e.detail());
    } catch (const std::bad_alloc &) {
        showErrorBox(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unexpected error"));
    }
}

} // namespace kr
