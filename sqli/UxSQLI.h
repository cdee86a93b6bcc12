// sqli/UxSQLI.h
//
// The SQLI wire-protocol client: what every file of this folder shares. The folder:
//   UxSQLI.h            result codes and element codes (this file)
//   SQLICommunication   the request and reply buffer, its writers, readers and flush
//   SQLIErrorRecord     server and client errors, filed in an SQLIErrorHandler
//   SQLIClientAPI       the session: login, server version, transactions, isolation, cancel
//   SQLIServerVersion   the server version read from the login banner, compared as numbers
//   SQLIOpenString      the pairs of an XA open string
//   SQLICMDStatement    statements and cursors, reached through the session's gates (SQLIGates)
//   SQLIDescription     a statement's described columns; SQLIRowBlock the rows of a fetch reply
//   SQLIValue           type codes, in-memory value forms, described columns and parameters
//   SQLIValueTuple      tuple decoding; SQLIValueBind the bind, upload and result-types elements
//   SQLIValueNumeric, SQLIValueTime, SQLIValueText   the wire forms by kind of value
// The client talks to the server only through a ZoSock (foundation/zotcpip.h) and never posts
// ODBC diagnostics: operations return an SQLIResult and file error records; the Informix driver
// turns the records into diagnostics.
#pragma once

#include <cstdint>

// What every SQLI operation returns: 0, 100, a server sqlcode (negative) or a negative code of
// the client below. Some client failures return the positive message id they record instead
// (kMsgSqliTextTooLong).
using SQLIResult = std::int32_t;

constexpr SQLIResult SQLI_OK = 0;
constexpr SQLIResult SQLI_NO_DATA = 100;
constexpr SQLIResult SQLI_PROTOCOL_ERROR = -1;  // an unexpected element, or a read past the end
constexpr SQLIResult SQLI_NO_MEMORY = -2;  // memory exhausted (login: a value not kept)
constexpr SQLIResult SQLI_CANCELLED = -3;  // the cancel callback gave up a wait
constexpr SQLIResult SQLI_NO_SOCKET = -4;  // no socket, or the connection was lost
constexpr SQLIResult SQLI_SOCKET_ERROR = -5;  // a socket error while sending or receiving
constexpr SQLIResult SQLI_TIMEOUT = -6;  // the login's or the request's time ran out (nothing filed)

// The client files its own failures under the catalogue's fixed ids (kMsgSqliConnect,
// kMsgSqliProtocol... in resources/texts/sqli.txt), each standing for the sqlcode 10600 - id; a
// server error is filed under 10600 - its sqlcode.
constexpr std::uint32_t kSQLIServerErrorBase = 10600;

// The first u16 of every element ("req" sent by the client, "rep" by the server).
enum class SQLIMessageCode : std::uint16_t {
    SQLI_MSG_COMMAND = 1,  // req
    SQLI_MSG_PREPARE = 2,  // req
    SQLI_MSG_CURSOR_NAME = 3,  // req
    SQLI_MSG_STATEMENT_ID = 4,  // req
    SQLI_MSG_BIND = 5,  // req
    SQLI_MSG_OPEN = 6,  // req
    SQLI_MSG_EXECUTE = 7,  // req
    SQLI_MSG_DESCRIBE = 8,  // rep
    SQLI_MSG_FETCH = 9,  // req
    SQLI_MSG_CLOSE = 10,  // req
    SQLI_MSG_RELEASE = 11,  // req
    SQLI_MSG_END = 12,  // both: ends a request and a reply
    SQLI_MSG_ERROR = 13,  // rep
    SQLI_MSG_TUPLE = 14,  // rep
    SQLI_MSG_DONE = 15,  // rep
    SQLI_MSG_COMMIT = 19,  // req
    SQLI_MSG_ROLLBACK = 20,  // req
    SQLI_MSG_DESCRIBE_REQUEST = 22,  // req
    SQLI_MSG_SCROLL_FETCH = 23,  // req
    SQLI_MSG_SCROLL_CURSOR = 24,  // req
    SQLI_MSG_FETCH_EXTRA = 25,  // rep
    SQLI_MSG_BEGIN = 35,  // req
    SQLI_MSG_BYTE_TEXT_FETCH = 38,  // req
    SQLI_MSG_BYTE_TEXT_CHUNK = 39,  // both
    SQLI_MSG_BYTE_TEXT_UPLOAD = 41,  // req
    SQLI_MSG_HOLD_CURSOR = 43,  // req
    SQLI_MSG_DONE_REQUEST = 49,  // req
    SQLI_MSG_DONE_EXTRA = 55,  // rep
    SQLI_MSG_EXIT = 56,  // req, sent alone
    SQLI_MSG_XA_ROLLBACK = 65,  // req
    SQLI_MSG_XA_CLOSE = 66,  // req
    SQLI_MSG_XA_COMMIT = 67,  // req
    SQLI_MSG_XA_END = 68,  // req
    SQLI_MSG_XA_PREPARE = 70,  // req
    SQLI_MSG_XA_RECOVER = 71,  // req
    SQLI_MSG_XA_START = 72,  // req
    SQLI_MSG_XA_RESULT = 73,  // rep
    SQLI_MSG_XA_OPEN = 82,  // req
    SQLI_MSG_SESSION_END = 84,  // req
    SQLI_MSG_INT8_EXTRA = 94,  // rep
    SQLI_MSG_LOB_DATA = 97,  // both
    SQLI_MSG_TRANSACTION_STATUS = 99,  // rep
    SQLI_MSG_RESULT_TYPES = 100,  // req
    SQLI_MSG_FIND_ROUTINE = 101,  // both
    SQLI_MSG_EXECUTE_ROUTINE = 102,  // req
    SQLI_MSG_ROUTINE_RESULT = 103,  // rep
    SQLI_MSG_LOGIN_ENVIRONMENT = 106,  // req, inside the login packet
    SQLI_MSG_PROBE_DESCRIBE_REQUEST = 111,  // req
    SQLI_MSG_LOGIN_END = 127,  // req, ends the login packet
};
// Reply walks switch on the codes by their plain names.
using enum SQLIMessageCode;

constexpr std::uint16_t sqliCode(SQLIMessageCode code) { return static_cast<std::uint16_t>(code); }

class SQLICommunication;
class SQLIErrorHandler;
class SQLIErrorRecord;
