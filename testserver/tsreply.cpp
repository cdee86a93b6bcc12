// testserver/tsreply.cpp
//
// The reply element layouts. The error element never carries sqlcode 0 or -937 from here: the
// client reads extra fields for those two. Column names in the description's name table are
// NUL-terminated, and the table is padded to an even length like every padded run.
#include "testserver/tsreply.h"

#include "testserver/tscodes.h"
#include "testserver/tsengine.h"

namespace ifxtest {

namespace {
// Each element opens with its code as a u16; the explicit cast is needed because Code is converted
// by hand at every use.
void code(ByteWriter& out, Code c) { out.u16(static_cast<std::uint16_t>(c)); }
}  // namespace

void putError(ByteWriter& out, std::int16_t sqlcode, std::uint16_t position, std::string_view param, std::int16_t isam)
{
    code(out, Code::Error);
    out.s16(sqlcode);
    out.s16(isam);
    out.u16(position);
    out.padded(param);
}

// Makes two passes over the columns. The first builds the name table and the tuple size, since
// both totals are written ahead of the column records; the second writes one record per column,
// and the names follow last.
void putDescribe(ByteWriter& out, std::uint16_t statementType, std::uint16_t id, const std::vector<ColumnDesc>& columns)
{
    std::string names;
    std::vector<std::size_t> nameOffsets;
    std::uint32_t tupleSize = 0;
    for (const ColumnDesc& c : columns) {
        // The offset is taken before the name is appended, so it points at the first letter.
        // Columns "id" and "name" get offsets 0 and 3, and the table is 8 bytes with both NULs.
        nameOffsets.push_back(names.size());
        names += c.name;
        names.push_back('\0');
        tupleSize += c.slot;
    }
    code(out, Code::Describe);
    out.u16(statementType);
    out.u16(id);
    out.u32(0);  // estimated cost
    // This field holds only 16 bits, so a larger sum is written as 0xFFFF. The column offsets
    // below are 32 bits wide and keep their exact values.
    out.u16(static_cast<std::uint16_t>(tupleSize > 0xFFFF ? 0xFFFF : tupleSize));
    out.u16(static_cast<std::uint16_t>(columns.size()));
    out.u16(static_cast<std::uint16_t>(names.size()));
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDesc& c = columns[i];
        out.u16(static_cast<std::uint16_t>(nameOffsets[i]));
        out.u32(offset);
        out.u16(c.typeWord);
        out.u32(c.extendedId);
        out.padded(c.owner);
        out.padded(c.typeName);
        out.u16(0);
        out.u16(0);
        out.u32(c.sourceType);
        out.u32(c.length);
        // Slots accumulate into tuple offsets: slots of 4 and 20 place the columns at 0 and 4 and
        // make a tuple size of 24. Both passes must add the same slot values, or offsets and size
        // disagree.
        offset += c.slot;
    }
    out.bytes(names);
    // The pad depends on the table's own length, and the size written earlier does not count it.
    out.padIfOdd(names.size());
}

void putDone(ByteWriter& out, std::uint32_t rows, std::uint32_t v1, std::uint32_t v2)
{
    code(out, Code::Done);
    out.u16(0);
    out.u32(rows);
    out.u32(v1);
    out.u32(v2);
}

void putDoneExtra(ByteWriter& out)
{
    code(out, Code::DoneExtra);
    out.u32(0);
    out.u32(0);
}

void putTuple(ByteWriter& out, const std::uint8_t* row, std::size_t length, std::uint32_t room, std::size_t owed)
{
    code(out, Code::Tuple);
    out.u16(0);
    // Only the stated length includes the room; the bytes and the pad follow the real length. With
    // length 7, room 2 and owed 1, the element states 9, then carries 7 row bytes, one pad byte
    // and one zero byte.
    out.u32(static_cast<std::uint32_t>(length) + room);
    out.bytes(row, length);
    out.padIfOdd(length);
    out.zeros(owed);
}

void putTransactionStatus(ByteWriter& out, std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    code(out, Code::TransactionStatus);
    out.u16(a);
    out.u16(b);
    out.u16(c);
}

void putFetchExtra(ByteWriter& out, std::uint32_t value)
{
    code(out, Code::FetchExtra);
    out.u32(value);
}

void putEnd(ByteWriter& out) { code(out, Code::End); }

// Does nothing when tracing is off, but the caller has already built the line by then; describe()
// and tuple() therefore test tracing_ themselves before their costlier formatting.
void ReplyWriter::note(std::string line)
{
    if (tracing_)
        lines_.push_back(std::move(line));
}

void ReplyWriter::error(std::int16_t sqlcode, std::uint16_t position, std::string_view param, std::int16_t isam)
{
    // Stays set through later elements until restart() clears it.
    hasError_ = true;
    putError(out_, sqlcode, position, param, isam);
    note("ERROR sqlcode=" + std::to_string(sqlcode) + " isam=" + std::to_string(isam) +
         " position=" + std::to_string(position) + " \"" + std::string(param) + "\"");
}

void ReplyWriter::describe(std::uint16_t statementType, std::uint16_t id, const std::vector<ColumnDesc>& columns)
{
    putDescribe(out_, statementType, id, columns);
    if (!tracing_)
        return;
    std::string line =
        "DESCRIBE type=" + std::to_string(statementType) + " id=* columns=" + std::to_string(columns.size());
    for (const ColumnDesc& c : columns)
        line += " [" + c.name + " " + std::to_string(c.typeWord) + " " + std::to_string(c.length) +
            (c.extendedId ? " x" + std::to_string(c.extendedId) : "") + "]";
    note(std::move(line));
}

// Writes two elements, the second one fixed, and traces each on its own line, so the trace keeps
// one line per element.
void ReplyWriter::done(std::uint32_t rows, std::uint32_t v1, std::uint32_t v2)
{
    putDone(out_, rows, v1, v2);
    putDoneExtra(out_);
    note("DONE rows=" + std::to_string(rows) + " " + std::to_string(v1) + " " + std::to_string(v2));
    note("DONE_EXTRA");
}

void ReplyWriter::tuple(const RowSet& rows, std::size_t index)
{
    const std::uint8_t* row = rows.row(index);
    const std::size_t length = rows.length(index);
    // An empty nullBooleans means that no row owes extra bytes; otherwise it is indexed by row and
    // needs an entry for this index.
    putTuple(out_, row, length, rows.booleanRoom, rows.nullBooleans.empty() ? 0 : rows.nullBooleans[index]);
    if (tracing_)
        note("TUPLE " + toHex(std::vector<std::uint8_t>(row, row + length)));
}

void ReplyWriter::transactionStatus(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    putTransactionStatus(out_, a, b, c);
    note("TRANSACTION_STATUS " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}

void ReplyWriter::xaResult(std::int16_t result)
{
    code(out_, Code::XaResult);
    // A negative result travels as its two's complement bit pattern, so -4 goes out as 0xFFFC,
    // while the trace shows the signed number.
    out_.u16(static_cast<std::uint16_t>(result));
    note("XA_RESULT " + std::to_string(result));
}

void ReplyWriter::fetchExtra(std::uint32_t value)
{
    putFetchExtra(out_, value);
    note("FETCH_EXTRA " + std::to_string(value));
}

void ReplyWriter::end()
{
    putEnd(out_);
    note("END");
}

void ReplyWriter::exit()
{
    out_.u16(static_cast<std::uint16_t>(Code::Exit));
    note("EXIT");
}

// Appends the bytes unchanged, with no code or pad added, so the caller must supply complete
// elements. The trace gets only the label, and hasError_ is not updated even if the bytes contain
// an error element.
void ReplyWriter::raw(const std::vector<std::uint8_t>& bytes, std::string_view what)
{
    out_.bytes(bytes.data(), bytes.size());
    note(std::string(what));
}

// Bytes, trace and error flag are reset together so that they keep describing the same reply. Call
// it before error(), since afterwards it would discard that error too; the tracing choice is kept.
void ReplyWriter::restart()
{
    out_.clear();
    lines_.clear();
    hasError_ = false;
}

}  // namespace ifxtest
