#pragma once
// Request and reply bookkeeping: at most one awaited reply, named by
// PendingReply; what the operator is told when it does not come, named by
// TimeoutNotice. Every received chunk is captured into RxBytes and ReplyText,
// shown according to PendingReply and, for replies that carry values, handed
// to the decoders by Timer2 300 ms later.
#include "exchangememory.h"
#include "intervaltimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>

namespace kr {

class SerialPort;
class ClientSocket;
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

// What the tracker needs from the window.
class ExchangeView {
public:
    virtual ~ExchangeView() = default;
    virtual int linkSelectorIndex() const = 0;
    virtual void showReceived(const QString &text) = 0;
    // The channel-count rule on characters 9 and 10 of the reply (may be
    // shorter than two characters when the reply is).
    virtual void applyChannelCount(const QByteArray &characters9and10) = 0;
    virtual void decodeHartIdentity() = 0;
    virtual void decodeHartVariables() = 0;
    virtual void decodeSystemParameters() = 0;
    virtual void decodeChannelTypes(int group) = 0;
    virtual void decodeHartParameters() = 0;
};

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

    ExchangeTracker(SerialPort &serial, ClientSocket &socket, ExchangeView &view, QObject *parent = nullptr);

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

    // Copies the frame into FrameBuffer and returns its bytes as sent.
    // The frame must fit FrameBuffer (504 bytes).
    QByteArray placeFrame(const QByteArray &frame);

    // The text of the receive box for the last capture.
    QString receivedText() const;
    QString receivedHex() const;

    // The serial block is read 300 ms after it arrived: the hold counts from
    // its arrival, so a block that waited behind others is not held again,
    // and a stream of blocks cannot pile up behind the holds.
    void Comm1ReceiveData(const QByteArray &block, std::chrono::steady_clock::time_point arrived);
    void ClientSocket1Read();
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

private:
    void dispatch(Link link);

    SerialPort &serial_;
    ClientSocket &socket_;
    ExchangeView &view_;
    LinkTrace *trace_ = nullptr;
};

} // namespace kr
