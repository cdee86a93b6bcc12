// testserver/tests/privileges_test.cpp
//
// GRANT and REVOKE in systabauth, syscolauth and sysusers with the letters a real server keeps
// (upper case grantable, "*" for column privileges, PUBLIC's defaults in a database that is not
// ANSI), the driver's ShowAllTables=0 query over them, and synonyms: their catalog rows, their
// resolution in queries and DML, and their end with their table.
#include <gtest/gtest.h>

#include <string>

#include "tsfixture.h"

using namespace tstest;

namespace {

using Fixture = ServerFixture;

// Ordering by grantee and then grantor fixes the row order when one grantee has two grantors: for
// joe, the row from ann comes before the one from informix.
const char* kAuth = "select grantor, grantee, tabauth from informix.systabauth a, informix.systables t "
                    "where a.tabid = t.tabid and t.tabname = 't' order by grantee, grantor";
// There is no filter on the table, so a column privilege left anywhere in the database shows up
// here.
const char* kColumnAuth = "select grantor, grantee, colno, colauth from informix.syscolauth order by grantee, colno, "
                          "grantor";

}  // namespace

// The steps share one fixture and build on each other: every expectation holds the state left by
// all the statements before it, so a step cannot be moved or removed without changing those after
// it.
TEST(EnginePrivileges, GrantAndRevokeKeepTheLettersARealServerKeeps)
{
    Fixture f;
    ASSERT_EQ(f.run("create table t (a integer, b integer)"), 0);
    // Creating the table is enough to write this row. It lacks the last two letters, a and r,
    // which appear below once ann is granted all privileges.
    EXPECT_EQ(f.rows(kAuth), (Rows{{"informix", "public", "su-idx--"}})) << "PUBLIC's defaults";

    // Both lists are the complete result of their query after the statement, so a row that should
    // have gone is caught as well as one that is missing.
    struct Step {
        const char* sql;
        Rows auth, columnAuth;
    };
    const Step steps[] = {
        {"grant select, update (b) on t to joe",
         {{"informix", "joe", "s-*-----"}, {"informix", "public", "su-idx--"}},
         {{"informix", "joe", "2", "-u-"}}},
        {"grant insert, delete on t to joe, ann with grant option",
         {{"informix", "ann", "---ID---"}, {"informix", "joe", "s-*ID---"}, {"informix", "public", "su-idx--"}},
         {{"informix", "joe", "2", "-u-"}}},
        {"grant all privileges on t to ann",
         {{"informix", "ann", "su-IDxar"}, {"informix", "joe", "s-*ID---"}, {"informix", "public", "su-idx--"}},
         {{"informix", "joe", "2", "-u-"}}},
        {"grant references (a, b) on t to joe as ann",
         {{"informix", "ann", "su-IDxar"},
          {"ann", "joe", "--*-----"},
          {"informix", "joe", "s-*ID---"},
          {"informix", "public", "su-idx--"}},
         {{"ann", "joe", "1", "--r"}, {"ann", "joe", "2", "--r"}, {"informix", "joe", "2", "-u-"}}},
        {"revoke update, references on t from joe",
         {{"informix", "ann", "su-IDxar"}, {"informix", "joe", "s--ID---"}, {"informix", "public", "su-idx--"}},
         {}},
        {"revoke all on t from public", {{"informix", "ann", "su-IDxar"}, {"informix", "joe", "s--ID---"}}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sql);
        // A failed statement stops the test, since the later states assume it took effect.
        ASSERT_EQ(f.run(s.sql), 0);
        EXPECT_EQ(f.rows(kAuth), s.auth);
        EXPECT_EQ(f.rows(kColumnAuth), s.columnAuth);
    }

    ASSERT_EQ(f.run("grant resource to joe"), 0);
    EXPECT_EQ(f.rows("select username, usertype from informix.sysusers"), (Rows{{"joe", "R"}}));
    ASSERT_EQ(f.run("revoke resource from joe"), 0);
    EXPECT_TRUE(f.rows("select username from informix.sysusers").empty());

    struct Refused {
        const char* sql;
        std::int64_t sqlcode;
    };
    // An unknown table gives -206 and an unknown column -217. The other three are syntax errors,
    // -201: a column list on revoke, a column list on insert, and a privilege word that is not
    // accepted for a table.
    for (const Refused& r :
         {Refused{"grant select on nosuch to joe", -206}, Refused{"grant select (zz) on t to joe", -217},
          Refused{"revoke select (a) on t from joe", -201}, Refused{"grant insert (a) on t to joe", -201},
          Refused{"grant rule on t to joe", -201}}) {
        SCOPED_TRACE(r.sql);
        EXPECT_EQ(f.run(r.sql), r.sqlcode);
    }

    // The driver's table query under ShowAllTables=0 for user joe: joe's own tables, public
    // synonyms and tables joe or PUBLIC may select from.
    ASSERT_EQ(f.run("create table hidden (x integer)"), 0);
    // User tables are numbered from 100 in order of creation: t is 100, hidden 101 and open 102,
    // the tabid expected below.
    ASSERT_EQ(f.run("create table open (x integer)"), 0);
    ASSERT_EQ(f.run("revoke all on hidden from public"), 0);
    // PUBLIC lost its row for t in the last step above, so this removes joe's remaining way to it.
    // Ann can still select from t, but the query does not ask about her.
    ASSERT_EQ(f.run("revoke all on t from joe"), 0);
    // The pattern [Ss]* tests the first letter of tabauth, so select counts whether or not it is
    // grantable. Only open passes, through PUBLIC's default row.
    EXPECT_EQ(f.rows("select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T','V','S','P') "
                     "and (owner = 'joe' or tabtype = 'S' or exists (select 1 from informix.systabauth where "
                     "informix.systables.tabid=informix.systabauth.tabid and grantee in ('public','joe') and "
                     "tabauth matches '[Ss]*')) and tabname like '%' order by tabname"),
              (Rows{{"informix", "open", "T", "102"}}));
    // An ANSI database grants PUBLIC nothing.
    SqlClient ansi(f.server.port(), LoginOptions{.database = "ansidb"});
    ASSERT_EQ(sqlcodeOf(ansi.immediate("create table t (a integer)")), 0);
    EXPECT_TRUE(rowTexts(ansi, kAuth).empty());
}

// Uses three synonyms of one table in turn, so a change made through one name has to be visible
// through the others.
TEST(EnginePrivileges, SynonymsStandForTheirTableInTheCatalogAndInStatements)
{
    Fixture f;
    ASSERT_EQ(f.run("create table t (a integer, b char(2))"), 0);
    ASSERT_EQ(f.run("create public synonym s1 for t"), 0);
    ASSERT_EQ(f.run("create private synonym s2 for informix.t"), 0);
    ASSERT_EQ(f.run("create synonym s3 for s1"), 0);  // public by default here; stands for t
    // In syssyntable tabid is the synonym and btabid its table. The row for s3 names t and not s1,
    // so no chain of synonyms is stored.
    EXPECT_EQ(f.rows("select s.tabname, s.tabtype, b.tabname from informix.systables s, informix.syssyntable y, "
                     "informix.systables b where y.tabid = s.tabid and b.tabid = y.btabid order by 1"),
              (Rows{{"s1", "P", "t"}, {"s2", "S", "t"}, {"s3", "P", "t"}}));

    Described all = f.client->prepare("select * from s1");
    ASSERT_EQ(all.columns.size(), 2u);
    EXPECT_EQ(all.columns[0].typeWord, 2);
    EXPECT_EQ(all.columns[1].typeWord, 0);
    EXPECT_EQ(f.run("insert into s1 values (1, 'x')"), 0);
    // The synonym also works as a column qualifier within the statement that names it.
    EXPECT_EQ(f.run("update s2 set b = 'y' where s2.a = 1"), 0);
    EXPECT_EQ(f.rows("select s3.a, b from s3 where a = 1"), (Rows{{"1", "y"}}));
    // Here the synonym, under an alias, is joined with its own table: one table in two roles,
    // matching its single row with itself.
    EXPECT_EQ(f.rows("select x.a from s2 x, t where x.a = t.a"), (Rows{{"1"}}));
    EXPECT_EQ(f.rows("select rowid from s2"), (Rows{{"1"}})) << "a synonym of a table has row ids";
    ASSERT_EQ(f.run("create view v as select a from s1"), 0);
    std::int64_t sqlcode = 0;
    f.client->prepare("select rowid from v", &sqlcode);
    EXPECT_NE(sqlcode, 0) << "a view has none";
    EXPECT_EQ(f.run("delete from s1 where a = 1"), 0);
    EXPECT_TRUE(f.rows("select a from t").empty());

    // Synonyms share the name space of tables, so a name in use is refused with the code for an
    // existing table.
    EXPECT_EQ(f.run("create synonym s1 for t"), -310);
    EXPECT_EQ(f.run("create synonym s4 for nosuch"), -206);
    EXPECT_EQ(f.run("drop synonym nosuch"), -206);
    ASSERT_EQ(f.run("drop synonym s2"), 0);
    // Dropping s2 removes one row and leaves those of s1 and s3.
    EXPECT_EQ(f.rows("select count(*) from informix.syssyntable"), (Rows{{"2"}}));
    // The view goes first, so the check on systables after the table is dropped is about the
    // synonyms alone.
    ASSERT_EQ(f.run("drop view v"), 0);
    ASSERT_EQ(f.run("drop table t"), 0);
    EXPECT_TRUE(f.rows("select tabname from informix.systables where tabid >= 100").empty()) << "synonyms go too";
    EXPECT_TRUE(f.rows("select tabid from informix.syssyntable").empty());

    SqlClient ansi(f.server.port(), LoginOptions{.database = "ansidb"});
    ASSERT_EQ(sqlcodeOf(ansi.immediate("create table t (a integer)")), 0);
    ASSERT_EQ(sqlcodeOf(ansi.immediate("create synonym s for t")), 0);
    // With neither public nor private given, the kind depends on the database: "S", private, in
    // this ANSI one, where s3 above became "P".
    EXPECT_EQ(rowTexts(ansi, "select tabtype from informix.systables where tabname = 's'"), (Rows{{"S"}}));
}
