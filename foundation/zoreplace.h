// foundation/zoreplace.h
//
// ZoReplaceString, the editing cursor: it reads a ZoString from the front and writes the result
// behind the read position. Output goes to a buffer of the cursor's own while the input stays
// where it is, so views into the unread input stay valid across writes (not across rewindTo and
// removeUnread). The target is left alone until the cursor finishes or is destroyed, which
// commits the edit.
#pragma once

#include "foundation/zostring.h"

// The view part is the unread input.
class ZoReplaceString : public ZoSubString {
public:
    explicit ZoReplaceString(ZoTextEncoding mode = ZoTextEncoding::Ansi) : ZoSubString(mode) {}
    // The output starts with the target's first outputOffset bytes and the unread input at
    // inputOffset; the bytes between them are dropped.
    explicit ZoReplaceString(ZoString& target, std::size_t outputOffset = 0, std::size_t inputOffset = 0) noexcept;
    ~ZoReplaceString() override { finish(); }
    ZoReplaceString(const ZoReplaceString&) = delete;
    ZoReplaceString& operator=(const ZoReplaceString&) = delete;

    // Commits output and unread input to the target; later calls do nothing. The target stays as
    // it was when the cursor failed before or the commit fails.
    int finish() noexcept;
    std::size_t outputOffset() const noexcept { return out_.length(); }
    std::string_view output() const noexcept { return out_.view(); }

    int passThrough(std::size_t n) noexcept;
    void skip(std::size_t n) noexcept;
    int replaceByte(char byte) noexcept;
    int writeBytes(std::string_view bytes) noexcept;
    int writeQuoted(std::string_view text, char quote) noexcept;
    // Output written after the offset becomes unread input again, in front of the rest.
    int rewindTo(std::size_t outputOffset) noexcept;
    // Removes n unread bytes that start `offset` bytes into the unread input; the bytes before
    // them stay unread.
    int removeUnread(std::size_t offset, std::size_t n) noexcept;

private:
    void sync() noexcept;
    bool noRoomFor(std::size_t extra) noexcept;
    int ownInput(std::size_t front) noexcept;

    ZoString* target_ = nullptr;
    ZoString out_;
    char* input_ = nullptr;  // the target's buffer until a rewind or removal needs one of our own
    std::size_t inputEnd_ = 0;
    std::size_t read_ = 0;
    bool ownsInput_ = false;
    bool failed_ = false;
};
