// testserver/tsprocedures.h
//
// Stored procedures in the system catalog: CREATE PROCEDURE and CREATE FUNCTION keep their name,
// owner and argument count in sysprocedures, their whole text in 256-byte pieces of sysprocbody
// (datakey 'T', seqno from 1, the pieces the driver joins to read the header) and, in a database
// that is not ANSI, PUBLIC's execute privilege in sysprocauth; DROP PROCEDURE and DROP FUNCTION
// remove them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "testserver/tsddl.h"

namespace ifxtest {

// The statement of a CREATE or DROP of a procedure or function, or null as prepareDdl.
std::unique_ptr<PreparedStatement> prepareProcedureDdl(std::string_view text, const std::vector<Token>& tokens,
                                                       const DdlContext& context, SqlError& error);

}  // namespace ifxtest
