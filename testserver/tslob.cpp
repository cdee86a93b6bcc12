// testserver/tslob.cpp
//
// The large-object store and exchanges. BYTE/TEXT contents leave in pieces of 1024 bytes (the
// size the client uploads them in), smart-large-object reads in pieces of the size the client
// names. A read without an offset continues where the descriptor stands, as a file read does;
// a read with one moves there first. The four routines are found by their exact text and answer
// a fixed routine handle each.
#include "testserver/tslob.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "testserver/tscodes.h"
#include "testserver/tsreply.h"
#include "testserver/tsrequest.h"

namespace ifxtest {

namespace lob {

namespace {
// Writes v most significant byte first: 0x01020304 becomes 01 02 03 04. objectOfDescriptor and
// objectOfHandle read the number back with loadU32, so both sides must keep the same byte order.
void putU32At(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
}  // namespace

void putDescriptor(ByteWriter& out, std::uint32_t object, std::uint32_t size, bool null)
{
    // Zeroed as a whole, so the bytes not set below go out as zeros and not as stack contents.
    std::uint8_t d[DescriptorSize] = {};
    std::memcpy(d, "TSLO", 4);
    putU32At(d + 4, object);
    putU32At(d + 16, size);
    d[39] = null ? 1 : 0;
    out.bytes(d, sizeof d);
}

void putHandle(ByteWriter& out, std::uint32_t object)
{
    std::uint8_t h[HandleSize] = {};
    std::memcpy(h, "TSBL", 4);
    putU32At(h + 4, object);
    out.bytes(h, sizeof h);
}

// Bytes 38 and 39 of a descriptor are not read: the client keeps that word in its own byte order.
std::uint32_t objectOfDescriptor(const std::vector<std::uint8_t>& bytes)
{
    // The length is compared first, so neither memcmp nor loadU32 can read past a short value. 0
    // can mean "no reference" because AUTOINCREMENT numbers start at 1. A NULL value's descriptor
    // gives 0 too, so byteTextFetch tells the two apart itself.
    if (bytes.size() != DescriptorSize || std::memcmp(bytes.data(), "TSLO", 4) != 0)
        return 0;
    return loadU32(bytes.data() + 4);
}

std::uint32_t objectOfHandle(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != HandleSize || std::memcmp(bytes.data(), "TSBL", 4) != 0)
        return 0;
    return loadU32(bytes.data() + 4);
}

}  // namespace lob

namespace {
// Slots of statements_. The array must stay larger than the highest value here, and each slot
// belongs to one SQL text.
enum Statement {
    kInsert,
    kUpdate,
    kDelete
};
}  // namespace

LobStore::~LobStore()
{
    // Statements go before their connection: sqlite3_close_v2 would otherwise keep it alive until
    // the last one is finalized. Slots that were never prepared are null, which sqlite3_finalize
    // accepts.
    for (sqlite3_stmt* s : statements_)
        sqlite3_finalize(s);
    if (db_)
        sqlite3_close_v2(db_);
}

// Opened at the first large object, so sessions without any never make the file.
bool LobStore::ready()
{
    if (db_)
        return true;
    // A failed open is remembered, so later calls fail at once and do not try to create the file
    // again.
    if (failed_)
        return false;
    // An empty file name is a private temporary database on disk; without a journal or syncs,
    // since nothing in it outlives the session. Numbers are never given twice, so a stale
    // reference is refused rather than reading another value.
    if (sqlite3_open_v2("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_,
                     "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                     "CREATE TABLE lo (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed here. db_
        // must then go back to null, or the next ready() would report success and the destructor
        // would close it a second time.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        failed_ = true;
        return false;
    }
    return true;
}

// Prepares a statement at its first use and keeps it under its slot. The cache looks at the slot
// alone, so a slot must always come with the same SQL. The caller must have opened the database
// first.
sqlite3_stmt* LobStore::statement(int which, const char* sql)
{
    if (!statements_[which] && sqlite3_prepare_v2(db_, sql, -1, &statements_[which], nullptr) != SQLITE_OK)
        return nullptr;
    // SQLite refuses to bind to a statement that has been stepped and not reset. Resetting here
    // also recovers a statement whose last run failed and returned early.
    sqlite3_reset(statements_[which]);
    // Drops the pointers of the last run: add and write bind with SQLITE_STATIC, so the statement
    // may still refer to a buffer that is gone.
    sqlite3_clear_bindings(statements_[which]);
    return statements_[which];
}

std::uint32_t LobStore::add(const void* data, std::size_t n, bool forTuple)
{
    static constexpr std::uint8_t noBytes[1] = {};  // SQLite binds a null pointer as NULL
    // ready() has to run before statement(), which prepares on db_.
    sqlite3_stmt* s = ready() ? statement(kInsert, "INSERT INTO lo (data) VALUES (?)") : nullptr;
    // SQLITE_STATIC makes no copy. That is enough because the step runs before this call returns,
    // while the caller's bytes still exist. With n = 0 the pointer may be null, as in
    // ifx_lo_create, and a NULL would break the column's NOT NULL.
    if (!s || sqlite3_bind_blob64(s, 1, n ? data : noBytes, n, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(s) != SQLITE_DONE)
        return 0;
    sqlite3_reset(s);
    // Cut to 32 bits because descriptors and handles carry the number as a u32.
    auto object = static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db_));
    // Objects made by ifx_lo_create pass false: they are not handed out by takeMade and are
    // tracked in LobService::created_ instead.
    if (forTuple)
        made_.push_back(object);
    return object;
}

// UINT64_MAX stands for "no such object", so an empty object, whose size is 0, still counts as
// existing.
std::uint64_t LobStore::size(std::uint32_t object)
{
    sqlite3_blob* blob = nullptr;
    if (!object || !ready() || sqlite3_blob_open(db_, "main", "lo", "data", object, 0, &blob) != SQLITE_OK) {
        // After a failed open the blob is null, and closing null does nothing.
        sqlite3_blob_close(blob);
        return UINT64_MAX;
    }
    std::uint64_t n = static_cast<std::uint64_t>(sqlite3_blob_bytes(blob));
    sqlite3_blob_close(blob);
    return n;
}

bool LobStore::exists(std::uint32_t object) { return size(object) != UINT64_MAX; }

// Reading at or past the end succeeds with no bytes; false is kept for a missing object or a
// failed read, and out is then empty.
bool LobStore::read(std::uint32_t object, std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out)
{
    out.clear();
    sqlite3_blob* blob = nullptr;
    if (!object || !ready() || sqlite3_blob_open(db_, "main", "lo", "data", object, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    std::uint64_t total = static_cast<std::uint64_t>(sqlite3_blob_bytes(blob));
    // With 3000 bytes stored, offset 2048 and n = 2048, take is min(2048, 952) = 952. The test for
    // offset >= total comes first because total - offset is unsigned and would wrap.
    std::uint64_t take = offset >= total ? 0 : std::min<std::uint64_t>(n, total - offset);
    out.resize(take);
    // When there is something to read, offset + take is at most total, which came from an int, so
    // both casts keep their values.
    bool ok =
        take == 0 || sqlite3_blob_read(blob, out.data(), static_cast<int>(take), static_cast<int>(offset)) == SQLITE_OK;
    sqlite3_blob_close(blob);
    if (!ok)
        out.clear();
    return ok;
}

// SIZE_MAX is no allocation size: read cuts it down to the bytes that are there.
bool LobStore::readAll(std::uint32_t object, std::vector<std::uint8_t>& out) { return read(object, 0, SIZE_MAX, out); }

// Loads the whole object, changes it in memory and stores it again, since SQLite's incremental
// blob writes cannot change a blob's length. The cost of each write therefore grows with the
// object, not with the piece written.
bool LobStore::write(std::uint32_t object, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    constexpr std::uint64_t kMaxObject = 1u << 30;  // a seek far out must not make the server allocate
    std::vector<std::uint8_t> whole;
    if (offset > kMaxObject || !readAll(object, whole))
        return false;
    // Tested after readAll, so an empty write to a missing object still fails. An empty write past
    // the end does not grow the object.
    if (bytes.empty())
        return true;
    // Writing 4 bytes at offset 16 of a 10-byte object grows it to 20, with bytes 10 to 15 zero. A
    // write inside the object keeps its length and the bytes after the written range.
    if (whole.size() < offset + bytes.size())
        whole.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), whole.begin() + static_cast<std::ptrdiff_t>(offset));
    // No ready() is needed here: readAll succeeded, so the database is open.
    sqlite3_stmt* s = statement(kUpdate, "UPDATE lo SET data = ? WHERE id = ?");
    if (!s || sqlite3_bind_blob64(s, 1, whole.data(), whole.size(), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_int64(s, 2, object) != SQLITE_OK || sqlite3_step(s) != SQLITE_DONE)
        return false;
    sqlite3_reset(s);
    return true;
}

void LobStore::erase(std::uint32_t object)
{
    // Tests db_ and not ready(), so erasing never creates the store only to find nothing in it. A
    // number that is not there deletes no row and is no error.
    sqlite3_stmt* s = db_ ? statement(kDelete, "DELETE FROM lo WHERE id = ?") : nullptr;
    if (!s)
        return;
    sqlite3_bind_int64(s, 1, object);
    sqlite3_step(s);
    sqlite3_reset(s);
}

void LobStore::erase(const std::vector<std::uint32_t>& objects)
{
    for (std::uint32_t object : objects)
        erase(object);
}

std::vector<std::uint32_t> LobStore::takeMade()
{
    std::vector<std::uint32_t> out;
    // The swap leaves made_ empty, so each number is handed out once and the caller becomes
    // responsible for erasing it.
    out.swap(made_);
    return out;
}

namespace {

// Also the piece size of LobService::data when the client names none.
constexpr std::size_t kByteTextPiece = 1024;
constexpr std::size_t kSpecificationSize = 596;
constexpr std::uint8_t kSpecificationMagic[4] = {0xED, 0xFE, 0xDA, 0xDA};

// The values are the handles findRoutine sends out and executeRoutine gets back in e.position.
// Numbering from 1 leaves a handle of 0 to the default case, which refuses it.
enum Routine : std::uint32_t {
    kOpen = 1,
    kClose,
    kCreate,
    kRelease
};

struct RoutineText {
    std::string_view text;
    Routine routine;
};
constexpr RoutineText kRoutines[] = {
    {"function informix.ifx_lo_open(blob,integer)", kOpen},
    {"function informix.ifx_lo_close(integer)", kClose},
    {"function informix.ifx_lo_create(ifx_lo_spec,integer,blob)", kCreate},
    {"function informix.ifx_lo_release(blob)", kRelease},
};

// The size check matters as much as the type: loadU32 reads four bytes without knowing how many
// there are.
bool isInteger(const BindValue& v) { return v.low() == type::Integer && !v.isNull && v.data.size() == 4; }
// Both handles and creation specifications arrive as this type, so the length is what tells them
// apart. Passing it also makes the later reads at fixed places stay inside the data.
bool isExtended(const BindValue& v, std::size_t length)
{
    return v.low() == type::SmartLob && !v.isNull && v.data.size() == length;
}

// A routine result: [103][u16 count] and each value in its bind form.
void putIntegerValue(ByteWriter& out, std::uint32_t value)
{
    out.u16(type::Integer);
    out.u16(0);  // indicator: not NULL
    out.u16(0x0A00);
    out.u32(value);
}

void putResult(ReplyWriter& reply, std::uint32_t value)
{
    ByteWriter out;
    out.u16(static_cast<std::uint16_t>(Code::RoutineResult));
    out.u16(1);
    putIntegerValue(out, value);
    reply.raw(out.data(), "ROUTINE_RESULT " + std::to_string(value));
}

}  // namespace

bool LobService::fail(ReplyWriter& reply, std::int16_t sqlcode, const std::string& param)
{
    reply.restart();
    reply.error(sqlcode, 0, param);
    return false;
}

// The lowest number not open, as for files: LOB_DATA carries a descriptor in 16 bits, so numbers
// that only counted up would be cut after 65535 opens in one session.
std::uint32_t LobService::freeDescriptor() const
{
    std::uint32_t d = 1;
    // The map runs in ascending order, so the first number that differs from d marks the first
    // gap. With 1, 2 and 4 open the result is 3; with 1 and 2 open the loop runs out and gives 3
    // as well; with none open it is 1.
    for (const auto& [number, open] : open_) {
        if (number != d)
            break;
        ++d;
    }
    return d;
}

bool LobService::byteTextFetch(const Element& e, ReplyWriter& reply)
{
    if (!store_)
        return fail(reply, sqlcode::NoDatabase);
    // A NULL value's descriptor names no object: its contents are the end piece alone.
    bool null = e.bytes.size() == lob::DescriptorSize && std::memcmp(e.bytes.data(), "TSLO", 4) == 0 &&
        lob::objectOfDescriptor(e.bytes) == 0;
    std::vector<std::uint8_t> bytes;
    // Bytes that are no descriptor of this server also yield object 0, but null is false for them,
    // so readAll fails and the client gets an error instead of an empty value.
    if (!null && !store_->readAll(lob::objectOfDescriptor(e.bytes), bytes))
        return fail(reply, sqlcode::NoSuchLob);
    ByteWriter& out = reply.bytes();
    // Each piece costs 4 bytes besides its contents, for the code and the length; the 16 leaves
    // room for the odd remainder, the padding and the end piece.
    out.reserve(out.size() + bytes.size() + bytes.size() / kByteTextPiece * 4 + 16);
    // 2500 bytes leave as 1024, 1024 and 452. The length field holds the real count, without the
    // padding byte of an odd piece. No piece in this loop has length 0, so that length is free to
    // mark the end.
    for (std::size_t at = 0; at < bytes.size(); at += kByteTextPiece) {
        std::size_t n = std::min(kByteTextPiece, bytes.size() - at);
        out.u16(static_cast<std::uint16_t>(Code::ByteTextChunk));
        out.u16(static_cast<std::uint16_t>(n));
        out.bytes(bytes.data() + at, n);
        out.padIfOdd(n);
    }
    out.u16(static_cast<std::uint16_t>(Code::ByteTextChunk));
    out.u16(0);
    // No bytes are passed, since the pieces were already written through reply.bytes().
    reply.raw({}, "BYTE_TEXT_CHUNK " + std::to_string(bytes.size()) + " bytes, then the end piece");
    return true;
}

bool LobService::findRoutine(const Element& e, ReplyWriter& reply)
{
    if (!store_)
        return fail(reply, sqlcode::NoDatabase);
    for (const RoutineText& r : kRoutines) {
        if (r.text != e.text)
            continue;
        ByteWriter out;
        out.u16(static_cast<std::uint16_t>(Code::FindRoutine));
        out.u32(r.routine);
        reply.raw(out.data(), "FIND_ROUTINE handle=" + std::to_string(r.routine));
        return true;
    }
    return fail(reply, sqlcode::NoSuchRoutine, e.text);
}

bool LobService::executeRoutine(const Element& e, ReplyWriter& reply, bool inTransaction)
{
    if (!store_)
        return fail(reply, sqlcode::NoDatabase);
    const std::vector<BindValue>& a = e.values;
    // Both users call this after their last check that can fail and before the routine result, so
    // the status stands ahead of the result in the reply.
    auto status = [&]() {
        if (chatty_)
            reply.transactionStatus(inTransaction ? 1 : 0, 0, 0);
    };
    switch (e.position) {
    case kOpen: {
        if (a.size() != 2 || !isExtended(a[0], lob::HandleSize) || !isInteger(a[1]))
            return fail(reply, sqlcode::NoSuchRoutine, "ifx_lo_open");
        std::uint32_t object = lob::objectOfHandle(a[0].data);
        if (!store_->exists(object))
            return fail(reply, sqlcode::NoSuchLob);
        std::uint32_t descriptor = freeDescriptor();
        // The position starts at 0 and belongs to the descriptor, so opening one object twice
        // gives two independent positions.
        open_[descriptor] = Open{.object = object};
        putResult(reply, descriptor);
        return true;
    }
    case kClose: {
        if (a.size() != 1 || !isInteger(a[0]))
            return fail(reply, sqlcode::NoSuchRoutine, "ifx_lo_close");
        auto it = open_.find(loadU32(a[0].data.data()));
        if (it == open_.end())
            return fail(reply, sqlcode::NoSuchLob);
        // Must come before the erase, which invalidates the iterator. Closing frees only the
        // descriptor number; the object stays in the store until it is released.
        if (it->second.created)
            status();
        open_.erase(it);
        putResult(reply, 0);
        return true;
    }
    case kCreate: {
        if (a.size() != 3 || !isExtended(a[0], kSpecificationSize) || !isInteger(a[1]) ||
            !isExtended(a[2], lob::HandleSize))
            return fail(reply, sqlcode::NoSuchRoutine, "ifx_lo_create");
        // The argument check above has already proved the length, so the magic can be compared
        // without another one.
        if (std::memcmp(a[0].data.data(), kSpecificationMagic, sizeof kSpecificationMagic) != 0)
            return fail(reply, sqlcode::BadLobSpecification);
        // Starts empty; the client fills it with LOB_DATA writes through the descriptor returned
        // below.
        std::uint32_t object = store_->add(nullptr, 0, false);
        if (!object)
            return fail(reply, sqlcode::NotImplemented, "large-object store");
        created_.push_back(object);
        std::uint32_t descriptor = freeDescriptor();
        open_[descriptor] = Open{.object = object, .created = true};
        status();
        ByteWriter out;
        out.u16(static_cast<std::uint16_t>(Code::RoutineResult));
        // Two values, in this order: the handle that names the object, then the descriptor it is
        // already open under.
        out.u16(2);
        out.u16(type::SmartLob);
        out.u16(0);  // owner: empty
        out.u16(0);  // type name: empty
        out.u16(0);  // indicator: not NULL
        out.u16(0);
        out.u32(lob::HandleSize);
        lob::putHandle(out, object);
        putIntegerValue(out, descriptor);
        reply.raw(out.data(),
                  "ROUTINE_RESULT handle=" + std::to_string(object) + " descriptor=" + std::to_string(descriptor));
        return true;
    }
    case kRelease: {
        if (a.size() != 1 || !isExtended(a[0], lob::HandleSize))
            return fail(reply, sqlcode::NoSuchRoutine, "ifx_lo_release");
        std::uint32_t object = lob::objectOfHandle(a[0].data);
        if (!store_->exists(object))
            return fail(reply, sqlcode::NoSuchLob);
        // Only an object the client created goes: a fetched handle still stands for its row.
        auto it = std::find(created_.begin(), created_.end(), object);
        // A handle that is not in created_ is still answered with 0, as a success. For a created
        // object, descriptors left open on it stay in open_, and their next read or write reports
        // NoSuchLob.
        if (it != created_.end()) {
            created_.erase(it);
            store_->erase(object);
        }
        putResult(reply, 0);
        return true;
    }
    default: return fail(reply, sqlcode::NoSuchRoutine);
    }
}

bool LobService::data(const Element& e, ReplyWriter& reply)
{
    if (!store_)
        return fail(reply, sqlcode::NoDatabase);
    auto it = open_.find(e.descriptor);
    if (it == open_.end())
        return fail(reply, sqlcode::NoSuchLob);
    Open& o = it->second;
    if (e.lobWrite) {
        if (e.bytes.size() != e.size)
            return fail(reply, sqlcode::BadElement);
        // Writes where the descriptor stands: after a read of the first 100 bytes the data lands
        // at offset 100. The position moves only once the write has succeeded.
        if (!store_->write(o.object, o.position, e.bytes))
            return fail(reply, sqlcode::NoSuchLob);
        o.position += e.size;
        ByteWriter out;
        out.u16(static_cast<std::uint16_t>(Code::LobData));
        out.u16(0);
        out.u32(e.size);
        reply.raw(out.data(), "LOB_DATA written=" + std::to_string(e.size));
        return true;
    }
    // An offset past the end is accepted: the read then returns a total of 0, and a later write
    // from there fills the gap with zeros.
    if (e.withOffset)
        o.position = e.offset;
    std::vector<std::uint8_t> bytes;
    if (!store_->read(o.object, o.position, e.size, bytes))
        return fail(reply, sqlcode::NoSuchLob);
    // Advances by what was read, not by what was asked. At position 2048 of 3000 bytes, a request
    // for 2048 returns 952 and moves to 3000; the next read returns 0 and stays there.
    o.position += bytes.size();
    // The pieces add up to the total exactly: the client reads until it has that many bytes.
    std::size_t piece = e.pieceSize ? e.pieceSize : kByteTextPiece;
    ByteWriter& out = reply.bytes();
    out.reserve(out.size() + bytes.size() + bytes.size() / piece * 3 + 16);
    out.u16(static_cast<std::uint16_t>(Code::LobData));
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(bytes.size()));
    // piece cannot be 0, since a pieceSize of 0 was replaced above; otherwise the loop would never
    // advance. 5000 bytes in pieces of 2048 leave as 2048, 2048 and 904. No end piece follows,
    // unlike in byteTextFetch, because the total was sent ahead.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        out.u16(static_cast<std::uint16_t>(n));
        out.bytes(bytes.data() + at, n);
        out.padIfOdd(n);
    }
    reply.raw({}, "LOB_DATA total=" + std::to_string(bytes.size()));
    return true;
}

}  // namespace ifxtest
