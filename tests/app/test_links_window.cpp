// Opening the serial port and connecting over TCP through the window's
// buttons, against real pseudo-terminals and servers on 127.0.0.1.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "form1.h"
#include "linespeed.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <termios.h>

namespace {

// The window, its boxes, and a trace of what the operator sees: Label146
// after each socket event, and each box as it comes.
struct Window {
    // Tests read texts() for every box shown and boxes[0].detail for the reason under the first
    // one. Members are built in declaration order, so this exists before form and is destroyed
    // after it.
    BoxRecorder boxes;
    // Declared after boxes, so it is built after the recorder and destroyed before it.
    TForm1 form;
    // One entry per event, in order: Label146's text after each of the four socket signals, or
    // "box:" followed by a box's text. Tests clear it after connecting and compare it whole with
    // an expected list.
    QStringList trace;
    // The presenter that kr::setBoxPresenter returned when this Window installed its own. Every
    // box is passed on to it after being traced, and the destructor installs it again.
    kr::BoxPresenter recorder;

    Window()
    {
        // Traces the box first and then forwards it. The order in trace follows the order of
        // events, and the saved presenter still receives every box unchanged.
        recorder = kr::setBoxPresenter([this](kr::BoxKind kind, const QString &caption, const QString &text) {
            trace << "box:" + text;
            recorder(kind, caption, text);
        });
        // Reads Label146 at the moment a signal arrives, so each entry is the text the window's
        // own handler left there for that event, e.g. "Connecting..." then "Connected" for a
        // listening server.
        auto label = [this] { trace << form.Label146->text(); };
        kr::ClientSocket *s = form.ClientSocket1;
        // Connected after the window's own handlers, so they run first.
        QObject::connect(s, &kr::ClientSocket::connecting, &form, label);
        QObject::connect(s, &kr::ClientSocket::connected, &form, label);
        QObject::connect(s, &kr::ClientSocket::disconnected, &form, label);
        // error carries an explicit direct connection, so the label is read inside the emission
        // itself. In the expected traces that reading comes before the text of the box the failure
        // raises.
        QObject::connect(s, &kr::ClientSocket::error, &form, label, Qt::DirectConnection);
        // Adds the three parity entries only when the list starts empty, so setSerial's parity
        // index has an entry to select. Index 1 is "Odd", which typedBaudRateReachesPort finds as
        // PARODD on the terminal.
        if (form.ComboBox10->count() == 0)
            form.ComboBox10->addItems({"None", "Odd", "Even"});
    }
    // The installed lambda captures this, so the presenter saved at construction is put back
    // before the Window goes away.
    ~Window() { kr::setBoxPresenter(recorder); }

    // The button's click, through the window's binding and guard.
    static void click(QPushButton *button) { emit button->clicked(false); }

    // Fills the serial group as the operator would before pressing Open: the device path, the baud
    // text and the parity entry by index, 0 being "None". The baud is typed, so it may be a number
    // outside the list or not a number at all.
    void setSerial(const QString &port, const QString &baud = "9600", int parity = 0)
    {
        form.SPREALCOM->setText(port);
        form.ComboBox11->setText(baud);
        form.ComboBox10->setItemIndex(parity);
    }
    // Sets the address and the port text. The port goes in as decimal text, e.g. 7000 becomes
    // "7000", and the window reads it when Connect is pressed.
    void setTarget(quint16 port, const QString &address = "127.0.0.1")
    {
        form.Edit2->setText(address);
        form.Edit34->setText(QString::number(port));
    }
    // Succeeds only when, within 3000 ms, the client socket reports active and the server has then
    // accepted a client. The && skips waiting on the server if the socket never became active.
    bool connectTo(LoopbackServer &server)
    {
        setTarget(server.port());
        click(form.Button8);
        return QTest::qWaitFor([&] { return form.ClientSocket1->active(); }, 3000) && server.waitForClient();
    }
    // True only when the window's flag, the port object and the button caption all agree. A
    // half-done open or close, e.g. a port opened while the caption still reads "Open", fails.
    bool serialIs(bool open) const
    {
        return form.PortOpen == open && form.Comm1->isOpen() == open &&
               form.Button1->text() == (open ? QString("Close") : QString("Open"));
    }
};

} // namespace

// Each slot with a _data twin runs once per row of that table. Every slot builds its own Window,
// terminal and servers, so no state carries from one to the next.
class TestLinksWindow : public QObject {
    Q_OBJECT
private slots:
    void serialOpensAndClosesTwice();
    void serialOpeningFails_data();
    void serialOpeningFails();
    void typedBaudRateReachesPort();
    void portListOffersDevicesFound();
    void connect_data();
    void connect();
    void connectWhileConnected_data();
    void connectWhileConnected();
    void serverEndsConnection_data();
    void serverEndsConnection();
    void disconnect_data();
    void disconnect();
    void bothLinksOpenAtOnce();
};

// Two rounds prove that a port closed by the button opens again on the same path. Each round
// writes four bytes through the port and reads them back on the terminal's other end, and no box
// may appear in either round.
void TestLinksWindow::serialOpensAndClosesTwice()
{
    PtyPair pty;
    Window w;
    w.setSerial(pty.slavePath());
    for (int round = 0; round < 2; ++round) {
        Window::click(w.form.Button1);
        QVERIFY(w.serialIs(true));
        QVERIFY(w.form.Comm1->writeBlock("QQQ#", 4));
        QCOMPARE(pty.read(4), QByteArray("QQQ#"));
        Window::click(w.form.Button1);
        QVERIFY(w.serialIs(false));
    }
    QCOMPARE(w.boxes.texts(), QStringList());
}

// Each row pairs a kind of path with the expected box text and the first line of the box's detail.
// %1 in that line is replaced by the path used, and an empty reason means the first line must be
// empty.
void TestLinksWindow::serialOpeningFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("reason"); // the detail's first line; %1 the path
    QTest::newRow("missing device") << "missing" << "9600" << "Error opening serial port."
                                    << "%1: No such file or directory.";
    QTest::newRow("regular file") << "file" << "9600" << "File handle is not a comm handle "
                                  << "%1: Inappropriate ioctl for device.";
    QTest::newRow("/dev/null") << "null" << "9600" << "File handle is not a comm handle "
                               << "%1: Inappropriate ioctl for device.";
    QTest::newRow("baud not a number") << "pty" << "96OO" << "'96OO' is not a valid integer value." << "";
}

// Fails the first Open on purpose and checks the single box and that the port stays closed. It
// then opens a good terminal to show the failure left nothing behind.
void TestLinksWindow::serialOpeningFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, baud);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    PtyPair pty;
    QTemporaryDir dir;
    QTemporaryFile file;
    QVERIFY(file.open());
    // "missing" names a file in a fresh empty directory, so it never exists; "file" is a regular
    // temporary file; "null" is the null device. Any other kind uses the terminal, which then
    // fails only through its baud text.
    const QString path = kind == "missing" ? dir.filePath("ttyGone")
                       : kind == "file"    ? file.fileName()
                       : kind == "null"    ? QString("/dev/null")
                                           : pty.slavePath();
    Window w;
    w.setSerial(path, baud);
    Window::click(w.form.Button1);
    // Exactly one box, with the row's text. The next check compares the first line of its detail;
    // an empty reason is compared as it stands, since arg would find no %1 in it. Otherwise e.g.
    // "%1: No such file or directory." gets the missing path put in front.
    QCOMPARE(w.boxes.texts(), QStringList{box});
    // The message stays as it is; the reason is the box's informative text.
    QCOMPARE(w.boxes.boxes[0].detail.section(QLatin1Char('\n'), 0, 0), reason.isEmpty() ? reason : reason.arg(path));
    QVERIFY(w.serialIs(false));

    // The next click tries again.
    w.setSerial(pty.slavePath(), "9600");
    // The setSerial just before also puts the baud back to 9600, undoing the "96OO" row, so this
    // press must open the terminal.
    Window::click(w.form.Button1);
    QVERIFY(w.serialIs(true));
    // Still one box: the retry raised none of its own.
    QCOMPARE(w.boxes.texts().size(), 1);
}

// 250000 is not among the baud list's entries, so it reaches the port only as typed text. Parity
// index 1 selects "Odd", which the check reads back as PARODD in the flags taken from the
// terminal's master side.
void TestLinksWindow::typedBaudRateReachesPort()
{
    PtyPair pty;
    Window w;
    w.setSerial(pty.slavePath(), "250000", 1);
    Window::click(w.form.Button1);
    QVERIFY(w.serialIs(true));
    QCOMPARE(kr::lineSpeed(pty.masterFd()), 250000);
    termios t{};
    QCOMPARE(tcgetattr(pty.masterFd(), &t), 0);
    QVERIFY(t.c_cflag & PARODD);
    QCOMPARE(w.boxes.texts(), QStringList());
}

// A new user's USB adapter: the list offers it after COM1 ... COM12, by the
// path that opens it and with what it is, as soon as it is plugged in.
void TestLinksWindow::portListOffersDevicesFound()
{
    // The by-id link made below points at this terminal's slave path.
    PtyPair pty;
    QTemporaryDir devices;
    const QString byIdName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const QString byId = devices.filePath("serial/by-id/" + byIdName);
    Window w;
    // Points the window's device search at the empty temporary tree before the list first opens.
    // Only links made here can then appear beside the twelve fixed names.
    w.form.deviceRoot = devices.path();
    kr::DropDownList *list = w.form.SPREALCOM;
    // Reads the entries each time it is called, so it sees what the last showPopup built.
    auto entries = [&] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    };
    QStringList fixed;
    for (int i = 1; i <= 12; ++i)
        fixed << QStringLiteral("COM%1").arg(i);

    // No serial/by-id folder exists yet, so the open list holds just the twelve fixed names.
    list->showPopup();
    QCOMPARE(entries(), fixed);
    list->hidePopup();

    // Plugged in while the window runs: there when the list opens again.
    QVERIFY(QDir().mkpath(devices.filePath("serial/by-id")));
    QVERIFY(QFile::link(pty.slavePath(), byId));
    list->showPopup();
    QCOMPARE(entries(), fixed + QStringList{byId});
    QCOMPARE(list->text(), QStringLiteral("COM4")); // the text stays until something is picked
    // Entry 12 is the first one after COM1 to COM12. Its detail is the terminal path the link
    // points to.
    QCOMPARE(list->itemData(12, kr::DropDownList::DetailRole).toString(), pty.slavePath());
    QVERIFY(list->maxVisibleItems() >= list->count()); // not hidden below COM12 behind a scroll bar
    // The open list is wide enough for the path and what it is, uncut.
    QAbstractItemView *view = list->view();
    // The column comes from the list itself, since its model may show entries in a column other
    // than 0.
    const QModelIndex entry = view->model()->index(12, list->modelColumn());
    // An option built like the view's own, so the delegate measures the entry with the view's
    // font.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.fontMetrics = view->fontMetrics();
    QVERIFY(view->isVisible());
    // The width the delegate asks for to draw the entry whole.
    const int needed = view->itemDelegate()->sizeHint(option, entry).width();
    QVERIFY2(view->visualRect(entry).width() >= needed,
             qPrintable(QStringLiteral("%1 px for %2").arg(view->visualRect(entry).width()).arg(needed)));
    // needed must exceed both texts laid end to end. The size hint therefore covers the link path
    // and its detail, not the path alone.
    QVERIFY(needed > option.fontMetrics.horizontalAdvance(byId + pty.slavePath()));

    // Picked (moved to and taken with Return), its path is the port name,
    // and it opens.
    view->setCurrentIndex(entry);
    // Return on the current row takes it, as a click would. The list closes afterwards, hence the
    // wait that follows.
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(list->text(), byId);
    // Opening by the link path shows that the picked name is used as it stands. The four bytes
    // arrive at the terminal behind the link.
    Window::click(w.form.Button1);
    QVERIFY(w.serialIs(true));
    QVERIFY(w.form.Comm1->writeBlock("QQQ#", 4));
    QCOMPARE(pty.read(4), QByteArray("QQQ#"));
    Window::click(w.form.Button1);
    QVERIFY(w.serialIs(false));

    // Unplugged: gone from the list the next time it opens; the name picked
    // stays in the box.
    QVERIFY(QFile::remove(byId));
    // With the link removed, the next opening rescans and drops it, while the text chosen earlier
    // remains.
    list->showPopup();
    QCOMPARE(entries(), fixed);
    QCOMPARE(list->text(), byId);
    list->hidePopup();
    QCOMPARE(w.boxes.texts(), QStringList());
}

// Expected traces per target. A closed port gets as far as "Connecting..." before failing. An
// empty address fails before any attempt. A bad port raises only its box and never changes the
// label.
void TestLinksWindow::connect_data()
{
    QTest::addColumn<QString>("target"); // listening, closed, empty, badport
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("listening server") << "listening" << QStringList{"Connecting...", "Connected"};
    QTest::newRow("closed port") << "closed"
                                 << QStringList{"Connecting...", "Connection failed!", "box:Asynchronous socket error 111."};
    QTest::newRow("empty address") << "empty"
                                   << QStringList{"Connection failed!", "Disconnected", "box:No address specified."};
    QTest::newRow("port not a number") << "badport" << QStringList{"box:'70OO' is not a valid integer value."};
}

// Clicks Connect once and waits until the trace equals the row's. It then waits 100 ms more so
// that anything arriving late would show.
void TestLinksWindow::connect()
{
    QFETCH(QString, target);
    QFETCH(QStringList, trace);
    LoopbackServer server;
    Window w;
    // "closed" uses a loopback port with no listener. The server is still built for every row, so
    // the badport row can prove that nothing reached it.
    w.setTarget(target == "closed" ? closedLoopbackPort() : server.port(), target == "empty" ? "" : "127.0.0.1");
    // The port text is overwritten after setTarget, so the address is valid and only the port
    // fails.
    if (target == "badport")
        w.form.Edit34->setText("70OO");
    const QString labelBefore = w.form.Label146->text();
    Window::click(w.form.Button8);
    QTRY_COMPARE(w.trace, trace);
    QTest::qWait(100); // and nothing after
    QCOMPARE(w.trace, trace);
    // Only a listening server leaves the socket active.
    QCOMPARE(w.form.ClientSocket1->active(), target == "listening");
    if (target == "badport") {
        // The address was set before the port text failed; nothing was tried.
        QCOMPARE(w.form.ClientSocket1->address(), QString("127.0.0.1"));
        QCOMPARE(w.form.Label146->text(), labelBefore);
        QVERIFY(!server.waitForClient(200));
    }
}

// portOffset is added to the listening server's port. The same target gives no box, while a
// changed address or port gives exactly one box.
void TestLinksWindow::connectWhileConnected_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("portOffset");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("same address and port") << "127.0.0.1" << 0 << QStringList{};
    QTest::newRow("different address") << "127.0.0.2" << 0
                                       << QStringList{"Can't change value while socket is active."};
    QTest::newRow("different port") << "127.0.0.1" << 1 << QStringList{"Can't change value while socket is active."};
}

// Connects, changes the target and presses Connect again. Whatever the box, the first connection
// must stay up and still carry the client's text to the server.
void TestLinksWindow::connectWhileConnected()
{
    QFETCH(QString, address);
    QFETCH(int, portOffset);
    QFETCH(QStringList, boxes);
    LoopbackServer server;
    Window w;
    QVERIFY(w.connectTo(server));
    w.trace.clear();
    // The sum is an int and quint16 brings it back to a port number, e.g. a server on 7000 with
    // offset 1 gives 7001.
    w.setTarget(quint16(server.port() + portOffset), address);
    Window::click(w.form.Button8);
    QTest::qWait(100);
    QCOMPARE(w.boxes.texts(), boxes);
    QVERIFY(w.form.ClientSocket1->active()); // the connection stays
    QCOMPARE(w.form.Label146->text(), QString("Connected"));
    QCOMPARE(server.client()->state(), QAbstractSocket::ConnectedState);
    // Eight bytes sent through the kept connection arrive unchanged at the server.
    w.form.ClientSocket1->sendText("QQQ#QX1#");
    QCOMPARE(server.read(8), QByteArray("QQQ#QX1#"));
}

// Whether the server resets the connection or closes it in order. The reset's box text is built
// from the platform's own text for ECONNRESET and its number, so the row matches on any system.
void TestLinksWindow::serverEndsConnection_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("orderly close") << false << QStringList{"Disconnected"};
    // The box text ends in "'", which sorts before ".": no full stop added.
    const QString recvError = QStringLiteral("box:Windows socket error: %1 (%2), on API 'recv'")
                                  .arg(QString::fromLocal8Bit(std::strerror(ECONNRESET)))
                                  .arg(ECONNRESET);
    QTest::newRow("reset") << true << QStringList{"Connection failed!", "Disconnected", recvError};
}

// Ends the connection from the server side and waits for the row's trace. It then shows that a
// fresh server can be reached, with the usual two labels.
void TestLinksWindow::serverEndsConnection()
{
    QFETCH(bool, reset);
    QFETCH(QStringList, trace);
    LoopbackServer server;
    Window w;
    QVERIFY(w.connectTo(server));
    w.trace.clear();
    if (reset)
        server.resetClient();
    else
        server.closeClient();
    QTRY_COMPARE(w.trace, trace);
    QVERIFY(!w.form.ClientSocket1->active());

    // Connect works again.
    LoopbackServer next;
    // Cleared, so only the new attempt's labels are compared.
    w.trace.clear();
    QVERIFY(w.connectTo(next));
    QCOMPARE(w.trace, (QStringList{"Connecting...", "Connected"}));
}

// state says how far the link got before Disconnect; finalLabel is Label146 once everything has
// settled.
void TestLinksWindow::disconnect_data()
{
    QTest::addColumn<QString>("state"); // never, connected, connecting
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("finalLabel");
    QTest::newRow("never connected") << "never" << QStringList{} << "Disconnected state";
    QTest::newRow("connected") << "connected" << QStringList{"Disconnected"} << "Disconnected state";
    // Still connecting: not active, so the attempt goes on and completes.
    QTest::newRow("still connecting") << "connecting" << QStringList{"Connecting...", "Connected"} << "Connected";
}

// Presses Disconnect from each state. The label reads "Disconnected state" right after the click
// in every case, and only a pending attempt may change it afterwards.
void TestLinksWindow::disconnect()
{
    QFETCH(QString, state);
    QFETCH(QStringList, trace);
    QFETCH(QString, finalLabel);
    LoopbackServer server;
    Window w;
    if (state == "connected") {
        QVERIFY(w.connectTo(server));
        w.trace.clear();
    } else if (state == "connecting") {
        w.setTarget(server.port());
        Window::click(w.form.Button8); // no event processed in between
    }
    Window::click(w.form.Button11);
    QCOMPARE(w.form.Label146->text(), QString("Disconnected state"));
    QTRY_COMPARE(w.trace, trace);
    // For a pending attempt the label later turns to "Connected"; in the other rows it stays as it
    // was.
    QTRY_COMPARE(w.form.Label146->text(), finalLabel);
    QCOMPARE(w.form.ClientSocket1->active(), state == "connecting");
    // The server sees its end close, so Disconnect reached the connection itself and not only the
    // label.
    if (state == "connected")
        QTRY_COMPARE(server.client()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(w.boxes.texts(), QStringList());
}

// Both links are up at once, then each button ends only its own link. Disconnect leaves the serial
// port writing, and the second press of Open closes the port while the new TCP link stays active.
void TestLinksWindow::bothLinksOpenAtOnce()
{
    PtyPair pty;
    LoopbackServer server;
    Window w;
    w.setSerial(pty.slavePath());
    Window::click(w.form.Button1);
    QVERIFY(w.connectTo(server));
    QVERIFY(w.serialIs(true));

    Window::click(w.form.Button11); // ends TCP only
    QVERIFY(w.serialIs(true));
    QVERIFY(w.form.Comm1->writeBlock("still", 5));
    QCOMPARE(pty.read(5), QByteArray("still"));

    LoopbackServer next;
    QVERIFY(w.connectTo(next));
    Window::click(w.form.Button1); // closes the serial port only
    QVERIFY(w.serialIs(false));
    QVERIFY(w.form.ClientSocket1->active());
    QCOMPARE(w.boxes.texts(), QStringList());
}

// Builds the application object Qt Test needs and runs every private slot in order, once per data
// row where a table exists.
QTEST_MAIN(TestLinksWindow)
#include "test_links_window.moc"
