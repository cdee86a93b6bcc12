// testserver/tsrequest.cpp
//
// The request grammar: for each element code the fields that follow it. Lengths from the client
// are u16 (texts) or checked against fixed limits (large-object lengths, XID counts), and the
// whole request is bounded by maxBytes, so a hostile client cannot make the server allocate
// without bound. An element code this grammar does not know ends the parse: the stream position
// is lost, and the session answers it and closes.
#include "testserver/tsrequest.h"

#include "testserver/tscodes.h"

namespace ifxtest {

const std::string* Request::statementText() const
{
    for (const Element& e : elements)
        if (e.code == static_cast<std::uint16_t>(Code::Command) || e.code == static_cast<std::uint16_t>(Code::Prepare))
            return &e.text;
    return nullptr;
}

namespace {

#define TS_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        if (ReadStatus s_ = (expr); s_ != ReadStatus::Ok)                                                              \
            return s_;                                                                                                 \
    } while (0)

constexpr std::uint32_t kMaxValueBytes = 16u << 20;  // one LVARCHAR or handle value
constexpr std::uint32_t kMaxXids = 4096;

ReadStatus readBytes(SocketReader& in, std::size_t n, std::vector<std::uint8_t>& out)
{
    out.resize(n);
    return in.read(out.data(), n);
}

// u32 length, that many bytes, a pad byte when the length is odd.
ReadStatus readLongPadded(SocketReader& in, std::vector<std::uint8_t>& out)
{
    std::uint32_t n = 0;
    TS_TRY(in.u32(n));
    if (n > kMaxValueBytes)
        return ReadStatus::TooLarge;
    TS_TRY(readBytes(in, n, out));
    return (n & 1) ? in.skip(1) : ReadStatus::Ok;
}

// u16 length, that many bytes, a pad byte when the length is odd.
ReadStatus readShortPadded(SocketReader& in, std::vector<std::uint8_t>& out)
{
    std::uint16_t n = 0;
    TS_TRY(in.u16(n));
    TS_TRY(readBytes(in, n, out));
    return (n & 1) ? in.skip(1) : ReadStatus::Ok;
}

// One value of a bind element; false in `known` when the type word has no layout here.
ReadStatus readBindValue(SocketReader& in, BindValue& v, bool& known)
{
    known = true;
    TS_TRY(in.u16(v.typeWord));
    std::uint16_t low = v.low();
    if (low == type::LVarChar || low == type::SmartLob || low == type::Boolean) {
        TS_TRY(in.padded(v.owner));
        TS_TRY(in.padded(v.typeName));
    }
    std::uint16_t indicator = 0;
    TS_TRY(in.u16(indicator));
    if (indicator == 0xFFFF) {
        v.isNull = true;
        return in.skip(2);
    }
    switch (low) {
    case type::Char:
    case type::VarChar:
    case type::NChar:
    case type::NVarChar: TS_TRY(in.u16(v.lead)); return readShortPadded(in, v.data);
    case type::SmallInt: TS_TRY(in.u16(v.lead)); return readBytes(in, 2, v.data);
    case type::Integer:
    case type::Serial:
    case type::Date: TS_TRY(in.u16(v.lead)); return readBytes(in, 4, v.data);
    case type::Float: TS_TRY(in.u16(v.lead)); return readBytes(in, 8, v.data);
    case type::SmallFloat: TS_TRY(in.u16(v.lead)); return readBytes(in, 4, v.data);
    case type::Decimal:
    case type::Money:
    case type::DateTime:
    case type::Interval: TS_TRY(in.u16(v.lead)); return readShortPadded(in, v.data);
    case type::Byte:
    case type::Text:
    case type::ExtendedFixed:
        // A descriptor whose bytes come in upload pieces; 41 without a large-object name is the
        // same shape.
        TS_TRY(in.u16(v.lead));
        v.uploaded = true;
        return readBytes(in, 56, v.data);
    case type::Int8:
    case type::Serial8: TS_TRY(in.u16(v.lead)); return readBytes(in, 10, v.data);
    case type::SmartLob:
    case type::LVarChar:
    case type::Boolean: TS_TRY(in.u16(v.lead)); return readLongPadded(in, v.data);
    default: known = false; return ReadStatus::Ok;
    }
}

// Large-object data: [u16 flag][u16 descriptor][u32 size][u16 piece size]. A read and a write
// both may start with flag 2; only the piece size tells them apart: 32000 for a write, whose
// pieces [u16 n][n bytes, padded] follow until they hold the size, anything else for a read,
// which with flag 2 carries [u16 0x1300][8-byte offset].
ReadStatus readLobData(SocketReader& in, Element& e)
{
    constexpr std::uint16_t kWritePieces = 32000;
    std::uint16_t flag = 0;
    TS_TRY(in.u16(flag));
    TS_TRY(in.u16(e.descriptor));
    TS_TRY(in.u32(e.size));
    TS_TRY(in.u16(e.pieceSize));
    if (flag == 2 && e.pieceSize == kWritePieces) {
        e.lobWrite = true;
        if (e.size > kMaxValueBytes)
            return ReadStatus::TooLarge;
        e.bytes.reserve(e.size);
        std::vector<std::uint8_t> piece;
        while (e.bytes.size() < e.size) {
            TS_TRY(readShortPadded(in, piece));
            if (piece.empty())  // an empty piece ends the value early; the session refuses it
                break;
            e.bytes.insert(e.bytes.end(), piece.begin(), piece.end());
        }
        return ReadStatus::Ok;
    }
    if (flag != 2)
        return ReadStatus::Ok;
    std::uint16_t kind = 0;
    std::uint8_t offset[8];
    TS_TRY(in.u16(kind));
    TS_TRY(in.read(offset, sizeof offset));
    e.withOffset = true;
    for (std::uint8_t b : offset)
        e.offset = e.offset << 8 | b;
    return ReadStatus::Ok;
}

ReadStatus readResultTypes(SocketReader& in, const ParseContext* context, std::uint16_t statementId, Element& e)
{
    std::uint16_t one = 0;
    TS_TRY(in.u16(one));
    TS_TRY(in.u16(e.count));
    for (std::size_t i = 0; i < e.count; ++i) {
        std::uint16_t word = 0;
        TS_TRY(in.u16(word));
        std::uint16_t low = word & 0xFF;
        if (low == type::LVarChar || low == type::SmartLob || low == type::Boolean) {
            int described = context ? context->describedType(statementId, i) : -1;
            bool named = described < 0 || described == type::Byte || described == type::Text ||
                described == type::ExtendedVariable || described == type::ExtendedFixed;
            if (named) {
                std::string owner, name;
                TS_TRY(in.padded(owner));
                TS_TRY(in.padded(name));
            }
        }
        TS_TRY(in.skip(4));
    }
    return ReadStatus::Ok;
}

// Reads the fields of element `code`; `known` is cleared for a code without a layout here.
ReadStatus readFields(SocketReader& in, const ParseContext* context, std::uint16_t currentId, std::size_t maxBytes,
                      Element& e, bool& known)
{
    known = true;
    switch (static_cast<Code>(e.code)) {
    case Code::Command:
    case Code::Prepare: TS_TRY(in.u16(e.count)); return in.padded(e.text);
    case Code::CursorName: return in.padded(e.text);
    case Code::StatementId: return in.u16(e.id);
    case Code::Bind: {
        TS_TRY(in.u16(e.count));
        e.values.reserve(e.count);
        for (std::size_t i = 0; i < e.count; ++i) {
            BindValue v;
            TS_TRY(readBindValue(in, v, known));
            if (!known)
                return ReadStatus::Ok;
            e.values.push_back(std::move(v));
            if (in.rawSize() > maxBytes)
                return ReadStatus::TooLarge;
        }
        return ReadStatus::Ok;
    }
    case Code::Fetch: {
        TS_TRY(in.u16(e.bufferSize));
        // Servers of 9.2 and later get a trailing u16 0; older ones get it in the float probe.
        // 0 is no element code, so a 0 here is always that extra field.
        std::uint16_t next = 0;
        TS_TRY(in.peekU16(next));
        if (next == 0) {
            e.fetchExtra = true;
            return in.skip(2);
        }
        return ReadStatus::Ok;
    }
    case Code::ScrollFetch:
        TS_TRY(in.u16(e.scrollMode));
        TS_TRY(in.u32(e.position));
        return in.u16(e.bufferSize);
    case Code::Rollback: return in.skip(2);
    case Code::ByteTextFetch: return readBytes(in, 56, e.bytes);
    case Code::ByteTextChunk: return readShortPadded(in, e.bytes);
    case Code::ByteTextUpload: return in.u16(e.count);
    case Code::ResultTypes: return readResultTypes(in, context, currentId, e);
    case Code::XaRollback:
    case Code::XaCommit:
    case Code::XaEnd:
    case Code::XaPrepare:
    case Code::XaStart: return readBytes(in, 148, e.bytes);
    case Code::XaClose: TS_TRY(in.padded(e.text)); return readBytes(in, 8, e.bytes);
    case Code::XaRecover: {
        TS_TRY(readBytes(in, 12, e.bytes));
        std::uint32_t countLess1 = loadU32(e.bytes.data() + 4);
        if (countLess1 >= kMaxXids)
            return ReadStatus::TooLarge;
        return in.skip((countLess1 + 1) * 140u);
    }
    case Code::XaOpen:
        TS_TRY(in.padded(e.text));
        TS_TRY(in.u32(e.position));
        return in.skip(4);
    case Code::FindRoutine: TS_TRY(in.padded(e.text)); return in.skip(2);
    case Code::ExecuteRoutine: {
        // u32 routine handle, u16 argument count, u16 0, u16 5, the count again, then the
        // arguments in the bind value forms (an integer, or a named extended type).
        std::uint16_t zero = 0, five = 0, again = 0;
        TS_TRY(in.u32(e.position));
        TS_TRY(in.u16(e.count));
        TS_TRY(in.u16(zero));
        TS_TRY(in.u16(five));
        TS_TRY(in.u16(again));
        for (std::size_t i = 0; i < e.count; ++i) {
            BindValue v;
            TS_TRY(readBindValue(in, v, known));
            if (!known)
                return ReadStatus::Ok;
            e.values.push_back(std::move(v));
        }
        return ReadStatus::Ok;
    }
    case Code::LobData: return readLobData(in, e);
    case Code::Open:
    case Code::Execute:
    case Code::Close:
    case Code::Release:
    case Code::End:
    case Code::Commit:
    case Code::DescribeRequest:
    case Code::ScrollCursor:
    case Code::Begin:
    case Code::HoldCursor:
    case Code::DoneRequest:
    case Code::SessionEnd:
    case Code::ProbeDescribeRequest: return ReadStatus::Ok;
    default: known = false; return ReadStatus::Ok;
    }
}

}  // namespace

ReadStatus readRequest(SocketReader& in, const ParseContext* context, std::size_t maxBytes, Request& out)
{
    out = Request{};
    std::uint16_t currentId = 0;
    for (;;) {
        Element e;
        TS_TRY(in.u16(e.code));
        if (e.code == static_cast<std::uint16_t>(Code::Exit) && out.elements.empty()) {
            out.exit = true;
            out.elements.push_back(e);
            break;
        }
        bool known = true;
        TS_TRY(readFields(in, context, currentId, maxBytes, e, known));
        if (!known) {
            out.badCode = e.code;
            break;
        }
        if (e.code == static_cast<std::uint16_t>(Code::StatementId))
            currentId = e.id;
        bool end = e.code == static_cast<std::uint16_t>(Code::End);
        out.elements.push_back(std::move(e));
        if (end)
            break;
        if (in.rawSize() > maxBytes)
            return ReadStatus::TooLarge;
    }
    out.raw = in.takeRaw();
    return ReadStatus::Ok;
}

}  // namespace ifxtest
