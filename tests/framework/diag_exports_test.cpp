// tests/framework/diag_exports_test.cpp
//
// The four diagnostics exports as a direct caller sees them: the handle selects the list, an
// ODBC 2 environment gets ODBC 2 states from all four, and the statement-header fields belong
// to statements. The connection of these handles is the real driver's, not connected; it
// refuses SQL_ATTR_ANSI_APP with HYC00 by design.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <string>

namespace {
// Runs each test with an environment of the ODBC version given as the parameter and one connection
// that is never connected. The tests provoke errors on both handles and read them back.
struct DiagExports : ::testing::TestWithParam<SQLINTEGER> {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQLLEN{GetParam()}), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override
    {
        // The connection goes first, since an environment that still has connections refuses to be
        // freed.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    // One and the same refusal has two spellings: S1C00 for an ODBC 2 application and HYC00 for
    // ODBC 3.
    std::string expected() const { return GetParam() == SQL_OV_ODBC2 ? "S1C00" : "HYC00"; }
};

// Narrows unit by unit up to the terminating zero. A plain cast is enough because SQLSTATEs are
// ASCII.
std::string narrowUnits(const SQLWCHAR* wide)
{
    std::string out;
    for (; *wide; ++wide)
        out.push_back(static_cast<char>(*wide));
    return out;
}

TEST_P(DiagExports, EveryReaderReportsTheStateOfTheApplicationsVersion)
{
    SQLINTEGER value = 0;
    // These two refused calls leave one record on each handle. The loop below can read it several
    // times because diagnostics functions do not clear the list they read.
    ASSERT_EQ(SQLGetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, &value, 0, nullptr), SQL_ERROR);
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ANSI_APP, reinterpret_cast<SQLPOINTER>(SQLLEN{SQL_AA_FALSE}), 0),
              SQL_ERROR);
    for (auto [type, handle] : {std::pair{SQL_HANDLE_ENV, env}, std::pair{SQL_HANDLE_DBC, dbc}}) {
        SCOPED_TRACE(type);
        // Five characters and the terminator.
        SQLCHAR state[6] = "";
        EXPECT_EQ(SQLGetDiagRec(type, handle, 1, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(state), expected());
        SQLWCHAR stateW[6] = {};
        EXPECT_EQ(SQLGetDiagRecW(type, handle, 1, stateW, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(narrowUnits(stateW), expected());
        SQLCHAR field[6] = "";
        EXPECT_EQ(SQLGetDiagField(type, handle, 1, SQL_DIAG_SQLSTATE, field, sizeof field, nullptr), SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(field), expected());
        SQLWCHAR fieldW[6] = {};
        // The length of the wide field is given in bytes, so sizeof is right here and not the
        // number of units.
        EXPECT_EQ(SQLGetDiagFieldW(type, handle, 1, SQL_DIAG_SQLSTATE, fieldW, sizeof fieldW, nullptr), SQL_SUCCESS);
        EXPECT_EQ(narrowUnits(fieldW), expected());

        // A state cut to the buffer is left as written, never read past it.
        char cut[4];
        std::memset(cut, 'Z', sizeof cut);
        EXPECT_EQ(SQLGetDiagField(type, handle, 1, SQL_DIAG_SQLSTATE, cut, 3, nullptr), SQL_SUCCESS_WITH_INFO);
        EXPECT_STREQ(cut, "HY");
        EXPECT_EQ(cut[3], 'Z');
    }
}

TEST_P(DiagExports, StatementHeaderFieldsAreRefusedOnOtherHandles)
{
    SQLLEN rows = 0;
    SQLINTEGER number = -1;
    // Record number 0 asks for the header. The row counts in it are defined for statements only,
    // while the number of records can be read from each kind of handle.
    for (auto [type, handle] : {std::pair{SQL_HANDLE_ENV, env}, std::pair{SQL_HANDLE_DBC, dbc}}) {
        EXPECT_EQ(SQLGetDiagField(type, handle, 0, SQL_DIAG_ROW_COUNT, &rows, 0, nullptr), SQL_ERROR);
        EXPECT_EQ(SQLGetDiagFieldW(type, handle, 0, SQL_DIAG_CURSOR_ROW_COUNT, &rows, 0, nullptr), SQL_ERROR);
        EXPECT_EQ(SQLGetDiagField(type, handle, 0, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    }
    // The handle is valid but type 99 selects no list, so the call fails although the output
    // pointers are null.
    EXPECT_EQ(SQLGetDiagRec(99, env, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR) << "unknown handle type";
}

// Each TEST_P above runs twice, once per version.
INSTANTIATE_TEST_SUITE_P(Versions, DiagExports, ::testing::Values(SQL_OV_ODBC2, SQL_OV_ODBC3));
}  // namespace
