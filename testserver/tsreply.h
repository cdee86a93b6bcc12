// testserver/tsreply.h
//
// Reply elements as the server writes them: error, description, done, tuple, transaction status
// and end. A reply is built whole in memory and leaves in one send when the request's END is
// reached, so the client never receives a reply in pieces it did not ask for.
//
// The free writers are shared by the engine session and by the script builder (tsscript.h);
// ReplyWriter adds one trace line per element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/tswire.h"

namespace ifxtest {

// One described column (or, for INSERT, one parameter marker's target column).
struct ColumnDesc {
    std::string name;
    std::uint16_t typeWord = 0;  // type code with flags (0x100 NOT NULL)
    std::uint32_t length = 0;  // byte length, or the encoded precision or qualifier
    std::uint32_t extendedId = 0;
    std::string owner, typeName;  // empty for built-in types
    std::uint32_t sourceType = 0;
    std::uint32_t slot = 0;  // the amount tuple offsets advance past this column
};

struct RowSet;

// Statement type codes of the description.
namespace stmttype {
constexpr std::uint16_t Other = 0, Select = 2, Delete = 4, Insert = 6, Update = 8;
}

void putError(ByteWriter& out, std::int16_t sqlcode, std::uint16_t position, std::string_view param,
              std::int16_t isam = 0);
void putDescribe(ByteWriter& out, std::uint16_t statementType, std::uint16_t id,
                 const std::vector<ColumnDesc>& columns);
void putDone(ByteWriter& out, std::uint32_t rows, std::uint32_t v1 = 0, std::uint32_t v2 = 0);
void putDoneExtra(ByteWriter& out);
// On a 9.51 server a row with BOOLEAN columns states its length `room` bytes longer than it is
// and is followed, after its pad, by one byte per NULL BOOLEAN (`owed`): the form that server's
// client reads.
void putTuple(ByteWriter& out, const std::uint8_t* row, std::size_t length, std::uint32_t room = 0,
              std::size_t owed = 0);
void putTransactionStatus(ByteWriter& out, std::uint16_t a, std::uint16_t b, std::uint16_t c);
void putFetchExtra(ByteWriter& out, std::uint32_t value);
void putEnd(ByteWriter& out);

class ReplyWriter {
public:
    explicit ReplyWriter(bool tracing) : tracing_(tracing) {}

    void error(std::int16_t sqlcode, std::uint16_t position, std::string_view param, std::int16_t isam = 0);
    void describe(std::uint16_t statementType, std::uint16_t id, const std::vector<ColumnDesc>& columns);
    void done(std::uint32_t rows, std::uint32_t v1 = 0, std::uint32_t v2 = 0);  // [15] and [55]
    void tuple(const RowSet& rows, std::size_t index);
    void transactionStatus(std::uint16_t a, std::uint16_t b, std::uint16_t c);
    void fetchExtra(std::uint32_t value);
    void xaResult(std::int16_t code);  // [73] and the XA return code
    void end();
    void exit();  // the one u16 that answers EXIT
    void raw(const std::vector<std::uint8_t>& bytes, std::string_view what);

    // Drops everything written, for an error that must be the reply's first element.
    void restart();
    bool hasError() const { return hasError_; }

    ByteWriter& bytes() { return out_; }
    const ByteWriter& bytes() const { return out_; }
    const std::vector<std::string>& traceLines() const { return lines_; }

private:
    void note(std::string line);

    ByteWriter out_;
    bool tracing_;
    bool hasError_ = false;
    std::vector<std::string> lines_;
};

}  // namespace ifxtest
