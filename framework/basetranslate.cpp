// framework/basetranslate.cpp
//
// The connection's translation library: loaded by name (TranslationDLL, SQL_ATTR_TRANSLATE_LIB)
// with dlopen, its two entry points kept, and character data translated in place through them,
// to the driver (what the server sent) or to the data source (what goes to the server). A
// translation keeps the byte length; one that fails, reports a message or changes the length
// fails the operation that asked for it.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "framework/baseconn.h"
#include "resources/tzmessageids.h"

namespace {
constexpr char kToDriverName[] = "SQLDataSourceToDriver";
constexpr char kToDataSourceName[] = "SQLDriverToDataSource";
constexpr SWORD kMessageSize = 512;

std::string loaderReason()
{
    const char* text = ::dlerror();
    return text ? text : "the library has no such entry point";
}

// The file the loader took, as the attribute answers it: the name with its directory.
std::string loadedFileName(void* module, const std::string& name)
{
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return name;
}
}  // namespace

int BaseConnection::loadTranslationDll(const std::string& name)
{
    unloadTranslationDll();
    if (name.empty())
        return 0;
    ::dlerror();
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string reason;
    BaseTranslateFunction toDriver = nullptr;
    BaseTranslateFunction toDataSource = nullptr;
    if (!module) {
        reason = loaderReason();
    } else {
        // POSIX makes an object pointer from dlsym convertible to the function it names.
        toDriver = reinterpret_cast<BaseTranslateFunction>(::dlsym(module, kToDriverName));
        if (!toDriver)
            reason = loaderReason();
        toDataSource = reinterpret_cast<BaseTranslateFunction>(::dlsym(module, kToDataSourceName));
        if (!toDataSource && reason.empty())
            reason = loaderReason();
    }
    // A library with one entry point would translate one way only: it is no library.
    if (!module || !toDriver || !toDataSource) {
        if (module)
            ::dlclose(module);
        postErrorMessage(kKindTranslationLibrary, kMsgTranslationLibraryNotLoaded)
            ->addTextParam(name)
            ->addTextParam(reason);
        return 1;
    }
    translationModule_ = module;
    toDriver_ = toDriver;
    toDataSource_ = toDataSource;
    attributes_.translateLibrary = loadedFileName(module, name);
    return 0;
}

void BaseConnection::unloadTranslationDll()
{
    toDriver_ = nullptr;
    toDataSource_ = nullptr;
    attributes_.translateLibrary.clear();
    if (translationModule_)
        ::dlclose(translationModule_);
    translationModule_ = nullptr;
}

int BaseConnection::translateToDriver(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length)
{
    return translate(toDriver_, sqlType, buffer, length);
}

int BaseConnection::translateToDataSource(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length)
{
    return translate(toDataSource_, sqlType, buffer, length);
}

int BaseConnection::translate(BaseTranslateFunction function, SQLSMALLINT sqlType, void* buffer, SQLINTEGER length)
{
    if (!function)
        return 0;
    SDWORD outLength = length;
    UCHAR message[kMessageSize] = {};
    SWORD messageLength = 0;
    const BOOL translated = function(attributes_.translateOption, sqlType, buffer, length, buffer, length, &outLength,
                                     message, kMessageSize, &messageLength);
    // A translator that says it failed has failed, message or none; its message is read only
    // up to the buffer it was given, whatever length it reports.
    if (!translated || messageLength != 0) {
        const std::size_t limit = std::clamp<std::size_t>(messageLength < 0 ? 0 : messageLength, 0, kMessageSize - 1);
        const auto* text = reinterpret_cast<const char*>(message);
        postErrorMessage(kKindGeneralError, kMsgTranslationReported)->addTextParam({text, ::strnlen(text, limit)});
        return 1;
    }
    if (outLength != length) {
        postErrorMessage(kKindGeneralError, kMsgTranslationChangedLength);
        return 1;
    }
    return 0;
}
