// testserver/tests/procedures_test.cpp
//
// Stored procedures: CREATE PROCEDURE and CREATE FUNCTION in sysprocedures, their text in the
// 256-byte pieces of sysprocbody that the driver joins, PUBLIC's execute privilege in a database
// that is not ANSI, and DROP; the driver's SQLProcedures and SQLProcedureColumns queries over them.
#include <gtest/gtest.h>

#include <string>

#include "tsfixture.h"

using namespace tstest;

namespace {

using Fixture = ServerFixture;

// A header longer than one piece: the driver must join two rows to read it.
std::string longProcedure()
{
    // The text comes to 802 characters: 53 here, 690 for the twenty added parameters and 59 for
    // the ending. That makes three full pieces of 256 and a fourth of 34, with the header itself
    // running into the fourth.
    std::string text = "create procedure p1(a integer, b char(10) default 'x'";
    for (int k = 0; k < 20; ++k)
        text += ", parameter_number_" + std::to_string(k) + " decimal(10,2)";
    return text + ") returning integer, char(10);\n  return a, b;\nend procedure";
}

}  // namespace

// Creates three routines, reads them back through the driver's queries, then drops two and checks
// that their rows leave all three catalog tables. The order of creation matters, since later
// checks sort by procid.
TEST(EngineProcedures, CreateKeepsTheCatalogRowsTheDriverReads)
{
    Fixture f;
    const std::string p1 = longProcedure();
    ASSERT_EQ(f.run(p1), 0);
    ASSERT_EQ(f.run("create function f1(x date) returning date;\n  return x;\nend function;"), 0);
    ASSERT_EQ(f.run("create dba procedure p3()\n  return;\nend procedure document 'no parameters'"), 0);

    // The driver's SQLProcedures query for a user of a database that is not ANSI.
    EXPECT_EQ(f.rows("Select distinct owner, procname, numargs from informix.sysprocedures, informix.sysprocauth "
                     "where ( informix.sysprocedures.procid = informix.sysprocauth.procid and grantee in "
                     "('public','joe')) order by 1, 2"),
              (Rows{{"informix", "f1", "1"}, {"informix", "p1", "22"}, {"informix", "p3", "0"}}));
    // Its SQLProcedureColumns query: the pieces of each text, in order, joined back whole.
    Rows pieces = f.rows("select t1.procid,procname,owner,seqno,datakey,data from informix.sysprocedures t1,"
                         "informix.sysprocbody t2 where t1.procid=t2.procid and t2.datakey='T' and procname like "
                         "'p1' order by procid,seqno");
    // Rounds up to whole pieces: (802 + 255) / 256 = 4.
    ASSERT_EQ(pieces.size(), (p1.size() + 255) / 256);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k);
        // Pieces are numbered from 1, while k counts from 0.
        EXPECT_EQ(pieces[k][3], std::to_string(k + 1));
        EXPECT_EQ(pieces[k][4], "T");
        std::string piece = p1.substr(k * 256, 256);
        // A piece may end in a blank that belongs to the text. Reading cuts it together with the
        // padding, so the expected piece is cut the same way; a piece of blanks only would become
        // an empty string.
        EXPECT_EQ(pieces[k][5], piece.substr(0, piece.find_last_not_of(' ') + 1));  // CHAR(256): pads cut here
    }
    // In order of creation: p1 and p3 are procedures, f1 is a function.
    EXPECT_EQ(f.rows("select isproc from informix.sysprocedures order by procid"), (Rows{{"t"}, {"f"}, {"t"}}));
    // The same query naming the database: the select list's column stands for the bare name.
    EXPECT_EQ(f.rows("select testdb:informix.sysprocedures.procid,procname,owner,seqno,datakey,data from "
                     "testdb:informix.sysprocedures,testdb:informix.sysprocbody where "
                     "testdb:informix.sysprocedures.procid=testdb:informix.sysprocbody.procid and datakey='T' "
                     "and procname like 'p1' order by procid,seqno"),
              pieces);

    struct Refused {
        const char* sql;
        std::int64_t sqlcode;
    };
    // A second f1 is refused with -673 although its parameter has another type, so the name alone
    // decides here. A wrong closing keyword and a parameter without a type are found at creation,
    // unlike the faults inside a body in the loop test below.
    for (const Refused& r :
         {Refused{"create function f1(y integer) returning integer; return y; end function", -673},
          Refused{"create procedure p9(a integer) return; end function", -201},
          Refused{"create procedure p9(a) return; end procedure", -201}, Refused{"drop procedure nosuch", -674}}) {
        SCOPED_TRACE(r.sql);
        EXPECT_EQ(f.run(r.sql), r.sqlcode);
    }
    ASSERT_EQ(f.run("drop function f1"), 0);
    ASSERT_EQ(f.run("drop procedure p1(integer, char)"), 0);
    EXPECT_EQ(f.rows("select procname from informix.sysprocedures"), (Rows{{"p3"}}));
    // The one row left is the text of p3, which fits in a single piece; its DOCUMENT clause adds
    // no row of its own.
    EXPECT_EQ(f.rows("select count(*) from informix.sysprocbody"), (Rows{{"1"}}));
    EXPECT_EQ(f.rows("select count(*) from informix.sysprocauth"), (Rows{{"1"}}));

    SqlClient ansi(f.server.port(), LoginOptions{.database = "ansidb"});
    ASSERT_EQ(sqlcodeOf(ansi.immediate("create procedure q() return; end procedure")), 0);
    EXPECT_TRUE(rowTexts(ansi, "select procid from informix.sysprocauth").empty()) << "an ANSI database grants nothing";
}

// Creates every routine first and then calls them, so the results cover branches, loops, DML
// inside a body, several return values and errors raised during a call.
TEST(EngineProcedures, ExecuteRunsTheirStoredProcedureLanguage)
{
    Fixture f;
    ASSERT_EQ(f.run("create table log (n integer, note char(10))"), 0);
    ASSERT_EQ(f.run("create function grade(score integer) returning char(4);\n  define g char(4);\n"
                    "  if score >= 90 then let g = 'high';\n  elif score >= 50 then let g = 'mid';\n"
                    "  else let g = 'low';\n  end if;\n  return g;\nend function"),
              0);
    // RETURN WITH RESUME hands back a row and carries on after it. Called with 3, the loop gives
    // three rows and the plain RETURN at the end adds the row 0, 0.
    ASSERT_EQ(f.run("create procedure squares(n integer) returning integer, integer;\n  define i integer;\n"
                    "  for i = 1 to n\n    return i, i * i with resume;\n  end for;\n  return 0, 0;\nend procedure"),
              0);
    // The update sees the row inserted just before it and doubles it: note(4, 'four') inserts 4
    // and leaves 4 + 4 = 8.
    ASSERT_EQ(f.run("create procedure note(k integer, t char(10))\n  insert into log values (k, t);\n"
                    "  update log set n = n + k where note = t;\nend procedure"),
              0);
    // The LET assigns in pairs, a = 2 and b = 3, so the first RETURN gives 6 and the date of
    // February 3. Having no RESUME, it ends the function, and the second RETURN adds no row.
    ASSERT_EQ(f.run("create function pair() returning integer, date;\n  define a, b integer;\n"
                    "  let a, b = 2, 3;\n  return a * b, mdy(a, b, 2009);\n  return 0, today;\nend function"),
              0);
    // Creation succeeds because the month is only known at the call; 13 makes it fail there.
    ASSERT_EQ(f.run("create function broken(m integer) returning date;\n  return mdy(m, 1, 2009);\nend function"), 0);

    // Preparing the call already describes what it returns, taken from the RETURNING clause: one
    // CHAR of length 4.
    Described d = f.client->prepare("execute function grade(1)");
    ASSERT_EQ(d.columns.size(), 1u);
    EXPECT_EQ(d.columns[0].typeWord, 0);
    EXPECT_EQ(d.columns[0].length, 4);
    EXPECT_EQ(f.rows("execute function grade(95)"), (Rows{{"high"}}));
    // EXECUTE PROCEDURE also accepts a routine made with CREATE FUNCTION.
    EXPECT_EQ(f.rows("execute procedure grade(60)"), (Rows{{"mid"}}));
    // This path returns raw bytes, so the padding of char(4) is visible: "low" comes with one
    // blank.
    EXPECT_EQ(f.client->rows("execute function grade(?)", {bind::integer(10)}),
              (std::vector<Bytes>{{'l', 'o', 'w', ' '}}));
    EXPECT_EQ(f.rows("execute procedure squares(3)"), (Rows{{"1", "1"}, {"2", "4"}, {"3", "9"}, {"0", "0"}}));
    EXPECT_EQ(f.rows("execute function pair()"), (Rows{{"6", "39846"}}));  // 2009-02-03 is day 39846

    EXPECT_EQ(f.run("execute procedure note(4, 'four')"), 0);
    EXPECT_EQ(f.run("execute procedure note(1, 'one')"), 0);
    EXPECT_EQ(f.rows("select n, note from log order by n"), (Rows{{"2", "one"}, {"8", "four"}}));

    struct Refused {
        const char* sql;
        std::int64_t sqlcode;
    };
    // A wrong number of arguments gets the same -674 as an unknown name, while the invalid month
    // passes the lookup and fails with -1205.
    for (const Refused& r :
         {Refused{"execute procedure nosuch(1)", -674}, Refused{"execute procedure squares()", -674},
          Refused{"execute function grade(1, 2)", -674}, Refused{"execute function broken(13)", -1205}}) {
        SCOPED_TRACE(r.sql);
        std::int64_t code = 0;
        Described call = f.client->prepare(r.sql, &code);
        // The error may come from the prepare or only when the cursor is opened. The statement is
        // opened and released only if it was prepared, and whichever code results is compared.
        if (code == 0) {
            code = sqlcodeOf(f.client->open(call.id, "call", false));
            f.client->release(call.id);
        }
        EXPECT_EQ(code, r.sqlcode);
    }
}

// Checks how often the loops run and what they return, including a loop that never runs and one
// whose body inserts into the table it reads.
TEST(EngineProcedures, WhileAndForeachLoops)
{
    Fixture f;
    ASSERT_EQ(f.run("create table items (id integer, price integer)"), 0);
    ASSERT_EQ(f.run("insert into items values (1, 25)"), 0);
    ASSERT_EQ(f.run("insert into items values (2, 40)"), 0);
    // The null price keeps this row for the second FOREACH; the first leaves it out with id < 3.
    ASSERT_EQ(f.run("insert into items values (3, null)"), 0);
    ASSERT_EQ(f.run("create function halves(n integer) returning integer;\n  define k integer;\n  let k = n;\n"
                    "  while k > 1\n    let k = k / 2;\n    return k with resume;\n  end while;\nend function"),
              0);
    // The body changes the rows the query reads: FOREACH walks the rows it read first.
    ASSERT_EQ(f.run("create procedure priced(limit_ integer) returning integer, integer;\n"
                    "  define i integer;\n  define p integer;\n"
                    "  foreach c1 with hold for select id, price into i, p from items where id < 3 order by id\n"
                    "    insert into items values (i + 10, p);\n"
                    "    if p < limit_ then return i, p with resume; end if;\n"
                    "  end foreach;\n  foreach select id into i from items where price is null\n"
                    "    return i, 0 with resume;\n  end foreach;\nend procedure"),
              0);
    // Integer division drops the remainder: 20 gives 10, 5, 2 and 1, and then k > 1 is false.
    EXPECT_EQ(f.rows("execute function halves(20)"), (Rows{{"10"}, {"5"}, {"2"}, {"1"}}));
    // The loop is skipped and no RETURN follows it, so the call succeeds with no rows.
    EXPECT_EQ(f.rows("execute function halves(1)"), Rows{});
    // The first loop reads (1, 25) and (2, 40); 25 is below the limit of 30 and is returned, 40 is
    // not. The second loop adds id 3 with 0 for its missing price.
    EXPECT_EQ(f.rows("execute procedure priced(30)"), (Rows{{"1", "25"}, {"3", "0"}}));
    // Three original rows plus ids 11 and 12. The insert comes before the test of the limit, so id
    // 2 is copied too.
    EXPECT_EQ(f.rows("select count(*) from items"), (Rows{{"5"}}));

    struct Refused {
        const char* sql;
        std::int64_t sqlcode;
    };
    // The three faults are a WHILE closed by END FOR, a FOREACH query without INTO, and an INTO
    // naming a number instead of a variable.
    for (const Refused& r :
         {Refused{"create procedure w1() while 1 = 1 return; end for; end procedure", -201},
          Refused{"create procedure w2() define i integer; foreach select id from items return; end foreach; "
                  "end procedure",
                  -201},
          Refused{"create procedure w3() define i integer; foreach c for select id into 1 from items return; "
                  "end foreach; end procedure",
                  -201}}) {
        SCOPED_TRACE(r.sql);
        ASSERT_EQ(f.run(r.sql), 0) << "a routine's body is read when it is called";
        std::int64_t code = 0;
        // "create procedure " is 17 characters long, so the two from position 17 are the routine's
        // name, such as w1. A new case needs the same opening words and a two-character name.
        Described call = f.client->prepare("execute procedure " + std::string(r.sql).substr(17, 2) + "()", &code);
        if (code == 0) {
            code = sqlcodeOf(f.client->open(call.id, "call", false));
            f.client->release(call.id);
        }
        EXPECT_EQ(code, r.sqlcode);
    }
}
