// testserver/tests/references_test.cpp
//
// REFERENCES constraints in the system catalog as a real server keeps them: an 'R' row in
// sysconstraints with an index of its own in sysindexes and a sysreferences row naming the key
// it refers to, so the driver's foreign-key query finds every column pair; and the refusals of a
// reference to nothing.
#include <gtest/gtest.h>

#include <string>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

// The driver's foreign-key query for a foreign-key table, as it sends it to a version 9 server.
std::string foreignKeysOf(const std::string& table)
{
    std::string parts, joins;
    for (int k = 1; k <= 16; ++k) {
        std::string n = std::to_string(k);
        parts += ", i1.part" + n;
        joins += std::string(k == 1 ? "" : "OR ") + "(cl2.colno = i2.part" + n + " AND cl1.colno = i1.part" + n + ") ";
    }
    std::string quoted = "'" + table + "'";
    return "SELECT t1.owner, t1.tabname, cl1.colname, t2.owner, t2.tabname, cl2.colname, r1.updrule, r1.delrule, "
           "sc2.constrname, sc1.constrname, r1.constrid, r1.primary, cl1.colno" +
        parts +
        " FROM informix.sysreferences r1,informix.sysconstraints c1, informix.systables t1, informix.sysconstraints "
        "sc1, informix.sysindexes i1, informix.syscolumns cl1, informix.sysreferences r2, informix.sysconstraints "
        "c2, informix.systables t2, informix.sysconstraints sc2, informix.sysindexes i2, informix.syscolumns cl2 "
        "WHERE i1.idxname = sc1.idxname AND (" +
        joins +
        ") AND cl1.tabid = t1.tabid AND r1.constrid = c1.constrid AND  (t1.tabid = r1.ptabid) AND (sc1.constrid = "
        "r1.constrid OR sc1.constrid = r1.primary) AND (t1.tabid = sc1.tabid) AND c1.tabid = (SELECT st1.tabid FROM "
        "informix.systables st1 WHERE st1.tabname = " +
        quoted +
        ") AND i2.idxname = sc2.idxname AND cl2.tabid = t2.tabid AND r2.constrid = c2.constrid AND (t2.tabname = " +
        quoted +
        ") AND (sc2.constrid = r2.constrid OR sc2.constrid = r2.primary) AND (t2.tabid = sc2.tabid) AND c2.tabid = "
        "(SELECT st2.tabid FROM informix.systables st2 WHERE st2.tabname = " +
        quoted + ") AND c1.constrid = c2.constrid  ORDER BY r1.constrid,  r1.primary, cl1.colno";
}

}  // namespace

TEST(EngineReferences, KeepTheirConstraintIndexAndKeyForTheForeignKeyQuery)
{
    IfxTestServer server{IfxTestServer::Options{}};
    ASSERT_TRUE(server.start()) << server.lastError();
    SqlClient c(server.port());
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(sqlcodeOf(c.immediate("create table parent (a integer, b integer, code char(4) unique, "
                                    "primary key (a, b) constraint pk_parent)")),
              0);
    ASSERT_EQ(sqlcodeOf(c.immediate("create table child (id integer primary key, pa integer, pb integer, "
                                    "pcode char(4) references parent (code) on delete cascade, "
                                    "foreign key (pa, pb) references parent constraint fk_parent)")),
              0);

    // One row per column pair, the constraint's rules and names, ordered by constraint and column.
    const std::vector<std::vector<std::string>> expected = {
        {"informix", "parent", "code", "informix", "child", "pcode", "R", "C", "r101_2", "u100_1"},
        {"informix", "parent", "a", "informix", "child", "pa", "R", "R", "fk_parent", "pk_parent"},
        {"informix", "parent", "b", "informix", "child", "pb", "R", "R", "fk_parent", "pk_parent"},
    };
    std::vector<std::vector<std::string>> rows = rowTexts(c, foreignKeysOf("child"));
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::vector<std::string>(rows[k].begin(), rows[k].begin() + 10), expected[k]);
    }
    // The reference's own index holds the referencing columns, in the referencing table.
    EXPECT_EQ(rowTexts(c,
                       "select i.idxtype, i.part1, i.part2 from informix.sysindexes i, informix.sysconstraints c "
                       "where c.idxname = i.idxname and c.constrname = 'fk_parent'"),
              (std::vector<std::vector<std::string>>{{"D", "2", "3"}}));

    // SQLite enforces what the catalog says.
    EXPECT_EQ(rowsOf(c.immediate("insert into parent values (1, 2, 'ab')")), 1);
    EXPECT_EQ(sqlcodeOf(c.immediate("insert into child values (1, 1, 3, null)")), -691);
    EXPECT_EQ(rowsOf(c.immediate("insert into child values (1, 1, 2, 'ab')")), 1);

    // A table may refer to its own primary key.
    ASSERT_EQ(sqlcodeOf(c.immediate("create table node (id integer primary key, up integer references node)")), 0);
    EXPECT_EQ(rowTexts(c,
                       "select r.ptabid, k.constrtype, k.tabid from informix.sysreferences r, "
                       "informix.sysconstraints k, informix.sysconstraints f, informix.systables t "
                       "where k.constrid = r.primary and f.constrid = r.constrid and f.tabid = t.tabid "
                       "and t.tabname = 'node'"),
              (std::vector<std::vector<std::string>>{{"102", "P", "102"}}));
    ASSERT_EQ(sqlcodeOf(c.immediate("drop table node")), 0);

    struct Refused {
        const char* sql;
        std::int64_t sqlcode;
    };
    for (const Refused& r : {Refused{"create table bad1 (x integer references parent (b))", -297},
                             Refused{"create table bad2 (x integer references nosuch)", -206},
                             Refused{"create table bad3 (x integer, foreign key (y) references parent)", -217}}) {
        SCOPED_TRACE(r.sql);
        EXPECT_EQ(sqlcodeOf(c.immediate(r.sql)), r.sqlcode);
        EXPECT_TRUE(rowTexts(c, "select tabname from informix.systables where tabname like 'bad%'").empty());
    }

    // Dropping the referencing table takes its references with it.
    ASSERT_EQ(sqlcodeOf(c.immediate("drop table child")), 0);
    EXPECT_TRUE(rowTexts(c, "select constrid from informix.sysreferences").empty());
    EXPECT_EQ(rowTexts(c, "select count(*) from informix.sysconstraints"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}
