#pragma once
// Any universal command's reply decoded by its command number: for a face
// that shows whatever an instrument answered (a typed frame, a trace), and
// for the fuzz target that drives every decoder. The universal revision
// matters to commands 0 (read from the reply itself) and 48; pass 0 when it
// is not known (HART 5's lengths and names apply).
//
// A command this file does not decode gives known == false and no value.
#include "hartadditionalstatus.h"
#include "hartdevicereplies.h"
#include "hartdynamicvariables.h"
#include "hartinstrumentidentity.h"
#include "hartprocessreplies.h"
#include "hartreplydata.h"
#include "harttextcommands.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <variant>

namespace kr {

using HartUniversalValue =
    std::variant<HartInstrumentIdentity, HartPrimaryVariable, HartLoopCurrent, HartDynamicVariables, HartLoopConfiguration,
                 HartVariableClassifications, HartMessage, HartTagDescriptorDate, HartTransducerInformation,
                 HartDeviceInformation, HartFinalAssemblyNumber, HartLongTag, HartAdditionalStatus>;

struct HartUniversalReply : HartReplyCheck {
    bool known = false; // the command is one decoded here
    std::optional<HartUniversalValue> value;
};

bool isDecodedUniversalCommand(std::uint8_t command);

// The fewest payload bytes the command's reply needs at the revision; 0 for
// a command not decoded here. Command 0's need follows the revision byte of
// the reply itself: this gives HART 5's 12 for revisions below 6.
int universalReplyNeededBytes(std::uint8_t command, int universalRevision);

HartUniversalReply decodeUniversalReply(std::uint8_t command, const QByteArray &data, int universalRevision);

} // namespace kr
