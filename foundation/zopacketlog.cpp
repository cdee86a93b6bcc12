// foundation/zopacketlog.cpp
//
// Writing the packet log. Each entry is built in memory and written with one call under the
// log's lock, so the lines of a receive and of a cancel sent by another thread never interleave.
// A log that cannot be created or written is dropped quietly: logging never fails a transfer.
#include "foundation/zopacketlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <new>
#include <string>
#include <utility>

namespace {
// How many names "0.out", "1.out", ... are tried before the log is given up.
constexpr unsigned kMaxLogNumber = 100000;
constexpr std::size_t kBytesPerRow = 8;

constexpr std::array<char, 256> makeEbcdicTable()
{
    std::array<char, 256> t{};
    for (char& c : t)
        c = '.';
    constexpr std::pair<std::uint8_t, char> single[] = {
        {0x40, ' '},  {0x4C, '<'}, {0x4D, '('}, {0x4E, '+'}, {0x4F, '|'}, {0x50, '&'}, {0x5A, '!'},
        {0x5B, '$'},  {0x5C, '*'}, {0x5D, ')'}, {0x5E, ';'}, {0x60, '-'}, {0x61, '/'}, {0x6B, ','},
        {0x6C, '%'},  {0x6D, '_'}, {0x6E, '>'}, {0x6F, '?'}, {0x7A, ':'}, {0x7B, '#'}, {0x7C, '@'},
        {0x7D, '\''}, {0x7E, '='}, {0x7F, '"'}, {0xB9, '`'},
    };
    for (auto [byte, c] : single)
        t[byte] = c;
    constexpr struct {
        std::uint8_t first, last;
        char from;
    } runs[] = {
        {0x81, 0x89, 'a'}, {0x91, 0x99, 'j'}, {0xA2, 0xA9, 's'}, {0xC1, 0xC9, 'A'},
        {0xD1, 0xD9, 'J'}, {0xE2, 0xE9, 'S'}, {0xF0, 0xF9, '0'},
    };
    for (auto run : runs)
        for (unsigned b = run.first; b <= run.last; ++b)
            t[b] = static_cast<char>(run.from + (b - run.first));
    return t;
}
constexpr std::array<char, 256> kEbcdic = makeEbcdicTable();
static_assert(kEbcdic[0xC1] == 'A' && kEbcdic[0xE9] == 'Z' && kEbcdic[0xF9] == '9' && kEbcdic[0x00] == '.');

void appendNumber(std::string& out, std::uint64_t value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

bool isSecret(std::size_t index, std::span<const ZoByteRange> secrets)
{
    for (const ZoByteRange& r : secrets)
        if (index >= r.offset && index - r.offset < r.length)
            return true;
    return false;
}

// The dump: a title, one row of eight hex, ASCII and EBCDIC cells per eight bytes, an empty line.
void appendDump(std::string& out, const std::uint8_t* data, std::size_t count, std::span<const ZoByteRange> secrets)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "HEX\t\t\t\tASCII\t\t\tEBCDIC\r\n";
    // One column of a row: a cell per byte, blank cells past the end, masked cells for secrets.
    auto column = [&](std::size_t row, std::string_view blank, std::string_view masked, auto cell) {
        for (std::size_t i = row; i < row + kBytesPerRow; ++i) {
            if (i >= count)
                out += blank;
            else if (isSecret(i, secrets))
                out += masked;
            else
                cell(data[i]);
        }
    };
    for (std::size_t row = 0; row < count; row += kBytesPerRow) {
        column(row, "   ", "** ", [&](std::uint8_t b) { out += {kHex[b >> 4], kHex[b & 0xF], ' '}; });
        out += '\t';
        column(row, "  ", "* ", [&](std::uint8_t b) {
            out += {(b < 0x20 || b >= 0x80) ? '.' : static_cast<char>(b), ' '};
        });
        out += '\t';
        column(row, "  ", "* ", [&](std::uint8_t b) { out += {ebcdicToAscii(b), ' '}; });
        out += "\r\n";
    }
    out += "\r\n";
}
}  // namespace

char ebcdicToAscii(std::uint8_t byte) noexcept { return kEbcdic[byte]; }

bool ZoPacketLog::open()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ >= 0)
        return true;
    for (unsigned n = 0; n < kMaxLogNumber; ++n) {
        char name[24];
        auto [end, ec] = std::to_chars(name, name + 16, n);
        std::string_view suffix = ".out";
        std::copy(suffix.begin(), suffix.end(), end);
        end[suffix.size()] = '\0';
        // O_EXCL: a name that exists, as a file or as a link, is never opened; the next is tried.
        int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void ZoPacketLog::close()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ZoPacketLog::isOpen() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return fd_ >= 0;
}

void ZoPacketLog::writeAll(std::string_view text)
{
    std::lock_guard<std::mutex> hold(mutex_);
    while (fd_ >= 0 && !text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ZoPacketLog::writeLine(std::string_view line) { writeAll(line); }

void ZoPacketLog::writeEntry(std::initializer_list<Piece> header, const std::uint8_t* data, std::size_t count,
                             bool dump, std::span<const ZoByteRange> secrets)
{
    if (!isOpen())
        return;
    try {
        std::string entry;
        for (const Piece& piece : header) {
            if (piece.text)
                entry += piece.text;
            else
                appendNumber(entry, piece.number);
        }
        if (dump)
            appendDump(entry, data, count, secrets);
        writeAll(entry);
    } catch (const std::bad_alloc&) {
        // No room to build the entry: the transfer goes on without it.
    }
}

void ZoPacketLog::writeSend(const std::uint8_t* data, std::size_t length, std::uint64_t ticks, bool dump,
                            std::span<const ZoByteRange> secrets)
{
    writeEntry({{"Sending "}, {nullptr, length}, {" bytes ["}, {nullptr, ticks}, {"]\r\n"}}, data, length, dump,
               secrets);
}

void ZoPacketLog::writeReceive(const std::uint8_t* data, std::size_t count, std::size_t requested, std::uint64_t ticks,
                               bool dump)
{
    writeEntry({{"Reading "},
                {nullptr, count},
                {" bytes (requested "},
                {nullptr, requested},
                {") ["},
                {nullptr, ticks},
                {"]\r\n"}},
               data, count, dump, {});
}
