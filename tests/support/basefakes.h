// tests/support/basefakes.h
//
// A driver and a connection for tests of the framework without a server: the connection's
// display texts come from a table the test fills, and its data source, DBMS name and
// work-arounds are set directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/baseconn.h"
#include "framework/baseenv.h"

class FakeConnection : public BaseConnection {
public:
    explicit FakeConnection(BaseEnv& environment) : BaseConnection(environment) {}

    BaseStatement* allocateStatement() override;
    std::string loadDriverString(std::uint32_t id) override;
    // Ends the transaction as told: posts HY000 and fails when endFails is set.
    int endTransaction(SQLSMALLINT completionType) override;

    bool endFails = false;
    int endCalls = 0;

    std::map<std::uint32_t, std::string> driverStrings{{20101, "FakeDBMS"}, {20112, "Fake"}};
    void setDataSourceName(std::string name) { dataSourceName_ = std::move(name); }
    void setDbmsName(std::string name) { dbmsName_ = std::move(name); }
    void setWorkArounds(std::uint32_t bits) { workArounds_ = bits; }
};

class FakeDriver : public BaseDriver {
public:
    int driverIndex() const override { return 7; }
    BaseConnection* newConnection(BaseEnv& environment) const override { return new FakeConnection(environment); }
};

const FakeDriver& fakeDriver();
