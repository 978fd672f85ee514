// The gateway commands byte for byte, from the values the window passes.
#include "fieldencoding.h"
#include "gatewaycommands.h"

#include <QtTest>
#include <limits>

// Each private slot ending in _data fills a table of named columns, and QtTest runs the slot of
// the same name once per row, fetching the columns with QFETCH.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void fieldEncodings_data();
    void fieldEncodings();
    void channelTypesCommand_data();
    void channelTypesCommand();
    void factoryCommand_data();
    void factoryCommand();
};

// Each command is built while the table is filled, so each builder runs once per row and
// commands() only compares the stored bytes.
void TestCommands::commands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");

    // The window's defaults.
    QTest::newRow("communication query") << kr::communicationQuery() << QByteArray("QQQ#QV#");
    // Channel-type groups 1 and 2 appear as the digits 2 and 3 after "QX". The HART query takes a
    // zero-based channel and writes it as a two-digit one-based number.
    QTest::newRow("system parameters query") << kr::systemParametersQuery() << QByteArray("QQQ#QX1#");
    QTest::newRow("channel types 1-16 query") << kr::channelTypesQuery(1) << QByteArray("QQQ#QX2#");
    QTest::newRow("channel types 17-32 query") << kr::channelTypesQuery(2) << QByteArray("QQQ#QX3#");
    QTest::newRow("HART query No.1") << kr::hartParametersQuery(0) << QByteArray("QQQ#QH01#");
    // The Modbus address is written as hundreds, tens and units, so 1 becomes "001".
    QTest::newRow("address 001") << kr::modbusAddressCommand(1) << QByteArray("QQS#ADR:001#");
    // The three arguments are list indexes, written one digit each in the order baud, parity, stop
    // bits. So (3, 0, 0) reads "300" and (4, 2, 1) reads "421".
    QTest::newRow("RS485 9600 none 1") << kr::rs485Command(3, 0, 0) << QByteArray("QQS#BA:300#");
    QTest::newRow("mode 0") << kr::communicationModeCommand(0) << QByteArray("QQS#MD:0#");
    // Zero-based channel 0 is written as "01", and the state digit follows the colon.
    QTest::newRow("flow unit No.1 close") << kr::flowUnitCommand(0, 0) << QByteArray("QQS#FMW01:0#");
    QTest::newRow("reset") << kr::resetCommand() << QByteArray("QQS#RESET#");
    // The HART data is the mode digit, the instrument type as two digits, the leader digit and the
    // count as three digits. So (0, 0, 1, 4, 60) gives "0", "01", "8", "060". The leader digit is
    // the index plus 4: index 4 gives '8'.
    QTest::newRow("HART set defaults, count 60") << kr::hartParametersCommand(0, 0, 1, 4, 60)
                                                << QByteArray("QQS#HA01:0018060#");

    // Channels and values that matter.
    QTest::newRow("HART query No.7") << kr::hartParametersQuery(6) << QByteArray("QQQ#QH07#");
    QTest::newRow("HART query No.32") << kr::hartParametersQuery(31) << QByteArray("QQQ#QH32#");
    QTest::newRow("HART query no channel") << kr::hartParametersQuery(-1) << QByteArray("QQQ#QH00#");
    QTest::newRow("address 5") << kr::modbusAddressCommand(5) << QByteArray("QQS#ADR:005#");
    QTest::newRow("address 999") << kr::modbusAddressCommand(999) << QByteArray("QQS#ADR:999#");
    // Digits are not clamped. 1000 / 100 = 10, and '0' + 10 is ':', while the tens and units are
    // 0. 1100 gives 11, which is ';'.
    QTest::newRow("address 1000") << kr::modbusAddressCommand(1000) << QByteArray("QQS#ADR::00#");
    QTest::newRow("address 1100") << kr::modbusAddressCommand(1100) << QByteArray("QQS#ADR:;00#");
    // Negative values go through C++ truncating division, so every digit is negative. -5 gives 0,
    // 0, -5, and '0' - 5 is '+'. -123 gives -1, -2, -3, that is '/', '.', '-'.
    QTest::newRow("address -5") << kr::modbusAddressCommand(-5) << QByteArray("QQS#ADR:00+#");
    QTest::newRow("address -123") << kr::modbusAddressCommand(-123) << QByteArray("QQS#ADR:/.-#");
    QTest::newRow("RS485 19200 even 2") << kr::rs485Command(4, 2, 1) << QByteArray("QQS#BA:421#");
    // An unselected list passes -1, which is written as '0' - 1, that is '/'.
    QTest::newRow("RS485 no selection") << kr::rs485Command(-1, -1, -1) << QByteArray("QQS#BA:///#");
    QTest::newRow("mode 3") << kr::communicationModeCommand(3) << QByteArray("QQS#MD:3#");
    QTest::newRow("mode no selection") << kr::communicationModeCommand(-1) << QByteArray("QQS#MD:/#");
    QTest::newRow("HART set No.3 master IFC070 8 60") << kr::hartParametersCommand(2, 1, 2, 4, 60)
                                                     << QByteArray("QQS#HA03:1028060#");
    // With nothing selected, mode -1 is '/', type -1 is the two-digit "0/", leader -1 + 4 is '3',
    // and count 0 is "000".
    QTest::newRow("HART set nothing selected") << kr::hartParametersCommand(-1, -1, -1, -1, 0)
                                              << QByteArray("QQS#HA00:/0/3000#");
    // Channel 31 is written as "32". Leader index 5 gives '9', and the count 1000 spills into
    // ":00" the same way the address does.
    QTest::newRow("HART set leader 9, count 1000") << kr::hartParametersCommand(31, 0, 6, 5, 1000)
                                                  << QByteArray("QQS#HA32:0069:00#");
    QTest::newRow("flow unit No.32 open") << kr::flowUnitCommand(31, 1) << QByteArray("QQS#FMW32:1#");
    // Channel -1 plus one is 0, hence "00", and state -1 is '/'.
    QTest::newRow("flow unit nothing selected") << kr::flowUnitCommand(-1, -1) << QByteArray("QQS#FMW00:/#");
}

void TestCommands::commands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    QCOMPARE(command, expected);
}

// These rows check the digit helpers that every gateway command above is built from.
void TestCommands::fieldEncodings_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("expected");
    // digitChar adds the value to '0' and keeps only the low byte, so 10 gives ':' and -1 gives
    // '/'.
    QTest::newRow("digit 0") << QByteArray(1, kr::digitChar(0)) << QByteArray("0");
    QTest::newRow("digit -1") << QByteArray(1, kr::digitChar(-1)) << QByteArray("/");
    QTest::newRow("digit 10") << QByteArray(1, kr::digitChar(10)) << QByteArray(":");
    // 48 + 207 = 255; 48 + 208 wraps to 0; so does 48 - 48.
    QTest::newRow("digit 207") << QByteArray(1, kr::digitChar(207)) << QByteArray("\xff");
    QTest::newRow("digit 208 wraps") << QByteArray(1, kr::digitChar(208)) << QByteArray(1, '\0');
    QTest::newRow("digit -48") << QByteArray(1, kr::digitChar(-48)) << QByteArray(1, '\0');
    QTest::newRow("digit -49 wraps") << QByteArray(1, kr::digitChar(-49)) << QByteArray("\xff");
    // twoDigitField writes value / 10 and then value % 10, each through digitChar, with no limit
    // on the tens place.
    QTest::newRow("two 7") << kr::twoDigitField(7) << QByteArray("07");
    QTest::newRow("two 22") << kr::twoDigitField(22) << QByteArray("22");
    QTest::newRow("two -1") << kr::twoDigitField(-1) << QByteArray("0/");
    QTest::newRow("two -15") << kr::twoDigitField(-15) << QByteArray("/+");
    // 100 / 10 = 10 lands on ':' in the tens place, so values above 99 stay two characters long.
    QTest::newRow("two 100") << kr::twoDigitField(100) << QByteArray(":0");
    QTest::newRow("three 60") << kr::threeDigitField(60) << QByteArray("060");
    QTest::newRow("three -1") << kr::threeDigitField(-1) << QByteArray("00/");
    // threeDigitField writes value / 100, then (value / 10) % 10, then value % 10. 2000 / 100 =
    // 20, and '0' + 20 is 'D'.
    QTest::newRow("three 2000") << kr::threeDigitField(2000) << QByteArray("D00");
    // channelField adds one to a zero-based channel before writing it with twoDigitField.
    QTest::newRow("channel first") << kr::channelField(0) << QByteArray("01");
    QTest::newRow("channel none") << kr::channelField(-1) << QByteArray("00");
    // No overflow at the ends of the 32-bit range: 2147483647 / 100 =
    // 21474836, whose low byte plus 48 is 0x14 + 0x30.
    QTest::newRow("three max") << kr::threeDigitField(std::numeric_limits<qint32>::max()) << QByteArray("\x44" "47");
    // Adding one to the largest 32-bit channel is expected to give the same bytes as twoDigitField
    // of the smallest.
    QTest::newRow("channel max wraps") << kr::channelField(std::numeric_limits<qint32>::max())
                                       << kr::twoDigitField(std::numeric_limits<qint32>::min());
}

void TestCommands::fieldEncodings()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, expected);
    QCOMPARE(field, expected);
}

void TestCommands::channelTypesCommand_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("expected");
    // The group digit follows "BE", and sixteen two-digit fields follow, joined by fifteen commas.
    QTest::newRow("1-16 all 22") << 1 << 22 << QByteArray("QQS#BE1:") + QByteArray("22,").repeated(15) + "22#";
    QTest::newRow("1-16 untouched") << 1 << -1 << QByteArray("QQS#BE1:") + QByteArray("0/,").repeated(15) + "0/#";
    QTest::newRow("17-32 all 0") << 2 << 0 << QByteArray("QQS#BE2:") + QByteArray("00,").repeated(15) + "00#";
}

void TestCommands::channelTypesCommand()
{
    QFETCH(int, group);
    QFETCH(int, type);
    QFETCH(QByteArray, expected);
    // Every channel gets the same index, so each expected command repeats one field.
    kr::ChannelTypeIndexes types;
    types.fill(type);
    const QByteArray command = kr::channelTypesCommand(group, types);
    // "QQS#BE1:" is 8 bytes, sixteen fields are 32, fifteen commas and the closing '#' make 56.
    QCOMPARE(command.size(), 56);
    QCOMPARE(command, expected);
}

// The factory command writes the serial number and the inspector as decimal text, zero-padded to
// at least 8 and 3 digits.
void TestCommands::factoryCommand_data()
{
    QTest::addColumn<int>("serialNumber");
    QTest::addColumn<int>("inspector");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("defaults") << 0 << 1 << QByteArray("KRTECH#PCBSN:00000000,001#");
    QTest::newRow("12345678 / 102") << 12345678 << 102 << QByteArray("KRTECH#PCBSN:12345678,102#");
    QTest::newRow("12345") << 12345 << 104 << QByteArray("KRTECH#PCBSN:00012345,104#");
    // The sign comes before the padding, and the padding counts only digits, so -7 becomes
    // "-00000007".
    QTest::newRow("-7") << -7 << 1 << QByteArray("KRTECH#PCBSN:-00000007,001#");
    // The widths are minimums: longer numbers keep all their digits.
    QTest::newRow("never cut") << 123456789 << 1234 << QByteArray("KRTECH#PCBSN:123456789,1234#");
    QTest::newRow("negative inspector") << 1 << -5 << QByteArray("KRTECH#PCBSN:00000001,-005#");
    // Both 32-bit ends keep their full text, the sign of the minimum included.
    QTest::newRow("32-bit extremes") << std::numeric_limits<qint32>::min() << std::numeric_limits<qint32>::max()
                                     << QByteArray("KRTECH#PCBSN:-2147483648,2147483647#");
}

void TestCommands::factoryCommand()
{
    QFETCH(int, serialNumber);
    QFETCH(int, inspector);
    QFETCH(QByteArray, expected);
    QCOMPARE(kr::factoryCommand(serialNumber, inspector), expected);
}

QTEST_GUILESS_MAIN(TestCommands)
#include "test_commands.moc"
