/*
 * Maps a universal command number to the fewest payload bytes its reply needs and to its typed
 * decoder, and folds each decoder's own result type into one reply holding the shared check
 * fields, a known flag and a variant value. universalReplyNeededBytes is the one list of decoded
 * commands. isDecodedUniversalCommand asks it at revision 0, so a command added to
 * decodeUniversalReply but not to that switch reads as not decoded. The revision reaches only
 * commands 0 and 48; every other size and decoder ignores it.
 */
#include "hartuniversalreply.h"

#include "hartcommands.h"

namespace kr {

bool isDecodedUniversalCommand(std::uint8_t command)
{
    // A return of 0 is the only marker for "not decoded", so every listed command must need more
    // than 0 bytes at revision 0.
    return universalReplyNeededBytes(command, 0) > 0;
}

int universalReplyNeededBytes(std::uint8_t command, int universalRevision)
{
    using namespace HartCommand;
    // Read and write commands of one field share one size here.
    switch (command) {
    case ReadUniqueIdentifier: return command0NeededBytes(universalRevision);
    case ReadPrimaryVariable: return Command1Bytes;
    case ReadLoopCurrentAndPercent: return Command2Bytes;
    case ReadDynamicVariables: return Command3Bytes;
    case ReadLoopConfiguration: return Command7Bytes;
    case ReadVariableClassifications: return Command8Bytes;
    case ReadMessage:
    case WriteMessage: return MessageBytes;
    case ReadTagDescriptorDate:
    case WriteTagDescriptorDate: return TagDescriptorDateBytes;
    case ReadTransducerInformation: return Command14Bytes;
    case ReadDeviceInformation: return Command15Bytes;
    case ReadFinalAssemblyNumber: return Command16Bytes;
    case ReadLongTag:
    case WriteLongTag: return LongTagBytes;
    case ReadAdditionalStatus: return command48NeededBytes(universalRevision);
    }
    // Any command number not in the switch ends here.
    return 0;
}

namespace {

// Requires T to be one of HartUniversalValue's alternatives. A decode that failed keeps its check
// fields and leaves value empty.
template <typename T>
HartUniversalReply widened(const HartDecoded<T> &d)
{
    HartUniversalReply r;
    // Assigning through a base reference copies only the HartReplyCheck part of d; known and value
    // are set separately below.
    static_cast<HartReplyCheck &>(r) = d;
    r.known = true;
    if (d.value)
        r.value = HartUniversalValue(*d.value);
    return r;
}

} // namespace

HartUniversalReply decodeUniversalReply(std::uint8_t command, const QByteArray &data, int universalRevision)
{
    using namespace HartCommand;
    // Each write command has its own decoder here, though its size above is shared with the
    // matching read.
    switch (command) {
    case ReadUniqueIdentifier: return widened(decodeCommand0Identity(data));
    case ReadPrimaryVariable: return widened(decodeCommand1Reply(data));
    case ReadLoopCurrentAndPercent: return widened(decodeCommand2Reply(data));
    case ReadDynamicVariables: return widened(decodeCommand3Variables(data));
    case ReadLoopConfiguration: return widened(decodeCommand7Reply(data));
    case ReadVariableClassifications: return widened(decodeCommand8Reply(data));
    case ReadMessage: return widened(decodeCommand12Reply(data));
    case ReadTagDescriptorDate: return widened(decodeCommand13Reply(data));
    case ReadTransducerInformation: return widened(decodeCommand14Reply(data));
    case ReadDeviceInformation: return widened(decodeCommand15Reply(data));
    case ReadFinalAssemblyNumber: return widened(decodeCommand16Reply(data));
    case WriteMessage: return widened(decodeCommand17Reply(data));
    case WriteTagDescriptorDate: return widened(decodeCommand18Reply(data));
    case ReadLongTag: return widened(decodeCommand20Reply(data));
    case WriteLongTag: return widened(decodeCommand22Reply(data));
    // Only command 48 is given the revision; command 0's decoder takes the revision from the reply
    // itself.
    case ReadAdditionalStatus: return widened(decodeCommand48Reply(data, universalRevision));
    }
    // Unknown command: known stays false and value empty, but the check fields are still filled
    // from checkReplyData with 0 bytes needed.
    HartUniversalReply r;
    static_cast<HartReplyCheck &>(r) = checkReplyData(data, 0);
    return r;
}

} // namespace kr
