// foundation/xpstapi.cpp
//
// The temporary value store of a result set on its way to an XML file, and the C-style
// interface through which the statement layer drives the writer. The interface functions only
// add to the calling thread's diagnostics list: a fetch or conversion error posted before them
// must still reach the application when the save fails because of it.
#include <new>

#include "foundation/xpst.h"
#include "foundation/zoerror.h"
#include "foundation/zotmpfile.h"
#include "resources/tzmessageids.h"

namespace {
// Holds result values in three parallel stores and wraps the writer in functions that let no
// std::bad_alloc out. Values go in through append, or through beginValue, appendPiece and
// endValue, and a second XPstTempData in read mode hands them back in the same order through next.
// The interface functions check their arguments, call the store or the persister, and turn a
// memory failure into posted messages and a reset writer. The calls run in the order create, set
// columns, write rows, finish, with xpstAbort as the way out before finish.
constexpr std::uint64_t kEntrySize = 8;  // one offset or one length in its store

int missingArgument()
{
    raiseError(kMsgXmlArgumentMissing);
    return 1;
}
}  // namespace

// ---- XPstTempData

XPstTempData::~XPstTempData()
{
    // A reader only borrows the stores, so deleting them here would pull them from under the
    // writer that owns them.
    if (ownsStores_) {
        delete bytes_;
        delete offsets_;
        delete lengths_;
    }
}

int XPstTempData::initialise(ZoTmpFile* bytes, ZoTmpFile* offsets, ZoTmpFile* lengths)
{
    // A single non-null store is enough to select read mode, but next uses all three, so a caller
    // passes either all or none.
    if (bytes || offsets || lengths) {
        bytes_ = bytes;
        offsets_ = offsets;
        lengths_ = lengths;
        readMode_ = true;
        ownsStores_ = false;
        return 0;
    }
    // A page cache of 32 768 bytes each; every store serves one call at a time.
    std::unique_ptr<ZoTmpFile> b = makeOrReport<ZoTmpFile>(std::uint16_t{32768}, true);
    std::unique_ptr<ZoTmpFile> o = makeOrReport<ZoTmpFile>(std::uint16_t{32768}, true);
    std::unique_ptr<ZoTmpFile> l = makeOrReport<ZoTmpFile>(std::uint16_t{32768}, true);
    // The members are set only once all three stores exist. If one is missing, the local pointers
    // free the others and the object still owns nothing.
    if (!b || !o || !l)
        return 1;
    bytes_ = b.release();
    offsets_ = o.release();
    lengths_ = l.release();
    readMode_ = false;
    ownsStores_ = true;
    return 0;
}

int XPstTempData::beginValue()
{
    if (readMode_ || inValue_)
        return 1;
    // The start is kept so that endValue can work out the length, and so that a NULL or a failed
    // append can take the bytes back.
    valueStart_ = byteTotal_;
    inValue_ = true;
    return 0;
}

int XPstTempData::appendPiece(const void* data, std::size_t length)
{
    if (!inValue_ || (length > 0 && !data))
        return 1;
    if (length == 0)
        return 0;
    if (bytes_->write(byteTotal_, data, length) != 0)
        return 1;
    // The total moves only after a successful write, so a failed piece leaves no gap.
    byteTotal_ += length;
    return 0;
}

int XPstTempData::endValue(bool null)
{
    if (!inValue_)
        return 1;
    inValue_ = false;
    const std::uint64_t offset = valueStart_;
    const std::int64_t length = null ? -1 : static_cast<std::int64_t>(byteTotal_ - valueStart_);
    // Pieces already stored for a value that turns out NULL are given up, and the next value
    // overwrites them. "abc", NULL, "de" gives offsets 0, 3, 3 and lengths 3, -1, 2.
    if (null)
        byteTotal_ = valueStart_;
    if (offsets_->write(offsetPosition_, &offset, sizeof offset) != 0 ||
        lengths_->write(lengthPosition_, &length, sizeof length) != 0)
        return 1;
    // Both positions move together and only after both writes, so entry n of one store belongs to
    // entry n of the other. After a failure the next value writes over the same entry.
    offsetPosition_ += kEntrySize;
    lengthPosition_ += kEntrySize;
    return 0;
}

int XPstTempData::append(const void* data, std::int64_t length)
{
    if (readMode_ || (length > 0 && !data))
        return 1;
    if (beginValue() != 0)
        return 1;
    // A failed write ends the value without an entry and restores the byte total, so the store is
    // as it was before the call.
    if (length > 0 && appendPiece(data, static_cast<std::size_t>(length)) != 0) {
        inValue_ = false;
        byteTotal_ = valueStart_;
        return 1;
    }
    return endValue(length < 0);
}

// Values come back strictly in the order they were appended. An empty value and a NULL both leave
// `data` empty; only the length, 0 or -1, tells them apart.
int XPstTempData::next(std::vector<char>& data, std::int64_t& length)
{
    data.clear();
    length = -1;
    if (!readMode_)
        return 1;
    std::uint64_t offset = 0;
    if (offsets_->read(offsetPosition_, &offset, sizeof offset) != 0 ||
        lengths_->read(lengthPosition_, &length, sizeof length) != 0)
        return 1;
    // The positions move on before the bytes are read, so a call that fails below has still used
    // up its entry.
    offsetPosition_ += kEntrySize;
    lengthPosition_ += kEntrySize;
    if (length > 0) {
        try {
            data.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
            return 1;
        }
        if (bytes_->read(offset, data.data(), data.size()) != 0)
            return 1;
    }
    return 0;
}

// ---- The interface

int xpstCreateTempData(XPstTempData** out) noexcept
{
    if (!out)
        return missingArgument();
    *out = nullptr;
    std::unique_ptr<XPstTempData> store = makeOrReport<XPstTempData>();
    if (!store || store->initialise() != 0) {
        raiseError(kMsgXmlOutOfMemory);
        return 1;
    }
    *out = store.release();
    return 0;
}

int xpstAppendValue(XPstTempData* store, const void* data, std::int64_t length) noexcept
{
    // Null data is accepted only together with length -1. An empty value therefore needs a
    // non-null pointer and length 0.
    if (!store || (!data && length != -1))
        return missingArgument();
    return store->append(data, length);
}

int xpstFreeTempData(XPstTempData* store) noexcept
{
    if (!store)
        return missingArgument();
    delete store;
    return 0;
}

int xpstCreatePersist(const char* fileName, std::int32_t xmlType, XPstPersist** out) noexcept
{
    if (!fileName || !*fileName || !out)
        return missingArgument();
    *out = nullptr;
    if (xmlType != 1 && xmlType != 2) {
        raiseError(kMsgXmlTypeRange);
        return 1;
    }
    std::unique_ptr<XPstTarveloPersist> persister = makeOrReport<XPstTarveloPersist>();
    if (!persister) {
        raiseError(kMsgXmlOutOfMemory);
        return 1;
    }
    // Stays 1 if open throws. The unique_ptr then deletes the persister and the caller's pointer
    // remains null.
    int rc = 1;
    try {
        rc = persister->open(fileName, xmlType);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        raiseError(kMsgXmlOutOfMemory);
        persister->reset();
    }
    if (rc != 0)
        return rc;
    *out = persister.release();
    return 0;
}

// A failure resets the writer but does not delete it: the caller still has to pass it to
// xpstFinish or xpstAbort.
int xpstSetColumns(XPstPersist* persister, const XPstColumn* columns, std::size_t count) noexcept
{
    if (!persister || !columns || count == 0)
        return missingArgument();
    try {
        return persister->writeSchema(columns, count);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        raiseError(kMsgXmlOutOfMemory);
        persister->reset();
        return 1;
    }
}

// The store is only read and stays the caller's to free. Each call reads it from its first value,
// so passing the same store twice writes its rows twice.
int xpstWriteRows(XPstPersist* persister, XPstTempData* store, std::uint64_t rowCount) noexcept
{
    if (!persister || !store)
        return missingArgument();
    try {
        return persister->writeRows(store->bytesStore(), store->offsetsStore(), store->lengthsStore(), rowCount);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        raiseError(kMsgXmlOutOfMemory);
        persister->reset();
        return 1;
    }
}

int xpstFinish(XPstPersist* persister) noexcept
{
    if (!persister)
        return missingArgument();
    int rc = 1;
    try {
        rc = persister->finish();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        raiseError(kMsgXmlOutOfMemory);
        persister->reset();
    }
    // Deleted whatever finish answered, so the pointer is dead after this call even when the save
    // failed.
    delete persister;
    return rc;
}

int xpstAbort(XPstPersist* persister) noexcept
{
    if (!persister)
        return missingArgument();
    persister->reset();
    delete persister;
    return 0;
}
