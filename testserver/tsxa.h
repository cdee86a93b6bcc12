// testserver/tsxa.h
//
// XA branches as this server keeps them: the transaction id of a branch element, and the table
// of every branch the server knows, shared by all its connections, so that a second START of
// an id another session holds is a duplicate. The branch's work stays in the SQLite
// transaction of the session that started it; the table only says which session that is.
// Nothing of it survives the server: there is no recovery of prepared branches.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ifxtest {

namespace xacode {
constexpr std::int16_t Ok = 0;
constexpr std::int16_t ReadOnly = 3;
constexpr std::int16_t RmError = -3;
constexpr std::int16_t NotA = -4;
constexpr std::int16_t Invalid = -5;
constexpr std::int16_t Protocol = -6;
constexpr std::int16_t Duplicate = -8;
constexpr std::int16_t Outside = -9;
}  // namespace xacode

namespace xaflag {
constexpr std::uint32_t Join = 0x00200000;
constexpr std::uint32_t Resume = 0x08000000;
constexpr std::uint32_t OnePhase = 0x40000000;
}  // namespace xaflag

// The 148 bytes of a branch element after its code: formatID, gtrid and bqual lengths, 128
// data bytes, u16 0, u16 rmid, u32 flags.
struct XaBranchElement {
    std::uint32_t formatId = 0;
    std::uint32_t gtridLength = 0;
    std::uint32_t bqualLength = 0;
    std::uint16_t rmid = 0;
    std::uint32_t flags = 0;
    std::string key;  // formatID and the gtrid and bqual bytes: what identifies the branch

    // False for an id X/Open does not allow (a length outside 1 to 64).
    static bool parse(const std::vector<std::uint8_t>& bytes, XaBranchElement& out);
};

class XaBranchTable {
public:
    // Records the branch for `owner`; false when the id is known already.
    bool claim(const std::string& key, const void* owner);
    // The session holding the branch; null when the id is unknown.
    const void* owner(const std::string& key) const;
    void release(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::map<std::string, const void*> owners_;
};

}  // namespace ifxtest
