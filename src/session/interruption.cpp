/*
 * Routes SIGINT, SIGTERM and SIGHUP through a pipe. The handler keeps the first signal's number
 * and writes one byte. A notifier on the read end drains the pipe on the event loop and emits
 * interrupted() with that number. The pipe is made once and kept for later instances.
 */
#include "interruption.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kr {

namespace {

int wakePipe[2] = {-1, -1};
std::atomic<int> arrived{0};
Interruption *installed = nullptr;
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onSignal(int number)
{
    int expected = 0;
    // Later signals still wake the notifier, but interrupted() keeps reporting the first one.
    arrived.compare_exchange_strong(expected, number); // the first one counts
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
}

} // namespace

Interruption::Interruption(QObject *parent) : QObject(parent)
{
    installed = this;
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        emit interrupted(arrived.load());
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : handled)
        sigaction(s, &action, nullptr);
}

Interruption::~Interruption()
{
    if (installed == this)
        installed = nullptr;
    // Restores the default action, so a later signal ends the program.
    for (int s : handled)
        std::signal(s, SIG_DFL);
}

Interruption *Interruption::current()
{
    return installed;
}

int Interruption::pending()
{
    return arrived.load();
}

} // namespace kr
