// The exports with logic of their own: handle allocation and release rules, SQLEndTran's
// handle types, the environment attributes; and the HYC00 of every export the function table
// marks not built.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "framework/baseconn.h"
#include "framework/basedesc.h"

// Declared by hand with C linkage, which keeps the names unmangled so that they link to the
// driver's exports.
extern "C" const char* getFileVersionString();
extern "C" void getMeaningfulIntervalFields(int, int*, int*);

namespace {
// Allocates an environment and an unconnected connection for each test. Whatever a test allocates
// below the connection it must free itself before TearDown.
struct Handles : ::testing::Test {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override
    {
        // The check covers a SetUp that stopped before the connection was allocated.
        if (dbc) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    // Returns the SQLSTATE of the handle's first record. The return code is ignored: with no
    // record the buffer keeps its initial empty string.
    std::string state(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR s[6] = "";
        SQLGetDiagRec(type, handle, 1, s, nullptr, nullptr, 0, nullptr);
        return reinterpret_cast<char*>(s);
    }
};
}  // namespace

TEST_F(Handles, EnvironmentWithConnectionsCannotBeFreed)
{
    // The refusal must leave the environment intact, because TearDown frees it again after the
    // connection.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_ENV, env), "HY010");
}

TEST_F(Handles, ConnectedConnectionCannotBeFreed)
{
    auto* connection = static_cast<BaseConnection*>(dbc);
    // Setting the flag directly makes the connection count as connected without a server.
    connection->setFlags(kConnConnected);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DBC, dbc), "HY010");
    // Without this the free in TearDown would be refused as well.
    connection->clearFlags(kConnConnected);
}

TEST_F(Handles, ImplicitDescriptorsCannotBeFreedExplicitOnesCan)
{
    SQLHANDLE stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    // A descriptor as a statement allocates it implicitly: the statement owns it.
    BaseAXDWR implicit(*static_cast<BaseConnection*>(dbc), kDescAutomatic);
    // The descriptor lives on the stack, so the export must refuse it by its flag before it would
    // delete anything.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, &implicit), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DESC, &implicit), "HY017");
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << "the statement still works";
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);

    SQLHANDLE desc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
    // The implicit descriptor above still exists at this point, so the count of 1 shows that
    // automatic descriptors are not counted.
    EXPECT_EQ(static_cast<BaseConnection*>(dbc)->descriptorCount(), 1u);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    EXPECT_EQ(static_cast<BaseConnection*>(dbc)->descriptorCount(), 0u);
}

TEST_F(Handles, EndTranOnAStatementHandleDoesNothing)
{
    SQLHANDLE stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, stmt, SQL_COMMIT), SQL_SUCCESS);
    // Diagnostics of an operation not built yet are the driver's HYC00.
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HYC00");
    SQLLEN rows = 0;
    // Nothing has been executed on this statement, so even here the row count is refused.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &rows, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

TEST_F(Handles, OdbcVersionAndOtherEnvironmentAttributes)
{
    SQLINTEGER version = 0;
    // The fixture sets no version, so this reads the default.
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC2);
    // unixODBC sets 380 for ODBC 3.8 applications: anything but 2 is ODBC 3.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(380), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    // The pooling attribute is accepted when set but refused when read, as the HYC00 at the end of
    // the test shows.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER), 0),
              SQL_SUCCESS);
    SQLINTEGER nts = 0;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_OUTPUT_NTS, &nts, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(nts, 1);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, &nts, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_ENV, env), "HYC00");
}

TEST(Versions, FileVersionAndIntervalFields)
{
    EXPECT_STREQ(getFileVersionString(), "06.00.0019 (b0019, U0017)");
    // The outputs start at -1 so that a value left untouched can be told from one that was
    // written. Code 10 writes both; code 14 leaves cls at -1.
    int cls = -1, mask = -1;
    getMeaningfulIntervalFields(10, &cls, &mask);  // DAY TO SECOND
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(mask, 15);
    cls = mask = -1;
    getMeaningfulIntervalFields(14, &cls, &mask);
    EXPECT_EQ(cls, -1);
}

// Every form the function table marks not built answers SQL_ERROR with HYC00 through its export,
// whatever its arguments; the cases are expanded from the table, not copied.
namespace {
// A table row lists its parameters as (type, name)(type, name). A macro is not expanded again
// inside itself, so A and B take turns, each consuming one pair. For (T1, x)(T2, y) the result is
// ", BaseNarrow<T1> {} , BaseNarrow<T2> {}" and a left-over ZERO_NARROW_A, which becomes the empty
// ZERO_NARROW_A_END.
#define ZERO_NARROW_A(type, name)                                                                                      \
    , BaseNarrow<type> {}                                                                                              \
    ZERO_NARROW_B
#define ZERO_NARROW_B(type, name)                                                                                      \
    , BaseNarrow<type> {}                                                                                              \
    ZERO_NARROW_A
#define ZERO_NARROW_A_END
#define ZERO_NARROW_B_END
// The same alternation for the W forms, with BaseWide types.
#define ZERO_WIDE_A(type, name)                                                                                        \
    , BaseWide<type> {}                                                                                                \
    ZERO_WIDE_B
#define ZERO_WIDE_B(type, name)                                                                                        \
    , BaseWide<type> {}                                                                                                \
    ZERO_WIDE_A
#define ZERO_WIDE_A_END
#define ZERO_WIDE_B_END
// One export reduced to a call that needs only the handle, with its name for the failure trace.
// The lambdas capture nothing, so they convert to plain function pointers.
struct StubCall {
    const char* name;
    SQLRETURN (*call)(SQLHANDLE);
};
// The narrow and wide columns of a row are pasted onto STUB_ and so pick the macro that handles
// each form. The W form gets its name by pasting W to the function.
#define STUB_CALL(function, id, operation, narrow, wide, parameters)                                                   \
    STUB_##narrow(function, BASE_API_END(ZERO_NARROW_A parameters))                                                    \
        STUB_##wide(function##W, BASE_API_END(ZERO_WIDE_A parameters))
// The arguments already begin with a comma, so they follow the handle directly; a function without
// further parameters becomes a call with the handle alone.
#define STUB_Stub(function, ...)                                                                                       \
    {#function, [](SQLHANDLE handle) -> SQLRETURN { return function(handle __VA_ARGS__); }},
// This kind and those below expand to nothing, which leaves such a form out of the list.
#define STUB_Built(...)
#define STUB_Own(...)
#define STUB_OwnStub(...)
#define STUB_OwnTwin(...)
#define STUB_None(...)
// A vector: every form of a section may be built, which leaves no case.
const std::vector<StubCall> kConnectionStubs = {BASE_API_CONNECTION(STUB_CALL)};
// A plain array cannot be empty, so this section and the next need at least one form marked Stub;
// otherwise they have to become vectors too.
const StubCall kStatementStubs[] = {BASE_API_STATEMENT(STUB_CALL)};
const StubCall kDescriptorStubs[] = {BASE_API_DESCRIPTOR(STUB_CALL)};
}  // namespace

TEST_F(Handles, EveryExportNotBuiltAnswersHYC00)
{
    SQLHANDLE stmt = nullptr;
    SQLHANDLE desc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
    // Generic because the lists are a vector and two arrays. The state is read right after each
    // call, before the next one replaces the diagnostics.
    auto expectHYC00 = [&](const auto& stubs, SQLSMALLINT type, SQLHANDLE handle) {
        for (const StubCall& stub : stubs) {
            SCOPED_TRACE(stub.name);
            EXPECT_EQ(stub.call(handle), SQL_ERROR);
            EXPECT_EQ(state(type, handle), "HYC00");
        }
    };
    expectHYC00(kConnectionStubs, SQL_HANDLE_DBC, dbc);
    expectHYC00(kStatementStubs, SQL_HANDLE_STMT, stmt);
    expectHYC00(kDescriptorStubs, SQL_HANDLE_DESC, desc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}
