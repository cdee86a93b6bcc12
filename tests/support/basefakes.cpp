// tests/support/basefakes.cpp
#include "support/basefakes.h"

#include "framework/basestmt.h"

// Answers the framework's calls from fields the test sets, handing out a new statement for each
// allocation and counting every endTransaction call, failed or not.
BaseStatement* FakeConnection::allocateStatement() { return new BaseStatement(*this); }

std::string FakeConnection::loadDriverString(std::uint32_t id)
{
    auto it = driverStrings.find(id);
    return it == driverStrings.end() ? std::string() : it->second;
}

int FakeConnection::endTransaction(SQLSMALLINT)
{
    ++endCalls;
    if (!endFails)
        return 0;
    postError(kKindGeneralError);
    return 1;
}

const FakeDriver& fakeDriver()
{
    static const FakeDriver driver;
    return driver;
}
