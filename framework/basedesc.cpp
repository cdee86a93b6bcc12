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
    : descriptor_(descriptor)
{
    if (call_.isNested(descriptor.outerCallThread_, outer))
        return;
    call_.takeLock(descriptor.connection().modelLock());
    call_.openDiagnostics(descriptor.diagnostics(), api, outer ? &descriptor.outerCallThread_ : nullptr);
}

SQLRETURN BaseDescriptorCall::exit(SQLRETURN rc)
{
    if (!call_.beginExit())
        return rc;
    BaseErrorList& errors = descriptor_.diagnostics();
    rc = BaseCall::withWarnings(rc, errors);
    call_.closeDiagnostics(errors);
    call_.releaseLock();
    return rc;
}
