#include "messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace kr {

void presentWithMessageBox(BoxKind kind, const QString &caption, const QString &text)
{
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // Replies from a device may look like markup; never render them as such.
    box.setTextFormat(Qt::PlainText);
    const QString detail = lastBoxDetail();
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
        // The reason names devices and programs as the system spells them,
        // one to a line: no markup, and no line broken inside a path.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(false);
        }
    }
    box.exec();
}

void installMessageBoxes()
{
    setDefaultBoxPresenter(presentWithMessageBox);
}

} // namespace kr
