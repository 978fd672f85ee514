/*
 * Sends each outgoing frame on the serial port or the TCP socket, as the selector says, and tracks
 * the one awaited reply. Each received chunk is held, copied into the working array's RxBytes and
 * into ReplyText, and then passed to dispatch. Dispatch turns PendingReply into signals: the
 * receive text, the channel-count characters, and whether Timer2 starts or stops. Timer3 is the
 * reply timeout and Timer2 the delay before a reply is announced ready. So PendingReply must be
 * set through one of the await calls before the reply arrives, and any chunk that arrives stops
 * Timer3.
 */
#include "exchangetracker.h"

#include "hexbytes.h"
#include "linkport.h"
#include "linktrace.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace kr {

// A pure table from the awaited code and link to what happens. Codes not listed, Reply::None among
// them, keep the defaults: the chunk is shown as text and no timer is touched. For example,
// Acknowledge over TCP gives TextWithoutFraming with stopTimer2.
DispatchAction dispatchFor(qint32 pendingReply, Link link)
{
    DispatchAction a;
    switch (pendingReply) {
    case Reply::ChannelCount:
        a.channelCount = true;
        break;
    case Reply::SystemParameters:
    case Reply::ChannelTypes1:
    case Reply::ChannelTypes2:
    case Reply::HartParameters:
        a.startTimer2 = true;
        break;
    case Reply::Acknowledge:
        // Over TCP the gateway's four characters of framing are dropped.
        a.display = link == Link::Tcp ? Display::TextWithoutFraming : Display::Text;
        a.stopTimer2 = true;
        break;
    case Reply::HartIdentity:
    case Reply::HartVariables:
        a.display = Display::Hex;
        a.startTimer2 = true;
        break;
    case Reply::HartTyped:
        a.display = Display::Hex;
        break;
    default:
        break;
    }
    return a;
}

ExchangeTracker::ExchangeTracker(std::unique_ptr<LinkPort> serial, std::unique_ptr<LinkPort> tcp,
                                 std::function<int()> linkSelectorIndex, QObject *parent)
    : QObject(parent), serial_(std::move(serial)), tcp_(std::move(tcp)), linkSelectorIndex_(std::move(linkSelectorIndex))
{
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer3.setObjectName(QStringLiteral("Timer3"));
    connect(&Timer2, &IntervalTimer::timeout, this, &ExchangeTracker::Timer2Timer);
    connect(&Timer3, &IntervalTimer::timeout, this, &ExchangeTracker::Timer3Timer);
    // Timers are wired before the links, so a delivery can never find Timer2 or Timer3
    // unconnected.
    bindLinks();
}

ExchangeTracker::~ExchangeTracker() = default;

void ExchangeTracker::bindLinks()
{
    // Dropping the old connections first means a repeated call still delivers each chunk to its
    // handler exactly once.
    disconnect(serial_.get(), &LinkPort::bytesArrived, this, nullptr);
    disconnect(tcp_.get(), &LinkPort::bytesArrived, this, nullptr);
    connect(serial_.get(), &LinkPort::bytesArrived, this,
            [this](const QByteArray &block) { Comm1ReceiveData(block, serial_->arrivalOfDelivery()); });
    connect(tcp_.get(), &LinkPort::bytesArrived, this, [this](const QByteArray &first) { ClientSocket1Read(first); });
}

void ExchangeTracker::WriteToLink(const QByteArray &frame)
{
    if (linkSelectorIndex() == 0)
        writeSerial(frame);
    else
        writeTcp(frame);
}

void ExchangeTracker::writeSerial(const QByteArray &frame)
{
    // Caps a serial write at 65535 bytes; shorter frames go out whole.
    const QByteArray block = frame.left(0xFFFF);
    // Only a write that reports success is traced.
    if (serial_->write(block) && trace_)
        trace_->record(QStringLiteral("serial"), TraceDirection::Sent, block);
}

void ExchangeTracker::writeTcp(const QByteArray &frame)
{
    // Only a connected socket sends; a failed send throws before the record.
    if (tcp_->write(frame) && trace_)
        trace_->record(QStringLiteral("tcp"), TraceDirection::Sent, frame);
}

void ExchangeTracker::AwaitReply(qint32 code, qint32 notice)
{
    PendingReply = code;
    TimeoutNotice = notice;
    // Overrides the 1000 ms interval Timer3 was built with; the interval stays at 3000 ms for
    // later arming.
    Timer3.setInterval(ReplyTimeoutMs);
    Timer3.setEnabled(true);
}

void ExchangeTracker::awaitReplyKeepingInterval(qint32 code, qint32 notice)
{
    PendingReply = code;
    TimeoutNotice = notice;
    // Re-arms with whatever interval was set last: 1000 ms until AwaitReply has run once, 3000 ms
    // after.
    Timer3.setEnabled(true);
}

void ExchangeTracker::awaitReplyWithoutTimer(qint32 code)
{
    PendingReply = code;
}

void ExchangeTracker::stopTimers()
{
    Timer2.setEnabled(false);
    Timer3.setEnabled(false);
}

void ExchangeTracker::mirrorIdentity(const std::array<std::uint8_t, 3> &deviceId, std::uint8_t deviceType)
{
    for (int i = 0; i < 3; ++i)
        memory.bytes[size_t(ExchangeMemory::DeviceIdOffset + i)] = deviceId[size_t(i)];
    memory.bytes[ExchangeMemory::DeviceTypeOffset] = deviceType;
}

QByteArray ExchangeTracker::placeFrame(const QByteArray &frame)
{
    // A 600-byte frame copies and returns only its first 504 bytes.
    const int n = int(std::min<qsizetype>(frame.size(), ExchangeMemory::FrameSize));
    std::memcpy(memory.frameBuffer(), frame.constData(), size_t(n));
    return QByteArray(reinterpret_cast<const char *>(memory.frameBuffer()), n);
}

int ExchangeTracker::rxLength() const
{
    // A serial ReplyText is at most 255 bytes, so serially this never reaches the 404 cap.
    return int(std::min<qsizetype>(ReplyText.size(), ExchangeMemory::RxSize));
}

static QString textUpToZero(const QByteArray &bytes)
{
    // Latin-1 maps each byte to one character, and a reply is cut at its first zero byte.
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

QString ExchangeTracker::receivedText() const
{
    return textUpToZero(ReplyText);
}

QString ExchangeTracker::receivedHex() const
{
    return HexDump(memory.rxBytes(), rxLength());
}

void ExchangeTracker::captureSerial(const QByteArray &block)
{
    // Bytes of RxBytes past n keep whatever an earlier chunk left there.
    const int n = int(std::min<qsizetype>(block.size(), ExchangeMemory::RxSize));
    std::memcpy(memory.rxBytes(), block.constData(), size_t(n));
    ReplyText = block.left(SerialReplyTextMax);
}

void ExchangeTracker::captureTcp(const QByteArray &text)
{
    // Unlike the serial case, ReplyText keeps the whole TCP chunk, with no length limit.
    ReplyText = text;
    const int n = int(std::min<qsizetype>(text.size(), ExchangeMemory::RxSize));
    std::memcpy(memory.rxBytes(), text.constData(), size_t(n));
}

void ExchangeTracker::Comm1ReceiveData(const QByteArray &block, std::chrono::steady_clock::time_point arrived)
{
    if (trace_) {
        // The trace stamp is moved back by the time the block waited, so it shows when the block
        // arrived.
        const auto waited = std::chrono::steady_clock::now() - arrived;
        trace_->record(QStringLiteral("serial"), TraceDirection::Received, block,
                       QDateTime::currentDateTime().addMSecs(
                           -std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    }
    // A plain sleep: nothing else is handled meanwhile.
    std::this_thread::sleep_until(arrived + std::chrono::milliseconds(SerialHoldMs));
    // If 300 ms have already passed since arrival, sleep_until returns at once and the capture
    // follows without delay.
    captureSerial(block);
    dispatch(Link::Serial);
}

void ExchangeTracker::ClientSocket1Read(const QByteArray &first)
{
    // Read only for the trace: the clock costs a time-zone lookup.
    const QDateTime notified = trace_ ? QDateTime::currentDateTime() : QDateTime();
    // Blocks the thread for the whole hold.
    QThread::msleep(TcpHoldMs);
    const QByteArray chunk = first + tcp_->takeWaiting();
    // Stamped when its first bytes were announced; it holds what came
    // during the hold as well.
    if (trace_ && !chunk.isEmpty())
        trace_->record(QStringLiteral("tcp"), TraceDirection::Received, chunk, notified);
    captureTcp(chunk);
    // The chunk is captured whatever the selector says, but it is dispatched only when the index
    // is exactly 1.
    if (linkSelectorIndex() != 1)
        return;
    dispatch(Link::Tcp);
}

void ExchangeTracker::dispatch(Link link)
{
    const DispatchAction a = dispatchFor(PendingReply, link);
    if (a.channelCount) {
        // Serial reads characters 9 and 10 of ReplyText; TCP reads offsets 8
        // and 9 of RxBytes, which for a short reply still hold earlier bytes.
        if (link == Link::Serial)
            emit channelCountReply(ReplyText.mid(8, 2));
        else
            emit channelCountReply(QByteArray(reinterpret_cast<const char *>(memory.rxBytes()) + 8, 2));
    }
    switch (a.display) {
    case Display::Text:
        emit received(receivedText());
        break;
    case Display::TextWithoutFraming:
        emit received(ReplyText.size() > 4 ? textUpToZero(ReplyText.mid(4)) : QString());
        break;
    case Display::Hex:
        emit received(receivedHex());
        break;
    }
    // Any chunk ends the timeout, even one that dispatchFor maps to nothing.
    Timer3.setEnabled(false);
    // dispatchFor never sets both flags, so their order does not matter.
    if (a.startTimer2)
        Timer2.setEnabled(true);
    if (a.stopTimer2)
        Timer2.setEnabled(false);
}

void ExchangeTracker::Timer2Timer()
{
    // Disabling first makes every arming of Timer2 fire once.
    Timer2.setEnabled(false);
    const qint32 code = PendingReply;
    switch (code) {
    case Reply::HartIdentity:
    case Reply::HartVariables:
        PendingReply = Reply::None;
        Timer3.setEnabled(false);
        emit replyReady(code);
        break;
    case Reply::SystemParameters:
    case Reply::ChannelTypes1:
    case Reply::ChannelTypes2:
        PendingReply = Reply::None;
        TimeoutNotice = Notice::None;
        emit replyReady(code);
        break;
    // PendingReply stays HartParameters, so each later chunk starts Timer2 again and is announced
    // again.
    case Reply::HartParameters:
        emit replyReady(code);
        break;
    default:
        break;
    }
}

void ExchangeTracker::Timer3Timer()
{
    // Stopped before anything is shown: one arming gives at most one notice.
    Timer3.setEnabled(false);
    // Notice::None and Notice::Silent both end the wait without a signal.
    if (TimeoutNotice == Notice::ConnectionTimeout || TimeoutNotice == Notice::Bang)
        emit timedOut(TimeoutNotice);
}

} // namespace kr
