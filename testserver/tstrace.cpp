// testserver/tstrace.cpp
//
// Trace file handling and the element texts. The element name table is sorted by code and
// searched by code; an XA close text has its PASSWD= value masked like the login's password.
#include "testserver/tstrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "testserver/tscodes.h"
#include "testserver/tslogin.h"
#include "testserver/tsrequest.h"
#include "testserver/tswire.h"

namespace ifxtest {

namespace {

// Turns protocol elements and login packets into readable text and writes that text, along with
// hex dumps, to a trace file shared by the connections. describeElement looks up the element's
// name by code and appends the fields that matter for that code. Trace::open has to succeed first;
// until then the writing methods return at once. They write and flush under one mutex, so output
// of concurrent connections does not mix inside a line and the file is current after a call.
struct CodeNameRow {
    std::uint16_t code;
    std::string_view name;
};

// Rows stay in strictly ascending order of code because codeName searches by halving; a new row
// goes in at its numeric place. A code without a row is still traced, for example 16 as
// ELEMENT_16.
constexpr CodeNameRow kCodeNames[] = {
    {.code = 1, .name = "COMMAND"},
    {.code = 2, .name = "PREPARE"},
    {.code = 3, .name = "CURSOR_NAME"},
    {.code = 4, .name = "STATEMENT_ID"},
    {.code = 5, .name = "BIND"},
    {.code = 6, .name = "OPEN"},
    {.code = 7, .name = "EXECUTE"},
    {.code = 8, .name = "DESCRIBE"},
    {.code = 9, .name = "FETCH"},
    {.code = 10, .name = "CLOSE"},
    {.code = 11, .name = "RELEASE"},
    {.code = 12, .name = "END"},
    {.code = 13, .name = "ERROR"},
    {.code = 14, .name = "TUPLE"},
    {.code = 15, .name = "DONE"},
    {.code = 19, .name = "COMMIT"},
    {.code = 20, .name = "ROLLBACK"},
    {.code = 22, .name = "DESCRIBE_REQUEST"},
    {.code = 23, .name = "SCROLL_FETCH"},
    {.code = 24, .name = "SCROLL_CURSOR"},
    {.code = 25, .name = "FETCH_EXTRA"},
    {.code = 35, .name = "BEGIN"},
    {.code = 38, .name = "BYTE_TEXT_FETCH"},
    {.code = 39, .name = "BYTE_TEXT_CHUNK"},
    {.code = 41, .name = "BYTE_TEXT_UPLOAD"},
    {.code = 43, .name = "HOLD_CURSOR"},
    {.code = 49, .name = "DONE_REQUEST"},
    {.code = 55, .name = "DONE_EXTRA"},
    {.code = 56, .name = "EXIT"},
    {.code = 65, .name = "XA_ROLLBACK"},
    {.code = 66, .name = "XA_CLOSE"},
    {.code = 67, .name = "XA_COMMIT"},
    {.code = 68, .name = "XA_END"},
    {.code = 70, .name = "XA_PREPARE"},
    {.code = 71, .name = "XA_RECOVER"},
    {.code = 72, .name = "XA_START"},
    {.code = 73, .name = "XA_RESULT"},
    {.code = 82, .name = "XA_OPEN"},
    {.code = 84, .name = "SESSION_END"},
    {.code = 94, .name = "INT8_EXTRA"},
    {.code = 97, .name = "LOB_DATA"},
    {.code = 99, .name = "TRANSACTION_STATUS"},
    {.code = 100, .name = "RESULT_TYPES"},
    {.code = 101, .name = "FIND_ROUTINE"},
    {.code = 102, .name = "EXECUTE_ROUTINE"},
    {.code = 103, .name = "ROUTINE_RESULT"},
    {.code = 106, .name = "LOGIN_ENVIRONMENT"},
    {.code = 111, .name = "PROBE_DESCRIBE_REQUEST"},
    {.code = 127, .name = "LOGIN_END"},
};

// Compares neighbouring rows with >=, so a duplicate code fails as well as one out of order. It
// runs at compile time, where a misplaced row stops the build instead of making a lookup miss.
constexpr bool sortedByCode()
{
    for (std::size_t i = 1; i < std::size(kCodeNames); ++i)
        if (kCodeNames[i - 1].code >= kCodeNames[i].code)
            return false;
    return true;
}
static_assert(sortedByCode());

// Keeps a text on one trace line: quotes and backslashes get a backslash and control bytes become
// \xNN, so a newline is written as \x0a. Bytes from 0x80 up pass unchanged, which leaves UTF-8
// readable.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters in the test below.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7F) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(digits[u >> 4]);
            out.push_back(digits[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// A value runs up to the next ';' or space, or to the end of the text: "A=1;PASSWD=abc;B=2"
// becomes "A=1;PASSWD=***;B=2". The loop goes on for further occurrences.
std::string maskPasswd(std::string text)
{
    for (std::size_t at = 0; (at = text.find("PASSWD=", at)) != std::string::npos;) {
        // Steps past the seven characters of "PASSWD=", so the next find starts behind this
        // occurrence instead of hitting it forever.
        at += 7;
        std::size_t stop = text.find_first_of("; ", at);
        if (stop == std::string::npos)
            stop = text.size();
        text.replace(at, stop - at, "***");
    }
    return text;
}

}  // namespace

std::string_view codeName(std::uint16_t code)
{
    const auto* end = std::end(kCodeNames);
    // lower_bound gives the first row whose code is not below the wanted one. For a gap such as 16
    // that is the row of 19, hence the equality test that follows.
    const auto* row = std::lower_bound(std::begin(kCodeNames), end, code,
                                       [](const CodeNameRow& r, std::uint16_t c) { return r.code < c; });
    if (row != end && row->code == code)
        return row->name;
    return {};
}

// A linear scan, since the table is ordered by code and not by name. The result is an int so that
// -1 cannot be mistaken for a 16-bit code.
int codeByName(std::string_view name)
{
    for (const CodeNameRow& row : kCodeNames)
        if (row.name == name)
            return row.code;
    return -1;
}

std::string describeElement(const Element& e)
{
    std::string_view known = codeName(e.code);
    std::string out = known.empty() ? "ELEMENT_" + std::to_string(e.code) : std::string(known);
    // The code comes from the client and may match no enumerator; such elements reach the default
    // and show just their name.
    switch (static_cast<Code>(e.code)) {
    case Code::Command:
    case Code::Prepare: return out + " markers=" + std::to_string(e.count) + " " + quoted(e.text);
    case Code::CursorName:
    case Code::FindRoutine:
    case Code::XaOpen: return out + " " + quoted(e.text);
    // Masking comes before quoting, so it searches the text as sent, without added backslashes.
    case Code::XaClose: return out + " " + quoted(maskPasswd(e.text));
    case Code::StatementId: return out + " *";
    case Code::Fetch: return out + " size=" + std::to_string(e.bufferSize) + (e.fetchExtra ? " extra" : "");
    case Code::ScrollFetch:
        return out + " mode=" + std::to_string(e.scrollMode) + " position=" + std::to_string(e.position) +
            " size=" + std::to_string(e.bufferSize);
    case Code::Bind:
        // One bracket per value: the type word, then "null" or the lead word and the data in hex.
        // A NULL of type word 2 appears as [2 null].
        for (const BindValue& v : e.values) {
            out += " [" + std::to_string(v.typeWord);
            if (v.isNull)
                out += " null";
            else
                out += " " + std::to_string(v.lead) + " " + toHex(v.data);
            out += "]";
        }
        return out;
    case Code::ByteTextChunk: return out + " length=" + std::to_string(e.bytes.size());
    case Code::ByteTextFetch: return out + " " + toHex(e.bytes);
    case Code::ExecuteRoutine:
        out += " handle=" + std::to_string(e.position);
        // Unlike Bind, this gives the size of a value and not its bytes; the type name appears
        // when there is one.
        for (const BindValue& v : e.values)
            out += " [" + std::to_string(v.typeWord) + (v.typeName.empty() ? "" : " " + v.typeName) + " " +
                std::to_string(v.data.size()) + " bytes]";
        return out;
    case Code::LobData:
        return out + (e.lobWrite ? " write" : " read") + " descriptor=" + std::to_string(e.descriptor) +
            " size=" + std::to_string(e.size) + (e.withOffset ? " offset=" + std::to_string(e.offset) : "");
    case Code::ByteTextUpload:
    case Code::ResultTypes: return out + " count=" + std::to_string(e.count);
    default: return out;
    }
}

// The password field is not read at all. A missing database is written as none without quotes,
// which keeps it apart from a database called "none".
std::string describeLogin(const LoginPacket& p)
{
    std::string out = "LOGIN user=" + quoted(p.user) + " password=*** server=" + quoted(p.serverName);
    out += p.hasDatabase ? " database=" + quoted(p.database) : std::string(" database=none");
    for (const auto& [name, value] : p.environment)
        out += " " + name + "=" + quoted(value);
    return out;
}

Trace::~Trace()
{
    if (file_)
        std::fclose(file_);
}

// On failure file_ stays null and tracing stays off. file_ is set here without the mutex, and the
// writers test it before they lock, so open has to finish before other threads trace.
bool Trace::open(const std::string& path, std::string& error)
{
    // O_EXCL makes the call fail when the path exists, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create the trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    file_ = ::fdopen(fd, "w");
    // fdopen takes over the descriptor only when it succeeds, so it is closed by hand here.
    if (!file_) {
        ::close(fd);
        error = "cannot open the trace file " + path;
        return false;
    }
    return true;
}

void Trace::line(unsigned connection, char side, std::string_view text)
{
    if (!file_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A string_view need not end in a NUL, so the length is passed as the precision, which printf
    // wants as an int.
    std::fprintf(file_, "%u %c %.*s\n", connection, side, static_cast<int>(text.size()), text.data());
    std::fflush(file_);
}

void Trace::lines(unsigned connection, char side, const std::vector<std::string>& texts)
{
    if (!file_)
        return;
    // The lock covers the whole batch, so the elements of one call stay together in the file, with
    // a single flush at the end.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& t : texts)
        std::fprintf(file_, "%u %c %s\n", connection, side, t.c_str());
    std::fflush(file_);
}

void Trace::raw(unsigned connection, char direction, const std::vector<std::uint8_t>& bytes)
{
    if (!file_)
        return;
    // The hex text is built before the lock is taken, so a large packet does not hold up other
    // connections during the conversion.
    std::string hex = toHex(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(file_, "%u %c %s\n", connection, direction, hex.c_str());
    std::fflush(file_);
}

}  // namespace ifxtest
