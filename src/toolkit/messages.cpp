/*
 * Sends every error box and notice through one replaceable presenter, titled with the program's
 * file name. By default the presenter is a modal QMessageBox over the active window.
 * setBoxPresenter swaps in another presenter and returns the old one so it can be put back; an
 * empty one restores the message box.
 */
#include "messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace kr {

namespace {

void presentWithMessageBox(BoxKind kind, const QString &caption, const QString &text)
{
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // Replies from a device may look like markup; never render them as such.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

BoxPresenter &presenter()
{
    // A function-local static, made on first use, holds the one presenter every call shares.
    static BoxPresenter current = presentWithMessageBox;
    return current;
}

} // namespace

BoxPresenter setBoxPresenter(BoxPresenter p)
{
    BoxPresenter previous = presenter();
    presenter() = p ? std::move(p) : BoxPresenter(presentWithMessageBox);
    return previous;
}

QString titleFromFileName(const QString &fileName)
{
    // Only the text before the first full stop is kept: "kr400m.exe" gives "Kr400m". A name that
    // starts with a dot gives the empty string.
    QString name = fileName.section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString programTitle()
{
    return titleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString withFullStop(const QString &message)
{
    // A last character above '.' in Unicode order, such as a letter or a digit, gets a full stop.
    // One at or below it, such as '.', '!', ')' or a blank, is left as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    presenter()(BoxKind::Error, programTitle(), withFullStop(message));
}

void showNotice(const QString &text)
{
    presenter()(BoxKind::Notice, programTitle(), text);
}

} // namespace kr
