// informix/infprocs.h
//
// The SQL texts of the Informix privilege and procedure queries, free functions of their inputs
// so the texts can be compared without a server, and the walk over a privilege text. Every
// application value reaches a text as one quoted literal; a database name only when it is a
// plain name (the caller answers an empty result for any other).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The inputs every one of these texts shares.
struct InfProcsQuery {
    std::optional<std::string> catalog;  // validated, not empty
    std::optional<std::string> schema;  // as the owner clause compares it (lower-cased unless stored case)
    std::optional<std::string> name;  // table or procedure, lower-cased
    std::optional<std::string> column;  // SQLColumnPrivileges only, lower-cased
    bool implicitTransactions = false;  // owners compared as stored
    std::string userName;
};

std::string tablePrivilegesQueryText(const InfProcsQuery& query);
std::string columnPrivilegesQueryText(const InfProcsQuery& query);
std::string proceduresQueryText(const InfProcsQuery& query);
std::string procedureColumnsQueryText(const InfProcsQuery& query);

// One privilege of an eight-letter privilege text (tabauth, or colauth padded with "-").
struct InfPrivilege {
    const char* name;  // "SELECT", ...
    bool grantable;  // an upper-case letter: granted WITH GRANT OPTION
};
// The privileges the letters name, in their order: s, u, i, d and r at positions 0, 1, 3, 4 and
// 7; the third (column grants exist), sixth (index) and seventh (alter) are no ODBC privilege.
std::vector<InfPrivilege> privilegesOf(std::string_view letters);
