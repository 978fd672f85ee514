#pragma once
// Every modal box of the program goes through here: the error box that the
// handler guard shows, and the simple notices. Tests install a presenter of
// their own so that no box ever blocks them.
#include <QString>
#include <functional>

namespace kr {

enum class BoxKind { Error, Notice };

using BoxPresenter = std::function<void(BoxKind kind, const QString &caption, const QString &text)>;

// Installs a presenter and returns the previous one. An empty presenter
// restores the default.
BoxPresenter setBoxPresenter(BoxPresenter presenter);

// The presenter in effect while no other is installed. A program with a
// window installs its modal message box here (see messagebox.h); without one
// the text goes to the standard error stream. An empty presenter restores that.
void setDefaultBoxPresenter(BoxPresenter presenter);

// The executable's file name up to its first full stop, the first letter
// upper case and every later letter lower case ("kr400m" gives "Kr400m").
QString programTitle();
QString titleFromFileName(const QString &fileName);

// The message with a full stop appended unless it is empty or already ends
// in "." or a character that sorts before it ("!", ",", ")", a blank...).
QString withFullStop(const QString &message);

// detail, when given, is the box's informative text: shown under the
// message, which stays exactly as it is.
void showErrorBox(const QString &message, const QString &detail = QString());
void showNotice(const QString &text);

// The informative text of the box shown last (or being shown now), empty when
// it had none. Presenters read it while they present a box.
QString lastBoxDetail();

} // namespace kr
