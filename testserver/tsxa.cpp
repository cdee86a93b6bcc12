// testserver/tsxa.cpp
//
// Reading a branch element and the server-wide table of branches.
#include "testserver/tsxa.h"

namespace ifxtest {

namespace {
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
        static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

bool XaBranchElement::parse(const std::vector<std::uint8_t>& bytes, XaBranchElement& out)
{
    // The tail starts at 12 + 128 = 140 and ends at 148. Demanding exactly that size keeps every
    // fixed offset below in bounds.
    constexpr std::size_t kData = 12, kTail = kData + 128;
    if (bytes.size() != kTail + 8)
        return false;
    out.formatId = bigEndian32(bytes.data());
    out.gtridLength = bigEndian32(bytes.data() + 4);
    out.bqualLength = bigEndian32(bytes.data() + 8);
    out.rmid = static_cast<std::uint16_t>(bytes[kTail + 2] << 8 | bytes[kTail + 3]);
    out.flags = bigEndian32(bytes.data() + kTail + 4);
    // This must come before the key is built: two lengths of at most 64 add up to no more than the
    // 128 data bytes.
    if (out.gtridLength < 1 || out.gtridLength > 64 || out.bqualLength < 1 || out.bqualLength > 64)
        return false;
    out.key.assign(reinterpret_cast<const char*>(bytes.data()), 4);
    // The bqual directly follows the gtrid, so lengths 2 and 1 take data bytes 0 to 2.
    out.key.append(reinterpret_cast<const char*>(bytes.data() + kData), out.gtridLength + out.bqualLength);
    // The lengths belong to the identity: gtrid "ab" with bqual "c" is not gtrid "a" with "bc".
    out.key.push_back(static_cast<char>(out.gtridLength));
    return true;
}

bool XaBranchTable::claim(const std::string& key, const void* owner)
{
    std::lock_guard lock(mutex_);
    // emplace() keeps an existing entry, so the first owner stays. Test and insertion share one
    // lock, so two sessions cannot both claim an id.
    return owners_.emplace(key, owner).second;
}

const void* XaBranchTable::owner(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = owners_.find(key);
    return it == owners_.end() ? nullptr : it->second;
}

void XaBranchTable::release(const std::string& key)
{
    std::lock_guard lock(mutex_);
    // Erasing an unknown key does nothing; afterwards the id can be claimed again.
    owners_.erase(key);
}

}  // namespace ifxtest
