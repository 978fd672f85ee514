// The "Transparent Transmission Test" page through the window: what the three
// HART buttons empty, show in the send box and arm; their refusals; the
// decoders' effects on the boxes, the unit lists and the identity; and a
// command 0 reply over a real serial or TCP link addressing the following
// command 3.
#include "boxrecorder.h"
#include "exchangetracker.h"
#include "form1.h"
#include "clientsocket.h"
#include "hexbytes.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Spaces between the pairs are allowed because QByteArray::fromHex skips characters that are not
// hex digits, so "FFFFFFFFFFFF" and "FF FF" give the same bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QString hexDump(const QByteArray &bytes)
{
    // kr::HexDump takes unsigned bytes and a length, so the QByteArray's char data is cast and its
    // size narrowed to int. The dump ends each byte with a blank, as the "FF FF 06 80 " check in
    // the last test shows.
    return kr::HexDump(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
}

// A command 0 reply as it comes back. The "FF 06" pair is where the command 0 decoder finds the
// frame start, and the bytes shown as identity are 26 (manufacturer, 38 in decimal), 06 (type), 05
// (preamble count) and 12 34 56 (device ID, 1193046).
const char *const Command0Reply = "FF FF FF FF FF 06 80 00 0E 00 00 FE 26 06 05 05 01 01 00 00 12 34 56 26";
// A command 3 reply. It begins at the "FF 86" pair, with the byte count 1A (26) at index 12 and
// the primary unit code 0C fifteen bytes after the last FF. The expected values for each box are
// given in variablesReply_data.
const char *const Command3Reply = "FF FF FF FF FF 86 A6 06 12 34 56 03 1A 00 00 41 40 00 00 0C 42 CA A6 66 20 41 C8 00 00 "
                                  "39 42 48 00 00 27 40 80 00 00 77";

// Copies the command 3 reply and overwrites only the byte count at index 12. The float bytes stay
// in place, so the rows show which variables the decoder reads for a given count.
QByteArray command3WithCount(std::uint8_t count)
{
    QByteArray r = hex(Command3Reply);
    r[12] = char(count);
    return r;
}

// The values match the numbers in the form's button names (Button7, Button16, Button20), which
// click() maps back to the widgets.
enum class Button { Query0 = 7, Query3 = 16, Send = 20 };

} // namespace

// Needed so that Button can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Button)

class TestHartWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void emptiedBoxes_data();
    void emptiedBoxes();
    void timer3KeepsItsInterval();
    void refusals_data();
    void refusals();

    void identityReply();
    void identityNotFoundKeepsIdentity();
    void variablesReply_data();
    void variablesReply();
    void valueBoxBeforeUnitList();
    void valuesUseTheLocaleSeparator();
    void frameStartAtTheEndOfRxBytes();

    void realLinkCommand0ThenCommand3_data();
    void realLinkCommand0ThenCommand3();

private:
    void click(Button b);
    void prefill();
    void decodeChunk(const QByteArray &chunk);
    QLineEdit *box(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }

    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
};

void TestHartWindow::init()
{
    boxes = new BoxRecorder;
    form = new TForm1;
    // There are 32 channels, so index 31 is "No.32" and becomes the leading 1F of the frame. There
    // are 77 units, so index 76 ("other") is the last item.
    QCOMPARE(form->ComboBox30->count(), 32);
    QCOMPARE(form->ComboBox3->count(), 77);
    // These are the defaults every test starts from: channel 0, mode 0 (the 80 master byte in the
    // frames below) and six preambles.
    form->ComboBox30->setItemIndex(0);
    form->ComboBox42->setItemIndex(0);
    form->Edit9->setText(QStringLiteral("6"));
}

void TestHartWindow::cleanup()
{
    delete form;
    form = nullptr;
    delete boxes;
    boxes = nullptr;
}

void TestHartWindow::click(Button b)
{
    // Through the button's signal, so that the handler runs in its guard.
    QPushButton *button = b == Button::Query0 ? form->Button7 : b == Button::Query3 ? form->Button16 : form->Button20;
    button->click();
}

void TestHartWindow::prefill()
{
    // Each box that any of the three buttons could empty is set to "old", so an emptied box can be
    // told apart from one that was never written.
    for (QLineEdit *e : {form->Edit8, form->Edit25, form->Edit26, form->Edit27, form->Edit30, form->Edit28,
                         form->Edit29, form->Edit31, form->Edit32})
        e->setText(QStringLiteral("old"));
    form->Memo10->setPlainText(QStringLiteral("old"));
}

// The receive path without the link: capture, then Timer2's hand-over.
void TestHartWindow::decodeChunk(const QByteArray &chunk)
{
    // The chunk goes in as if from the serial port. Calling Timer2Timer directly skips the 300 ms
    // wait that the real-link test has to sit through.
    form->exchange->captureSerial(chunk);
    form->exchange->Timer2Timer();
}

void TestHartWindow::requests_data()
{
    QTest::addColumn<Button>("button");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("preambles");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("code");

    // The frames are the four bytes 00 66 55 01, where the first byte is the channel index, then N
    // bytes of FF, then 02, the master byte, 00 00 and a checksum. The checksum is the XOR of the
    // bytes after the preambles: 02^80^00^00 = 82.
    QTest::newRow("command 0, defaults") << Button::Query0 << 0 << 0 << "6" << ""
                                         << hex("00 66 55 01 FFFFFFFFFFFF 02 80 00 00 82") << 100;
    // Mode 1 clears the master bit, so the byte is 00 and the checksum is 02^00^00^00 = 02.
    QTest::newRow("command 0, backup master") << Button::Query0 << 0 << 1 << "6" << ""
                                              << hex("00 66 55 01 FFFFFFFFFFFF 02 00 00 00 02") << 100;
    QTest::newRow("command 0, No.32, N=5") << Button::Query0 << 31 << 0 << "5" << ""
                                           << hex("1F 66 55 01 FFFFFFFFFF 02 80 00 00 82") << 100;
    // With N=0 no FF byte is written, and the frame is otherwise unchanged.
    QTest::newRow("command 0, N=0") << Button::Query0 << 0 << 0 << "0" << "" << hex("00 66 55 01 02 80 00 00 82") << 100;
    // "$2" is read as a hex number and gives two preambles.
    QTest::newRow("command 0, N in hex") << Button::Query0 << 0 << 0 << "$2" << "" << hex("00 66 55 01 FFFF 02 80 00 00 82")
                                         << 100;
    // With no identity decoded yet, the address is 80 00 000000. The checksum is 82^80^03 = 01,
    // and the reply code becomes 103 rather than 100.
    QTest::newRow("command 3 before any identity") << Button::Query3 << 0 << 0 << "6" << ""
                                                   << hex("00 66 55 01 FFFFFFFFFFFF 82 80 00 000000 03 00 01") << 103;
    // A typed frame has no 00 66 55 01 header; it is the N preambles, the typed bytes and their
    // XOR. The channel and mode settings do not change it.
    QTest::newRow("typed 02 80 00 00, N=5") << Button::Send << 5 << 1 << "5" << "02 80 00 00"
                                            << hex("FFFFFFFFFF 02 80 00 00 82") << 104;
    // 76^89 = FF, FF^FD = 02 and 02^AD = AF.
    QTest::newRow("typed hint example") << Button::Send << 0 << 0 << "6" << "76 89 FD AD"
                                        << hex("FFFFFFFFFFFF 76 89 FD AD AF") << 104;
    // The trailing lone "0" adds no byte, so only 02 80 and their XOR 82 are sent.
    QTest::newRow("typed 02 80 0") << Button::Send << 0 << 0 << "6" << "02 80 0" << hex("FFFFFFFFFFFF 02 80 82") << 104;
    // Per the expected frame, only the first fifteen typed bytes go in. Their XOR, 01^02^…^0F =
    // 00, follows them, and the sixteenth byte does not appear.
    QTest::newRow("typed sixteen bytes") << Button::Send << 0 << 0 << "1"
                                         << "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"
                                         << hex("FF 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00") << 104;
    // 495 preambles take the command 0 frame to 4+495+5 = 504 bytes, the most the buffer takes.
    // The refusals rows use the same total: 4+491+9 for command 3 and 488+15+1 for fifteen typed
    // bytes.
    QTest::newRow("command 0 filling FrameBuffer") << Button::Query0 << 0 << 0 << "495" << ""
                                                   << hex("00 66 55 01") + QByteArray(495, char(0xFF)) + hex("02 80 00 00 82")
                                                   << 100;
}

void TestHartWindow::requests()
{
    QFETCH(Button, button);
    QFETCH(int, channel);
    QFETCH(int, mode);
    QFETCH(QString, preambles);
    QFETCH(QString, typed);
    QFETCH(QByteArray, frame);
    QFETCH(int, code);

    form->ComboBox30->setItemIndex(channel);
    form->ComboBox42->setItemIndex(mode);
    form->Edit9->setText(preambles);
    form->Edit10->setText(typed);
    click(button);

    // On failure the texts of the recorded message boxes are printed, so that an unexpected
    // refusal shows its wording.
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(QLatin1Char('|'))));
    QCOMPARE(form->Edit8->text(), hexDump(frame));
    // The bytes are read from the start of the frame buffer, only as many as the expected frame
    // has, so any bytes beyond it are not checked.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(form->exchange->memory.frameBuffer()), frame.size()), frame);
    // PendingReply is the reply code the exchange now waits for: 100 for command 0, 103 for
    // command 3 and 104 for a typed frame.
    QCOMPARE(form->exchange->PendingReply, code);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Silent);
    QVERIFY(form->exchange->Timer3.enabled());
    // The request never reaches into RxBytes.
    QVERIFY(std::all_of(form->exchange->memory.rxBytes(), form->exchange->memory.rxBytes() + kr::ExchangeMemory::RxSize,
                        [](std::uint8_t b) { return b == 0; }));
}

void TestHartWindow::emptiedBoxes_data()
{
    QTest::addColumn<Button>("button");
    QTest::addColumn<QStringList>("emptied");

    QTest::newRow("command 0") << Button::Query0 << QStringList{"Edit8", "Edit28", "Edit29", "Edit31", "Edit32"};
    QTest::newRow("command 3") << Button::Query3 << QStringList{"Edit8", "Edit25", "Edit26", "Edit27", "Edit30"};
    QTest::newRow("typed") << Button::Send << QStringList{"Edit8"};
}

void TestHartWindow::emptiedBoxes()
{
    QFETCH(Button, button);
    QFETCH(QStringList, emptied);

    // Edit9 does not convert: the handler stops after emptying, so Edit8
    // shows what was emptied rather than the frame.
    prefill();
    // The unit lists are set to index 5 to show that no button resets a unit list while emptying.
    for (auto *list : {form->ComboBox3, form->ComboBox31, form->ComboBox32, form->ComboBox33})
        list->setItemIndex(5);
    form->Edit9->setText(QStringLiteral("six"));
    form->Edit10->setText(QStringLiteral("01"));
    click(button);

    // Only one box is raised, and it is the conversion error. Nothing was armed, so PendingReply
    // is still 0 and Timer3 stays off.
    QCOMPARE(boxes->texts(), QStringList{"'six' is not a valid integer value."});
    QCOMPARE(boxes->boxes.first().kind, kr::BoxKind::Error);
    QVERIFY(form->Memo10->toPlainText().isEmpty());
    // Each of the nine boxes is empty exactly when it belongs to the button's row. Command 0 and
    // command 3 each empty their own four boxes plus Edit8, and a typed send empties only Edit8.
    for (const char *name : {"Edit8", "Edit25", "Edit26", "Edit27", "Edit30", "Edit28", "Edit29", "Edit31", "Edit32"}) {
        const bool shouldBeEmpty = emptied.contains(QLatin1String(name));
        QVERIFY2(box(name)->text().isEmpty() == shouldBeEmpty, name);
    }
    for (auto *list : {form->ComboBox3, form->ComboBox31, form->ComboBox32, form->ComboBox33})
        QCOMPARE(list->itemIndex(), 5);
    QCOMPARE(form->exchange->PendingReply, 0);
    QVERIFY(!form->exchange->Timer3.enabled());
}

void TestHartWindow::timer3KeepsItsInterval()
{
    // Timer3 waits 1000 ms by default, and a command 0 click leaves that as it is.
    QCOMPARE(form->exchange->Timer3.interval(), 1000);
    click(Button::Query0);
    QCOMPARE(form->exchange->Timer3.interval(), 1000);
    QVERIFY(form->exchange->Timer3.enabled());

    // After a gateway command's 3000 ms the HART commands wait 3000 ms too.
    form->exchange->AwaitReply(kr::Reply::SystemParameters, kr::Notice::Bang);
    // Timer3 is stopped by hand so that the check that follows shows the command 3 click itself
    // starting it again.
    form->exchange->Timer3.setEnabled(false);
    click(Button::Query3);
    QCOMPARE(form->exchange->Timer3.interval(), 3000);
    QVERIFY(form->exchange->Timer3.enabled());
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Silent);
}

void TestHartWindow::refusals_data()
{
    QTest::addColumn<Button>("button");
    QTest::addColumn<QString>("preambles");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind"); // kr::BoxKind
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("emptied"); // Edit8 and Memo10

    // kind is kept as an int because the column is declared as int, and it is compared as
    // int(kr::BoxKind).
    const int error = int(kr::BoxKind::Error), notice = int(kr::BoxKind::Notice);
    // Range refusals leave Edit8 and Memo10 as they were (emptied = false). Conversion and text
    // refusals empty both boxes.
    QTest::newRow("command 0, N=-1") << Button::Query0 << "-1" << "" << error
                                     << "Preamble Length -1 is out of range: this frame takes 0 to 495 preambles." << false;
    QTest::newRow("command 0, N=496") << Button::Query0 << "496" << "" << error
                                      << "Preamble Length 496 is out of range: this frame takes 0 to 495 preambles." << false;
    QTest::newRow("command 0, N=2147483647") << Button::Query0 << "2147483647" << "" << error
                                             << "Preamble Length 2147483647 is out of range: this frame takes 0 to 495 preambles."
                                             << false;
    QTest::newRow("command 3, N=492") << Button::Query3 << "492" << "" << error
                                      << "Preamble Length 492 is out of range: this frame takes 0 to 491 preambles." << false;
    QTest::newRow("typed 15 bytes, N=489")
        << Button::Send << "489" << "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F" << error
        << "Preamble Length 489 is out of range: this frame takes 0 to 488 preambles." << false;
    QTest::newRow("command 0, N not a number") << Button::Query0 << "" << "" << error << "'' is not a valid integer value."
                                               << true;
    QTest::newRow("typed, N not a number") << Button::Send << "6x" << "02" << error << "'6x' is not a valid integer value."
                                           << true;
    QTest::newRow("no blanks") << Button::Send << "6" << "7689FDAD" << notice << "NO SPACK" << true;
    QTest::newRow("empty text") << Button::Send << "6" << "" << notice << "NO SPACK" << true;
    QTest::newRow("one character") << Button::Send << "6" << "7" << notice << "NO SPACK" << true;
    QTest::newRow("small letters") << Button::Send << "6" << "ff 01" << notice << "Data eeore!" << true;
    // A refused text builds no frame, so the preamble count does not matter.
    QTest::newRow("small letters, N out of range") << Button::Send << "-5" << "ff 01" << notice << "Data eeore!" << true;
    // The message quotes a blank rather than "A", so the single letter in front of the blank is
    // not what fails to convert.
    QTest::newRow("A 01") << Button::Send << "6" << "A 01" << error << "' ' is not a valid integer value." << true;
}

void TestHartWindow::refusals()
{
    QFETCH(Button, button);
    QFETCH(QString, preambles);
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(bool, emptied);

    PtyPair pty;
    QVERIFY(pty.isValid());
    // A real serial port is opened and selected with ComboBox2 index 0, so that the final read can
    // show that nothing went out on it.
    form->Comm1->open({pty.slavePath(), 9600, 0});
    form->ComboBox2->setItemIndex(0);
    prefill();
    // The exchange is armed with other values first. The checks below then prove that a refusal
    // leaves PendingReply, TimeoutNotice and the frame memory untouched.
    form->exchange->PendingReply = kr::Reply::HartParameters;
    form->exchange->TimeoutNotice = kr::Notice::Bang;
    const auto frameBefore = form->exchange->memory.bytes;
    form->Edit9->setText(preambles);
    form->Edit10->setText(typed);
    click(button);

    QCOMPARE(boxes->texts(), QStringList{message});
    QCOMPARE(int(boxes->boxes.first().kind), kind);
    QCOMPARE(form->Edit8->text().isEmpty(), emptied);
    QCOMPARE(form->Memo10->toPlainText().isEmpty(), emptied);
    QVERIFY(form->exchange->memory.bytes == frameBefore);
    QCOMPARE(form->exchange->PendingReply, kr::Reply::HartParameters);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Bang);
    QVERIFY(!form->exchange->Timer3.enabled());
    // At most one byte is asked for from the pty. An empty result means no frame was written to
    // the port.
    QCOMPARE(pty.read(1, 200), QByteArray());
}

void TestHartWindow::identityReply()
{
    click(Button::Query0);
    // The two leading bytes show that the decoder looks for the frame start inside the chunk
    // rather than at offset 0.
    decodeChunk(hex("00 12") + hex(Command0Reply));

    QCOMPARE(form->Edit28->text(), QStringLiteral("38"));
    QCOMPARE(form->Edit29->text(), QStringLiteral("6"));
    QCOMPARE(form->Edit31->text(), QStringLiteral("5"));
    QCOMPARE(form->Edit32->text(), QStringLiteral("1193046"));
    QCOMPARE(int(form->HartIdentity.manufacturerId), 0x26);
    QCOMPARE(int(form->HartIdentity.deviceType), 0x06);
    QCOMPARE(int(form->HartIdentity.preambleCount), 5);
    const auto &bytes = form->exchange->memory.bytes;
    // After the decode, memory.bytes starts with the device ID 12 34 56 and holds the device type
    // 06 at offset 6.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), 7).toHex(' '), QByteArray("12 34 56 00 00 00 06"));
    QCOMPARE(form->exchange->PendingReply, 0);
    QVERIFY(!form->exchange->Timer3.enabled());

    // The following command 3 goes to the identified instrument.
    form->ComboBox30->setItemIndex(2);
    form->Edit9->setText(QStringLiteral("5"));
    click(Button::Query3);
    // The address is now A6 06 12 34 56, where A6 is the manufacturer byte 26 with the master bit
    // 80 added. The checksum is 82^A6^06^12^34^56^03 = 51.
    QCOMPARE(form->Edit8->text(), hexDump(hex("02 66 55 01 FFFFFFFFFF 82 A6 06 12 34 56 03 00 51")));
    form->ComboBox42->setItemIndex(1);
    click(Button::Query3);
    // In backup mode the master bit is clear, so A6 becomes 26 and the checksum flips by 80, from
    // 51 to D1.
    QCOMPARE(form->Edit8->text(), hexDump(hex("02 66 55 01 FFFFFFFFFF 82 26 06 12 34 56 03 00 D1")));
}

void TestHartWindow::identityNotFoundKeepsIdentity()
{
    click(Button::Query0);
    decodeChunk(hex(Command0Reply));
    const kr::HartIdentity known = form->HartIdentity;

    click(Button::Query0);
    form->Edit28->setText(QStringLiteral("stale"));
    // This reply has 86 after the FF bytes instead of 06, so the command 0 decoder finds no frame
    // start. It empties the four identity boxes, including the "stale" one, and does not replace
    // the stored identity.
    decodeChunk(hex("FF FF FF 86 80 00 0E 00 00 FE 27 07 05 05 01 01 00 00 AA BB CC 26"));
    for (QLineEdit *e : {form->Edit28, form->Edit29, form->Edit31, form->Edit32})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(form->HartIdentity == known);
    QCOMPARE(form->exchange->PendingReply, 0);

    form->Edit9->setText(QStringLiteral("6"));
    click(Button::Query3);
    // The command 3 sent next still uses the identity from the first reply.
    QVERIFY(form->Edit8->text().contains(QLatin1String("82 A6 06 12 34 56 03 00")));
}

void TestHartWindow::variablesReply_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("values");  // Edit25, Edit26, Edit27, Edit30
    QTest::addColumn<QList<int>>("units");    // ComboBox3, 31, 32, 33
    QTest::addColumn<QStringList>("unitTexts");

    // The rows show that the byte count gates only the second to fourth variables. A count of 2
    // still fills the primary value, 16 adds the second, and 26 fills all four. Boxes not filled
    // end up empty, and lists not reached keep index 1 (inhg).
    QTest::newRow("byte count 26") << hex(Command3Reply) << QStringList{"101.32499", "25", "50", "4"}
                                   << QList<int>{9, 12, 75, 76} << QStringList{"KPa", "℃", "%", "other"};
    QTest::newRow("byte count 16") << command3WithCount(16) << QStringList{"101.32499", "25", "", ""}
                                   << QList<int>{9, 12, 1, 1} << QStringList{"KPa", "℃", "inhg", "inhg"};
    QTest::newRow("byte count 2") << command3WithCount(2) << QStringList{"101.32499", "", "", ""}
                                  << QList<int>{9, 1, 1, 1} << QStringList{"KPa", "inhg", "inhg", "inhg"};
    // The chunk holds "FF 06" but no "FF 86", so the command 3 decoder finds no frame start and
    // writes no box or list.
    QTest::newRow("no frame start") << hex("FF FF 06 A6 06") << QStringList{"", "", "", ""} << QList<int>{1, 1, 1, 1}
                                    << QStringList{"inhg", "inhg", "inhg", "inhg"};
}

void TestHartWindow::variablesReply()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, values);
    QFETCH(QList<int>, units);
    QFETCH(QStringList, unitTexts);

    // The C locale is set so that the expected values use a point as the decimal separator.
    QLocale::setDefault(QLocale::c());
    kr::DropDownList *const lists[4] = {form->ComboBox3, form->ComboBox31, form->ComboBox32, form->ComboBox33};
    for (auto *list : lists)
        list->setItemIndex(1);
    prefill();
    click(Button::Query3);
    decodeChunk(chunk);

    QLineEdit *const edits[4] = {form->Edit25, form->Edit26, form->Edit27, form->Edit30};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(edits[i]->text(), values[i]);
        QCOMPARE(lists[i]->itemIndex(), units[i]);
        QCOMPARE(lists[i]->currentText(), unitTexts[i]);
    }
    QCOMPARE(form->exchange->PendingReply, 0);
    QVERIFY(!form->exchange->Timer3.enabled());
    // The command 3 decoder leaves the identity alone.
    QVERIFY(form->HartIdentity == kr::HartIdentity{});
}

void TestHartWindow::valueBoxBeforeUnitList()
{
    QLocale::setDefault(QLocale::c());
    QStringList seen;
    kr::DropDownList *const lists[4] = {form->ComboBox3, form->ComboBox31, form->ComboBox32, form->ComboBox33};
    QLineEdit *const edits[4] = {form->Edit25, form->Edit26, form->Edit27, form->Edit30};
    QObject watching; // ends the connections with this function
    for (int i = 0; i < 4; ++i)
        connect(lists[i], &QComboBox::currentIndexChanged, &watching, [&seen, edit = edits[i]] { seen << edit->text(); });
    click(Button::Query3);
    decodeChunk(hex(Command3Reply));
    QCOMPARE(seen, (QStringList{"101.32499", "25", "50", "4"}));
}

void TestHartWindow::valuesUseTheLocaleSeparator()
{
    // The German locale makes the decoder write a comma. The C locale is put back before the
    // checks, so a failing check does not leave German set for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    click(Button::Query3);
    decodeChunk(hex(Command3Reply));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(form->Edit25->text(), QStringLiteral("101,32499"));
    QCOMPARE(form->Edit26->text(), QStringLiteral("25"));
}

void TestHartWindow::frameStartAtTheEndOfRxBytes()
{
    click(Button::Query0);
    decodeChunk(hex(Command0Reply));
    const kr::HartIdentity known = form->HartIdentity;

    // Whole 404-byte chunks as TCP delivers them (the serial link would keep
    // only 255 bytes of text and the search would stop short of the end).
    auto decodeTcpChunk = [this](const QByteArray &chunk) {
        form->exchange->captureTcp(chunk);
        form->exchange->Timer2Timer();
    };

    // A frame start at 390: manufacturer, type and preamble count lie inside
    // RxBytes and are shown; the device ID would lie past its end.
    QByteArray chunk(kr::ExchangeMemory::RxSize, '\0');
    chunk.replace(390, 14, hex("FF 06 80 00 0E 00 00 FE 27 07 04 05 01 01"));
    click(Button::Query0);
    decodeTcpChunk(chunk);
    QCOMPARE(form->Edit28->text(), QStringLiteral("39"));
    QCOMPARE(form->Edit29->text(), QStringLiteral("7"));
    QCOMPARE(form->Edit31->text(), QStringLiteral("4"));
    QVERIFY(form->Edit32->text().isEmpty());
    // Only the parts of the identity that were shown change; the stored device ID stays at the one
    // from the first reply.
    QCOMPARE(form->HartIdentity.deviceId, known.deviceId);

    // The only frame start in its last two bytes: no field is inside.
    chunk.fill('\0');
    // Bytes 402 and 403 are the last two of RxBytes. Every field lies at least eight bytes past
    // the frame start, so none of them fits.
    chunk[402] = char(0xFF);
    chunk[403] = char(0x06);
    click(Button::Query0);
    form->Edit28->setText(QStringLiteral("stale"));
    decodeTcpChunk(chunk);
    QVERIFY(form->Edit28->text().isEmpty());
    QVERIFY(form->Edit32->text().isEmpty());

    // Command 3 at 386: the primary variable's unit code (p+15) is inside,
    // its value (p+16 to p+19) is not; the second variable lies outside.
    chunk.fill('\0');
    chunk.replace(386, 18, hex("FF 86 A6 06 12 34 56 03 1A 00 00 41 40 00 00 0C 42 C8"));
    form->ComboBox3->setItemIndex(4);
    form->ComboBox31->setItemIndex(5);
    click(Button::Query3);
    decodeTcpChunk(chunk);
    QVERIFY(form->Edit25->text().isEmpty());
    // The unit code 0C lies at 386+15 = 401, inside RxBytes, so ComboBox3 moves to 9. The value
    // would need 402 to 405, so Edit25 is left empty.
    QCOMPARE(form->ComboBox3->itemIndex(), 9); // code 12: KPa
    QVERIFY(form->Edit26->text().isEmpty());
    QCOMPARE(form->ComboBox31->itemIndex(), 5);

    // Two bytes earlier the primary value is inside as well.
    chunk.fill('\0');
    // With the frame starting at 384, the value lies at 400 to 403, the last four bytes of
    // RxBytes. They decode to 100.
    chunk.replace(384, 20, hex("FF 86 A6 06 12 34 56 03 1A 00 00 41 40 00 00 0C 42 C8 00 00"));
    form->ComboBox3->setItemIndex(4);
    click(Button::Query3);
    decodeTcpChunk(chunk);
    QCOMPARE(form->Edit25->text(), QStringLiteral("100"));
    QCOMPARE(form->ComboBox3->itemIndex(), 9);
    QVERIFY(form->Edit26->text().isEmpty());
    QCOMPARE(form->ComboBox31->itemIndex(), 5);
}

void TestHartWindow::realLinkCommand0ThenCommand3_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial") << false;
    QTest::newRow("tcp") << true;
}

void TestHartWindow::realLinkCommand0ThenCommand3()
{
    QFETCH(bool, tcp);
    PtyPair pty;
    LoopbackServer server;
    QVERIFY(pty.isValid());
    if (tcp) {
        // ComboBox2 index 1 selects the TCP client. The test waits until both the server has
        // accepted and the socket reports itself active, so that the first send is not lost.
        form->ComboBox2->setItemIndex(1);
        form->ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
        form->ClientSocket1->setPort(server.port());
        form->ClientSocket1->setActive(true);
        QVERIFY(server.waitForClient());
        QTRY_VERIFY(form->ClientSocket1->active());
    } else {
        form->ComboBox2->setItemIndex(0);
        form->Comm1->open({pty.slavePath(), 9600, 0});
        QVERIFY(form->Comm1->isOpen());
    }
    // request and answer hide which link is in use, so the steps below are the same for the serial
    // row and the TCP row.
    const auto request = [&](int size) { return tcp ? server.read(size) : pty.read(size); };
    const auto answer = [&](const QByteArray &bytes) { return tcp ? server.write(bytes) : pty.write(bytes); };

    form->ComboBox30->setItemIndex(2);
    form->Edit9->setText(QStringLiteral("5"));
    click(Button::Query0);
    const QByteArray command0 = hex("02 66 55 01 FFFFFFFFFF 02 80 00 00 82");
    // The request is read from the far end of the link, which shows that exactly the built frame
    // was sent.
    QCOMPARE(request(int(command0.size())), command0);

    // The instrument answers through the gateway; the capture's hold, then Timer2's 300 ms.
    QVERIFY(answer(hex(Command0Reply)));
    // The wait is up to 5000 ms for the capture's hold plus Timer2's 300 ms. Edit32 is the last
    // identity box checked, and the other boxes are then compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit32->text(), QStringLiteral("1193046"), 5000);
    QCOMPARE(form->Edit28->text(), QStringLiteral("38"));
    QCOMPARE(form->Memo10->toPlainText(), hexDump(hex(Command0Reply)));
    QCOMPARE(form->exchange->PendingReply, 0);

    click(Button::Query3);
    const QByteArray command3 = hex("02 66 55 01 FFFFFFFFFF 82 A6 06 12 34 56 03 00 51");
    // The command 3 request on the real link already carries the identity decoded from the reply
    // just received.
    QCOMPARE(request(int(command3.size())), command3);
    QCOMPARE(form->Edit8->text(), hexDump(command3));

    QLocale::setDefault(QLocale::c());
    QVERIFY(answer(hex(Command3Reply)));
    // Edit30 is the fourth and last variable, so once it reads "4" the other boxes and lists are
    // expected to be filled as well.
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit30->text(), QStringLiteral("4"), 5000);
    QCOMPARE(form->Edit25->text(), QStringLiteral("101.32499"));
    QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("KPa"));
    QCOMPARE(form->ComboBox33->itemIndex(), 76);

    // A typed frame goes out on the same link; its reply is only shown.
    form->Edit10->setText(QStringLiteral("02 80 00 00"));
    click(Button::Send);
    const QByteArray typed = hex("FFFFFFFFFF 02 80 00 00 82");
    QCOMPARE(request(int(typed.size())), typed);
    QVERIFY(answer(hex("FF FF 06 80")));
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("FF FF 06 80 "), 5000);
    // A typed reply is only shown in Memo10, so PendingReply keeps the typed code. Timer3 is off
    // and no message box was raised.
    QCOMPARE(form->exchange->PendingReply, kr::Reply::HartTyped);
    QVERIFY(!form->exchange->Timer3.enabled());
    QVERIFY(boxes->boxes.isEmpty());
}

QTEST_MAIN(TestHartWindow)
#include "test_hart_window.moc"
