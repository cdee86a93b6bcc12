// tests/informix/infgetdata_test.cpp
//
// SQLGetData through the statement's whole call, with and without the direct writers: a first
// read of a value as text may be written straight from the row, later pieces always come from
// the conversion engine. Both ways must give the same pieces, lengths, return codes and
// diagnostics for every buffer size, NULL and the SQL_NO_DATA after the last piece.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"

namespace {
struct InformixGetData : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.literalLimit = 0});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void SetUp() override
    {
        ASSERT_EQ(ifxsession::driverConnect(connection, *server), SQL_SUCCESS);
        statement = ifxsession::newStatement(connection);
        ASSERT_NE(statement, nullptr);
    }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    void run(const char* text)
    {
        ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS), SQL_SUCCESS)
            << text << ": " << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    }
};

// One SQLGetData call as the application sees it.
struct Piece {
    SQLRETURN rc;
    SQLLEN length;
    std::vector<unsigned char> bytes;  // the buffer after the call, with a guard beyond it
    std::vector<std::string> states;
    bool operator==(const Piece&) const = default;
};
}  // namespace

TEST_F(InformixGetData, PiecesAreTheSameWithAndWithoutTheDirectWriters)
{
    run("CREATE TABLE pieces (i INTEGER, i8 INT8, d DECIMAL(12,2), f FLOAT, c CHAR(6), v VARCHAR(20), "
        "ts DATETIME YEAR TO SECOND)");
    run("INSERT INTO pieces VALUES (-2147483647, -9223372036854775807, -9999999999.99, 0.3333333333333333, "
        "'ab', 'aaaaaaaaaaaaaaaaaaaa', datetime(2004-02-29 13:45:06) year to second)");
    run("INSERT INTO pieces VALUES (0, 0, 0, 0, '', '', datetime(0001-01-01 00:00:00) year to second)");
    run("INSERT INTO pieces VALUES (7, 7, 0.01, 1e30, 'é', 'ünïcödé ±', datetime(9999-12-31 23:59:59) year to second)");
    run("INSERT INTO pieces (i) VALUES (NULL)");
    constexpr SQLUSMALLINT kColumns = 7;

    // Every value of the table read in order with one buffer size, each until SQL_NO_DATA and
    // once more after it. A SQL_ATTR_MAX_LENGTH that cuts nothing (no column is long) turns the
    // writers off without changing what the engine answers.
    const auto readAll = [&](SQLSMALLINT cType, SQLLEN size, bool direct) {
        EXPECT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(statement->setStmtAttr(SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(direct ? 0 : 100000), 0),
                  SQL_SUCCESS);
        run("SELECT i, i8, d, f, c, v, ts FROM pieces ORDER BY i8");
        if (direct) {
            for (SQLUSMALLINT column = 1; column <= kColumns; ++column)
                EXPECT_NE(statement->planDirectColumn(column, cType), 0) << "column " << column;
        }
        std::vector<Piece> pieces;
        while (statement->fetch() == SQL_SUCCESS) {
            for (SQLUSMALLINT column = 1; column <= kColumns; ++column) {
                for (int call = 0, ended = 0; call < 60 && ended < 2; ++call) {
                    Piece p{0, 4242, std::vector<unsigned char>(static_cast<std::size_t>(size) + 4, 0xEE), {}};
                    p.rc = statement->getData(column, cType, p.bytes.data(), size, &p.length);
                    p.states = diagnosticStates(statement->diagnostics());
                    ended += p.rc == SQL_NO_DATA;
                    pieces.push_back(std::move(p));
                }
            }
        }
        return pieces;
    };
    for (const SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR})
        for (const SQLLEN size : {0, 1, 2, 3, 5, 8, 13, 20, 40}) {
            SCOPED_TRACE(std::string(cType == SQL_C_WCHAR ? "wide" : "narrow") + " buffer " + std::to_string(size));
            const std::vector<Piece> viaWriters = readAll(cType, size, true);
            const std::vector<Piece> viaEngine = readAll(cType, size, false);
            // Four rows of seven values, each ending in two SQL_NO_DATA answers.
            EXPECT_GE(viaWriters.size(), 4u * kColumns * 2);
            ASSERT_EQ(viaWriters.size(), viaEngine.size());
            for (std::size_t i = 0; i < viaWriters.size(); ++i)
                EXPECT_EQ(viaWriters[i], viaEngine[i]) << "call " << i;
        }
}
