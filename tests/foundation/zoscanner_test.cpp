// The scanner's token tables for SQL text (literals, delimited identifiers, comments, markers,
// escape clauses) and attribute lists, in UTF-8 and with windows-1252 and cp932 as the ANSI code
// page; values up to a delimiter; keyword sequences; and token replacement over a source that
// moves, with every token held by the caller re-pointed at the new text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/zoscanner.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "text_env.h"

using namespace std::string_view_literals;

namespace {
// These tests run a scanner over short texts and compare the types, slices and positions of its
// tokens with expected values. The table tests build a fresh scanner for each row, so no state
// passes from one row to the next; the keyword, replacement and character tests use one scanner
// over several calls, where each step depends on the position the last one left. A token is
// checked as a slice of the source, by offset and length, which is why replacing text must also
// correct the tokens already handed out.
constexpr ZoTextEncoding A = ZoTextEncoding::Ansi;
constexpr ZoTextEncoding U = ZoTextEncoding::Utf8;
constexpr std::uint32_t kBraces = ZoScanFlags::BraceGroups;
constexpr std::uint32_t kParens = ZoScanFlags::ParenGroups;
constexpr std::uint32_t kComments = ZoScanFlags::Comments;
constexpr ZoTokenMode kNormal = ZoTokenMode::Normal;
constexpr ZoTokenMode kValue = ZoTokenMode::Value;
constexpr ZoTokenMode kName = ZoTokenMode::Name;
constexpr std::int32_t kEnd = ZoTokenType::End;

// Parameterised fixture: a TEST_P on it runs once for each of the three environments listed below,
// while the plain TEST cases further down run once.
class Scanner : public TextEnvTest {};
INSTANTIATE_TEST_SUITE_P(CodePages, Scanner, ::testing::Values(kTextEnvs[0], kTextEnvs[1], kTextEnvs[2]), envName);

using Tokens = std::vector<std::pair<std::int32_t, std::string_view>>;

struct TokenCase {
    // Both are views with a length, so a text written with the sv suffix keeps its embedded NULs;
    // without the suffix it would end at the first one.
    std::string_view codePage, text;
    ZoTextEncoding mode;
    std::uint32_t flags;  // added to the defaults
    ZoTokenMode tokenMode;
    const char* quotes;  // three quote characters, or null for the defaults
    Tokens tokens;  // up to and without the end token
};

// In these rows a closed quote or group has type 3, and one that is still open at the end of the
// text has type 4. An operator of one character has its character code as type, and one of two
// characters has first * 256 + second: "<>" is 60 * 256 + 62 = 15422. The rows with type 9 hold a
// decimal point; a whole number at the end, as in "tab#1", stays type 5. Blanks give no token. A
// quote inside a group hides the closing brace, so "{d '2001}" stays open.
const TokenCase kTokens[] = {
    // Literals, delimited identifiers, doubled quotes, and quotes that are no longer quotes.
    {"*", "a = 'it''s'", U, 0, kNormal, nullptr, {{2, "a"}, {61, "="}, {3, "'it''s'"}}},
    {"*", "\"my col\" `t`.x", U, 0, kNormal, nullptr, {{3, "\"my col\""}, {3, "`t`"}, {46, "."}, {2, "x"}}},
    {"*", "'abc", U, 0, kNormal, nullptr, {{4, "'abc"}}},
    {"*", "x '", U, 0, kNormal, nullptr, {{2, "x"}, {4, "'"}}},
    {"*", "'a' \"b`", U, 0, kNormal, "'\0\0", {{3, "'a'"}, {34, "\""}, {2, "b"}, {96, "`"}}},
    // Parameter markers, operators of one and two characters, the outer-join marker.
    {"*", "?,? (?)", U, 0, kNormal, nullptr, {{63, "?"}, {44, ","}, {63, "?"}, {40, "("}, {63, "?"}, {41, ")"}}},
    {"*",
     "<> < != =* == !> ** || @",
     U,
     0,
     kNormal,
     nullptr,
     {{15422, "<>"},
      {60, "<"},
      {8509, "!="},
      {15658, "=*"},
      {15677, "=="},
      {8510, "!>"},
      {10794, "**"},
      {31868, "||"},
      {64, "@"}}},
    {"*", "a(+)( +)", U, 0, kNormal, nullptr, {{2, "a"}, {12, "(+)"}, {40, "("}, {43, "+"}, {41, ")"}}},
    {"*", "a(+)", U, kParens, kNormal, nullptr, {{2, "a"}, {3, "(+)"}}},
    // Numbers: type 9 only when the number runs to the end of the text.
    {"*", "1.5 ", U, 0, kNormal, nullptr, {{5, "1.5"}}},
    {"*", "1.5", U, 0, kNormal, nullptr, {{9, "1.5"}}},
    {"*", ".5 1.5.3", U, 0, kNormal, nullptr, {{5, ".5"}, {5, "1.5"}, {9, ".3"}}},
    {"*", "12ab", U, 0, kNormal, nullptr, {{5, "12"}, {2, "ab"}}},
    {"*", "x.y", U, 0, kNormal, nullptr, {{2, "x"}, {46, "."}, {2, "y"}}},
    // Groups: parentheses and escape clauses, with quotes inside them.
    {"*", "f(a, (b))", U, kParens, kNormal, nullptr, {{2, "f"}, {3, "(a, (b))"}}},
    {"*",
     "f(a, (b))",
     U,
     0,
     kNormal,
     nullptr,
     {{2, "f"}, {40, "("}, {2, "a"}, {44, ","}, {40, "("}, {2, "b"}, {41, ")"}, {41, ")"}}},
    {"*", "{fn abs(?)} = {d '}'}", U, kBraces, kNormal, nullptr, {{3, "{fn abs(?)}"}, {61, "="}, {3, "{d '}'}"}}},
    {"*", "{oj {x}", U, kBraces, kNormal, nullptr, {{4, "{oj {x}"}}},
    {"*", "{d '2001}", U, kBraces, kNormal, nullptr, {{4, "{d '2001}"}}},
    {"*", "{d 1}", U, 0, kNormal, nullptr, {{123, "{"}, {2, "d"}, {5, "1"}, {125, "}"}}},
    // Comments: tokens of their own with the flag, operators without it.
    {"*", "--x ?\nx", U, kComments, kNormal, nullptr, {{11, "--x ?"}, {2, "x"}}},
    {"*", "--x\nx", U, 0, kNormal, nullptr, {{11565, "--"}, {2, "x"}, {2, "x"}}},
    {"*", "/* a ? */?/*/", U, kComments, kNormal, nullptr, {{11, "/* a ? */"}, {63, "?"}, {11, "/*/"}}},
    {"*", "a--", U, kComments, kNormal, nullptr, {{2, "a"}, {11, "--"}}},
    // Value and name modes.
    {"*",
     "abc=1,d'e'/(x)|",
     U,
     0,
     kValue,
     nullptr,
     {{6, "abc=1"}, {44, ","}, {6, "d'e'"}, {47, "/"}, {40, "("}, {6, "x"}, {41, ")"}, {124, "|"}}},
    {"*", "tab#1 $x #t a$b", U, 0, kName, nullptr, {{7, "tab#1"}, {36, "$"}, {7, "x"}, {7, "#t"}, {7, "a$b"}}},
    {"*", "tab#1", U, 0, kNormal, nullptr, {{2, "tab"}, {35, "#"}, {5, "1"}}},
    // Characters of more than one byte.
    {"*", "na\xC3\xAFve = '\xC3\xA9'''", U, 0, kNormal, nullptr, {{2, "na\xC3\xAFve"}, {61, "="}, {3, "'\xC3\xA9'''"}}},
    {"*", "\xE2\x82\xAC\x80", U, 0, kNormal, nullptr, {{2, "\xE2\x82\xAC"}, {10, "\x80"}}},
    {"*", "'\xE2\x82", U, 0, kNormal, nullptr, {{4, "'\xE2\x82"}}},
    {"windows-1252", "caf\xE9 \xA7", A, 0, kNormal, nullptr, {{2, "caf\xE9"}, {10, "\xA7"}}},
    {"cp932",
     "`\x83\x60` '\x95\x5C' \x83\x7C|x",
     A,
     0,
     kNormal,
     nullptr,
     {{3, "`\x83\x60`"}, {3, "'\x95\x5C'"}, {2, "\x83\x7C"}, {124, "|"}, {2, "x"}}},
    {"cp932", "{fn \x83\x7D}", A, kBraces, kNormal, nullptr, {{3, "{fn \x83\x7D}"}}},
    {"cp932", "\x81\x40x", A, 0, kNormal, nullptr, {{2, "x"}}},  // the ideographic space
    {"cp932", "'\x83", A, 0, kNormal, nullptr, {{4, "'\x83"}}},
    // NUL-separated attribute lists.
    {"*",
     "a=1\0b=2"sv,
     U,
     0,
     kNormal,
     nullptr,
     {{2, "a"}, {61, "="}, {5, "1"}, {10, "\0"sv}, {2, "b"}, {61, "="}, {5, "2"}}},
};

TEST_P(Scanner, TokenTables)
{
    for (const TokenCase& c : kTokens) {
        // A row for one code page would give other tokens under another, since the same bytes form
        // other characters there.
        if (!applies(c.codePage))
            continue;
        // PrintToString writes NULs and other unprintable bytes as escapes, so that the trace of a
        // failing row stays readable.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        ZoScanner scanner(c.text.data(), c.text.size(), c.mode);
        scanner.setFlags(c.flags);
        // The three characters are read by index and not as a C string, so "'\0\0" passes two
        // NULs. They switch off the double quote and the backtick, which then come out as the
        // plain characters 34 and 96.
        if (c.quotes)
            scanner.setQuoteChars(c.quotes[0], c.quotes[1], c.quotes[2]);
        Tokens got;
        ZoToken token;
        for (scanner.nextToken(token, c.tokenMode); token.type() != kEnd; scanner.nextToken(token, c.tokenMode)) {
            got.emplace_back(token.type(), token.view());
            // The offset must be right as well as the text: with a word that occurs twice, the
            // view alone could not tell which one was meant.
            ASSERT_EQ(token.view(), c.text.substr(token.offset(), token.length()));
            // Stops a scanner that no longer advances; without it the loop would run on and fill
            // memory.
            ASSERT_LT(got.size(), 100u);
        }
        EXPECT_EQ(got, c.tokens);
        // The end token lies behind trailing blanks: for "1.5 " the number ends at 3 and the end
        // token is at 4.
        EXPECT_EQ(token.offset(), c.text.size());
        EXPECT_TRUE(scanner.flags() & ZoScanFlags::AtEnd);
    }
}

struct UntilCase {
    std::string_view text;
    std::uint32_t flags;
    char delimiter;
    // In the rows below: 8 for a value that stops at the delimiter, 4 for one that reaches the end
    // with a quote or group still open, 0 when the delimiter comes at once, 1 when there are only
    // blanks.
    std::int32_t type;
    std::string_view value;
    std::string_view rest;  // the text after the token, from the scanner's position
};

// Blanks around a value are dropped and the delimiter is left unread. In "a = {x;y} ; b" with
// brace groups the first semicolon is inside the group, so the value is the nine characters up to
// "}"; without the flag it ends at that first semicolon. The apostrophe in "Bob's DSN" opens a
// quoted section that swallows even the NUL delimiter, hence type 4 and no rest.
const UntilCase kUntil[] = {
    {"a = {x;y} ; b", kBraces, ';', 8, "a = {x;y}", "; b"},
    {"a = {x;y} ; b", 0, ';', 8, "a = {x", ";y} ; b"},
    {"  f(a;b), c", kParens, ',', 8, "f(a;b)", ", c"},
    {"'a;b' ;c", 0, ';', 8, "'a;b'", ";c"},
    {"'a\"b';c", 0, ';', 8, "'a\"b'", ";c"},  // only the opening quote closes a section
    {"'a\"b\"' \"';\" ;c", 0, ';', 8, "'a\"b\"' \"';\"", ";c"},
    {"'it''s;' ;c", 0, ';', 8, "'it''s;'", ";c"},
    {"'a;b", 0, ';', 4, "'a;b", ""},
    {"x{y;z", kBraces, ';', 4, "x{y;z", ""},
    {";x", 0, ';', 0, "", ";x"},
    {"   ", 0, ';', 1, "", ""},
    {"Bob's DSN\0b=1"sv, 0, '\0', 4, "Bob's DSN\0b=1"sv, ""},
    {"v \t\0b=1"sv, 0, '\0', 8, "v", "\0b=1"sv},
};

TEST(ScannerValueUntil, StopsAtTheDelimiterOutsideQuotesAndGroups)
{
    for (const UntilCase& c : kUntil) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        ZoScanner scanner(c.text.data(), c.text.size(), U);
        scanner.setFlags(c.flags);
        ZoToken token;
        scanner.valueUntil(token, c.delimiter);
        EXPECT_EQ(token.type(), c.type);
        EXPECT_EQ(token.view(), c.value);
        // The position is on the delimiter itself, past the blanks before it: 10 in the first row,
        // although the value ends at 9. The caller has to step over the delimiter.
        EXPECT_EQ(c.text.substr(scanner.position()), c.rest);
    }
}

TEST(ScannerBracedValue, ReadsUpToTheBraceThatIsNotDoubled)
{
    const struct {
        std::string_view text;
        // False only for the text that does not begin with a brace. A value that is never closed
        // is still found, and only its type 4 tells that the brace is missing.
        bool found;
        std::int32_t type;
        std::string_view token;
    } cases[] = {
        {" {a;b};c", true, 3, "{a;b}"}, {"{x}}y};", true, 3, "{x}}y}"}, {"{}};x};", true, 3, "{}};x}"},
        {"{a{b}", true, 3, "{a{b}"},    {"{it's}", true, 3, "{it's}"},  {"{abc", true, 4, "{abc"},
        {"{abc}}", true, 4, "{abc}}"},  {"abc", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        ZoScanner scanner(c.text.data(), c.text.size(), U);
        ZoToken token;
        EXPECT_EQ(scanner.bracedValue(token), c.found);
        if (c.found) {
            EXPECT_EQ(token.type(), c.type);
            EXPECT_EQ(token.view(), c.token);
        }
    }
}

TEST(ScannerKeywords, ExtendTheTokenOverTheWholeSequence)
{
    ZoToken token, next;
    ZoScanner scanner("Order  BY x order x group x", U);
    scanner.nextToken(token);
    // Case and the number of blanks do not matter. On a match the token grows to the end of the
    // last word, and its view is the source text, with both blanks, not the keyword string.
    EXPECT_TRUE(scanner.matchKeywords(token, "ORDER BY"));
    EXPECT_EQ(token.view(), "Order  BY");
    scanner.nextToken(token);
    scanner.nextToken(token);
    // The token is now the second "order", which is followed by x. The failed match must not
    // consume that x, as the next read shows.
    EXPECT_FALSE(scanner.matchKeywords(token, "ORDER BY"));
    scanner.nextToken(next);
    EXPECT_EQ(next.view(), "x");
    scanner.nextToken(token);
    EXPECT_FALSE(scanner.matchAnyKeywords(token, {"ORDER BY", "GROUP BY"}));
    EXPECT_EQ(token.view(), "group");
    // Words are compared whole: "group" is only the beginning of GROUPS.
    EXPECT_FALSE(scanner.matchKeywords(token, "GROUPS"));
    scanner.nextToken(next);
    EXPECT_EQ(next.view(), "x");

    // A comment between the words never matches; words at the end of the text need their tokens.
    ZoScanner comments("where /* x */ current of c", U);
    comments.setFlags(kComments);
    comments.nextToken(token);
    EXPECT_FALSE(comments.matchKeywords(token, "WHERE CURRENT OF"));
    ZoScanner plain("where current of", U);
    plain.nextToken(token);
    EXPECT_FALSE(plain.matchKeywords(token, "WHERE CURRENT OF C"));
    // The failed attempt before this one ran to the end of the text; this match succeeds only
    // because the token and the position were left as they were.
    EXPECT_TRUE(plain.matchKeywords(token, "WHERE CURRENT OF"));
    EXPECT_EQ(token.view(), "where current of");
}

TEST(ScannerReplace, EveryTokenFollowsTheSourceWhenItMoves)
{
    ZoString source;
    ASSERT_EQ(source.assign("select a, ?, b from t where c = ? -- ?\n"), 0);
    ZoScanner scanner(source);
    scanner.setFlags(kComments);
    std::vector<ZoToken> held;
    // Thirteen tokens are pushed, so the vector never reallocates and the held tokens stay at
    // their addresses while the source changes.
    held.reserve(32);
    ZoToken token;
    for (scanner.nextToken(token); token.type() != kEnd; scanner.nextToken(token)) {
        // The question mark inside the comment is not reached here, since the Comments flag makes
        // "-- ?" a single token.
        if (token.type() == '?') {
            // The token then covers the new text, and scanning goes on behind it, so the inserted
            // name is not scanned again.
            ASSERT_EQ(scanner.replaceToken(token, ":parameter_with_a_long_name"), 0);
        }
        held.push_back(token);
        if (token.view() == "a") {
            // The copy in the vector is removed, not the loop's own token; it stays in the list as
            // an empty token.
            ASSERT_EQ(scanner.removeToken(held.back()), 0);
        }
    }
    EXPECT_EQ(source.view(),
              "select , :parameter_with_a_long_name, b from t where c = :parameter_with_a_long_name -- ?\n");
    std::string texts;
    for (const ZoToken& t : held) {
        EXPECT_EQ(t.view(), source.view().substr(t.offset(), t.length()));
        // Each replacement adds 26 characters and the removal takes one, so the source grows from
        // 39 to 90 and its buffer may move. A held token with an old pointer would fail here even
        // if its offset were right.
        EXPECT_EQ(t.text(), source.text() + t.offset());
        texts += std::string(t.view()) + "|";
    }
    EXPECT_EQ(texts, "select||,|:parameter_with_a_long_name|,|b|from|t|where|c|=|:parameter_with_a_long_name|-- ?|");

    // Inserting at an empty token puts the text before the tokens that follow.
    ZoString insert;
    ASSERT_EQ(insert.assign("a;b"), 0);
    ZoScanner until(insert);
    ZoToken first, empty, after;
    until.nextToken(first);
    until.valueUntil(empty, ';');
    ASSERT_EQ(empty.type(), ZoTokenType::Empty);
    until.nextToken(after);
    // The edit lies before a token already read: ";" moves from offset 1 to 3 while "a" stays at
    // 0. The scanner's own position moves too, or the next read would not give "b".
    ASSERT_EQ(until.replaceToken(empty, "=x"), 0);
    EXPECT_EQ(insert.view(), "a=x;b");
    EXPECT_EQ(empty.view(), "=x");
    EXPECT_EQ(after.view(), ";");
    EXPECT_EQ(first.view(), "a");
    until.nextToken(after);
    EXPECT_EQ(after.view(), "b");
}

TEST(ScannerReplace, NeedsASourceItMayGrow)
{
    DiagnosticsCapture diagnostics;
    ZoToken token;
    ZoScanner readOnly("a b", U);
    readOnly.nextToken(token);
    // This scanner was given plain characters and not a ZoString, so there is nothing it could
    // change.
    EXPECT_EQ(readOnly.replaceToken(token, "x"), 1);

    char buffer[4] = "a b";
    ZoString wrapped;
    wrapped.wrap(buffer, 3, sizeof buffer, U);
    ZoScanner foreign(wrapped);
    foreign.nextToken(token);
    EXPECT_EQ(foreign.replaceToken(token, "x"), 0);  // fits into the buffer
    // The new text would need eight characters and the wrapped buffer has room for four. The call
    // must fail before it changes anything: source and token still show the earlier "x".
    EXPECT_EQ(foreign.replaceToken(token, "longer"), 1);
    EXPECT_EQ(wrapped.view(), "x b");
    EXPECT_EQ(token.view(), "x");
    EXPECT_EQ(diagnostics.messageIds(), (std::vector<std::uint32_t>{kMsgBufferNotOwned, kMsgBufferNotOwned}));
}

TEST(ScannerCharacters, StepPeekAndPutBack)
{
    ZoScanner scanner("\xC3\xA9x", U);
    // peek counts bytes from 1, so 3 is the x behind the two-byte character, and past the end it
    // gives 0. isIdentifierStart counts from 0, so its 3 is already the end.
    EXPECT_EQ(scanner.peek(1), 0xC3);
    EXPECT_EQ(scanner.peek(3), 'x');
    EXPECT_EQ(scanner.peek(4), 0);
    EXPECT_TRUE(scanner.isIdentifierStart(0));
    EXPECT_FALSE(scanner.isIdentifierStart(3));
    EXPECT_NE(scanner.nextChar(), nullptr);
    EXPECT_EQ(scanner.position(), 2u);
    EXPECT_NE(scanner.nextChar(), nullptr);
    EXPECT_EQ(scanner.nextChar(), nullptr);
    EXPECT_TRUE(scanner.flags() & ZoScanFlags::AtEnd);
    // Takes back only the step that failed at the end: the flag is cleared, but the position stays
    // 3 and x is not read again.
    scanner.putBack();
    EXPECT_FALSE(scanner.flags() & ZoScanFlags::AtEnd);
    EXPECT_EQ(scanner.position(), 3u);

    // Extra identifier characters, as the connection-string reader adds them.
    ZoToken token;
    scanner.setText("_x.y(1) .a", U);
    // The dot is added to both sets because it begins ".a" and also continues "_x.y". The
    // parentheses are added only as following characters.
    ASSERT_EQ(scanner.addIdentifierStartChars("."), 0);
    ASSERT_EQ(scanner.addIdentifierChars(".()"), 0);
    scanner.nextToken(token);
    EXPECT_EQ(token.view(), "_x.y(1)");
    scanner.nextToken(token);
    EXPECT_EQ(token.view(), ".a");
    EXPECT_EQ(token.type(), ZoTokenType::Identifier);
}
}  // namespace
