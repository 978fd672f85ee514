/*
 * Turns the command-line arguments into Options in two stages. The loop sorts options from
 * positional words, takes each value after '=' or from the next argument, and stores it in its
 * field. It also records which command options and link options appeared. After the loop, the
 * command is checked against the known ones, each recorded command option against the commands
 * that own it, and the link options against one another and the command. Every mistake ends in
 * usageError with a message naming what was wrong.
 */
#include "options.h"

#include "failure.h"
#include "findgateway.h"
#include "gatewaysettings.h"
#include "hartrequests.h"
#include "strtoint.h"

#include <arpa/inet.h>

namespace kr::cli {

namespace {

// Options that take a value, given as --opt=V or as the next argument. A name in none of this
// list, flagOptions and watchValueOptions is unknown.
const QStringList valueOptions = {"--serial", "--baud",   "--parity", "--stop-bits", "--tcp",   "--timeout", "--preambles",
                                  "--trace",  "--mode",   "--type",   "--leader", "--count",  "--channels",
                                  "--tag",    "--descriptor", "--date", "--message", "--long-tag", "--wait"};
// Flags take no value, so --json=1 is refused.
const QStringList flagOptions = {"--backup-master", "--json", "--yes", "--dry-run", "--system", "--help", "--version",
                                 "--same-instruments"};

// Which command each command option belongs to.
struct CommandOption {
    const char *option;
    const char *command; // with its first argument where that decides ("set hart")
};
// Only the options listed here are recorded as given and checked against the command. Link
// options, --timeout, --json and the like go with any command.
const CommandOption commandOptions[] = {{"--mode", "set hart"},  {"--type", "set hart"},      {"--leader", "set hart"},
                                        {"--count", "set hart"}, {"--yes", "reset"},          {"--dry-run", "restore"},
                                        {"--channels", "restore"}, {"--system", "restore"},
                                        {"--same-instruments", "restore"}, {"--tag", "set-tag"},
                                        {"--descriptor", "set-tag"}, {"--date", "set-tag"},
                                        {"--message", "set-tag"}, {"--long-tag", "set-tag"},
                                        {"--wait", "find-gateway"}};

// watch's options, and the commands that watch and compare.
const QStringList watchValueOptions = {"--every", "--format", "--output"};
const CommandOption watchOptions[] = {{"--channels", "watch"}, {"--count", "watch"}, {"--every", "watch"},
                                      {"--format", "watch"},   {"--output", "watch"}};
// Commands accepted in addition to the list inside parseOptions.
const QStringList plantCommands = {"watch", "diff"};

// inet_pton with AF_INET accepts only four dotted decimal parts, so a host name, an IPv6 address
// or an empty text fails.
bool isDottedIPv4(const QString &text)
{
    in_addr a{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

// Sets tcpAddress, and tcpPort only when a port is given; otherwise tcpPort keeps its default.
void parseTcp(Options &o, const QString &text)
{
    QString address = text;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        address = text.left(colon);
        o.tcpPort = parseNumberIn(QStringLiteral("the TCP port"), text.mid(colon + 1), 1, 65535);
    }
    if (!isDottedIPv4(address))
        usageError(QStringLiteral("--tcp: '%1' is not an IPv4 address in dotted form (such as 127.0.0.1)").arg(address));
    o.tcpAddress = address;
}

} // namespace

int parseNumber(const QString &what, const QString &text)
{
    // When tryStrToInt gives no value, the text is not a number, and the usage error names what
    // was being read.
    const auto v = kr::tryStrToInt(text);
    if (!v)
        usageError(QStringLiteral("%1: '%2' is not a number").arg(what, text));
    return *v;
}

int parseNumberIn(const QString &what, const QString &text, int low, int high)
{
    const int v = parseNumber(what, text);
    // The bounds are inclusive, so parseChannel takes 1 and 32 and refuses 0 and 33.
    if (v < low || v > high)
        usageError(QStringLiteral("%1: %2 is not in %3..%4").arg(what).arg(v).arg(low).arg(high));
    return v;
}

int parseChannel(const QString &text)
{
    return parseNumberIn(QStringLiteral("channel"), text, 1, 32);
}

Options parseOptions(const QStringList &arguments)
{
    Options o;
    // These flags record which link options appeared. The fields alone cannot tell a default from
    // a value that was given, which the checks after the loop need.
    bool serialGiven = false, tcpGiven = false, baudGiven = false, parityGiven = false, stopGiven = false;
    QStringList given; // command options seen
    QStringList positional;
    bool onlyPositional = false;
    // Options and positional words may be mixed in any order. Positional words keep their relative
    // order.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        // Anything not starting with two dashes is positional, so a single-dash word or a negative
        // number is an argument. So is every argument after '--'.
        if (onlyPositional || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        QString value;
        bool hasValue = false;
        // The name ends at the first '='. "--message=a=b" gives the value "a=b", and "--tag="
        // gives an empty value that still counts as given.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        if (flagOptions.contains(arg)) {
            if (hasValue)
                usageError(QStringLiteral("%1 takes no value").arg(arg));
        } else if (valueOptions.contains(arg) || watchValueOptions.contains(arg)) {
            // Without '=', the next argument is taken as the value even when it starts with
            // dashes, so "--tag --json" sets the tag to "--json".
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    usageError(QStringLiteral("%1 needs a value").arg(arg));
                value = arguments[++i];
            }
        } else {
            // An unknown name is refused before any field is set.
            usageError(QStringLiteral("unknown option '%1'").arg(arg));
        }

        if (arg == QLatin1String("--serial")) {
            // --serial and --trace refuse the empty value that "--serial=" would give. The other
            // text options keep an empty value as given.
            if (value.isEmpty())
                usageError(QStringLiteral("--serial needs a port name"));
            o.serialPort = value;
            serialGiven = true;
        } else if (arg == QLatin1String("--baud")) {
            o.baud = parseNumberIn(QStringLiteral("--baud"), value, 1, 4000000);
            baudGiven = true;
        } else if (arg == QLatin1String("--parity")) {
            // Parity is matched to its index in parityNames after lower-casing, so "ODD" and "odd"
            // give the same index. An indexOf result of -1 means no name matched.
            o.parity = int(parityNames().indexOf(value.toLower()));
            if (o.parity < 0)
                usageError(QStringLiteral("--parity: '%1' is not one of none, odd, even").arg(value));
            parityGiven = true;
        } else if (arg == QLatin1String("--stop-bits")) {
            o.stopBits = parseNumberIn(QStringLiteral("--stop-bits"), value, 1, 2);
            stopGiven = true;
        } else if (arg == QLatin1String("--tcp")) {
            parseTcp(o, value);
            tcpGiven = true;
        } else if (arg == QLatin1String("--timeout")) {
            // From 1 ms to 3600000 ms, one hour.
            o.timeoutMs = parseNumberIn(QStringLiteral("--timeout"), value, 1, 3600000);
        } else if (arg == QLatin1String("--preambles")) {
            // The shortest request bounds it here; each command checks its own.
            o.preambles = parseNumberIn(QStringLiteral("--preambles"), value, 0, kr::maxPreambles(kr::Command0Overhead));
        } else if (arg == QLatin1String("--trace")) {
            // The trace file must be named; its opening is not tried here.
            if (value.isEmpty())
                usageError(QStringLiteral("--trace needs a file name"));
            o.traceFile = value;
        } else if (arg == QLatin1String("--json")) {
            o.json = true;
        } else if (arg == QLatin1String("--backup-master")) {
            o.backupMaster = true;
        } else if (arg == QLatin1String("--help")) {
            o.help = true;
        } else if (arg == QLatin1String("--version")) {
            o.version = true;
        } else if (arg == QLatin1String("--mode")) {
            o.hartMode = value;
        } else if (arg == QLatin1String("--type")) {
            o.hartType = value;
        } else if (arg == QLatin1String("--leader")) {
            o.leader = value;
        } else if (arg == QLatin1String("--count")) {
            o.count = value;
        } else if (arg == QLatin1String("--yes")) {
            o.yes = true;
        } else if (arg == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (arg == QLatin1String("--system")) {
            o.system = true;
        } else if (arg == QLatin1String("--channels")) {
            o.channels = value;
        } else if (arg == QLatin1String("--same-instruments")) {
            o.sameInstruments = true;
        } else if (arg == QLatin1String("--tag")) {
            o.tag = value;
        } else if (arg == QLatin1String("--descriptor")) {
            o.descriptor = value;
        } else if (arg == QLatin1String("--date")) {
            o.date = value;
        } else if (arg == QLatin1String("--message")) {
            o.message = value;
        } else if (arg == QLatin1String("--long-tag")) {
            o.longTag = value;
        } else if (arg == QLatin1String("--wait")) {
            o.wait = value;
        }
        // --every, --format and --output are stored as the text given, with no check here.
        if (arg == QLatin1String("--every"))
            o.every = value;
        else if (arg == QLatin1String("--format"))
            o.format = value;
        else if (arg == QLatin1String("--output"))
            o.output = value;
        // An option given twice is recorded twice and checked each time. Its field keeps the last
        // value.
        for (const CommandOption &c : commandOptions)
            if (arg == QLatin1String(c.option))
                given << arg;
    }
    // --help or --version ends parsing before the checks after the loop, so neither a command nor
    // a link is needed. Mistakes already met inside the loop are still reported.
    if (o.help || o.version)
        return o;

    // With no positional word, there is no command.
    if (positional.isEmpty())
        usageError(QStringLiteral("no command given (try --help)"));
    // The first positional word is the command, and the rest, in order, are its arguments.
    o.command = positional.takeFirst();
    o.arguments = positional;

    // The command names known here, besides plantCommands. Their arguments are not checked in this
    // function.
    static const QStringList commands = {"channels", "system",   "types", "hart-params", "identify", "read",
                                         "scan",     "hart",     "set",   "reset",       "factory-id",
                                         "backup",   "restore",  "info",  "find",        "set-tag",
                                         "find-gateway"};
    if (!commands.contains(o.command) && !plantCommands.contains(o.command))
        usageError(QStringLiteral("unknown command '%1' (try --help)").arg(o.command));

    // For set, the first argument joins the command name. "set hart 3 --mode master" is checked as
    // "set hart", while --mode with "set address" is refused.
    const QString commandWithSub = o.command == QLatin1String("set") && !o.arguments.isEmpty()
                                       ? o.command + QLatin1Char(' ') + o.arguments.first()
                                       : o.command;
    // An option may belong to several commands (--channels, --count).
    for (const QString &opt : given) {
        QStringList owners;
        for (const CommandOption &c : commandOptions)
            if (opt == QLatin1String(c.option))
                owners << QLatin1String(c.command);
        // watch is added as one more owner of the options that both it and commandOptions list,
        // --channels and --count.
        for (const CommandOption &c : watchOptions)
            if (opt == QLatin1String(c.option))
                owners << QLatin1String(c.command);
        // The message names every owner: --channels with scan gives "--channels belongs to
        // 'restore' and 'watch', not to 'scan'".
        if (!owners.contains(commandWithSub))
            usageError(QStringLiteral("%1 belongs to '%2', not to '%3'").arg(opt, owners.join(QStringLiteral("' and '")),
                                                                          commandWithSub));
    }

    // Both links at once are refused.
    if (serialGiven && tcpGiven)
        usageError(QStringLiteral("give either --serial or --tcp, not both"));
    // Two backup files are compared without a gateway.
    const bool twoFiles = o.command == QLatin1String("diff") && o.arguments.size() == 2;
    // diff with two files compares the files alone and takes no link. diff with one file compares
    // it with the gateway and needs one.
    if (twoFiles && (serialGiven || tcpGiven))
        usageError(QStringLiteral("diff: two files are compared without a gateway: give one file with --serial or --tcp"));
    // A link is needed for everything except restore with --dry-run and diff of two files.
    if (!serialGiven && !tcpGiven && !(o.command == QLatin1String("restore") && o.dryRun) && !twoFiles)
        usageError(QStringLiteral("give the link: --serial PATH or --tcp ADDRESS[:PORT]"));
    // Line settings with --tcp are refused even when they repeat the defaults, since the flags
    // record presence, not value.
    if (tcpGiven && (baudGiven || parityGiven || stopGiven))
        usageError(QStringLiteral("--baud and --parity belong to --serial, and so does --stop-bits"));
    // find-gateway needs a serial port and sets the line settings itself, so none of --baud,
    // --parity and --stop-bits may be given.
    if (o.command == QLatin1String("find-gateway")) {
        if (!serialGiven)
            usageError(QStringLiteral("find-gateway searches the line settings of a serial port: give --serial PATH"));
        if (baudGiven || parityGiven || stopGiven)
            usageError(QStringLiteral("find-gateway tries every baud rate, parity and stop-bit count itself: leave out "
                                      "--baud, --parity and --stop-bits"));
    }
    // Option values other than numbers, parity and the link are returned unchecked.
    return o;
}

QString usageText()
{
    // The help text is made of two literals joined around findGatewayBoundText(), whose text
    // completes the find-gateway line.
    return QStringLiteral(
        "usage: kr400m-cli (--serial PATH [--baud N] [--parity none|odd|even] [--stop-bits 1|2]\n"
        "                   | --tcp ADDRESS[:PORT])\n"
        "                  [--timeout MS] [--backup-master] [--preambles N] [--json] [--trace FILE]\n"
        "                  COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and sets a KR400-M gateway and its HART instruments.\n"
        "\n"
        "Link:\n"
        "  --serial PATH        serial port: COMn or a device path such as /dev/ttyUSB0\n"
        "  --baud N             line speed (default 9600)\n"
        "  --parity P           none, odd or even (default none)\n"
        "  --stop-bits N        1 or 2 (default 1)\n"
        "  --tcp ADDRESS[:PORT] the gateway's IPv4 address, port 7000 by default\n"
        "\n"
        "Options:\n"
        "  --timeout MS         time to wait for each answer (default 3000)\n"
        "  --backup-master      send HART requests as the backup master (default: primary)\n"
        "  --preambles N        HART preambles in front of each request (default 6)\n"
        "  --json               one JSON document on standard output\n"
        "  --trace FILE         write every frame sent and every block received to FILE\n"
        "  --help, --version\n"
        "\n"
        "Watching and comparing:\n"
        "  watch [--channels LIST] [--every SECONDS] [--format csv|jsonl] [--output FILE] [--count N]\n"
        "                       every SECONDS (default 1, fractions allowed) one row per channel (default\n"
        "                       all): the four variables with their units, the loop current and percent of\n"
        "                       range, the device status bits by name, a UTC time to the millisecond; rounds\n"
        "                       on a fixed schedule; a lost link is a row and is opened again; ends at\n"
        "                       SIGINT/SIGTERM or after N rounds, with a summary on standard error.\n"
        "                       Exit: 0 every channel answered every round in full, 1 some did not or\n"
        "                       the link was lost, 2 the output could not be written, 3 the link could\n"
        "                       not be opened at the start, 128+N ended by signal N\n"
        "  diff A B             two backup files, or with --serial/--tcp one file and the gateway (read\n"
        "                       as backup reads it): every difference by its place, such as\n"
        "                       hart[7].leader_length: 5 -> 8 ([N] is channel N); when and over which link\n"
        "                       a backup was made is not compared; nothing is printed when they are the\n"
        "                       same. Exit: 0 the same, 1 they differ, 2 trouble (a missing or bad file,\n"
        "                       a gateway that does not answer), 3 the link could not be opened\n"
        "\n"
        "Reading:\n"
        "  channels             the gateway's channel count\n"
        "  system               Modbus address, RS485 settings, communication mode\n"
        "  types                the instrument type of every channel\n"
        "  hart-params CH       the HART parameters and flow-unit switch of channel CH\n"
        "  identify CH          HART command 0 to the instrument on channel CH (1-32)\n"
        "  read CH              command 0, then command 3: the instrument's variables\n"
        "  scan                 read on every channel the gateway has, with tag, loop current, status\n"
        "  hart CH HEX...       a typed HART frame (delimiter address command count data)\n"
        "  info CH              one instrument, all of it: identity, tag, descriptor, date, message, long tag,\n"
        "                       range, damping, write protection, loop current, variables, status\n"
        "                       (HART commands 0-3, 7, 8, 12-16, 20, 48; those of HART 6 only from HART 6 on)\n"
        "  find TAG             the channels whose tag or long tag is TAG: the whole text, ignoring case;\n"
        "                       * stands for any characters, ? for any one (find 'FT-*')\n"
        "\n"
        "Setting:\n"
        "  set address N | set rs485 BAUD PARITY STOP | set mode INDEX | set type CH CODE\n"
        "  set hart CH [--mode master|backup] [--type CODE] [--leader 4..9] [--count N]\n"
        "  set flow CH 0|1      reset [--yes]      factory-id SERIAL INSPECTOR\n"
        "  set-tag CH [--tag T] [--descriptor D] [--date YYYY-MM-DD] [--message M] [--long-tag L]\n"
        "                       the instrument's texts (HART commands 18, 17, 22), read back; a text packed\n"
        "                       ASCII cannot carry (tag, descriptor, message: A-Z 0-9 blank and marks) or\n"
        "                       too long, and an instrument that reports write protection, are refused\n"
        "                       before anything is written; fields of command 18 not given keep theirs\n"
        "  backup FILE          the whole configuration as JSON (- for standard output), with the\n"
        "                       instrument (identity, tag, long tag) found on each channel\n"
        "  restore FILE [--dry-run] [--channels LIST [--system]] [--same-instruments]\n"
        "                       without --channels: every channel and the system settings;\n"
        "                       with it, only those channels, and the system settings with --system;\n"
        "                       --dry-run with a link reads the gateway and checks the plan, sending nothing;\n"
        "                       the gateway's instruments are compared with the file's first, a swapped or\n"
        "                       missing one named per channel; --same-instruments refuses the restore\n"
        "                       before anything is written when any differs\n"
        "\n"
        "Serial line:\n"
        "  find-gateway [--wait MS]\n"
        "                       with --serial PATH alone: tries ")
        + findGatewayBoundText()
        + QStringLiteral("\n"
        "                       then one question of at most --timeout; prints the settings\n"
        "                       that answered and the options to use\n"
        "\n"
        "JSON (--json) keys:\n"
        "  channels: channels      system: mode{index,name}, modbus_address, rs485{baud,parity,stop_bits}\n"
        "  types: types[]{channel,code,name}\n"
        "  hart-params: channel, hart_mode, instrument_type{code,name}, leader_length, comm_count, flow_unit_switch\n"
        "  identify: channel, manufacturer_id, device_type, preambles, device_id, status{each bit: true|false}\n"
        "  read: channel, identity, variables[]{name,value,text,unit_code,unit}, status{each bit: true|false}\n"
        "  scan: channels, answered, rows[]{channel, identity, variables, result (answered, no_answer, failed,\n"
        "        link_lost), error, tag, tag_error, loop_current_ma, status}\n"
        "  hart: request, reply{delimiter, address, command, byte_count, response_code, device_status,\n"
        "        device_status_bits, communication_errors, data, checksum_ok}\n"
        "  info: channel, hart_revision, identity (identify's and universal_revision, device_revision,\n"
        "        software_revision, hardware_revision, physical_signaling, flags, response_preambles,\n"
        "        max_device_variables, configuration_change_counter, extended_device_status, manufacturer_code,\n"
        "        private_label_distributor, device_profile), tag, descriptor, date, message, long_tag,\n"
        "        range{unit,unit_code,lower,upper}, damping_s, write_protected, alarm_selection,\n"
        "        transfer_function, loop_current_ma, percent_of_range, loop_current_mode, polling_address,\n"
        "        primary_variable{value,unit,unit_code}, variables[]{name,value,unit,unit_code,unit_name,\n"
        "        classification}, transducer{serial_number,unit,unit_code,lower_limit,upper_limit,minimum_span},\n"
        "        final_assembly_number, status, additional_status, additional_status_bits,\n"
        "        errors[], warnings[], not_available[] (each {command,name,response_code,message}), complete\n"
        "  status (info, scan, set-tag): every device status bit by name, true or false: device_malfunction,\n"
        "        configuration_changed, cold_start, more_status_available, loop_current_fixed,\n"
        "        loop_current_saturated, non_primary_variable_out_of_limits, primary_variable_out_of_limits\n"
        "  find: pattern, channels, matches[]{channel, present, manufacturer_id, device_type, device_id,\n"
        "        hart_revision, tag, long_tag}, not_answered[]\n"
        "  set-tag: channel, written, read_back (tag, descriptor, date, message, long_tag as given), taken,\n"
        "        errors, status, journal\n"
        "  set, reset, factory-id: setting, command, acknowledgement, read_back, taken, checked, journal[]{what,\n"
        "        command, state, may_cut_link, acknowledgement}; a change that fails: error, journal, completed\n"
        "  backup: file, channels\n"
        "  restore: sent[], differences[]{place,file,gateway}, not_read_back, matched, journal,\n"
        "        instruments_checked, instrument_differences[]{channel,kind,message}; --dry-run: dry_run,\n"
        "        checked, note, would_send[], instruments_checked, instrument_differences\n"
        "  find-gateway: port, tries, wait_ms, elapsed_ms, answered[], garbled[] (each {baud,parity,stop_bits}),\n"
        "        not_opened, gateway_reports, use{baud,parity,stop_bits,arguments}, notes\n"
        "  watch --format jsonl (one object a line): time, round, channel, result, variables[]{name,value,\n"
        "        unit,unit_code}, loop_current_ma, percent_of_range, device_status, device_status_bits, message\n"
        "  diff: a, b, same, differences[]{place,a,b}, only_in_a, only_in_b\n"
        "\n"
        "Exit status: 0 done; 1 no answer in time, an answer that does not decode, a\n"
        "value not taken, a channel that did not answer or a lost link; 2 a usage error,\n"
        "a bad file, or a file, standard output or trace that could not be written whole;\n"
        "3 the link could not be opened; 128+N ended by signal N (SIGINT, SIGTERM,\n"
        "SIGHUP) after reporting what was done.\n"
        "info exits 1 when a reply could not be read (the rest is printed), find when no channel\n"
        "matches, set-tag when the instrument does not report the new values, restore\n"
        "--same-instruments when the gateway's instruments differ from the file's.\n");
}

} // namespace kr::cli
