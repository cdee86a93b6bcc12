// informix/infdriver.cpp
//
// The driver this library installs into the framework.
#include "framework/base.h"
#include "informix/infconn.h"
#include "sqli/SQLIXaSwitch.h"

namespace {
// Holds no fields and only const methods, so one shared object can serve every caller.
class InfDriver final : public BaseDriver {
public:
    int driverIndex() const override { return 7; }
    std::unique_ptr<BaseConnection> newConnection(BaseEnv& environment) const override
    {
        return makeOrReport<InfConnection>(environment);
    }
    const char* fileVersionString() const override { return kInfFileVersion; }
    const ZoXaSwitch* xaSwitch() const override { return &sqliXaSwitch(); }
};
}  // namespace

const BaseDriver& installedDriver() noexcept
{
    // Built on the first call, once even if threads race here; each call returns a reference to
    // this same object.
    static const InfDriver driver;
    return driver;
}
