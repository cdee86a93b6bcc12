// Random descriptions and rows through tuple decoding. The first bytes choose the server's
// traits and up to twelve columns (type, extended id, length, slot, buffer size); they become a
// description element that the description reader parses, and the rest of the input is cut into
// rows decoded into buffers of exactly the chosen sizes, so a read or write past any of them is
// caught. The same description and bytes also go through a statement's fetch over a fake
// socket (tuples stored in the row block and decoded one by one), and the interval, DATETIME and
// DECIMAL decoders get the bytes on their own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/zotcpip.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIValueNumeric.h"
#include "sqli/SQLIValueTime.h"
#include "sqli/SQLIValueTuple.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Answers each request with the next canned reply, cut into blocks of a chosen size; when the
// replies run out the connection is lost.
class ReplySock : public ZoSock {
public:
    ReplySock(std::deque<Bytes> replies, std::size_t block) : replies_(std::move(replies)), block_(block ? block : 1) {}
    std::int32_t connect(const char*) override { return kOk; }
    std::int32_t close() override { return kOk; }
    using ZoSock::send;
    std::int32_t send(const void*, std::size_t, bool outOfBand, std::span<const ZoByteRange>) override
    {
        if (!outOfBand && !replies_.empty()) {
            current_ = std::move(replies_.front());
            replies_.pop_front();
            at_ = 0;
        }
        return kOk;
    }
    std::int32_t receive(void* buffer, std::size_t capacity, std::size_t& received) override
    {
        received = 0;
        if (at_ >= current_.size())
            return kLost;
        const std::size_t n = std::min<std::size_t>({block_, capacity, current_.size() - at_});
        std::memcpy(buffer, current_.data() + at_, n);
        at_ += n;
        received = n;
        return kOk;
    }
    void releaseHandle() override {}

private:
    std::deque<Bytes> replies_;
    Bytes current_;
    std::size_t at_ = 0;
    std::size_t block_;
};

struct Writer {
    Bytes out;
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v) { u8(static_cast<std::uint8_t>(v >> 8)), u8(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) { u16(static_cast<std::uint16_t>(v >> 16)), u16(static_cast<std::uint16_t>(v)); }
    void text(const std::string& s)
    {
        u16(static_cast<std::uint16_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        if (s.size() & 1)
            u8(0);
    }
};

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t take() { return size ? (--size, *data++) : 0; }
    std::uint16_t take16() { return static_cast<std::uint16_t>(take() << 8 | take()); }
};

constexpr std::uint16_t kTypes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13,
                                    14, 15, 16, 17, 18, 40, 41, 43, 45, 9,  44, 30};
constexpr std::uint32_t kExtendedIds[] = {0, 1, 5, 10, 11, 7};

struct Column {
    std::uint16_t type;
    std::uint32_t extendedId, length, slot;
    std::size_t capacity;
};

// The description element after its code.
Bytes describe(const std::vector<Column>& columns)
{
    Writer w;
    std::string names;
    std::vector<std::uint16_t> offsets;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        offsets.push_back(static_cast<std::uint16_t>(names.size()));
        names += "c" + std::to_string(i);
        names.push_back('\0');
    }
    w.u16(2), w.u16(1), w.u32(0), w.u16(0), w.u16(static_cast<std::uint16_t>(columns.size())),
        w.u16(static_cast<std::uint16_t>(names.size()));
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const bool extended = c.type == 40 || c.type == 41;
        w.u16(offsets[i]), w.u32(offset), w.u16(c.type), w.u32(c.extendedId);
        w.text(extended ? "informix" : ""), w.text(extended ? "x" : "");
        w.u16(0), w.u16(0), w.u32(0), w.u32(c.length);
        offset += c.slot;
    }
    w.out.insert(w.out.end(), names.begin(), names.end());
    if (names.size() & 1)
        w.u8(0);
    return w.out;
}

struct Buffers {
    std::vector<Bytes> data;
    std::vector<std::int16_t> indicators;
    void attach(SQLIValueSet& set, const std::vector<Column>& columns)
    {
        data.assign(set.count(), {});
        indicators.assign(set.count(), 0);
        for (std::size_t i = 0; i < set.count(); ++i) {
            data[i].assign(columns[i].capacity, 0);
            set[i].data = columns[i].capacity ? data[i].data() : nullptr;
            set[i].capacity = columns[i].capacity;
            set[i].indicator = &indicators[i];
        }
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    const std::uint8_t flags = in.take();
    const SQLIServerTraits traits{.floatSwap = (flags & 1) != 0,
                                  .version92 = (flags & 2) != 0,
                                  .version94 = (flags & 4) != 0,
                                  .version951 = (flags & 8) != 0};
    const std::size_t block = 1 + (flags >> 4) * 37;
    std::vector<Column> columns(1 + in.take() % 12);
    for (Column& c : columns) {
        c.type = kTypes[in.take() % std::size(kTypes)];
        c.extendedId = kExtendedIds[in.take() % std::size(kExtendedIds)];
        c.length = in.take16();
        c.slot = in.take();
        const std::uint8_t room = in.take();
        c.capacity = room < 200 ? room : std::size_t{room} * 200;
        if (in.take() & 1)
            c.type |= 0x100;
    }
    const Bytes element = describe(columns);
    const Bytes payload(in.data, in.data + in.size);

    // The description through its reader, then every row through the decoder.
    {
        ReplySock sock({element}, block);
        SQLICommunication comm;
        comm.setSocket(&sock);
        comm.putU16(12);
        comm.flushRequest(false);
        SQLIDescription description;
        if (description.parse(comm, traits) == SQLI_OK) {
            Buffers buffers;
            buffers.attach(description.result(), columns);
            for (std::size_t at = 0; at < payload.size();) {
                const std::size_t length = std::min<std::size_t>(payload[at] * 7 + 1, payload.size() - at);
                const Bytes row(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                payload.begin() + static_cast<std::ptrdiff_t>(at + length));
                at += length;
                countNullBooleans(description.result(), row.data(), row.size(), traits);
                if (decodeTuple(description.result(), row.data(), row.size(), traits) == SQLI_OK)
                    for (const SQLIValue& v : description.result())
                        check(!v.indicator || *v.indicator == 0 || *v.indicator == -1);
            }
        }
    }

    // A statement prepared with the description and fetching the payload as its reply.
    {
        Writer prepare;
        prepare.u16(8);
        prepare.out.insert(prepare.out.end(), element.begin(), element.end());
        prepare.u16(12);
        Writer open;
        open.u16(12);
        ReplySock sock({prepare.out, open.out, payload, payload}, block);
        SQLIClientAPI session;
        SQLIErrorHandler handler;
        SQLICMDStatement statement;
        statement.lend(&session, &handler, &sock);
        if (statement.prepareStatement("select", 0) == SQLI_OK) {
            Buffers buffers;
            buffers.attach(statement.resultColumns(), columns);
            if (statement.openCursor() == SQLI_OK)
                for (int rows = 0; rows < 200 && statement.fetchNextRow() == SQLI_OK; ++rows) {
                }
        }
        handler.clearAll();
    }

    // The decoders of one value on their own.
    if (!payload.empty()) {
        char text[40];
        const std::uint32_t qualifier = columns[0].length;
        const std::int32_t n =
            formatDateTimeText(qualifier, payload.data(), payload.size(), text, 1 + payload[0] % sizeof text);
        check(n < static_cast<std::int32_t>(sizeof text));
        SQLIDateTime dateTime;
        decodeDateTime(payload.data(), payload.size(), dateTime);
        SQLIDecimal decimal;
        decodeDecimal(payload.data(), std::min<std::size_t>(payload.size(), 60), decimal);
    }
    return 0;
}
