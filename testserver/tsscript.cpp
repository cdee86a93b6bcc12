// testserver/tsscript.cpp
//
// The script builder, request matching and the script file reader. The reader accepts the
// server's own trace files: element lines ("C ..." and "S ...") are skipped, request lines
// ("> hex") become checks of the next step and reply lines ("< hex") become its reply, so a
// recorded conversation replays byte for byte.
#include "testserver/tsscript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "testserver/tscodes.h"
#include "testserver/tslogin.h"
#include "testserver/tsrequest.h"

namespace ifxtest {

namespace {

// An empty needle is found at hay.begin(), which equals hay.end() when hay is empty too, so two
// empty texts give false. RequestMatch::matches therefore tests for an empty text itself before it
// calls this.
bool containsIgnoringCase(std::string_view hay, std::string_view needle)
{
    // tolower is undefined for negative values, which a plain char above 0x7F may be, hence the
    // cast to unsigned char first.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != hay.end();
}

}  // namespace

// A null request stands for the login packet. Any accepts it as well, Exactly looks at raw alone,
// and Element has to refuse it before touching the element list.
bool RequestMatch::matches(const Request* request, const std::vector<std::uint8_t>& raw) const
{
    switch (kind) {
    case Kind::Any: return true;
    case Kind::Login: return request == nullptr;
    case Kind::Exactly: return raw == bytes;
    case Kind::Element:
        if (!request)
            return false;
        // One and the same element must have both the code and the text; a code in one element and
        // the text in another do not add up to a match.
        for (const Element& e : request->elements)
            if (e.code == code && (text.empty() || containsIgnoringCase(e.text, text)))
                return true;
        return false;
    }
    return false;
}

std::string RequestMatch::describe() const
{
    switch (kind) {
    case Kind::Any: return "any request";
    case Kind::Login: return "a login";
    case Kind::Exactly: return "the request " + toHex(bytes);
    case Kind::Element: {
        // A code without a name is shown as its decimal number, so the message still tells which
        // element was meant.
        std::string_view name = codeName(code);
        std::string out = "a request with " + (name.empty() ? std::to_string(code) : std::string(name));
        return text.empty() ? out : out + " \"" + text + "\"";
    }
    }
    return {};
}

Reply Reply::login(const std::string& banner, std::int16_t status, std::uint32_t capability)
{
    Reply r;
    writeLoginReply(r.out_, expandBanner(banner), status, capability);
    return r;
}

Reply Reply::hex(std::string_view digits)
{
    // The digits are decoded into a separate vector, so nothing reaches out_ unless the whole text
    // was accepted.
    Reply r;
    std::vector<std::uint8_t> bytes;
    if (fromHex(digits, bytes))
        r.out_.bytes(bytes.data(), bytes.size());
    return r;
}

Reply& Reply::error(std::int16_t sqlcode, std::uint16_t position, std::string_view param, std::int16_t isam)
{
    putError(out_, sqlcode, position, param, isam);
    return *this;
}

Reply& Reply::describe(std::uint16_t statementType, std::uint16_t id, const std::vector<ColumnDesc>& columns)
{
    putDescribe(out_, statementType, id, columns);
    return *this;
}

Reply& Reply::done(std::uint32_t rows, std::uint32_t v1, std::uint32_t v2)
{
    putDone(out_, rows, v1, v2);
    return *this;
}

Reply& Reply::doneExtra()
{
    putDoneExtra(out_);
    return *this;
}

Reply& Reply::tuple(const std::vector<std::uint8_t>& row)
{
    putTuple(out_, row.data(), row.size());
    return *this;
}

Reply& Reply::transactionStatus(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    putTransactionStatus(out_, a, b, c);
    return *this;
}

Reply& Reply::fetchExtra(std::uint32_t value)
{
    putFetchExtra(out_, value);
    return *this;
}

Reply& Reply::end()
{
    putEnd(out_);
    return *this;
}

Reply& Reply::exit()
{
    out_.u16(static_cast<std::uint16_t>(Code::Exit));
    return *this;
}

// This adds no step yet: the match waits in pending_ until reply() takes it. A second call before
// that replaces the first.
Script& Script::onRequest(RequestMatch match)
{
    pending_ = std::move(match);
    return *this;
}

// The parameter hides the member function of the same name, so the overload taking bytes has to be
// called through this.
Script& Script::reply(const Reply& reply) { return this->reply(reply.bytes()); }

Script& Script::reply(std::vector<std::uint8_t> bytes)
{
    Step step;
    step.expect = std::move(pending_);
    step.reply = std::move(bytes);
    // A moved-from match keeps its old kind. Resetting it makes a following reply without an
    // onRequest of its own accept any request.
    pending_ = RequestMatch{};
    steps_.push_back(std::move(step));
    return *this;
}

// Like delay() and closeAfter(), this changes the step added last, so it has to come after
// reply(); with no step yet it does nothing.
Script& Script::split(std::size_t chunk)
{
    if (!steps_.empty())
        steps_.back().splitChunk = chunk;
    return *this;
}

Script& Script::delay(std::int64_t ms)
{
    if (!steps_.empty())
        steps_.back().delayMs = ms;
    return *this;
}

Script& Script::closeAfter(std::size_t bytes)
{
    // The field is signed because -1 keeps the connection open; 0 is thus a real byte count and
    // not the default.
    if (!steps_.empty())
        steps_.back().closeAfter = static_cast<std::int64_t>(bytes);
    return *this;
}

// The rule goes into a list of its own, leaving steps_ and pending_ as they are. nth stays 1, so
// the first matching request takes it.
Script& Script::sqlcodeOn(RequestMatch match, std::int16_t sqlcode)
{
    rules_.push_back(Fault{.kind = Fault::Kind::Sqlcode, .match = std::move(match), .value = sqlcode});
    return *this;
}

namespace {

// Splits a script line into words; "quoted text" is one word (\" and \\ escape), # starts a comment.
bool tokenize(std::string_view line, std::vector<std::string>& words)
{
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // Only a # at the start of a word gets here; inside a word, as in a#b, it is an
            // ordinary character, and so is a quote.
            break;
        } else if (c == '"') {
            std::string word;
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                // A backslash takes the next character literally, whichever it is: \n yields the
                // letter n. As the line's last character it is kept itself, and the line then
                // fails for want of a closing quote.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word.push_back(line[++i]);
                } else if (line[i] == '"') {
                    ++i;
                    break;
                } else {
                    word.push_back(line[i]);
                }
            }
            words.push_back(std::move(word));
        } else {
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return true;
}

// The whole word has to be a number: for 12x the conversion stops at x, so ptr is not end and the
// result is false, although out already holds 12. An empty word, a leading + and a value beyond 64
// bits fail as well.
bool toNumber(const std::string& word, std::int64_t& out)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "login", "any", or an element name or number with an optional text: from words[at] on.
bool parseMatch(const std::vector<std::string>& words, std::size_t at, RequestMatch& out)
{
    if (at >= words.size())
        return false;
    const std::string& what = words[at];
    if (what == "login" || what == "any") {
        out = what == "login" ? RequestMatch::login() : RequestMatch::any();
        return words.size() == at + 1;
    }
    // Names are tried first; a negative result means no such name, and the word must then be a
    // number that fits the u16 element code.
    std::int64_t number = codeByName(what);
    if (number < 0 && (!toNumber(what, number) || number < 0 || number > 0xFFFF))
        return false;
    // At most one word may follow the element, so a text with blanks has to be quoted.
    if (words.size() > at + 2)
        return false;
    out = RequestMatch::element(static_cast<std::uint16_t>(number), words.size() == at + 2 ? words[at + 1] : "");
    return true;
}

// The bytes of all words from that index on are gathered in out. With no words left it succeeds
// without adding any, so a bare "reply" line makes a step with an empty reply.
bool joinHex(const std::vector<std::string>& words, std::size_t from, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = from; i < words.size(); ++i)
        if (!fromHex(words[i], out))
            return false;
    return true;
}

bool parseLine(std::vector<std::string> words, Script& script)
{
    // Trace lines start with the connection number.
    if (words.size() >= 2 && std::all_of(words[0].begin(), words[0].end(), ::isdigit))
        words.erase(words.begin());
    // The reference is bound after the erase above, which moves the words down and would change
    // what it refers to.
    const std::string& verb = words[0];
    std::int64_t n = 0;
    if (verb == "C" || verb == "S")
        return true;
    if (verb == "<" || verb == "reply") {
        std::vector<std::uint8_t> bytes;
        if (!joinHex(words, 1, bytes))
            return false;
        script.reply(std::move(bytes));
        return true;
    }
    if (verb == ">") {
        std::vector<std::uint8_t> bytes;
        if (!joinHex(words, 1, bytes))
            return false;
        // The check waits for the next reply line, which turns both into one step.
        script.onRequest(RequestMatch::exactly(std::move(bytes)));
        return true;
    }
    if (verb == "login") {
        std::string banner = "9.40";
        std::int64_t status = 0, capability = 0;
        std::size_t i = 1;
        // A first word that is neither keyword is the banner; without one the default stays.
        if (i < words.size() && words[i] != "status" && words[i] != "capability")
            banner = words[i++];
        for (; i + 1 < words.size(); i += 2) {
            std::int64_t* target = words[i] == "status" ? &status : words[i] == "capability" ? &capability : nullptr;
            if (!target || !toNumber(words[i + 1], *target))
                return false;
        }
        // A keyword without a value is left over here: "login 9.40 status" has three words, the
        // loop stops with i at 2, and the line is refused.
        if (i != words.size())
            return false;
        script.reply(Reply::login(banner, static_cast<std::int16_t>(status), static_cast<std::uint32_t>(capability)));
        return true;
    }
    if (verb == "expect") {
        RequestMatch match;
        // "bytes" is tested before parseMatch, so it is never looked up as an element name.
        if (words.size() >= 2 && words[1] == "bytes") {
            std::vector<std::uint8_t> bytes;
            if (!joinHex(words, 2, bytes))
                return false;
            match = RequestMatch::exactly(std::move(bytes));
        } else if (!parseMatch(words, 1, match)) {
            return false;
        }
        script.onRequest(std::move(match));
        return true;
    }
    // The builder ignores these calls when there is no step, but in a file such a line fails the
    // conditions here and falls through to the final false, so it is reported.
    if ((verb == "split" || verb == "delay" || verb == "close-after") && words.size() == 2 && toNumber(words[1], n) &&
        n >= 0 && !script.steps().empty()) {
        if (verb == "split")
            script.split(static_cast<std::size_t>(n));
        else if (verb == "delay")
            script.delay(n);
        else
            script.closeAfter(static_cast<std::size_t>(n));
        return true;
    }
    // The range fits the int16 cast below. Zero is refused because answer() takes a sqlcode of 0
    // to mean that there is no such fault.
    if (verb == "sqlcode" && words.size() >= 4 && toNumber(words[1], n) && n >= -32768 && n < 0 && words[2] == "on") {
        RequestMatch match;
        if (!parseMatch(words, 3, match))
            return false;
        script.sqlcodeOn(std::move(match), static_cast<std::int16_t>(n));
        return true;
    }
    return false;
}

}  // namespace

// The script is cleared first. After a failure out still holds the steps of the lines before the
// bad one, so callers must go by the result.
bool Script::parse(std::string_view text, Script& out, std::string& error)
{
    out = Script{};
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        // On a last line without a newline eol is npos, and substr then takes all that remains;
        // the next statement empties text and ends the loop.
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNumber;
        std::vector<std::string> words;
        if (!tokenize(line, words)) {
            error = "script line " + std::to_string(lineNumber) + ": unterminated quote";
            return false;
        }
        // Blank and comment lines are counted but go no further, since parseLine reads words[0]
        // unchecked.
        if (words.empty())
            continue;
        if (!parseLine(std::move(words), out)) {
            error = "script line " + std::to_string(lineNumber) + ": not understood: " + std::string(line);
            return false;
        }
    }
    return true;
}

bool Script::load(const std::string& path, Script& out, std::string& error)
{
    // Binary mode leaves line ends as they are; tokenize treats the carriage return as a blank. If
    // the file cannot be opened, out is left untouched, and an empty file gives an empty script.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return parse(all.str(), out, error);
}

}  // namespace ifxtest
