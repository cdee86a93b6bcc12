// foundation/zoerror.cpp
//
// Records, lists and the thread's current list. Nothing here throws: growth failures put the
// current list into its out-of-memory state, which allocates nothing.
#include "foundation/zoerror.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zostatic.h"
#include "foundation/zotextconv.h"
#include "foundation/zothread.h"
#include "resources/tzmessageids.h"

namespace {
// A raise call loads a message text, builds a record from it and posts it to the list in the
// calling thread's slot 0, which owns it from then on. The caller fills the text's markers through
// the returned pointer. Two static records stand in when there is no list or no memory: their
// setters do nothing, so a chain of calls on the result needs no null test. The list counts errors
// and warnings apart, so a record that changes kind or leaves must adjust its list's counts.
// Scopes decide which list is current and put the previous one back.
constexpr char kOutOfMemoryText[] = "Out Of Memory";

// The group of an SQLSTATE in the diagnostics order (lower sorts first).
int stateGroup(std::string_view state)
{
    if (state == "08S01")
        return 0;
    if (state == "01S01")
        return 1;
    if (state.size() >= 2) {
        std::string_view cls = state.substr(0, 2);
        // Plain string order: "42" and "HY" fall inside the range, "IM" lies past "HZ" and gets
        // its own group, and "01" and "02" lie below "03" and end in the last group.
        if (cls >= "03" && cls <= "HZ")
            return 2;
        if (cls == "IM")
            return 3;
    }
    return 4;
}

std::u16string widenAscii(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // Without the cast a signed char would be sign-extended: byte 0xE9 would become 0xFFE9 instead
    // of 0x00E9.
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}
}  // namespace

ZoError::ZoError(StaticKind kind)
{
    flags_ = kStatic | (kind == StaticKind::OutOfMemory ? kOutOfMemory : kInert);
    if (kind == StaticKind::OutOfMemory)
        messageId_ = kMsgOutOfMemory;
}

ZoError::ZoError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding, bool warning,
                 std::uint16_t stateIndex, std::int32_t nativeError)
    : nativeError_(nativeError), messageId_(messageId), stateIndex_(stateIndex), paramEncoding_(encoding),
      flags_(warning ? std::uint32_t{kWarning} : 0u)
{
    narrowToUtf16(text, encoding, text_);
}

ZoError::ZoError(std::uint32_t messageId, std::u16string_view text, bool warning, std::uint16_t stateIndex,
                 std::int32_t nativeError)
    : nativeError_(nativeError), messageId_(messageId), stateIndex_(stateIndex), text_(text),
      flags_(warning ? std::uint32_t{kWarning} : 0u)
{
}

ZoError& ZoError::staticOutOfMemory() noexcept
{
    // The same record serves every thread, so whatever writes to a record has to test isStatic()
    // first.
    static ZoNoDestroy<ZoError> record(StaticKind::OutOfMemory);
    return record.get();
}

ZoError& ZoError::staticInert() noexcept
{
    static ZoNoDestroy<ZoError> record(StaticKind::Inert);
    return record.get();
}

std::string_view ZoError::effectiveSqlState() const
{
    // A state set by setSqlState wins over the one derived from the state index.
    if (explicitState_[0])
        return std::string_view(explicitState_);
    return sqlStateOfKindOr(stateIndex_, isOutOfMemory());
}

// Negative when this record sorts first: lower row, then state group, with errors ahead of
// warnings from group 2 on. A 01S01 warning (group 1) thus still precedes a 42000 error (group 2)
// of the same row, while an IM001 error (group 3) precedes a warning with state 42000.
int ZoError::compare(const ZoObject& other) const
{
    const auto& b = static_cast<const ZoError&>(other);
    if (row_ != b.row_)
        return row_ < b.row_ ? -1 : 1;
    int ga = stateGroup(effectiveSqlState());
    int gb = stateGroup(b.effectiveSqlState());
    // Past 08S01 and 01S01, errors come before warnings: a warning posted on the way (a replayed
    // attribute, a changed option) must not stand in front of the error that failed the call.
    if (ga > 1 && gb > 1 && isWarning() != b.isWarning())
        return isWarning() ? 1 : -1;
    return ga == gb ? 0 : (ga < gb ? -1 : 1);
}

const char* ZoError::messageText()
{
    if (isOutOfMemory())
        return kOutOfMemoryText;
    if (isStatic())
        return "";
    try {
        // When the conversion fails, the low byte of each unit is kept, so the caller still gets
        // some text: U+20AC comes out as byte 0xAC.
        if (!utf16ToNarrow(text_, narrowEncoding(), narrowCopy_)) {
            narrowCopy_.clear();
            for (char16_t unit : text_)
                narrowCopy_.push_back(static_cast<char>(unit & 0xFF));
        }
        // The pointer goes into the record's own buffer: the next call rewrites it, and it dies
        // with the record.
        return narrowCopy_.c_str();
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryText;
    }
}

const char* ZoError::sqlState()
{
    // A static record gives its state directly, since filling narrowState_ would write to a record
    // that threads share.
    if (isStatic())
        return explicitState_;
    std::memcpy(narrowState_, explicitState_, sizeof narrowState_);
    return narrowState_;
}

void ZoError::setSqlState(std::string_view state)
{
    if (isStatic())
        return;
    // Longer states are cut, "42000X" to "42000". An empty one clears the explicit state, and
    // effectiveSqlState goes back to the state index.
    std::size_t n = std::min<std::size_t>(state.size(), 5);
    std::memcpy(explicitState_, state.data(), n);
    explicitState_[n] = '\0';
}

ZoError* ZoError::makeWarning()
{
    if (isStatic() || isWarning())
        return this;
    flags_ |= kWarning;
    // A record in a list was counted as an error by post() and moves to the other count here. One
    // outside a list is counted by its flag when it is posted.
    if (owner_) {
        --owner_->errorCount_;
        ++owner_->warningCount_;
    }
    return this;
}

ZoError* ZoError::appendText(const char* text)
{
    if (isStatic() || !text)
        return this;
    try {
        text_ += widenAscii(text);
    } catch (const std::bad_alloc&) {
        // The report goes to the thread's current list, which need not be the one holding this
        // record. The text stays as it was.
        reportOutOfMemory();
    }
    return this;
}

ZoError* ZoError::appendTextW(std::u16string_view text)
{
    if (isStatic())
        return this;
    try {
        text_ += text;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
    return this;
}

// Callers raise paramCount_ first, so the number passed on is that of the current parameter. After
// a failure the inert record is returned, and further parameters chained on it are ignored.
ZoError* ZoError::fillMarker(ZoMarkerKind kind, std::u16string_view value)
{
    try {
        substituteMarker(text_, kind, paramCount_, value);
        return this;
    } catch (const std::bad_alloc&) {
        templateFailed_ = true;
        reportOutOfMemory();
        return &staticInert();
    }
}

ZoError* ZoError::addTextParam(std::string_view text) { return addTextParamInEncoding(text, paramEncoding_); }

ZoError* ZoError::addTextParamInEncoding(std::string_view text, ZoTextEncoding encoding)
{
    if (isStatic())
        return this;
    ++paramCount_;
    try {
        std::u16string wide;
        bool ok = narrowToUtf16(text, encoding, wide);
        // Text that is not valid UTF-8 is shown through its reading in the fallback encoding.
        if (!ok && encoding == ZoTextEncoding::Utf8)
            ok = narrowToUtf16(text, fallbackEncoding_, wide);
        if (!ok)
            wide = u"<unknown>";
        return fillMarker(ZoMarkerKind::Text, wide);
    } catch (const std::bad_alloc&) {
        templateFailed_ = true;
        reportOutOfMemory();
        return &staticInert();
    }
}

ZoError* ZoError::addTextParamW(std::u16string_view text)
{
    if (isStatic())
        return this;
    ++paramCount_;
    return fillMarker(ZoMarkerKind::Text, text);
}

template <class Number>
ZoError* ZoError::addNumberParam(Number value)
{
    if (isStatic())
        return this;
    ++paramCount_;
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no test.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    char16_t wide[16];
    std::size_t n = static_cast<std::size_t>(end - digits);
    for (std::size_t i = 0; i < n; ++i)
        wide[i] = static_cast<char16_t>(digits[i]);
    return fillMarker(ZoMarkerKind::Number, std::u16string_view(wide, n));
}

ZoError* ZoError::addUnsignedParam(std::uint32_t value) { return addNumberParam(value); }
ZoError* ZoError::addIntParam(std::int32_t value) { return addNumberParam(value); }

// ---- ZoErrorList

ZoErrorList::ZoErrorList(void* owner) : owner_(owner) {}

ZoErrorList::~ZoErrorList() { clear(); }

ZoError* ZoErrorList::outOfMemoryError() { return &ZoError::staticOutOfMemory(); }

ZoError* ZoErrorList::nullError() { return &ZoError::staticInert(); }

ZoError* ZoErrorList::createErrorW(std::uint32_t messageId, std::u16string_view text, bool warning,
                                   std::uint16_t stateIndex, std::int32_t nativeError)
{
    // Null when the allocation failed; post() accepts that. Otherwise the caller owns the record
    // until it is posted.
    return makeOrReport<ZoError>(messageId, text, warning, stateIndex, nativeError).release();
}

ZoError* ZoErrorList::createError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding, bool warning,
                                  std::uint16_t stateIndex, std::int32_t nativeError)
{
    return makeOrReport<ZoError>(messageId, text, encoding, warning, stateIndex, nativeError).release();
}

// Takes ownership and never answers null. A record that cannot be stored is deleted here, so
// callers must go on with the returned pointer, not the one they passed in.
ZoError* ZoErrorList::post(ZoError* record)
{
    if (!record)
        return nullError();
    if (record->isStatic())
        return record;
    try {
        records_.push_back(record);
    } catch (const std::bad_alloc&) {
        enterOutOfMemoryState();
        delete record;
        return nullError();
    }
    record->owner_ = this;
    if (record->isWarning())
        ++warningCount_;
    else
        ++errorCount_;
    return record;
}

void ZoErrorList::enterOutOfMemoryState()
{
    // The state counts as one error however often it is reported, which lets removeLast() take
    // back exactly one.
    if (!outOfMemory_) {
        outOfMemory_ = true;
        ++errorCount_;
    }
}

void ZoErrorList::clear()
{
    for (ZoError* record : records_)
        if (!record->isStatic())
            delete record;
    records_.clear();
    errorCount_ = warningCount_ = 0;
    outOfMemory_ = false;
    cursor_ = 0;
}

ZoError* ZoErrorList::last()
{
    // The out-of-memory state hides the stored records until removeLast() or clear() ends it.
    if (outOfMemory_)
        return outOfMemoryError();
    return records_.empty() ? nullptr : records_.back();
}

// Hands the record over to the caller. In the out-of-memory state the first call only ends that
// state and answers the static record; the next one takes a stored record.
ZoError* ZoErrorList::removeLast()
{
    if (outOfMemory_) {
        outOfMemory_ = false;
        --errorCount_;
        return outOfMemoryError();
    }
    if (records_.empty())
        return nullptr;
    ZoError* record = records_.back();
    records_.pop_back();
    if (record->isWarning())
        --warningCount_;
    else
        --errorCount_;
    record->owner_ = nullptr;
    cursor_ = 0;
    return record;
}

void ZoErrorList::moveLastTo(std::size_t index)
{
    if (index >= records_.size())
        return;
    // The last record moves to the index and those between shift up by one: A B C D with index 1
    // becomes A D B C.
    std::rotate(records_.begin() + static_cast<std::ptrdiff_t>(index), records_.end() - 1, records_.end());
}

ZoError* ZoErrorList::first()
{
    if (records_.empty())
        return nullptr;
    // The cursor is the index of the record next() will answer. This walk shows stored records
    // only, not the out-of-memory state.
    cursor_ = 1;
    return records_[0];
}

ZoError* ZoErrorList::next()
{
    if (cursor_ >= records_.size())
        return nullptr;
    return records_[cursor_++];
}

ZoError* ZoErrorList::at(std::size_t index)
{
    if (index >= records_.size())
        return nullptr;
    // Looking up a record also moves the walk: next() continues behind it.
    cursor_ = index + 1;
    return records_[index];
}

void ZoErrorList::makeWarningsAfter(std::size_t index)
{
    for (std::size_t i = index + 1; i < records_.size(); ++i)
        records_[i]->makeWarning();
}

void ZoErrorList::sort()
{
    // Records that compare equal keep the order they were posted in, which a plain sort would not
    // promise.
    std::stable_sort(records_.begin(), records_.end(),
                     [](const ZoError* a, const ZoError* b) { return a->compare(*b) < 0; });
}

// ---- The thread's current list

ZoErrorList* currentErrorList() noexcept { return static_cast<ZoErrorList*>(threadSlot(0)); }

// The previous list is read before the slot is overwritten. Nested scopes must be popped in
// reverse order, or an outer list would be replaced by an inner one.
ZoErrorListScope::ZoErrorListScope(ZoErrorList* list) noexcept : previous_(currentErrorList())
{
    setThreadSlot(0, list);
}

void ZoErrorListScope::pop() noexcept
{
    // A second pop does nothing; otherwise it could put an outdated list back over a newer one.
    if (active_) {
        setThreadSlot(0, previous_);
        active_ = false;
    }
}

void reportOutOfMemory() noexcept
{
    if (ZoErrorList* list = currentErrorList())
        list->enterOutOfMemoryState();
}

void* currentErrorOwner() noexcept
{
    ZoErrorList* list = currentErrorList();
    return list ? list->owner() : nullptr;
}

ZoError* lastError() noexcept
{
    ZoErrorList* list = currentErrorList();
    return list ? list->last() : nullptr;
}

ZoError* addErrorToThreadList(ZoError* record) noexcept
{
    ZoErrorList* list = currentErrorList();
    if (!list) {
        // With no list to own it, the record is deleted, so the caller's pointer is dead after
        // this call.
        if (record && !record->isStatic())
            delete record;
        return &ZoError::staticInert();
    }
    return list->post(record);
}

namespace {
ZoError* raise(std::uint32_t messageId, bool warning) noexcept
{
    ZoErrorList* list = currentErrorList();
    if (!list)
        return &ZoError::staticInert();
    try {
        std::u16string text = loadMessageText(messageId);
        // A failed creation arrives as null, and post() turns it into the inert record.
        return list->post(list->createErrorW(messageId, text, warning, 0, 0));
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return list->nullError();
    }
}
}  // namespace

ZoError* raiseError(std::uint32_t messageId) noexcept { return raise(messageId, false); }
ZoError* raiseWarning(std::uint32_t messageId) noexcept { return raise(messageId, true); }

ZoError* appendLastErrorTextW(std::u16string_view text) noexcept
{
    ZoErrorList* list = currentErrorList();
    ZoError* record = list ? list->last() : nullptr;
    // Unlike the raise functions this can answer null, when there is no list or it is empty.
    if (!record || record->isStatic())
        return record;
    record->appendTextW(text);
    // The parameters added next are numbered afresh for the markers of the appended text.
    record->resetParameterCounter();
    return record;
}

ZoError* appendErrorText(std::uint32_t messageId) noexcept
{
    try {
        return appendLastErrorTextW(loadMessageText(messageId));
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return &ZoError::staticInert();
    }
}

ZoError* appendNthErrorText(std::uint32_t messageId, std::size_t index) noexcept
{
    ZoErrorList* list = currentErrorList();
    ZoError* record = list ? list->at(index) : nullptr;
    if (!record)
        return &ZoError::staticInert();
    try {
        record->appendTextW(loadMessageText(messageId));
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
    return record;
}

void discardLastError() noexcept
{
    ZoErrorList* list = currentErrorList();
    if (!list)
        return;
    // In the out-of-memory state this ends only that state and leaves the stored records alone.
    ZoError* record = list->removeLast();
    if (record && !record->isStatic())
        delete record;
}
