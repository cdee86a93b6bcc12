// testserver/tslob.h
//
// Large objects of one session. Every BYTE, TEXT, BLOB and CLOB value the session puts into a
// tuple, and every smart large object a client creates, is one blob in a private SQLite database
// of the session (a temporary file that SQLite removes when the connection closes). The tuple
// carries only its number: inside a BYTE/TEXT descriptor or a smart-large-object handle.
//
// The store is a connection of its own, so the session's transactions never reach it: a
// ROLLBACK must not take back the bytes of a row the client already fetched. Values copied for a
// statement's rows live until the statement is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ifxtest {

class ByteWriter;
class ReplyWriter;
struct BindValue;
struct Element;

// Layouts of the two references, shared by the tuple encoder and the large-object exchanges.
namespace lob {
constexpr std::size_t DescriptorSize = 56, HandleSize = 72;
// BYTE/TEXT descriptor: "TSLO", the object number (u32) at byte 4, the size (u32) at byte 16, the
// NULL flag in bit 0 of byte 39; the rest zero. A NULL value names object 0.
void putDescriptor(ByteWriter& out, std::uint32_t object, std::uint32_t size, bool null);
// Smart-large-object handle: "TSBL", the object number (u32) at byte 4; the rest zero.
void putHandle(ByteWriter& out, std::uint32_t object);
// The object a descriptor or handle names; 0 when the bytes are no reference of this server.
std::uint32_t objectOfDescriptor(const std::vector<std::uint8_t>& bytes);
std::uint32_t objectOfHandle(const std::vector<std::uint8_t>& bytes);
}  // namespace lob

class LobStore {
public:
    LobStore() = default;
    ~LobStore();
    LobStore(const LobStore&) = delete;
    LobStore& operator=(const LobStore&) = delete;

    // A new object holding the bytes; 0 when the store failed. Objects made for tuples are
    // remembered until takeMade.
    std::uint32_t add(const void* data, std::size_t n, bool forTuple);
    bool exists(std::uint32_t object);
    // Bytes from offset, at most n (fewer at the end); false when the object does not exist.
    bool read(std::uint32_t object, std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out);
    bool readAll(std::uint32_t object, std::vector<std::uint8_t>& out);
    // Writes the bytes at offset, growing the object (a gap reads as zero bytes).
    bool write(std::uint32_t object, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
    void erase(std::uint32_t object);
    void erase(const std::vector<std::uint32_t>& objects);
    // The objects made for tuples since the last call.
    std::vector<std::uint32_t> takeMade();

private:
    bool ready();
    sqlite3_stmt* statement(int which, const char* sql);
    std::uint64_t size(std::uint32_t object);

    sqlite3* db_ = nullptr;
    bool failed_ = false;
    sqlite3_stmt* statements_[4] = {};
    std::vector<std::uint32_t> made_;
};

// The large-object exchanges of a session: BYTE/TEXT fetches, the smart-large-object routines
// (found by their text, run with their arguments) and the reads and writes of an open object.
class LobService {
public:
    LobService(LobStore* store, bool chatty) : store_(store), chatty_(chatty) {}

    // Each writes its reply elements, or an error element (then false).
    bool byteTextFetch(const Element& e, ReplyWriter& reply);
    bool findRoutine(const Element& e, ReplyWriter& reply);
    bool executeRoutine(const Element& e, ReplyWriter& reply, bool inTransaction);
    bool data(const Element& e, ReplyWriter& reply);

private:
    struct Open {
        std::uint32_t object = 0;
        std::uint64_t position = 0;
        bool created = false;  // by ifx_lo_create: its close may carry the transaction status
    };
    bool fail(ReplyWriter& reply, std::int16_t sqlcode, const std::string& param = {});
    std::uint32_t freeDescriptor() const;

    LobStore* store_;
    bool chatty_;
    std::map<std::uint32_t, Open> open_;  // by descriptor
    std::vector<std::uint32_t> created_;  // objects made by ifx_lo_create and not released
};

}  // namespace ifxtest
