// tests/support/inftestconn.h
//
// An Informix connection with no server behind it: the test sets what a login would have
// told (the version, the database's mode, the connection's names) and marks it connected.
// Display texts come from a fixed table, and the isolation levels and transaction begins the
// driver would send to the server are recorded instead; a change of database takes the new name
// at once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"

class TestInfConnection : public InfConnection {
public:
    using InfConnection::InfConnection;

    // A logged-in connection to `version` on database "stores" of server "ol_test" as "informix".
    void logIn(const SQLIServerVersion& version, bool implicitTransactions = false)
    {
        setServerVersion(version);
        setDatabaseMode(implicitTransactions);
        databaseName_ = "stores";
        serverName_ = "ol_test";
        userName_ = logonId_ = "informix";
        dataSourceName_ = "ifx";
        setFlags(kConnConnected);
        buildEscapeClasses();
    }
    void setDelimitedIdentifiers(bool on) { delimitedIdentifiers_ = on; }
    // No session stands behind it: it answers as long as it counts as connected.
    bool sessionAlive() override { return isConnected(); }
    void setDatabaseName(std::string name) { databaseName_ = std::move(name); }

    std::string loadDriverString(std::uint32_t id) override
    {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    int setServerIsolation(InfIsolation level) override
    {
        sentLevels.push_back(level);
        if (!refuseIsolation)
            return 0;
        postError(kKindGeneralError);
        return 1;
    }

    // A manual-commit transaction would begin on the server here.
    int beginTransactionStep() override
    {
        ++begins;
        return 0;
    }

    int changeDatabase(std::string_view name) override
    {
        databaseName_ = name;
        return 0;
    }

    std::map<std::uint32_t, std::string> texts{{kMsgDbmsName, "Informix"},
                                               {kMsgSchemaTerm, "Owner"},
                                               {kMsgCatalogTerm, "Database"},
                                               {kMsgProcedureTerm, "Procedure"},
                                               {kMsgTableTerm, "Table"}};
    std::vector<InfIsolation> sentLevels;
    bool refuseIsolation = false;
    int begins = 0;
};
