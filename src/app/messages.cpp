#include "messages.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace kr {

namespace {

QString &boxDetail()
{
    static QString current;
    return current;
}

// Without a window toolkit there is no box to show: the text goes to the
// standard error stream, where a program without a window is read.
void presentOnStandardError(BoxKind, const QString &caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    if (!boxDetail().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(boxDetail()));
}

BoxPresenter &defaultPresenter()
{
    static BoxPresenter current = presentOnStandardError;
    return current;
}

// Stands for whatever the default is when the box is shown, so that a
// presenter handed back by setBoxPresenter() and installed again later still
// follows a default installed in between.
void presentWithDefault(BoxKind kind, const QString &caption, const QString &text)
{
    defaultPresenter()(kind, caption, text);
}

BoxPresenter &presenter()
{
    static BoxPresenter current = presentWithDefault;
    return current;
}

} // namespace

BoxPresenter setBoxPresenter(BoxPresenter p)
{
    BoxPresenter previous = presenter();
    presenter() = p ? std::move(p) : BoxPresenter(presentWithDefault);
    return previous;
}

void setDefaultBoxPresenter(BoxPresenter p)
{
    defaultPresenter() = p ? std::move(p) : BoxPresenter(presentOnStandardError);
}

QString titleFromFileName(const QString &fileName)
{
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
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message, const QString &detail)
{
    boxDetail() = detail;
    presenter()(BoxKind::Error, programTitle(), withFullStop(message));
}

void showNotice(const QString &text)
{
    boxDetail().clear();
    presenter()(BoxKind::Notice, programTitle(), text);
}

QString lastBoxDetail()
{
    return boxDetail();
}

} // namespace kr
