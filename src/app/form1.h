#pragma once
// The program's one window. Every control is a public member named as in the
// window's design, and every control's objectName is that same name, so that
// handlers, tests and outside checks find it. The handlers are grouped in
// files by what they drive: window behaviour, links, exchange, gateway
// commands and replies, HART commands and replies.
#include "dropdownlist.h"
#include "exchangetracker.h"
#include "clientsocket.h"
#include "hartidentity.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QTabWidget;
class QPlainTextEdit;

namespace kr {
class SerialPort;
class ClientSocket;
class LogoPicture;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- controls ----
    kr::LogoPicture *Image1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet3 = nullptr, *TabSheet5 = nullptr;
    QPlainTextEdit *Memo10 = nullptr;
    QGroupBox *factoryGroup = nullptr; // the factory identification group has no name
    QLabel *Label41 = nullptr, *Label9 = nullptr, *Label40 = nullptr, *Label60 = nullptr;
    QLabel *Label4 = nullptr, *Label14 = nullptr, *Label26 = nullptr, *Label25 = nullptr;
    QLabel *Label5 = nullptr, *Label7 = nullptr, *Label146 = nullptr, *Label2 = nullptr;
    QLabel *Label54 = nullptr, *Label56 = nullptr, *Label11 = nullptr, *Label13 = nullptr;
    QLabel *Label10 = nullptr, *Label16 = nullptr, *Label53 = nullptr, *Label72 = nullptr;
    QLabel *Label12 = nullptr, *Label15 = nullptr, *Label17 = nullptr, *Label18 = nullptr;
    QLabel *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr, *Label22 = nullptr;
    QLabel *Label32 = nullptr, *Label31 = nullptr, *Label30 = nullptr, *Label29 = nullptr;
    QLabel *Label28 = nullptr, *Label27 = nullptr, *Label24 = nullptr, *Label23 = nullptr;
    QLabel *Label52 = nullptr, *Label51 = nullptr, *Label37 = nullptr, *Label36 = nullptr;
    QLabel *Label35 = nullptr, *Label34 = nullptr, *Label33 = nullptr, *Label8 = nullptr;
    QLabel *Label70 = nullptr, *Label69 = nullptr, *Label68 = nullptr, *Label71 = nullptr;
    QLabel *Label73 = nullptr, *Label67 = nullptr, *Label66 = nullptr, *Label65 = nullptr;
    QLabel *Label59 = nullptr, *Label62 = nullptr, *Label38 = nullptr, *Label63 = nullptr;
    QLabel *Label64 = nullptr, *Label48 = nullptr, *Label58 = nullptr, *Label1 = nullptr;
    QLabel *Label49 = nullptr, *Label39 = nullptr, *Label46 = nullptr, *Label45 = nullptr;
    QLabel *Label47 = nullptr, *Label44 = nullptr, *Label43 = nullptr, *Label42 = nullptr;
    QLabel *Label78 = nullptr, *Label55 = nullptr, *Label50 = nullptr, *Label79 = nullptr;
    QLabel *Label80 = nullptr, *Label57 = nullptr, *Label3 = nullptr, *Label61 = nullptr;
    QLineEdit *Edit8 = nullptr, *Edit2 = nullptr, *Edit34 = nullptr, *Edit14 = nullptr;
    QLineEdit *PCBSN = nullptr, *Edit1 = nullptr, *Edit9 = nullptr, *Edit28 = nullptr;
    QLineEdit *Edit29 = nullptr, *Edit31 = nullptr, *Edit32 = nullptr, *Edit25 = nullptr;
    QLineEdit *Edit26 = nullptr, *Edit27 = nullptr, *Edit30 = nullptr, *Edit10 = nullptr;
    kr::DropDownList *ComboBox2 = nullptr, *SPREALCOM = nullptr, *ComboBox11 = nullptr, *ComboBox10 = nullptr;
    kr::DropDownList *ComboBox8 = nullptr, *ComboBox9 = nullptr, *ComboBox1 = nullptr, *MODEL = nullptr;
    kr::DropDownList *JIANZHI = nullptr, *ComboBox41 = nullptr, *ComboBox16 = nullptr, *ComboBox17 = nullptr;
    kr::DropDownList *ComboBox34 = nullptr, *ComboBox18 = nullptr, *ComboBox30 = nullptr, *ComboBox42 = nullptr;
    kr::DropDownList *ComboBox3 = nullptr, *ComboBox31 = nullptr, *ComboBox32 = nullptr, *ComboBox33 = nullptr;
    QPushButton *Button26 = nullptr, *Button6 = nullptr, *Button30 = nullptr, *Button1 = nullptr;
    QPushButton *Button8 = nullptr, *Button11 = nullptr, *Button14 = nullptr, *Button29 = nullptr;
    QPushButton *Button9 = nullptr, *Button24 = nullptr, *Button23 = nullptr, *Button5 = nullptr;
    QPushButton *Button3 = nullptr, *Button12 = nullptr, *Button4 = nullptr, *Button53 = nullptr;
    QPushButton *Button10 = nullptr, *Button31 = nullptr, *Button2 = nullptr, *Button7 = nullptr;
    QPushButton *Button16 = nullptr, *Button20 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox4 = nullptr, *GroupBox6 = nullptr, *GroupBox18 = nullptr;
    QGroupBox *GroupBox2 = nullptr, *GroupBox5 = nullptr, *GroupBox7 = nullptr, *GroupBox9 = nullptr;
    QGroupBox *GroupBox11 = nullptr, *GroupBox3 = nullptr, *GroupBox17 = nullptr, *GroupBox8 = nullptr;
    QGroupBox *GroupBox10 = nullptr;
    std::array<kr::DropDownList *, 32> Biao{}; // Biao[0] is Biao1

    // ---- non-visual parts ----
    kr::SerialPort *Comm1 = nullptr;
    kr::ClientSocket *ClientSocket1 = nullptr;
    kr::ExchangeTracker *exchange = nullptr; // PendingReply, TimeoutNotice, the working array, Timer2, Timer3
    bool PortOpen = false;

    // ---- window behaviour ----
    void FormCreate();
    void ComboBox2Change();
    void PageControl1Change();
    void Button14Click();

    // ---- links ----
    // The port list: "COM1" to "COM12", then the serial devices found under
    // deviceRoot (USB adapters and serial/by-id names), found again each time
    // the list opens.
    static constexpr int FixedPortCount = 12;
    static constexpr int MaxPortsShown = 32; // rows of the open list before it scrolls
    QString deviceRoot = QStringLiteral("/dev");
    void refreshPortList();
    void Button1Click();
    void Button8Click();
    void Button11Click();
    void ClientSocket1Connecting();
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Error(kr::SocketErrorEvent event, int &errorCode);

    // ---- exchange ----
    void Comm1ReceiveData(const QByteArray &block);
    void ClientSocket1Read();
    void Timer2Timer();
    void Timer3Timer();
    void Button26Click();

    // ---- gateway commands ----
    void Button6Click();
    void Button23Click();
    void Button5Click();
    void Button12Click();
    void Button31Click();
    void Button29Click();
    void Button9Click();
    void Button24Click();
    void Button3Click();
    void Button4Click();
    void Button10Click();
    void Button2Click();
    void Button30Click();
    void Button53Click();

    // ---- HART commands ----
    void Button7Click();
    void Button16Click();
    void Button20Click();

    // ---- what the exchange tracker reports ----
    int linkSelectorIndex() const;
    void showReceived(const QString &text);
    void applyChannelCount(const QByteArray &characters9and10);
    void decodeReply(qint32 replyCode); // the decoder for a reply Timer2 found ready
    void showTimeoutNotice(qint32 notice);
    void decodeHartIdentity();
    void decodeHartVariables();
    void decodeSystemParameters();
    void decodeChannelTypes(int group);
    void decodeHartParameters();

    // The instrument last identified by HART command 0; its device ID and
    // device type are mirrored into bytes 0-2 and 6 of the working array.
    kr::HartIdentity HartIdentity;
    void setHartIdentity(const kr::HartIdentity &identity);

private:
    void createControls();   // form1_layout.cpp
    void bindEvents();       // form1_events.cpp
public:
    enum class SendLink { Selected, Serial, SerialAt0TcpAt1 };
    // The middle of every command's send steps: places the frame in
    // FrameBuffer, shows it in Edit8 (as text, or as HexDump when showHex)
    // and writes it on the link. The caller empties Edit8 and Memo10 before
    // and awaits the reply after, as each command requires.
    void placeShowAndWrite(const QByteArray &frame, bool showHex, SendLink link);
};

// The process's one window, set by its constructor.
extern TForm1 *Form1;
