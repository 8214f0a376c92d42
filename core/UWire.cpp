/*
 * Each read or write goes through a Take that checks the room left before it advances the
 * position, so a raised error leaves the cursor where it was.
 */
#include "core/UWire.h"

#include <cstring>

#include "core/UError.h"

namespace UWire {

const u8* Reader::Take(size_t n) {
    Need(n);
    const u8* at = p_ + pos_;
    pos_ += n;
    return at;
}

void Reader::Need(size_t n) const {
    // pos_ never exceeds size_, so this subtraction cannot wrap, whereas pos_ + n could.
    if (n > size_ - pos_) UError::ThrowAt(ErrCode::Corrupt, tag_, __LINE__);
}

void Reader::Seek(size_t offset) {
    if (offset > size_) UError::ThrowAt(ErrCode::Corrupt, tag_, __LINE__);
    pos_ = offset;
}

void Reader::Copy(void* dst, size_t n) {
    const u8* src = Take(n);
    if (n) std::memcpy(dst, src, n);
}

u8* Writer::Take(size_t n) {
    if (n > cap_ - pos_) UError::ThrowAt(ErrCode::BufferTooSmall, tag_, __LINE__);
    u8* at = p_ + pos_;
    pos_ += n;
    return at;
}

void Writer::Bytes(const void* src, size_t n) {
    u8* at = Take(n);
    if (n) std::memcpy(at, src, n);
}

void Writer::Zeros(size_t n) {
    u8* at = Take(n);
    if (n) std::memset(at, 0, n);
}

}  // namespace UWire
