// foundation/zoreplace.cpp
//
// The editing cursor. The unread input is read from the target's own buffer until a rewind or a
// removal needs a copy of the cursor's; output collects in a ZoString of the cursor's. Finishing
// writes output and unread input back into the target, in place when they fit.
#include "foundation/zoreplace.h"

#include <algorithm>
#include <cstring>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zotext.h"
#include "resources/tzmessageids.h"

ZoReplaceString::ZoReplaceString(ZoString& target, std::size_t outputOffset, std::size_t inputOffset) noexcept
    : ZoSubString(target.mode()), target_(&target), out_(target.mode())
{
    input_ = target.data();
    inputEnd_ = target.length();
    read_ = std::min(inputOffset, inputEnd_);
    failed_ = out_.append(target.view().substr(0, std::min(outputOffset, read_))) != 0;
    sync();
}

// A target that does not own its buffer cannot take more than its capacity.
bool ZoReplaceString::noRoomFor(std::size_t extra) noexcept
{
    if (!target_ || target_->owns_ || out_.length() + length_ + extra <= target_->capacity_)
        return false;
    raiseError(kMsgBufferNotOwned);
    return true;
}

void ZoReplaceString::sync() noexcept
{
    text_ = input_ ? input_ + read_ : nullptr;
    length_ = inputEnd_ - read_;
}

int ZoReplaceString::finish() noexcept
{
    if (!target_)
        return 0;
    ZoString& target = *target_;
    target_ = nullptr;
    int result = 1;
    const std::size_t unread = inputEnd_ - read_, written = out_.length();
    const std::size_t total = written + unread;
    const bool fits = total < target.capacity_ || (!target.owns_ && total == target.capacity_);
    if (failed_) {
    } else if (fits) {
        if (unread)
            std::memmove(target.data() + written, input_ + read_, unread);
        if (written)
            std::memcpy(target.data(), out_.text(), written);
        target.length_ = total;
        target.terminate();
        result = 0;
    } else if (!target.owns_) {
        raiseError(kMsgBufferNotOwned);
    } else if (char* buffer = static_cast<char*>(allocOrReport(total + 1))) {
        if (written)
            std::memcpy(buffer, out_.text(), written);
        if (unread)
            std::memcpy(buffer + written, input_ + read_, unread);
        buffer[total] = '\0';
        result = target.adopt(buffer, total, total + 1);
    }
    if (ownsInput_)
        freeMemory(input_);
    input_ = nullptr;
    inputEnd_ = read_ = 0;
    ownsInput_ = false;
    out_.clear();
    sync();
    return result;
}

int ZoReplaceString::passThrough(std::size_t n) noexcept
{
    if (failed_)
        return 1;
    n = std::min(n, length_);
    if (out_.append(std::string_view(text_, n)))
        return 1;
    read_ += n;
    sync();
    return 0;
}

void ZoReplaceString::skip(std::size_t n) noexcept
{
    read_ += std::min(n, length_);
    sync();
}

int ZoReplaceString::replaceByte(char byte) noexcept
{
    if (failed_ || noRoomFor(length_ ? 0 : 1) || out_.appendChar(byte))
        return 1;
    skip(1);
    return 0;
}

int ZoReplaceString::writeBytes(std::string_view bytes) noexcept
{
    return failed_ || noRoomFor(bytes.size()) || out_.append(bytes) ? 1 : 0;
}

int ZoReplaceString::writeQuoted(std::string_view text, char quote) noexcept
{
    return failed_ || noRoomFor(quotedSize(text, mode_, quote)) || out_.appendQuoted(text, quote) ? 1 : 0;
}

// Moves the unread input into a buffer of the cursor's own with `front` free bytes before it, so
// that rewinds and removals never touch the target before the commit.
int ZoReplaceString::ownInput(std::size_t front) noexcept
{
    const std::size_t unread = length_;
    char* buffer = static_cast<char*>(allocOrReport(front + unread + 1));
    if (!buffer)
        return 1;
    if (unread)
        std::memcpy(buffer + front, text_, unread);
    if (ownsInput_)
        freeMemory(input_);
    input_ = buffer;
    inputEnd_ = front + unread;
    read_ = front;
    ownsInput_ = true;
    return 0;
}

int ZoReplaceString::rewindTo(std::size_t outputOffset) noexcept
{
    if (failed_)
        return 1;
    if (outputOffset >= out_.length())
        return 0;
    const std::size_t moved = out_.length() - outputOffset;
    if ((!ownsInput_ || moved > read_) && ownInput(moved))
        return 1;
    std::memcpy(input_ + read_ - moved, out_.text() + outputOffset, moved);
    read_ -= moved;
    out_.setLength(outputOffset);
    sync();
    return 0;
}

int ZoReplaceString::removeUnread(std::size_t offset, std::size_t n) noexcept
{
    offset = std::min(offset, length_);
    n = std::min(n, length_ - offset);
    if (n == 0)
        return 0;
    if (!ownsInput_ && ownInput(0))
        return 1;
    std::memmove(input_ + read_ + n, input_ + read_, offset);
    read_ += n;
    sync();
    return 0;
}
