// sqli/SQLIXaResourceManager.h
//
// The process-wide list of XA resource managers: one record per resource-manager id that a
// connection registered for its own session, which the XA switch looks up when a transaction
// manager opens that id. A record belongs to whoever made it; the list only points at it, and
// its owner takes it out before freeing it. The list has its own lock, as connections of any
// thread register and the switch reads it from the transaction manager's.
#pragma once

#include <cstddef>

#include "foundation/zoobject.h"

class SQLIClientAPI;

struct SQLIXaResourceManager : ZoObject {
    SQLIClientAPI* session = nullptr;  // not owned
    int rmid = 0;
    bool ownedByConnection = false;  // made by a connection for its own session
};

// Appends a record at the end of the list.
void sqliAddXaResourceManager(SQLIXaResourceManager* record);
// Takes the record out of the list: true when it was in it.
bool sqliRemoveXaResourceManager(const SQLIXaResourceManager* record);
// The first record of the id, in list order; null when none. The caller keeps its owner alive.
SQLIXaResourceManager* sqliFindXaResourceManager(int rmid);
// The records in the list that name this session.
std::size_t sqliXaResourceManagersOf(const SQLIClientAPI* session);
