// framework/basediagfield.cpp
//
// SQLGetDiagField on one list, the ODBC 2 SQLSTATE map and the choice of the list a handle
// reads. Header fields ignore the record number, record fields need one from 1 up; the numeric
// fields are written at their ODBC widths, because unixODBC reads the row counts and the row
// number into SQLLEN variables after every call that returns a diagnostic.
#include <cstring>

#include "foundation/zotextconv.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basediagint.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"

namespace {
// Both strings must hold exactly five characters, since odbc2Form copies five bytes out of odbc2
// without looking at its size.
struct Odbc2Row {
    std::string_view odbc3;
    std::string_view odbc2;
};

// Tried in order; "07009" and the HY and 42S classes follow below.
constexpr Odbc2Row kOdbc2Map[] = {
    {"01S07", "01004"}, {"42000", "37000"}, {"07002", "S1002"}, {"07005", "24000"},
    {"07008", "S1000"}, {"22007", "22008"}, {"22018", "22005"}, {"HY007", "S1010"},
    {"HY020", "S1011"}, {"HY018", "70100"}, {"HY024", "S1009"},
};

// HY states whose subclass ODBC defines, not ISO 9075.
constexpr std::string_view kOdbcSubclassesOfHY[] = {"HY095", "HY097", "HY098", "HY099", "HY100", "HY101", "HY105",
                                                    "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01"};

// Rewrites the state in place and never changes its length, so the terminator stays where it was.
// The order matters: 07009 goes by the calling function, then the exact rows of the table, and the
// class rules take only what is left.
void odbc2Form(const BaseErrorList& list, char state[6])
{
    std::string_view s(state, std::strlen(state));
    // An empty or short state stays as it is; the code below may then count on five characters.
    if (s.size() != 5)
        return;
    // This state has no single ODBC 2 counterpart, so the function recorded in the list decides:
    // S1093 for parameters, S1002 for columns. From any other function it stays 07009.
    if (s == "07009") {
        switch (list.apiFunction) {
        case SQL_API_SQLBINDPARAMETER:
        case SQL_API_SQLDESCRIBEPARAM: std::memcpy(state, "S1093", 5); return;
        case SQL_API_SQLBINDCOL:
        case SQL_API_SQLCOLATTRIBUTES:
        case SQL_API_SQLFETCH:
        case SQL_API_SQLGETDATA:
        case SQL_API_SQLFETCHSCROLL: std::memcpy(state, "S1002", 5); return;
        default: return;
        }
    }
    // Must run before the class rules: HY024 becomes S1009 here, where the HY rule alone would
    // make it S1024.
    for (const Odbc2Row& row : kOdbc2Map) {
        if (s == row.odbc3) {
            std::memcpy(state, row.odbc2.data(), 5);
            return;
        }
    }
    // Only the class changes and the subclass is kept: HY010 becomes S1010, HYT00 becomes S1T00.
    if (s.substr(0, 2) == "HY") {
        state[0] = 'S';
        state[1] = '1';
    } else if (s.substr(0, 3) == "42S") {
        // The S in third place is overwritten too, leaving the last two characters: 42S02 becomes
        // S0002.
        state[0] = 'S';
        state[1] = '0';
        state[2] = '0';
    }
}

// A list without a connection counts as ODBC 3, so its origins read "ODBC 3.0".
bool listIsOdbc2(const BaseErrorList& list)
{
    BaseConnection* connection = list.connection();
    return connection && connection->environment().isOdbc2();
}

// The origin named for what ODBC itself defines.
std::u16string_view odbcOrigin(const BaseErrorList& list) { return listIsOdbc2(list) ? u"ODBC 2.0" : u"ODBC 3.0"; }

std::u16string_view classOrigin(const BaseErrorList& list, std::string_view state)
{
    return state.substr(0, 2) == "IM" ? odbcOrigin(list) : u"ISO 9075";
}

// An S in third place marks a subclass defined by ODBC: for 42S02 the class origin is ISO 9075 but
// the subclass origin is ODBC. HY010 is not in the array and stays with ISO 9075. The size is
// tested before the third character is read.
std::u16string_view subclassOrigin(const BaseErrorList& list, std::string_view state)
{
    bool odbcDefined = state.substr(0, 2) == "IM" || (state.size() == 5 && state[2] == 'S');
    for (std::string_view hy : kOdbcSubclassesOfHY)
        odbcDefined = odbcDefined || state == hy;
    return odbcDefined ? odbcOrigin(list) : u"ISO 9075";
}

// One unit per byte without decoding, so it is right for ASCII only.
std::u16string widenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Keep this list in step with the first switch in fieldValue: an identifier added only here would
// succeed there with the default value, the integer 0.
bool isHeaderField(SQLSMALLINT identifier)
{
    switch (identifier) {
    case SQL_DIAG_NUMBER:
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
    case SQL_DIAG_CURSOR_ROW_COUNT: return true;
    default: return false;
    }
}

// One field's value before it goes into the application's buffer.
struct FieldValue {
    // The kind picks the width written to the application: Length goes out as SQLLEN, Integer as
    // SQLINTEGER. A wrong kind would overrun the application's variable or leave part of it unset.
    enum class Kind {
        Integer,
        Length,
        Text
    } kind = Kind::Integer;
    SQLLEN number = 0;
    std::u16string text;
    // Read by the narrow writer only. Header texts keep this default, while record fields get
    // theirs at the end of fieldValue.
    ZoTextEncoding encoding = ZoTextEncoding::Ansi;
    bool message = false;  // a cut message obeys the connection's work-arounds
};

FieldValue integer(SQLLEN value) { return {.kind = FieldValue::Kind::Integer, .number = value}; }
FieldValue length(SQLLEN value) { return {.kind = FieldValue::Kind::Length, .number = value}; }
FieldValue text(std::u16string value) { return {.kind = FieldValue::Kind::Text, .text = std::move(value)}; }

// SQL_SUCCESS with the value, else the return code of the call.
SQLRETURN fieldValue(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, FieldValue& out)
{
    // Answered before the record number is looked at, so SQL_DIAG_NUMBER succeeds even with record
    // 0.
    if (isHeaderField(identifier)) {
        switch (identifier) {
        case SQL_DIAG_NUMBER: out = integer(list.recordCount()); break;
        case SQL_DIAG_ROW_COUNT: out = length(list.rowCount); break;
        case SQL_DIAG_CURSOR_ROW_COUNT: out = length(list.cursorRowCount); break;
        case SQL_DIAG_DYNAMIC_FUNCTION: out = text(widenAscii(list.dynamicFunction)); break;
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE: out = integer(list.dynamicFunctionCode); break;
        }
        return SQL_SUCCESS;
    }
    // The identifier is checked before the record is fetched: an unknown one gives SQL_ERROR even
    // where the record does not exist, not SQL_NO_DATA.
    switch (identifier) {
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER: break;
    default: return SQL_ERROR;  // SQL_DIAG_RETURNCODE included: the driver manager keeps it
    }
    if (record < 1)
        return SQL_ERROR;
    // A null record ends the list. An application that counts up from 1 stops at this SQL_NO_DATA.
    ZoError* diag = list.getRecord(record);
    if (!diag)
        return SQL_NO_DATA;
    // Kept in its ODBC 3 form, because the two origin functions compare against ODBC 3 codes.
    std::string_view state = diagSqlState(*diag);
    BaseConnection* connection = list.connection();
    switch (identifier) {
    case SQL_DIAG_SQLSTATE: out = text(widenAscii(state)); break;
    case SQL_DIAG_NATIVE: out = integer(diag->nativeError()); break;
    case SQL_DIAG_MESSAGE_TEXT:
        out = text(formattedDiagMessage(list, *diag));
        // Set after the assignment above, which replaces the whole FieldValue and would reset the
        // flag.
        out.message = true;
        break;
    case SQL_DIAG_CLASS_ORIGIN: out = text(std::u16string(classOrigin(list, state))); break;
    case SQL_DIAG_SUBCLASS_ORIGIN: out = text(std::u16string(subclassOrigin(list, state))); break;
    case SQL_DIAG_CONNECTION_NAME:
        out = text(connection ? u"Tarvelo ODBC " + diagDriverName(*connection) + u" driver" : std::u16string());
        break;
    case SQL_DIAG_SERVER_NAME: {
        // Stays empty without a connection, and the call still succeeds with an empty text.
        std::u16string name;
        if (connection) {
            const std::string& dsn = connection->dataSourceName();
            if (dsn.empty())
                name = u"default";
            else
                narrowToUtf16(dsn, connection->narrowEncoding(), name);
        }
        out = text(std::move(name));
        break;
    }
    case SQL_DIAG_ROW_NUMBER: out = length(diag->rowNumber()); break;
    case SQL_DIAG_COLUMN_NUMBER: out = integer(diag->columnNumber()); break;
    }
    // Comes after the switch because each case replaces the whole of out, the encoding included.
    out.encoding = diagNarrowEncoding(list, *diag);
    return SQL_SUCCESS;
}

// Either pointer may be null and is then skipped. The buffer length plays no part, as the kind
// alone fixes the size.
SQLRETURN writeNumber(const FieldValue& field, SQLPOINTER value, SQLSMALLINT* stringLength)
{
    if (field.kind == FieldValue::Kind::Length) {
        if (value)
            *static_cast<SQLLEN*>(value) = field.number;
        if (stringLength)
            *stringLength = sizeof(SQLLEN);
    } else {
        if (value)
            *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(field.number);
        if (stringLength)
            *stringLength = sizeof(SQLINTEGER);
    }
    return SQL_SUCCESS;
}

// Reads a field and hands it out: numbers at their widths, texts through `writeText`, which
// answers whether the text was cut and sets the length the application is told.
template <class WriteText>
SQLRETURN readField(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                    SQLSMALLINT bufferLength, SQLSMALLINT* stringLength, WriteText&& writeText)
{
    FieldValue field;
    // On failure neither the value nor the length of the application is touched.
    if (SQLRETURN rc = fieldValue(list, record, identifier, field); rc != SQL_SUCCESS)
        return rc;
    if (field.kind != FieldValue::Kind::Text)
        return writeNumber(field, value, stringLength);
    // Checked only for texts, so a numeric field succeeds even with a negative buffer length.
    if (bufferLength < 0)
        return SQL_ERROR;
    SQLLEN length = 0;
    BaseTextWrite written = writeText(field, length);
    // Reports the length of the whole text, also when it was cut, so the application can size a
    // second call. A need of 40000 bytes is reported as 32767, the most an SQLSMALLINT holds.
    if (stringLength)
        *stringLength = diagShortLength(length);
    // Any other cut text warns regardless; only a cut message asks diagCutWarns.
    bool warns = written == BaseTextWrite::Cut && (!field.message || diagCutWarns(list));
    return warns ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
}  // namespace

void mapSqlStateToOdbc2(const BaseErrorList& list, char* sqlState)
{
    if (sqlState)
        odbc2Form(list, sqlState);
}

// Narrows the state, maps it with the same rules as the char form and widens it back in place.
void mapSqlStateToOdbc2(const BaseErrorList& list, char16_t* sqlState)
{
    if (!sqlState)
        return;
    char narrow[6] = {};
    // Stops at five units or at the terminator, so the sixth byte of narrow stays zero for the
    // strlen in odbc2Form. A unit outside ASCII becomes '?' and is written back as such.
    for (int i = 0; i < 5 && sqlState[i]; ++i)
        narrow[i] = sqlState[i] < 0x80 ? static_cast<char>(sqlState[i]) : '?';
    odbc2Form(list, narrow);
    for (int i = 0; i < 5 && sqlState[i]; ++i)
        sqlState[i] = static_cast<unsigned char>(narrow[i]);
}

SQLRETURN getDiagField(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength)
{
    return readField(
        list, record, identifier, value, bufferLength, stringLength, [&](const FieldValue& field, SQLLEN& length) {
            return writeDiagNarrow(field.text, field.encoding, static_cast<SQLCHAR*>(value), bufferLength, length);
        });
}

SQLRETURN getDiagFieldW(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                        SQLSMALLINT bufferLength, SQLSMALLINT* stringLength)
{
    return readField(list, record, identifier, value, bufferLength, stringLength,
                     [&](const FieldValue& field, SQLLEN& length) {
                         // Lengths in bytes: an odd byte at the end of the buffer holds no unit.
                         length = static_cast<SQLLEN>(field.text.size() * sizeof(SQLWCHAR));
                         // The capacity is in units, the reported length in bytes. With two-byte
                         // units, "42S02" reports 10 bytes, yet an 11-byte buffer holds five
                         // units, one of them the terminator, so the text is cut.
                         return writeDiagWide(field.text, static_cast<SQLWCHAR*>(value), bufferLength / 2);
                     });
}

// ---- Which list a handle reads

bool BaseDiagTarget::odbc2() const { return environment && environment->isOdbc2(); }

// The handle type alone decides the cast, so it must match the object behind the handle. A null
// handle or an unknown type gives an empty target without a list.
BaseDiagTarget diagTarget(SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (!handle)
        return {};
    switch (handleType) {
    case SQL_HANDLE_ENV: {
        auto& environment = *static_cast<BaseEnv*>(handle);
        // Only this target carries a lock; for the others BaseDiagReadGuard does nothing.
        return {
            .list = &environment.diagnostics(), .environment = &environment, .lock = &environment.diagnosticsLock()};
    }
    case SQL_HANDLE_DBC: {
        auto& connection = *static_cast<BaseConnection*>(handle);
        return {.list = &connection.diagnostics(), .environment = &connection.environment()};
    }
    case SQL_HANDLE_STMT: {
        // Only this case fills in the statement, which is how diagFieldRefused tells statement
        // handles from the rest.
        auto& statement = *static_cast<BaseStatement*>(handle);
        return {.list = &statement.diagnostics(),
                .environment = &statement.connection().environment(),
                .statement = &statement};
    }
    case SQL_HANDLE_DESC: {
        auto& descriptor = *static_cast<BaseDescriptor*>(handle);
        return {.list = &descriptor.diagnostics(), .environment = &descriptor.connection().environment()};
    }
    default: return {};
    }
}

// True when the handle may not be asked for this field. The four fields named here need a
// statement, and the row count also needs one past the Allocated and Prepared states. Other
// identifiers pass and are judged by fieldValue.
bool diagFieldRefused(const BaseDiagTarget& target, SQLSMALLINT identifier)
{
    switch (identifier) {
    case SQL_DIAG_ROW_COUNT:
        if (target.statement &&
            (target.statement->cursorState() == BaseCursorState::Allocated ||
             target.statement->cursorState() == BaseCursorState::Prepared))
            return true;
        [[fallthrough]];
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE: return !target.statement;
    default: return false;
    }
}

// Holds the target's lock for the guard's lifetime, so the guard must cover the whole read and the
// environment that owns the lock must outlive it.
BaseDiagReadGuard::BaseDiagReadGuard(const BaseDiagTarget& target) : lock_(target.lock)
{
    if (lock_)
        lock_->lock();
}

BaseDiagReadGuard::~BaseDiagReadGuard()
{
    if (lock_)
        lock_->unlock();
}
