// informix/infconn.h
//
// InfConnection: the Informix form of BaseConnection.
#pragma once

#include "framework/baseconn.h"

class InfConnection : public BaseConnection {
public:
    explicit InfConnection(BaseEnv& environment);
    ~InfConnection() override;

    BaseStatement* allocateStatement() override;
    std::string loadDriverString(std::uint32_t id) override;
};
