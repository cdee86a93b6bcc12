// tests/support/infserverconn.h
//
// An Informix connection of the driver's own classes to the test server running inside the test
// process: the connection string for a server's port and a database, the SQLDriverConnect that
// logs in through it, and a statement allocated on the connection. The fixtures check the return
// codes themselves (ASSERT in their SetUp), so a refused login stops the test there.
#pragma once

#include <sqlext.h>

#include <string>

#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/ifx_session.h"

namespace ifxsession {

// `options` is appended as it stands: ";NAME=value" pairs for the keywords a test sets.
inline std::string connectionString(const ifxtest::IfxTestServer& server, const std::string& database = "testdb",
                                    const std::string& options = "")
{
    return "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + portOf(server) + ";SRVR=ol_test;DB=" + database +
        ";UID=informix;PWD=informix" + options;
}

inline SQLRETURN driverConnect(InfConnection& connection, const ifxtest::IfxTestServer& server,
                               const std::string& database = "testdb", const std::string& options = "")
{
    const std::string text = connectionString(server, database, options);
    char out[1024] = {};
    SQLSMALLINT length = 0;
    return connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                    reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, SQL_DRIVER_NOPROMPT);
}

// Owned by the connection: its disconnect frees it.
inline InfStatement* newStatement(InfConnection& connection)
{
    return static_cast<InfStatement*>(connection.allocateStatement().release());
}

}  // namespace ifxsession
