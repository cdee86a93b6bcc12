// testserver/tests/engine_test.cpp
//
// Statements on the SQLite engine from the test client: every type through bind values, literals
// and tuples; row counts and serial values; scroll and hold cursors; WHERE CURRENT OF on a FOR
// UPDATE cursor; errors with sqlcode and position; the catalog the connect and describe paths
// read; the cancel byte during a slow query; databases kept in files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

Bytes zeros(std::size_t n) { return Bytes(n, 0); }
Bytes ones(std::size_t n) { return Bytes(n, 0xFF); }
Bytes chars(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes its first argument by value, so the caller's bytes stay as they are and calls can be
// nested.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts a server for the length of a scope. The check is EXPECT because a gtest ASSERT returns
// from its function and cannot be used in a constructor; a test notices a failed start at its
// client's ok().
struct Server {
    explicit Server(IfxTestServer::Options options = {}) : server(std::move(options))
    {
        EXPECT_TRUE(server.start()) << server.lastError();
    }
    IfxTestServer server;
};

}  // namespace

// Each case gets a table of one column, filled with a bound value, a bound NULL and, where there
// is one, a literal. The description and the raw tuples are then compared, which ties the bind
// path, the SQL path and the fetch path to the same bytes.
TEST(EngineTypes, EveryTypeRoundTripsThroughBindLiteralAndTuple)
{
    struct Case {
        const char* type;
        // For decimals the length packs precision and scale: decimal(5,2) is 0x502. For
        // nvarchar(10,2) it is 2 * 256 + 10 = 522. For time types it packs the digit count and the
        // two end fields: year to second has 14 digits and gives 0xE0A, or 3594.
        std::int64_t typeWord, length, extendedId;
        // The tuple bytes expected for the value and for NULL. Integers are big-endian: 123456 is
        // 00 01 E2 40. A varchar has a length byte first, and its NULL is length 1 with a zero
        // byte, so an empty string, a lone 0, stays distinct. An lvarchar has a NULL flag byte and
        // a four-byte length before its text.
        Bytes value, tuple, nullTuple;
        const char* literal;  // SQL that stores the same value, or null
    };
    // Decimals, datetimes and intervals hold pairs of decimal digits after a header byte. 123.45
    // is C2 1 23 45, where C2 says two pairs stand before the point. A negative value inverts the
    // header and complements the pairs, the last one to 100 and the others to 99: 1.5 is C1 1 50,
    // so -1.5 is 3E 98 50. The interval of -100 02:03:04 follows the same way: 1 0 2 3 4 becomes
    // 98 99 97 96 96.
    const Case cases[] = {
        {"char(5)", 0, 5, 0, bind::text("ab"), chars("ab   "), zeros(5), "'ab'"},
        {"nchar(3)", 15, 3, 0, bind::text("xyz", 15), chars("xyz"), zeros(3), nullptr},
        {"varchar(10)", 13, 10, 0, bind::text("hello", 13), cat({5}, chars("hello")), {1, 0}, "'hello'"},
        {"nvarchar(10,2)", 16, 522, 0, bind::text("", 16), {0}, {1, 0}, nullptr},
        {"lvarchar(100)",
         40,
         32739,
         1,
         bind::lvarchar("long text"),
         cat({0, 0, 0, 0, 9}, chars("long text")),
         {1, 0, 0, 0, 0},
         nullptr},
        {"smallint", 1, 2, 0, bind::smallint(-5), {0xFF, 0xFB}, {0x80, 0}, "-5"},
        {"integer", 2, 4, 0, bind::integer(123456), {0, 1, 0xE2, 0x40}, {0x80, 0, 0, 0}, "123456"},
        {"int8", 17, 10, 0, bind::int8(-5), {0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 0}, zeros(10), "-5"},
        {"float", 3, 8, 0, bind::floating(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, ones(8), "1.5"},
        {"smallfloat", 4, 4, 0, bind::smallfloat(2.5f), {0, 0, 0x20, 0x40}, ones(4), "2.5"},
        {"decimal(5,2)", 5, 0x502, 0, bind::decimal(5, 2, {0xC2, 1, 23, 45}), {0xC2, 1, 23, 45}, zeros(4), "123.45"},
        {"decimal(5,2)", 5, 0x502, 0, bind::decimal(2, 1, {0x3E, 98, 50}), {0x3E, 98, 50, 0}, zeros(4), "-1.5"},
        {"money(8,2)", 8, 0x802, 0, bind::decimal(3, 2, {0xC1, 9, 99}), {0xC1, 9, 99, 0, 0}, zeros(5), "9.99"},
        {"date", 7, 4, 0, bind::integer(36525, 7), {0, 0, 0x8E, 0xAD}, {0x80, 0, 0, 0}, "'01/01/2000'"},
        {"datetime year to second",
         10,
         3594,
         0,
         bind::timeValue(10, 3594, {0xC7, 20, 4, 2, 29, 13, 45, 6}),
         {0xC7, 20, 4, 2, 29, 13, 45, 6},
         zeros(8),
         "datetime(2004-02-29 13:45:06) year to second"},
        {"datetime hour to fraction(3)",
         10,
         2413,
         0,
         bind::timeValue(10, 2413, {0xC3, 1, 2, 3, 45, 60}),
         {0xC3, 1, 2, 3, 45, 60},
         zeros(6),
         "datetime(01:02:03.456) hour to fraction(3)"},
        {"interval day(3) to second",
         14,
         2378,
         0,
         bind::timeValue(14, 2378, {0x3A, 98, 99, 97, 96, 96}),
         {0x3A, 98, 99, 97, 96, 96},
         zeros(6),
         "interval(-100 02:03:04) day(3) to second"},
        {"boolean", 41, 1, 5, bind::boolean(true), {0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0}, "'t'"},
        {"blob", 41, 72, 10, bind::null(44), {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, nullptr},
        {"clob", 41, 72, 11, bind::null(44), {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, nullptr},
    };
    Server s;
    SqlClient c(s.server.port());
    ASSERT_TRUE(c.ok());
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        std::string table = "t" + std::to_string(++n);
        ASSERT_EQ(sqlcodeOf(c.immediate("create table " + table + " (c " + k.type + ")")), 0);
        Described insert = c.prepare("insert into " + table + " values (?)");
        ASSERT_NE(insert.id, 0);
        EXPECT_EQ(insert.statementType, 6);
        ASSERT_EQ(insert.columns.size(), 1u);  // the marker's target column
        EXPECT_EQ(insert.columns[0].typeWord, k.typeWord);
        EXPECT_EQ(rowsOf(c.execute(insert.id, {k.value})), 1);
        // The NULL is bound with the type found in the second byte of the case's own value, so
        // both rows go in as the same type.
        EXPECT_EQ(rowsOf(c.execute(insert.id, {bind::null(static_cast<std::uint16_t>(k.value[1]))})), 1);
        // The order must match the inserts, because the final query sorts by rowid: bound value,
        // NULL, then the literal's row if there is one.
        std::vector<Bytes> expected = {k.tuple, k.nullTuple};
        if (k.literal) {
            // The literal has to be stored as the very bytes the bound value gave.
            EXPECT_EQ(sqlcodeOf(c.immediate("insert into " + table + " values (" + k.literal + ")")), 0);
            expected.push_back(k.tuple);
        }
        Described select = c.prepare("select c from " + table);
        ASSERT_EQ(select.columns.size(), 1u);
        EXPECT_EQ(select.columns[0].typeWord, k.typeWord);
        EXPECT_EQ(select.columns[0].length, k.length);
        EXPECT_EQ(select.columns[0].extendedId, k.extendedId);
        c.release(select.id);
        EXPECT_EQ(c.rows("select c from " + table + " order by rowid"), expected);
    }

    // BYTE and TEXT: the bytes arrive in upload pieces; the tuple carries a descriptor of their size.
    // An empty value (indicator 0, only the end piece uploaded) stays apart from NULL.
    for (std::uint16_t word : {11, 12}) {
        SCOPED_TRACE(word);
        std::string table = word == 11 ? "tb" : "tt";
        ASSERT_EQ(
            sqlcodeOf(c.immediate("create table " + table + " (id integer, c " + (word == 11 ? "byte" : "text") + ")")),
            0);
        Described insert = c.prepare("insert into " + table + " values (?, ?)");
        // The last argument holds the uploaded content; the bind value itself only announces long
        // data.
        EXPECT_EQ(rowsOf(c.execute(insert.id, {bind::integer(1), bind::longData(word)}, {{1, 2, 3, 4, 5}})), 1);
        EXPECT_EQ(rowsOf(c.execute(insert.id, {bind::integer(2), bind::null(word)})), 1);
        EXPECT_EQ(rowsOf(c.execute(insert.id, {bind::integer(3), bind::longData(word)}, {{}})), 1);
        std::vector<Bytes> rows = c.rows("select c from " + table + " order by id");
        ASSERT_EQ(rows.size(), 3u);
        struct Stored {
            Bytes size;
            int nullBit;
        };
        // NULL and the empty value both report size 0, so the flag bit alone separates rows 2 and
        // 3.
        const Stored stored[] = {{{0, 0, 0, 5}, 0}, {{0, 0, 0, 0}, 1}, {{0, 0, 0, 0}, 0}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            // The tuple holds a descriptor of 56 bytes and not the content. The checks read its
            // big-endian size at bytes 16 to 19 and the NULL flag in the lowest bit of byte 39.
            ASSERT_EQ(rows[i].size(), 56u);
            EXPECT_EQ(Bytes(rows[i].begin() + 16, rows[i].begin() + 20), stored[i].size);
            EXPECT_EQ(rows[i][39] & 1, stored[i].nullBit);
        }
        // The same difference must hold inside SQL: IS NULL finds row 2 and not the empty row 3.
        EXPECT_EQ(c.rows("select id from " + table + " where c is null"), (std::vector<Bytes>{{0, 0, 0, 2}}));
    }
}

TEST(EngineStatements, CountsRowsScrollsHoldsAndReportsErrors)
{
    Server s;
    SqlClient c(s.server.port());
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(sqlcodeOf(c.immediate("create table items (id serial not null, name varchar(20), qty integer, "
                                    "primary key (id))")),
              0);
    Described insert = c.prepare("insert into items (name, qty) values (?, ?)");
    ASSERT_EQ(insert.columns.size(), 2u);
    EXPECT_EQ(insert.columns[0].typeWord, 13);
    EXPECT_EQ(insert.columns[1].typeWord, 2);
    // Rows get ids 1 to 5 with qty equal to the id; the counts and positions further down rest on
    // this.
    for (int i = 1; i <= 5; ++i) {
        std::vector<Element> r = c.execute(insert.id, {bind::text("item" + std::to_string(i), 13), bind::integer(i)});
        ASSERT_EQ(rowsOf(r), 1);
        EXPECT_EQ(r[0].fields[2], i);  // the SERIAL value the insert assigned
    }
    // The quantities 3, 4 and 5 qualify, hence three rows.
    EXPECT_EQ(rowsOf(c.immediate("update items set qty = qty + 10 where qty > 2")), 3);
    // Leaves ids 1 to 4, the rows both cursors below walk over.
    EXPECT_EQ(rowsOf(c.immediate("delete from items where id = 5")), 1);
    // Finding nothing is a count of 0 here; the ANSI database in a later test answers with sqlcode
    // 100 instead.
    EXPECT_EQ(rowsOf(c.immediate("delete from items where id = 99")), 0);
    Described update = c.prepare("update items set name = ? where id = ?");
    EXPECT_EQ(rowsOf(c.execute(update.id, {bind::text("first", 13), bind::integer(1)})), 1);

    // A scroll cursor fetches absolute positions; relative ones are the client's arithmetic.
    Described query = c.prepare("select id, name from items order by id");
    ASSERT_EQ(sqlcodeOf(c.open(query.id, "scrolling", true)), 0);
    struct Scroll {
        std::uint32_t position;
        std::int64_t id;  // 0: no row
    };
    // Starts at row 3, goes two back to 1, then three on to 4. Position 10 lies past the four rows
    // and 0 before the first; both must answer without a tuple.
    for (Scroll k : {Scroll{3, 3}, Scroll{3 - 2, 1}, Scroll{1 + 3, 4}, Scroll{10, 0}, Scroll{0, 0}}) {
        SCOPED_TRACE(k.position);
        std::vector<Element> r = c.scrollFetch(query.id, k.position);
        if (k.id == 0) {
            EXPECT_EQ(codes(r), (std::vector<std::uint16_t>{kDone, kDoneExtra, kEnd}));
            EXPECT_EQ(rowsOf(r), 0);
        } else {
            ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kTuple, kFetchExtra, kEnd}));
            // The id leads the tuple as a big-endian integer, so byte 3 is its lowest byte.
            EXPECT_EQ(r[0].data[3], k.id);
        }
    }
    c.release(query.id);

    // A hold cursor keeps its place across COMMIT.
    c.begin();
    Described held = c.prepare("select id from items order by id");
    ASSERT_EQ(sqlcodeOf(c.open(held.id, "held", false)), 0);
    // A buffer of 4 bytes fits one integer, which leaves three rows undelivered when the COMMIT
    // comes. The missing done element shows that the cursor has not ended.
    std::vector<Element> first = c.fetch(held.id, 4);  // room for one row
    ASSERT_EQ(codes(first), (std::vector<std::uint16_t>{kTuple, kEnd}));
    EXPECT_EQ(sqlcodeOf(c.commit()), 0);
    std::vector<Element> rest = c.fetch(held.id);
    ASSERT_EQ(codes(rest), (std::vector<std::uint16_t>{kTuple, kTuple, kTuple, kDone, kDoneExtra, kEnd}));
    EXPECT_EQ(rest[0].data, (Bytes{0, 0, 0, 2}));
    // One row before the COMMIT and three after it: the count runs over the cursor's whole life
    // and not over one fetch.
    EXPECT_EQ(rowsOf(rest), 4);  // rows the cursor delivered in all
    c.release(held.id);

    struct Error {
        const char* sql;
        // Positions count characters from 1: in the first statement "select " takes seven, so
        // nosuch is at 8.
        std::int64_t sqlcode, position;
    };
    // The position marks the word where parsing fails, which need not be the misspelt one: "fro"
    // stands at 11, but the error is reported at "items", 15. A second statement after a semicolon
    // is refused at its first word, at 22, so the drop never runs.
    const Error errors[] = {
        {"select nosuch from items", -217, 8},
        {"select * from nosuch", -206, 15},
        {"select id fro items", -201, 15},
        {"select id from items where name = 'x' and", -201, 39},
        {"insert into items values (1, 'again', 1)", 0, 0},  // prepares; fails at execute
        {"selec id from items", -201, 1},
        {"select * from otherdb:items", -329, 15},
        {"select * from items; drop table items", -201, 22},
        {"create table bad (a integr)", -201, 21},
    };
    for (const Error& k : errors) {
        SCOPED_TRACE(k.sql);
        std::int64_t sqlcode = 0, position = 0;
        Described d = c.prepare(k.sql, &sqlcode, &position);
        EXPECT_EQ(sqlcode, k.sqlcode);
        EXPECT_EQ(position, k.position);
        // Of these statements the insert alone prepares. Id 1 is taken, so it fails at execution.
        if (d.id) {
            EXPECT_EQ(sqlcodeOf(c.execute(d.id)), -239);  // a duplicate key
        }
    }
    std::int64_t sqlcode = 0, position = 0;
    // 300 characters exceed the default literalLimit of 256.
    c.prepare("select id from items where name = '" + std::string(300, 'x') + "'", &sqlcode, &position);
    EXPECT_EQ(sqlcode, -280);  // the driver retries with the literal as a parameter
    EXPECT_EQ(position, 35);  // the opening quote
    // The column is varchar(20); a longer value is refused and not cut.
    EXPECT_EQ(sqlcodeOf(c.immediate("insert into items (name) values ('a name that is longer than twenty')")), -1207);
    EXPECT_EQ(sqlcodeOf(c.immediate("create table items (a integer)")), -310);
}

TEST(EngineStatements, UpdatesTheRowAForUpdateCursorStandsOn)
{
    Server s;
    SqlClient c(s.server.port());
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(sqlcodeOf(c.immediate("create table stock (id integer, qty integer)")), 0);
    // One statement inserts all three rows, so the count covers an INSERT fed by a SELECT.
    ASSERT_EQ(rowsOf(c.immediate("insert into stock select 1, 10 union all select 2, 20 union all select 3, 30")), 3);
    // The table is named with an owner here and without one in the update below; both must mean
    // the same table.
    Described cursor = c.prepare("select id, qty from informix.stock order by id for update");
    ASSERT_EQ(sqlcodeOf(c.open(cursor.id, "cur1", false)), 0);
    // The cursor was opened as cur1 and is named CUR1 here, so the lookup has to ignore case. The
    // quoted "qty" has to be taken as a column although this login did not ask for delimited
    // identifiers.
    Described positioned = c.prepare("update stock set \"qty\" = 0 where current of CUR1");
    ASSERT_NE(positioned.id, 0);
    std::vector<Element> r = c.fetch(cursor.id);
    // If the server sent rows ahead, its cursor would stand beyond the row the client is looking
    // at, and the positioned update would hit the wrong one.
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kTuple, kEnd}));  // one row per fetch
    r = c.fetch(cursor.id);
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kTuple, kEnd}));
    EXPECT_EQ(rowsOf(c.execute(positioned.id)), 1);
    // Two fetches leave the cursor on id 2, so the middle quantity alone becomes 0.
    std::vector<Bytes> rows = c.rows("select qty from stock order by id");
    EXPECT_EQ(rows, (std::vector<Bytes>{{0, 0, 0, 10}, {0, 0, 0, 0}, {0, 0, 0, 30}}));
}

TEST(EngineCatalog, AnswersTheConnectAndDescribePaths)
{
    // mkdtemp() writes the chosen name over the X characters, so this must be a writable array; it
    // then serves as the folder's path.
    char pattern[] = "/tmp/tsdataXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    IfxTestServer::Options options;
    options.dataDir = pattern;
    {
        // The server lives in this block so that its destructor has stopped it before the second
        // server opens the same folder.
        Server s(options);
        SqlClient c(s.server.port());
        ASSERT_TRUE(c.ok());
        ASSERT_EQ(sqlcodeOf(c.immediate("create table parts (id serial not null primary key, name char(4), "
                                        "price decimal(6,2))")),
                  0);
        ASSERT_EQ(sqlcodeOf(c.immediate("create unique index parts_name on parts (name desc)")), 0);
        ASSERT_EQ(sqlcodeOf(c.immediate("create view cheap as select name, price from parts where price < 10")), 0);
        // The name is padded to 128 characters, 9 of text and 119 blanks, and the table id follows
        // as four bytes.
        EXPECT_EQ(c.rows("select tabname, tabid from informix.systables where tabid = 1"),
                  (std::vector<Bytes>{cat(cat(chars("systables"), Bytes(119, ' ')), {0, 0, 0, 1})}));
        // Each row is two 16-bit numbers. For id, 01 06 is type 6 plus 256 for NOT NULL, with
        // length 4; for price, 06 02 is the packed precision and scale of decimal(6,2).
        EXPECT_EQ(c.rows("select c.coltype, c.collength from informix.syscolumns c, informix.systables t "
                         "where c.tabid = t.tabid and t.tabname = 'parts' order by c.colno"),
                  (std::vector<Bytes>{{1, 6, 0, 4}, {0, 0, 0, 4}, {0, 5, 6, 2}}));
        EXPECT_EQ(c.rows("select tabtype from informix.systables where tabname = 'cheap'"),
                  (std::vector<Bytes>{{'V'}}));
        // name is the table's second column and the index is descending, so part1 is -2, in bytes
        // FF FE.
        EXPECT_EQ(c.rows("select idxtype, part1 from informix.sysindexes where idxname = 'parts_name'"),
                  (std::vector<Bytes>{{'U', 0xFF, 0xFE}}));
        // The column probe the driver runs, and the view's columns typed from its table.
        Described probe = c.prepare("select price from parts where 0=1");
        ASSERT_EQ(probe.columns.size(), 1u);
        EXPECT_EQ(probe.columns[0].typeWord, 5);
        EXPECT_EQ(probe.columns[0].length, 0x602);
        std::int64_t sqlcode = 0;
        c.prepare("select nosuch from parts where 0=1", &sqlcode);
        EXPECT_EQ(sqlcode, -217);
        Described view = c.prepare("select * from cheap");
        ASSERT_EQ(view.columns.size(), 2u);
        EXPECT_EQ(view.columns[0].typeWord, 0);
        EXPECT_EQ(view.columns[1].typeWord, 5);
        // The serial column assigns id 1, the parent row the orders below refer to.
        EXPECT_EQ(rowsOf(c.immediate("insert into parts (name, price) values ('bolt', 1.5)")), 1);
        ASSERT_EQ(sqlcodeOf(c.immediate("create table orders (id integer primary key constraint pk_orders, "
                                        "part integer references parts (id) on delete cascade, "
                                        "qty smallint check (qty > 0) constraint ck_qty) lock mode row")),
                  0);
        // The three failing inserts use order id 1 as well. The valid insert after them shows that
        // none left a row behind, and its repetition then hits the primary key.
        EXPECT_EQ(sqlcodeOf(c.immediate("insert into orders values (1, 99, 1)")), -691);
        EXPECT_EQ(sqlcodeOf(c.immediate("insert into orders values (1, 1, 0)")), -530);
        // 40000 is above 32767, the largest smallint.
        EXPECT_EQ(sqlcodeOf(c.immediate("insert into orders values (1, 1, 40000)")), -1226);
        EXPECT_EQ(rowsOf(c.immediate("insert into orders values (1, 1, 2)")), 1);
        EXPECT_EQ(sqlcodeOf(c.immediate("insert into orders values (1, 1, 2)")), -239);
    }
    {
        // The same folder serves the table again, and sysmaster lists every database's locale.
        Server s(options);
        SqlClient c(s.server.port());
        EXPECT_EQ(c.rows("select name from parts"), (std::vector<Bytes>{chars("bolt")}));
        SqlClient master(s.server.port(), LoginOptions{.database = "sysmaster"});
        // The locale name has 10 characters and comes padded with 22 blanks to a width of 32.
        EXPECT_EQ(master.rows("select dbs_collate from sysdbslocale where dbs_dbsname = 'utf8db'"),
                  (std::vector<Bytes>{cat(chars("en_US.utf8"), Bytes(22, ' '))}));
    }
    // Both servers are gone by now, so no database file in the folder is still in use.
    std::filesystem::remove_all(pattern);
}

TEST(EngineCatalog, KeepsKeyColumnsNotNullAndTheDeclaredLvarcharLength)
{
    IfxTestServer server{IfxTestServer::Options{}};
    ASSERT_TRUE(server.start()) << server.lastError();
    SqlClient c(server.port());
    ASSERT_TRUE(c.ok());
    // The key names b before a and neither column is declared NOT NULL, so the flag checked below
    // can only come from the key.
    ASSERT_EQ(sqlcodeOf(c.immediate("create table keyed (a char(4), b integer, n integer, l lvarchar(1000), "
                                    "m lvarchar, primary key (b, a))")),
              0);
    ASSERT_EQ(sqlcodeOf(c.immediate("create view keyed_v as select l from keyed")), 0);
    // A key's columns carry the NOT NULL flag (256) as a real server's catalog does; an LVARCHAR its
    // declared length (2048 without one), while its values are described with the longest.
    EXPECT_EQ(rowTexts(c,
                       "select c.colname, c.coltype, c.collength from informix.syscolumns c, informix.systables t "
                       "where c.tabid = t.tabid and t.tabname in ('keyed', 'keyed_v') order by t.tabid, c.colno"),
              (std::vector<std::vector<std::string>>{{"a", "256", "4"},
                                                     {"b", "258", "4"},
                                                     {"n", "2", "4"},
                                                     {"l", "40", "1000"},
                                                     {"m", "40", "2048"},
                                                     {"l", "40", "1000"}}));
    Described probe = c.prepare("select a, l from keyed");
    ASSERT_EQ(probe.columns.size(), 2u);
    // The flag reaches the description of a query too: 0x100 is type 0 with NOT NULL.
    EXPECT_EQ(probe.columns[0].typeWord, 0x100);
    EXPECT_EQ(probe.columns[1].length, 32739);
    // And the table refuses a NULL key.
    EXPECT_EQ(sqlcodeOf(c.immediate("insert into keyed (b) values (1)")), -391);
    EXPECT_EQ(rowsOf(c.immediate("insert into keyed (a, b) values ('x', 1)")), 1);
}

TEST(EngineCatalog, DescribesADelimitedNameAsItIsStored)
{
    IfxTestServer server{IfxTestServer::Options{}};
    ASSERT_TRUE(server.start()) << server.lastError();
    // With this login option double quotes enclose names; under the default login a quoted word in
    // a select list is a string, as a later test checks.
    SqlClient c(server.port(), LoginOptions{.delimitedIdentifiers = true});
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(sqlcodeOf(c.immediate("create table \"Mixed\" (\"Col A\" integer, b char(2))")), 0);
    ASSERT_EQ(sqlcodeOf(c.immediate("create synonym \"Syn\" for \"Mixed\"")), 0);
    // Through the table and its synonym alike: the column keeps its case and its type.
    for (const char* sql :
         {"select * from \"Mixed\"", "select * from \"informix\".\"Syn\"", "select B from \"Mixed\""}) {
        SCOPED_TRACE(sql);
        Described d = c.prepare(sql);
        ASSERT_FALSE(d.columns.empty());
        EXPECT_EQ(d.columns.back().name, "b");
        // The two star queries return both columns; the third returns b alone and skips this
        // check.
        if (d.columns.size() == 2) {
            EXPECT_EQ(d.columns[0].name, "Col A");
            EXPECT_EQ(d.columns[0].typeWord, 2);
        }
        EXPECT_EQ(d.columns.back().typeWord, 0);
    }
}

TEST(EngineStatements, CancelsASlowQueryAndKeepsAnsiTransactions)
{
    Server s;
    SqlClient c(s.server.port());
    ASSERT_TRUE(c.ok());
    // The query sleeps for 5000 ms, long enough for the cancel to arrive while it runs.
    Described slow = c.prepare("select ifx_test_sleep(5000)::integer from informix.systables where tabid = 1");
    ASSERT_NE(slow.id, 0);
    auto started = std::chrono::steady_clock::now();
    // Sent raw because the client's execute calls would wait for the reply, and the cancel has to
    // go out first.
    ASSERT_TRUE(c.raw().send(Msg().u16(4).u16(slow.id).u16(6).u16(12).bytes()));
    // Gives the server time to get into the query before the cancel byte arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(c.raw().sendOutOfBand());
    std::vector<Element> r;
    // A cancelled request still gets its one reply; it must be read, or the next request would
    // take it for its own.
    ASSERT_TRUE(c.raw().reply(r));
    EXPECT_EQ(sqlcodeOf(r), -213);
    // Well below the 5 seconds of the sleep, so passing proves the query was cut short and did not
    // just finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // The connection has to stay usable after a cancel, with no leftover bytes ahead of this
    // answer.
    EXPECT_EQ(c.rows("select tabid from informix.systables where tabid = 1"), (std::vector<Bytes>{{0, 0, 0, 1}}));

    // An ANSI database: the transaction is always open, and an UPDATE that finds no row says so.
    SqlClient a(s.server.port(), LoginOptions{.database = "ansidb"});
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(sqlcodeOf(a.immediate("create table t (x integer)")), 0);
    EXPECT_EQ(sqlcodeOf(a.immediate("update t set x = 1")), 100);
    // Two commits in a row without a BEGIN both succeed, which needs a transaction to be open
    // again straight after the first. They also make the new table permanent.
    EXPECT_EQ(sqlcodeOf(a.commit()), 0);
    EXPECT_EQ(sqlcodeOf(a.commit()), 0);
    EXPECT_EQ(rowsOf(a.immediate("insert into t values (1)")), 1);
    // This request undoes the insert, as the empty result below shows. The table was committed
    // earlier, so the query finds it and returns no rows.
    EXPECT_EQ(sqlcodeOf(a.request(Msg().u16(20).u16(0).u16(12).bytes())), 0);
    EXPECT_EQ(a.rows("select x from t"), std::vector<Bytes>{});
}

TEST(EngineRewrites, RunsTheInformixSqlTheDriverSends)
{
    Server s;
    SqlClient c(s.server.port());
    ASSERT_TRUE(c.ok());
    // The table has an owner, and the queries below name it bare, with the owner, and with
    // database and owner.
    ASSERT_EQ(sqlcodeOf(c.immediate("create table owner1.names (id smallint, name char(6), born date)")), 0);
    ASSERT_EQ(rowsOf(c.immediate("insert into names values (1, 'anna', '03/15/1999')")), 1);
    ASSERT_EQ(rowsOf(c.immediate("insert into \"owner1\".names values (2, 'bert', today)")), 1);
    struct Case {
        const char* sql;
        std::vector<Bytes> rows;
    };
    // Ids are smallint, so a row holding one id is two big-endian bytes.
    const Bytes one = {0, 1}, two = {0, 2};
    // Each entry relies on Informix syntax or meaning: MATCHES patterns, :: casts, TODAY, OUTER.
    // '[ab]nna' fits anna, so NOT MATCHES leaves bert. Quoted text is a string here and comes back
    // with its length byte, 6. OUTER keeps both names even without a partner, so the count is 2.
    // The cast 7::decimal(3,1) gives C1 7 0, with the unused pair as zero.
    const Case cases[] = {
        {"select id from names where name matches 'a*'", {one}},
        {"select id from names where name not matches '[ab]nna'", {two}},
        {"select id from testdb:owner1.names where id = 1::smallint", {one}},
        {"select names.id from names where born = '03/15/1999'", {one}},
        {"select id from names where born = today", {two}},
        {"select id from names where born < datetime(2000-01-01) year to day", {one}},
        {"select \"quoted\" from names where id = 1", {cat({6}, chars("quoted"))}},
        {"select user from informix.systables where tabid = 1", {cat({8}, chars("informix"))}},
        {"select informix.systables.tabid from \"informix\".systables where tabid = 1", {{0, 0, 0, 1}}},
        {"select rowid from names where rowid = 2", {{0, 0, 0, 2}}},
        {"select count(*) from names, outer informix.systables where names.id = informix.systables.tabid",
         {{0, 0, 0, 2}}},
        {"select 7::decimal(3,1) from names where id = 1", {{0xC1, 7, 0}}},
        {"select born from names where id = 1", {{0, 0, 0x8D, 0x89}}},  // 1999-03-15 is day 36233
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        std::int64_t sqlcode = 0;
        // Prepared once just for its sqlcode, so a refused rewrite shows its error, and released
        // before the query is run for its rows.
        c.release(c.prepare(k.sql, &sqlcode).id);
        EXPECT_EQ(sqlcode, 0);
        EXPECT_EQ(c.rows(k.sql), k.rows);
    }
    Described today = c.prepare("select today, current year to minute from names");
    ASSERT_EQ(today.columns.size(), 2u);
    EXPECT_EQ(today.columns[0].typeWord, 7);
    EXPECT_EQ(today.columns[1].typeWord, 10);
    // Year to minute has 12 digits, 0xC in the high byte; the low byte names the first and last
    // field, 0 and 8.
    EXPECT_EQ(today.columns[1].length, 0xC08);

    // Fetch by key: the row-id query reopened with the key as its value, a result-types element
    // (read and ignored) before the fetch, then the close.
    Described byKey = c.prepare("select id, name from names where rowid = ?");
    ASSERT_NE(byKey.id, 0);
    // The 32-bit 2 is the bound row id. Opening alone brings no row, so the reply is just the end
    // element.
    EXPECT_EQ(codes(c.request(
                  Msg().u16(4).u16(byKey.id).u16(5).u16(1).u16(2).u16(0).u16(0x0A00).u32(2).u16(6).u16(12).bytes())),
              (std::vector<std::uint16_t>{kEnd}));
    std::vector<Element> r = c.request(Msg()
                                           .u16(4)
                                           .u16(byKey.id)
                                           .u16(100)
                                           .u16(1)
                                           .u16(2)
                                           .u16(1)
                                           .u32(2)
                                           .u16(0)
                                           .u32(6)
                                           .u16(9)
                                           .u16(100)
                                           .u16(0)
                                           .u16(12)
                                           .bytes());
    // A row id matches one row at most, so the end of the cursor comes in the same reply as the
    // tuple.
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kTuple, kDone, kDoneExtra, kEnd}));
    // The id takes two bytes as a smallint, and the name is padded to the six characters of its
    // column.
    EXPECT_EQ(r[0].data, cat({0, 2}, chars("bert  ")));
    EXPECT_EQ(codes(c.close(byKey.id)), (std::vector<std::uint16_t>{kEnd}));
}
