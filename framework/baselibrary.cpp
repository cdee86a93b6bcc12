// framework/baselibrary.cpp
//
// Library-wide state: made on first use, never destroyed (other threads may still be inside the
// driver while the process exits), so nothing here depends on the order of static constructors.
#include "foundation/zomodule.h"
#include "foundation/zostatic.h"
#include "framework/base.h"
#include "framework/baseerr.h"

BaseLibrary& baseLibrary() noexcept
{
    static ZoNoDestroy<BaseLibrary> library;
    return library.get();
}

ZoCriticalSection& BaseLibrary::driverLock(int index)
{
    if (index < 0 || index >= kDriverLockCount)
        index = 0;
    return driverLocks[index];
}

std::string driverModulePath() { return zoModulePath(); }

void reportExceptionTo(BaseErrorList* errors, bool outOfMemory) noexcept
{
    if (!errors)
        return;
    if (outOfMemory) {
        errors->enterOutOfMemoryState();
        return;
    }
    ZoErrorListScope scope(errors);
    postError(kKindGeneralError);
}
