// foundation/zotextconv.cpp
//
// The ANSI code page service. A code page's byte classes are read from its ICU converter once
// and kept for the life of the process, so a reference handed out stays valid when tests switch
// code pages. Conversions use one converter per thread, since an ICU converter serves one
// thread at a time.
#include "foundation/zotextconv.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/zomemory.h"
#include "foundation/zostatic.h"
#include "foundation/zotext.h"

namespace {
constexpr ZoByteClasses makeAsciiClasses()
{
    ZoByteClasses c{};
    c.name = "UTF-8";
    c.utf8 = true;
    for (int b = 0; b < 256; ++b) {
        c.upper[b] = c.lower[b] = static_cast<unsigned char>(b);
        if (b == ' ' || (b >= '\t' && b <= '\r'))
            c.flags[b] |= ZoByteClasses::kSpace;
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
            c.flags[b] |= ZoByteClasses::kAlpha;
        if (b >= '0' && b <= '9')
            c.flags[b] |= ZoByteClasses::kDigit;
        if (b >= 'a' && b <= 'z')
            c.upper[b] = static_cast<unsigned char>(b - 32);
        if (b >= 'A' && b <= 'Z')
            c.lower[b] = static_cast<unsigned char>(b + 32);
    }
    return c;
}
constexpr ZoByteClasses kUtf8Classes = makeAsciiClasses();

std::atomic<const ZoByteClasses*> currentClasses{&kUtf8Classes};

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The single character of a byte sequence, or -1 when it is not exactly one mapped character.
UChar32 toOneChar(UConverter* converter, const char* bytes, int32_t n)
{
    UChar units[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    int32_t length = ucnv_toUChars(converter, units, 4, bytes, n, &status);
    if (U_FAILURE(status) || length < 1 || length > 2)
        return -1;
    UChar32 c;
    int32_t i = 0;
    U16_NEXT(units, i, length, c);
    return i == length ? c : -1;
}

// The bytes of one character, 0 when the code page cannot map it.
int32_t fromOneChar(UConverter* converter, UChar32 c, char* bytes)
{
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, c);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    int32_t length = ucnv_fromUChars(converter, bytes, 4, units, n, &status);
    return U_FAILURE(status) ? 0 : length;
}

// A lead and a following byte form one character when ICU reads them as one unit (mapped, or
// well-formed but unassigned); an invalid trail byte is read again as a character of its own.
void findTrailBytes(UConverter* converter, const UBool* starters, std::uint64_t (*trails)[4])
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    for (int lead = 0x80; lead < 256; ++lead) {
        if (!starters[lead])
            continue;
        for (int trail = 1; trail < 256; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar units[4];
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter);
            if (ucnv_toUChars(converter, units, 4, pair, 2, &status) == 1 && U_SUCCESS(status))
                trails[lead][trail >> 6] |= std::uint64_t{1} << (trail & 63);
        }
    }
}

void classifySingleBytes(UConverter* converter, ZoByteClasses& c)
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0x80; b < 256; ++b) {
        if (c.flags[b] & ZoByteClasses::kLead)
            continue;
        const char byte = static_cast<char>(b);
        UChar32 ch = toOneChar(converter, &byte, 1);
        if (ch < 0)
            continue;
        if (u_isUWhiteSpace(ch))
            c.flags[b] |= ZoByteClasses::kSpace;
        if (u_isalpha(ch))
            c.flags[b] |= ZoByteClasses::kAlpha;
        char folded[4];
        if (fromOneChar(converter, u_toupper(ch), folded) == 1 && static_cast<unsigned char>(folded[0]) >= 0x80)
            c.upper[b] = static_cast<unsigned char>(folded[0]);
        if (fromOneChar(converter, u_tolower(ch), folded) == 1 && static_cast<unsigned char>(folded[0]) >= 0x80)
            c.lower[b] = static_cast<unsigned char>(folded[0]);
    }
    char space[4];
    if (c.doubleByte && fromOneChar(converter, 0x3000, space) == 2) {
        c.spacePair[0] = static_cast<unsigned char>(space[0]);
        c.spacePair[1] = static_cast<unsigned char>(space[1]);
    }
}

// The SQL syntax the driver writes and reads is printable ASCII: a code page must keep it.
bool keepsPrintableAscii(UConverter* converter)
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0x20; b < 0x7F; ++b) {
        const char byte = static_cast<char>(b);
        if (toOneChar(converter, &byte, 1) != b)
            return false;
    }
    return true;
}

// Builds the classes of a code page; null when ICU cannot open it or it does not fit the modes
// (characters of more than two bytes, or printable ASCII not kept).
const ZoByteClasses* buildClasses(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter)
        return nullptr;
    const bool utf8 = ucnv_getType(converter.get()) == UCNV_UTF8;
    if (!utf8 && (ucnv_getMaxCharSize(converter.get()) > 2 || !keepsPrintableAscii(converter.get())))
        return nullptr;
    // The classes and their name stay until the process ends; they are owned here only until
    // every part is made.
    ZoBlock<char> ownName(duplicateText(name));
    ZoBlock<ZoByteClasses> c = allocBlockOrReport<ZoByteClasses>();
    if (!ownName || !c)
        return nullptr;
    *c = kUtf8Classes;
    c->name = ownName.get();
    c->utf8 = utf8;
    if (!utf8) {
        UBool starters[256] = {};
        status = U_ZERO_ERROR;
        ucnv_getStarters(converter.get(), starters, &status);
        bool anyLead = false;
        for (int b = 0x80; b < 256; ++b)
            anyLead = anyLead || (U_SUCCESS(status) && starters[b]);
        if (anyLead) {
            using TrailRow = std::uint64_t[4];
            ZoBlock<TrailRow> trails = allocBlockOrReport<TrailRow>(256, true);
            if (!trails)
                return nullptr;
            findTrailBytes(converter.get(), starters, trails.get());
            for (int b = 0x80; b < 256; ++b)
                if (starters[b])
                    c->flags[b] |= ZoByteClasses::kLead;
            c->trails = trails.release();
            c->doubleByte = true;
        }
        classifySingleBytes(converter.get(), *c);
    }
    ownName.release();
    return c.release();
}

// Every code page built so far, by name; kept until the process ends. A slot is written once,
// so a code-page mode (its slot) reads its classes without the lock.
struct ClassesRegistry {
    std::mutex lock;
    std::atomic<const ZoByteClasses*> built[kZoCodePageModes] = {};

    // The slot of the code page, built on first need; -1 when it cannot be built or no slot is left.
    int slotOf(const char* name)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < kZoCodePageModes; ++i) {
            const ZoByteClasses* entry = built[i].load(std::memory_order_acquire);
            if (entry && std::strcmp(entry->name, name) == 0)
                return i;
            if (!entry) {
                entry = buildClasses(name);
                if (!entry)
                    return -1;
                built[i].store(entry, std::memory_order_release);
                return i;
            }
        }
        return -1;
    }
    const ZoByteClasses* find(const char* name)
    {
        const int slot = slotOf(name);
        return slot < 0 ? nullptr : built[slot].load(std::memory_order_acquire);
    }
    const ZoByteClasses* at(int slot) const { return built[slot].load(std::memory_order_acquire); }
};

ClassesRegistry& registry()
{
    static ZoNoDestroy<ClassesRegistry> instance;
    return instance.get();
}

bool utf8ToUtf16Strict(std::string_view text, std::u16string& out)
{
    out.clear();
    if (text.size() > INT32_MAX / 2)
        return false;
    out.resize(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool utf16ToUtf8Strict(std::u16string_view text, std::string& out)
{
    out.clear();
    if (text.size() > INT32_MAX / 3)
        return false;
    out.resize(text.size() * 3);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
                &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

// The converters of each thread, one per code page it used lately, by the code page's name
// (the registry's names live as long as the process, so a pointer names one code page).
struct AnsiConverter {
    static constexpr int kKept = 4;
    UConverter* converters[kKept] = {};
    const char* names[kKept] = {};
    int next = 0;
    ~AnsiConverter()
    {
        for (UConverter* converter : converters)
            if (converter)
                ucnv_close(converter);
    }
    UConverter* get(const char* wanted)
    {
        for (int i = 0; i < kKept; ++i)
            if (converters[i] && names[i] == wanted)
                return converters[i];
        const int slot = next;
        next = (next + 1) % kKept;
        if (converters[slot])
            ucnv_close(converters[slot]);
        UErrorCode status = U_ZERO_ERROR;
        converters[slot] = ucnv_open(wanted, &status);
        names[slot] = U_SUCCESS(status) ? wanted : nullptr;
        if (U_FAILURE(status))
            converters[slot] = nullptr;
        return converters[slot];
    }
};
thread_local AnsiConverter ansiConverter;

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}
}  // namespace

const ZoByteClasses& byteClasses(ZoTextEncoding mode) noexcept
{
    if (mode == ZoTextEncoding::Utf8)
        return kUtf8Classes;
    if (isCodePageMode(mode))
        if (const ZoByteClasses* classes = registry().at(static_cast<int>(mode) - kZoFirstCodePageMode))
            return *classes;
    return *currentClasses.load(std::memory_order_acquire);
}

const char* ansiCodePageName() noexcept { return currentClasses.load(std::memory_order_acquire)->name; }

bool selectAnsiCodePage(const char* icuName) noexcept
{
    const ZoByteClasses* classes = icuName ? registry().find(icuName) : &kUtf8Classes;
    if (!classes)
        return false;
    currentClasses.store(classes, std::memory_order_release);
    return true;
}

bool codePageEncoding(const char* icuName, ZoTextEncoding& mode) noexcept
{
    if (!icuName)
        return false;
    const int slot = registry().slotOf(icuName);
    if (slot < 0)
        return false;
    mode = registry().at(slot)->utf8 ? ZoTextEncoding::Utf8 : static_cast<ZoTextEncoding>(kZoFirstCodePageMode + slot);
    return true;
}

bool narrowToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out)
{
    if (encoding == ZoTextEncoding::Utf8)
        return utf8ToUtf16Strict(text, out);
    out.clear();
    encoding = narrowModeOf(encoding);
    text = text.substr(0, completeLength(text, encoding));
    if (isAscii(text)) {
        out.assign(text.begin(), text.end());
        return true;
    }
    UConverter* converter = ansiConverter.get(byteClasses(encoding).name);
    if (!converter || text.size() > INT32_MAX / 2)
        return false;
    out.resize(text.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool utf16ToNarrow(std::u16string_view text, ZoTextEncoding encoding, std::string& out)
{
    if (encoding == ZoTextEncoding::Utf8)
        return utf16ToUtf8Strict(text, out);
    out.clear();
    UConverter* converter = ansiConverter.get(byteClasses(narrowModeOf(encoding)).name);
    if (!converter || text.size() > INT32_MAX / 4)
        return false;
    out.resize(text.size() * 4 + 1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}
