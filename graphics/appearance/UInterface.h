#pragma once
// Appearance data ("%VUM"): the check every file passes before it is installed, and the install
// that points the theme colours, pictures and element images into it.
//
// Header, 136 bytes, big-endian: magic "%VUM", u16 version 1, u16 0, u32 platform code ('MACX',
// 'MSFT' or 0), 32 reserved bytes, then five sections {u32 offset, u32 length} at 44: 0 information,
// 1 element images, 2 colour table (words 00 R G B), 3 pictures, 4 reserved; four flag bytes at 124.
#include "core/Types.h"

namespace UInterface {

constexpr u32 kAppearanceHeaderSize = 136;
constexpr u32 kElementSectionMinimum = 2112;   // 64-byte head + 512 element offsets
constexpr u32 kElementCount = 512;
constexpr u32 kElementRecordHeader = 20;
constexpr u32 kColorSectionMinimum = 816;      // 204 colours
constexpr u32 kSectionCount = 5;
enum : u32 { kSectionInfo = 0, kSectionElements = 1, kSectionColors = 2, kSectionPictures = 3 };

// Raises 0x1000a (short, a section out of bounds or unaligned, a bad element record, a short
// colour section), 0x10009 (magic) or 0x10008 (version), source tag "UI". Data that passes never
// makes an appearance operation read outside it.
void ValidateAppearanceData(const void* data, u32 size);

// Null installs the built-in look (221 colours). Otherwise the data is validated (a failure raises
// and leaves the installed look alone), its sections are installed (an empty colour section gives
// the built-in table) and every window gets its frame margins again. The data stays owned by the
// caller and must outlive its installation.
void SetAppearanceData(const void* data, u32 size);

}  // namespace UInterface
