// testserver/tsrequest.h
//
// A client request as the server parsed it: the run of elements up to END (or EXIT alone), each
// with its fields, plus the raw bytes for the trace and for script checks. Parsing is element by
// element straight off the socket; a request is never assumed to arrive in one receive.
//
// The parser only reads; what a request means is the session's business (tssession.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testserver/tswire.h"

namespace ifxtest {

// One parameter value of a bind element.
struct BindValue {
    std::uint16_t typeWord = 0;
    std::string owner, typeName;  // only for type words 43, 44 and 45
    bool isNull = false;
    std::uint16_t lead = 0;  // the u16 before the data: 0, 0x0500, 0x0A00, 0x1300, the
        // DATETIME/INTERVAL qualifier, or DECIMAL digits << 8 | scale
    std::vector<std::uint8_t> data;  // the value bytes, big-endian as on the wire
    bool uploaded = false;  // a BYTE, TEXT or fixed-length extended value whose bytes follow in pieces
    std::vector<std::uint8_t> lob;  // those bytes, once the pieces arrived
    std::uint16_t low() const { return typeWord & 0xFF; }
};

struct Element {
    std::uint16_t code = 0;
    std::uint16_t count = 0;  // markers (1, 2), values (5), uploads (41), result columns (100)
    std::uint16_t id = 0;  // statement id (4)
    std::uint16_t bufferSize = 0;  // fetch (9), scroll fetch (23)
    bool fetchExtra = false;  // the fetch carried its trailing u16 0
    std::uint16_t scrollMode = 0;  // scroll fetch (23)
    std::uint32_t position = 0;  // scroll fetch (23); rmid (66, 82)
    std::string text;  // statement text, cursor name, routine or XA text
    std::vector<BindValue> values;  // bind (5)
    std::vector<std::uint8_t> bytes;  // chunk (39), descriptor (38), XA branch payload, written bytes (97)
    // Large-object data (97): the descriptor, the byte count asked for or written, the piece size
    // the client names, and a read's offset when it sent one. The routine handle of 102 is in
    // `position`, its arguments in `values`.
    std::uint16_t descriptor = 0;
    std::uint32_t size = 0;
    std::uint16_t pieceSize = 0;
    bool lobWrite = false, withOffset = false;
    std::uint64_t offset = 0;
};

struct Request {
    std::vector<Element> elements;
    std::vector<std::uint8_t> raw;
    bool exit = false;  // EXIT came alone
    std::uint16_t badCode = 0;  // nonzero: an element this server cannot parse; the stream is lost
    const std::string* statementText() const;  // the text of the first COMMAND or PREPARE
};

// What the parser needs to know of earlier requests: the type a column was described with, so that
// a result-types element can be read (names follow a type word only for extended columns).
class ParseContext {
public:
    virtual ~ParseContext() = default;
    // Low byte of the type the column was described with, or -1 when unknown.
    virtual int describedType(std::uint16_t statementId, std::size_t column) const = 0;
};

// Reads one request (after waitForRequest reported its first byte). Requests longer than
// maxBytes give TooLarge.
ReadStatus readRequest(SocketReader& in, const ParseContext* context, std::size_t maxBytes, Request& out);

}  // namespace ifxtest
