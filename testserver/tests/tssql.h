// testserver/tests/tssql.h
//
// Statement requests for the server's tests, built by the test client itself: prepare with
// describe, execute with bound values, cursors, fetches, close and release; and the bind-value
// forms of each type, written out byte by byte.
#pragma once

#include <string>
#include <vector>

#include "tsclient.h"

namespace tstest {

// One bind value as the client puts it into a bind element.
namespace bind {
Bytes null(std::uint16_t typeWord);
Bytes text(const std::string& s, std::uint16_t typeWord = 0);
Bytes smallint(std::int16_t v);
Bytes integer(std::int32_t v, std::uint16_t typeWord = 2);
Bytes int8(std::int64_t v);
Bytes floating(double v);  // FLOAT, little-endian
Bytes smallfloat(float v);  // SMALLFLOAT, little-endian
Bytes decimal(std::uint8_t digits, std::uint8_t scale, const Bytes& exponentAndDigits);
Bytes timeValue(std::uint16_t typeWord, std::uint16_t qualifier, const Bytes& exponentAndDigits);
Bytes boolean(bool v);
Bytes lvarchar(const std::string& s);
Bytes longData(std::uint16_t typeWord);  // BYTE or TEXT: the descriptor; the bytes follow as upload
}  // namespace bind

struct Described {
    std::uint16_t id = 0;
    std::int64_t statementType = 0;
    struct Column {
        std::string name;
        std::int64_t typeWord = 0, length = 0, extendedId = 0;
    };
    std::vector<Column> columns;
};

class SqlClient {
public:
    explicit SqlClient(std::uint16_t port, const LoginOptions& login = {});
    bool ok() const { return ok_; }
    TestClient& raw() { return c_; }

    // Sends a request and reads its reply.
    std::vector<Element> request(const Bytes& b);
    // [2] text [22] [49] [12]; an error reply leaves described.id 0 and the sqlcode in error.
    Described prepare(const std::string& sql, std::int64_t* error = nullptr, std::int64_t* position = nullptr);
    // [1] text [22] [7] [11] [12]: the reply.
    std::vector<Element> immediate(const std::string& sql);
    // [4] id [5 values] [41 uploads] [7] [12].
    std::vector<Element> execute(std::uint16_t id, const std::vector<Bytes>& values = {},
                                 const std::vector<Bytes>& uploads = {});
    std::vector<Element> open(std::uint16_t id, const std::string& cursor, bool scroll,
                              const std::vector<Bytes>& values = {});
    std::vector<Element> fetch(std::uint16_t id, std::uint16_t bufferSize = 4096);
    std::vector<Element> scrollFetch(std::uint16_t id, std::uint32_t position, std::uint16_t bufferSize = 4096);
    std::vector<Element> close(std::uint16_t id);
    std::vector<Element> release(std::uint16_t id);
    std::vector<Element> commit();
    std::vector<Element> begin();

    // Runs a query through a cursor and returns every tuple.
    std::vector<Bytes> rows(const std::string& sql, const std::vector<Bytes>& values = {});

private:
    TestClient c_;
    bool ok_ = false;
};

// Runs a query of CHAR, VARCHAR, SMALLINT and INTEGER columns and returns its rows as texts,
// CHARs without their pad.
std::vector<std::vector<std::string>> rowTexts(SqlClient& c, const std::string& sql);

// The sqlcode of a reply whose first element is an error, else 0.
std::int64_t sqlcodeOf(const std::vector<Element>& reply);
// The row count of the reply's DONE element, or -1.
std::int64_t rowsOf(const std::vector<Element>& reply);

}  // namespace tstest
