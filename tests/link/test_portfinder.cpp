// Finding serial devices and saying why one would not open, in a device tree
// the test makes: links named as the system names adapters, leading to real
// pseudo-terminals.
#include "openfailure.h"
#include "portfinder.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using kr::FoundPort;

namespace {

// The test's /dev: entries are made on demand.
struct DeviceTree {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    bool link(const QString &name, const QString &target)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        return QFile::link(target, path(name));
    }
    bool file(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly);
    }
};

QStringList paths(const QList<FoundPort> &ports)
{
    QStringList out;
    for (const FoundPort &p : ports)
        out << p.path;
    return out;
}

} // namespace

namespace QTest {
template <> char *toString(const FoundPort &p)
{
    return qstrdup(qPrintable(p.path + QStringLiteral(" [") + p.description + QLatin1Char(']')));
}
} // namespace QTest

class TestPortFinder : public QObject {
    Q_OBJECT
private slots:
    void findsAdaptersAndByIdNames();
    void leavesOutWhatIsNoSerialAdapter();
    void followsTheTreeAsItChanges();
    void missingDeviceListsThosePresent();
    void emptyTree();
};

void TestPortFinder::findsAdaptersAndByIdNames()
{
    PtyPair first, second;
    QVERIFY(first.isValid() && second.isValid());
    DeviceTree tree;
    QVERIFY(tree.link("ttyUSB10", second.slavePath()));
    QVERIFY(tree.link("ttyUSB9", first.slavePath()));
    QVERIFY(tree.link("ttyACM0", second.slavePath()));
    // As udev makes them: relative links to the adapter's node.
    const QString byId = "serial/by-id/usb-Maker_RS485_Adapter_A1B2-if00-port0";
    QVERIFY(tree.link(byId, "../../ttyUSB9"));
    QVERIFY(tree.link("serial/by-id/usb-Other_Adapter-if00", second.slavePath()));

    const QList<FoundPort> found = kr::findSerialPorts(tree.root());
    // Adapters in number order, ttyUSB before ttyACM; then the by-id names,
    // each saying where it leads. An adapter with a by-id name is described
    // by it (the udev database is asked about the real /dev only).
    const QList<FoundPort> expected{
        {tree.path("ttyUSB9"), "usb-Maker_RS485_Adapter_A1B2-if00-port0"},
        {tree.path("ttyUSB10"), "usb-Other_Adapter-if00"},
        {tree.path("ttyACM0"), "usb-Other_Adapter-if00"},
        {tree.path(byId), first.slavePath()},
        {tree.path("serial/by-id/usb-Other_Adapter-if00"), second.slavePath()},
    };
    QCOMPARE(found, expected);
}

void TestPortFinder::leavesOutWhatIsNoSerialAdapter()
{
    PtyPair pty;
    DeviceTree tree;
    // The machine's fixed ports are offered as COM1 ... COM12 already, even
    // when a by-id name leads to one.
    QVERIFY(tree.link("ttyS0", pty.slavePath()));
    QVERIFY(tree.link("serial/by-id/pci-Legacy-port", "../../ttyS0"));
    QVERIFY(tree.file("ttyUSB3"));                            // not a device
    QVERIFY(tree.link("ttyUSB4", tree.path("gone")));         // leads nowhere
    QVERIFY(tree.link("serial/by-id/usb-Unplugged-if00", "../../ttyUSB7"));
    QVERIFY(tree.link("tty5", pty.slavePath()));              // a console, not an adapter
    QVERIFY(tree.link("ttyACM1", pty.slavePath()));
    QCOMPARE(paths(kr::findSerialPorts(tree.root())), QStringList{tree.path("ttyACM1")});
}

// What the window's list shows each time it opens: a device plugged in while
// the program runs is there the next time, an unplugged one is gone.
void TestPortFinder::followsTheTreeAsItChanges()
{
    PtyPair pty;
    DeviceTree tree;
    QCOMPARE(kr::findSerialPorts(tree.root()), QList<FoundPort>{});
    const QString byId = "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    QVERIFY(tree.link(byId, pty.slavePath()));
    QCOMPARE(paths(kr::findSerialPorts(tree.root())), QStringList{tree.path(byId)});
    QVERIFY(QFile::remove(tree.path(byId)));
    QCOMPARE(kr::findSerialPorts(tree.root()), QList<FoundPort>{});
}

void TestPortFinder::missingDeviceListsThosePresent()
{
    PtyPair pty;
    DeviceTree tree;
    QVERIFY(tree.link("ttyUSB0", pty.slavePath()));
    QVERIFY(tree.link("serial/by-id/usb-Maker_Adapter-if00-port0", "../../ttyUSB0"));
    const QString wanted = tree.path("ttyUSB1");
    QCOMPARE(kr::openFailureReason(wanted, ENOENT, tree.root()),
             wanted + ": No such file or directory.\n"
                      "Serial devices present:\n"
                      "    " + tree.path("ttyUSB0") + " (usb-Maker_Adapter-if00-port0)\n"
                      "    " + tree.path("serial/by-id/usb-Maker_Adapter-if00-port0") + " (" + pty.slavePath() + ")");
}

void TestPortFinder::emptyTree()
{
    DeviceTree tree;
    QCOMPARE(kr::openFailureReason(tree.path("ttyUSB0"), ENOENT, tree.root()),
             tree.path("ttyUSB0") + ": No such file or directory.\n"
                                    "No USB serial adapter is present: plug it in and try again.");
    // Errors without a remedy of their own give the system's text alone.
    QCOMPARE(kr::openFailureReason("/dev/ttyUSB0", EIO, tree.root()), QString("/dev/ttyUSB0: Input/output error."));
    // A tree that is not there holds nothing.
    QCOMPARE(kr::findSerialPorts(tree.path("absent")), QList<FoundPort>{});
}

QTEST_GUILESS_MAIN(TestPortFinder)
#include "test_portfinder.moc"
