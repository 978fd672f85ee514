#pragma once
// Shared by the fault and load tests.
//
// QuickReceive takes the place of the window's two receive handlers for as
// long as it lives: every block from the serial port and every read from the
// socket is captured by the tracker (captureSerial / captureTcp), shown, and
// handed to the decoder that PendingReply names (the window's own
// Timer2Timer) at once. Only the fixed holds of the real handlers (300 ms
// serial, 500 ms TCP per block) and the 300 ms of Timer2 are left out, so
// that thousands of blocks pass in seconds. When it goes, the window's own
// handlers are wired again, as the window wires them.
//
// ProcessFigures reads the process's resident memory, open descriptors and
// threads from /proc/self.
#include "clientsocket.h"
#include "exchangetracker.h"
#include "linkport.h"
#include "form1.h"
#include "guard.h"
#include "serialport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QObject>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_UNDER_ASAN 1
#endif
#endif

// AddressSanitizer keeps freed memory in quarantine (up to 256 MB), so the
// resident size says nothing about leaks there; LeakSanitizer checks them.
constexpr bool residentMemoryIsMeaningful =
#ifdef KR_UNDER_ASAN
    false;
#else
    true;
#endif

struct ProcessFigures {
    qint64 residentKb = 0;
    int descriptors = 0;
    int threads = 0;

    static ProcessFigures now()
    {
        ProcessFigures f;
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = statm.readAll().split(' ');
            if (fields.size() > 1)
                f.residentKb = fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
        }
        f.descriptors = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("Threads:"))
                    f.threads = line.mid(8).trimmed().toInt();
        }
        return f;
    }
};

class QuickReceive : public QObject {
public:
    explicit QuickReceive(TForm1 &form) : form_(form)
    {
        kr::ExchangeTracker &x = *form.exchange;
        disconnect(&x.serialLink(), &kr::LinkPort::bytesArrived, &x, nullptr);
        disconnect(&x.tcpLink(), &kr::LinkPort::bytesArrived, &x, nullptr);
        connect(&x.serialLink(), &kr::LinkPort::bytesArrived, this, [this](const QByteArray &block) {
            kr::runGuarded([&] {
                form_.exchange->captureSerial(block);
                count(block);
                handOver(kr::Link::Serial);
            });
        });
        connect(&x.tcpLink(), &kr::LinkPort::bytesArrived, this, [this](const QByteArray &text) {
            kr::runGuarded([&] {
                form_.exchange->captureTcp(text);
                count(text);
                handOver(kr::Link::Tcp);
            });
        });
    }

    ~QuickReceive() override
    {
        disconnect(&form_.exchange->serialLink(), nullptr, this, nullptr);
        disconnect(&form_.exchange->tcpLink(), nullptr, this, nullptr);
        form_.exchange->bindLinks();
    }

    int chunks = 0;
    qint64 bytes = 0;
    // Of everything received, in order: shows that nothing was lost or changed.
    QByteArray digest() const { return hash_.result(); }

private:
    void count(const QByteArray &chunk)
    {
        ++chunks;
        bytes += chunk.size();
        hash_.addData(chunk);
    }

    // What the receive handler and then Timer2 would do with the capture.
    void handOver(kr::Link link)
    {
        kr::ExchangeTracker &x = *form_.exchange;
        if (x.PendingReply == kr::Reply::ChannelCount)
            form_.applyChannelCount(link == kr::Link::Serial
                                        ? x.ReplyText.mid(8, 2)
                                        : QByteArray(reinterpret_cast<const char *>(x.memory.rxBytes()) + 8, 2));
        const kr::DispatchAction a = kr::dispatchFor(x.PendingReply, link);
        form_.showReceived(a.display == kr::Display::Hex ? x.receivedHex() : x.receivedText());
        x.Timer3.setEnabled(false);
        x.Timer2.setEnabled(false);
        if (a.startTimer2)
            form_.Timer2Timer();
    }

    TForm1 &form_;
    QCryptographicHash hash_{QCryptographicHash::Sha1};
};
