// The window itself: its controls, texts, lists and geometry as designed,
// the start state, the serial and network modes chosen with the link
// selector, and the launcher of the gateway parameter tool.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "errors.h"
#include "exchangetracker.h"
#include "form1.h"
#include "logopicture.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QDesktopServices>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records what the program hands to the desktop's opener, so that no real
// opener ever runs.
class OpenerCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Registered by the string "open" as the file URL handler, so it must stay a slot with this
    // signature.
    void open(const QUrl &url) { urls << url; }
};

struct Control {
    const char *name;
    QWidget *widget;
    // Compared with QObject::inherits, so a subclass passes too. kr:: classes are written with
    // their namespace, as their meta-objects name them.
    const char *className;
};

// Every named control of the window with the class it must be.
QList<Control> designControls(TForm1 &f)
{
    // Widgets of one-off classes; the rest are appended by class below. The total comes to 6 + 76
    // + 16 + 20 + 32 + 22 + 13 entries.
    QList<Control> c = {
        {"Image1", f.Image1, "kr::LogoPicture"}, {"PageControl1", f.PageControl1, "QTabWidget"},
        {"TabSheet1", f.TabSheet1, "QWidget"},   {"TabSheet3", f.TabSheet3, "QWidget"},
        {"TabSheet5", f.TabSheet5, "QWidget"},   {"Memo10", f.Memo10, "QPlainTextEdit"},
    };
    const std::pair<const char *, QLabel *> labels[] = {
        {"Label41", f.Label41}, {"Label9", f.Label9},   {"Label40", f.Label40},   {"Label60", f.Label60},
        {"Label4", f.Label4},   {"Label14", f.Label14}, {"Label26", f.Label26},   {"Label25", f.Label25},
        {"Label5", f.Label5},   {"Label7", f.Label7},   {"Label146", f.Label146}, {"Label2", f.Label2},
        {"Label54", f.Label54}, {"Label56", f.Label56}, {"Label11", f.Label11},   {"Label13", f.Label13},
        {"Label10", f.Label10}, {"Label16", f.Label16}, {"Label53", f.Label53},   {"Label72", f.Label72},
        {"Label12", f.Label12}, {"Label15", f.Label15}, {"Label17", f.Label17},   {"Label18", f.Label18},
        {"Label19", f.Label19}, {"Label20", f.Label20}, {"Label21", f.Label21},   {"Label22", f.Label22},
        {"Label32", f.Label32}, {"Label31", f.Label31}, {"Label30", f.Label30},   {"Label29", f.Label29},
        {"Label28", f.Label28}, {"Label27", f.Label27}, {"Label24", f.Label24},   {"Label23", f.Label23},
        {"Label52", f.Label52}, {"Label51", f.Label51}, {"Label37", f.Label37},   {"Label36", f.Label36},
        {"Label35", f.Label35}, {"Label34", f.Label34}, {"Label33", f.Label33},   {"Label8", f.Label8},
        {"Label70", f.Label70}, {"Label69", f.Label69}, {"Label68", f.Label68},   {"Label71", f.Label71},
        {"Label73", f.Label73}, {"Label67", f.Label67}, {"Label66", f.Label66},   {"Label65", f.Label65},
        {"Label59", f.Label59}, {"Label62", f.Label62}, {"Label38", f.Label38},   {"Label63", f.Label63},
        {"Label64", f.Label64}, {"Label48", f.Label48}, {"Label58", f.Label58},   {"Label1", f.Label1},
        {"Label49", f.Label49}, {"Label39", f.Label39}, {"Label46", f.Label46},   {"Label45", f.Label45},
        {"Label47", f.Label47}, {"Label44", f.Label44}, {"Label43", f.Label43},   {"Label42", f.Label42},
        {"Label78", f.Label78}, {"Label55", f.Label55}, {"Label50", f.Label50},   {"Label79", f.Label79},
        {"Label80", f.Label80}, {"Label57", f.Label57}, {"Label3", f.Label3},     {"Label61", f.Label61},
    };
    for (const auto &[n, w] : labels)
        c.append({n, w, "QLabel"});
    const std::pair<const char *, QLineEdit *> edits[] = {
        {"Edit8", f.Edit8},   {"Edit2", f.Edit2},   {"Edit34", f.Edit34}, {"Edit14", f.Edit14},
        {"PCBSN", f.PCBSN},   {"Edit1", f.Edit1},   {"Edit9", f.Edit9},   {"Edit28", f.Edit28},
        {"Edit29", f.Edit29}, {"Edit31", f.Edit31}, {"Edit32", f.Edit32}, {"Edit25", f.Edit25},
        {"Edit26", f.Edit26}, {"Edit27", f.Edit27}, {"Edit30", f.Edit30}, {"Edit10", f.Edit10},
    };
    for (const auto &[n, w] : edits)
        c.append({n, w, "QLineEdit"});
    const std::pair<const char *, kr::DropDownList *> lists[] = {
        {"ComboBox2", f.ComboBox2},   {"SPREALCOM", f.SPREALCOM},   {"ComboBox11", f.ComboBox11},
        {"ComboBox10", f.ComboBox10}, {"ComboBox8", f.ComboBox8},   {"ComboBox9", f.ComboBox9},
        {"ComboBox1", f.ComboBox1},   {"MODEL", f.MODEL},           {"JIANZHI", f.JIANZHI},
        {"ComboBox41", f.ComboBox41}, {"ComboBox16", f.ComboBox16}, {"ComboBox17", f.ComboBox17},
        {"ComboBox34", f.ComboBox34}, {"ComboBox18", f.ComboBox18}, {"ComboBox30", f.ComboBox30},
        {"ComboBox42", f.ComboBox42}, {"ComboBox3", f.ComboBox3},   {"ComboBox31", f.ComboBox31},
        {"ComboBox32", f.ComboBox32}, {"ComboBox33", f.ComboBox33},
    };
    for (const auto &[n, w] : lists)
        c.append({n, w, "kr::DropDownList"});
    // Control keeps only a const char *, so the Biao names must outlive this call. A static list
    // is filled once and its buffers stay in place, e.g. "Biao17" for f.Biao[16].
    static QList<QByteArray> biaoNames;
    if (biaoNames.isEmpty())
        for (int i = 1; i <= 32; ++i)
            biaoNames << "Biao" + QByteArray::number(i);
    // Biao[i] belongs to channel i + 1, so the name takes i + 1.
    for (int i = 0; i < 32; ++i)
        c.append({biaoNames[i].constData(), f.Biao[size_t(i)], "kr::DropDownList"});
    const std::pair<const char *, QPushButton *> buttons[] = {
        {"Button26", f.Button26}, {"Button6", f.Button6},   {"Button30", f.Button30}, {"Button1", f.Button1},
        {"Button8", f.Button8},   {"Button11", f.Button11}, {"Button14", f.Button14}, {"Button29", f.Button29},
        {"Button9", f.Button9},   {"Button24", f.Button24}, {"Button23", f.Button23}, {"Button5", f.Button5},
        {"Button3", f.Button3},   {"Button12", f.Button12}, {"Button4", f.Button4},   {"Button53", f.Button53},
        {"Button10", f.Button10}, {"Button31", f.Button31}, {"Button2", f.Button2},   {"Button7", f.Button7},
        {"Button16", f.Button16}, {"Button20", f.Button20},
    };
    for (const auto &[n, w] : buttons)
        c.append({n, w, "QPushButton"});
    const std::pair<const char *, QGroupBox *> groups[] = {
        {"GroupBox1", f.GroupBox1},   {"GroupBox4", f.GroupBox4},   {"GroupBox6", f.GroupBox6},
        {"GroupBox18", f.GroupBox18}, {"GroupBox2", f.GroupBox2},   {"GroupBox5", f.GroupBox5},
        {"GroupBox7", f.GroupBox7},   {"GroupBox9", f.GroupBox9},   {"GroupBox11", f.GroupBox11},
        {"GroupBox3", f.GroupBox3},   {"GroupBox17", f.GroupBox17}, {"GroupBox8", f.GroupBox8},
        {"GroupBox10", f.GroupBox10},
    };
    for (const auto &[n, w] : groups)
        c.append({n, w, "QGroupBox"});
    return c;
}

// Frames and pages count as containers: group boxes, tab widgets, and widgets whose class is
// exactly QWidget, as the pages are. A QLabel or any other QWidget subclass counts as a control.
bool isContainer(const QWidget *w)
{
    return qobject_cast<const QGroupBox *>(w) || qobject_cast<const QTabWidget *>(w) || w->metaObject() == &QWidget::staticMetaObject;
}

// The operator's controls (not frames or pages), the unnamed group's included.
QList<QWidget *> leafControls(TForm1 &f)
{
    QList<QWidget *> out;
    // Keeps only the controls an operator reads or uses, for the overlap, caption and enablement
    // checks.
    for (const Control &c : designControls(f))
        if (!isContainer(c.widget))
            out << c.widget;
    return out;
}

// w's own rectangle in the coordinates of ancestor, which must lie on w's parent chain for mapTo.
// E.g. a widget at (10, 5) in a group placed at (20, 30) on a page gives (30, 35) with the same
// size on that page.
QRect inAncestor(const QWidget *w, const QWidget *ancestor)
{
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// Where the style draws the group's caption, in the group's own coordinates. These are the
// coordinates of its children's geometry, so the two can be intersected directly.
QRect captionRect(QGroupBox *g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.lineWidth = 1;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// Joins the folder and the name with '/', the separator of these POSIX paths.
QString tempPath(const QTemporaryDir &dir, const QString &name)
{
    return dir.path() + QLatin1Char('/') + name;
}

} // namespace

// init and cleanup run around every test. Each test gets a new window, recorder and opener, and
// leaves the working folder and PATH as it found them.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // design
    void everyControlNamedAndTyped();
    void parentsAsDesigned_data();
    void parentsAsDesigned();
    void textsAndCaptions();
    void designGeometry_data();
    void designGeometry();
    void channelRows();
    void listEntries_data();
    void listEntries();
    void sharedLists();
    void startingSelections_data();
    void startingSelections();
    void onlyComboBox17RefusesTyping();
    void nothingOverlapsOrClips();
    void listsShowTheirStartingText();
    void resizingMovesNothing();
    void windowFontsColoursAndFrame();
    void logoPicture();
    void jpegDecoder();

    // behaviour
    void startState();
    void modeTable_data();
    void modeTable();
    void programSetIndexIsNoChange();
    void switchKeepsSerialPortOpen();
    void switchKeepsTcpConnected();
    void pageSwitchChangesNothing();
    void gatewayTool_data();
    void gatewayTool();

private:
    void pick(kr::DropDownList *list, int index);
    void typeInto(kr::DropDownList *list, const QString &text);
    void verifyMode(bool serial);

    // Recreated for each test by init and deleted by cleanup.
    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
    OpenerCatcher *opener = nullptr;
    // Saved by init and restored by cleanup, because gatewayTool changes the working folder and
    // PATH.
    QString startDir;
    QByteArray startPath;
};

// The file name the launcher is tried with. gatewayTool writes a script under this name beside the
// test program, in the working folder or in a folder on PATH.
static const QString ToolName = QStringLiteral("KRGWT3.EXE");

static QString toolBesideProgram()
{
    // The folder of the running test program is where the tool counts as being beside the program.
    // cleanup removes any copy left there.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + ToolName;
}

void TestWindow::init()
{
    // Saves the working folder and PATH before any test can change them.
    startDir = QDir::currentPath();
    startPath = qgetenv("PATH");
    boxes = new BoxRecorder;
    opener = new OpenerCatcher;
    // Routes every file URL given to QDesktopServices::openUrl to the catcher's slot, so no real
    // opener runs. It is set before the window exists.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), opener, "open");
    form = new TForm1;
    // Shown and exposed before each test, so geometry, fonts and visibility are the real ones.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestWindow::cleanup()
{
    // The window is deleted before the URL handler, the catcher and the recorder are removed.
    delete form;
    form = nullptr;
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete opener;
    delete boxes;
    // Removes any tool copy beside the program that a failed gatewayTool row could leave, so the
    // next test starts without one.
    QFile::remove(toolBesideProgram());
    QDir::setCurrent(startDir);
    qputenv("PATH", startPath);
}

// Picks an entry as the operator does: open the list, click the entry.
void TestWindow::pick(kr::DropDownList *list, int index)
{
    // Opens the popup and waits until it is shown, since rows have no place on screen until then.
    list->showPopup();
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    // The row's rect in column 0. An invalid rect means the row is not laid out in the popup.
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QVERIFY(item.isValid());
    // Moves the pointer first, so the row is hovered when the click lands, as with a real
    // operator.
    QTest::mouseMove(view->viewport(), item.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    // The popup closes after the click is taken. Waiting for it keeps the next step from acting on
    // an open list.
    QTRY_VERIFY(!view->isVisible());
}

// Types over the list's text as the operator does.
void TestWindow::typeInto(kr::DropDownList *list, const QString &text)
{
    // Only an editable list has a line edit, so a fixed list fails here rather than being typed
    // into.
    QVERIFY(list->lineEdit());
    list->lineEdit()->setFocus();
    // Selecting all first makes the keys replace the text instead of adding to it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), text);
}

void TestWindow::verifyMode(bool serial)
{
    // In serial mode the serial group and Open are enabled and the network group with its three
    // buttons is disabled. Network mode is the mirror image.
    QCOMPARE(form->GroupBox1->isEnabled(), serial);
    QCOMPARE(form->GroupBox4->isEnabled(), !serial);
    QCOMPARE(form->Button1->isEnabled(), serial);
    QCOMPARE(form->Button8->isEnabled(), !serial);
    QCOMPARE(form->Button11->isEnabled(), !serial);
    QCOMPARE(form->Button14->isEnabled(), !serial);
    // the controls inside each group follow it
    QCOMPARE(form->SPREALCOM->isEnabled(), serial);
    QCOMPARE(form->Edit2->isEnabled(), !serial);
    // everything outside the two groups stays usable in both modes
    for (QWidget *w : leafControls(*form)) {
        if (w->parentWidget() == form->GroupBox1 || w->parentWidget() == form->GroupBox4)
            continue;
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }
}

// ======================================================================
// design

void TestWindow::everyControlNamedAndTyped()
{
    // The expected count is the sum of the lists in designControls, so adding or dropping a
    // control there means changing this sum too.
    const QList<Control> controls = designControls(*form);
    QCOMPARE(controls.size(), 6 + 76 + 16 + 20 + 32 + 22 + 13);
    for (const Control &c : controls) {
        const QString name = QString::fromLatin1(c.name);
        QVERIFY2(c.widget, c.name);
        QCOMPARE(c.widget->objectName(), name);
        QVERIFY2(c.widget->inherits(c.className), c.name);
        // findChildren searches the whole tree, so each name must be unique anywhere in the
        // window, not only among siblings.
        QCOMPARE(form->findChildren<QWidget *>(name).size(), 1);
    }
    // The extra frame is kept apart from designControls; it has neither a name nor a caption.
    QVERIFY(form->factoryGroup);
    QVERIFY(form->factoryGroup->objectName().isEmpty());
    QVERIFY(form->factoryGroup->title().isEmpty());
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    // The global Form1 pointer refers to this window.
    QCOMPARE(Form1, form);
}

void TestWindow::parentsAsDesigned_data()
{
    // Each row names a control and the object name of its direct parent; the row itself is named
    // after the child.
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("parent");
    const char *rows[][2] = {
        {"Image1", "Form1"},         {"Label41", "Form1"},        {"PageControl1", "Form1"},
        {"Edit8", "Form1"},          {"Memo10", "Form1"},         {"Button26", "Form1"},
        {"ComboBox2", "TabSheet1"},  {"Button6", "TabSheet1"},    {"Button30", "TabSheet1"},
        {"GroupBox1", "TabSheet1"},  {"GroupBox4", "TabSheet1"},  {"GroupBox6", "TabSheet1"},
        {"Button1", "GroupBox1"},    {"SPREALCOM", "GroupBox1"},  {"Label146", "GroupBox4"},
        {"Button14", "GroupBox4"},   {"Edit14", "GroupBox6"},     {"MODEL", "GroupBox6"},
        {"GroupBox18", "GroupBox6"}, {"ComboBox1", "GroupBox18"}, {"Button9", "GroupBox18"},
        {"GroupBox2", "GroupBox6"},  {"GroupBox5", "GroupBox2"},  {"GroupBox7", "GroupBox2"},
        {"GroupBox9", "TabSheet1"},  {"GroupBox11", "GroupBox6"}, {"Biao1", "GroupBox5"},
        {"Biao16", "GroupBox7"},     {"Biao17", "GroupBox9"},     {"Biao32", "GroupBox11"},
        {"Label8", "GroupBox9"},     {"Label65", "GroupBox11"},   {"Button3", "GroupBox2"},
        {"GroupBox3", "TabSheet3"},  {"ComboBox17", "GroupBox3"}, {"Button31", "GroupBox3"},
        {"GroupBox17", "TabSheet3"}, {"ComboBox18", "GroupBox17"}, {"Edit9", "TabSheet5"},
        {"Edit28", "GroupBox8"},     {"Button7", "GroupBox8"},    {"ComboBox33", "GroupBox10"},
        {"Button16", "GroupBox10"},  {"Edit10", "TabSheet5"},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
}

void TestWindow::parentsAsDesigned()
{
    QFETCH(QString, child);
    QFETCH(QString, parent);
    auto *w = form->findChild<QWidget *>(child);
    QVERIFY(w);
    // Checks parentWidget, not just any ancestor. E.g. Biao1 must sit directly in GroupBox5,
    // although GroupBox5 is itself inside GroupBox2.
    QCOMPARE(w->parentWidget()->objectName(), parent);
}

void TestWindow::textsAndCaptions()
{
    // Expected text per control: a label's text, a button's caption or a group's title. An empty
    // string means a frame without a caption.
    const char *rows[][2] = {
        {"Label41", "KR400-M Series HART Transducer with Software"},
        {"Label9", "2024-07-16"},
        {"Label40", "Send Buffer:"},
        {"Label60", "Receive Buffer:"},
        {"Label4", "Communication Connection:"},
        {"Label14", "Port Number:"},
        {"Label26", "Baud:"},
        {"Label25", "Parity:"},
        {"Label5", "Target IP Address:"},
        {"Label7", "Port Number:"},
        {"Label146", "***"},
        {"Label2", "MODBUS Slave Address:"},
        {"Label54", "Baud:"},
        {"Label56", "Parity:"},
        {"Label11", "Stop Bit:"},
        {"Label13", "Communication Mode"},
        {"Label10", "Instrument Type"},
        {"Label72", "Instrument Type"},
        {"Label12", "Channel1:"},
        {"Label22", "Channel8:"},
        {"Label32", "Channel9:"},
        {"Label23", "Channel16:"},
        {"Label52", "Channel17:"},
        {"Label8", "Channel24:"},
        {"Label70", "Channel25:"},
        {"Label71", "Channel28:"},
        {"Label73", "Channel29:"},
        {"Label65", "Channel32:"},
        {"Label59", "PCBSN:"},
        {"Label62", "Inspector:"},
        {"Label38", "Instrument Number"},
        {"Label63", "HART Mode"},
        {"Label64", "Instrument Type"},
        {"Label48", "Leader Length"},
        {"Label58", "Comm Count"},
        {"Label1", "Instrument Number:"},
        {"Label49", "HART Command Mode:"},
        {"Label39", "Preamble Length:"},
        {"Label46", "Manufacturing ID:"},
        {"Label45", "Sensor Type:"},
        {"Label47", "Preamble Byte Count:"},
        {"Label44", "Sensor Serial Number:"},
        {"Label43", "Current_Variable1:"},
        {"Label42", "Current_Variable2:"},
        {"Label78", "Current_Variable3:"},
        {"Label55", "Current_Variable4:"},
        {"Label50", "Unit:"},
        {"Label57", "Unit:"},
        {"Label3", "HEX  (76 89 FD AD)"},
        {"Label61", "Manual HART Command:"},
        {"Button26", "Clear Buffer"},
        {"Button6", "Communication Query"},
        {"Button30", "Parameter Initialization"},
        {"Button1", "Open"},
        {"Button8", "Connect"},
        {"Button11", "Disconnect"},
        {"Button14", "Gateway Params Query"},
        {"Button29", "Set"},
        {"Button9", "Set"},
        {"Button24", "Set"},
        {"Button23", "System Parameters"},
        {"Button5", "Query(1-16)"},
        {"Button3", "Set(1-16)"},
        {"Button12", "Query(17-32)"},
        {"Button4", "Set(17-32)"},
        {"Button53", "Set"},
        {"Button10", "Set"},
        {"Button31", "HART Parameter Query"},
        {"Button2", "Set"},
        {"Button7", "HART Device Parameter Query"},
        {"Button16", "HART Command Query"},
        {"Button20", "Send"},
        {"GroupBox1", "RS485 Serial Port"},
        {"GroupBox4", "Ethernet Params Config"},
        {"GroupBox6", "System Parameters"},
        {"GroupBox18", "RS485 Communication Parameter Settings"},
        {"GroupBox2", "Channel Enable"},
        {"GroupBox5", ""},
        {"GroupBox9", ""},
        {"GroupBox11", ""},
        {"GroupBox3", ""},
        {"GroupBox17", "KROHNE IFC Series m3/s-->m3/h"},
        {"GroupBox8", "HART Instrument Basic Parameters"},
        {"GroupBox10", "Universal HART Real-time Data"},
    };
    for (const auto &r : rows) {
        QWidget *w = form->findChild<QWidget *>(QString::fromLatin1(r[0]));
        QVERIFY2(w, r[0]);
        // Stays empty for any other kind of widget, so such a row could only expect "".
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            text = l->text();
            // Plain text keeps markup-like characters in a label from being rendered as rich text.
            QVERIFY2(l->textFormat() == Qt::PlainText, r[0]);
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            text = b->text();
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            text = g->title();
        }
        QVERIFY2(text == QString::fromLatin1(r[1]), qPrintable(QStringLiteral("%1: \"%2\"").arg(QLatin1String(r[0]), text)));
    }
    // every label of the window is plain text, not only those above
    for (QLabel *l : form->findChildren<QLabel *>())
        QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));

    // Three pages in this order, with these tab captions.
    QCOMPARE(form->PageControl1->count(), 3);
    QCOMPARE(form->PageControl1->widget(0), form->TabSheet1);
    QCOMPARE(form->PageControl1->widget(1), form->TabSheet3);
    QCOMPARE(form->PageControl1->widget(2), form->TabSheet5);
    QCOMPARE(form->PageControl1->tabText(0), QStringLiteral("System Parameter"));
    QCOMPARE(form->PageControl1->tabText(1), QStringLiteral("Channel Parameter"));
    QCOMPARE(form->PageControl1->tabText(2), QStringLiteral("Transparent Transmission Test"));
    QCOMPARE(form->windowTitle(), QStringLiteral("KR400-M Series HART Transducer with Software"));
}

void TestWindow::designGeometry_data()
{
    // Each row gives the expected top-left in the coordinates of the window or a page, which may
    // be several levels up. E.g. GroupBox5 is placed on TabSheet1 although its parent is
    // GroupBox2. An empty area means only the size is checked.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("area"); // the window ("Form1") or a page
    QTest::addColumn<QRect>("rect");   // a width or height of 0 is not checked

    struct Row {
        const char *name, *area;
        int x, y, w, h;
    };
    const Row rows[] = {
        {"Image1", "Form1", 8, 8, 89, 34},
        {"Label41", "Form1", 331, 0, 534, 33},
        {"Label9", "Form1", 1048, 8, 0, 0},
        {"PageControl1", "Form1", 8, 40, 1153, 481},
        {"Edit8", "Form1", 136, 528, 761, 21},
        {"Memo10", "Form1", 136, 560, 761, 65},
        {"Button26", "Form1", 32, 600, 81, 25},
        {"Label4", "TabSheet1", 8, 8, 0, 0},
        {"ComboBox2", "TabSheet1", 144, 8, 153, 0},
        {"Button6", "TabSheet1", 312, 8, 121, 25},
        {"GroupBox1", "TabSheet1", 0, 32, 433, 49},
        {"GroupBox4", "TabSheet1", 448, 0, 417, 81},
        {"Button30", "TabSheet1", 920, 24, 129, 33},
        {"GroupBox6", "TabSheet1", 0, 80, 1145, 305},
        {"GroupBox2", "TabSheet1", 256, 88, 881, 297},
        {"GroupBox5", "TabSheet1", 264, 120, 217, 217},
        {"GroupBox7", "TabSheet1", 480, 120, 217, 217},
        {"GroupBox9", "TabSheet1", 696, 120, 217, 217},
        {"GroupBox11", "TabSheet1", 912, 120, 217, 217},
        {"Button5", "TabSheet1", 368, 352, 89, 25},
        {"Button3", "TabSheet1", 504, 352, 81, 25},
        {"Button12", "TabSheet1", 800, 352, 89, 25},
        {"Button4", "TabSheet1", 936, 352, 81, 25},
        {"GroupBox18", "TabSheet1", 0, 0, 241, 81},
        {"GroupBox3", "TabSheet3", 0, 0, 673, 137},
        {"Button31", "TabSheet3", 320, 88, 137, 25},
        {"GroupBox17", "TabSheet3", 16, 72, 233, 49},
        {"GroupBox8", "TabSheet5", 16, 48, 401, 129},
        {"GroupBox10", "TabSheet5", 432, 48, 505, 129},
        {"Label3", "TabSheet5", 24, 192, 0, 0},
        {"Label61", "TabSheet5", 8, 208, 0, 0},
        {"Edit10", "TabSheet5", 136, 200, 489, 21},
        {"Button20", "TabSheet5", 640, 200, 57, 25},
        // sizes only (x 0, y 0 with w and h: see designGeometry)
        {"Button1", "", 0, 0, 57, 22},
        {"Button8", "", 0, 0, 65, 25},
        {"Button11", "", 0, 0, 65, 25},
        {"Button14", "", 0, 0, 137, 25},
        {"Button29", "", 0, 0, 57, 22},
        {"Button9", "", 0, 0, 57, 22},
        {"Button24", "", 0, 0, 57, 22},
        {"Button23", "", 0, 0, 121, 33},
        {"Button53", "", 0, 0, 57, 25},
        {"Button10", "", 0, 0, 57, 25},
        {"Button2", "", 0, 0, 57, 25},
        {"Button7", "", 0, 0, 161, 25},
        {"Button16", "", 0, 0, 129, 25},
        {"SPREALCOM", "", 0, 0, 57, 0},
        {"ComboBox11", "", 0, 0, 65, 0},
        {"ComboBox10", "", 0, 0, 57, 0},
        {"ComboBox8", "", 0, 0, 65, 0},
        {"ComboBox9", "", 0, 0, 73, 0},
        {"ComboBox1", "", 0, 0, 89, 0},
        {"MODEL", "", 0, 0, 177, 0},
        {"JIANZHI", "", 0, 0, 89, 0},
        {"ComboBox41", "", 0, 0, 65, 0},
        {"ComboBox16", "", 0, 0, 97, 0},
        {"ComboBox17", "", 0, 0, 177, 19},
        {"ComboBox34", "", 0, 0, 57, 0},
        {"ComboBox18", "", 0, 0, 81, 0},
        {"ComboBox30", "", 0, 0, 65, 0},
        {"ComboBox42", "", 0, 0, 105, 0},
        {"ComboBox3", "", 0, 0, 89, 0},
        {"Edit2", "", 0, 0, 97, 0},
        {"Edit34", "", 0, 0, 49, 0},
        {"Edit14", "", 0, 0, 41, 0},
        {"PCBSN", "", 0, 0, 89, 0},
        {"Edit1", "", 0, 0, 49, 0},
        {"Edit9", "", 0, 0, 49, 0},
        {"Edit28", "", 0, 0, 65, 0},
        {"Edit25", "", 0, 0, 81, 0},
    };
    // Each row is named after its control.
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.area) << QRect(r.x, r.y, r.w, r.h);
}

// Compares the top-left against the row's area when it has one, and each non-zero width and height
// exactly. E.g. Button8 is checked only as 65 x 25.
void TestWindow::designGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, area);
    QFETCH(QRect, rect);
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY(w);
    // GroupBox18's row position is not used; the frame only has to lie within the left column.
    // Placed at x 8 with its width of 241, its right edge is at 248.
    if (name == QLatin1String("GroupBox18")) {
        // inside the left column of "System Parameters" (x 8 to 249)
        const QRect r = inAncestor(w, form->GroupBox6);
        QVERIFY(r.left() >= 8 && r.right() <= 249);
    } else if (!area.isEmpty()) {
        QWidget *base = area == QLatin1String("Form1") ? form : form->findChild<QWidget *>(area);
        QVERIFY(base);
        // Only the top-left is compared here; width and height follow below, each skipped when it
        // is 0.
        QCOMPARE(inAncestor(w, base).topLeft(), rect.topLeft());
    }
    if (rect.width() > 0)
        QCOMPARE(w->width(), rect.width());
    if (rect.height() > 0)
        QCOMPARE(w->height(), rect.height());
}

// Eight rows 24 pixels apart from y 16 in each channel group, in channel order.
void TestWindow::channelRows()
{
    QGroupBox *groups[] = {form->GroupBox5, form->GroupBox7, form->GroupBox9, form->GroupBox11};
    // For channel c the group is (c - 1) / 8 and the row is (c - 1) % 8. E.g. channel 10 is row 1
    // of GroupBox7, at y 40.
    for (int channel = 1; channel <= 32; ++channel) {
        kr::DropDownList *list = form->Biao[size_t(channel - 1)];
        const int row = (channel - 1) % 8;
        QCOMPARE(list->parentWidget(), groups[(channel - 1) / 8]);
        QCOMPARE(list->y(), 16 + 24 * row);
        // Channels 1 to 7 are one pixel wider than the rest.
        QCOMPARE(list->width(), channel <= 7 ? 146 : 145);
        // the row's label stands left of the list, on the same row
        const QString labelText = QStringLiteral("Channel%1:").arg(channel);
        QLabel *label = nullptr;
        // The label is found by its text among the group's labels; if two matched, the last one
        // would be checked.
        for (QLabel *l : list->parentWidget()->findChildren<QLabel *>())
            if (l->text() == labelText)
                label = l;
        QVERIFY2(label, qPrintable(labelText));
        QVERIFY(label->geometry().right() < list->x());
        // The label lies within the list's vertical span, so both read as one row.
        QVERIFY(label->y() >= list->y() && label->geometry().bottom() <= list->geometry().bottom());
    }
}

void TestWindow::listEntries_data()
{
    // The entries of each list, in order; the two parity lists share one table.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    const QStringList parity{"None", "Odd", "Even"};
    QTest::newRow("ComboBox2") << "ComboBox2" << QStringList{"COM Serial Communication", "IP Network Communication"};
    QTest::newRow("SPREALCOM") << "SPREALCOM"
                               << QStringList{"COM1", "COM2", "COM3", "COM4",  "COM5",  "COM6",
                                              "COM7", "COM8", "COM9", "COM10", "COM11", "COM12"};
    QTest::newRow("ComboBox11") << "ComboBox11"
                                << QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    QTest::newRow("ComboBox10") << "ComboBox10" << parity;
    QTest::newRow("ComboBox8") << "ComboBox8" << QStringList{"1200", "2400", "4800", "9600", "19200", "38400"};
    QTest::newRow("ComboBox9") << "ComboBox9" << parity;
    QTest::newRow("ComboBox1") << "ComboBox1" << QStringList{"1 Stop Bit", "2 Stop Bit"};
    QTest::newRow("MODEL") << "MODEL"
                           << QStringList{"0_MODBUS_TCP(RTU)", "1_USB Transparent Transmission",
                                          "2 RS485 Transparent Transmission", "3 Ethernet Transparent Transmission"};
    QTest::newRow("JIANZHI") << "JIANZHI"
                             << QStringList{"001", "002", "003", "004", "005", "006", "007",
                                            "008", "009", "101", "102", "103", "104"};
    QTest::newRow("ComboBox16") << "ComboBox16" << QStringList{"Backup Master Device", "Master Device"};
    QTest::newRow("ComboBox17") << "ComboBox17"
                                << QStringList{"0)Standby", "1)Universal Instrument", "2)KROHNE IFC070 Flow Meter",
                                               "3)KROHNE IFC300 Flow Meter", "4)MP3 Target Flow Meter",
                                               "5)HT56 Metal Tube Rotameter", "6)F56 Metal Tube Rotameter"};
    QTest::newRow("ComboBox34") << "ComboBox34" << QStringList{"4", "5", "6", "7", "8", "9"};
    QTest::newRow("ComboBox18") << "ComboBox18" << QStringList{"0 Close", "1 Open"};
    QTest::newRow("ComboBox42") << "ComboBox42" << QStringList{"Master Device", "Backup Master Device"};
}

void TestWindow::listEntries()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    auto *list = form->findChild<kr::DropDownList *>(name);
    QVERIFY(list);
    QStringList actual;
    for (int i = 0; i < list->count(); ++i)
        actual << list->itemText(i);
    QCOMPARE(actual, entries);
}

void TestWindow::sharedLists()
{
    // Entry texts in list order.
    auto entries = [](kr::DropDownList *l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->itemText(i);
        return out;
    };
    // channel numbers: index i is channel i + 1
    for (kr::DropDownList *l : {form->ComboBox41, form->ComboBox30}) {
        const QStringList e = entries(l);
        QCOMPARE(e.size(), 32);
        for (int i = 0; i < 32; ++i)
            QCOMPARE(e[i], QStringLiteral("No.%1").arg(i + 1));
    }
    // ComboBox41 drops down nine rows at a time, ComboBox17 sixteen.
    QCOMPARE(form->ComboBox41->maxVisibleItems(), 9);
    QCOMPARE(form->ComboBox17->maxVisibleItems(), 16);

    // instrument types: the same 23 entries in every channel list
    const QStringList types = entries(form->Biao[0]);
    // Every entry's number matches its index, e.g. types[16] starts with "16 ".
    QCOMPARE(types.size(), 23);
    QCOMPARE(types[0], QStringLiteral("0 Close"));
    QCOMPARE(types[1], QStringLiteral("1 Universal HART Inst."));
    QCOMPARE(types[5], QStringLiteral("5 E+H TMT162 Temp. Tx"));
    QCOMPARE(types[9], QStringLiteral("9 Univ Temp.Tx"));
    QCOMPARE(types[16], QStringLiteral("16 3051 DP Tx"));
    QCOMPARE(types[22], QStringLiteral("22 Universal Flow Meter"));
    for (int i = 0; i < 23; ++i)
        QVERIFY2(types[i].startsWith(QString::number(i) + QLatin1Char(' ')), qPrintable(types[i]));
    // All 32 channel lists hold the same 23 entries.
    for (kr::DropDownList *l : form->Biao)
        QCOMPARE(entries(l), types);

    // engineering units: 77 entries, the degree signs as real characters
    QStringList units = entries(form->ComboBox3);
    QCOMPARE(units.size(), 77);
    QCOMPARE(units[0], QStringLiteral("inH20"));
    QCOMPARE(units[11], QStringLiteral("MPa"));
    QCOMPARE(units[12], QString(QChar(0x2103)));
    QCOMPARE(units[13], QString(QChar(0x2109)));
    QCOMPARE(units[14], QStringLiteral("R"));
    QCOMPARE(units[39], QStringLiteral("bbl_liq"));
    QCOMPARE(units[55], QStringLiteral("metTOM_min"));
    QCOMPARE(units[65], QStringLiteral("kb_l"));
    QCOMPARE(units[74], QStringLiteral("british_thermal_unit"));
    QCOMPARE(units[75], QStringLiteral("%"));
    QCOMPARE(units[76], QStringLiteral("other"));
    // removeDuplicates returns how many entries it removed, so 0 means all 77 entries differ. The
    // comparison that follows reads ComboBox3 afresh anyway.
    QCOMPARE(units.removeDuplicates(), 0);
    for (kr::DropDownList *l : {form->ComboBox31, form->ComboBox32, form->ComboBox33})
        QCOMPARE(entries(l), entries(form->ComboBox3));
    // the degree signs can be drawn by the window's font
    const QFontMetrics metrics(form->ComboBox3->font());
    // inFont checks that the font has a glyph for each sign.
    QVERIFY(metrics.inFont(QChar(0x2103)));
    QVERIFY(metrics.inFont(QChar(0x2109)));
}

void TestWindow::startingSelections_data()
{
    // The expected item index and text at start. -1 with a text means text shown with no entry
    // selected; -1 with "" means the list shows nothing.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("ComboBox2") << "ComboBox2" << 0 << "COM Serial Communication";
    QTest::newRow("SPREALCOM") << "SPREALCOM" << 3 << "COM4";
    QTest::newRow("ComboBox11") << "ComboBox11" << 3 << "9600";
    QTest::newRow("ComboBox10") << "ComboBox10" << 0 << "None";
    QTest::newRow("ComboBox8") << "ComboBox8" << 3 << "9600";
    QTest::newRow("ComboBox9") << "ComboBox9" << 0 << "None";
    QTest::newRow("ComboBox1") << "ComboBox1" << 0 << "1 Stop Bit";
    QTest::newRow("MODEL") << "MODEL" << 0 << "0_MODBUS_TCP(RTU)";
    QTest::newRow("JIANZHI") << "JIANZHI" << 0 << "001";
    QTest::newRow("ComboBox41") << "ComboBox41" << 0 << "No.1";
    QTest::newRow("ComboBox16") << "ComboBox16" << 0 << "Backup Master Device";
    QTest::newRow("ComboBox17") << "ComboBox17" << 1 << "1)Universal Instrument";
    QTest::newRow("ComboBox34") << "ComboBox34" << 4 << "8";
    QTest::newRow("ComboBox18") << "ComboBox18" << 0 << "0 Close";
    QTest::newRow("ComboBox30") << "ComboBox30" << 0 << "No.1";
    QTest::newRow("ComboBox42") << "ComboBox42" << 0 << "Master Device";
    // The four unit lists start with nothing selected and nothing shown.
    for (const char *unit : {"ComboBox3", "ComboBox31", "ComboBox32", "ComboBox33"})
        QTest::newRow(unit) << unit << -1 << "";
    // Each channel list shows "0 Close" without selecting its entry.
    for (int i = 1; i <= 32; ++i) {
        const QByteArray name = "Biao" + QByteArray::number(i);
        QTest::newRow(name.constData()) << QString::fromLatin1(name) << -1 << "0 Close";
    }
    // edit boxes: index unused
    const char *edits[][2] = {
        {"Edit2", "192.168.0.88"}, {"Edit34", "7000"}, {"Edit14", "001"}, {"PCBSN", "00000000"}, {"Edit9", "6"},
        {"Edit1", ""},  {"Edit8", ""},  {"Edit10", ""}, {"Edit28", ""}, {"Edit29", ""}, {"Edit31", ""},
        {"Edit32", ""}, {"Edit25", ""}, {"Edit26", ""}, {"Edit27", ""}, {"Edit30", ""},
    };
    for (const auto &e : edits)
        QTest::newRow(e[0]) << e[0] << 0 << e[1];
}

void TestWindow::startingSelections()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, text);
    // Lists are checked by index and text. Any other name must be a line edit, checked by its text
    // alone.
    if (auto *list = form->findChild<kr::DropDownList *>(name)) {
        QCOMPARE(list->itemIndex(), index);
        QCOMPARE(list->text(), text);
    } else {
        auto *edit = form->findChild<QLineEdit *>(name);
        QVERIFY(edit);
        QCOMPARE(edit->text(), text);
    }
}

void TestWindow::onlyComboBox17RefusesTyping()
{
    // Every drop-down list in the window is editable except ComboBox17.
    for (kr::DropDownList *l : form->findChildren<kr::DropDownList *>())
        QCOMPARE(l->isEditable(), l != form->ComboBox17);

    // typing on the fixed list changes neither its text nor its entry
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    // ComboBox17's page was brought to the front just before, so the list can take focus and keys.
    form->ComboBox17->setFocus();
    // On a fixed list, keys search the entries. None of ComboBox17's entries starts with z, so the
    // index stays 1.
    QTest::keyClicks(form->ComboBox17, QStringLiteral("zzz"));
    QCOMPARE(form->ComboBox17->itemIndex(), 1);
    QCOMPARE(form->ComboBox17->text(), QStringLiteral("1)Universal Instrument"));

    // a list read by its text gives what the operator typed
    typeInto(form->JIANZHI, QStringLiteral("42"));
    QCOMPARE(form->JIANZHI->text(), QStringLiteral("42"));
    // Typing changes only the text; the list keeps its 13 entries.
    QCOMPARE(form->JIANZHI->count(), 13);
}

// Nothing the operator reads or uses is cut off or hidden: every control
// lies inside its frame or page, no two controls of one frame overlap, no
// control lies under a caption or under a frame stacked above it, and every
// label's and button's text fits.
void TestWindow::nothingOverlapsOrClips()
{
    // The controls to compare, without frames and pages.
    const QList<QWidget *> leaves = leafControls(*form);
    // a page gets its real size once it has been in front
    for (int page : {1, 2, 0})
        form->PageControl1->setCurrentIndex(page);
    // Each page has now been in front once, so the last page's size can be compared with the
    // first's.
    QCOMPARE(form->TabSheet5->size(), form->TabSheet1->size());
    for (const Control &c : designControls(*form)) {
        QWidget *w = c.widget;
        if (w == form->TabSheet1 || w == form->TabSheet3 || w == form->TabSheet5)
            continue; // placed by the page control
        // Each control's geometry, in its parent's coordinates, must lie inside the parent's own
        // rect.
        QVERIFY2(QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry()),
                 qPrintable(QStringLiteral("%1 sticks out of %2").arg(w->objectName(), w->parentWidget()->objectName())));
    }
    // The unnamed frame is checked the same way, against the first page.
    QVERIFY(QRect(QPoint(0, 0), form->TabSheet1->size()).contains(form->factoryGroup->geometry()));

    // Each pair of controls with the same direct parent is compared once, with i < j.
    for (int i = 0; i < leaves.size(); ++i)
        for (int j = i + 1; j < leaves.size(); ++j)
            if (leaves[i]->parentWidget() == leaves[j]->parentWidget())
                QVERIFY2(!leaves[i]->geometry().intersects(leaves[j]->geometry()),
                         qPrintable(leaves[i]->objectName() + QLatin1String(" overlaps ") + leaves[j]->objectName()));

    for (QWidget *w : leaves) {
        // under a frame caption
        if (auto *g = qobject_cast<QGroupBox *>(w->parentWidget()); g && !g->title().isEmpty())
            QVERIFY2(!w->geometry().intersects(captionRect(g)), qPrintable(w->objectName() + QLatin1String(" covers a caption")));
        // under a frame stacked above the control or one of its frames
        for (QWidget *a = w; a != form; a = a->parentWidget()) {
            // At each level, w's rect is taken in the coordinates of a's parent, so it can be
            // compared with the geometry of a's siblings.
            QWidget *parent = a->parentWidget();
            const QRect rect = inAncestor(w, parent);
            const QObjectList siblings = parent->children();
            // Siblings after a in the parent's child list are drawn over it, so only those can
            // hide w. Hidden frames are not drawn and are skipped.
            for (qsizetype k = siblings.indexOf(a) + 1; k < siblings.size(); ++k) {
                auto *above = qobject_cast<QGroupBox *>(siblings[k]);
                if (above && !above->isHidden())
                    QVERIFY2(!rect.intersects(above->geometry()),
                             qPrintable(w->objectName() + QLatin1String(" lies under ") +
                                        (above->objectName().isEmpty() ? QStringLiteral("a frame") : above->objectName())));
            }
        }
        // texts fit
        if (auto *l = qobject_cast<QLabel *>(w)) {
            // A label must hold its text's full advance and one line's height.
            const QFontMetrics m = l->fontMetrics();
            QVERIFY2(m.horizontalAdvance(l->text()) <= l->width() && m.height() <= l->height(),
                     qPrintable(l->objectName() + QLatin1String(" cuts its text")));
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            // A button needs its caption's advance plus 6 pixels of room.
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 6 <= b->width(),
                     qPrintable(b->objectName() + QLatin1String(" cuts its caption")));
        }
    }
    // the receive box keeps its caption label above the "Clear Buffer" button
    QVERIFY(form->Label60->geometry().bottom() < form->Button26->y());
}

void TestWindow::listsShowTheirStartingText()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QVERIFY(pages);
    int checked = 0;
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        QCoreApplication::processEvents();   // the page's lists take their sizes
        for (auto *list : pages->widget(p)->findChildren<kr::DropDownList *>()) {
            // The design gives the HART mode list 97 pixels: too few for
            // "Backup Master Device" in any font of the design's size.
            if (!list->lineEdit() || list->currentText().isEmpty() || list == form->ComboBox16)
                continue;
            // A line edit keeps 2 pixels clear on either side of its text.
            const int room = list->lineEdit()->width() - 4;
            // The right edge of the text's ink, plus one. E.g. a tight bound ending at pixel 40
            // needs 41 pixels of room.
            const int ink = list->fontMetrics().tightBoundingRect(list->currentText()).right() + 1;
            QVERIFY2(ink <= room, qPrintable(QStringLiteral("%1 cuts \"%2\" (%3 of %4 pixels)")
                                                 .arg(list->objectName(), list->currentText())
                                                 .arg(ink).arg(room)));
            ++checked;
        }
    }
    // More than 30 lists must have been checked, so the skips above cannot empty the test
    // unnoticed. The 32 channel lists alone show "0 Close".
    QVERIFY(checked > 30);
}

void TestWindow::resizingMovesNothing()
{
    // The geometry of every widget before the window is resized.
    QHash<QWidget *, QRect> before;
    for (QWidget *w : form->findChildren<QWidget *>())
        before.insert(w, w->geometry());
    // Grows the window, then shrinks it below the design size. Each resize is waited for, as a
    // window manager may apply it later.
    form->resize(1600, 1000);
    QTRY_COMPARE(form->size(), QSize(1600, 1000));
    form->resize(700, 400);
    QTRY_COMPARE(form->size(), QSize(700, 400));
    // After growing and shrinking, every designed control keeps exactly the geometry it had
    // before.
    for (const Control &c : designControls(*form))
        QCOMPARE(c.widget->geometry(), before.value(c.widget));
}

void TestWindow::windowFontsColoursAndFrame()
{
    // The window opens at (232, 224).
    QCOMPARE(form->pos(), QPoint(232, 224));
    QVERIFY(form->width() >= 1161 && form->width() <= 1183);   // the client area inside 1183 x 687
    QVERIFY(form->height() >= 625 && form->height() <= 687);
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // A light grey background, painted because autoFillBackground is on.
    QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY(form->autoFillBackground());
    // Label146 is the one label among these shown in red.
    QCOMPARE(form->Label146->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form->Label41->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(form->ComboBox2->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(form->Label59->palette().color(QPalette::WindowText), QColor(Qt::black));

    // the design's Windows fonts resolve to a metric-compatible font here
    auto resolved = [](QWidget *w) { return QFontInfo(w->font()).family(); };
    QCOMPARE(resolved(form), QStringLiteral("Liberation Sans"));
    QCOMPARE(resolved(form->Label41), QStringLiteral("Liberation Sans"));
    QCOMPARE(resolved(form->Label59), QStringLiteral("Liberation Sans"));
    QCOMPARE(resolved(form->Label43), QStringLiteral("Liberation Sans"));
    // Sizes are in pixels: 11 for the window and every channel list, 21 and bold for the title, 12
    // for Label43 and Label55.
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->Biao[31]->font().pixelSize(), 11);
    QCOMPARE(form->Label41->font().pixelSize(), 21);
    QVERIFY(form->Label41->font().bold());
    QCOMPARE(form->Label43->font().pixelSize(), 12);
    QCOMPARE(form->Label55->font().pixelSize(), 12);
    // This is the family asked for, which resolves to the family checked above.
    QCOMPARE(form->Label59->font().family(), QStringLiteral("Arial"));

    // the receive box: several lines, both scroll bars, words wrapped
    QCOMPARE(form->Memo10->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form->Memo10->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form->Memo10->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(form->Memo10->horizontalScrollBar()->isVisible());
    QVERIFY(form->Memo10->verticalScrollBar()->isVisible());
}

void TestWindow::logoPicture()
{
    // The logo is read from the program's resources and decoded with kr::decodeJpeg.
    QFile file(QStringLiteral(":/kr400m/logo.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QImage logo = kr::decodeJpeg(file.readAll());
    QCOMPARE(logo.size(), QSize(649, 259));
    // a colour picture, not a grey one
    bool coloured = false;
    // Samples every 7th pixel in each direction and stops at the first whose red and blue differ
    // by more than 60.
    for (int y = 0; y < logo.height() && !coloured; y += 7)
        for (int x = 0; x < logo.width() && !coloured; x += 7) {
            const QColor c = logo.pixelColor(x, y);
            coloured = std::abs(c.red() - c.blue()) > 60;
        }
    QVERIFY(coloured);
    QCOMPARE(form->Image1->picture().size(), QSize(649, 259));

    // drawn stretched over the whole 89 x 34 control
    const QImage shown = form->Image1->grab().toImage();
    QCOMPARE(shown.size(), QSize(89, 34));
    // Near the top-left corner the grab is compared with logo pixel (2, 2), within 24 for red and
    // for blue.
    const QColor corner = shown.pixelColor(1, 1), expected = logo.pixelColor(2, 2);
    QVERIFY(std::abs(corner.red() - expected.red()) < 24 && std::abs(corner.blue() - expected.blue()) < 24);
    // Scaled by 649 / 89 across and 259 / 34 down, the centre of pixel (44, 32) falls near (324,
    // 248) of the logo. A tolerance of 24 per channel absorbs the smoothing.
    const QColor bottom = shown.pixelColor(44, 32), expectedBottom = logo.pixelColor(324, 250);
    QVERIFY(std::abs(bottom.red() - expectedBottom.red()) < 24 && std::abs(bottom.green() - expectedBottom.green()) < 24);
}

// The decoder against pictures of known content made by Qt's own encoder,
// and against data that is not a JPEG at all.
void TestWindow::jpegDecoder()
{
    // Qt's own encoder at quality 100 gives input of known content. An empty result means this Qt
    // build cannot write JPEG, and the test is skipped.
    auto encode = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 100))
            return QByteArray();
        return bytes;
    };
    // Left half red, right half blue. The samples at x 5 and x 34 stay clear of the edge at x 20,
    // where compression blurs the colours.
    QImage halves(40, 20, QImage::Format_RGB32);
    halves.fill(QColor(220, 30, 30));
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            halves.setPixelColor(x, y, QColor(20, 40, 210));
    const QByteArray colour = encode(halves);
    if (colour.isEmpty())
        QSKIP("Qt has no JPEG writer here");
    const QImage decoded = kr::decodeJpeg(colour);
    QCOMPARE(decoded.size(), QSize(40, 20));
    // Within 16 per channel, allowing for JPEG loss.
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 && std::abs(a.blue() - b.blue()) < 16;
    };
    QVERIFY(near(decoded.pixelColor(5, 10), QColor(220, 30, 30)));   // red on the left
    QVERIFY(near(decoded.pixelColor(34, 10), QColor(20, 40, 210)));  // blue on the right

    // A Grayscale8 image, so the decoder also meets a picture without colour.
    QImage grey(16, 8, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    const QImage greyDecoded = kr::decodeJpeg(encode(grey));
    QCOMPARE(greyDecoded.size(), QSize(16, 8));
    QVERIFY(near(greyDecoded.pixelColor(8, 4), QColor(90, 90, 90)));

    // Empty data, plain text and only the first two bytes of a JPEG must each give a null image.
    QVERIFY(kr::decodeJpeg(QByteArray()).isNull());
    QVERIFY(kr::decodeJpeg(QByteArray("not a picture at all")).isNull());
    QVERIFY(kr::decodeJpeg(colour.left(2)).isNull());
    // a cut-off picture gives the whole picture or nothing, never a crash
    const QImage cut = kr::decodeJpeg(colour.left(colour.size() / 2));
    QVERIFY(cut.isNull() || cut.size() == QSize(40, 20));
}

// ======================================================================
// behaviour

void TestWindow::startState()
{
    // At start the selector shows serial communication, so the serial controls are live and the
    // network ones are disabled.
    QCOMPARE(form->ComboBox2->itemIndex(), 0);
    QCOMPARE(form->ComboBox2->text(), QStringLiteral("COM Serial Communication"));
    verifyMode(true);
    QVERIFY(form->Button6->isEnabled());
    QVERIFY(form->Edit1->text().isEmpty());
    // The exchange's timers are off and neither link is open.
    QVERIFY(!form->exchange->Timer2.enabled());
    QVERIFY(!form->exchange->Timer3.enabled());
    QVERIFY(!form->Comm1->isOpen());
    QVERIFY(!form->ClientSocket1->active());
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
    QCOMPARE(form->Button1->text(), QStringLiteral("Open"));
    QVERIFY(form->Memo10->toPlainText().isEmpty());
    // An empty plain text document still has one block.
    QCOMPARE(form->Memo10->document()->blockCount(), 1);
    // every control visible (the pages behind the first are the page control's)
    for (const Control &c : designControls(*form)) {
        if (c.widget == form->TabSheet3 || c.widget == form->TabSheet5)
            continue;
        QVERIFY2(!c.widget->isHidden(), c.name);
    }
    // the timers stay off: nothing fires during a while
    QTest::qWait(400);
    // After 400 ms Timer2 is still off and no box has appeared.
    QVERIFY(!form->exchange->Timer2.enabled());
    QVERIFY(boxes->boxes.isEmpty());
}

void TestWindow::modeTable_data()
{
    // steps: "pick N" picks entry N from the open list; "type T" types T over the text
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("serial");
    // Any state other than the first entry, whether picked or typed, ends in network mode. Typing
    // leaves index -1; e.g. "typed, then pick serial" ends at 0 in serial mode.
    QTest::newRow("pick network") << QStringList{"pick 1"} << 1 << false;
    QTest::newRow("pick network, then serial") << QStringList{"pick 1", "pick 0"} << 0 << true;
    QTest::newRow("pick serial again") << QStringList{"pick 0"} << 0 << true;
    QTest::newRow("pick network twice") << QStringList{"pick 1", "pick 1"} << 1 << false;
    QTest::newRow("typed text") << QStringList{"type 10.0.0.1"} << -1 << false;
    QTest::newRow("network, then typed") << QStringList{"pick 1", "type x"} << -1 << false;
    QTest::newRow("typed, then pick serial") << QStringList{"type x", "pick 0"} << 0 << true;
    // "\b" stands for Backspace over the selected text, which leaves the list's text empty.
    QTest::newRow("emptied by typing") << QStringList{"type \b"} << -1 << false;
}

void TestWindow::modeTable()
{
    QFETCH(QStringList, steps);
    QFETCH(int, index);
    QFETCH(bool, serial);
    for (const QString &step : steps) {
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("pick")))
            pick(form->ComboBox2, arg.toInt());
        else if (arg == QLatin1String("\b")) {
            form->ComboBox2->lineEdit()->setFocus();
            form->ComboBox2->lineEdit()->selectAll();
            QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Backspace);
        } else
            typeInto(form->ComboBox2, arg);
        // A failed check inside pick or typeInto returns only from that helper, so the test has to
        // stop here itself.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(form->ComboBox2->itemIndex(), index);
    verifyMode(serial);
    QVERIFY(form->Button6->isEnabled());
    // a switch opens, closes and sends nothing
    QVERIFY(!form->Comm1->isOpen());
    QVERIFY(!form->ClientSocket1->active());
    // The switch put nothing into Edit8.
    QVERIFY(form->Edit8->text().isEmpty());
    QVERIFY(boxes->boxes.isEmpty());
}

// Setting the selector's index from the program is no change by the operator.
void TestWindow::programSetIndexIsNoChange()
{
    // Picked by the operator first, so the window is in network mode.
    pick(form->ComboBox2, 1);
    verifyMode(false);
    // Set from code: the index changes but the mode does not.
    form->ComboBox2->setItemIndex(0);
    QCOMPARE(form->ComboBox2->itemIndex(), 0);
    verifyMode(false);
    // and running FormCreate again restores serial mode without the handler
    form->FormCreate();
    verifyMode(true);
}

void TestWindow::switchKeepsSerialPortOpen()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    try {
        // The port is opened on the terminal directly, not through the Open button. A failed open
        // throws kr::ECommsError, whose message becomes the failure text.
        form->Comm1->open({pty.slavePath(), 9600, 0});
    } catch (const kr::ECommsError &e) {
        QFAIL(qPrintable(QStringLiteral("the pseudo-terminal did not open: %1").arg(e.message())));
    }
    QVERIFY(form->Comm1->isOpen());
    pick(form->ComboBox2, 1);
    verifyMode(false);
    QVERIFY(form->Comm1->isOpen());
    QVERIFY(!form->Button1->isEnabled()); // its "Close" is out of reach now
    pick(form->ComboBox2, 0);
    QVERIFY(form->Comm1->isOpen());
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(pty.read(1, 300).isEmpty()); // nothing was sent
    form->Comm1->close();
}

void TestWindow::switchKeepsTcpConnected()
{
    LoopbackServer server;
    // The socket is set up and activated directly, not through Connect.
    form->ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
    form->ClientSocket1->setPort(server.port());
    form->ClientSocket1->setActive(true);
    // Waits first for the server's side, then for the socket to report active.
    QVERIFY(server.waitForClient(3000));
    QTRY_VERIFY(form->ClientSocket1->active());
    pick(form->ComboBox2, 1);
    verifyMode(false);
    pick(form->ComboBox2, 0);
    verifyMode(true);
    QVERIFY(form->ClientSocket1->active());
    QVERIFY(server.client() && server.client()->state() == QAbstractSocket::ConnectedState);
    QVERIFY(server.read(1, 300).isEmpty()); // nothing was sent
    form->ClientSocket1->setActive(false);
}

void TestWindow::pageSwitchChangesNothing()
{
    // The key is the object name plus the address, so line edits without a name or sharing a name
    // stay apart, including those inside the drop-down lists.
    QHash<QString, QString> texts;
    for (QLineEdit *e : form->findChildren<QLineEdit *>())
        texts.insert(e->objectName() + QString::number(quintptr(e)), e->text());
    QTabBar *tabs = form->PageControl1->tabBar();
    // Clicks each tab at the centre of its rect, ending on page 2. Every click must switch the
    // page at once.
    for (int page : {1, 2, 0, 2}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        QCOMPARE(form->PageControl1->currentIndex(), page);
    }
    for (QLineEdit *e : form->findChildren<QLineEdit *>())
        QCOMPARE(e->text(), texts.value(e->objectName() + QString::number(quintptr(e))));
    verifyMode(true);
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(form->Edit8->text().isEmpty());
}

void TestWindow::gatewayTool_data()
{
    QTest::addColumn<QString>("where");  // "beside" the program, "current" folder, "path", "nowhere"
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("network");   // the button is usable only in network mode
    QTest::addColumn<QString>("expect"); // "started", "opened" (desktop opener) or "nothing"
    // Only an executable copy beside the program runs, and a non-executable one goes to the
    // desktop opener. Copies in the working folder or on PATH are never used, and in serial mode
    // the disabled button does nothing.
    QTest::newRow("beside, executable") << "beside" << true << true << "started";
    QTest::newRow("beside, not executable") << "beside" << false << true << "opened";
    QTest::newRow("missing") << "nowhere" << true << true << "nothing";
    QTest::newRow("only in the current folder") << "current" << true << true << "nothing";
    QTest::newRow("only on PATH") << "path" << true << true << "nothing";
    QTest::newRow("serial mode: button unusable") << "beside" << true << false << "nothing";
}

void TestWindow::gatewayTool()
{
    QFETCH(QString, where);
    QFETCH(bool, executable);
    QFETCH(bool, network);
    QFETCH(QString, expect);

    // A fresh tree holding a working folder and a bin folder; the tool writes its marker file
    // there too.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("cwd")));
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("bin")));
    const QString cwd = tempPath(temp, QStringLiteral("cwd"));
    const QString marker = tempPath(temp, QStringLiteral("started"));
    QVERIFY(QDir::setCurrent(cwd));
    // Puts the bin folder first on PATH, so a lookup by plain name would find a tool placed there.
    qputenv("PATH", (tempPath(temp, QStringLiteral("bin")) + QLatin1Char(':')).toLocal8Bit() + startPath);

    // The tool waits a moment, then notes its folder and argument count.
    const QByteArray script = "#!/bin/sh\nsleep 1\n{ pwd; echo \"$#\"; } > '" + marker.toLocal8Bit() + ".part'\nmv '" +
                              marker.toLocal8Bit() + ".part' '" + marker.toLocal8Bit() + "'\n";
    // The script writes to a .part file and renames it, so the marker appears only once complete.
    // Its one-second sleep lets the check right after the click show that the program did not wait
    // for it.
    QString toolPath;
    if (where == QLatin1String("beside"))
        toolPath = toolBesideProgram();
    else if (where == QLatin1String("current"))
        toolPath = cwd + QLatin1Char('/') + ToolName;
    else if (where == QLatin1String("path"))
        toolPath = tempPath(temp, QStringLiteral("bin/")) + ToolName;
    // Any copy left beside the program is removed before each row places its own.
    QFile::remove(toolBesideProgram());
    if (!toolPath.isEmpty()) {
        QFile tool(toolPath);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(script);
        tool.close();
        // Owner read and write only; execute is added just for the executable rows.
        QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            perms |= QFileDevice::ExeOwner;
        QVERIFY(tool.setPermissions(perms));
    }

    // Network mode enables the button; without it the click lands on a disabled button.
    if (network)
        pick(form->ComboBox2, 1);
    // A real mouse click, so a disabled button ignores it.
    QTest::mouseClick(form->Button14, Qt::LeftButton);
    QVERIFY(!QFile::exists(marker)); // the click does not wait for the tool

    if (expect == QLatin1String("started")) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QFile noted(marker);
        QVERIFY(noted.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(noted.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.size() >= 2);
        // The tool ran in the program's current folder. The paths are compared in canonical form,
        // so links in the temporary path do not matter.
        QCOMPARE(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(cwd).canonicalFilePath()); // our current folder
        QCOMPARE(lines[1], QStringLiteral("0"));                                                // no arguments
        QVERIFY(opener->urls.isEmpty());
    } else if (expect == QLatin1String("opened")) {
        QCOMPARE(opener->urls.size(), 1);
        QCOMPARE(opener->urls[0].toLocalFile(), toolBesideProgram());
        // Waiting longer than the script's sleep shows the file was not run as well.
        QTest::qWait(1500);
        QVERIFY(!QFile::exists(marker));
    } else {
        // 1.5 s is longer than the script's one-second sleep, so a started tool would have written
        // its marker by now.
        QTest::qWait(1500);
        QVERIFY(!QFile::exists(marker));
        QVERIFY(opener->urls.isEmpty());
    }
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(form->Edit8->text().isEmpty());
    QVERIFY(form->Memo10->toPlainText().isEmpty());
    QFile::remove(toolBesideProgram());
}

// Runs the slots in declaration order, calling init before each one and cleanup after it.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
