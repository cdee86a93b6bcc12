// framework/basepersist.cpp
//
// Saving a static cursor's result set as an XML file (kStmtAttrSaveAsXml): every row from the
// first is read with the statement's own fetch engine and column transfer into a temporary
// value store, the columns and values go to the XML writer (foundation/xpst.h), and the cursor
// is put back on the rowset it stood on. Values are read in pieces until each is whole, as
// UTF-8 for text, so nothing is cut at the transfer buffer; the bound columns are left alone
// while the rows are read.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xpst.h"
#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basereencode.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"

namespace {
constexpr int kCallFetchScroll = 2;

// The writer reads the date and time values in the layouts of the ODBC structures they arrive in.
static_assert(sizeof(XPstDate) == sizeof(SQL_DATE_STRUCT) && offsetof(XPstDate, day) == offsetof(SQL_DATE_STRUCT, day));
static_assert(sizeof(XPstTime) == sizeof(SQL_TIME_STRUCT) &&
              offsetof(XPstTime, second) == offsetof(SQL_TIME_STRUCT, second));
static_assert(sizeof(XPstTimestamp) == sizeof(SQL_TIMESTAMP_STRUCT) &&
              offsetof(XPstTimestamp, second) == offsetof(SQL_TIMESTAMP_STRUCT, second) &&
              offsetof(XPstTimestamp, fraction) == offsetof(SQL_TIMESTAMP_STRUCT, fraction));

// The C type a value of the column is read as; 0 for an SQL type the writer has no form for
// (its schema step has refused the column before any row is read).
SQLSMALLINT transferType(SQLSMALLINT sqlType, bool isUnsigned)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SQL_C_CHAR;
    case SQL_INTEGER: return isUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
    case SQL_SMALLINT: return isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_TINYINT: return isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_BIGINT: return isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_TYPE_DATE: return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME: return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return 0;
    }
}

struct Abandon {
    void operator()(XPstPersist* persister) const { xpstAbort(persister); }
};
struct FreeStore {
    void operator()(XPstTempData* store) const { xpstFreeTempData(store); }
};

// Gives the option flags back on every way out, a thrown out-of-memory included.
class RetrieveOff {
public:
    explicit RetrieveOff(BaseStatementOptions& options) : options_(options), saved_(options.optionFlags)
    {
        options_.optionFlags &= ~static_cast<std::uint32_t>(BaseStatementOptions::kRetrieveData);
    }
    ~RetrieveOff() { options_.optionFlags = saved_; }
    RetrieveOff(const RetrieveOff&) = delete;
    RetrieveOff& operator=(const RetrieveOff&) = delete;

private:
    BaseStatementOptions& options_;
    std::uint32_t saved_;
};
}  // namespace

int BaseStatement::appendAsUtf8(const char* text, std::size_t length, std::string& out)
{
    AppEncoding encoding;
    connection_.getAppEncoding(encoding);
    if (encoding.internal == ZoTextEncoding::Utf8) {
        out.append(text, length);
        return 0;
    }
    // The connection's text to the application's wide side, which is UTF-8 for this call only:
    // the connection's own encodings are never changed, so no way out can leave them changed.
    ReencodeSides sides;
    sides.targetWide = true;
    sides.encoding = encoding;
    sides.encoding.application = ZoTextEncoding::Utf8;
    ReencodeBuffer converted;
    if (reencodeText(sides, text, static_cast<SQLLEN>(length), 0, converted) != 0)
        return 1;
    out.append(static_cast<const char*>(converted.data), converted.length);
    return 0;
}

int BaseStatement::buildPersistColumns(std::vector<XPstColumn>& columns)
{
    SQLSMALLINT count = 0;
    if (countResultColumns(count) != 0)
        return 1;
    columns.resize(static_cast<std::size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(i + 1));
        XPstColumn& column = columns[static_cast<std::size_t>(i)];
        if (!record)
            continue;
        if (appendAsUtf8(record->name.data(), record->name.size(), column.name) != 0)
            return 1;
        column.sqlType = record->conciseType();
        const bool numeric = column.sqlType == SQL_NUMERIC || column.sqlType == SQL_DECIMAL;
        column.length = numeric ? 0 : record->length;
        column.precision = numeric ? static_cast<std::uint32_t>(std::max<SQLSMALLINT>(record->precision, 0)) : 0;
        column.scale = numeric ? static_cast<std::uint32_t>(std::max<SQLSMALLINT>(record->scale, 0)) : 0;
        column.nullable = record->nullable;
        column.isUnsigned = (record->recFlags & kRecUnsigned) != 0;
    }
    return 0;
}

int BaseStatement::persistColumnValue(SQLUSMALLINT column, const XPstColumn& description, XPstTempData& store,
                                      std::vector<char>& buffer, std::string& piece)
{
    const SQLSMALLINT cType = transferType(static_cast<SQLSMALLINT>(description.sqlType), description.isUnsigned);
    if (cType == 0)
        return 1;
    const bool text = cType == SQL_C_CHAR;
    resetGetDataProgress();
    if (store.beginValue() != 0)
        return 1;
    bool null = false;
    for (;;) {
        SQLLEN indicator = 0;
        BaseOutString out(buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator, nullptr, text ? 1 : 0);
        const std::size_t before = errors_.size();
        if (transferColumnData(column, cType, out) != 0)
            return 1;
        if (indicator == SQL_NULL_DATA) {
            null = true;
            break;
        }
        // A piece that ended in the truncation warning leaves more of the value to read; the
        // warning goes, as the value will be whole.
        bool more = false;
        if (errors_.size() > before && errors_.last()->stateIndex() == kKindTruncated) {
            if (ZoError* cut = errors_.removeLast(); cut && !cut->isStatic())
                delete cut;
            more = true;
        }
        const std::size_t got = more ? out.written() : static_cast<std::size_t>(indicator);
        if (more && got == 0)
            return 1;
        int rc = 0;
        if (text) {
            piece.clear();
            rc = appendAsUtf8(buffer.data(), got, piece);
            if (rc == 0)
                rc = store.appendPiece(piece.data(), piece.size());
        } else {
            rc = store.appendPiece(buffer.data(), got);
        }
        if (rc != 0)
            return 1;
        if (!more)
            break;
        if (partialConverted)
            partialConvertedOffset += partialPieceLength;
        else
            partialSourceOffset += partialPieceLength;
    }
    return store.endValue(null);
}

int BaseStatement::persistResultSetAsXml(const char* fileName, SQLINTEGER length)
{
    std::string name;
    const char* nameArgument = nullptr;
    if (length == 0) {
        name = "InternalError";
        nameArgument = name.c_str();
    } else if (fileName) {
        name = length < 0 ? std::string(fileName) : std::string(fileName, static_cast<std::size_t>(length));
        nameArgument = name.c_str();
    }
    // The whole attribute value counts: cut to 32 bits, 2^32 + 1 would pass for layout 1.
    const std::int32_t xmlType = persistOption <= 2 ? static_cast<std::int32_t>(persistOption) : -1;
    XPstPersist* made = nullptr;
    if (xpstCreatePersist(nameArgument, xmlType, &made) != 0)
        return 1;
    std::unique_ptr<XPstPersist, Abandon> persister(made);

    // Where the cursor stands, to come back to: the rowset, its size and the row in it.
    const SQLLEN savedPosition = rowsetPosition;
    const SQLULEN savedRowsetSize = lastRowsetSize_ != 0 ? lastRowsetSize_ : 1;
    const std::uint32_t savedRow = currentRow;

    int result = 0;
    {
        std::vector<XPstColumn> columns;
        XPstTempData* madeStore = nullptr;
        if (buildPersistColumns(columns) != 0 || xpstSetColumns(persister.get(), columns.data(), columns.size()) != 0 ||
            xpstCreateTempData(&madeStore) != 0)
            return 1;  // nothing was fetched yet: the cursor has not moved
        std::unique_ptr<XPstTempData, FreeStore> store(madeStore);

        std::vector<char> buffer(
            3 * static_cast<std::size_t>(connection_.options().staticCursorLongColumnBufferLength) + 1);
        std::string piece;
        std::uint64_t rows = 0;
        {
            RetrieveOff unbound(options);
            bool noData = false;
            result = fetchRowset(SQL_FETCH_FIRST, 0, 1, kCallFetchScroll, nullptr, noData);
            while (result == 0 && !noData) {
                for (std::size_t i = 0; i < columns.size() && result == 0; ++i)
                    result = persistColumnValue(static_cast<SQLUSMALLINT>(i + 1), columns[i], *store, buffer, piece);
                if (result != 0)
                    break;
                ++rows;
                result = fetchRowset(SQL_FETCH_NEXT, 0, 1, kCallFetchScroll, nullptr, noData);
            }
        }
        if (result == 0) {
            cachedRowCount = static_cast<SQLLEN>(rows);
            if (xpstWriteRows(persister.get(), store.get(), rows) != 0)
                result = 1;
            else if (xpstFinish(persister.release()) != 0)
                result = 1;
        }
    }
    persister.reset();

    // Back on the rowset the application stood on.
    if (savedPosition == -1) {
        rowsetPosition = -1;  // after the last row: a static cursor reads every row by its number
        currentRow = 0;
    } else {
        bool noData = false;
        if (fetchRowset(SQL_FETCH_ABSOLUTE, savedPosition, savedRowsetSize, kCallFetchScroll, ird().rowsProcessedPtr(),
                        noData) != 0)
            return 1;
        if (!noData)
            currentRow = savedRow;
    }
    return result;
}
