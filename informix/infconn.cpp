// informix/infconn.cpp
#include "informix/infconn.h"

#include "foundation/zomemory.h"
#include "informix/infstmt.h"

InfConnection::InfConnection(BaseEnv& environment) : BaseConnection(environment)
{
    setThreadModel(BaseThreadModel::ThreadPerConnection);
}

InfConnection::~InfConnection() = default;

BaseStatement* InfConnection::allocateStatement()
{
    auto* statement = new InfStatement(*this);
    if (!statement)
        return nullptr;
    if (statement->initStatement() != 0) {
        delete statement;
        return nullptr;
    }
    return statement;
}

std::string InfConnection::loadDriverString(std::uint32_t) { return {}; }
