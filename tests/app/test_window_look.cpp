// How the window is drawn: its pages silver like the window around them, and
// the text of disabled controls dark grey and embossed (a white copy one
// pixel down and to the right under it), so that the group of the link not
// in use reads clearly on silver. Checked on the rendered pixels.
#include "boxrecorder.h"
#include "form1.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QtTest>

namespace {

const QColor Silver(192, 192, 192);

// The part of the window where `name`'s text is drawn: a control's inside, a
// list's text field (not its arrow), or a group's caption.
QRect textArea(TForm1 &form, const QString &name)
{
    if (auto *g = form.findChild<QGroupBox *>(name)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect caption = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return caption.translated(g->mapTo(&form, QPoint(0, 0)));
    }
    QWidget *w = form.findChild<QWidget *>(name);
    if (auto *list = qobject_cast<QComboBox *>(w); list && list->lineEdit())
        w = list->lineEdit();
    if (!w)
        return {};
    const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
    // a button's or an edit box's own frame is no text
    return qobject_cast<QLabel *>(w) ? r : r.adjusted(3, 3, -3, -3);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The text's own colour: where a glyph's stem covers a whole pixel, the
// darkest pixel of the area (the background and the emboss are lighter).
QColor darkestPixel(const QImage &image, const QRect &area)
{
    QColor darkest = Qt::white;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < darkest.red() + darkest.green() + darkest.blue())
                darkest = c;
        }
    return darkest;
}

// Pixels near white: the emboss. Silver, the buttons' faces and a disabled
// edit box's background are all darker.
int whitePixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), Qt::white, 10) ? 1 : 0;
    return n;
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pagesAreSilver();
    void disabledTextEmbossed_data();
    void disabledTextEmbossed();

private:
    void chooseNetwork();

    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
};

void TestWindowLook::init()
{
    boxes = new BoxRecorder;
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestWindowLook::cleanup()
{
    delete form;
    form = nullptr;
    QVERIFY(boxes->boxes.isEmpty());
    delete boxes;
}

// Network mode, chosen as the operator does: open the link selector, click the entry.
void TestWindowLook::chooseNetwork()
{
    form->ComboBox2->showPopup();
    QAbstractItemView *view = form->ComboBox2->view();
    QTRY_VERIFY(view->isVisible());
    const QRect item = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QTRY_VERIFY(form->GroupBox4->isEnabled());
}

// Where no control covers a page, the window shows silver: the page itself,
// not the page control's lighter frame colour behind it.
void TestWindowLook::pagesAreSilver()
{
    for (int index = 0; index < form->PageControl1->count(); ++index) {
        form->PageControl1->setCurrentIndex(index);
        QWidget *page = form->PageControl1->widget(index);
        QCoreApplication::processEvents();
        const QImage shot = form->grab().toImage();
        QCOMPARE(shot.size(), form->size());
        const int w = page->width(), h = page->height();
        int checked = 0;
        for (const QPoint p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3),
                               QPoint(w / 2, h - 3), QPoint(w - 3, h / 2)}) {
            if (page->childAt(p))
                continue;
            const QPoint at = page->mapTo(form, p);
            QVERIFY2(shot.pixelColor(at) == Silver,
                     qPrintable(QStringLiteral("%1 at (%2, %3): %4").arg(page->objectName()).arg(p.x()).arg(p.y())
                                    .arg(shot.pixelColor(at).name())));
            ++checked;
        }
        QVERIFY2(checked >= 3, qPrintable(page->objectName()));
    }
}

void TestWindowLook::disabledTextEmbossed_data()
{
    QTest::addColumn<bool>("network");   // the link selector's mode
    QTest::addColumn<QString>("name");   // a control, or a group for its caption
    QTest::addColumn<QColor>("ink");     // the text's colour
    QTest::addColumn<bool>("embossed");  // with a white copy under it

    const QColor darkGrey(128, 128, 128);
    const QColor black(Qt::black);
    // serial mode: "Ethernet Params Config" is disabled
    QTest::newRow("serial: Ethernet caption") << false << "GroupBox4" << darkGrey << true;
    QTest::newRow("serial: Ethernet label") << false << "Label5" << darkGrey << true;
    QTest::newRow("serial: Ethernet button") << false << "Button14" << darkGrey << true;
    QTest::newRow("serial: Ethernet edit box") << false << "Edit2" << darkGrey << false;
    QTest::newRow("serial: red status keeps its colour") << false << "Label146" << QColor(Qt::red) << false;
    QTest::newRow("serial: serial label") << false << "Label14" << black << false;
    QTest::newRow("serial: serial caption") << false << "GroupBox1" << black << false;
    QTest::newRow("serial: serial button") << false << "Button1" << black << false;
    // network mode: "RS485 Serial Port" is disabled
    QTest::newRow("network: serial caption") << true << "GroupBox1" << darkGrey << true;
    QTest::newRow("network: serial label") << true << "Label26" << darkGrey << true;
    QTest::newRow("network: serial button") << true << "Button1" << darkGrey << true;
    QTest::newRow("network: serial list") << true << "ComboBox11" << darkGrey << false;
    QTest::newRow("network: Ethernet label") << true << "Label5" << black << false;
}

void TestWindowLook::disabledTextEmbossed()
{
    QFETCH(bool, network);
    QFETCH(QString, name);
    QFETCH(QColor, ink);
    QFETCH(bool, embossed);
    if (network)
        chooseNetwork();
    QCoreApplication::processEvents();
    const QRect area = textArea(*form, name);
    QVERIFY2(!area.isEmpty(), qPrintable(name));
    const QImage shot = form->grab().toImage();

    // Antialiasing leaves small glyphs a little short of their colour.
    const QColor darkest = darkestPixel(shot, area);
    QVERIFY2(near(darkest, ink, 40),
             qPrintable(QStringLiteral("%1: text %2, not %3").arg(name, darkest.name(), ink.name())));
    const int white = whitePixels(shot, area);
    if (embossed)
        QVERIFY2(white >= 5, qPrintable(QStringLiteral("%1: no emboss (%2 white pixels)").arg(name).arg(white)));
    else
        QVERIFY2(white == 0, qPrintable(QStringLiteral("%1: %2 white pixels").arg(name).arg(white)));
}

QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"
