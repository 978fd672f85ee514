#pragma once
// The universal HART commands this program sends, by number and name, and
// which of them an instrument only answers from HART 6 on (7, 8, 20 and 22):
// the faces ask here before sending one to an instrument whose identity
// (command 0's universal revision) says HART 5, and use the one wording for
// the refusal. A revision of 0 (not yet identified) is taken as "not known":
// nothing is refused until the instrument has said which it speaks.
#include <QString>
#include <cstdint>

namespace kr {

namespace HartCommand {
constexpr std::uint8_t ReadUniqueIdentifier = 0;
constexpr std::uint8_t ReadPrimaryVariable = 1;
constexpr std::uint8_t ReadLoopCurrentAndPercent = 2;
constexpr std::uint8_t ReadDynamicVariables = 3;
constexpr std::uint8_t ReadLoopConfiguration = 7;
constexpr std::uint8_t ReadVariableClassifications = 8;
constexpr std::uint8_t ReadMessage = 12;
constexpr std::uint8_t ReadTagDescriptorDate = 13;
constexpr std::uint8_t ReadTransducerInformation = 14;
constexpr std::uint8_t ReadDeviceInformation = 15;
constexpr std::uint8_t ReadFinalAssemblyNumber = 16;
constexpr std::uint8_t WriteMessage = 17;
constexpr std::uint8_t WriteTagDescriptorDate = 18;
constexpr std::uint8_t ReadLongTag = 20;
constexpr std::uint8_t WriteLongTag = 22;
constexpr std::uint8_t ReadAdditionalStatus = 48;
} // namespace HartCommand

// The universal revision from which commands 7, 8, 20 and 22 exist.
constexpr int Hart6 = 6;

bool commandNeedsHart6(std::uint8_t command);

// False only when the instrument's revision is known (above 0) and older
// than the command.
bool commandAvailable(std::uint8_t command, int universalRevision);

// "not available before HART 6"
QString notAvailableBeforeHart6();

// "command 20 (read long tag) is not available before HART 6: the instrument
// speaks HART 5"
QString commandUnavailableMessage(std::uint8_t command, int universalRevision);

// The command's name ("read long tag"), or "command N" for one not listed.
QString hartCommandName(std::uint8_t command);

} // namespace kr
