// foundation/zopacketlog.h
//
// The packet log of a socket: every send and receive as a header line and a HEX / ASCII /
// EBCDIC dump, in a file "N.out" of the current directory. The file is always new: it is
// created exclusively with mode 0600 under the first free number, so an existing log (or a
// link planted under its name) is never opened or overwritten. Bytes that a send marks as
// secret appear in the dump only as "*" cells, never as hex or as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

// A run of bytes of one send, given as offset and length from the start of the data.
struct ZoByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

class ZoPacketLog {
public:
    ZoPacketLog() = default;
    ~ZoPacketLog() { close(); }
    ZoPacketLog(const ZoPacketLog&) = delete;
    ZoPacketLog& operator=(const ZoPacketLog&) = delete;

    // Creates the next free "N.out"; true when a log is open afterwards (also when it already was).
    bool open();
    void close();
    bool isOpen() const;

    // A line written as it stands (the caller supplies the line end).
    void writeLine(std::string_view line);
    // "Sending %d bytes [%I64u]" and, when `dump` is set, the dump with the secret ranges masked.
    void writeSend(const std::uint8_t* data, std::size_t length, std::uint64_t ticks, bool dump,
                   std::span<const ZoByteRange> secrets);
    // "Reading %d bytes (requested %d) [%I64u]" and, when `dump` is set, the dump.
    void writeReceive(const std::uint8_t* data, std::size_t count, std::size_t requested, std::uint64_t ticks,
                      bool dump);

private:
    // A header part: a text, or (text null) a number.
    struct Piece {
        const char* text = nullptr;
        std::uint64_t number = 0;
    };
    void writeEntry(std::initializer_list<Piece> header, const std::uint8_t* data, std::size_t count, bool dump,
                    std::span<const ZoByteRange> secrets);
    void writeAll(std::string_view text);

    // The receiving thread and a thread sending the cancel byte may log at the same time.
    mutable std::mutex mutex_;
    int fd_ = -1;
};

// The printable character of an EBCDIC byte, "." for every byte without one.
char ebcdicToAscii(std::uint8_t byte) noexcept;
