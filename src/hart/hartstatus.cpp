/*
 * Names HART status bits and response codes from fixed tables. namedBits and unnamedBits filter a
 * byte against a bit table for a universal revision; both tables are function-local statics built
 * on first use. describeResponseCode classifies a code first and, when its top bit is set, lists
 * the communication-error bits. Otherwise it looks the code up in codeNames and falls back to a
 * name made of the class and the number.
 */
#include "hartstatus.h"

namespace kr {

// The result keeps table order, not bit order, and a set bit whose sinceRevision is later than the
// revision is left out; with the default revision 5 and these tables' default sinceRevision, every
// entry counts.
QList<HartBitName> namedBits(std::uint8_t value, const HartBitTable &table, int universalRevision)
{
    QList<HartBitName> out;
    for (const HartBitName &b : table)
        if ((value & b.mask) && universalRevision >= b.sinceRevision)
            out << b;
    return out;
}

// Clears each mask the revision names; for example, 0x8B against the communication-error table
// leaves 0x81, because the flag bit and the undefined 0x01 have no entry.
std::uint8_t unnamedBits(std::uint8_t value, const HartBitTable &table, int universalRevision)
{
    for (const HartBitName &b : table)
        if (universalRevision >= b.sinceRevision)
            value &= std::uint8_t(~b.mask);
    return value;
}

// Built once on the first call and kept for the program's life; the entries run from mask 0x80
// down, an order namedBits preserves.
const HartBitTable &deviceStatusBitTable()
{
    static const HartBitTable table{
        {DeviceMalfunction, "device_malfunction", "device malfunction"},
        {ConfigurationChanged, "configuration_changed", "configuration changed"},
        {ColdStart, "cold_start", "cold start"},
        {MoreStatusAvailable, "more_status_available", "more status available"},
        {LoopCurrentFixed, "loop_current_fixed", "loop current fixed"},
        {LoopCurrentSaturated, "loop_current_saturated", "loop current saturated"},
        {NonPrimaryVariableOutOfLimits, "non_primary_variable_out_of_limits", "non-primary variable out of limits"},
        {PrimaryVariableOutOfLimits, "primary_variable_out_of_limits", "primary variable out of limits"},
    };
    return table;
}

const HartBitTable &communicationErrorBitTable()
{
    // The flag bit 0x80 has no entry, so it never appears among the named bits.
    static const HartBitTable table{
        {0x40, "vertical_parity_error", "vertical parity error"},
        {0x20, "overrun_error", "overrun error"},
        {0x10, "framing_error", "framing error"},
        {0x08, "checksum_error", "checksum error"}, // the longitudinal parity
        {0x02, "receive_buffer_overflow", "receive buffer overflow"},
    };
    return table;
}

// The flag is tested first, so codes 0x80-0xFF never reach the warning test and code >= 96 covers
// only 96-127; for example, 0x88 is a communication error, 14 a warning and 9 an error.
HartResponseClass responseCodeClass(std::uint8_t code)
{
    if (code & HartCommunicationErrorFlag)
        return HartResponseClass::CommunicationError;
    if (code == 0)
        return HartResponseClass::Success;
    if (code == 8 || code == 14 || (code >= 24 && code <= 27) || code == 30 || code == 31 || code >= 96)
        return HartResponseClass::Warning;
    return HartResponseClass::Error;
}

namespace {

// One name for a response code, either for a single command or, with command -1, for every
// command.
struct CodeName {
    int command; // -1: the same meaning for every command
    std::uint8_t code;
    const char *key;
    const char *text;
};

// Single-meaning codes first, then the meanings of multiple-meaning codes for
// the commands decoded here.
const CodeName codeNames[] = {
    {-1, 0, "success", "success"},
    {-1, 1, "undefined", "undefined response code"},
    {-1, 2, "invalid_selection", "invalid selection"},
    {-1, 3, "passed_parameter_too_large", "passed parameter too large"},
    {-1, 4, "passed_parameter_too_small", "passed parameter too small"},
    {-1, 5, "too_few_data_bytes", "too few data bytes received"},
    {-1, 6, "device_specific_command_error", "device-specific command error"},
    {-1, 7, "in_write_protect_mode", "in write-protect mode"},
    {-1, 16, "access_restricted", "access restricted"},
    {-1, 32, "busy", "busy"},
    {-1, 33, "delayed_response_initiated", "delayed response initiated"},
    {-1, 34, "delayed_response_running", "delayed response running"},
    {-1, 35, "delayed_response_dead", "delayed response dead"},
    {-1, 36, "delayed_response_conflict", "delayed response conflict"},
    {-1, 64, "command_not_implemented", "command not implemented"},
    {1, 8, "update_failure", "update failure"},
    {2, 8, "update_failure", "update failure"},
    {3, 8, "update_failure", "update failure"},
    {18, 9, "invalid_date_code", "invalid date code"},
    {48, 8, "update_in_progress", "update in progress"},
    {48, 14, "status_bytes_mismatch", "status bytes mismatch"},
};

} // namespace

HartResponseCode describeResponseCode(std::uint8_t code, int command)
{
    HartResponseCode r;
    r.code = code;
    r.kind = responseCodeClass(code);
    if (r.kind == HartResponseClass::CommunicationError) {
        QStringList bits;
        // For example, 0x88 gives "communication error: checksum error", while 0x85 names no bit
        // and keeps the plain text.
        for (const HartBitName &b : namedBits(code, communicationErrorBitTable()))
            bits << QString::fromLatin1(b.text);
        r.key = QStringLiteral("communication_error");
        r.text = QStringLiteral("communication error");
        if (!bits.isEmpty())
            r.text += QStringLiteral(": ") + bits.join(QStringLiteral(", "));
        return r;
    }
    // The first match wins, and the command-independent entries come first; for example, code 8
    // with command 48 finds update_in_progress, and with command 2 finds update_failure.
    for (const CodeName &n : codeNames) {
        if (n.code == code && (n.command == -1 || n.command == command)) {
            r.key = QString::fromLatin1(n.key);
            r.text = QString::fromLatin1(n.text);
            return r;
        }
    }
    // A code no entry names for this command, including code 8 when command is -1, gets a key such
    // as warning_8 and the text "warning 8 (its meaning depends on the command)".
    const bool warning = r.kind == HartResponseClass::Warning;
    r.key = QStringLiteral("%1_%2").arg(warning ? QStringLiteral("warning") : QStringLiteral("error")).arg(code);
    r.text = QStringLiteral("%1 %2 (its meaning depends on the command)")
                 .arg(warning ? QStringLiteral("warning") : QStringLiteral("error"))
                 .arg(code);
    return r;
}

} // namespace kr
