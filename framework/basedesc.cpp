// framework/basedesc.cpp
#include "framework/basedesc.h"

#include "framework/baseconn.h"

BaseDescriptor::BaseDescriptor(BaseConnection& connection, std::uint32_t flags)
    : connection_(connection), errors_(&connection), flags_(flags)
{
}

BaseDescriptor::~BaseDescriptor() = default;

BaseAXDWR::BaseAXDWR(BaseConnection& connection, std::uint32_t flags) : BaseAXD(connection, flags)
{
    if (!isAutomatic())
        connection.addDescriptor(this);
}

BaseAXDWR::~BaseAXDWR()
{
    if (!isAutomatic())
        connection().removeDescriptor(this);
}

SQLRETURN BaseDescriptor::notImplemented(SQLUSMALLINT api)
{
    BaseDescriptorCall call(*this, api);
    postError(kKindNotImplemented);
    return call.exit(SQL_ERROR);
}

SQLRETURN BaseDescriptor::freeHandle()
{
    BaseDescriptorCall call(*this, SQL_API_SQLFREEHANDLE);
    if (isAutomatic()) {
        postError(kKindAutomaticDescriptor);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

// ---- The call bracket

BaseDescriptorCall::BaseDescriptorCall(BaseDescriptor& descriptor, SQLUSMALLINT api, bool outer)
    : descriptor_(descriptor), outer_(outer)
{
    const ZoThreadInfo* self = currentThreadInfo();
    if (!outer && descriptor.outerCallThread_.load(std::memory_order_acquire) == self) {
        nested_ = true;
        return;
    }
    lock_ = &descriptor.connection().modelLock();
    taken_ = lock_->enter();
    BaseErrorList& errors = descriptor.diagnostics();
    errors.clear();
    scope_.emplace(&errors);
    errors.apiFunction = api;
    if (outer)
        descriptor.outerCallThread_.store(self, std::memory_order_release);
}

SQLRETURN BaseDescriptorCall::exit(SQLRETURN rc)
{
    if (nested_ || done_)
        return rc;
    done_ = true;
    if (outer_)
        descriptor_.outerCallThread_.store(nullptr, std::memory_order_release);
    BaseErrorList& errors = descriptor_.diagnostics();
    if (rc == SQL_SUCCESS && errors.hasOnlyWarnings())
        rc = SQL_SUCCESS_WITH_INFO;
    scope_->pop();
    if (errors.size() > 1)
        errors.sort();
    if (lock_)
        lock_->leave(taken_);
    lock_ = nullptr;
    return rc;
}

BaseDescriptorCall::~BaseDescriptorCall()
{
    if (nested_ || done_)
        return;
    if (outer_)
        descriptor_.outerCallThread_.store(nullptr, std::memory_order_release);
    scope_.reset();
    if (lock_)
        lock_->leave(taken_);
}
