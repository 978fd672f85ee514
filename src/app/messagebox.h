#pragma once
// The window's modal message box as the default presenter of every error box
// and notice: plain text, one OK button, an error icon for errors.
#include "messages.h"

namespace kr {

void presentWithMessageBox(BoxKind kind, const QString &caption, const QString &text);

// Makes presentWithMessageBox the default presenter.
void installMessageBoxes();

} // namespace kr
