#include "graphics/appearance/UInterface.h"

#include <cstring>

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"

namespace {

constexpr u32 kTag = ModuleTag("UI");

[[noreturn]] void Corrupt(u32 line) { UError::ThrowAt(ErrCode::Corrupt, kTag, line); }

struct Section {
    u32 offset;
    u32 length;
};

// Width, height, depth and transparency of one element record, and whether its palette, pixel
// rows and mask rows fit in the bytes left in the section from the record's offset.
void CheckElementRecord(const u8* section, u32 sectionLength, u32 offset) {
    if (u64(offset) + UInterface::kElementRecordHeader > sectionLength) Corrupt(__LINE__);
    UWire::Reader r(section + offset, sectionLength - offset, kTag);
    const u64 width = r.U16();
    const u64 height = r.U16();
    const u32 mode = r.U8() & 0xF;
    const u32 depth = r.U8();
    const u64 entries = u64(r.U8()) + 1;
    if (width < 1 || width > 16384 || height < 1 || height > 16384) Corrupt(__LINE__);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) Corrupt(__LINE__);
    if (mode != 0 && mode != 1 && mode != 2 && mode != 4 && mode != 8) Corrupt(__LINE__);
    u64 total = UInterface::kElementRecordHeader + 4 * entries + height * ThemeImageRowBytes(width, depth);
    if (mode == 2 || mode == 4 || mode == 8) total += height * ThemeImageRowBytes(width, mode);
    if (total > sectionLength - offset) Corrupt(__LINE__);
}

void CheckElementSection(const u8* section, u32 length) {
    if (length < UInterface::kElementSectionMinimum) Corrupt(__LINE__);
    UWire::Reader offsets(section + 64, 4 * UInterface::kElementCount, kTag);
    for (u32 n = 0; n < UInterface::kElementCount; ++n) {
        const u32 offset = offsets.U32();
        if (offset) CheckElementRecord(section, length, offset);
    }
}

// The header's sections; raises unless each lies inside the data at a multiple of 4.
void ReadSections(const u8* data, u32 size, Section out[UInterface::kSectionCount]) {
    UWire::Reader r(data, size, kTag);
    r.Seek(44);
    for (u32 i = 0; i < UInterface::kSectionCount; ++i) {
        const u64 offset = r.U32();
        const u64 length = r.U32();
        if (offset > size || length > size || offset + length > size || offset % 4) Corrupt(__LINE__);
        out[i] = {u32(offset), u32(length)};
    }
}

// The colour words for the installed table: in place when they are word-aligned (heap blocks
// are), else copied, as far as theme colours reach.
u32 gColorCopy[kThemeColorCount];

}  // namespace

namespace UInterface {

void ValidateAppearanceData(const void* data, u32 size) {
    const u8* bytes = static_cast<const u8*>(data);
    if (!bytes || size < kAppearanceHeaderSize) Corrupt(__LINE__);
    UWire::Reader r(bytes, size, kTag);
    if (r.U32() != FourCC("%VUM")) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    if (r.U16() != 1) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    Section s[kSectionCount];
    ReadSections(bytes, size, s);
    if (s[kSectionElements].length) CheckElementSection(bytes + s[kSectionElements].offset, s[kSectionElements].length);
    if (s[kSectionColors].length && s[kSectionColors].length < kColorSectionMinimum) Corrupt(__LINE__);
}

void SetAppearanceData(const void* data, u32 size) {
    if (!data) {
        UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    } else {
        ValidateAppearanceData(data, size);
        const u8* bytes = static_cast<const u8*>(data);
        Section s[kSectionCount];
        ReadSections(bytes, size, s);
        const u8* colorBytes = bytes + s[kSectionColors].offset;
        u32 colorCount = s[kSectionColors].length / 4;
        const u32* colors = nullptr;
        if (colorCount) {
            // File words are the bytes 00 R G B, the memory form of an SColor.
            if (reinterpret_cast<uptr>(colorBytes) % alignof(u32) == 0) {
                colors = reinterpret_cast<const u32*>(colorBytes);
            } else {
                if (colorCount > kThemeColorCount) colorCount = kThemeColorCount;
                std::memcpy(gColorCopy, colorBytes, 4 * colorCount);
                colors = gColorCopy;
            }
        }
        const Section& pictures = s[kSectionPictures];
        const Section& elements = s[kSectionElements];
        UThemeDraw::InstallSections(colors, colorCount, pictures.length ? bytes + pictures.offset : nullptr,
                                    pictures.length, elements.length ? bytes + elements.offset : nullptr,
                                    elements.length);
    }
    UWindow::RefreshFrames();
}

}  // namespace UInterface
