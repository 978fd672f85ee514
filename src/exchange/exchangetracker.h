#pragma once
// The window's exchange policy over the session core's links: at most one
// awaited reply, named by PendingReply; what the operator is told when it
// does not come, named by TimeoutNotice. Every received chunk is held (300 ms
// serial, 500 ms TCP), captured into RxBytes and ReplyText, shown according
// to PendingReply and, for replies that carry values, announced as ready by
// Timer2 300 ms later. Everything goes up by signal; nothing here shows a
// box or knows a widget.
#include "exchangememory.h"
#include "intervaltimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kr {

class LinkPort;
class LinkTrace;

// Codes of PendingReply.
namespace Reply {
constexpr qint32 None = 0;
constexpr qint32 HartIdentity = 100;
constexpr qint32 HartVariables = 103;
constexpr qint32 HartTyped = 104;
constexpr qint32 Acknowledge = 200;
constexpr qint32 ChannelCount = 201;
constexpr qint32 SystemParameters = 202;
constexpr qint32 ChannelTypes1 = 203;
constexpr qint32 ChannelTypes2 = 204;
constexpr qint32 HartParameters = 301;
} // namespace Reply

// Values of TimeoutNotice.
namespace Notice {
constexpr qint32 None = 0;
constexpr qint32 ConnectionTimeout = 1; // "Connection timeout!"
constexpr qint32 Bang = 2;              // "!"
constexpr qint32 Silent = 3;
} // namespace Notice

enum class Link { Serial, Tcp };

// What the receive handlers do with a chunk, per PendingReply and link.
enum class Display { Text, Hex, TextWithoutFraming };
struct DispatchAction {
    bool channelCount = false;
    Display display = Display::Text;
    bool startTimer2 = false;
    bool stopTimer2 = false;
};
DispatchAction dispatchFor(qint32 pendingReply, Link link);

class ExchangeTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int SerialHoldMs = 300;
    static constexpr int TcpHoldMs = 500;
    static constexpr int ReplyTimeoutMs = 3000;
    static constexpr int SerialReplyTextMax = 255;

    // The tracker owns the two links it exchanges over (the window's serial
    // port and client socket, each wrapped in a LinkPort) and its timers.
    // linkSelectorIndex tells which link the operator has chosen: index 0
    // the serial port, any other TCP.
    ExchangeTracker(std::unique_ptr<LinkPort> serial, std::unique_ptr<LinkPort> tcp,
                    std::function<int()> linkSelectorIndex, QObject *parent = nullptr);
    ~ExchangeTracker() override;

    // The state below is the tracker's; the window reads it, tests may set
    // it up. The window changes it only through the calls further down.
    qint32 PendingReply = 0;
    qint32 TimeoutNotice = 0;
    ExchangeMemory memory;
    QByteArray ReplyText;

    IntervalTimer Timer2{300};
    IntervalTimer Timer3{1000};

    // Writes the frame on the link that the selector names: index 0 the
    // serial port, any other index TCP. The result of the write is ignored.
    void WriteToLink(const QByteArray &frame);
    void writeSerial(const QByteArray &frame);
    void writeTcp(const QByteArray &frame);

    // Records the awaited reply and arms Timer3 for 3000 ms.
    void AwaitReply(qint32 code, qint32 notice);
    // The same without touching Timer3's interval (HART commands).
    void awaitReplyKeepingInterval(qint32 code, qint32 notice);
    // Records the awaited reply and leaves Timer3 and the notice as they are.
    void awaitReplyWithoutTimer(qint32 code);
    // Stops both timers: nothing is awaited any more.
    void stopTimers();

    // Copies the frame into FrameBuffer and returns its bytes as sent.
    // The frame must fit FrameBuffer (504 bytes).
    QByteArray placeFrame(const QByteArray &frame);
    // The identified instrument's device ID and type, mirrored into the
    // working array where the requests built from it read them.
    void mirrorIdentity(const std::array<std::uint8_t, 3> &deviceId, std::uint8_t deviceType);

    // The text of the receive box for the last capture.
    QString receivedText() const;
    QString receivedHex() const;

    // The serial block is read 300 ms after it arrived: the hold counts from
    // its arrival, so a block that waited behind others is not held again,
    // and a stream of blocks cannot pile up behind the holds.
    void Comm1ReceiveData(const QByteArray &block, std::chrono::steady_clock::time_point arrived);
    // The TCP read: 500 ms after the first bytes were announced, everything
    // that has come is taken at once (first: what was already delivered).
    void ClientSocket1Read(const QByteArray &first = QByteArray());
    void Timer2Timer();
    void Timer3Timer();

    // Capture without the fixed hold, for the handlers above and for tests.
    void captureSerial(const QByteArray &block);
    void captureTcp(const QByteArray &text);

    // Length in effect for the decoders: ReplyText's, capped at RxBytes.
    int rxLength() const;

    // Every frame written and every chunk received goes to the trace as well,
    // while one is set (null: none). The trace must outlive the tracker.
    void setTrace(LinkTrace *trace) { trace_ = trace; }

    LinkPort &serialLink() { return *serial_; }
    LinkPort &tcpLink() { return *tcp_; }
    // Connects the links' deliveries to the receive handlers (done on
    // construction; again after a test has taken them over).
    void bindLinks();

signals:
    // The receive box's new text.
    void received(const QString &text);
    // Characters 9 and 10 of a reply to the channel-count query (shorter
    // when the reply is).
    void channelCountReply(const QByteArray &characters9and10);
    // Timer2 found the awaited reply ready to decode (Reply codes).
    void replyReady(qint32 code);
    // Timer3 ran out before the reply came, with the notice it was armed with.
    void timedOut(qint32 notice);

private:
    void dispatch(Link link);
    int linkSelectorIndex() const { return linkSelectorIndex_ ? linkSelectorIndex_() : 0; }

    std::unique_ptr<LinkPort> serial_;
    std::unique_ptr<LinkPort> tcp_;
    std::function<int()> linkSelectorIndex_;
    LinkTrace *trace_ = nullptr;
};

} // namespace kr
