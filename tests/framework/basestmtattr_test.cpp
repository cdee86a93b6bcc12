// Statement attributes over a driver with no server: every attribute set and read back at its
// 64-bit width into 0xFF-filled outputs, the downgrades to what the driver offers, the
// descriptor handles, SQLSetScrollOptions and the private attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basestmtattr.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// ODBC hands an integer attribute over in the pointer argument itself. The cast carries the
// number, so the result must never be dereferenced.
SQLPOINTER integer(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }
// A value above 4 GiB that no 32-bit store keeps.
SQLULEN high(unsigned n) { return (SQLULEN{0x7ff0} << 32) + 0x12345670u + 16u * n; }

// Forward-only and static cursors; read-only and values concurrency.
constexpr InfoEntry kEntries[] = {
    infoU32(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES),
    infoU32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC),
};
// Under this table a request for SQL_CONCUR_LOCK or SQL_CONCUR_ROWVER ends at SQL_CONCUR_VALUES,
// and a dynamic or keyset-driven cursor ends at the static one. The round-trip rows and the
// refusals in ScrollOptions count on both.
constexpr InfoTable kTable{.entries = kEntries};
// Every scroll option and concurrency, a keyset size of its own included.
constexpr InfoEntry kEveryEntries[] = {
    infoU32(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK | SQL_SCCO_OPT_ROWVER | SQL_SCCO_OPT_VALUES),
    infoU32(SQL_SCROLL_OPTIONS,
            SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_DYNAMIC | SQL_SO_MIXED | SQL_SO_STATIC),
};
constexpr InfoTable kEveryTable{.entries = kEveryEntries};
// Forward-only cursors alone.
constexpr InfoEntry kForwardEntries[] = {
    infoU32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY),
};
constexpr InfoTable kForwardTable{.entries = kForwardEntries};

class AttrConnection : public FakeConnection {
public:
    // The base constructor runs first, so the assignments here replace or extend what it set up.
    // Statements are built on the connection afterwards and meet these limits.
    explicit AttrConnection(BaseEnv& environment) : FakeConnection(environment)
    {
        infoTables_ = &kTable;
        flags2_ |= kConn2QueryTimeout;
        // The ceiling for SQL_ATTR_MAX_LENGTH: high(2) lies far above it, so that value is cut to
        // 2147483647 with 01S02.
        attributes_.maxLength = 2147483647;
        // Only the static cursor is given bookmarks here. That is why SQL_UB_VARIABLE is accepted
        // while the cursor is static and turned to SQL_UB_OFF once it is forward-only.
        cursorCapabilities_[static_cast<int>(BaseCursorWord::Static)] = kCapBookmarkByFramework;
    }
    // The pointer is kept, not the table, so a table passed in must outlive the connection. Tests
    // exchange tables after the statement exists, and the next attribute call has to follow the
    // new one.
    void setTables(const InfoTable* tables) { infoTables_ = tables; }
    void setFlags2(std::uint32_t bits) { flags2_ |= bits; }
};

class AttrStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    // Writes the cursor state directly. Nothing is executed and no rows exist, which is enough to
    // get past a check that wants an open cursor.
    void open(BaseCursorState state) { cursorState_ = state; }
};

// The order of the members matters: each is built on a reference to the one before it, and
// destruction runs the other way, so the statement goes before its connection and the connection
// before its environment.
struct Attributes : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    AttrConnection connection{environment};
    AttrStatement statement{connection};

    // For numbers only. Attributes that take the address of a real object, such as a descriptor or
    // a row count target, go to setStmtAttr directly.
    SQLRETURN set(SQLINTEGER attribute, SQLULEN value) { return statement.setStmtAttr(attribute, integer(value), 0); }
    // The value read into an output filled with 0xFF bytes; SQL_ERROR's diagnostics stay.
    SQLULEN get(SQLINTEGER attribute, SQLRETURN expected = SQL_SUCCESS)
    {
        // The fill exposes a store that is too narrow. If only 32 bits were written for 25, the
        // upper half would keep its ones and the result would be 0xFFFFFFFF00000019 instead of 25.
        SQLULEN out;
        std::memset(&out, 0xFF, sizeof out);
        EXPECT_EQ(statement.getStmtAttr(attribute, &out, sizeof out, nullptr), expected);
        return out;
    }
    // Reads the list left by the latest call on the statement. An error carries a trailing "!", a
    // warning is the bare SQLSTATE.
    std::vector<std::string> states() { return diagnosticStates(statement.diagnostics()); }
};
}  // namespace

TEST_F(Attributes, EveryValueRoundTripsAtItsWidth)
{
    // `value` is what is set and `read` what must come back. An empty `states` also stands for
    // SQL_SUCCESS, and any entry for SQL_SUCCESS_WITH_INFO, so a row cannot describe a call that
    // fails.
    struct Case {
        SQLINTEGER attribute;
        SQLULEN value;
        SQLULEN read;
        std::vector<std::string> states;
    };
    // The rows share one statement and run in order, so later ones depend on earlier ones. The
    // dynamic request leaves a static cursor, which lets SQL_UB_VARIABLE through; the forward-only
    // row then makes the same bookmark request end at SQL_UB_OFF; SQL_SCROLLABLE brings the static
    // cursor back. Moving a row can change what its neighbours should expect.
    const Case cases[] = {
        {SQL_ATTR_QUERY_TIMEOUT, high(0), high(0), {}},
        {SQL_ATTR_MAX_ROWS, high(1), high(1), {}},
        {SQL_ATTR_MAX_LENGTH, high(2), 2147483647, {"01S02"}},
        {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, SQL_NOSCAN_ON, {}},
        {SQL_ATTR_NOSCAN, 7, SQL_NOSCAN_OFF, {}},  // a bit is on for 1 alone
        {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, SQL_RD_OFF, {}},
        {SQL_ATTR_METADATA_ID, SQL_TRUE, SQL_TRUE, {}},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_CONCUR_VALUES, {"01S02"}},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES, {"01S02"}},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, SQL_CURSOR_STATIC, {"01S02"}},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_STATIC, {"01S02"}},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_UB_VARIABLE, {}},  // the static cursor has them
        {SQL_ATTR_USE_BOOKMARKS, 9, SQL_UB_VARIABLE, {"01S02"}},  // no such kind: the current one stays
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE, SQL_NONSCROLLABLE, {}},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY, {}},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_UB_OFF, {"01S02"}},  // none on forward-only cursors
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, SQL_SCROLLABLE, {}},
        {SQL_ROWSET_SIZE, high(3), 10000, {"01S02"}},
        {SQL_ATTR_KEYSET_SIZE, 100, 0, {"01S02"}},
        {SQL_ATTR_SIMULATE_CURSOR, SQL_SC_UNIQUE, 0, {"01S02"}},
        {SQL_ATTR_FETCH_BOOKMARK_PTR, high(4), high(4), {}},
        // The descriptors' header fields.
        {SQL_ATTR_ROW_ARRAY_SIZE, high(5), 10000, {"01S02"}},
        {SQL_ATTR_ROW_ARRAY_SIZE, 25, 25, {}},
        {SQL_ATTR_PARAMSET_SIZE, high(6), 65535, {"01S02"}},
        {SQL_ATTR_PARAMSET_SIZE, 3, 3, {}},
        {SQL_ATTR_ROW_BIND_TYPE, high(7), high(7), {}},
        {SQL_ATTR_PARAM_BIND_TYPE, high(8), high(8), {}},
        {SQL_ATTR_ROW_BIND_OFFSET_PTR, high(9), high(9), {}},
        {SQL_ATTR_ROW_OPERATION_PTR, high(10), high(10), {}},
        {SQL_ATTR_ROW_STATUS_PTR, high(11), high(11), {}},
        {SQL_ATTR_ROWS_FETCHED_PTR, high(12), high(12), {}},
        {SQL_ATTR_PARAM_BIND_OFFSET_PTR, high(13), high(13), {}},
        {SQL_ATTR_PARAM_OPERATION_PTR, high(14), high(14), {}},
        {SQL_ATTR_PARAM_STATUS_PTR, high(15), high(15), {}},
        {SQL_ATTR_PARAMS_PROCESSED_PTR, high(16), high(16), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attribute << " = " << c.value);
        EXPECT_EQ(set(c.attribute, c.value), c.states.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        // The states have to be taken before get(), because that call replaces the statement's
        // diagnostics with its own.
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(get(c.attribute), c.read);
    }
    EXPECT_EQ(get(SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_STATIC)) << "scrollable: the static cursor";
    // Where the descriptor fields went.
    EXPECT_EQ(statement.ard().arraySize(), 25u);
    // Two rows set each array size, first to a value that is cut and then to a small one, so the
    // descriptors must hold the small one: 3 here, not 65535.
    EXPECT_EQ(statement.apd().arraySize(), 3u);
    // Following ODBC's mapping, the row status pointer belongs to the implementation row
    // descriptor and the count of processed parameters to the implementation parameter descriptor.
    // Reading the fields directly shows that the attribute calls kept no separate copy of their
    // own in place of these.
    EXPECT_EQ(reinterpret_cast<SQLULEN>(statement.ird().arrayStatusPtr()), high(11));
    EXPECT_EQ(reinterpret_cast<SQLULEN>(statement.ipd().rowsProcessedPtr()), high(16));
    EXPECT_TRUE(statement.options.optionFlags & BaseStatementOptions::kCursorChanged);
}

TEST_F(Attributes, WhatTheDriverDoesNotOffer)
{
    // A scrollable cursor where only forward-only ones exist: unchanged, 01S02.
    connection.setTables(&kForwardTable);
    EXPECT_EQ(set(SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(get(SQL_ATTR_CURSOR_SCROLLABLE), static_cast<SQLULEN>(SQL_NONSCROLLABLE));

    // Zero is the "off" or "unspecified" value of these attributes, and even that is refused, so
    // the error depends on the attribute and not on the value.
    for (SQLINTEGER attribute : {SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_ENABLE_AUTO_IPD, SQL_ATTR_CURSOR_SENSITIVITY}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(set(attribute, 0), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"HYC00!"});
        get(attribute, SQL_ERROR);
        // Still a single entry after two failing calls: the read cleared what the set had posted.
        EXPECT_EQ(states(), std::vector<std::string>{"HYC00!"});
    }
    // Without a current row there is no row number and no bookmark.
    for (SQLINTEGER attribute : {SQL_ATTR_ROW_NUMBER, SQL_GET_BOOKMARK}) {
        get(attribute, SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"24000!"});
    }
}

TEST_F(Attributes, ScrollOptions)
{
    connection.setTables(&kEveryTable);
    // A keyset argument above zero is a size. 100 is larger than the rowset of 20, so it selects a
    // keyset-driven cursor with a keyset of 100 rows.
    EXPECT_EQ(statement.setScrollOptions(SQL_CONCUR_ROWVER, 100, 20), SQL_SUCCESS);
    EXPECT_EQ(get(SQL_ATTR_KEYSET_SIZE), 100u);
    EXPECT_EQ(get(SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_KEYSET_DRIVEN));
    EXPECT_EQ(get(SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_ROWVER));
    EXPECT_EQ(get(SQL_ROWSET_SIZE), 20u);
    // The SQL_SCROLL_ constants name a cursor type instead of a size, so the 100 from the call
    // before must not survive: the keyset size goes back to 0.
    EXPECT_EQ(statement.setScrollOptions(SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 1), SQL_SUCCESS);
    EXPECT_EQ(get(SQL_ATTR_KEYSET_SIZE), 0u);
    EXPECT_EQ(get(SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_STATIC));

    // What the driver does not offer, and what names nothing.
    connection.setTables(&kTable);
    // The rowset size is 1 for each of these, so the refusal comes from the concurrency or the
    // keyset argument.
    struct Case {
        SQLUSMALLINT concurrency;
        SQLLEN keyset;
    };
    // Unlike SQLSetStmtAttr, which lowers SQL_CONCUR_LOCK to values with a warning, this call
    // lowers nothing and fails. 100, 1 and SQL_SCROLL_KEYSET_DRIVEN are refused while the table
    // lacks keyset-driven cursors, and 9 and -4 match no constant.
    for (const Case& c : {Case{SQL_CONCUR_LOCK, SQL_SCROLL_STATIC}, Case{SQL_CONCUR_READ_ONLY, 100},
                          Case{SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN}, Case{SQL_CONCUR_READ_ONLY, 1},
                          Case{9, SQL_SCROLL_STATIC}, Case{SQL_CONCUR_READ_ONLY, -4}}) {
        SCOPED_TRACE(testing::Message() << c.concurrency << ", " << c.keyset);
        EXPECT_EQ(statement.setScrollOptions(c.concurrency, c.keyset, 1), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"HYC00!"});
    }
}

TEST_F(Attributes, PrivateAttributes)
{
    SQLLEN count = 0;
    // Here setting works as a read: the address is passed in and the row count is written through
    // it during the call. The variable starts at 0 so that the -1 is seen to be written.
    EXPECT_EQ(statement.setStmtAttr(kStmtAttrRowCountTarget, &count, 0), SQL_SUCCESS);
    EXPECT_EQ(count, -1) << "no result set: not known";
    // 1 << 40 is 1099511627776, which would come back as 0 if only its low 32 bits were stored.
    statement.cachedRowCount = SQLLEN{1} << 40;
    EXPECT_EQ(statement.setStmtAttr(kStmtAttrRowCountTarget, &count, 0), SQL_SUCCESS);
    EXPECT_EQ(count, SQLLEN{1} << 40);

    char file[] = "rows.xml";
    EXPECT_EQ(statement.setStmtAttr(kStmtAttrSaveAsXml, file, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY000!"}) << "only a static cursor";
    // An ASSERT, because the next check is about the missing result set. Without the static cursor
    // it could fail for the cursor type instead.
    ASSERT_EQ(set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS);
    EXPECT_EQ(set(kStmtAttrPersistOption, 2), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"24000!"}) << "no result set";
    // The same request is repeated after only the cursor state has changed, so that state alone
    // decides between 24000 and success.
    statement.open(BaseCursorState::CursorOpen);
    EXPECT_EQ(set(kStmtAttrPersistOption, 2), SQL_SUCCESS);
    EXPECT_EQ(statement.persistOption, 2u);
    // The 2 set above belongs to the open cursor: SQL_CLOSE ends the cursor and puts the option
    // back to 1.
    EXPECT_EQ(statement.freeStmt(SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(statement.persistOption, 1u) << "a close sets it back";
}

TEST_F(Attributes, TheConnectionsOptionsReachItsStatements)
{
    // Marks the connection as connected with no session behind it, before the statement options
    // are set on it.
    connection.setFlags(kConnConnected);
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_MAX_ROWS, integer(high(5)), 0), SQL_SUCCESS);
    EXPECT_EQ(get(SQL_ATTR_MAX_ROWS), high(5)) << "a statement that exists";
    // Built after the option was set, so its value can only have come from the connection. It
    // needs an output of its own, because get() reads the fixture's statement.
    AttrStatement later{connection};
    SQLULEN out;
    std::memset(&out, 0xFF, sizeof out);
    EXPECT_EQ(later.getStmtAttr(SQL_ATTR_MAX_ROWS, &out, sizeof out, nullptr), SQL_SUCCESS);
    EXPECT_EQ(out, high(5)) << "a statement made later";
    // The downgrades hold for options set through the connection too. The keyset size is answered
    // with a warning, and the dynamic cursor reaches the existing statement as a static one.
    EXPECT_EQ(connection.setConnectAttr(SQL_ATTR_KEYSET_SIZE, integer(100), 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.setConnectAttr(SQL_ATTR_CURSOR_TYPE, integer(SQL_CURSOR_DYNAMIC), 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(get(SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_STATIC));
}

TEST_F(Attributes, ApplicationDescriptors)
{
    // A descriptor handle is as wide as SQLULEN, so get() can fetch it and the checks below
    // compare addresses.
    auto handle = [this](SQLINTEGER attribute) { return reinterpret_cast<BaseDescriptor*>(get(attribute)); };
    // Kept from before any change, so that the end of the test can tell whether the statement went
    // back to this very object.
    BaseDescriptor* implicitArd = handle(SQL_ATTR_APP_ROW_DESC);
    BaseDescriptor* ird = handle(SQL_ATTR_IMP_ROW_DESC);
    EXPECT_EQ(implicitArd, &statement.implicitArd());
    EXPECT_EQ(handle(SQL_ATTR_APP_PARAM_DESC), &statement.implicitApd());
    EXPECT_EQ(handle(SQL_ATTR_IMP_PARAM_DESC), &statement.ipd());

    std::unique_ptr<BaseAXDWR> explicitDesc = makeOrReport<BaseAXDWR>(connection, 0);
    ASSERT_TRUE(explicitDesc);
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_ROW_DESC, explicitDesc.get(), 0), SQL_SUCCESS);
    EXPECT_EQ(handle(SQL_ATTR_APP_ROW_DESC), explicitDesc.get());
    // One explicit descriptor may serve as the row and the parameter descriptor of a statement at
    // the same time.
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_PARAM_DESC, explicitDesc.get(), 0), SQL_SUCCESS);
    EXPECT_EQ(handle(SQL_ATTR_APP_PARAM_DESC), explicitDesc.get());

    // A descriptor the driver made serves only as what it was made for.
    AttrStatement other{connection};
    // Three kinds of refusal: the row descriptor of another statement, this statement's own
    // parameter descriptor offered for rows, and an implementation descriptor. The casts give the
    // list one element type.
    for (BaseDescriptor* refused : {static_cast<BaseDescriptor*>(&other.implicitArd()),
                                    static_cast<BaseDescriptor*>(&statement.implicitApd()), ird}) {
        EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_ROW_DESC, refused, 0), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"HY017!"});
    }
    EXPECT_EQ(handle(SQL_ATTR_APP_ROW_DESC), explicitDesc.get()) << "a refusal changes nothing";

    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_ROW_DESC, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(handle(SQL_ATTR_APP_ROW_DESC), implicitArd) << "null: the statement's own again";
    // Naming the statement's own descriptor is the other way back, next to passing null. After
    // these two calls the statement no longer uses the explicit descriptor, which is destroyed at
    // the end of the test while the statement lives on.
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_PARAM_DESC, &statement.implicitApd(), 0), SQL_SUCCESS);
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_IMP_ROW_DESC, explicitDesc.get(), 0), SQL_SUCCESS);
    EXPECT_EQ(handle(SQL_ATTR_IMP_ROW_DESC), ird) << "set, an implementation descriptor stays";
}
