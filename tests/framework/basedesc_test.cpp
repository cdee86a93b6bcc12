// Descriptors through the exported functions, without a driver manager: type setting in both
// orders, display size and radix, which fields each kind of descriptor has, refusals that must
// leave the descriptor as it was, bind-offset arithmetic, SQLCopyDesc, the release of an
// explicit descriptor that statements use, and the list of statements that checked bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basestmt.h"
#include "support/fakes.h"

namespace {
// Every test starts with its own ODBC 3 environment, one connection that is never connected and
// one statement. The tests go through the exported functions but also cast the handles to the
// driver's classes, so a test can prepare a state by hand and then look at it from outside.
struct Descriptors : ::testing::Test {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    SQLHANDLE stmt = nullptr;
    // The version must be set before the connection is allocated, because ODBC refuses a
    // connection on an environment without one. The ASSERTs stop the test at the first handle that
    // fails.
    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    // Handles go in reverse order of allocation, since a parent cannot be freed while it has
    // children. EXPECT rather than ASSERT lets the later frees run after a failed one. Explicit
    // descriptors are freed by the tests that allocate them.
    void TearDown() override
    {
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    // The cast from a void pointer is right only while the driver hands out the address of its
    // BaseStatement itself as the handle.
    BaseStatement& statement() { return *static_cast<BaseStatement*>(stmt); }
    // The descriptor is looked up at each call, so this gives the one the statement uses at that
    // moment, implicit or explicit. Its address serves as the handle.
    SQLHDESC ard() { return &statement().ard(); }
    SQLHDESC ird() { return &statement().ird(); }
    SQLHDESC ipd() { return &statement().ipd(); }
    SQLHDESC apd() { return &statement().apd(); }
    // The caller owns the descriptor and has to free it. A failed allocation is reported without
    // ending the test, and null comes back.
    SQLHDESC allocDesc()
    {
        SQLHANDLE desc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
        return desc;
    }
    // Gives the SQLSTATE of the first diagnostic record, or an empty string when there is none.
    // Six bytes hold the five characters and the terminator.
    static std::string state(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR s[6] = "";
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, s, nullptr, nullptr, 0, nullptr)))
            return "";
        return reinterpret_cast<char*>(s);
    }
    // For 16-bit fields only: a wider field would be written past the variable. The start value
    // -99 is expected by no test, so a read that writes nothing cannot pass for a result.
    static SQLSMALLINT small(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field)
    {
        SQLSMALLINT value = -99;
        EXPECT_EQ(SQLGetDescField(desc, rec, field, &value, 0, nullptr), SQL_SUCCESS) << field;
        return value;
    }
    // For 8-byte fields only: a narrower one would leave the upper bytes of -99 in the value and
    // spoil the comparison.
    static SQLLEN wide(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field)
    {
        SQLLEN value = -99;
        EXPECT_EQ(SQLGetDescField(desc, rec, field, &value, 0, nullptr), SQL_SUCCESS) << field;
        return value;
    }
    // ODBC passes integer fields inside the pointer argument, so one helper serves integers and
    // pointers alike. A small number given for a pointer field, such as 64, is just stored and
    // compared; it is not a usable address.
    static SQLRETURN set(SQLHDESC desc, SQLSMALLINT rec, SQLSMALLINT field, SQLLEN value)
    {
        return SQLSetDescField(desc, rec, field, reinterpret_cast<SQLPOINTER>(value), 0);
    }
};
}  // namespace

// Every concise datetime and interval type, and the verbose types with each code set before
// and after them: the concise type, the verbose type and the code agree in every order.
TEST_F(Descriptors, TypeSettingInBothOrders)
{
    SQLHDESC desc = allocDesc();
    // Records 1 and 2 keep their contents from one pass to the next. Record 2 therefore takes a
    // code without a type only in the first pass; from code 2 on, its type is already SQL_INTERVAL
    // when the code arrives.
    for (SQLSMALLINT code = 1; code <= 13; ++code) {
        // The concise interval types are numbered 100 above their codes: code 1 is
        // SQL_INTERVAL_YEAR, 101, and code 13 is SQL_INTERVAL_MINUTE_TO_SECOND, 113.
        const SQLSMALLINT interval = static_cast<SQLSMALLINT>(100 + code);
        SCOPED_TRACE(code);
        ASSERT_EQ(set(desc, 1, SQL_DESC_CONCISE_TYPE, interval), SQL_SUCCESS);
        EXPECT_EQ(small(desc, 1, SQL_DESC_TYPE), SQL_INTERVAL);
        EXPECT_EQ(small(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE), code);

        set(desc, 1, SQL_DESC_TYPE, SQL_INTERVAL);  // type first, then code
        set(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE, code);
        EXPECT_EQ(small(desc, 1, SQL_DESC_CONCISE_TYPE), interval);
        set(desc, 2, SQL_DESC_DATETIME_INTERVAL_CODE, code);  // code first, then type
        set(desc, 2, SQL_DESC_TYPE, SQL_INTERVAL);
        EXPECT_EQ(small(desc, 2, SQL_DESC_CONCISE_TYPE), interval);
        // A second code re-derives from any interval type.
        set(desc, 2, SQL_DESC_DATETIME_INTERVAL_CODE, code == 13 ? 1 : code + 1);
        // With code 4 the record holds 104, the next code 5 makes it 105. Code 13 has no
        // successor, so it goes back to 1 and the result is 101.
        EXPECT_EQ(small(desc, 2, SQL_DESC_CONCISE_TYPE), code == 13 ? 101 : interval + 1);
    }
    // These codes overlap the first interval codes, so a code alone does not name a type: code 1
    // gives SQL_TYPE_DATE, 91, under SQL_DATETIME but 101 under SQL_INTERVAL.
    const SQLSMALLINT datetimes[][2] = {{1, SQL_TYPE_DATE}, {2, SQL_TYPE_TIME}, {3, SQL_TYPE_TIMESTAMP}};
    for (const auto& [code, concise] : datetimes) {
        SCOPED_TRACE(concise);
        set(desc, 3, SQL_DESC_CONCISE_TYPE, concise);
        // Records 3, 4 and 5 each take one way of setting the type, so no way can profit from what
        // another has left behind.
        EXPECT_EQ(small(desc, 3, SQL_DESC_TYPE), SQL_DATETIME);
        EXPECT_EQ(small(desc, 3, SQL_DESC_DATETIME_INTERVAL_CODE), code);
        set(desc, 4, SQL_DESC_TYPE, SQL_DATETIME);
        set(desc, 4, SQL_DESC_DATETIME_INTERVAL_CODE, code);
        EXPECT_EQ(small(desc, 4, SQL_DESC_CONCISE_TYPE), concise);
        set(desc, 5, SQL_DESC_DATETIME_INTERVAL_CODE, code);
        set(desc, 5, SQL_DESC_TYPE, SQL_DATETIME);
        EXPECT_EQ(small(desc, 5, SQL_DESC_CONCISE_TYPE), concise);
    }
    // SQLSetDescRec takes the code before the type.
    ASSERT_EQ(SQLSetDescRec(desc, 6, SQL_INTERVAL, SQL_CODE_DAY_TO_SECOND, 28, 0, 0, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    // SQL_CODE_DAY_TO_SECOND is 10, which gives the concise type 110.
    EXPECT_EQ(small(desc, 6, SQL_DESC_CONCISE_TYPE), SQL_INTERVAL_DAY_TO_SECOND);
    // Character types start at length 1 and precision 0.
    set(desc, 7, SQL_DESC_PRECISION, 9);
    set(desc, 7, SQL_DESC_TYPE, SQL_VARCHAR);
    // The precision was set to 9 just before the type, so the 0 below shows that setting the type
    // resets it and that it is not merely a start value.
    EXPECT_EQ(wide(desc, 7, SQL_DESC_LENGTH), 1);
    EXPECT_EQ(small(desc, 7, SQL_DESC_PRECISION), 0);
    SQLFreeHandle(SQL_HANDLE_DESC, desc);
}

// The fields are written straight into a record, without the setters and the defaults that come
// with them, so each result depends on nothing but the values of its row.
TEST_F(Descriptors, DisplaySizeAndRadix)
{
    struct Case {
        SQLSMALLINT type;
        SQLULEN length;
        SQLSMALLINT precision;
        SQLSMALLINT scale;
        SQLINTEGER intervalPrecision;
        bool isUnsigned;
        SQLLEN displaySize;
        // 10 for exact numeric types, 2 for approximate ones, and 0 for types to which a radix
        // does not apply.
        SQLINTEGER radix;
    };
    // Some sizes traced: binary data shows two hex digits per byte, so 100 bytes give 200, and
    // 0x40000000 bytes would give 2147483648, which is held at the largest 32-bit value. A
    // timestamp with scale 5 is 19 characters, a point and 5 digits, 25. Day to second with
    // leading precision 2 is a sign, 2 digits and 9 characters for the blank and hh:mm:ss, 12;
    // scale 5 adds 6 more, 18.
    const Case cases[] = {
        {SQL_VARCHAR, 40, 0, 0, 0, false, 40, 0},
        {SQL_WCHAR, 7, 0, 0, 0, false, 7, 0},
        {SQL_GUID, 36, 0, 0, 0, false, 36, 0},
        {SQL_DECIMAL, 0, 10, 2, 0, false, 12, 10},  // digits, point, sign
        {SQL_DECIMAL, 0, 10, 2, 0, true, 11, 10},
        {SQL_NUMERIC, 0, 5, -2, 0, false, 8, 10},  // digits, sign, two zeros
        {SQL_INTEGER, 0, 0, 0, 0, false, 11, 10},
        {SQL_INTEGER, 0, 0, 0, 0, true, 10, 10},
        {SQL_SMALLINT, 0, 0, 0, 0, false, 6, 10},
        {SQL_TINYINT, 0, 0, 0, 0, true, 3, 10},
        {SQL_BIGINT, 0, 0, 0, 0, false, 20, 10},
        {SQL_BIT, 0, 0, 0, 0, false, 1, 10},
        {SQL_REAL, 0, 0, 0, 0, false, 13, 2},
        {SQL_DOUBLE, 0, 0, 0, 0, false, 22, 2},
        {SQL_FLOAT, 0, 0, 0, 0, false, 22, 2},
        {SQL_VARBINARY, 100, 0, 0, 0, false, 200, 0},
        {SQL_LONGVARBINARY, 0x40000000, 0, 0, 0, false, 2147483647, 0},
        {SQL_TYPE_DATE, 0, 0, 0, 0, false, 10, 0},
        {SQL_TYPE_TIME, 0, 0, 0, 0, false, 8, 0},
        {SQL_TYPE_TIME, 0, 0, 3, 0, false, 12, 0},
        {SQL_TYPE_TIMESTAMP, 0, 0, 0, 0, false, 19, 0},
        {SQL_TYPE_TIMESTAMP, 0, 0, 5, 0, false, 25, 0},
        // An interval has a place for its sign besides its column size.
        {SQL_INTERVAL_MONTH, 0, 0, 0, 4, false, 5, 0},
        {SQL_INTERVAL_SECOND, 0, 0, 3, 2, false, 7, 0},
        {SQL_INTERVAL_SECOND, 0, 0, 0, 2, false, 3, 0},
        {SQL_INTERVAL_DAY_TO_HOUR, 0, 0, 0, 2, false, 6, 0},
        {SQL_INTERVAL_DAY_TO_MINUTE, 0, 0, 0, 2, false, 9, 0},
        {SQL_INTERVAL_DAY_TO_SECOND, 0, 0, 0, 2, false, 12, 0},
        {SQL_INTERVAL_DAY_TO_SECOND, 0, 0, 5, 2, false, 18, 0},
        {SQL_INTERVAL_HOUR_TO_SECOND, 0, 0, 5, 2, false, 15, 0},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 0, 0, 0, 2, false, 6, 0},
        {SQL_UNKNOWN_TYPE, 0, 0, 0, 0, false, 0, 0},
    };
    BaseIRD& descriptor = statement().ird();
    // Zero means success here. The record has to exist before the next line dereferences the
    // pointer to it.
    ASSERT_EQ(descriptor.setRecordCount(1), 0);
    BaseRecord& record = *descriptor.record(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // All six inputs are assigned for each case, since the one record is reused and would
        // otherwise carry values over from the row before.
        record.type = c.type;
        record.length = c.length;
        record.precision = c.precision;
        record.scale = c.scale;
        record.intervalPrecision = c.intervalPrecision;
        record.recFlags = c.isUnsigned ? kRecUnsigned : 0;
        EXPECT_EQ(record.getDisplaySize(), c.displaySize);
        EXPECT_EQ(record.getNumPrecRadix(), c.radix);
    }
}

// What ODBC declares SQLLEN, SQLULEN or a pointer comes back whole, above 4 GiB, and is written
// at its own width: an 8-byte buffer filled with 0xFF keeps no stale upper half, and a 16-bit
// field leaves the bytes after it alone.
TEST_F(Descriptors, FieldWidths)
{
    SQLHDESC desc = allocDesc();
    // More than 32 bits are needed for this value; cut to 32 bits it would come back as
    // 0x3456789a. In the pointer fields it is only stored, never followed.
    const SQLLEN big = static_cast<SQLLEN>(0x123456789aLL);
    struct Case {
        SQLSMALLINT rec;
        SQLSMALLINT field;
        SQLLEN value;
        // Both the length that the read must report and the number of bytes it may write.
        std::size_t width;
    };
    const Case cases[] = {
        {0, SQL_DESC_ARRAY_SIZE, big, sizeof(SQLULEN)},
        {0, SQL_DESC_BIND_OFFSET_PTR, big, sizeof(SQLPOINTER)},
        {0, SQL_DESC_ARRAY_STATUS_PTR, big, sizeof(SQLPOINTER)},
        {0, SQL_DESC_BIND_TYPE, 24, sizeof(SQLINTEGER)},
        {1, SQL_DESC_LENGTH, big, sizeof(SQLULEN)},
        {1, SQL_DESC_OCTET_LENGTH, big, sizeof(SQLLEN)},
        {1, SQL_DESC_DATA_PTR, big, sizeof(SQLPOINTER)},
        {1, SQL_DESC_INDICATOR_PTR, big, sizeof(SQLPOINTER)},
        {1, SQL_DESC_OCTET_LENGTH_PTR, big, sizeof(SQLPOINTER)},
        {1, SQL_DESC_DATETIME_INTERVAL_PRECISION, 6, sizeof(SQLINTEGER)},
        {1, SQL_DESC_NULLABLE, SQL_NULLABLE, sizeof(SQLSMALLINT)},
        {1, SQL_DESC_PRECISION, 12, sizeof(SQLSMALLINT)},
        {1, SQL_DESC_SCALE, -3, sizeof(SQLSMALLINT)},
    };
    set(desc, 1, SQL_DESC_CONCISE_TYPE, SQL_C_BINARY);  // a type whose length is the field
    // The type is set ahead of the loop because setting a type can reset the length and the
    // precision, as SQL_VARCHAR does in the type test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_EQ(set(desc, c.rec, c.field, c.value), SQL_SUCCESS);
        // Twice the widest field, so there is still a byte behind an 8-byte value to check.
        unsigned char buffer[16];
        std::memset(buffer, 0xFF, sizeof buffer);
        SQLINTEGER length = -1;
        ASSERT_EQ(SQLGetDescField(desc, c.rec, c.field, buffer, sizeof buffer, &length), SQL_SUCCESS);
        EXPECT_EQ(static_cast<std::size_t>(length), c.width);
        SQLLEN got = 0;
        std::memcpy(&got, buffer, c.width);
        // The copied bytes fill only the low end of a zeroed SQLLEN, so a negative value needs its
        // sign back: -3 in 16 bits arrives as 65533, and the cast makes it -3 again.
        if (c.width == 2)
            got = static_cast<SQLSMALLINT>(got);
        else if (c.width == 4)
            got = static_cast<SQLINTEGER>(got);
        EXPECT_EQ(got, c.value);
        // The first byte behind the field must still have its fill. Were the precision 12 written
        // as four bytes, buffer[2] would be 0.
        EXPECT_EQ(buffer[c.width], 0xFF);
    }
    // The header fields that the statement attributes map to, through the accessors.
    auto& axd = *static_cast<BaseAXD*>(desc);
    // The values come from the loop above, so this shows that the exported functions and the
    // accessors work on the same storage.
    EXPECT_EQ(axd.arraySize(), static_cast<SQLULEN>(big));
    EXPECT_EQ(reinterpret_cast<SQLLEN>(axd.bindOffsetPtr()), big);
    EXPECT_EQ(axd.bindType(), 24u);
    SQLFreeHandle(SQL_HANDLE_DESC, desc);
}

// Which descriptor has which field, for a few cells of each kind, and the record-number rules.
TEST_F(Descriptors, FieldsByDescriptorKind)
{
    // The state is set by hand, without preparing anything, because reads of an IRD are refused
    // until the statement is prepared.
    statement().setCursorState(BaseCursorState::Prepared);
    ASSERT_EQ(statement().ird().setRecordCount(1), 0);
    SQLHDESC user = allocDesc();
    set(ipd(), 1, SQL_DESC_CONCISE_TYPE, SQL_INTEGER);
    // One layout serves both tables. In the second, the state is the one expected from a write.
    struct Case {
        const char* name;
        SQLHDESC desc;
        SQLSMALLINT rec;
        SQLSMALLINT field;
        const char* state;  // "" when the read succeeds
    };
    // Cases on descriptors without records use record 0, as a higher number could end in
    // SQL_NO_DATA instead of the refusal meant here. The first two rows differ on purpose: of
    // these header fields, the count is refused on record 1 while the allocation type ignores the
    // record number.
    const Case reads[] = {
        {"count on record 1", ard(), 1, SQL_DESC_COUNT, "07009"},
        {"alloc type on any record", ard(), 1, SQL_DESC_ALLOC_TYPE, ""},
        {"array size of an IRD", ird(), 0, SQL_DESC_ARRAY_SIZE, "HY091"},
        {"rows processed of an ARD", ard(), 0, SQL_DESC_ROWS_PROCESSED_PTR, "HY091"},
        {"rows processed of an IPD", ipd(), 0, SQL_DESC_ROWS_PROCESSED_PTR, ""},
        {"display size of an ARD", user, 0, SQL_DESC_DISPLAY_SIZE, "HY091"},
        {"display size of an IRD", ird(), 1, SQL_DESC_DISPLAY_SIZE, ""},
        {"unsigned of an IPD", ipd(), 1, SQL_DESC_UNSIGNED, ""},
        {"unsigned of an APD", apd(), 0, SQL_DESC_UNSIGNED, "HY091"},
        {"data pointer of an IRD", ird(), 1, SQL_DESC_DATA_PTR, "HY091"},
        {"parameter type of an IRD", ird(), 1, SQL_DESC_PARAMETER_TYPE, "HY091"},
        {"label of an IPD", ipd(), 1, SQL_DESC_LABEL, "HY091"},
        {"negative record", ard(), -1, SQL_DESC_TYPE, "07009"},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        SQLINTEGER length = 0;
        SQLRETURN rc = SQLGetDescField(c.desc, c.rec, c.field, buffer, sizeof buffer, &length);
        // An empty state starts with the terminator, which is zero, so it selects SQL_SUCCESS.
        EXPECT_EQ(rc, *c.state ? SQL_ERROR : SQL_SUCCESS);
        // The table calls the same descriptor several times, so the empty state also shows that a
        // new call drops old diagnostics: the ARD fails in the first row and must have none in the
        // second.
        EXPECT_EQ(state(SQL_HANDLE_DESC, c.desc), c.state);
    }
    // The two IPD data pointer rows differ only in the type: record 1 was made SQL_INTEGER above,
    // record 2 never got one. Setting this pointer is what makes the driver check the record's
    // consistency.
    const Case writes[] = {
        {"type of an IRD", ird(), 1, SQL_DESC_TYPE, "HY016"},
        {"rows processed of an IRD", ird(), 0, SQL_DESC_ROWS_PROCESSED_PTR, ""},
        {"data pointer of an untyped IPD record", ipd(), 2, SQL_DESC_DATA_PTR, "HY021"},
        {"data pointer of a typed IPD record", ipd(), 1, SQL_DESC_DATA_PTR, ""},
        {"name of an ARD", user, 1, SQL_DESC_NAME, "HY091"},
        {"octet length pointer of an IPD", ipd(), 1, SQL_DESC_OCTET_LENGTH_PTR, "HY091"},
        {"bind type on record 1", user, 1, SQL_DESC_BIND_TYPE, "07009"},
        {"alloc type", user, 0, SQL_DESC_ALLOC_TYPE, "HY091"},
        {"a record field of IPD record 0", ipd(), 0, SQL_DESC_TYPE, "07009"},
        {"negative count", user, 0, SQL_DESC_COUNT, "07009"},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.name);
        // 8 will do for every field but the count, where the value itself has to be the reason for
        // the refusal.
        const SQLLEN value = c.field == SQL_DESC_COUNT ? -1 : 8;
        EXPECT_EQ(set(c.desc, c.rec, c.field, value), *c.state ? SQL_ERROR : SQL_SUCCESS);
        EXPECT_EQ(state(SQL_HANDLE_DESC, c.desc), c.state);
    }
    SQLFreeHandle(SQL_HANDLE_DESC, user);
}

// A refused call leaves the count as it was: a result set never gains a column from it.
TEST_F(Descriptors, RefusedSetsDoNotGrowTheDescriptor)
{
    statement().setCursorState(BaseCursorState::Prepared);
    ASSERT_EQ(statement().ird().setRecordCount(2), 0);
    // Record 9 lies well beyond the two that exist, so a record created before the check would
    // show up in the count.
    EXPECT_EQ(set(ird(), 9, SQL_DESC_TYPE, SQL_INTEGER), SQL_ERROR);
    EXPECT_EQ(small(ird(), 0, SQL_DESC_COUNT), 2);
    EXPECT_EQ(SQLSetDescRec(ird(), 9, SQL_INTEGER, 0, 4, 0, 0, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(small(ird(), 0, SQL_DESC_COUNT), 2);
    // Three different reasons for a refusal follow, each with a record number above the count: a
    // field an ARD does not have, a data pointer on an untyped IPD record, and a header field on a
    // record other than 0.
    EXPECT_EQ(set(ard(), 5, SQL_DESC_PARAMETER_TYPE, SQL_PARAM_INPUT), SQL_ERROR);
    EXPECT_EQ(set(ipd(), 5, SQL_DESC_DATA_PTR, 64), SQL_ERROR);
    EXPECT_EQ(set(ard(), 4, SQL_DESC_ARRAY_SIZE, 8), SQL_ERROR);
    EXPECT_EQ(small(ard(), 0, SQL_DESC_COUNT), 0);
    EXPECT_EQ(small(ipd(), 0, SQL_DESC_COUNT), 0);
    // Beyond the last record there is no data; a set there grows the descriptor.
    SQLSMALLINT type = 0;
    // SQL_NO_DATA is neither a success nor an error, so the helper small() cannot be used for this
    // read.
    EXPECT_EQ(SQLGetDescField(ard(), 3, SQL_DESC_TYPE, &type, 0, nullptr), SQL_NO_DATA);
    EXPECT_EQ(SQLGetDescRec(ard(), 3, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_NO_DATA);
    EXPECT_EQ(set(ard(), 3, SQL_DESC_CONCISE_TYPE, SQL_C_LONG), SQL_SUCCESS);
    // Setting record 3 alone brings the count to 3, so records 1 and 2 come into being with it.
    EXPECT_EQ(small(ard(), 0, SQL_DESC_COUNT), 3);
    // Lowering the count drops the records above it, and record 3 reads as SQL_NO_DATA once more.
    EXPECT_EQ(set(ard(), 0, SQL_DESC_COUNT, 1), SQL_SUCCESS);
    EXPECT_EQ(SQLGetDescField(ard(), 3, SQL_DESC_TYPE, &type, 0, nullptr), SQL_NO_DATA);
}

TEST_F(Descriptors, ImplementationRowDescriptorNeedsAPreparedStatement)
{
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescField(ird(), 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DESC, ird()), "HY007");
    SQLHDESC user = allocDesc();
    // The error of a copy is posted on the target, so the state is read from there although the
    // source is at fault.
    EXPECT_EQ(SQLCopyDesc(ird(), user), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DESC, user), "HY007");
    // As a target the IRD is refused for being an IRD. HY016 comes back even though the statement
    // is still unprepared, which on a read would give HY007.
    EXPECT_EQ(SQLCopyDesc(user, ird()), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DESC, ird()), "HY016");
    // Nothing but the state changes between the refused read of the count and the one that
    // succeeds.
    statement().setCursorState(BaseCursorState::Prepared);
    EXPECT_EQ(SQLGetDescField(ird(), 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DESC, user);
}

// Row-wise: each row one row size further. Column-wise: the value by its octet length, the
// indicator and the length by sizeof(SQLLEN). The bind offset adds to all three, and removing
// the offset restores the exact pointers.
TEST_F(Descriptors, BindOffsets)
{
    BaseAXD& descriptor = statement().ard();
    ASSERT_EQ(descriptor.setRecordCount(1), 0);
    BaseAXDRecord& record = *descriptor.axdRecord(1);
    alignas(8) char data[256];
    SQLLEN indicators[16];
    SQLLEN lengths[16];
    // The pointers go straight into the record, past the setters, so that only the arithmetic is
    // tested.
    record.dataPtr = data;
    record.indicatorPtr = indicators;
    record.octetLengthPtr = lengths;
    record.octetLength = 10;

    // A row size of 0 means column-wise binding. Row 3 lies 3 * 10 = 30 bytes into the data, but 3
    // whole SQLLEN elements into the other two arrays.
    BaseBindTarget column = record.targetAt(0, 3);
    EXPECT_EQ(column.data, data + 30);
    EXPECT_EQ(column.indicator, indicators + 3);
    EXPECT_EQ(column.octetLength, lengths + 3);

    // The descriptor holds the address of the offset, not its value, so the application can change
    // it between calls without setting the field again.
    SQLLEN offset = 16;
    descriptor.setBindOffsetPtr(&offset);
    // Row-wise, all three pointers move by the same number of bytes: 2 * 40 + 16 = 96. The octet
    // length plays no part.
    BaseBindTarget row = record.targetAt(40, 2);
    EXPECT_EQ(row.data, data + 96);
    EXPECT_EQ(reinterpret_cast<char*>(row.indicator), reinterpret_cast<char*>(indicators) + 96);
    EXPECT_EQ(reinterpret_cast<char*>(row.octetLength), reinterpret_cast<char*>(lengths) + 96);
    // Column-wise with the offset, row 1 gives 10 + 16 = 26 for the data and 8 + 16 = 24 bytes for
    // the indicator.
    column = record.targetAt(0, 1);
    EXPECT_EQ(column.data, data + 26);
    EXPECT_EQ(reinterpret_cast<char*>(column.indicator), reinterpret_cast<char*>(indicators) + 24);

    // This moves the pointers in the record itself, unlike targetAt, which only returns them. It
    // must be followed by removeBindOffset, or the next row would start from shifted pointers.
    record.applyBindOffset(40, 2);
    EXPECT_EQ(record.dataPtr, row.data);
    EXPECT_EQ(record.indicatorPtr, row.indicator);
    offset = 1000;  // the application may move its offset before the row is put back
    // The original pointers cannot be found by subtracting again: with the offset now 1000, data +
    // 96 - 1080 would end 984 bytes before the buffer.
    record.removeBindOffset();
    EXPECT_EQ(record.dataPtr, data);
    EXPECT_EQ(record.indicatorPtr, indicators);
    EXPECT_EQ(record.octetLengthPtr, lengths);
    // The offset is a local variable and the descriptor outlives this function until TearDown, so
    // its address must not stay behind. A null pointer counts as offset 0.
    descriptor.setBindOffsetPtr(nullptr);
    EXPECT_EQ(record.targetAt(0, 0).data, data);
}

// The copy takes the header and the records; a copy into an ARD makes every statement check its
// bindings again.
TEST_F(Descriptors, CopyDescTakesHeaderAndRecords)
{
    SQLLEN offset = 0;
    SQLLEN indicator = 0;
    int value = 0;
    set(ard(), 0, SQL_DESC_ARRAY_SIZE, 5);
    set(ard(), 0, SQL_DESC_BIND_TYPE, 32);
    SQLSetDescField(ard(), 0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0);
    // Binding column 2 alone gives the source a count of 2, so the copy also has to take a record
    // 1 that was never bound.
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
    SQLHDESC user = allocDesc();
    ASSERT_EQ(SQLCopyDesc(ard(), user), SQL_SUCCESS);
    EXPECT_EQ(small(user, 0, SQL_DESC_COUNT), 2);
    EXPECT_EQ(wide(user, 0, SQL_DESC_ARRAY_SIZE), 5);
    // What is copied is the address of the offset, so both descriptors follow the same variable.
    EXPECT_EQ(wide(user, 0, SQL_DESC_BIND_OFFSET_PTR), reinterpret_cast<SQLLEN>(&offset));
    EXPECT_EQ(small(user, 2, SQL_DESC_CONCISE_TYPE), SQL_C_SLONG);
    EXPECT_EQ(wide(user, 2, SQL_DESC_DATA_PTR), reinterpret_cast<SQLLEN>(&value));
    EXPECT_EQ(wide(user, 2, SQL_DESC_INDICATOR_PTR), reinterpret_cast<SQLLEN>(&indicator));
    // BufferLength was 0 in the bind; the 4 is the size of the C type.
    EXPECT_EQ(wide(user, 2, SQL_DESC_OCTET_LENGTH), 4);
    // The allocation type stays that of the target. Were it copied, an explicit descriptor would
    // pass for an implicit one.
    EXPECT_EQ(small(user, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);

    SQLHANDLE other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    BaseAXD& target = static_cast<BaseStatement*>(other)->ard();
    // Entered by hand, so that the check after the copy can tell a cleared list from one that was
    // empty all along.
    target.addUsingStatement(*static_cast<BaseStatement*>(other));
    ASSERT_EQ(SQLCopyDesc(user, &target), SQL_SUCCESS);
    EXPECT_FALSE(target.isUsedByStatement(*static_cast<BaseStatement*>(other)));
    EXPECT_EQ(target.bindType(), 32u);
    EXPECT_EQ(target.axdRecord(2)->dataPtr, &value);
    // The target is the implicit ARD of this statement and goes with it, so the reference must not
    // be used below.
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    SQLFreeHandle(SQL_HANDLE_DESC, user);
}

TEST_F(Descriptors, FreeingAnExplicitDescriptorRevertsItsStatements)
{
    SQLHANDLE other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    BaseStatement& first = statement();
    BaseStatement& second = *static_cast<BaseStatement*>(other);
    SQLHDESC user = allocDesc();
    auto* shared = static_cast<BaseAXD*>(user);
    // One descriptor takes three places: the ARD of both statements and the APD of the second.
    // Freeing it has to find every one of them, or a statement would keep a dangling pointer.
    first.useArd(shared);
    second.useArd(shared);
    second.useApd(shared);
    // Attaching a descriptor may itself set the flag, so it is cleared here; what is seen below
    // then comes from the free.
    first.flags2 = second.flags2 = 0;
    // An implicit descriptor belongs to its statement and cannot be freed by the application.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, &first.implicitArd()), SQL_ERROR);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, user), SQL_SUCCESS);
    EXPECT_EQ(&first.ard(), &first.implicitArd());
    EXPECT_EQ(&second.ard(), &second.implicitArd());
    EXPECT_EQ(&second.apd(), &second.implicitApd());
    EXPECT_TRUE(first.flags2 & kStmt2BindingsChanged);
    EXPECT_TRUE(second.flags2 & kStmt2BindingsChanged);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

// A statement that checked its bindings stays checked until a binding changes; a freed
// statement leaves the list, so a later one at its address never passes for checked.
TEST_F(Descriptors, StatementsThatCheckedTheirBindings)
{
    SQLHDESC user = allocDesc();
    auto& shared = *static_cast<BaseAXD*>(user);
    SQLHANDLE other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    // The statements are put on the list directly; neither has this descriptor as its ARD.
    shared.addUsingStatement(statement());
    shared.addUsingStatement(*static_cast<BaseStatement*>(other));
    set(user, 0, SQL_DESC_ARRAY_SIZE, 10);
    set(user, 1, SQL_DESC_NULLABLE, SQL_NULLABLE);
    // The array size and the nullability do not change where the data goes, so neither write
    // clears the list.
    EXPECT_TRUE(shared.isUsedByStatement(statement()));
    const BaseStatement* gone = static_cast<BaseStatement*>(other);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    EXPECT_FALSE(shared.isUsedByStatement(*gone));
    // Freeing one statement takes only that one off the list.
    EXPECT_TRUE(shared.isUsedByStatement(statement()));
    set(user, 1, SQL_DESC_DATA_PTR, 64);
    // The data pointer is part of a binding, so writing it makes the remaining statement check
    // again.
    EXPECT_FALSE(shared.isUsedByStatement(statement()));
    SQLFreeHandle(SQL_HANDLE_DESC, user);
}

// The octet length of a fixed-size C type is its size whatever BufferLength says; other types
// take BufferLength. Date, time, timestamp and interval types set their interval code.
TEST_F(Descriptors, BindColOctetLengths)
{
    struct Case {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
        SQLLEN octetLength;
        // 0 means that the type has no code, and the code is then not compared.
        SQLSMALLINT code;
    };
    // The fixed sizes are those of the C structures: a date is three 16-bit fields, 6; a timestamp
    // six of them and a 32-bit fraction, 16; a numeric three single bytes and 16 bytes of value,
    // 19. The last row needs more than 32 bits for its length.
    const Case cases[] = {
        {SQL_C_LONG, 0, 4, 0},
        {SQL_C_ULONG, 99, 4, 0},
        {SQL_C_FLOAT, 0, 4, 0},
        {SQL_C_SSHORT, 0, 2, 0},
        {SQL_C_DOUBLE, 0, 8, 0},
        {SQL_C_UBIGINT, 0, 8, 0},
        {SQL_C_BIT, 0, 1, 0},
        {SQL_C_STINYINT, 0, 1, 0},
        {SQL_C_TYPE_DATE, 0, 6, 1},
        {SQL_C_TYPE_TIME, 0, 6, 2},
        {SQL_C_TYPE_TIMESTAMP, 0, 16, 3},
        {SQL_C_GUID, 0, 16, 0},
        {SQL_C_NUMERIC, 0, 19, 0},
        {SQL_C_INTERVAL_YEAR, 0, 28, 1},
        {SQL_C_INTERVAL_DAY_TO_SECOND, 0, 28, 10},
        {SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, 28, 13},
        {SQL_C_CHAR, 0, 0, 0},
        {SQL_C_CHAR, 81, 81, 0},
        {SQL_C_WCHAR, 162, 162, 0},
        {SQL_C_BINARY, 5000000000LL, 5000000000LL, 0},
    };
    char buffer[32];
    SQLLEN indicator = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cType);
        // Column 1 is bound anew in each pass, so every bind must replace what the last one
        // stored: SQL_C_CHAR with length 0 follows an interval of 28 and has to read 0.
        ASSERT_EQ(SQLBindCol(stmt, 1, c.cType, buffer, c.bufferLength, &indicator), SQL_SUCCESS);
        EXPECT_EQ(wide(ard(), 1, SQL_DESC_OCTET_LENGTH), c.octetLength);
        EXPECT_EQ(small(ard(), 1, SQL_DESC_CONCISE_TYPE), c.cType);
        if (c.code != 0) {
            EXPECT_EQ(small(ard(), 1, SQL_DESC_DATETIME_INTERVAL_CODE), c.code);
        }
        // SQLBindCol has a single argument for length and indicator, and it fills both pointer
        // fields.
        EXPECT_EQ(wide(ard(), 1, SQL_DESC_INDICATOR_PTR), reinterpret_cast<SQLLEN>(&indicator));
        EXPECT_EQ(wide(ard(), 1, SQL_DESC_OCTET_LENGTH_PTR), reinterpret_cast<SQLLEN>(&indicator));
    }
}

TEST_F(Descriptors, BindColUnbindingAndTheBookmarkColumn)
{
    int values[4];
    BaseStatement& s = statement();
    // The columns are bound out of order, with 5 before 3, so the highest bound column cannot
    // simply be the last one bound.
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_SLONG, &values[0], 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 5, SQL_C_SLONG, &values[1], 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_SLONG, &values[2], 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s.highestBoundColumn, 5);
    EXPECT_EQ(small(ard(), 0, SQL_DESC_COUNT), 5);
    EXPECT_TRUE(s.flags2 & kStmt2BindingsChanged);
    // A null data pointer unbinds the column. The highest bound column then falls to 3 and not to
    // 4, which was never bound.
    ASSERT_EQ(SQLBindCol(stmt, 5, SQL_C_SLONG, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s.highestBoundColumn, 3);
    EXPECT_EQ(wide(ard(), 5, SQL_DESC_DATA_PTR), 0);
    EXPECT_EQ(small(ard(), 5, SQL_DESC_CONCISE_TYPE), SQL_C_SLONG);  // the other fields stay
    EXPECT_EQ(SQLBindCol(stmt, 9, SQL_C_SLONG, nullptr, 0, nullptr), SQL_SUCCESS);  // never bound
    // Unbinding a column that was not bound succeeds and must not raise the highest bound column
    // to 9.
    EXPECT_EQ(s.highestBoundColumn, 3);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(s.highestBoundColumn, 0);
    // With no column bound there is nothing left to check, so the flag goes too.
    EXPECT_FALSE(s.flags2 & kStmt2BindingsChanged);
    // The read succeeds, so record 2 still exists: SQL_UNBIND clears the pointer without dropping
    // the record.
    EXPECT_EQ(wide(ard(), 2, SQL_DESC_DATA_PTR), 0);
    // No cursor type of the connection offers scrolling before the connect: no bookmarks.
    EXPECT_EQ(SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, &values[3], 4, nullptr), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HYC00");
}

// An ODBC 2 application's SQL_C_DATE, SQL_C_TIME and SQL_C_TIMESTAMP are the ODBC 3 types.
TEST_F(Descriptors, Odbc2DateTypes)
{
    // The version belongs to the environment, so ODBC 2 behaviour needs handles of its own beside
    // those of the fixture, which TearDown does not free.
    SQLHANDLE env2 = nullptr;
    SQLHANDLE dbc2 = nullptr;
    SQLHANDLE stmt2 = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env2), SQL_SUCCESS);
    SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env2, &dbc2), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &stmt2), SQL_SUCCESS);
    SQL_TIMESTAMP_STRUCT value;
    // Each row holds the type given, the type stored and the octet length. The old numbers 9, 10
    // and 11 become 91, 92 and 93.
    const SQLSMALLINT odbc2[][3] = {{SQL_C_DATE, SQL_C_TYPE_DATE, 6},
                                    {SQL_C_TIME, SQL_C_TYPE_TIME, 6},
                                    {SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16}};
    SQLHDESC ard2 = &static_cast<BaseStatement*>(stmt2)->ard();
    for (const auto& [given, stored, octets] : odbc2) {
        ASSERT_EQ(SQLBindCol(stmt2, 1, given, &value, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(small(ard2, 1, SQL_DESC_CONCISE_TYPE), stored);
        EXPECT_EQ(small(ard2, 1, SQL_DESC_TYPE), SQL_DATETIME);
        // The concise types lie 90 above their codes: 91 for a date gives code 1, 93 for a
        // timestamp gives 3.
        EXPECT_EQ(small(ard2, 1, SQL_DESC_DATETIME_INTERVAL_CODE), stored - 90);
        EXPECT_EQ(wide(ard2, 1, SQL_DESC_OCTET_LENGTH), octets);
    }
    // An ODBC 3 application's SQL_C_DATE stays as given.
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_DATE, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(small(ard(), 1, SQL_DESC_CONCISE_TYPE), SQL_C_DATE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt2);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc2);
    SQLFreeHandle(SQL_HANDLE_ENV, env2);
}

// The names of result columns: the label falls back to the name, SQLGetDescRec and
// SQL_DESC_UNNAMED go by the base column name first, a column without any name is unnamed (or,
// with the work-around, called C and its number), and a cut name keeps its whole length.
TEST(ImplementationRowNames, NamesLabelsAndTheUnnamed)
{
    // The objects are made directly, without handles, and refer to one another, so they are
    // declared parent first and destroyed in the opposite order.
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};
    statement.setCursorState(BaseCursorState::Prepared);
    BaseIRD& ird = statement.ird();
    ASSERT_EQ(ird.setRecordCount(3), 0);
    // Record 1 gets only a name, record 2 only a base column name and record 3 neither, so each
    // fallback shows in a record of its own.
    ird.irdRecord(1)->name = "amount";
    ird.irdRecord(2)->baseColumnName = "total";
    // Reads a text field and checks that the reported length leaves out the terminator. This holds
    // only for texts of up to 31 characters, since a cut one would report more than the buffer
    // has.
    auto text = [&](SQLSMALLINT rec, SQLSMALLINT field) {
        char buffer[32] = "?";
        SQLINTEGER length = -1;
        EXPECT_EQ(ird.getDescField(rec, field, buffer, sizeof buffer, &length), SQL_SUCCESS);
        EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(buffer)));
        return std::string(buffer);
    };
    auto unnamed = [&](SQLSMALLINT rec) {
        // -1 is neither SQL_NAMED nor SQL_UNNAMED, so a read that writes nothing shows up in the
        // comparison.
        SQLSMALLINT value = -1;
        ird.getDescField(rec, SQL_DESC_UNNAMED, &value, 0, nullptr);
        return value;
    };
    EXPECT_EQ(text(1, SQL_DESC_LABEL), "amount");
    EXPECT_EQ(text(1, SQL_DESC_NAME), "amount");
    EXPECT_EQ(unnamed(1), SQL_NAMED);
    EXPECT_EQ(unnamed(2), SQL_NAMED);
    EXPECT_EQ(unnamed(3), SQL_UNNAMED);
    EXPECT_EQ(text(3, SQL_DESC_NAME), "");
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0;
    ASSERT_EQ(ird.getDescRec(2, name, sizeof name, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "total");
    // Three bytes hold two characters and the terminator, so "amount" is cut to "am", while the
    // length still reports 6 and tells the application how much room it needs.
    EXPECT_EQ(ird.getDescRec(1, name, 3, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "am");
    EXPECT_EQ(nameLength, 6);
    // The records are not touched after this, so the name C3 is made when the field is read and is
    // not stored beforehand.
    connection.setWorkArounds(kWorkAroundColumnNames);
    EXPECT_EQ(text(3, SQL_DESC_NAME), "C3");
    EXPECT_EQ(text(2, SQL_DESC_NAME), "");  // it has a base column name
}

// With the work-around, closing the cursor also unbinds the columns; without it they stay.
TEST(ColumnBinding, CloseUnbindsUnderTheWorkAround)
{
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};
    int value = 0;
    // The pass without the work-around comes first and leaves the column bound; the second binds
    // it again before closing, so both start from the same binding.
    for (const bool workAround : {false, true}) {
        connection.setWorkArounds(workAround ? std::uint32_t{kWorkAroundUnbindAtClose} : 0u);
        ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, &value, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(statement.freeStmt(SQL_CLOSE), SQL_SUCCESS);
        // Record 1 is there in both passes: the close clears at most its data pointer and does not
        // remove the record.
        EXPECT_EQ(statement.ard().record(1)->dataPtr, workAround ? nullptr : &value);
        EXPECT_EQ(statement.highestBoundColumn, workAround ? 0 : 1);
    }
}
