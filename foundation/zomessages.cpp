// foundation/zomessages.cpp
//
// The resource library's life: dlopen on the first reference, dlclose after the last. Readers
// hold the shared side of the lock while they copy a text out of the library, so unloading
// waits for them and a text pointer never outlives the mapping it points into. While no library
// is loaded, texts come from the built-in catalogue, which lives as long as the driver.
#include "foundation/zomessages.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "foundation/zomodule.h"
#include "foundation/zostatic.h"

namespace {
struct ResourceState {
    std::shared_mutex lock;
    void* handle = nullptr;  // guarded by lock
    ZoResourceTextFunction* lookup = nullptr;  // guarded by lock
    int references = 0;  // guarded by lock
    std::string modulePathForTesting;  // guarded by lock
};

ResourceState& state() noexcept
{
    static ZoNoDestroy<ResourceState> instance;
    return instance.get();
}

std::atomic<ZoMessageSource> testSource{nullptr};

void* openLibrary(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        dlerror();  // a missing library is expected; leave no error behind
    return handle;
}

// Loads the library beside the module, else by bare name. Called with the lock held.
void loadLibrary(ResourceState& s)
{
    std::string module = s.modulePathForTesting.empty() ? zoModulePath() : s.modulePathForTesting;
    std::size_t slash = module.rfind('/');
    std::string file = resourceLibraryName(slash == std::string::npos ? module : module.substr(slash + 1));
    void* handle = nullptr;
    if (slash != std::string::npos)
        handle = openLibrary(module.substr(0, slash + 1) + file);
    if (!handle)
        handle = openLibrary(file);
    if (!handle)
        return;
    auto* lookup = reinterpret_cast<ZoResourceTextFunction*>(dlsym(handle, kResourceTextSymbol));
    if (!lookup) {
        // Some other library of that name: not ours to read.
        dlclose(handle);
        dlerror();
        return;
    }
    s.handle = handle;
    s.lookup = lookup;
}

void unloadLibrary(ResourceState& s)
{
    if (s.handle)
        dlclose(s.handle);
    s.handle = nullptr;
    s.lookup = nullptr;
}

std::u16string limited(const char16_t* text, std::size_t length)
{
    if (length > kMessageTextLimit) {
        length = kMessageTextLimit;
        // Never end on the first half of a surrogate pair.
        if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
            --length;
    }
    return std::u16string(text, length);
}
}  // namespace

std::string resourceLibraryName(std::string_view moduleFileName)
{
    std::string_view base = moduleFileName;
    std::size_t so = moduleFileName.find(".so");
    while (so != std::string_view::npos && so + 3 < moduleFileName.size() && moduleFileName[so + 3] != '.')
        so = moduleFileName.find(".so", so + 1);
    if (so != std::string_view::npos)
        base = moduleFileName.substr(0, so);
    else if (std::size_t dot = moduleFileName.rfind('.'); dot != std::string_view::npos && dot > 0)
        base = moduleFileName.substr(0, dot);
    std::string name(base);
    name += "R.so";
    return name;
}

std::u16string loadMessageText(std::uint32_t id)
{
    if (ZoMessageSource source = testSource.load(std::memory_order_acquire)) {
        std::u16string text = source(id);
        return limited(text.data(), text.size());
    }
    ResourceState& s = state();
    std::shared_lock guard(s.lock);
    std::uint32_t length = 0;
    const char16_t* text = s.lookup ? s.lookup(id, &length) : builtInMessageText(id, &length);
    if (!text || length == 0)
        return {};
    return limited(text, length);
}

bool loadTaskResources() noexcept
{
    ResourceState& s = state();
    std::unique_lock guard(s.lock);
    // Counted even when the load fails, so that every free matches a load; a library that was
    // missing is looked for again by the next reference.
    ++s.references;
    if (!s.handle) {
        try {
            loadLibrary(s);
        } catch (...) {
            // Out of memory while building the path: no texts, as for a missing library.
        }
    }
    return true;
}

void freeTaskResources() noexcept
{
    ResourceState& s = state();
    std::unique_lock guard(s.lock);
    if (s.references == 0)
        return;
    if (--s.references == 0)
        unloadLibrary(s);
}

bool resourceLibraryLoaded() noexcept
{
    ResourceState& s = state();
    std::shared_lock guard(s.lock);
    return s.lookup != nullptr;
}

int resourceReferenceCount() noexcept
{
    ResourceState& s = state();
    std::shared_lock guard(s.lock);
    return s.references;
}

void setResourceModulePathForTesting(std::string_view modulePath)
{
    ResourceState& s = state();
    std::unique_lock guard(s.lock);
    s.modulePathForTesting.assign(modulePath);
}

void setMessageSource(ZoMessageSource source) noexcept { testSource.store(source, std::memory_order_release); }
