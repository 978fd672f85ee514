#include "form1.h"

#include "clientsocket.h"
#include "linkport.h"
#include "messagebox.h"
#include "serialport.h"

#include <QFont>

TForm1 *Form1 = nullptr;

namespace {

// The design's fonts are Windows fonts; Liberation Sans has Arial's metrics
// and keeps the design geometry.
void substituteDesignFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *family : {"MS Sans Serif", "Segoe UI", "Arial", "Tahoma"})
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    substituteDesignFonts();
    kr::installMessageBoxes();
    Comm1 = new kr::SerialPort(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    ClientSocket1 = new kr::ClientSocket(this);
    ClientSocket1->setObjectName(QStringLiteral("ClientSocket1"));
    // Every exchange goes through the session core's link ports, wrapped
    // around the window's own components, which its buttons open and close.
    exchange = new kr::ExchangeTracker(std::make_unique<kr::SerialLinkPort>(*Comm1),
                                       std::make_unique<kr::TcpLinkPort>(*ClientSocket1),
                                       [this] { return linkSelectorIndex(); }, this);
    createControls();
    bindEvents();
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}
