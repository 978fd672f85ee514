#pragma once
// The tool's window as the operator meets it in the end-to-end tests: shown
// (offscreen), with its boxes recorded; pages chosen by clicking their tabs,
// buttons clicked with the mouse so that every handler runs through its
// binding and guard, links opened with the window's own controls.
#include "boxrecorder.h"
#include "dropdownlist.h"
#include "exchangetracker.h"
#include "form1.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// Runs a helper that may fail a check, and leaves the test function if it did.
#define E2E_DO(statement)                   \
    do {                                    \
        statement;                          \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)

namespace e2e {

enum class Link { Serial, Tcp };

// One control's value: the text of an edit box, or the selected index of a
// drop-down list written as a number ("-1" for no entry).
struct Field {
    QString control;
    QString value;
};
using Fields = QList<Field>;

inline QString hexText(const QByteArray &bytes)
{
    QString t;
    for (char c : bytes)
        t += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return t;
}

inline QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

class ToolWindow {
public:
    ToolWindow() : form(new TForm1)
    {
        form->show();
        exposed = QTest::qWaitForWindowExposed(form);
    }
    ~ToolWindow() { delete form; }
    ToolWindow(const ToolWindow &) = delete;
    ToolWindow &operator=(const ToolWindow &) = delete;

    BoxRecorder boxes; // made before the window and gone after it
    TForm1 *form;
    bool exposed = false;

    QString memo() const { return form->Memo10->toPlainText(); }
    kr::ExchangeTracker &exchange() const { return *form->exchange; }

    // Clicks the tab of the page that holds the widget, unless it is shown.
    void showPageOf(QWidget *w)
    {
        for (int page = 0; page < form->PageControl1->count(); ++page) {
            QWidget *sheet = form->PageControl1->widget(page);
            if (sheet->isAncestorOf(w) && form->PageControl1->currentIndex() != page) {
                QTabBar *tabs = form->PageControl1->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
                QTRY_COMPARE(form->PageControl1->currentIndex(), page);
            }
        }
    }

    // A mouse click on a button the operator can see and use.
    void click(QPushButton *button)
    {
        showPageOf(button);
        QVERIFY2(button->isVisible(), qPrintable(button->objectName() + QStringLiteral(" is not visible")));
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Picks an entry as the operator does: open the list, click the entry.
    void pick(kr::DropDownList *list, int index)
    {
        showPageOf(list);
        list->showPopup();
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        view->scrollTo(view->model()->index(index, 0));
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QVERIFY(item.isValid());
        QTest::mouseMove(view->viewport(), item.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(list->itemIndex(), index);
    }

    void openSerial(const QString &path)
    {
        QVERIFY(path.startsWith(QLatin1String("/dev/pts/")));   // never a real port
        form->SPREALCOM->setText(path);
        click(form->Button1);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QCOMPARE(form->Button1->text(), QStringLiteral("Close"));
        QVERIFY(form->PortOpen);
    }

    // Network mode by the operator's pick, then a connection to 127.0.0.1.
    void connectTcp(quint16 port)
    {
        pick(form->ComboBox2, 1);
        QVERIFY(form->Button8->isEnabled());
        form->Edit2->setText(QStringLiteral("127.0.0.1"));
        form->Edit34->setText(QString::number(port));
        click(form->Button8);
        QTRY_COMPARE(form->Label146->text(), QStringLiteral("Connected"));
        QCOMPARE(form->ComboBox2->itemIndex(), 1);
    }

    // The link a case runs on. The TCP case also keeps the serial port open:
    // the flow-unit switch and the factory identification always go out on
    // the serial port, and their acknowledgements come back on it.
    void connect(Link link, const QString &serialPath, quint16 port)
    {
        E2E_DO(openSerial(serialPath));
        if (link == Link::Tcp)
            E2E_DO(connectTcp(port));
    }

    QWidget *control(const QString &name) const { return form->findChild<QWidget *>(name); }

    QString valueOf(const QString &name) const
    {
        QWidget *w = control(name);
        if (auto *list = qobject_cast<kr::DropDownList *>(w))
            return QString::number(list->itemIndex());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return edit->text();
        return QStringLiteral("<no control %1>").arg(name);
    }
    void enter(const Field &f)
    {
        QWidget *w = control(f.control);
        if (auto *list = qobject_cast<kr::DropDownList *>(w))
            list->setItemIndex(f.value.toInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(f.value);
        else
            QFAIL(qPrintable(QStringLiteral("no control %1").arg(f.control)));
    }
    void enter(const Fields &fields)
    {
        for (const Field &f : fields)
            E2E_DO(enter(f));
    }
    // Puts a value into each control that no reply carries: no entry, or
    // an empty box, so that what a query shows afterwards came from it.
    void blank(const Fields &fields)
    {
        for (const Field &f : fields) {
            QWidget *w = control(f.control);
            if (auto *list = qobject_cast<kr::DropDownList *>(w))
                list->setItemIndex(-1);
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->clear();
        }
    }
    void compare(const Fields &fields)
    {
        for (const Field &f : fields)
            QCOMPARE(valueOf(f.control) + QStringLiteral(" in ") + f.control, f.value + QStringLiteral(" in ") + f.control);
    }

    // Waits until the decoders have had their turn at the last capture:
    // Timer2, started by the capture, has fired.
    void waitDecoded()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!exchange().Timer2.enabled(), 3000);
    }

    void noBoxes()
    {
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(QStringLiteral("boxes: ") + boxes.texts().join(QLatin1Char('|'))));
    }
};

} // namespace e2e

Q_DECLARE_METATYPE(e2e::Link)
Q_DECLARE_METATYPE(e2e::Field)
