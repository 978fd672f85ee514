#pragma once
// The commands that read: channels, system, types, hart-params, identify,
// read, scan, hart.
#include "options.h"
#include "sessionfailure.h"

#include <functional>

namespace kr::cli {

class Session;
// Opens the link on first use: a command checks its arguments first, so a
// wrong command line sends nothing.
using Connect = std::function<Session &()>;

int runChannels(const Options &o, const Connect &connect);
int runSystem(const Options &o, const Connect &connect);
int runTypes(const Options &o, const Connect &connect);
int runHartParams(const Options &o, const Connect &connect);
int runIdentify(const Options &o, const Connect &connect);
int runRead(const Options &o, const Connect &connect);
int runScan(const Options &o, const Connect &connect);
int runHart(const Options &o, const Connect &connect);

// A usage failure naming the gateway's channel count when it lacks the channel.
void requireChannel(Session &s, int channel);
// Checks a command's argument count before anything is sent.
void requireArguments(const Options &o, int count, const char *synopsis);
// Checks that the HART request with this overhead fits the frame buffer.
void requirePreamblesFit(const Options &o, int overhead);

// Every gateway has channels 1 to 8. A request to a higher channel that
// fails may have gone to a channel the gateway lacks: that is then said
// instead, which is what the engineer needs to know.
template <class Work>
auto onChannel(Session &s, int channel, Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const kr::SessionFailure &f) {
        if (channel <= 8 || f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted)
            throw;
        requireChannel(s, channel);
        throw;
    }
}

} // namespace kr::cli
