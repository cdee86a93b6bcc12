// The fetch engine and SQLGetData over a statement whose driver serves scripted rows from memory:
// the rowset positions of every orientation (with the row count known and found by probing),
// the probe itself, column-wise and row-wise binding with bind offsets, row statuses and errors,
// the forward-only rules, the checks of the bindings and the transfer plan they make, and
// SQLGetData's order rules and pieces, narrow and UTF-16.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basestring.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// A value that fails its conversion with 22003.
const std::string kBadValue = "!bad";

// Plays the driver beneath the fetch engine. fetchNext and fetchAt move current_ over rows,
// writeValue reads the row it stands on, and the public vectors and counters record what the
// framework asked for, so a test can check the calls as well as the data.
class ScriptedStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;

    // Column SQL types and rows; the next SQLExecDirect opens them.
    std::vector<SQLSMALLINT> types{SQL_INTEGER, SQL_VARCHAR};
    // Read directly at each fetch and not copied at open, so tests change it between two results.
    // writeValue uses at(), so a row needs a value for each column a test reads.
    std::vector<Row> rows;
    // When false, open() leaves cachedRowCount alone and the framework has to find the count
    // through fetchAt.
    bool knowsCount = true;  // the driver tells the row count at open
    std::vector<SQLLEN> fetchedAt;  // every fetchAt row, in order
    // Runs parallel to fetchedAt: element i tells whether the i-th fetchAt call asked to hold its
    // row.
    std::vector<bool> held;  // its hold flag
    std::vector<SQLLEN> released;  // every releaseRow row
    int nextCalls = 0;
    // Unlike the other records this one is not reset by open(), so it adds up over several results
    // until a test sets it to 0.
    int checkCalls = 0;

    // The result is described and opened at once, as a driver may for SQLExecDirect.
    int executeOnServer() override
    {
        // Stands before the first row, so the first fetchNext makes row 1 the current one.
        current_ = 0;
        ird().setRecordCount(static_cast<SQLSMALLINT>(types.size()));
        for (std::size_t i = 0; i < types.size(); ++i) {
            BaseRecord& record = *ird().record(static_cast<SQLSMALLINT>(i + 1));
            record.setType(types[i]);
            // Longer than the longest value used here, which has 30,000 characters.
            record.length = 40000;
        }
        resultColumnCount = static_cast<SQLSMALLINT>(types.size());
        resultDescribed = true;
        return 0;
    }
    // Opens the result as SQLExecDirect does.
    SQLRETURN open()
    {
        // The statement text is a dummy, as the result comes from types and rows whatever it says.
        // The const_cast is needed because the ODBC entry point takes a non-const SQLCHAR pointer.
        const SQLRETURN rc = execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("select")), SQL_NTS);
        if (knowsCount)
            cachedRowCount = static_cast<SQLLEN>(rows.size());
        // Cleared only after execDirect, so the records hold just what the fetches after the open
        // do.
        fetchedAt.clear();
        held.clear();
        released.clear();
        nextCalls = 0;
        return rc;
    }
    int fetchNext(bool& end) override
    {
        // Counted before the end is tested, so the call that finds the end counts too: reading 3
        // rows to the end takes 4 calls.
        ++nextCalls;
        // current_ stops at the number of rows, so asking again after the end gives the end again.
        end = current_ >= rows.size();
        if (!end)
            ++current_;
        return 0;
    }
    // A row outside 1 to rows.size() is no error: the call returns 0 with SQL_ROW_NOROW and
    // current_ stays where it was. The framework's probes beyond the end depend on that, and they
    // are recorded like any other call.
    int fetchAt(SQLLEN row, SQLUSMALLINT& status, bool hold) override
    {
        fetchedAt.push_back(row);
        held.push_back(hold);
        status = row >= 1 && static_cast<std::size_t>(row) <= rows.size() ? SQL_ROW_SUCCESS : SQL_ROW_NOROW;
        if (status == SQL_ROW_SUCCESS)
            current_ = static_cast<std::size_t>(row);
        return 0;
    }
    int releaseRow(SQLLEN row) override
    {
        released.push_back(row);
        return 0;
    }
    // Accepts each column it is asked about, so the refused bindings in the tests come from the
    // framework's own checks. The counter shows how often the framework goes through the bindings.
    int checkBoundColumn(SQLUSMALLINT) override
    {
        ++checkCalls;
        return 0;
    }
    // Text from the partial-read offsets on: narrow as it stands, wide through the re-encoded
    // copy, as the conversion engine keeps it; each piece tells how far it moved.
    int getColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out) override
    {
        // The writing is a function of its own so that the piece length is set after each of its
        // returns, NULL and failure included.
        const int rc = writeValue(column, cType, out);
        partialPieceLength = out.written();
        return rc;
    }
    int writeValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
    {
        // Rows and columns count from 1. Before the first row current_ is 0, the subtraction wraps
        // to the largest size_t and at() throws instead of reading a wrong row.
        const Value& value = rows.at(current_ - 1).at(column - 1);
        if (!value)
            return out.setNull();
        // Tested before the C type is looked at, so the value fails under any conversion.
        if (*value == kBadValue) {
            postError(kKindOutOfRange);
            return 1;
        }
        switch (cType) {
        case SQL_C_SLONG: {
            // Numbers are kept as text in the rows. std::stoi throws on anything else, so only the
            // number column may be read as SQL_C_SLONG.
            const SQLINTEGER number = std::stoi(*value);
            out.setBytes(&number, sizeof number);
            return 0;
        }
        case SQL_C_WCHAR:
            // The value is re-encoded for its first piece only; later pieces find the flag set and
            // read on in the same copy. A zero byte after each character gives little-endian
            // UTF-16, which holds for the ASCII values used here.
            if (!partialConverted) {
                partialConvertedText.clear();
                for (char c : *value)
                    partialConvertedText.append({c, '\0'});
                partialConverted = true;
            }
            // This offset counts bytes of the re-encoded copy, two per character, and not
            // characters of the source. That is why it is kept apart from partialSourceOffset.
            out.setText(std::string_view(partialConvertedText).substr(partialConvertedOffset), ZoTextEncoding::Utf16);
            return 0;
        case SQL_C_BINARY:
            out.setBytes(value->data() + partialSourceOffset, value->size() - partialSourceOffset);
            return 0;
        // Any other C type is served as narrow text.
        default: out.setText(std::string_view(*value).substr(partialSourceOffset), ZoTextEncoding::Utf8); return 0;
        }
    }

    // Writes the option directly, without the checks or substitutions that setting the attribute
    // might bring.
    void setCursorType(SQLULEN type) { options.cursorType = type; }

private:
    // The number of the row the driver stands on, counted from 1; 0 is before the first row.
    std::size_t current_ = 0;
};

// SQL_GETDATA_EXTENSIONS without SQL_GD_ANY_ORDER, for the order test.
constexpr InfoEntry kInOrderEntries[] = {infoU32(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_BOUND)};
// The connection keeps only a pointer to this table, so it has to outlive the connection, as an
// object at namespace scope does.
constexpr InfoTable kInOrderTable{.entries = kInOrderEntries};

// Makes scripted statements and opens a few inherited settings to the tests.
class FetchConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // The Fetch fixture casts the result to ScriptedStatement without a check, so this has to go
    // on making that type.
    std::unique_ptr<BaseStatement> allocateStatement() override { return makeOrReport<ScriptedStatement>(*this); }
    void setWorkArounds2(std::uint32_t bits) { options_.workArounds2 = bits; }
    // Replaces the whole table for the rest of the connection's life, with no way back, so a test
    // does this last.
    void answerInOrderOnly() { infoTables_ = &kInOrderTable; }
    // Only the entry for static cursors is set, so a bookmark test has to choose
    // SQL_CURSOR_STATIC.
    void offerBookmarks() { cursorCapabilities_[static_cast<int>(BaseCursorWord::Static)] = kCapBookmarkByFramework; }
};

// Rows 1..n: (number, "r<number>").
std::vector<Row> numberedRows(int n)
{
    std::vector<Row> rows;
    // Both values are text, and the second grows with the number: "r1" has 2 characters, "r10" has
    // 3. With n = 0 there are no rows at all.
    for (int i = 1; i <= n; ++i)
        rows.push_back({std::to_string(i), "r" + std::to_string(i)});
    return rows;
}

// One environment, connection and statement per test. The members are built in the order they
// stand in, and each needs the one before it.
struct Fetch : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FetchConnection connection{environment};
    // release() takes the statement out of its unique_ptr, so from here on the fixture owns it
    // through this reference.
    ScriptedStatement& statement = *static_cast<ScriptedStatement*>(connection.allocateStatement().release());
    // The destructor's body runs before the members are destroyed, so the statement goes while its
    // connection still exists.
    ~Fetch() override { delete &statement; }

    // In the expected lists a state with "!" belongs to an error and one without it to a warning:
    // "HY106!" fails the call, while "01S06" comes with SQL_SUCCESS_WITH_INFO.
    std::vector<std::string> states() { return diagnosticStates(statement.diagnostics()); }
    void setArraySize(SQLULEN size) { statement.ard().setArraySize(size); }
};
}  // namespace

// Each case puts the cursor in place, does one fetch and compares the return code, the position,
// the buffers and the statuses. The whole table runs twice, and a count found by probing must lead
// to the same rowsets as a known one.
TEST_F(Fetch, OrientationsPlaceTheRowset)
{
    struct Step {
        SQLSMALLINT orientation;
        SQLLEN offset;
    };
    // With 20 rows and a rowset of 7, "last" starts at 20 - 7 + 1 = 14. After the end, relative -2
    // starts at 20 - 2 + 1 = 19 and finds 2 rows.
    struct Case {
        const char* name;
        int rows;
        SQLULEN rowsetSize;
        std::vector<Step> before;  // steps that put the cursor in place
        Step step;
        SQLRETURN rc;
        SQLLEN first;  // the first row of the rowset, 0 when none
        SQLULEN fetched;
        // A start before row 1 is moved to row 1 with 01S06 only if the offset is no larger than
        // the rowset. From row 3 an offset of -5 leads to -2: a rowset of 10 gives row 1 with the
        // warning, a rowset of 3 gives SQL_NO_DATA.
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {"next from the start", 20, 10, {}, {SQL_FETCH_NEXT, 0}, SQL_SUCCESS, 1, 10, nullptr},
        {"next after a rowset", 20, 10, {{SQL_FETCH_NEXT, 0}}, {SQL_FETCH_NEXT, 0}, SQL_SUCCESS, 11, 10, nullptr},
        {"next past the end", 20, 10, {{SQL_FETCH_ABSOLUTE, 11}}, {SQL_FETCH_NEXT, 0}, SQL_NO_DATA, 0, 0, nullptr},
        {"a rowset over the last rows", 4, 10, {}, {SQL_FETCH_NEXT, 0}, SQL_SUCCESS, 1, 4, nullptr},
        {"first", 20, 10, {{SQL_FETCH_LAST, 0}}, {SQL_FETCH_FIRST, 0}, SQL_SUCCESS, 1, 10, nullptr},
        {"last", 20, 7, {}, {SQL_FETCH_LAST, 0}, SQL_SUCCESS, 14, 7, nullptr},
        {"last of fewer rows than a rowset", 3, 10, {}, {SQL_FETCH_LAST, 0}, SQL_SUCCESS, 1, 3, nullptr},
        {"prior from the end",
         20,
         10,
         {{SQL_FETCH_LAST, 0}, {SQL_FETCH_NEXT, 0}},
         {SQL_FETCH_PRIOR, 0},
         SQL_SUCCESS,
         11,
         10,
         nullptr},
        {"prior from row 1", 20, 10, {{SQL_FETCH_FIRST, 0}}, {SQL_FETCH_PRIOR, 0}, SQL_NO_DATA, 0, 0, nullptr},
        {"prior to before row 1",
         20,
         10,
         {{SQL_FETCH_ABSOLUTE, 4}},
         {SQL_FETCH_PRIOR, 0},
         SQL_SUCCESS_WITH_INFO,
         1,
         10,
         "01S06"},
        {"relative back within a rowset",
         20,
         10,
         {{SQL_FETCH_ABSOLUTE, 3}},
         {SQL_FETCH_RELATIVE, -5},
         SQL_SUCCESS_WITH_INFO,
         1,
         10,
         "01S06"},
        {"relative back beyond a rowset",
         20,
         3,
         {{SQL_FETCH_ABSOLUTE, 3}},
         {SQL_FETCH_RELATIVE, -5},
         SQL_NO_DATA,
         0,
         0,
         nullptr},
        {"relative from the start", 20, 5, {}, {SQL_FETCH_RELATIVE, 6}, SQL_SUCCESS, 6, 5, nullptr},
        {"relative 0 from the start", 20, 5, {}, {SQL_FETCH_RELATIVE, 0}, SQL_NO_DATA, 0, 0, nullptr},
        {"relative back from the end",
         20,
         5,
         {{SQL_FETCH_ABSOLUTE, 30}},
         {SQL_FETCH_RELATIVE, -2},
         SQL_SUCCESS,
         19,
         2,
         nullptr},
        {"absolute", 20, 5, {}, {SQL_FETCH_ABSOLUTE, 17}, SQL_SUCCESS, 17, 4, nullptr},
        {"absolute 0", 20, 5, {{SQL_FETCH_FIRST, 0}}, {SQL_FETCH_ABSOLUTE, 0}, SQL_NO_DATA, 0, 0, nullptr},
        {"absolute from the end", 1000, 1, {}, {SQL_FETCH_ABSOLUTE, -1}, SQL_SUCCESS, 1000, 1, nullptr},
        {"absolute before row 1 within a rowset",
         5,
         10,
         {},
         {SQL_FETCH_ABSOLUTE, -7},
         SQL_SUCCESS_WITH_INFO,
         1,
         5,
         "01S06"},
        {"absolute before row 1 beyond a rowset", 5, 2, {}, {SQL_FETCH_ABSOLUTE, -7}, SQL_NO_DATA, 0, 0, nullptr},
    };
    for (bool knowsCount : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (knowsCount ? ", count known" : ", count probed"));
            // One statement serves all the cases, so the result of the last one is closed before
            // the rows and options change.
            statement.freeStmt(SQL_CLOSE);
            statement.rows = numberedRows(c.rows);
            statement.knowsCount = knowsCount;
            statement.setCursorType(SQL_CURSOR_STATIC);
            setArraySize(c.rowsetSize);
            // The buffers start with values that no correct fetch leaves behind, so an element
            // that was not written fails its comparison.
            std::vector<SQLINTEGER> numbers(c.rowsetSize, -1);
            std::vector<SQLLEN> indicators(c.rowsetSize, 0);
            std::vector<SQLUSMALLINT> statuses(c.rowsetSize, 99);
            SQLULEN fetched = 99;
            // The buffers are new for each case, so the column, the status array and the row count
            // are all pointed at them again before anything is fetched.
            ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers.data(), 0, indicators.data()), SQL_SUCCESS);
            statement.ird().setArrayStatusPtr(statuses.data());
            statement.ird().setRowsProcessedPtr(&fetched);
            ASSERT_EQ(statement.open(), SQL_SUCCESS);
            for (const Step& s : c.before) {
                const SQLRETURN rc = statement.fetchScroll(s.orientation, s.offset);
                // Steps that lead up to a case may run off the end on purpose, such as absolute 30
                // in 20 rows, so SQL_NO_DATA is accepted here.
                ASSERT_TRUE(succeeded(rc) || rc == SQL_NO_DATA);
            }
            ASSERT_EQ(statement.fetchScroll(c.step.orientation, c.step.offset), c.rc);
            // Checked after SQL_NO_DATA as well, where the count must have been set to 0.
            EXPECT_EQ(fetched, c.fetched);
            EXPECT_EQ(states(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
            // Without a rowset there is no position and there are no buffers to compare.
            if (c.first == 0)
                continue;
            EXPECT_EQ(statement.getCurrentRowNumber(), static_cast<SQLULEN>(c.first));
            for (SQLULEN i = 0; i < c.rowsetSize; ++i) {
                SCOPED_TRACE(i);
                if (i < c.fetched) {
                    EXPECT_EQ(numbers[i], c.first + static_cast<SQLLEN>(i));
                    // The indicator holds the size of an SQLINTEGER in bytes.
                    EXPECT_EQ(indicators[i], 4);
                    EXPECT_EQ(statuses[i], SQL_ROW_SUCCESS);
                } else {
                    // A short rowset marks its unused rows: absolute 17 of 20 with a rowset of 5
                    // fetches 4, and the fifth status is SQL_ROW_NOROW.
                    EXPECT_EQ(statuses[i], SQL_ROW_NOROW);
                }
            }
            // A rowset of several rows leaves the driver on its first row again.
            if (c.fetched > 1) {
                // Filling the rowset moved the driver on to later rows, so a final fetchAt has to
                // bring it back. A rowset of one row never left its first row.
                EXPECT_EQ(statement.fetchedAt.back(), c.first);
            }
        }
    }
}

TEST_F(Fetch, ProbingFindsTheRowCount)
{
    struct Case {
        int rows;
        // Only the start of the fetchAt calls. The steps of the binary search that may follow are
        // bounded in number below but not listed.
        std::vector<SQLLEN> firstProbes;
    };
    // The probe asks for row 2 and then squares the row while it exists: 4, 16, 256, 65536. The
    // next square would not fit 32 signed bits, so 2147483647 takes its place. With 3 rows, 2 is
    // found and 4 is not, which leaves only 3 to try; if 2 is missing, row 1 decides between one
    // row and none.
    const Case cases[] = {
        {0, {2, 1}},
        {1, {2, 1}},
        {2, {2, 4}},
        {3, {2, 4, 3}},
        {1000, {2, 4, 16, 256, 65536}},
        {65536, {2, 4, 16, 256, 65536, 2147483647}},
        {65537, {2, 4, 16, 256, 65536, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        statement.freeStmt(SQL_CLOSE);
        statement.rows = numberedRows(c.rows);
        statement.knowsCount = false;
        statement.setCursorType(SQL_CURSOR_STATIC);
        ASSERT_EQ(statement.open(), SQL_SUCCESS);
        // Neither a count nor -1, so a probe that returns 0 without storing its result is noticed.
        SQLLEN count = -2;
        ASSERT_EQ(statement.countRowsByProbing(count), 0);
        EXPECT_EQ(count, c.rows);
        // Has to stop the test when it fails, because the range built next would run past the end
        // of fetchedAt.
        ASSERT_GE(statement.fetchedAt.size(), c.firstProbes.size());
        EXPECT_EQ(std::vector<SQLLEN>(statement.fetchedAt.begin(), statement.fetchedAt.begin() + c.firstProbes.size()),
                  c.firstProbes);
        // Two binary searches of at most 5 and 31 steps.
        EXPECT_LE(statement.fetchedAt.size(), 2u + 5u + 5u + 31u);
    }
    // The count found is kept, and the diagnostics header reports it.
    statement.freeStmt(SQL_CLOSE);
    // knowsCount is still false and the cursor still static from the loop, so the count reported
    // below can only come from a probe.
    statement.rows = numberedRows(12);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    // SQL_FETCH_LAST cannot be placed without the number of rows, so it forces the probe.
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
    SQLLEN reported = 0;
    // Record 0 is the diagnostics header, which holds the fields that belong to the statement as a
    // whole.
    EXPECT_EQ(getDiagField(statement.diagnostics(), 0, SQL_DIAG_CURSOR_ROW_COUNT, &reported, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(reported, 12);
}

TEST_F(Fetch, ForwardOnlyCursors)
{
    statement.rows = numberedRows(3);
    SQLINTEGER number = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, &number, 0, &indicator), SQL_SUCCESS);
    // No cursor type is set, so this is the default, forward-only cursor.
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    // The refused call must not move the cursor: the first fetch after it still delivers row 1.
    EXPECT_EQ(statement.fetchScroll(SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY106!"});
    EXPECT_EQ(statement.diagnostics().at(0)->messageId(), kMsgForwardOnlyNextOnly);
    for (SQLINTEGER expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
        EXPECT_EQ(number, expected);
    }
    EXPECT_EQ(statement.fetch(), SQL_NO_DATA);
    EXPECT_EQ(statement.fetch(), SQL_NO_DATA);
    // Three rows and one call that finds the end make 4. The second SQL_NO_DATA comes from the
    // framework alone.
    EXPECT_EQ(statement.nextCalls, 4) << "after the end the driver is not asked again";

    // SQL_ATTR_MAX_ROWS ends the result early.
    statement.freeStmt(SQL_CLOSE);
    // Changed while no result is open. The driver still has 3 rows and reports 3, so it is the
    // framework that stops after 2.
    statement.options.maxRows = 2;
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_NO_DATA);
    // The fetch that met the limit wrote nothing to the bound column.
    EXPECT_EQ(number, 2);

    // SQLGetData needs a rowset of one row on a forward-only cursor.
    statement.freeStmt(SQL_CLOSE);
    // 0 means no limit.
    statement.options.maxRows = 0;
    setArraySize(2);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    SQLINTEGER numbers[2] = {};
    SQLLEN indicators[2] = {};
    // Column 1 is still bound to the single variable above. It has to be bound to an array before
    // the fetch, or the second row of the rowset would be written past that variable.
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers, 0, indicators), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    char text[8];
    EXPECT_EQ(statement.getData(2, SQL_C_CHAR, text, sizeof text, nullptr), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY109!"});
}

// Rowsets bound column-wise (SQLLEN indicators a stride of 8 apart) and row-wise, each through a
// bind offset, with sizes 1, 7 and 100 over 10 rows, a NULL in row 5.
TEST_F(Fetch, ColumnWiseAndRowWiseBinding)
{
    // One row of the application's buffer. Its size, padding included, is the distance from one
    // row to the next, and each text has 9 bytes, as in the column-wise arrays.
    struct RowBuffer {
        SQLINTEGER number;
        SQLLEN numberIndicator;
        char text[9];
        SQLLEN textIndicator;
    };
    constexpr int kRows = 10;
    // The offset is in bytes, so this moves each address by exactly three whole rows.
    constexpr SQLLEN kOffset = 3 * sizeof(RowBuffer);
    for (bool rowWise : {false, true}) {
        for (SQLULEN size : {SQLULEN{1}, SQLULEN{7}, SQLULEN{100}}) {
            SCOPED_TRACE(std::string(rowWise ? "row-wise " : "column-wise ") + std::to_string(size));
            statement.freeStmt(SQL_CLOSE);
            // Closing a result keeps its bindings, and those of the last pass point at buffers
            // that no longer exist.
            statement.freeStmt(SQL_UNBIND);
            statement.rows = numberedRows(kRows);
            // The text of row 5; its number stays, so only one of the two columns is NULL.
            statement.rows[4][1] = std::nullopt;
            setArraySize(size);
            // Room before the bound addresses that the bind offset moves them over.
            std::vector<RowBuffer> rowBuffers(size + 3);
            std::vector<SQLINTEGER> numbers(size + 100);
            std::vector<SQLLEN> numberIndicators(size + 100), textIndicators(size + 100);
            std::vector<char> texts((size + 100) * 9);
            SQLLEN offset = 0;
            // The descriptor keeps the address and not the value, so the assignments further down
            // still count at the fetch. It also means the pointer must be taken back before this
            // variable goes out of scope.
            statement.ard().setBindOffsetPtr(&offset);
            if (rowWise) {
                statement.ard().setBindType(sizeof(RowBuffer));
                // The address of row 0 is bound, but with the offset added the first row lands in
                // rowBuffers[3].
                ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, &rowBuffers[0].number, 0, &rowBuffers[0].numberIndicator),
                          SQL_SUCCESS);
                ASSERT_EQ(statement.bindCol(2, SQL_C_CHAR, rowBuffers[0].text, 9, &rowBuffers[0].textIndicator),
                          SQL_SUCCESS);
                offset = kOffset;
            } else {
                statement.ard().setBindType(SQL_BIND_BY_COLUMN);
                ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers.data(), 0, numberIndicators.data()), SQL_SUCCESS);
                ASSERT_EQ(statement.bindCol(2, SQL_C_CHAR, texts.data(), 9, textIndicators.data()), SQL_SUCCESS);
                offset = sizeof(SQLLEN);  // one indicator, two numbers, eight characters further on
            }
            std::vector<SQLUSMALLINT> statuses(size, 99);
            SQLULEN fetched = 0;
            statement.ird().setArrayStatusPtr(statuses.data());
            statement.ird().setRowsProcessedPtr(&fetched);
            ASSERT_EQ(statement.open(), SQL_SUCCESS);
            int seen = 0;
            while (seen < kRows) {
                ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
                // 10 rows in rowsets of 7 come as 7 and then 3; a rowset of 100 gets all 10 at
                // once.
                ASSERT_EQ(fetched, std::min<SQLULEN>(size, kRows - seen));
                for (SQLULEN i = 0; i < size; ++i) {
                    SCOPED_TRACE(seen + i);
                    if (i >= fetched) {
                        EXPECT_EQ(statuses[i], SQL_ROW_NOROW);
                        continue;
                    }
                    EXPECT_EQ(statuses[i], SQL_ROW_SUCCESS);
                    const int expected = seen + static_cast<int>(i) + 1;
                    const RowBuffer* r = rowWise ? &rowBuffers[i + 3] : nullptr;
                    // Column-wise, the 8 bytes are added once to each bound address and then the
                    // column's own stride applies. Row 0 is found at numbers[2],
                    // numberIndicators[1] and texts[8], row 1 at numbers[3], numberIndicators[2]
                    // and texts[17].
                    EXPECT_EQ(rowWise ? r->number : numbers[i + 2], expected);
                    EXPECT_EQ(rowWise ? r->numberIndicator : numberIndicators[i + 1], 4);
                    const SQLLEN textIndicator = rowWise ? r->textIndicator : textIndicators[i + 1];
                    const char* text = rowWise ? r->text : &texts[8 + i * 9];
                    if (expected == 5) {
                        // For a NULL only the indicator is compared, as nothing is expected of the
                        // text buffer.
                        EXPECT_EQ(textIndicator, SQL_NULL_DATA);
                    } else {
                        EXPECT_EQ(text, "r" + std::to_string(expected));
                        EXPECT_EQ(textIndicator, static_cast<SQLLEN>(std::strlen(text)));
                    }
                }
                seen += static_cast<int>(fetched);
            }
            EXPECT_EQ(statement.fetch(), SQL_NO_DATA);
            EXPECT_EQ(fetched, 0u);
            // offset ends with this pass, so the descriptor must not keep its address. The bind
            // type goes back to column-wise for the passes that follow.
            statement.ard().setBindOffsetPtr(nullptr);
            statement.ard().setBindType(SQL_BIND_BY_COLUMN);
        }
    }
}

TEST_F(Fetch, RowErrorsMarkTheirRows)
{
    statement.rows = numberedRows(5);
    setArraySize(5);
    SQLINTEGER numbers[5] = {};
    SQLLEN indicators[5] = {};
    SQLUSMALLINT statuses[5] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers, 0, indicators), SQL_SUCCESS);
    statement.ird().setArrayStatusPtr(statuses);

    // Row 3 fails its conversion: the rowset comes with the row marked and its error a warning.
    statement.rows[2][0] = kBadValue;
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    // One bad row among good ones does not fail the call. Its 22003 therefore stands in the list
    // below without the mark of an error.
    EXPECT_EQ(statement.fetch(), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(statuses, statuses + 5),
              (std::vector<SQLUSMALLINT>{0, 0, SQL_ROW_ERROR, 0, 0}));
    EXPECT_EQ(states(), std::vector<std::string>{"22003"});
    // The record names the row and the column, which is how an application finds the value that
    // failed within the rowset.
    EXPECT_EQ(statement.diagnostics().at(0)->rowNumber(), 3);
    EXPECT_EQ(statement.diagnostics().at(0)->columnNumber(), 1);

    // A value cut short leaves its row SQL_ROW_SUCCESS_WITH_INFO.
    statement.freeStmt(SQL_CLOSE);
    statement.rows[2][0] = "3";
    // Two bytes hold one character and the terminator, so "r5" arrives as "r" while the indicator
    // still gives the full length of 2.
    char texts[5][2];
    SQLLEN textIndicators[5] = {};
    ASSERT_EQ(statement.bindCol(2, SQL_C_CHAR, texts, 2, textIndicators), SQL_SUCCESS);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(statuses, statuses + 5),
              std::vector<SQLUSMALLINT>(5, SQL_ROW_SUCCESS_WITH_INFO));
    EXPECT_EQ(textIndicators[4], 2);
    EXPECT_STREQ(texts[4], "r");
    // Binding a null buffer without an indicator removes the binding of column 2 and leaves column
    // 1 bound.
    ASSERT_EQ(statement.bindCol(2, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    statement.rows[2][0] = kBadValue;

    // SQLExtendedFetch puts 01S01 in front and fills its own array, not the IRD's.
    statement.freeStmt(SQL_CLOSE);
    // SQLExtendedFetch has a rowset size of its own, apart from the array size in the ARD that the
    // other fetches use.
    statement.options.rowsetSize = 5;
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    SQLUSMALLINT own[5] = {};
    // Sets each status to 0xffff, so the check below can tell that the IRD's array was not
    // touched.
    std::memset(statuses, 0xff, sizeof statuses);
    EXPECT_EQ(statement.extendedFetch(SQL_FETCH_NEXT, 0, &fetched, own), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 5u);
    EXPECT_EQ(own[2], SQL_ROW_ERROR);
    EXPECT_EQ(statuses[2], 0xffff);
    EXPECT_EQ(states(), (std::vector<std::string>{"01S01", "22003"}));

    // When every row fails the call fails.
    statement.freeStmt(SQL_CLOSE);
    for (Row& row : statement.rows)
        row[0] = kBadValue;
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_ERROR);
    // Each of the five failed rows leaves its own record.
    EXPECT_EQ(statement.diagnostics().size(), 5u);

    // A NULL into a column bound without an indicator is 22002.
    statement.freeStmt(SQL_CLOSE);
    statement.freeStmt(SQL_UNBIND);
    // With a single row, a row error is at the same time the failure of every row, so the call
    // returns SQL_ERROR.
    setArraySize(1);
    // The second column is NULL, and without an indicator there is nowhere to report that.
    statement.rows = {{"1", std::nullopt}};
    char text[8];
    ASSERT_EQ(statement.bindCol(2, SQL_C_CHAR, text, sizeof text, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    EXPECT_EQ(statement.fetch(), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"22002!"});
}

TEST_F(Fetch, BindingsAreCheckedOncePerChange)
{
    statement.rows = numberedRows(4);
    SQLINTEGER number = 0;
    char text[8];
    SQLLEN indicator = 0, textIndicator = 0;

    // A column beyond the result set, a conversion the table refuses, a bookmark without bookmarks.
    struct Case {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        const char* state;
    };
    for (const Case& c :
         {Case{3, SQL_C_SLONG, "07009!"}, Case{1, SQL_C_TYPE_DATE, "07006!"}, Case{0, SQL_C_VARBOOKMARK, "07009!"}}) {
        SCOPED_TRACE(c.column);
        statement.freeStmt(SQL_CLOSE);
        statement.freeStmt(SQL_UNBIND);
        // The binding is written straight into the ARD instead of through bindCol, so that the
        // fetch is what meets the bad column or type. The record count is set before the record is
        // looked up, as executeOnServer does for the IRD.
        statement.ard().setRecordCount(static_cast<SQLSMALLINT>(c.column));
        BaseAXDRecord& record = *statement.ard().axdRecord(static_cast<SQLSMALLINT>(c.column));
        record.setType(c.cType);
        record.octetLength = 16;
        record.dataPtr = text;
        statement.ard().forgetUsingStatements();
        // Opening succeeds with the bad binding in place; it is refused only when a row is to be
        // delivered.
        ASSERT_EQ(statement.open(), SQL_SUCCESS);
        EXPECT_EQ(statement.fetch(), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{c.state});
    }

    // The plan is made at the first fetch of a result and again only when a binding changes.
    statement.freeStmt(SQL_CLOSE);
    statement.freeStmt(SQL_UNBIND);
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, &number, 0, &indicator), SQL_SUCCESS);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    // The fetches above may have counted checks, so counting starts again here.
    statement.checkCalls = 0;
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    // One bound column and two fetches: the second fetch uses the plan of the first.
    EXPECT_EQ(statement.checkCalls, 1);
    ASSERT_EQ(statement.bindCol(2, SQL_C_DEFAULT, text, sizeof text, &textIndicator), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    // One check so far and two more, because a change to one binding makes the whole plan again.
    EXPECT_EQ(statement.checkCalls, 3) << "both columns checked again";
    EXPECT_STREQ(text, "r3") << "SQL_C_DEFAULT of VARCHAR is SQL_C_CHAR";
    statement.freeStmt(SQL_CLOSE);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    // The bindings outlive SQL_CLOSE, so the two columns are checked once more: 3 + 2 = 5.
    EXPECT_EQ(statement.checkCalls, 5) << "a new result set is checked again";
    EXPECT_EQ(number, 1);
}

// A keyset has to be at least as large as the rowset, or be 0. With a rowset of 10, a keyset of 5
// is refused with HY107.
TEST_F(Fetch, KeysetSizeAgainstTheRowset)
{
    statement.rows = numberedRows(20);
    setArraySize(10);
    statement.setCursorType(SQL_CURSOR_KEYSET_DRIVEN);
    struct Case {
        SQLULEN keyset;
        SQLRETURN rc;
    };
    for (const Case& c : {Case{0, SQL_SUCCESS}, Case{10, SQL_SUCCESS}, Case{5, SQL_ERROR}}) {
        SCOPED_TRACE(c.keyset);
        statement.freeStmt(SQL_CLOSE);
        ASSERT_EQ(statement.open(), SQL_SUCCESS);
        // Set after the open, so the comparison with the rowset has to happen at the fetch.
        statement.options.keysetSize = c.keyset;
        EXPECT_EQ(statement.fetchScroll(SQL_FETCH_NEXT, 0), c.rc);
        EXPECT_EQ(states(), c.rc == SQL_SUCCESS ? std::vector<std::string>{} : std::vector<std::string>{"HY107!"});
    }
}

TEST_F(Fetch, GetDataOrderAndState)
{
    statement.types = {SQL_INTEGER, SQL_VARCHAR, SQL_VARCHAR};
    statement.rows = {{"7", "b", "c"}};
    char text[8];
    SQLLEN length = 0;
    SQLINTEGER number = 0;
    // Nothing has been executed yet, so there is no result to read from.
    EXPECT_EQ(statement.getData(1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    EXPECT_EQ(statement.getData(1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"24000!"}) << "before the first fetch";
    // Bound so that the steps below can also read a bound column with SQLGetData.
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, &number, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);

    struct Step {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLRETURN rc;
        const char* value;  // or the state of the failure
    };
    // The steps build on each other, as each starts from the column and the progress the one
    // before it left. Reading column 1 again as SQL_C_SLONG gives SQL_NO_DATA and no error about
    // the changed type, because the value was already given whole. Column 4 is beyond the three of
    // the result.
    const Step steps[] = {
        {3, SQL_C_CHAR, SQL_SUCCESS, "c"}, {3, SQL_C_CHAR, SQL_NO_DATA, ""},  // given whole already
        {2, SQL_C_CHAR, SQL_SUCCESS, "b"},  // an earlier column: SQL_GD_ANY_ORDER
        {1, SQL_C_CHAR, SQL_SUCCESS, "7"},  // a bound column: SQL_GD_BOUND
        {1, SQL_C_SLONG, SQL_NO_DATA, ""}, {4, SQL_C_CHAR, SQL_ERROR, "07009!"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.column << " as " << s.cType);
        // Wipes the text of the step before, which could otherwise pass for this one's.
        std::memset(text, 'x', sizeof text);
        length = 99;
        const SQLRETURN rc = statement.getData(s.column, s.cType, text, sizeof text, &length);
        EXPECT_EQ(rc, s.rc);
        if (rc == SQL_ERROR) {
            EXPECT_EQ(states(), std::vector<std::string>{s.value});
        } else if (rc == SQL_NO_DATA) {
            // The length started at 99, so this shows that SQL_NO_DATA sets it to 0.
            EXPECT_EQ(length, 0);
        } else {
            EXPECT_STREQ(text, s.value);
        }
    }

    // Under WorkArounds 0x80000000 an empty value reads as NULL.
    connection.setWorkArounds(0x80000000);
    statement.rows = {{"7", "", "c"}};
    statement.freeStmt(SQL_CLOSE);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    EXPECT_EQ(statement.getData(2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    // The call succeeds and only the indicator tells of the NULL. Column 3, which is not empty,
    // keeps its length of 1.
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(statement.getData(3, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 1);
    connection.setWorkArounds(0);

    // Without SQL_GD_ANY_ORDER an earlier column is refused.
    connection.answerInOrderOnly();
    statement.freeStmt(SQL_CLOSE);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    // Columns 3 and 2 in the same order as in the steps above, where reading 2 after 3 was
    // allowed.
    EXPECT_EQ(statement.getData(3, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(statement.getData(2, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07009!"});
}

// A 30,000-byte value read back in pieces of about 1,000 bytes, narrow and UTF-16, into odd and
// even buffer sizes, and a change of C type half way.
TEST_F(Fetch, GetDataInPieces)
{
    std::string value(30000, ' ');
    // The letters run through the alphabet in steps of 7, and the run shifts by one letter every
    // 26 characters. A piece that starts 26 characters too early or too late therefore still
    // differs from the right one.
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    statement.types = {SQL_INTEGER, SQL_LONGVARCHAR};
    statement.rows = {{"1", value}};
    struct Case {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
    };
    for (const Case& c : {Case{SQL_C_CHAR, 1000}, Case{SQL_C_CHAR, 1001}, Case{SQL_C_WCHAR, 1000},
                          Case{SQL_C_WCHAR, 1001}, Case{SQL_C_BINARY, 999}}) {
        SCOPED_TRACE(testing::Message() << c.cType << " into " << c.bufferLength);
        statement.freeStmt(SQL_CLOSE);
        ASSERT_EQ(statement.open(), SQL_SUCCESS);
        ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
        // The bytes the terminator takes: two for UTF-16, one for narrow text, none for binary
        // data.
        const int width = c.cType == SQL_C_WCHAR ? 2 : c.cType == SQL_C_CHAR ? 1 : 0;
        // In bytes, as SQLGetData reports lengths: 30,000, or 60,000 for UTF-16.
        const std::size_t whole = value.size() * (width == 2 ? 2 : 1);
        std::string assembled;
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength));
        SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
        int pieces = 0;
        // Each cut piece returns SQL_SUCCESS_WITH_INFO. The piece that fits returns SQL_SUCCESS
        // and ends the loop.
        while (rc == SQL_SUCCESS_WITH_INFO) {
            SQLLEN length = 0;
            rc = statement.getData(2, c.cType, buffer.data(), c.bufferLength, &length);
            ASSERT_TRUE(succeeded(rc)) << pieces;
            // The length is what was left before this call and not the size of the piece. Narrow
            // text into 1,000 bytes reports 30,000 first and then 29,001, since 999 characters
            // were delivered.
            EXPECT_EQ(static_cast<std::size_t>(length), whole - assembled.size()) << "the length still to come";
            // A piece fills the buffer less its terminator, in whole UTF-16 units.
            const auto room =
                static_cast<std::size_t>(width == 2 ? (c.bufferLength - 2) / 2 * 2 : c.bufferLength - width);
            // The last piece is shorter than the room. For UTF-16 both 1,000 and 1,001 bytes have
            // room for 998, as an odd byte cannot hold half a unit.
            const std::size_t got = std::min(static_cast<std::size_t>(length), room);
            assembled.append(buffer.data(), got);
            if (rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ(states(), std::vector<std::string>{"01004"});
            }
            ++pieces;
        }
        SQLLEN length = 99;
        EXPECT_EQ(statement.getData(2, c.cType, buffer.data(), c.bufferLength, &length), SQL_NO_DATA);
        std::string expected;
        for (char ch : value)
            width == 2 ? expected.append({ch, '\0'}) : expected.append(1, ch);
        EXPECT_EQ(assembled, expected);
        // The fewest pieces come with 1,001 bytes of narrow text: 1,000 characters at a time make
        // exactly 30.
        EXPECT_GE(pieces, 30);
    }

    // Another C type after part of the value was read is HY003.
    statement.freeStmt(SQL_CLOSE);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    char buffer[100];
    SQLLEN length = 0;
    // Only 99 of the 30,000 characters fit, so the value is left half read for the next call.
    ASSERT_EQ(statement.getData(2, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(statement.getData(2, SQL_C_BINARY, buffer, sizeof buffer, &length), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY003!"});

    // SQL_ATTR_MAX_LENGTH: a long value is as long as the limit, without a warning.
    statement.freeStmt(SQL_CLOSE);
    statement.options.maxLength = 100;
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetch(), SQL_SUCCESS);
    std::vector<char> big(1000);
    // The buffer has room for more than the limit, so the 100 characters come in one piece.
    EXPECT_EQ(statement.getData(2, SQL_C_CHAR, big.data(), 1000, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(std::string(big.data()), value.substr(0, 100));
    // What lies beyond the limit is not offered as a further piece: the value counts as read to
    // its end.
    EXPECT_EQ(statement.getData(2, SQL_C_CHAR, big.data(), 1000, &length), SQL_NO_DATA);
}

// Bookmarks the framework gives are row numbers: bound as column 0, read by SQLGetData, and
// fetched from with SQL_FETCH_BOOKMARK.
TEST_F(Fetch, BookmarksAreRowNumbers)
{
    connection.offerBookmarks();
    statement.rows = numberedRows(20);
    statement.setCursorType(SQL_CURSOR_STATIC);
    // Has to be on before column 0 is fetched; without bookmarks a binding of that column is
    // refused with 07009.
    statement.options.useBookmarks = SQL_UB_VARIABLE;
    setArraySize(3);
    // A bookmark is a 32-bit row number, hence the length of 4 checked below.
    std::uint32_t bookmarks[3] = {};
    SQLLEN lengths[3] = {};
    SQLINTEGER numbers[3] = {};
    ASSERT_EQ(statement.bindCol(0, SQL_C_VARBOOKMARK, bookmarks, sizeof bookmarks[0], lengths), SQL_SUCCESS);
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_ABSOLUTE, 5), SQL_SUCCESS);
    // A rowset of 3 placed at row 5 covers rows 5, 6 and 7.
    EXPECT_EQ(std::vector<std::uint32_t>(bookmarks, bookmarks + 3), (std::vector<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(lengths[2], 4);

    std::uint32_t mark = 0;
    SQLLEN length = 0;
    // From here on the rowset has one row, so the arrays still bound get only their first element
    // written.
    ASSERT_EQ(statement.setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_ABSOLUTE, 9), SQL_SUCCESS);
    ASSERT_EQ(statement.getData(0, SQL_C_VARBOOKMARK, &mark, sizeof mark, &length), SQL_SUCCESS);
    EXPECT_EQ(mark, 9u);
    EXPECT_EQ(length, 4);

    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_BOOKMARK, 2), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY111!"}) << "no SQL_ATTR_FETCH_BOOKMARK_PTR";
    mark = 14;
    // The option holds the address, so the fetch reads whatever mark contains at that time.
    statement.options.fetchBookmarkPtr = &mark;
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_BOOKMARK, -2), SQL_SUCCESS);
    // The offset counts from the bookmarked row: 14 - 2 = 12.
    EXPECT_EQ(numbers[0], 12);
}

// A FOR UPDATE cursor keeps the row of a one-row rowset locked until the next fetch moves on.
TEST_F(Fetch, ForUpdateHoldsTheRowOfARowsetOfOne)
{
    statement.rows = numberedRows(5);
    statement.setCursorType(SQL_CURSOR_STATIC);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    // Set after open() and before the first fetch, so that fetch already asks the driver to hold
    // its row.
    statement.flags1 |= kStmt1ForUpdate;  // as the prepare step leaves a SELECT ... FOR UPDATE
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(statement.fetchedAt, (std::vector<SQLLEN>{2, 3}));
    EXPECT_EQ(statement.held, (std::vector<bool>{true, true}));
    // Row 2 was let go when the cursor moved to row 3. Row 3 is still held, so it is not in the
    // list.
    EXPECT_EQ(statement.released, std::vector<SQLLEN>{2});

    // A rowset of several rows locks none of them.
    statement.freeStmt(SQL_CLOSE);
    setArraySize(2);
    SQLINTEGER numbers[2] = {};
    ASSERT_EQ(statement.bindCol(1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement.open(), SQL_SUCCESS);
    statement.flags1 |= kStmt1ForUpdate;
    ASSERT_EQ(statement.fetchScroll(SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    // Three calls for two rows: rows 1 and 2, and then row 1 again to put the driver back at the
    // start of the rowset.
    EXPECT_EQ(statement.held, (std::vector<bool>{false, false, false}));
    statement.flags1 &= ~kStmt1ForUpdate;
}
