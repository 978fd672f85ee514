// Binds every event source of the window to its handler. Each handler runs
// inside the guard: an error raised in it ends it and shows the error box.
#include "form1.h"

#include "clientsocket.h"
#include "guard.h"
#include "messages.h"
#include "serialport.h"

#include <QPushButton>
#include <QTabWidget>

void TForm1::bindEvents()
{
    using Handler = void (TForm1::*)();
    const std::pair<QPushButton *, Handler> clicks[] = {
        {Button1, &TForm1::Button1Click},   {Button2, &TForm1::Button2Click},   {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click},   {Button5, &TForm1::Button5Click},   {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click},   {Button8, &TForm1::Button8Click},   {Button9, &TForm1::Button9Click},
        {Button10, &TForm1::Button10Click}, {Button11, &TForm1::Button11Click}, {Button12, &TForm1::Button12Click},
        {Button14, &TForm1::Button14Click}, {Button16, &TForm1::Button16Click}, {Button20, &TForm1::Button20Click},
        {Button23, &TForm1::Button23Click}, {Button24, &TForm1::Button24Click}, {Button26, &TForm1::Button26Click},
        {Button29, &TForm1::Button29Click}, {Button30, &TForm1::Button30Click}, {Button31, &TForm1::Button31Click},
        {Button53, &TForm1::Button53Click},
    };
    for (const auto &[button, handler] : clicks) {
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { kr::runGuarded([&] { (this->*handler)(); }); });
    }
    connect(ComboBox2, &kr::DropDownList::changedByOperator, this, [this] { kr::runGuarded([&] { ComboBox2Change(); }); });
    connect(SPREALCOM, &kr::DropDownList::aboutToShowPopup, this, [this] { kr::runGuarded([&] { refreshPortList(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { kr::runGuarded([&] { PageControl1Change(); }); });

    connect(ClientSocket1, &kr::ClientSocket::connecting, this, [this] { kr::runGuarded([&] { ClientSocket1Connecting(); }); });
    connect(ClientSocket1, &kr::ClientSocket::connected, this, [this] { kr::runGuarded([&] { ClientSocket1Connect(); }); });
    connect(ClientSocket1, &kr::ClientSocket::disconnected, this, [this] { kr::runGuarded([&] { ClientSocket1Disconnect(); }); });
    // Direct connection: the socket reads errorCode back after the handler.
    connect(ClientSocket1, &kr::ClientSocket::error, this,
            [this](kr::SocketErrorEvent event, int *errorCode) { kr::runGuarded([&] { ClientSocket1Error(event, *errorCode); }); },
            Qt::DirectConnection);
    // A failure the socket found from the event loop, with no handler to
    // throw to, is shown in the error box.
    connect(ClientSocket1, &kr::ClientSocket::failed, this, [](const kr::LinkError &e) {
        kr::showErrorBox(e.kind == kr::LinkError::Kind::ConnectFailed
                             ? QStringLiteral("Asynchronous socket error %1").arg(e.systemCode)
                             : e.text);
    });

    // Received bytes reach the tracker through its links; what it finds
    // comes back here, each handler inside the guard.
    connect(exchange, &kr::ExchangeTracker::received, this,
            [this](const QString &text) { kr::runGuarded([&] { showReceived(text); }); });
    connect(exchange, &kr::ExchangeTracker::channelCountReply, this,
            [this](const QByteArray &characters) { kr::runGuarded([&] { applyChannelCount(characters); }); });
    connect(exchange, &kr::ExchangeTracker::replyReady, this,
            [this](qint32 code) { kr::runGuarded([&] { decodeReply(code); }); });
    connect(exchange, &kr::ExchangeTracker::timedOut, this,
            [this](qint32 notice) { kr::runGuarded([&] { showTimeoutNotice(notice); }); });
}
