// The XML record-set writer: both layouts against golden files checked line by line against the
// layout's templates; every document it writes is well-formed XML (xmllint), whatever the column
// names and values hold; a failed save, out of memory too, leaves neither a temporary file nor a
// changed target; the number forms and the name encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/xpst.h"
#include "foundation/zoerrorkind.h"
#include "resources/tzmessageids.h"
#include "scratch_tmpdir.h"
#include "support/diagnostics_capture.h"
#include "support/fault_loop.h"

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the "\r\n" line ends that the writer produces, so comparisons cover them too.
// A file that cannot be opened gives an empty string, not an error of its own.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so the next statement already sees its contents.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Needs xmllint on the path: a shell that cannot find it returns a nonzero status too, which reads
// here as a malformed document. The quotes keep a path with blanks in one argument.
bool wellFormed(const fs::path& path)
{
    const std::string command = "xmllint --noout '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
}

// A fresh directory for the files of one test.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "tzxpst-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }
    // The names in the directory, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no fixed order; the tests compare this list with
        // literal ones, so it has to be sorted.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

// A value of one column as the store takes it; `null` for NULL.
struct Value {
    // Either text or the raw memory of a C value in host byte order. It stays empty for NULL, so
    // only the flag tells NULL from an empty string.
    std::string bytes;
    bool null = false;
};
Value null() { return {"", true}; }
template <class T>
Value of(T v)
{
    // Copies the object's own bytes, so T must be trivially copyable and have exactly the width
    // the column type expects. That is why callers spell it out: of<std::int32_t>(42) gives four
    // bytes, of<std::uint16_t>(65535) two.
    return {std::string(reinterpret_cast<const char*>(&v), sizeof v), false};
}
Value text(std::string s) { return {std::move(s), false}; }

// Saves the rows through the interface functions: the result of the first call that fails, or 0.
int save(const std::string& file, int xmlType, const std::vector<XPstColumn>& columns,
         const std::vector<std::vector<Value>>& rows)
{
    XPstPersist* persister = nullptr;
    // A failed creation returns at once, without finish or abort; from here on, one of the two has
    // to end the persister.
    if (int rc = xpstCreatePersist(file.c_str(), xmlType, &persister); rc != 0)
        return rc;
    int rc = xpstSetColumns(persister, columns.data(), columns.size());
    XPstTempData* store = nullptr;
    if (rc == 0)
        rc = xpstCreateTempData(&store);
    // Values go in row by row and, within a row, column by column, with no mark between rows. Each
    // row must therefore hold one value for every column, in column order. Both loops stop at the
    // first failure because they test rc.
    for (std::size_t i = 0; rc == 0 && i < rows.size(); ++i)
        for (std::size_t k = 0; rc == 0 && k < rows[i].size(); ++k)
            rc = xpstAppendValue(store, rows[i][k].bytes.data(),
                                 rows[i][k].null ? -1 : std::int64_t(rows[i][k].bytes.size()));
    if (rc == 0)
        rc = xpstWriteRows(persister, store, rows.size());
    // Exactly one of the two calls ends the persister. The result of the abort is dropped, so the
    // caller gets the code of the step that failed first.
    if (rc == 0)
        rc = xpstFinish(persister);
    else
        xpstAbort(persister);
    // The store is freed after success and failure alike. It is still null when the columns were
    // refused, because it is created only after them.
    if (store)
        xpstFreeTempData(store);
    return rc;
}

// Precision, scale and the unsigned flag keep the defaults of XPstColumn; a test that needs them
// sets them on the result, as everyType does for AMOUNT and SMALL.
XPstColumn column(std::string name, std::int32_t type, std::uint64_t length = 0, bool nullable = true)
{
    XPstColumn c;
    c.name = std::move(name);
    c.sqlType = type;
    c.length = length;
    c.nullable = nullable ? 1 : 0;
    return c;
}

// Every schema element and value form, with the values of the layout's own examples.
std::vector<XPstColumn> everyType()
{
    XPstColumn amount = column("AMOUNT", kXPstDecimal);
    amount.precision = 8;
    amount.scale = 2;
    // The first row stores 65535 here, a value that a signed 16-bit column could not hold, so the
    // flag has to be respected on output.
    XPstColumn small = column("SMALL", kXPstSmallInt);
    small.isUnsigned = true;
    // The order is shared with everyTypeRows and the golden files, and the out-of-memory test
    // reaches MEMO by its index, 13. A column inserted in the middle means changing all of them.
    return {column("NAME", kXPstVarChar, 20), column("ID", kXPstInteger, 4, false),
            column("CODE", kXPstChar, 5),     amount,
            column("D", kXPstDouble, 8),      column("R", kXPstReal, 4),
            column("TS", kXPstTimestamp, 16), column("DAY", kXPstDate, 6),
            column("AT", kXPstTime, 6),       column("FLAG", kXPstBit, 1),
            column("BIG", kXPstBigInt, 8),    small,
            column("TINY", kXPstTinyInt, 1),  column("MEMO", kXPstLongVarChar, 2147483647),
            column("WIDE", kXPstWChar, 3),    column("B", kXPstBinary, 4),
            column("VB", kXPstVarBinary, 10), column("LB", kXPstLongVarBinary, 2147483647)};
}

std::vector<std::vector<Value>> everyTypeRows()
{
    const XPstTimestamp ts{2024, 3, 5, 6, 7, 8, 500000000};
    const XPstDate day{1999, 12, 31};
    const XPstTime at{23, 59, 1};
    // The first row fills every column; its last value is an empty string, not NULL.
    // -9007199254740993 is one beyond 2^53 in size, so a detour through double would change it.
    // The later rows mostly hold NULL and vary the double: 100, 1e20 and 1.5e-20. ID is never NULL
    // because its column forbids it.
    return {
        {text("Ann <A&B>"), of<std::int32_t>(42), text("ab"), text("-12.50"), of(0.5), of(3.14159274f), of(ts), of(day),
         of(at), of(std::uint8_t{1}), of<std::int64_t>(-9007199254740993), of<std::uint16_t>(65535),
         of<std::int8_t>(-128), text("it's \"quoted\""), text("\xC3\xA9t"), text("\x0A\xFF"), text("\x01\xAB"),
         text("")},
        {null(), of<std::int32_t>(-7), text("<"), null(), of(100.0), null(), null(), null(), null(),
         of(std::uint8_t{0}), null(), null(), null(), null(), null(), null(), null(), null()},
        {null(), of<std::int32_t>(0), null(), null(), of(1e20), null(), null(), null(), null(), null(), null(), null(),
         null(), null(), null(), null(), null(), null()},
        {null(), of<std::int32_t>(1), null(), null(), of(1.5e-20), null(), null(), null(), null(), null(), null(),
         null(), null(), null(), null(), null(), null(), null()},
    };
}

// Found through the path of this source file, so the source tree must still be reachable under
// that path when the tests run.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "xpst_golden";
}  // namespace

TEST(XPstWriter, BothLayoutsMatchTheirGoldenFiles)
{
    ScratchDir dir;
    DiagnosticsCapture diagnostics;
    ASSERT_EQ(save((dir / "rows.xml").string(), 1, everyType(), everyTypeRows()), 0) << diagnostics.lastText();
    // Comparing the whole directory also shows that no temporary file outlives a successful save,
    // and that layout 1 writes no separate schema.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"rows.xml"});
    EXPECT_EQ(readFile(dir / "rows.xml"), readFile(kGolden / "inline.xml"));
    EXPECT_TRUE(wellFormed(dir / "rows.xml"));
    // The second save starts from an empty directory, so what is read back afterwards cannot be
    // left over from layout 1.
    fs::remove(dir / "rows.xml");

    ASSERT_EQ(save((dir / "rows.xml").string(), 2, everyType(), everyTypeRows()), 0) << diagnostics.lastText();
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"rows.xml", "rows.xsd"}));
    EXPECT_EQ(readFile(dir / "rows.xml"), readFile(kGolden / "twofile.xml"));
    EXPECT_EQ(readFile(dir / "rows.xsd"), readFile(kGolden / "twofile.xsd"));
    EXPECT_TRUE(wellFormed(dir / "rows.xml"));
    EXPECT_TRUE(wellFormed(dir / "rows.xsd"));
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST(XPstWriter, AwkwardNamesAndValuesStayWellFormed)
{
    // An Informix expression column, a value with control characters, NULLs, and a value much
    // larger than any buffer on its way, in both layouts; the result set without rows too.
    const std::string big = [] {
        // Adds whole lines until the text reaches 102400 bytes. Each line holds "<&>", so the
        // escaped form is longer still.
        std::string s;
        for (int i = 0; s.size() < 100 * 1024; ++i)
            s += "line " + std::to_string(i) + " <&>\n";
        return s;
    }();
    // Each name breaks a different rule for element names: brackets and an asterisk, a blank with
    // quote and markup characters, a digit in front, and no characters at all.
    const std::vector<XPstColumn> columns = {column("(count(*))", kXPstInteger, 4, false),
                                             column("a b\"<&", kXPstVarChar, 40), column("1st", kXPstLongVarChar),
                                             column("", kXPstChar, 3)};
    // The explicit length of 24 is needed because the text contains a NUL byte; without it the
    // string would end after "nul".
    const std::vector<std::vector<Value>> rows = {
        {of<std::int32_t>(3), text(std::string("bell\x07 nul\x00 esc\x1B cr\r tab\t", 24)), text(big), null()},
        {of<std::int32_t>(4), null(), null(), text("x")}};
    for (int xmlType : {1, 2}) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << xmlType << (empty ? ", no rows" : ""));
            ScratchDir dir;
            DiagnosticsCapture diagnostics;
            // decltype(rows){} is an empty row set of the same type, so both branches of the
            // conditional agree. The columns are still passed, since the schema has to be written
            // without rows too.
            ASSERT_EQ(save((dir / "odd.name.xml").string(), xmlType, columns, empty ? decltype(rows){} : rows), 0)
                << diagnostics.lastText();
            for (const std::string& name : dir.names())
                EXPECT_TRUE(wellFormed(dir / name)) << name;
            const std::string data = readFile(dir / "odd.name.xml");
            // Layout 1 carries the schema inside the data file. For layout 2 the schema's name is
            // cut at the first dot, so odd.name.xml is accompanied by odd.xsd and not by
            // odd.name.xsd.
            const std::string schema = xmlType == 1 ? data : readFile(dir / "odd.xsd");
            // The schema names each element exactly as the records use it.
            EXPECT_NE(schema.find("name=\"_x0028_count_x0028__x002A__x0029__x0029_\""), std::string::npos);
            EXPECT_NE(schema.find("name=\"a_x0020_b_x0022__x003C__x0026_\""), std::string::npos);
            EXPECT_NE(schema.find("name=\"_x0031_st\""), std::string::npos);
            EXPECT_NE(schema.find("name=\"_\""), std::string::npos);
            if (empty) {
                EXPECT_EQ(data.find("<record>"), std::string::npos);
                continue;
            }
            EXPECT_NE(data.find("<_x0028_count_x0028__x002A__x0029__x0029_>3</"), std::string::npos);
            // XML 1.0 does not allow the bytes 07, 00 and 1B in any form, so each becomes U+FFFD,
            // EF BF BD in UTF-8. The carriage return is written as a reference because a parser
            // would turn a bare one into a line feed. The tab stays as it is.
            EXPECT_NE(data.find("bell\xEF\xBF\xBD nul\xEF\xBF\xBD esc\xEF\xBF\xBD cr&#13; tab\t<"), std::string::npos);
            std::string escaped;
            // The expected text comes from the writer's own escaping function, so this checks that
            // the large value arrives complete and in order, not the escaping rules themselves.
            appendXmlEscaped(escaped, big);
            EXPECT_NE(data.find(">" + escaped + "</_x0031_st>"), std::string::npos) << "the large value, whole";
            // The column is a CHAR of length 3, so "x" is padded with two blanks. Its empty name
            // has become "_".
            EXPECT_NE(data.find("<_>x  </_>"), std::string::npos);
        }
    }
}

TEST(XPstWriter, ANameWithoutExtensionKeepsItsName)
{
    ScratchDir dir;
    DiagnosticsCapture diagnostics;
    const std::vector<XPstColumn> columns = {column("ID", kXPstInteger, 4)};
    ASSERT_EQ(save((dir / "out").string(), 1, columns, {{of<std::int32_t>(1)}}), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
    // The location inside the document gets the extension .xml, while the file on disk keeps the
    // bare name it was given.
    EXPECT_NE(readFile(dir / "out")
                  .find("xsi:schemaLocation=\"http://www.norvane.com/namespaces/tarvelo/"
                        "xmlrecordset out.xml\">"),
              std::string::npos);
    fs::remove(dir / "out");
    ASSERT_EQ(save((dir / "out").string(), 2, columns, {{of<std::int32_t>(1)}}), 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out", "out.xsd"}));
}

TEST(XPstWriter, AFailedSaveLeavesNoTraceAndKeepsEarlierDiagnostics)
{
    const std::vector<XPstColumn> id = {column("ID", kXPstInteger, 4, false)};
    struct Case {
        const char* what;
        std::string target;  // within the directory
        int xmlType;
        std::vector<XPstColumn> columns;
        std::vector<std::vector<Value>> rows;
        int rc;
        // The messages the save itself adds, in the order they are posted; the earlier error is
        // put in front of them below.
        std::vector<std::uint32_t> messages;
    };
    // The cases fail at different stages: while a row is written, at the schema, at the layout
    // number, when the temporary file is named, and when the finished file is moved into place.
    // The first one fails only in its second row, after a good one.
    const std::vector<Case> cases = {
        {"NULL where none is allowed",
         "rows.xml",
         2,
         id,
         {{of<std::int32_t>(1)}, {null()}},
         1,
         {kMsgXmlNullInNotNull, kMsgXmlField}},
        {"a type without an XML form",
         "rows.xml",
         1,
         {column("SPAN", 101, 8)},
         {},
         1,
         {kMsgXmlSqlTypeNoForm, kMsgXmlSchemaColumn}},
        {"an XML type of 3", "rows.xml", 3, id, {}, 1, {kMsgXmlTypeRange}},
        {"a directory that does not exist", "missing/rows.xml", 1, id, {}, 1, {kMsgXmlNoTemporaryName}},
        {"a target that cannot be replaced", "taken", 1, id, {{of<std::int32_t>(1)}}, 1, {30042, kMsgXmlDataMove}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Both old files exist in every case, including those that save elsewhere, so the checks
        // at the end can show that neither was touched.
        writeFile(dir / "rows.xml", "old data");
        writeFile(dir / "rows.xsd", "old schema");
        // A directory already has the name used by the last case, and a file cannot replace a
        // directory.
        fs::create_directory(dir / "taken");
        const std::vector<std::string> before = dir.names();
        DiagnosticsCapture diagnostics;
        raiseError(kMsgXmlOutOfMemory);  // stands for a fetch error posted before the save
        EXPECT_EQ(save((dir / c.target).string(), c.xmlType, c.columns, c.rows), c.rc);
        // The error posted before the save must stay first and be neither lost nor moved. For the
        // XML type of 3 the list is kMsgXmlOutOfMemory, then kMsgXmlTypeRange.
        std::vector<std::uint32_t> expected = {kMsgXmlOutOfMemory};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(diagnostics.messageIds(), expected);
        EXPECT_EQ(dir.names(), before) << "no temporary file is left";
        EXPECT_EQ(readFile(dir / "rows.xml"), "old data");
        EXPECT_EQ(readFile(dir / "rows.xsd"), "old schema");
    }
}

TEST(XPstWriter, RunningOutOfMemoryLeavesNoTemporaryFile)
{
    ScratchTmpDir tmp;  // where the value stores spill
    // The target has a directory of its own, so its listing shows what the save leaves behind and
    // no spill files.
    ScratchDir dir;
    const std::string large(40000, 'v');  // more than a value store's page cache
    std::vector<std::vector<Value>> rows = everyTypeRows();
    // Index 13 is MEMO, which is NULL in this row of the shared data.
    rows[1][13] = text(large);
    bool failed = false;
    const std::uint64_t allocations = forEachAllocationFailure([&](ZoFaultRun& run) {
        // Created inside the body so that each run judges only its own messages.
        DiagnosticsCapture diagnostics;
        const int rc = save((dir / "rows.xml").string(), 2, everyType(), rows);
        // Comes directly after the save, so that the allocations made by the checks below are not
        // part of the run.
        run.stop();
        run.expectSuccessOr(rc == 0, diagnostics.list());
        // Collected over all runs: if no save had ever failed, the check for leftover files would
        // have proved nothing.
        failed |= rc != 0;
        const std::vector<std::string> saved = {"rows.xml", "rows.xsd"};
        // It is all or nothing: a save that fails between the two files must not leave one of them
        // behind.
        EXPECT_EQ(dir.names(), rc == 0 ? saved : std::vector<std::string>());
        // Gives the next run an empty directory. After a failed save there is nothing to delete,
        // and fs::remove then just returns false.
        fs::remove(dir / "rows.xml");
        fs::remove(dir / "rows.xsd");
    });
    EXPECT_TRUE(failed);
    EXPECT_GT(allocations, 5u) << "the writer, the store, its three stores and their caches";
}

TEST(XPstWriter, ASuccessfulSaveReplacesTheTarget)
{
    ScratchDir dir;
    writeFile(dir / "rows.xml", "old data");
    writeFile(dir / "rows.xsd", "old schema");
    DiagnosticsCapture diagnostics;
    ASSERT_EQ(save((dir / "rows.xml").string(), 2, {column("ID", kXPstInteger, 4)}, {{of<std::int32_t>(5)}}), 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"rows.xml", "rows.xsd"}));
    // The four raw bytes come out as decimal text, indented by eight blanks and ended by "\r\n".
    EXPECT_NE(readFile(dir / "rows.xml").find("        <ID>5</ID>\r\n"), std::string::npos);
    EXPECT_NE(readFile(dir / "rows.xsd").find("<schema targetNamespace="), std::string::npos);
}

TEST(XPstWriter, CallsOutOfOrderAreRefused)
{
    ScratchDir dir;
    DiagnosticsCapture diagnostics;
    XPstPersist* persister = nullptr;
    ASSERT_EQ(xpstCreatePersist((dir / "rows.xml").string().c_str(), 1, &persister), 0);
    XPstTempData* store = nullptr;
    ASSERT_EQ(xpstCreateTempData(&store), 0);
    // No columns have been set, so there is no schema yet. The result 2 marks a call at the wrong
    // time, while 1 below marks a bad argument.
    EXPECT_EQ(xpstWriteRows(persister, store, 0), 2);
    EXPECT_EQ(diagnostics.lastId(), kMsgXmlRowsBeforeSchema);
    // xpstCreatePersist has already opened the writer, so a second open is refused.
    EXPECT_EQ(persister->open("again.xml", 1), 2);
    EXPECT_EQ(diagnostics.lastId(), kMsgXmlWriterOpen);
    EXPECT_EQ(xpstSetColumns(persister, nullptr, 0), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgXmlArgumentMissing);
    // Only a length of -1 means NULL, as save passes it; a null pointer with a length of 3 is an
    // error.
    EXPECT_EQ(xpstAppendValue(store, nullptr, 3), 1);
    // The refused calls have not used up the persister or the store: both still have to be
    // released, and both calls succeed.
    EXPECT_EQ(xpstAbort(persister), 0);
    EXPECT_EQ(xpstFreeTempData(store), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
    EXPECT_EQ(xpstCreatePersist("", 1, &persister), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgXmlArgumentMissing);
}

TEST(XPstWriter, RealNumbers)
{
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    // The digits are significant ones: 15 for a double, 7 for a real. 0.1 + 0.2 is
    // 0.30000000000000004 and rounds to .3; 12345678 at 7 digits becomes 1234568 with a zero
    // filled in, 12345680. A zero before the point is dropped, and negative zero loses its sign.
    const Case cases[] = {
        {0.5, 15, ".5"},
        {100, 15, "100"},
        {1e20, 15, "1E20"},
        {1.5e-20, 15, "1.5E-20"},
        {-1.5e-20, 15, "-1.5E-20"},
        {3.14159274f, 7, "3.141593"},
        {123.456, 15, "123.456"},
        {-0.05, 15, "-.05"},
        {0.1 + 0.2, 15, ".3"},
        {0, 15, "0"},
        {-0.0, 15, "0"},
        {1e16, 15, "10000000000000000"},  // 17 characters: still plain
        {1e17, 15, "1E17"},
        {123456789012345678.0, 15, "1.23456789012346E17"},
        {1234567.0, 7, "1234567"},
        {12345678.0f, 7, "12345680"},
        {1e-300, 15, "1E-300"},
        {std::numeric_limits<double>::quiet_NaN(), 15, "NaN"},
        {-std::numeric_limits<double>::infinity(), 15, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatRealNumber(c.value, c.digits), c.text) << c.value;
}

TEST(XPstWriter, ElementNames)
{
    // An unfit character becomes _xHHHH_ with its code point in hexadecimal. A hyphen is fit
    // inside a name but not in front, so only "-a" changes. Bytes that are not valid UTF-8 are
    // encoded one at a time, which gives three codes for E0 81 81. One literal is split because
    // "\x97b" would read as a single hexadecimal escape.
    const std::pair<std::string, std::string> cases[] = {
        {"NAME", "NAME"},
        {"_x", "_x"},
        {"a.b-c_9", "a.b-c_9"},
        {"(count(*))", "_x0028_count_x0028__x002A__x0029__x0029_"},
        {"-a", "_x002D_a"},
        {"a:b", "a_x003A_b"},
        {"_x0041_", "_x005F_x0041_"},  // would read as a code
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // a letter outside ASCII
        {"a\xC3\x97"
         "b",
         "a_x00D7_b"},  // the multiplication sign is no name character
        {"a\xFF", "a_x00FF_"},  // a byte that starts no UTF-8 sequence
        {"a\xE0\x81\x81", "a_x00E0__x0081__x0081_"},  // an overlong form of "A"
        {"", "_"},
    };
    for (const auto& [name, encoded] : cases)
        EXPECT_EQ(encodeXmlName(name), encoded) << name;
}
