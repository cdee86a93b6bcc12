// testserver/tscodes.h
//
// The numbers of the SQLI conversation as this server speaks it: element codes (the first u16 of
// every request and reply element), the type codes of described columns and the sqlcodes the
// server answers with. The server's own wire code; it shares nothing with the driver's.
//
// Sqlcodes are chosen per condition here and nowhere else, so README.md can list them once.
#pragma once

#include <cstdint>
#include <string_view>

namespace ifxtest {

enum class Code : std::uint16_t {
    Command = 1,
    Prepare = 2,
    CursorName = 3,
    StatementId = 4,
    Bind = 5,
    Open = 6,
    Execute = 7,
    Describe = 8,
    Fetch = 9,
    Close = 10,
    Release = 11,
    End = 12,
    Error = 13,
    Tuple = 14,
    Done = 15,
    Commit = 19,
    Rollback = 20,
    DescribeRequest = 22,
    ScrollFetch = 23,
    ScrollCursor = 24,
    FetchExtra = 25,
    Begin = 35,
    ByteTextFetch = 38,
    ByteTextChunk = 39,
    ByteTextUpload = 41,
    HoldCursor = 43,
    DoneRequest = 49,
    DoneExtra = 55,
    Exit = 56,
    XaRollback = 65,
    XaClose = 66,
    XaCommit = 67,
    XaEnd = 68,
    XaPrepare = 70,
    XaRecover = 71,
    XaStart = 72,
    XaResult = 73,
    XaOpen = 82,
    SessionEnd = 84,
    Int8Extra = 94,
    LobData = 97,
    TransactionStatus = 99,
    ResultTypes = 100,
    FindRoutine = 101,
    ExecuteRoutine = 102,
    RoutineResult = 103,
    LoginEnvironment = 106,
    ProbeDescribeRequest = 111,
    LoginEnd = 127,
};

// The name an element has in the conversation trace (empty for codes not listed), and back.
std::string_view codeName(std::uint16_t code);
int codeByName(std::string_view name);  // -1 when unknown

// Column type codes (the low byte of a type word) and the flags of its high byte.
namespace type {
constexpr std::uint16_t Char = 0, SmallInt = 1, Integer = 2, Float = 3, SmallFloat = 4, Decimal = 5, Serial = 6,
                        Date = 7, Money = 8, DateTime = 10, Byte = 11, Text = 12, VarChar = 13, Interval = 14,
                        NChar = 15, NVarChar = 16, Int8 = 17, Serial8 = 18, ExtendedVariable = 40, ExtendedFixed = 41,
                        LVarChar = 43, SmartLob = 44, Boolean = 45;
constexpr std::uint16_t NotNullFlag = 0x100;
constexpr std::uint16_t DistinctFlag = 0x800;
// Extended type ids carried with types 40 and 41.
constexpr std::uint32_t XidLVarChar = 1, XidBoolean = 5, XidBlob = 10, XidClob = 11;
}  // namespace type

// Sqlcodes of the server's answers. Negative values travel in the error element; a login refusal
// travels as the login reply's status.
namespace sqlcode {
constexpr std::int16_t SyntaxError = -201;
constexpr std::int16_t NoSuchTable = -206;
constexpr std::int16_t Interrupted = -213;  // the out-of-band cancel byte arrived
constexpr std::int16_t NoSuchColumn = -217;
constexpr std::int16_t WrongValueCount = -236;
constexpr std::int16_t DuplicateKey = -239;
constexpr std::int16_t Locked = -243;  // another session holds the database
constexpr std::int16_t WrongBindCount = -254;
constexpr std::int16_t NoTransaction = -255;
constexpr std::int16_t LiteralTooLong = -280;
constexpr std::int16_t NoReferencedKey = -297;  // REFERENCES names no primary key or unique constraint
constexpr std::int16_t TableExists = -310;
constexpr std::int16_t IndexExists = -316;
constexpr std::int16_t NoSuchIndex = -319;
constexpr std::int16_t ColumnExists = -328;
constexpr std::int16_t NoSuchDatabase = -329;
constexpr std::int16_t NullNotAllowed = -391;
constexpr std::int16_t NoDatabase = -349;  // logged in without a database
constexpr std::int16_t CursorNotOpen = -400;
constexpr std::int16_t NoSuchStatement = -404;
constexpr std::int16_t BadElement = -408;  // element unknown or out of place
constexpr std::int16_t CheckFailed = -530;
constexpr std::int16_t RoutineExists = -673;
constexpr std::int16_t NoSuchRoutine = -674;  // no routine of that name
constexpr std::int16_t InTransaction = -535;
constexpr std::int16_t ForeignKey = -691;
constexpr std::int16_t RemoteServer = -908;
constexpr std::int16_t LoginRefused = -951;
constexpr std::int16_t NotImplemented = -999;  // SQL this server does not carry out
constexpr std::int16_t DivideByZero = -1202;
constexpr std::int16_t BadYear = -1204;  // MDY with a year outside 1 to 9999
constexpr std::int16_t BadMonth = -1205;
constexpr std::int16_t BadDay = -1206;
constexpr std::int16_t ValueTooLong = -1207;
constexpr std::int16_t NotNumeric = -1213;
constexpr std::int16_t BadDateTime = -1218;  // text that is no date, datetime or interval
constexpr std::int16_t OutOfRange = -1226;
constexpr std::int16_t BadDatetimeOperation = -1263;  // UNITS on a value that is no DATE or DATETIME
constexpr std::int16_t DatetimeOutOfRange = -1267;  // e.g. January 31 + 1 UNITS MONTH
constexpr std::int16_t LongDataToLob = -9634;
constexpr std::int16_t NoSuchLob = -9810;  // a descriptor or handle that names no large object of the session
constexpr std::int16_t BadLobSpecification = -9811;  // ifx_lo_create with no creation specification
constexpr std::int16_t LocaleMismatch = -23197;
constexpr std::int16_t NotFound = 100;
}  // namespace sqlcode

}  // namespace ifxtest
