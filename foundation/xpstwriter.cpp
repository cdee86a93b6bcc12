// foundation/xpstwriter.cpp
//
// The XML record-set writer: XPstPersist runs the state machine (open, schema, rows, finish) over
// two temporary files made with mkstemps in the target's directory, and XPstTarveloPersist writes
// the record-set layout into them. Column names are encoded the same way in the schema and in
// the records, and no value can carry a byte XML 1.0 forbids. finish renames the schema before
// the data, each rename(2) replacing its target atomically: an interrupted save leaves the old
// document or the new one, never a data file without its file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/xpst.h"
#include "foundation/zoerror.h"
#include "foundation/zotmpfile.h"
#include "resources/tzmessageids.h"

namespace {
// Writes a result set as XML through a buffered output for each file. XPstPersist fixes the order
// of the parts and calls virtual hooks for their content; the derived class picks templates and
// indents in open and formats tags and values. Text goes through put into a pending string, which
// flush writes at a running file position. Calls must come as open, writeSchema, writeRows any
// number of times, then finish; a call in the wrong state posts a message and answers 2 without
// disturbing a save in progress. Failures after that check end in reset, which removes the
// temporary files.
#define TZ_XS "http://www.w3.org/1999/XMLSchema"
#define TZ_XSI "http://www.w3.org/1999/XMLSchema-instance"
#define TZ_RS "http://www.norvane.com/namespaces/tarvelo/xmlrecordset"
#define TZ_CRLF "\r\n"

// The one-file header up to the schema location's file name, and after it.
constexpr std::string_view kInlineHeaderStart =
    "<table xmlns=\"" TZ_XS "\"" TZ_CRLF "       xmlns:xsi=\"" TZ_XSI "\"" TZ_CRLF "       xmlns:rs =\"" TZ_RS
    "\"" TZ_CRLF "       targetNamespace=\"" TZ_RS "\"" TZ_CRLF "       xsi:schemaLocation=\"" TZ_RS " ";
// Continues right after the base name, so "orders" yields the location "orders.xml". The text
// stops inside the open recordType, where the column elements follow; kInlineSchemaTrailer closes
// that type and the schema.
constexpr std::string_view kInlineHeaderEnd =
    ".xml\">" TZ_CRLF "    <schema elementFormDefault=\"qualified\"" TZ_CRLF
    "            attributeFormDefault=\"qualified\">" TZ_CRLF
    "        <element name=\"table\" type=\"rs:tableType\"/>" TZ_CRLF "        <complexType name=\"tableType\">" TZ_CRLF
    "            <element ref=\"schema\"/>" TZ_CRLF "            <element name=\"data\" type=\"rs:dataType\"/>" TZ_CRLF
    "        </complexType>" TZ_CRLF "        <complexType name=\"dataType\">" TZ_CRLF
    "            <element name=\"record\" minOccurs=\"0\" maxOccurs=\"unbounded\" type=\"rs:recordType\"/>" TZ_CRLF
    "        </complexType>" TZ_CRLF "        <complexType name=\"recordType\">" TZ_CRLF;
constexpr std::string_view kInlineSchemaTrailer = "        </complexType>" TZ_CRLF "    </schema>" TZ_CRLF;
constexpr std::string_view kInlineDataHeader = "    <data>" TZ_CRLF;
constexpr std::string_view kInlineDataTrailer = "    </data>" TZ_CRLF "</table>" TZ_CRLF;

// Like the inline header, this ends inside the open recordType, and kSchemaFileTrailer closes it.
// Here the records stand directly under the table, without a data element between them.
constexpr std::string_view kSchemaFileHeader =
    "<schema targetNamespace=\"" TZ_RS "\"" TZ_CRLF "        xmlns=\"" TZ_XS "\"" TZ_CRLF "        xmlns:rs=\"" TZ_RS
    "\"" TZ_CRLF "        elementFormDefault=\"qualified\"" TZ_CRLF
    "        attributeFormDefault=\"qualified\">" TZ_CRLF "    <element name=\"table\" type=\"rs:tableType\"/>" TZ_CRLF
    "    <complexType name=\"tableType\">" TZ_CRLF
    "        <element name=\"record\" minOccurs=\"0\" maxOccurs=\"unbounded\" type=\"rs:recordType\"/>" TZ_CRLF
    "    </complexType>" TZ_CRLF "    <complexType name=\"recordType\">" TZ_CRLF;
constexpr std::string_view kSchemaFileTrailer = "    </complexType>" TZ_CRLF "</schema>" TZ_CRLF;
constexpr std::string_view kDataFileHeaderStart = "<table xmlns =\"" TZ_RS "\"" TZ_CRLF "       xmlns:xsi=\"" TZ_XSI
                                                  "\"" TZ_CRLF "       xsi:schemaLocation=\"" TZ_RS " ";
constexpr std::string_view kDataFileHeaderEnd = ".xsd\">" TZ_CRLF;
constexpr std::string_view kDataFileTrailer = "</table>" TZ_CRLF;
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" TZ_CRLF;

// Text waits in memory until this much has gathered.
constexpr std::size_t kFlushSize = 65536;
// Attempts at a pair of temporary names before giving up (another process took the .xsd twin).
constexpr int kNameAttempts = 16;

// Holds views only, so the strings behind them must live until the call that uses them returns.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// A start tag: indent, name, attributes (values escaped), "/" for an empty element.
void appendStartTag(std::string& out, std::uint32_t indent, std::string_view name,
                    std::initializer_list<Attribute> attributes, bool empty, bool newline)
{
    out.append(indent, ' ');
    out += '<';
    out += name;
    for (const Attribute& a : attributes) {
        out += ' ';
        out += a.name;
        out += "=\"";
        // Only the value is escaped. Element and attribute names are written as given, so a column
        // name has to pass through encodeXmlName first.
        appendXmlEscaped(out, a.value);
        out += '"';
    }
    if (empty)
        out += '/';
    out += '>';
    if (newline)
        out += TZ_CRLF;
}

void appendEndTag(std::string& out, std::uint32_t indent, std::string_view name, bool newline)
{
    out.append(indent, ' ');
    out += "</";
    out += name;
    out += '>';
    if (newline)
        out += TZ_CRLF;
}

// Two upper-case digits for each byte, high half first: 0x3A becomes "3A".
void appendHex(std::string& out, const unsigned char* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
}

// Copies the bytes instead of casting the pointer, since a value in a char buffer need not be
// aligned for T. A null or empty value gives zero, a short one leaves the remaining bytes zero,
// and bytes beyond the size of T are ignored.
template <class T>
T valueAs(const char* value, std::int64_t length)
{
    T v{};
    if (value && length > 0)
        std::memcpy(&v, value, std::min(sizeof v, static_cast<std::size_t>(length)));
    return v;
}

// The decimal text of an integer value of `width` bytes.
std::string integerText(const char* value, std::int64_t length, std::size_t width, bool isUnsigned)
{
    // The width and the sign pick the type before the value is widened to 64 bits: the single byte
    // 0xFF reads as "255" when unsigned and as "-1" when signed.
    if (isUnsigned) {
        std::uint64_t n = width == 1 ? valueAs<std::uint8_t>(value, length)
            : width == 2             ? valueAs<std::uint16_t>(value, length)
            : width == 4             ? valueAs<std::uint32_t>(value, length)
                                     : valueAs<std::uint64_t>(value, length);
        return std::to_string(n);
    }
    std::int64_t n = width == 1 ? valueAs<std::int8_t>(value, length)
        : width == 2            ? valueAs<std::int16_t>(value, length)
        : width == 4            ? valueAs<std::int32_t>(value, length)
                                : valueAs<std::int64_t>(value, length);
    return std::to_string(n);
}

// The characters XML allows at the start of a name, except the colon. With that left out, a column
// called "a:b" has its colon encoded instead of being read as a namespace prefix.
bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
        (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
        (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
        (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
        (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
        (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code point of the UTF-8 sequence at `i`, advancing `i`; a byte that starts no valid
// sequence is answered alone with `valid` false (it is then encoded: copied, it would break the
// document's UTF-8).
char32_t decodeUtf8(std::string_view text, std::size_t& i, bool& valid)
{
    const auto b = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes the lead byte announces. 0xC0, 0xC1 and bytes from 0xF5 up
    // start no valid sequence and get 0, like a stray continuation byte.
    const std::size_t extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    valid = b < 0x80;
    // A single byte is answered as it is, valid only if it is ASCII. A sequence cut off by the end
    // of the text lands here too, with `valid` still false.
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return b;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9, one extra byte gives the mask
    // 0x1F and the value 3; the next byte adds 0x29, which makes 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh by
        // the next call.
        if ((next & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // An overlong form or a code point past Unicode's would read as another character.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF) {
        ++i;
        return b;
    }
    i += extra + 1;
    valid = true;
    return c;
}

void appendNameCode(std::string& out, char32_t c)
{
    char code[16];
    // Four hex digits up to 0xFFFF and eight above: a space gives _x0020_, U+1F600 gives
    // _x0001F600_. The longer form takes 12 bytes with its terminator, within the 16 of the
    // buffer.
    std::snprintf(code, sizeof code, c > 0xFFFF ? "_x%08X_" : "_x%04X_", static_cast<unsigned>(c));
    out += code;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// ---- Text helpers

std::string formatRealNumber(double value, int digits)
{
    // The XML Schema spellings: the number forms below have no rule for these.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // The two characters beyond the digits leave room for a sign and a decimal point.
    const std::size_t limit = static_cast<std::size_t>(digits) + 2;
    // The significant digits and the exponent from the C library's rounding, in a buffer of our
    // own ("d.ddde+XX"): ecvt's static buffer is shared by every thread.
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    const bool negative = text[0] == '-';
    const char* p = text + (negative ? 1 : 0);
    std::string d;
    // Keeps digits only, so the sign and the decimal mark fall away, whichever mark the locale
    // uses.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d += *p;
    // `point` is the place of the decimal point counted from the first digit: 1234.5 has the
    // digits 12345 and point 4, 0.5 has 5 and point 0, and 0.00012 has 12 and point -3.
    long point = (*p == 'e' ? std::strtol(p + 1, nullptr, 10) : 0) + 1;
    std::size_t lead = 0;
    while (lead < d.size() && d[lead] == '0') {
        ++lead;
        --point;
    }
    d.erase(0, lead);
    // Trailing zeros carry no value, as `point` already holds the magnitude. Zero, and negative
    // zero as well, loses its last digit here and becomes "0".
    while (!d.empty() && d.back() == '0')
        d.pop_back();
    if (d.empty())
        return "0";
    const auto n = static_cast<long>(d.size());
    // The length of the plain form, sign included. With the digits 12, point 4 gives 4 for "1200",
    // point 1 gives 3 for "1.2", and point -3 gives 6 for ".00012".
    const long plain = (negative ? 1 : 0) + (point >= n ? point : point >= 0 ? n + 1 : n - point + 1);
    std::string out;
    if (negative)
        out += '-';
    if (plain <= static_cast<long>(limit)) {
        std::size_t i = 0;
        long p2 = point;
        // Writes the integer part and fills up with zeros once the digits run out, so 15 with
        // point 4 becomes "1500". With point 0 or less nothing is written here, which is why 0.5
        // starts with its decimal point.
        for (; p2 > 0; --p2)
            out += i < d.size() ? d[i++] : '0';
        if (point < 0 || i < d.size()) {
            out += '.';
            for (; p2 < 0 && out.size() < limit; ++p2)
                out += '0';
            while (i < d.size() && out.size() < limit)
                out += d[i++];
        }
        return out.empty() ? "0" : out;
    }
    // One digit stands before the decimal point in this form, hence point - 1: 1e20 has point 21
    // and gives "1E20".
    const std::string exponent = std::to_string(point - 1);
    out += d[0];
    // An upper bound for the mantissa. With 15 digits it takes at most 17 characters and the
    // exponent at most 4, so the bound of 19 or more cuts nothing.
    const std::size_t room = 23 - exponent.size();
    if (d.size() > 1 && out.size() < room) {
        out += '.';
        for (std::size_t i = 1; i < d.size() && out.size() < room; ++i)
            out += d[i];
    }
    out += 'E';
    out += exponent;
    return out;
}

void appendXmlEscaped(std::string& out, std::string_view text)
{
    for (char ch : text) {
        switch (ch) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A parser turns a CR (and CR LF) in text into LF; the reference keeps the value whole.
        case '\r': out += "&#13;"; break;
        case '\t':
        case '\n': out += ch; break;
        default:
            // The cast matters: where char is signed, the bytes of a multi-byte UTF-8 character
            // are negative and would be taken for control characters.
            if (static_cast<unsigned char>(ch) < 0x20)
                out += "\xEF\xBF\xBD";  // U+FFFD
            else
                out += ch;
        }
    }
}

// Works through the name one code point at a time. "Order ID" becomes Order_x0020_ID, and "2nd"
// becomes _x0032_nd because a digit may follow but not start a name. writeSchemaElement and
// writeField both use it, so a record's elements match their declarations.
std::string encodeXmlName(std::string_view name)
{
    if (name.empty())
        return "_";
    std::string out;
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        const std::size_t at = i;
        bool valid = true;
        const char32_t c = decodeUtf8(name, i, valid);
        // A "_x" that reads like a code is encoded itself, so every encoded name tells its original.
        const bool looksLikeCode = c == '_' && at + 6 < name.size() && name[at + 1] == 'x' && isHex(name[at + 2]) &&
            isHex(name[at + 3]) && isHex(name[at + 4]) && isHex(name[at + 5]) && name[at + 6] == '_';
        if (!valid || looksLikeCode || !(first ? isNameStart(c) : isNameChar(c)))
            appendNameCode(out, c);
        else
            out.append(name.substr(at, i - at));
        first = false;
    }
    return out;
}

// ---- XPstPersist

XPstPersist::~XPstPersist()
{
    // A writer dropped in the middle of a save leaves no temporary files behind. After a finished
    // save or a reset, both calls find nothing to do.
    closeFiles();
    deleteTempFiles();
}

int XPstPersist::open(const std::string& fileName, std::int32_t xmlType)
{
    // Answers without a reset, so the save already running keeps its files and its state.
    if (state_ != kClosed) {
        raiseError(kMsgXmlWriterOpen);
        return 2;
    }
    if (fileName.empty()) {
        raiseError(kMsgXmlArgumentMissing);
        return 1;
    }
    fileName_ = fileName;
    xmlType_ = xmlType;
    // The names must be set before this call, which takes the directory from fileName_ and the
    // number of files from xmlType_.
    if (createTempFiles() != 0) {
        reset();
        return 1;
    }
    state_ = kOpen;
    return 0;
}

std::string XPstPersist::directory() const
{
    const std::size_t slash = fileName_.rfind('/');
    return slash == std::string::npos ? std::string() : fileName_.substr(0, slash + 1);
}

// open puts this name into the document's schema location and finish gives it to the schema file,
// so the two must keep using the same function. For "out/sales.q1.xml" it is "sales".
std::string XPstPersist::baseName() const
{
    const std::size_t slash = fileName_.rfind('/');
    std::string base = slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);
    return base.substr(0, base.find('.'));
}

int XPstPersist::createTempFiles()
{
    const std::string dir = directory();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Made in the target's directory, so the final rename never crosses a file system.
        std::string dataName = dir + "xpsXXXXXX.xml";
        // The 4 is the length of the ".xml" suffix, which mkostemps leaves alone while it replaces
        // the six X characters in place.
        const int dataFd = mkostemps(dataName.data(), 4, O_CLOEXEC);
        if (dataFd < 0) {
            // Saved at once, since the calls that build the record may change errno.
            const int error = errno;
            raiseError(kMsgXmlNoTemporaryName)->addTextParam(dir.empty() ? "." : dir)->addIntParam(error);
            return 1;
        }
        tempBase_ = dataName.substr(0, dataName.size() - 4);
        // A handle is the descriptor plus one, so 0 can mean that no file is open.
        data_ = Output{dataFd + 1, 0, {}};
        if (xmlType_ != 2)
            return 0;
        const std::string schemaName = tempBase_ + ".xsd";
        // O_EXCL makes the open fail if the name is taken, so another process's schema file is
        // never opened or overwritten.
        const int schemaFd = ::open(schemaName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (schemaFd >= 0) {
            schema_ = Output{schemaFd + 1, 0, {}};
            return 0;
        }
        const int error = errno;
        ::close(dataFd);
        data_ = Output{};
        ::unlink(dataName.c_str());
        // The base name must go along with the data file: with XML type 2, reset would otherwise
        // unlink the .xsd file that belongs to someone else.
        tempBase_.clear();
        // Only a name already taken is worth another attempt; a fresh name would not help against
        // the other errors.
        if (error != EEXIST) {
            bosMapError(error, schemaName.c_str());
            raiseError(kMsgXmlSchemaTemporary);
            return 1;
        }
    }
    raiseError(kMsgXmlSchemaTemporary);
    return 1;
}

void XPstPersist::closeFiles()
{
    // Closed quietly: a failure that matters was reported by the write or by finish's own close.
    if (data_.handle)
        ::close(data_.handle - 1);
    if (schema_.handle)
        ::close(schema_.handle - 1);
    // Emptying both outputs also drops text not yet written, and a zero handle keeps a second call
    // from closing a descriptor twice.
    data_ = Output{};
    schema_ = Output{};
}

void XPstPersist::deleteTempFiles()
{
    // Without this check an empty base would unlink files called ".xml" and ".xsd" in the current
    // directory.
    if (tempBase_.empty())
        return;
    ::unlink((tempBase_ + ".xml").c_str());
    // Only a file made here: the .xsd twin of a one-file save may be another process's.
    if (xmlType_ == 2)
        ::unlink((tempBase_ + ".xsd").c_str());
    tempBase_.clear();
}

// Success may only mean that the text is waiting in memory; a write error can show up at a later
// put or at the flush in finish.
int XPstPersist::put(Output& out, std::string_view text)
{
    out.pending += text;
    return out.pending.size() >= kFlushSize ? flush(out) : 0;
}

int XPstPersist::flush(Output& out)
{
    if (out.pending.empty())
        return 0;
    if (bosFileWrite(out.handle, out.position, out.pending.data(), out.pending.size()) != 0)
        return 1;
    // The position moves only after the whole pending text was written. On failure both the text
    // and the position stay as they were.
    out.position += out.pending.size();
    out.pending.clear();
    return 0;
}

int XPstPersist::writeXmlDeclaration() { return put(dataOutput(), kDeclaration); }

// Writes what stands before the first record. In a one-file save the parts go to the same output,
// so their order here is their order in the document. With two files, the declaration and the data
// header go to the data file and the rest to the schema file.
int XPstPersist::writeSchema(const XPstColumn* columns, std::size_t count)
{
    if (state_ != kOpen) {
        raiseError(kMsgXmlSchemaNeedsWriter);
        return 2;
    }
    auto failed = [this](std::uint32_t message) {
        raiseError(message);
        reset();
        return 1;
    };
    // A copy, because writeRows needs the descriptions in later calls, when the caller's array may
    // be gone.
    columns_.assign(columns, columns + count);
    if (writeXmlDeclaration() != 0)
        return failed(kMsgXmlDeclaration);
    if (writeSchemaHeader() != 0)
        return failed(kMsgXmlSchemaHeader);
    for (const XPstColumn& column : columns_)
        if (writeSchemaElement(column) != 0) {
            // Posted before the reset, since `column` refers into columns_, which reset clears.
            raiseError(kMsgXmlSchemaColumn)->addTextParamInEncoding(column.name, ZoTextEncoding::Utf8);
            reset();
            return 1;
        }
    if (writeSchemaTrailer() != 0)
        return failed(kMsgXmlSchemaTrailer);
    if (writeDataHeader() != 0)
        return failed(kMsgXmlDataHeader);
    state_ = kSchemaWritten;
    return 0;
}

int XPstPersist::writeRows(ZoTmpFile* valueStore, ZoTmpFile* offsetStore, ZoTmpFile* lengthStore,
                           std::uint64_t rowCount)
{
    if (state_ != kSchemaWritten) {
        raiseError(kMsgXmlRowsBeforeSchema);
        return 2;
    }
    // The column name is added to the record before the reset for the same reason: the pointer
    // leads into columns_.
    auto failed = [this](std::uint32_t message, const XPstColumn* column) {
        ZoError* record = raiseError(message);
        if (column)
            record->addTextParamInEncoding(column->name, ZoTextEncoding::Utf8);
        reset();
        return 1;
    };
    // The reader borrows the three stores and deletes none of them when it goes out of scope.
    XPstTempData reader;
    if (reader.initialise(valueStore, offsetStore, lengthStore) != 0)
        return failed(kMsgXmlValueUnreadable, nullptr);
    std::vector<char> value;
    // The store is one flat run of values, row after row: with 3 columns, the second row is made
    // of the fourth to sixth values. It must therefore hold an entry for each column of each row,
    // NULLs included.
    for (std::uint64_t row = 0; row < rowCount; ++row) {
        if (beginRecord() != 0)
            return failed(kMsgXmlRecordStart, nullptr);
        for (const XPstColumn& column : columns_) {
            std::int64_t length = -1;
            if (reader.next(value, length) != 0)
                return failed(kMsgXmlValueUnreadable, nullptr);
            if (writeField(column, value.data(), length) != 0)
                return failed(kMsgXmlField, &column);
        }
        if (endRecord() != 0)
            return failed(kMsgXmlRecordEnd, nullptr);
    }
    // The state stays kSchemaWritten, so further rows may follow from another store before finish.
    return 0;
}

int XPstPersist::finish()
{
    if (state_ != kSchemaWritten) {
        raiseError(kMsgXmlRowsBeforeSchema);
        return 2;
    }
    auto failed = [this](std::uint32_t message) {
        raiseError(message);
        reset();
        return 1;
    };
    // In a one-file save schema_ has nothing pending, and its flush answers 0 without touching a
    // file.
    if (writeDataTrailer() != 0 || flush(data_) != 0 || flush(schema_) != 0)
        return failed(kMsgXmlDataTrailer);
    // A close can report a write the file system deferred.
    const ZoFileHandle dataHandle = data_.handle;
    const ZoFileHandle schemaHandle = schema_.handle;
    // The outputs are emptied before the closes, so that a reset after a failure does not close
    // the same descriptors again.
    data_ = Output{};
    schema_ = Output{};
    const int dataClosed = bosFileClose(dataHandle);
    const int schemaClosed = bosFileClose(schemaHandle);
    // Checked only after both closes were tried, so a failure of the first does not leave the
    // second file open.
    if (dataClosed != 0 || schemaClosed != 0)
        return failed(kMsgXmlDataTrailer);
    // The schema first: the data file that names it never appears before it.
    if (xmlType_ == 2) {
        const std::string schemaTarget = directory() + baseName() + ".xsd";
        if (bosRenameFile((tempBase_ + ".xsd").c_str(), schemaTarget.c_str()) != 0)
            return failed(kMsgXmlSchemaMove);
    }
    if (bosRenameFile((tempBase_ + ".xml").c_str(), fileName_.c_str()) != 0)
        return failed(kMsgXmlDataMove);
    // The temporary names no longer belong to this writer, and clearing the base keeps reset from
    // unlinking whatever bears them now.
    tempBase_.clear();
    reset();
    return 0;
}

// Returns the writer to kClosed from whatever state it is in, ready for another open. xmlType_ is
// cleared only after deleteTempFiles, which needs it to decide whether there is an .xsd file to
// remove.
int XPstPersist::reset()
{
    columns_.clear();
    closeFiles();
    deleteTempFiles();
    xmlType_ = 0;
    fileName_.clear();
    state_ = kClosed;
    return 0;
}

// ---- XPstTarveloPersist

int XPstTarveloPersist::open(const std::string& fileName, std::int32_t xmlType)
{
    if (xmlType < 0 || xmlType > 2) {
        raiseError(kMsgXmlTypeUnsupported);
        return 1;
    }
    // The base class goes first because baseName() reads the file name it stores. On failure it
    // has already reset itself, and the layout is left as it was.
    if (const int rc = XPstPersist::open(fileName, xmlType); rc != 0)
        return rc;
    std::string base;
    // The name ends up inside an attribute value, so an "&" in it has to be escaped.
    appendXmlEscaped(base, baseName());
    if (xmlType != 2) {
        builtHeader_ = std::string(kInlineHeaderStart) + base + std::string(kInlineHeaderEnd);
        // Only a view into builtHeader_, which must stay unchanged until the header is written.
        // The other templates are constants and have no such limit.
        schemaHeader_ = builtHeader_;
        schemaTrailer_ = kInlineSchemaTrailer;
        dataHeader_ = kInlineDataHeader;
        dataTrailer_ = kInlineDataTrailer;
        // The indents match the templates: columns stand one step inside the complexType at 8
        // spaces, records inside the data element at 4, and fields one step deeper than their
        // record.
        elementIndent_ = 12;
        recordIndent_ = 8;
        fieldIndent_ = 12;
    } else {
        builtHeader_ = std::string(kDataFileHeaderStart) + base + std::string(kDataFileHeaderEnd);
        schemaHeader_ = kSchemaFileHeader;
        schemaTrailer_ = kSchemaFileTrailer;
        // With two files it is the data header that carries the base name, so here the built text
        // serves the data file and the schema header is a plain constant.
        dataHeader_ = builtHeader_;
        dataTrailer_ = kDataFileTrailer;
        elementIndent_ = 8;
        recordIndent_ = 4;
        fieldIndent_ = 8;
    }
    return 0;
}

// schemaOutput() answers the data output unless the XML type is 2, so the same calls produce one
// document or two.
int XPstTarveloPersist::writeSchemaHeader() { return put(schemaOutput(), schemaHeader_); }
int XPstTarveloPersist::writeSchemaTrailer() { return put(schemaOutput(), schemaTrailer_); }
int XPstTarveloPersist::writeDataHeader() { return put(dataOutput(), dataHeader_); }
int XPstTarveloPersist::writeDataTrailer() { return put(dataOutput(), dataTrailer_); }

int XPstTarveloPersist::beginRecord()
{
    std::string line;
    appendStartTag(line, recordIndent_, "record", {}, false, true);
    return put(dataOutput(), line);
}

int XPstTarveloPersist::endRecord()
{
    std::string line;
    appendEndTag(line, recordIndent_, "record", true);
    return put(dataOutput(), line);
}

int XPstTarveloPersist::writeSchemaElement(const XPstColumn& column)
{
    const std::uint32_t e = elementIndent_;
    const std::string name = encodeXmlName(column.name);
    // A nullable column may be missing from a record, because writeField leaves out the element
    // for a NULL.
    const std::string_view minOccurs = column.nullable != 0 ? "0" : "1";
    std::string out;
    // An element whose type restricts a base type by facets.
    auto restricted = [&](std::string_view base, std::initializer_list<Attribute> facets) {
        // A nullable VARCHAR of length 20 gives an element with minOccurs 0, in it a simpleType
        // based on string, and in that a maxLength facet of 20.
        appendStartTag(out, e, "element", {{"name", name}, {"minOccurs", minOccurs}}, false, true);
        appendStartTag(out, e + 4, "simpleType", {{"base", base}}, false, true);
        for (const Attribute& facet : facets)
            appendStartTag(out, e + 8, facet.name, {{"value", facet.value}}, true, true);
        appendEndTag(out, e + 4, "simpleType", true);
        appendEndTag(out, e, "element", true);
    };
    auto simple = [&](std::string_view type) {
        appendStartTag(out, e, "element", {{"name", name}, {"minOccurs", minOccurs}, {"type", type}}, true, true);
    };
    const std::string length = std::to_string(column.length);
    const bool u = column.isUnsigned;
    switch (column.sqlType) {
    case kXPstChar:
    case kXPstWChar: restricted("string", {{"length", length}}); break;
    case kXPstVarChar:
    case kXPstWVarChar: restricted("string", {{"maxLength", length}}); break;
    case kXPstNumeric:
    case kXPstDecimal:
        // The to_string results are temporaries that live until this whole call ends, which is
        // long enough for the views in the facets.
        restricted("decimal",
                   {{"precision", std::to_string(column.precision)}, {"scale", std::to_string(column.scale)}});
        break;
    case kXPstInteger: simple(u ? "unsignedInt" : "int"); break;
    case kXPstSmallInt: simple(u ? "unsignedShort" : "short"); break;
    case kXPstTinyInt: simple(u ? "unsignedByte" : "byte"); break;
    case kXPstBigInt: simple(u ? "unsignedLong" : "long"); break;
    case kXPstBit: simple("boolean"); break;
    case kXPstFloat:
    case kXPstDouble: simple("double"); break;
    case kXPstReal: simple("float"); break;
    case kXPstDate: simple("date"); break;
    case kXPstTime: simple("time"); break;
    case kXPstTimestamp: simple("timeInstant"); break;
    case kXPstLongVarChar:
    case kXPstWLongVarChar: simple("string"); break;
    // The hex encoding declared here has to agree with the digits appendHex writes for the values.
    case kXPstBinary: restricted("binary", {{"encoding", "hex"}, {"length", length}}); break;
    case kXPstVarBinary: restricted("binary", {{"encoding", "hex"}, {"maxLength", length}}); break;
    case kXPstLongVarBinary: restricted("binary", {{"encoding", "hex"}}); break;
    // Answers before anything of this column is written. writeSchema then adds a second message
    // that names the column.
    default: raiseError(kMsgXmlSqlTypeNoForm); return 1;
    }
    return put(schemaOutput(), out);
}

int XPstTarveloPersist::writeField(const XPstColumn& column, const char* value, std::int64_t length)
{
    // A NULL has no text form here: in a nullable column the element is left out, in any other it
    // is an error.
    if (length < 0) {
        if (column.nullable != 0)
            return 0;
        raiseError(kMsgXmlNullInNotNull)->addTextParamInEncoding(column.name, ZoTextEncoding::Utf8);
        return 1;
    }
    const auto size = static_cast<std::size_t>(length);
    // The data pointer may be null for an empty value, so the view then rests on an empty literal.
    const std::string_view bytes(value ? value : "", value ? size : 0);
    std::string text;
    char formatted[64];
    switch (column.sqlType) {
    case kXPstChar:
    case kXPstWChar:
        appendXmlEscaped(text, bytes);
        // Pads to the fixed length, counted in bytes before escaping: a lone "&" in a CHAR of
        // length 3 becomes its entity followed by two spaces.
        if (size < column.length)
            text.append(static_cast<std::size_t>(column.length - size), ' ');
        break;
    case kXPstNumeric:
    case kXPstDecimal:
    case kXPstVarChar:
    case kXPstWVarChar:
    case kXPstLongVarChar:
    case kXPstWLongVarChar: appendXmlEscaped(text, bytes); break;
    case kXPstInteger: text = integerText(value, length, 4, column.isUnsigned); break;
    case kXPstSmallInt: text = integerText(value, length, 2, column.isUnsigned); break;
    case kXPstTinyInt: text = integerText(value, length, 1, column.isUnsigned); break;
    case kXPstBigInt: text = integerText(value, length, 8, column.isUnsigned); break;
    case kXPstFloat:
    case kXPstDouble: text = formatRealNumber(valueAs<double>(value, length), 15); break;
    // Rounding to 7 digits removes the noise of widening a float to double: 0.1f is 0.100000001 as
    // a double and comes out as ".1".
    case kXPstReal: text = formatRealNumber(valueAs<float>(value, length), 7); break;
    case kXPstDate: {
        const auto d = valueAs<XPstDate>(value, length);
        std::snprintf(formatted, sizeof formatted, "%04d-%02d-%02d", d.year, d.month, d.day);
        text = formatted;
        break;
    }
    case kXPstTime: {
        const auto t = valueAs<XPstTime>(value, length);
        std::snprintf(formatted, sizeof formatted, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        text = formatted;
        break;
    }
    case kXPstTimestamp: {
        const auto t = valueAs<XPstTimestamp>(value, length);
        std::snprintf(formatted, sizeof formatted, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        text = formatted;
        break;
    }
    // Decided by the first byte alone; an empty value counts as false.
    case kXPstBit: text = size > 0 && value[0] != 0 ? "true" : "false"; break;
    case kXPstBinary:
        appendHex(text, reinterpret_cast<const unsigned char*>(bytes.data()), size);
        // Fills the missing bytes with zeros, two digits for each: the bytes AB CD in a BINARY of
        // length 4 become "ABCD0000".
        if (size < column.length)
            text.append(static_cast<std::size_t>(column.length - size) * 2, '0');
        break;
    case kXPstVarBinary:
    case kXPstLongVarBinary: appendHex(text, reinterpret_cast<const unsigned char*>(bytes.data()), size); break;
    default: raiseError(kMsgXmlSqlTypeNoForm); return 1;
    }
    const std::string name = encodeXmlName(column.name);
    std::string line;
    // No line break and no indent between the tags, as white space there would become part of the
    // value.
    appendStartTag(line, fieldIndent_, name, {}, false, false);
    if (put(dataOutput(), line) != 0) {
        raiseError(kMsgXmlColumnStartTag)->addTextParamInEncoding(column.name, ZoTextEncoding::Utf8);
        return 1;
    }
    // An empty value still gets its start and end tags, which sets it apart from a NULL, whose
    // element is missing.
    if (!text.empty() && put(dataOutput(), text) != 0) {
        raiseError(kMsgXmlColumnValue)->addTextParamInEncoding(column.name, ZoTextEncoding::Utf8);
        return 1;
    }
    line.clear();
    appendEndTag(line, 0, name, true);
    if (put(dataOutput(), line) != 0) {
        raiseError(kMsgXmlColumnEndTag)->addTextParamInEncoding(column.name, ZoTextEncoding::Utf8);
        return 1;
    }
    return 0;
}
