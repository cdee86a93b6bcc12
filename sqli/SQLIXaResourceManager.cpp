// sqli/SQLIXaResourceManager.cpp
//
// The process-wide list of XA resource managers, created on first use and never destroyed.
#include "sqli/SQLIXaResourceManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/zostatic.h"

namespace {
struct Registry {
    std::mutex lock;
    // Kept in the order of registration, which decides the record a lookup returns when two share
    // an id.
    std::vector<SQLIXaResourceManager*> records;
};

Registry& registry()
{
    // As the registry outlives static destruction, code that runs during process exit can still
    // take its lock.
    static ZoNoDestroy<Registry> instance;
    return instance.get();
}
}  // namespace

void sqliAddXaResourceManager(SQLIXaResourceManager* record)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Duplicates are not refused: a record added twice needs two removals before its owner may
    // free it.
    r.records.push_back(record);
}

bool sqliRemoveXaResourceManager(const SQLIXaResourceManager* record)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Compares addresses only, so the record passed in is never read.
    auto it = std::find(r.records.begin(), r.records.end(), record);
    if (it == r.records.end())
        return false;
    r.records.erase(it);
    return true;
}

SQLIXaResourceManager* sqliFindXaResourceManager(int rmid)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = std::find_if(r.records.begin(), r.records.end(),
                           [rmid](const SQLIXaResourceManager* record) { return record->rmid == rmid; });
    return it == r.records.end() ? nullptr : *it;
}

std::size_t sqliXaResourceManagersOf(const SQLIClientAPI* session)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Sessions are matched by address; one without records gives 0.
    return static_cast<std::size_t>(
        std::count_if(r.records.begin(), r.records.end(),
                      [session](const SQLIXaResourceManager* record) { return record->session == session; }));
}
