// framework/basedesc.h
//
// The descriptor classes behind SQL_HANDLE_DESC: application descriptors (ARD, APD, and the
// explicitly allocated ones) and implementation descriptors (IRD, IPD). Their records and
// fields are filled in by the descriptor code of the framework; every operation runs inside a
// BaseDescriptorCall.
#pragma once

#include <cstdint>

#include "framework/base.h"
#include "framework/baseapigen.h"
#include "framework/basecall.h"
#include "framework/baseerr.h"

enum BaseDescriptorFlag : std::uint32_t {
    kDescAutomatic = 0x1,  // allocated implicitly by a statement
    kDescImplementation = 0x2,
    kDescImplementationRow = 0x4,
    kDescImplicitApd = 0x8,
};

class BaseDescriptor : public ZoNode {
public:
    BaseDescriptor(BaseConnection& connection, std::uint32_t flags);
    ~BaseDescriptor() override;

    // ODBC functions of a descriptor: the operations of the table (baseapi.h). SQLCopyDesc's target
    // is this descriptor.
    BASE_API_DESCRIPTOR(BASE_API_DECLARE)
    // SQLFreeHandle: SQL_SUCCESS when the caller may delete the descriptor.
    virtual SQLRETURN freeHandle();

    BaseConnection& connection() const { return connection_; }
    BaseErrorList& diagnostics() { return errors_; }
    std::uint32_t descriptorFlags() const { return flags_; }
    bool isAutomatic() const { return flags_ & kDescAutomatic; }

    SQLRETURN notImplemented(SQLUSMALLINT api);

private:
    friend class BaseDescriptorCall;
    BaseConnection& connection_;
    BaseErrorList errors_;
    std::uint32_t flags_;
    std::atomic<const ZoThreadInfo*> outerCallThread_{nullptr};
};

class BaseAXD : public BaseDescriptor {
public:
    using BaseDescriptor::BaseDescriptor;
};

// Every application descriptor, implicit or explicitly allocated.
class BaseAXDWR : public BaseAXD {
public:
    BaseAXDWR(BaseConnection& connection, std::uint32_t flags);
    ~BaseAXDWR() override;
};

// The descriptor's call bracket: the lock of the owning connection's model (the connection's
// own lock under the thread-safe model too, so descriptor calls never race on its lists).
class BaseDescriptorCall {
public:
    BaseDescriptorCall(BaseDescriptor& descriptor, SQLUSMALLINT api, bool outer = false);
    BaseDescriptorCall(const BaseDescriptorCall&) = delete;
    BaseDescriptorCall& operator=(const BaseDescriptorCall&) = delete;

    bool entered() const { return true; }
    SQLRETURN exit(SQLRETURN rc);

private:
    BaseDescriptor& descriptor_;
    BaseCall call_;
};
