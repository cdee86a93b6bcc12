// informix/infstmt.h
//
// InfStatement: the Informix form of BaseStatement.
#pragma once

#include "framework/basestmt.h"

class InfConnection;

class InfStatement : public BaseStatement {
public:
    explicit InfStatement(InfConnection& connection);
    ~InfStatement() override;
};
