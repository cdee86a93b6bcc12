// tests/support/fakes.h
//
// A connection and a statement of the framework with no database behind them, for tests that
// drive the call brackets and the handle objects directly. The connection's display texts come
// from a table the test may change; its data source, DBMS name and work-arounds are set directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "framework/baseconn.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

class FakeStatement : public BaseStatement {
public:
    using BaseStatement::BaseStatement;

    // Runs `body` inside the statement's bracket for `api` and returns what the exit gives.
    SQLRETURN run(SQLUSMALLINT api, const std::function<SQLRETURN()>& body, bool outer = false)
    {
        BaseStatementCall call(*this, api, outer);
        if (!call.entered())
            return call.exit(SQL_ERROR);
        return call.exit(body());
    }
};

class FakeConnection : public BaseConnection {
public:
    using BaseConnection::BaseConnection;

    std::unique_ptr<BaseStatement> allocateStatement() override
    {
        std::unique_ptr<FakeStatement> statement = makeOrReport<FakeStatement>(*this);
        if (!statement || statement->initStatement() != 0)
            return nullptr;
        return statement;
    }
    std::string loadDriverString(std::uint32_t id) override
    {
        auto it = driverStrings.find(id);
        return it == driverStrings.end() ? std::string() : it->second;
    }
    // Ends the transaction as told: posts HY000 and fails when endFails is set.
    int endTransaction(SQLSMALLINT) override
    {
        ++endCalls;
        if (!endFails)
            return 0;
        postError(kKindGeneralError);
        return 1;
    }

    // Ends the session as told: posts 08S01 and fails when releaseFails is set.
    int releaseSession() override
    {
        ++releaseCalls;
        if (!releaseFails)
            return 0;
        postError(kKindLinkFailure);
        return 1;
    }

    std::map<std::uint32_t, std::string> driverStrings{{kMsgDbmsName, "Fake"}};
    bool releaseFails = false;
    int releaseCalls = 0;
    bool endFails = false;
    int endCalls = 0;
    void setDataSourceName(std::string name) { dataSourceName_ = std::move(name); }
    void setDbmsName(std::string name) { dbmsName_ = std::move(name); }
    void setWorkArounds(std::uint32_t bits) { options_.workArounds = bits; }
    void setNarrowEncoding(ZoTextEncoding encoding) { narrowEncoding_ = encoding; }

    SQLRETURN run(SQLUSMALLINT api, const std::function<SQLRETURN()>& body, bool outer = false)
    {
        BaseConnectionCall call(*this, api, outer);
        if (!call.entered())
            return call.exit(SQL_ERROR);
        return call.exit(body());
    }
};

class FakeDriver : public BaseDriver {
public:
    int driverIndex() const override { return 7; }
    std::unique_ptr<BaseConnection> newConnection(BaseEnv& environment) const override
    {
        return makeOrReport<FakeConnection>(environment);
    }
};

inline const FakeDriver& fakeDriver()
{
    static const FakeDriver driver;
    return driver;
}
