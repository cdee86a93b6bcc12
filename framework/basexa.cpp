// framework/basexa.cpp
//
// What the distributed-transaction work asks of every connection: its XA open string, the
// registration of its own session as a resource manager, and the process-wide counter that
// gives each enlistment its resource-manager id. A driver without an XA switch cannot
// describe its connections.
#include <atomic>

#include "framework/baseconn.h"

namespace {
std::atomic<int> resourceManagerId{0};
}  // namespace

int BaseConnection::buildXaOpenString(std::string&, std::string&)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseConnection::xaResourceManagerId() { return resourceManagerId.load(std::memory_order_acquire); }

int BaseConnection::advanceXaResourceManagerId()
{
    return resourceManagerId.fetch_add(1, std::memory_order_acq_rel) + 1;
}
