#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace kr {

void presentWithMessageBox(BoxKind kind, const QString &caption, const QString &text)
{
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // Replies from a device may look like markup; never render them as such.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void installMessageBoxes()
{
    setDefaultBoxPresenter(presentWithMessageBox);
}

} // namespace kr
