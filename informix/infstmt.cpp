// informix/infstmt.cpp
#include "informix/infstmt.h"

#include "informix/infconn.h"

InfStatement::InfStatement(InfConnection& connection) : BaseStatement(connection) {}

InfStatement::~InfStatement() = default;
