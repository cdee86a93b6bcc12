// testserver/tests/tssql.cpp
//
// The test client's statement requests and bind values.
#include "tssql.h"

#include <bit>
#include <cstring>

namespace tstest {

namespace bind {

// The indicator word 0xFFFF stands where the non-null forms write 0, and no value bytes follow it.
Bytes null(std::uint16_t typeWord)
{
    Msg m;
    m.u16(typeWord);
    // These three type words carry two counted texts between the type word and the indicator. For
    // 45 that is 8 "informix", then 7 "boolean" with a 0 byte, because 7 is odd.
    if (typeWord == 43 || typeWord == 44 || typeWord == 45)
        m.text("informix").text(typeWord == 43 ? "lvarchar" : typeWord == 45 ? "boolean" : "blob");
    return m.u16(0xFFFF).u16(0).bytes();
}

// An empty string gives a count of 0 and no bytes, which differs from null only by the indicator
// word.
Bytes text(const std::string& s, std::uint16_t typeWord) { return Msg().u16(typeWord).u16(0).u16(0).text(s).bytes(); }

// The cast keeps the two's complement bits, so -2 is sent as 0xFFFE.
Bytes smallint(std::int16_t v) { return Msg().u16(1).u16(0).u16(0x0500).u16(static_cast<std::uint16_t>(v)).bytes(); }

Bytes integer(std::int32_t v, std::uint16_t typeWord)
{
    return Msg().u16(typeWord).u16(0).u16(0x0A00).u32(static_cast<std::uint32_t>(v)).bytes();
}

Bytes int8(std::int64_t v)
{
    // The value is sent as sign and magnitude. Negating in unsigned arithmetic keeps the smallest
    // int64 defined: 0 - 2^63 wraps to 2^63, while -v on the signed value would overflow.
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // The sign word is 0xFFFF for negatives and 1 otherwise, zero included. The low half goes
    // before the high half, so 2^32 + 2 is sent as 1, 2, 1 and -5 as 0xFFFF, 5, 0.
    return Msg()
        .u16(17)
        .u16(0)
        .u16(0x1300)
        .u16(v < 0 ? 0xFFFF : 1)
        .u32(static_cast<std::uint32_t>(m))
        .u32(static_cast<std::uint32_t>(m >> 32))
        .bytes();
}

Bytes floating(double v)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    Bytes b = Msg().u16(3).u16(0).u16(0).bytes();
    // Msg writes big-endian, so the bytes are appended by hand, lowest first: 1.0 ends in F0 3F.
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return b;
}

Bytes smallfloat(float v)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    Bytes b = Msg().u16(4).u16(0).u16(0).bytes();
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return b;
}

Bytes decimal(std::uint8_t digits, std::uint8_t scale, const Bytes& number)
{
    // The two single bytes fill the place of the one word that the other forms have after the
    // indicator. Msg has no one-byte call, so this head is built apart and put in front with raw.
    Bytes b = Msg().u16(5).u16(0).bytes();
    b.push_back(digits);
    b.push_back(scale);
    b = Msg().raw(b).u16(static_cast<std::uint16_t>(number.size())).raw(number).bytes();
    // The count written before excludes this pad: three number bytes go as count 3, the three
    // bytes and a 0, which keeps the value even in length.
    if (number.size() % 2)
        b.push_back(0);
    return b;
}

// Same layout as decimal, except that the qualifier is one word where decimal has its digits and
// scale bytes.
Bytes timeValue(std::uint16_t typeWord, std::uint16_t qualifier, const Bytes& number)
{
    Bytes b =
        Msg().u16(typeWord).u16(0).u16(qualifier).u16(static_cast<std::uint16_t>(number.size())).raw(number).bytes();
    if (number.size() % 2)
        b.push_back(0);
    return b;
}

Bytes boolean(bool v)
{
    // The length before the value is four bytes wide here, and it counts only the value byte, not
    // the 0 that evens it out.
    Bytes b = Msg().u16(45).text("informix").text("boolean").u16(0).u16(0).u32(1).bytes();
    b.push_back(v ? 1 : 0);
    b.push_back(0);
    return b;
}

Bytes lvarchar(const std::string& s)
{
    // The length is a u32, where text uses a u16, so Msg::text cannot write the value and its pad
    // is added by hand below.
    Bytes b =
        Msg().u16(43).text("informix").text("lvarchar").u16(0).u16(0).u32(static_cast<std::uint32_t>(s.size())).bytes();
    b.insert(b.end(), s.begin(), s.end());
    if (s.size() % 2)
        b.push_back(0);
    return b;
}

Bytes longData(std::uint16_t typeWord)
{
    Bytes b = Msg().u16(typeWord).u16(0).u16(0).bytes();
    b.resize(b.size() + 56, 0);
    return b;
}

}  // namespace bind

SqlClient::SqlClient(std::uint16_t port, const LoginOptions& login)
{
    LoginReply reply;
    // The steps stop at the first failure, and a login answered with a nonzero status counts as
    // one. Nothing is thrown, so callers must ask ok() before using the client.
    ok_ = c_.connect(port) && c_.login(login, reply) && reply.status == 0;
}

std::vector<Element> SqlClient::request(const Bytes& b)
{
    // A failed send or a reply cut short drops the elements already read, so callers see a whole
    // reply or an empty vector.
    std::vector<Element> r;
    if (!c_.send(b) || !c_.reply(r))
        r.clear();
    return r;
}

Described SqlClient::prepare(const std::string& sql, std::int64_t* error, std::int64_t* position)
{
    Described d;
    std::vector<Element> r = request(Msg().u16(2).u16(0).text(sql).u16(22).u16(49).u16(12).bytes());
    if (error)
        *error = sqlcodeOf(r);
    if (position)
        *position = !r.empty() && r[0].code == kError ? r[0].fields[2] : 0;
    if (!r.empty() && r[0].code == kTransactionStatus)  // a server that sends it everywhere
        r.erase(r.begin());
    // The id stays 0 here, which rows() takes as the sign of a failed prepare.
    if (r.empty() || r[0].code != kDescribe)
        return d;
    const std::vector<std::int64_t>& f = r[0].fields;
    d.statementType = f[0];
    d.id = static_cast<std::uint16_t>(f[1]);
    std::vector<std::string> names;
    std::string name;
    // A name is stored when its '|' is reached, so "a|b|" gives two names. A column with no stored
    // name gets an empty one below.
    for (char ch : r[0].text) {
        if (ch == '|') {
            names.push_back(name);
            name.clear();
        } else {
            name.push_back(ch);
        }
    }
    for (std::int64_t i = 0; i < f[4]; ++i) {
        // Six fields come before the columns and each column takes seven. Column 1 therefore
        // starts at f[13], with its type word in f[15], extended id in f[16] and length in f[19].
        const std::int64_t* col = &f[6 + 7 * static_cast<std::size_t>(i)];
        d.columns.push_back({static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "",
                             col[2], col[6], col[3]});
    }
    return d;
}

std::vector<Element> SqlClient::immediate(const std::string& sql)
{
    // Elements 7 and 11 are the ones execute and release send, so one request both runs the
    // statement and lets it go.
    return request(Msg().u16(1).u16(0).text(sql).u16(22).u16(7).u16(11).u16(12).bytes());
}

namespace {
Msg& withValues(Msg& m, const std::vector<Bytes>& values)
{
    // Without values the bind element is left out altogether rather than sent with a count of 0.
    if (values.empty())
        return m;
    m.u16(5).u16(static_cast<std::uint16_t>(values.size()));
    for (const Bytes& v : values)
        m.raw(v);
    return m;
}
}  // namespace

std::vector<Element> SqlClient::execute(std::uint16_t id, const std::vector<Bytes>& values,
                                        const std::vector<Bytes>& uploads)
{
    Msg m;
    m.u16(4).u16(id);
    withValues(m, values);
    if (!uploads.empty()) {
        m.u16(41).u16(static_cast<std::uint16_t>(uploads.size()));
        for (const Bytes& u : uploads) {
            // Pieces of 1024 bytes, the last holding the rest; an empty value is its end piece alone.
            for (std::size_t at = 0; at < u.size(); at += 1024) {
                // An upload of 2500 bytes goes as pieces of 1024, 1024 and 452. Only the last
                // piece can be odd, since 1024 is even.
                std::size_t n = u.size() - at < 1024 ? u.size() - at : 1024;
                m.u16(39)
                    .u16(static_cast<std::uint16_t>(n))
                    .raw(Bytes(u.begin() + static_cast<long>(at), u.begin() + static_cast<long>(at + n)));
                if (n % 2)
                    m.raw({0});
            }
            // The zero-length piece ends each upload, even one whose size is a multiple of 1024,
            // and so separates it from the next.
            m.u16(39).u16(0);
        }
    }
    return request(m.u16(7).u16(12).bytes());
}

std::vector<Element> SqlClient::open(std::uint16_t id, const std::string& cursor, bool scroll,
                                     const std::vector<Bytes>& values)
{
    Msg m;
    m.u16(4).u16(id).u16(3).text(cursor);
    if (scroll)
        m.u16(24);
    m.u16(43);
    withValues(m, values);
    return request(m.u16(6).u16(12).bytes());
}

std::vector<Element> SqlClient::fetch(std::uint16_t id, std::uint16_t bufferSize)
{
    return request(Msg().u16(4).u16(id).u16(9).u16(bufferSize).u16(0).u16(12).bytes());
}

std::vector<Element> SqlClient::scrollFetch(std::uint16_t id, std::uint32_t position, std::uint16_t bufferSize)
{
    return request(Msg().u16(4).u16(id).u16(23).u16(6).u32(position).u16(bufferSize).u16(12).bytes());
}

std::vector<Element> SqlClient::close(std::uint16_t id)
{
    return request(Msg().u16(4).u16(id).u16(10).u16(12).bytes());
}
std::vector<Element> SqlClient::release(std::uint16_t id)
{
    return request(Msg().u16(4).u16(id).u16(11).u16(12).bytes());
}
std::vector<Element> SqlClient::commit() { return request(Msg().u16(19).u16(12).bytes()); }
std::vector<Element> SqlClient::begin() { return request(Msg().u16(35).u16(12).bytes()); }

std::vector<Bytes> SqlClient::rows(const std::string& sql, const std::vector<Bytes>& values)
{
    std::vector<Bytes> out;
    Described d = prepare(sql);
    if (!d.id || sqlcodeOf(open(d.id, "rows", false, values)) != 0)
        return out;
    for (bool more = true; more;) {
        std::vector<Element> r = fetch(d.id);
        // Fetching goes on while a reply starts with a tuple and holds no DONE. An error or an
        // empty reply therefore ends the loop too, and the tuples read so far are returned.
        more = !r.empty() && r[0].code == kTuple;
        for (const Element& e : r) {
            if (e.code == kTuple)
                out.push_back(e.data);
            if (e.code == kDone)
                more = false;
        }
    }
    release(d.id);
    return out;
}

std::vector<std::vector<std::string>> rowTexts(SqlClient& c, const std::string& sql)
{
    // This prepare serves only to learn the column layout. The description is a copy, so it
    // outlives the release, and rows() prepares the text again for itself.
    Described d = c.prepare(sql);
    c.release(d.id);
    std::vector<std::vector<std::string>> out;
    for (const Bytes& tuple : c.rows(sql)) {
        std::vector<std::string> row;
        std::size_t at = 0;
        for (const Described::Column& column : d.columns) {
            // Only the low byte picks the layout, so 0x0102 is read like 2. The offset must
            // advance by the exact width of each column, or the later ones are misread.
            switch (column.typeWord & 0xFF) {
            case 0: {
                std::string s(tuple.begin() + static_cast<long>(at),
                              tuple.begin() + static_cast<long>(at + static_cast<std::size_t>(column.length)));
                // For an all-blank value the search gives npos, and npos + 1 wraps to 0, which
                // leaves an empty string.
                row.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
                at += static_cast<std::size_t>(column.length);
                break;
            }
            case 13:
                // The first byte is the actual length: 3 'a' 'b' 'c' yields "abc" and moves the
                // offset by 4, whatever the column's declared length.
                row.emplace_back(tuple.begin() + static_cast<long>(at + 1),
                                 tuple.begin() + static_cast<long>(at + 1 + tuple[at]));
                at += 1 + tuple[at];
                break;
            case 1:
                // The narrowing cast restores the sign: FF FE is 65534 as an int and becomes -2.
                row.push_back(std::to_string(static_cast<std::int16_t>(tuple[at] << 8 | tuple[at + 1])));
                at += 2;
                break;
            default:
                row.push_back(std::to_string(static_cast<std::int32_t>(tuple[at] << 24 | tuple[at + 1] << 16 |
                                                                       tuple[at + 2] << 8 | tuple[at + 3])));
                at += 4;
                break;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

// The first error counts wherever it stands in the reply. An empty reply gives 0 as well.
std::int64_t sqlcodeOf(const std::vector<Element>& reply)
{
    for (const Element& e : reply)
        if (e.code == kError)
            return e.fields[0];
    return 0;
}

// The -1 tells a reply without DONE from one that reports 0 rows.
std::int64_t rowsOf(const std::vector<Element>& reply)
{
    for (const Element& e : reply)
        if (e.code == kDone)
            return e.fields[1];
    return -1;
}

}  // namespace tstest
