/*
 * Names the universal HART commands and decides whether one may be sent to an instrument of a
 * given revision. commandAvailable asks commandNeedsHart6 and lets every command through while the
 * revision is 0. commandUnavailableMessage builds the refusal text from hartCommandName and the
 * shared wording.
 */
#include "hartcommands.h"

namespace kr {

bool commandNeedsHart6(std::uint8_t command)
{
    return command == HartCommand::ReadLoopConfiguration || command == HartCommand::ReadVariableClassifications
        || command == HartCommand::ReadLongTag || command == HartCommand::WriteLongTag;
}

bool commandAvailable(std::uint8_t command, int universalRevision)
{
    // Example: command 20 at revision 5 is refused, but at revision 0 or 6 it is allowed. Commands
    // 0-3 are allowed at any revision.
    return !(commandNeedsHart6(command) && universalRevision > 0 && universalRevision < Hart6);
}

QString notAvailableBeforeHart6()
{
    return QStringLiteral("not available before HART 6");
}

QString commandUnavailableMessage(std::uint8_t command, int universalRevision)
{
    // The two-string arg fills %2 and %3 in one pass, so text inside the command name is never
    // taken for a placeholder.
    return QStringLiteral("command %1 (%2) is %3: the instrument speaks HART %4")
        .arg(command)
        .arg(hartCommandName(command), notAvailableBeforeHart6())
        .arg(universalRevision);
}

QString hartCommandName(std::uint8_t command)
{
    switch (command) {
    case HartCommand::ReadUniqueIdentifier: return QStringLiteral("read unique identifier");
    case HartCommand::ReadPrimaryVariable: return QStringLiteral("read primary variable");
    case HartCommand::ReadLoopCurrentAndPercent: return QStringLiteral("read loop current and percent of range");
    case HartCommand::ReadDynamicVariables: return QStringLiteral("read dynamic variables and loop current");
    case HartCommand::ReadLoopConfiguration: return QStringLiteral("read loop configuration");
    case HartCommand::ReadVariableClassifications: return QStringLiteral("read dynamic variable classifications");
    case HartCommand::ReadMessage: return QStringLiteral("read message");
    case HartCommand::ReadTagDescriptorDate: return QStringLiteral("read tag, descriptor, date");
    case HartCommand::ReadTransducerInformation: return QStringLiteral("read primary variable transducer information");
    case HartCommand::ReadDeviceInformation: return QStringLiteral("read device information");
    case HartCommand::ReadFinalAssemblyNumber: return QStringLiteral("read final assembly number");
    case HartCommand::WriteMessage: return QStringLiteral("write message");
    case HartCommand::WriteTagDescriptorDate: return QStringLiteral("write tag, descriptor, date");
    case HartCommand::ReadLongTag: return QStringLiteral("read long tag");
    case HartCommand::WriteLongTag: return QStringLiteral("write long tag");
    case HartCommand::ReadAdditionalStatus: return QStringLiteral("read additional device status");
    }
    // Any number not in the switch, for example 99, is named "command 99".
    return QStringLiteral("command %1").arg(command);
}

} // namespace kr
