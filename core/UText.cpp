/*
 * Works on UTF-8 text: decoding, conversion to and from UTF-16 and Latin-1, case and class lookup,
 * comparison, search, wildcards, and the writing and reading of numbers. Decode holds the rule for
 * what counts as a well-formed character, and Step wraps it for comparing and searching so that
 * malformed bytes stay distinct from one another. Code points below 256 are looked up in tables
 * built at compile time, while higher ones have no class and keep their case. Functions that
 * produce text take a caller's buffer with its size in bytes and return the count written, not the
 * count needed. The tables are constant, so calls share no changing state.
 */
#include "core/UText.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <utility>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UFormat.h"
#include "core/UKeyNames.h"
#include "core/UMemory.h"

namespace {
constexpr u32 kTag = ModuleTag("T");

// ---- tables ----

struct SClassRange {
    // Both ends are inclusive. The value is a set of class bits in kClassRanges and a replacement
    // code point in kSortWeightRanges.
    u8 first, last, value;
};

// Character classes of the code points 0..255, by ranges.
constexpr SClassRange kClassRanges[] = {
    {0x00, 0x08, 0x80}, {0x09, 0x09, 0x20}, {0x0A, 0x0B, 0x40}, {0x0C, 0x0C, 0x80},
    {0x0D, 0x0D, 0x40}, {0x0E, 0x0F, 0x80}, {0x10, 0x13, 0x10}, {0x14, 0x18, 0x80},
    {0x19, 0x1F, 0x10}, {0x20, 0x20, 0x20},
    {0x21, 0x22, 0x08}, {0x27, 0x29, 0x08}, {0x2C, 0x2F, 0x08}, {0x3A, 0x3B, 0x08}, {0x3F, 0x3F, 0x08},
    {0x23, 0x26, 0x10}, {0x2A, 0x2B, 0x10}, {0x3C, 0x3E, 0x10}, {0x40, 0x40, 0x10},
    {0x30, 0x39, 0x04}, {0x41, 0x5A, 0x02},
    {0x5B, 0x5D, 0x08}, {0x7B, 0x7D, 0x08},
    {0x5E, 0x60, 0x10}, {0x7E, 0x7E, 0x10},
    {0x61, 0x7A, 0x01},
    {0x7F, 0x7F, 0x80}, {0x80, 0x80, 0x10}, {0x81, 0x81, 0x80}, {0x82, 0x82, 0x08},
    {0x83, 0x83, 0x01}, {0x84, 0x84, 0x08}, {0x85, 0x89, 0x10},
    {0x8A, 0x8A, 0x02}, {0x8C, 0x8C, 0x02}, {0x8E, 0x8E, 0x02},
    {0x8B, 0x8B, 0x08},
    {0x8D, 0x8D, 0x80}, {0x8F, 0x8F, 0x80}, {0x90, 0x90, 0x80}, {0x9D, 0x9D, 0x80},
    {0x91, 0x94, 0x08}, {0x96, 0x97, 0x08}, {0x9B, 0x9B, 0x08},
    {0x95, 0x95, 0x10}, {0x98, 0x99, 0x10},
    {0x9A, 0x9A, 0x01}, {0x9C, 0x9C, 0x01}, {0x9E, 0x9E, 0x01},
    {0x9F, 0x9F, 0x02}, {0xA0, 0xA0, 0x20},
    {0xA1, 0xA1, 0x08}, {0xAD, 0xAD, 0x08}, {0xBF, 0xBF, 0x08},
    {0xA2, 0xAC, 0x10}, {0xAE, 0xBE, 0x10}, {0xD7, 0xD7, 0x10}, {0xF7, 0xF7, 0x10},
    {0xC0, 0xD6, 0x02}, {0xD8, 0xDE, 0x02},
    {0xDF, 0xF6, 0x01}, {0xF8, 0xFF, 0x01},
};

// Sort weights that differ from the code point itself: case and accents fold together.
constexpr SClassRange kSortWeightRanges[] = {
    {0x41, 0x5A, 0},   // 0: the matching lower-case letter
    {0xC0, 0xC6, 'a'}, {0xE0, 0xE6, 'a'}, {0xC7, 0xC7, 'c'}, {0xE7, 0xE7, 'c'},
    {0xC8, 0xCB, 'e'}, {0xE8, 0xEB, 'e'}, {0xCC, 0xCF, 'i'}, {0xEC, 0xEF, 'i'},
    {0xD0, 0xD0, 0xF0}, {0xD1, 0xD1, 'n'}, {0xF1, 0xF1, 'n'},
    {0xD2, 0xD6, 'o'}, {0xD8, 0xD8, 'o'}, {0xF2, 0xF6, 'o'}, {0xF8, 0xF8, 'o'},
    {0xD9, 0xDC, 'u'}, {0xF9, 0xFC, 'u'},
    {0xDD, 0xDD, 'y'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'}, {0x9F, 0x9F, 'y'},
    {0xDE, 0xDE, 0xFE}, {0x8A, 0x8A, 's'}, {0x9A, 0x9A, 's'}, {0x8C, 0x8C, 'o'}, {0x9C, 0x9C, 'o'},
    {0x8E, 0x8E, 'z'}, {0x9E, 0x9E, 'z'},
};

// Upper/lower pairs beyond the plain 32-apart ranges (letters of the 0x80-0x9F block).
constexpr u8 kExtraCasePairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};

struct STables {
    // A code point that no range covers keeps class 0 and so belongs to no class.
    u8 charClass[256] = {};
    u8 lower[256] = {};
    u8 upper[256] = {};
    u8 sortWeight[256] = {};
};

// The order matters: the identity mapping is laid down first, and the case pairs and sort weights
// then overwrite the entries that differ. Run last, the identity loop would undo them.
constexpr STables BuildTables() {
    STables t;
    // The counter is wider than a byte because some ranges end at 0xFF. A u8 would wrap to 0 there
    // and the loop would not end.
    for (const SClassRange& r : kClassRanges)
        for (u32 c = r.first; c <= r.last; ++c) t.charClass[c] = r.value;
    for (u32 c = 0; c < 256; ++c) t.lower[c] = t.upper[c] = t.sortWeight[c] = u8(c);
    for (u32 c = 'A'; c <= 'Z'; ++c) {
        t.lower[c] = u8(c + 32);
        t.upper[c + 32] = u8(c);
    }
    for (u32 c = 0xC0; c <= 0xDE; ++c) {
        // The multiplication sign 0xD7 and the division sign 0xF7 also lie 32 apart, but they are
        // not a case pair. The loop stops at 0xDE because 0xDF has no capital in this table and
        // keeps itself in both directions.
        if (c == 0xD7) continue;
        t.lower[c] = u8(c + 32);
        t.upper[c + 32] = u8(c);
    }
    // These pairs need rows of their own because their distance varies: 0x8A and 0x9A are 16
    // apart, 0x9F and 0xFF are 96 apart.
    for (const auto& p : kExtraCasePairs) {
        t.lower[p[0]] = p[1];
        t.upper[p[1]] = p[0];
    }
    // A value of 0 stands for "32 higher", so one row serves the whole alphabet: 'A' (0x41) gets
    // the weight 0x61, the same as 'a'.
    for (const SClassRange& r : kSortWeightRanges)
        for (u32 c = r.first; c <= r.last; ++c) t.sortWeight[c] = r.value ? r.value : u8(c + 32);
    return t;
}

constexpr STables kTables = BuildTables();

struct SComposition {
    // Sixteen bits hold the whole table, but callers work with 32-bit code points, so ComposeChar
    // checks the range before it narrows them.
    u16 base, mark, composed;
};

// Every canonical composition of a basic Latin letter with a mark in U+0300..U+036F, and the
// hooked and stroked letters, sorted by base and then mark.
constexpr SComposition kCompositions[] = {
    {'A', 0x0300, 0x00C0}, {'A', 0x0301, 0x00C1}, {'A', 0x0302, 0x00C2}, {'A', 0x0303, 0x00C3}, {'A', 0x0304, 0x0100},
    {'A', 0x0306, 0x0102}, {'A', 0x0307, 0x0226}, {'A', 0x0308, 0x00C4}, {'A', 0x0309, 0x1EA2}, {'A', 0x030A, 0x00C5},
    {'A', 0x030C, 0x01CD}, {'A', 0x030F, 0x0200}, {'A', 0x0311, 0x0202}, {'A', 0x0323, 0x1EA0}, {'A', 0x0325, 0x1E00},
    {'A', 0x0328, 0x0104}, {'B', 0x0307, 0x1E02}, {'B', 0x0309, 0x0181}, {'B', 0x0323, 0x1E04}, {'B', 0x0331, 0x1E06},
    {'C', 0x0301, 0x0106}, {'C', 0x0302, 0x0108}, {'C', 0x0307, 0x010A}, {'C', 0x0309, 0x0187}, {'C', 0x030C, 0x010C},
    {'C', 0x0327, 0x00C7}, {'D', 0x0307, 0x1E0A}, {'D', 0x0309, 0x018A}, {'D', 0x030C, 0x010E}, {'D', 0x0323, 0x1E0C},
    {'D', 0x0327, 0x1E10}, {'D', 0x032D, 0x1E12}, {'D', 0x0331, 0x1E0E}, {'D', 0x0335, 0x0110}, {'E', 0x0300, 0x00C8},
    {'E', 0x0301, 0x00C9}, {'E', 0x0302, 0x00CA}, {'E', 0x0303, 0x1EBC}, {'E', 0x0304, 0x0112}, {'E', 0x0306, 0x0114},
    {'E', 0x0307, 0x0116}, {'E', 0x0308, 0x00CB}, {'E', 0x0309, 0x1EBA}, {'E', 0x030C, 0x011A}, {'E', 0x030F, 0x0204},
    {'E', 0x0311, 0x0206}, {'E', 0x0323, 0x1EB8}, {'E', 0x0327, 0x0228}, {'E', 0x0328, 0x0118}, {'E', 0x032D, 0x1E18},
    {'E', 0x0330, 0x1E1A}, {'F', 0x0307, 0x1E1E}, {'F', 0x0309, 0x0191}, {'G', 0x0301, 0x01F4}, {'G', 0x0302, 0x011C},
    {'G', 0x0304, 0x1E20}, {'G', 0x0306, 0x011E}, {'G', 0x0307, 0x0120}, {'G', 0x0309, 0x0193}, {'G', 0x030C, 0x01E6},
    {'G', 0x0327, 0x0122}, {'G', 0x0335, 0x01E4}, {'H', 0x0302, 0x0124}, {'H', 0x0307, 0x1E22}, {'H', 0x0308, 0x1E26},
    {'H', 0x030C, 0x021E}, {'H', 0x0323, 0x1E24}, {'H', 0x0327, 0x1E28}, {'H', 0x032E, 0x1E2A}, {'H', 0x0335, 0x0126},
    {'I', 0x0300, 0x00CC}, {'I', 0x0301, 0x00CD}, {'I', 0x0302, 0x00CE}, {'I', 0x0303, 0x0128}, {'I', 0x0304, 0x012A},
    {'I', 0x0306, 0x012C}, {'I', 0x0307, 0x0130}, {'I', 0x0308, 0x00CF}, {'I', 0x0309, 0x1EC8}, {'I', 0x030C, 0x01CF},
    {'I', 0x030F, 0x0208}, {'I', 0x0311, 0x020A}, {'I', 0x0323, 0x1ECA}, {'I', 0x0328, 0x012E}, {'I', 0x0330, 0x1E2C},
    {'I', 0x0335, 0x0197}, {'J', 0x0302, 0x0134}, {'K', 0x0301, 0x1E30}, {'K', 0x0309, 0x0198}, {'K', 0x030C, 0x01E8},
    {'K', 0x0323, 0x1E32}, {'K', 0x0327, 0x0136}, {'K', 0x0331, 0x1E34}, {'L', 0x0301, 0x0139}, {'L', 0x030C, 0x013D},
    {'L', 0x0323, 0x1E36}, {'L', 0x0327, 0x013B}, {'L', 0x032D, 0x1E3C}, {'L', 0x0331, 0x1E3A}, {'L', 0x0335, 0x0141},
    {'M', 0x0301, 0x1E3E}, {'M', 0x0307, 0x1E40}, {'M', 0x0323, 0x1E42}, {'N', 0x0300, 0x01F8}, {'N', 0x0301, 0x0143},
    {'N', 0x0303, 0x00D1}, {'N', 0x0307, 0x1E44}, {'N', 0x030C, 0x0147}, {'N', 0x0323, 0x1E46}, {'N', 0x0327, 0x0145},
    {'N', 0x032D, 0x1E4A}, {'N', 0x0331, 0x1E48}, {'O', 0x0300, 0x00D2}, {'O', 0x0301, 0x00D3}, {'O', 0x0302, 0x00D4},
    {'O', 0x0303, 0x00D5}, {'O', 0x0304, 0x014C}, {'O', 0x0306, 0x014E}, {'O', 0x0307, 0x022E}, {'O', 0x0308, 0x00D6},
    {'O', 0x0309, 0x1ECE}, {'O', 0x030B, 0x0150}, {'O', 0x030C, 0x01D1}, {'O', 0x030F, 0x020C}, {'O', 0x0311, 0x020E},
    {'O', 0x031B, 0x01A0}, {'O', 0x0323, 0x1ECC}, {'O', 0x0328, 0x01EA}, {'O', 0x0335, 0x00D8}, {'P', 0x0301, 0x1E54},
    {'P', 0x0307, 0x1E56}, {'P', 0x0309, 0x01A4}, {'R', 0x0301, 0x0154}, {'R', 0x0307, 0x1E58}, {'R', 0x030C, 0x0158},
    {'R', 0x030F, 0x0210}, {'R', 0x0311, 0x0212}, {'R', 0x0323, 0x1E5A}, {'R', 0x0327, 0x0156}, {'R', 0x0331, 0x1E5E},
    {'S', 0x0301, 0x015A}, {'S', 0x0302, 0x015C}, {'S', 0x0307, 0x1E60}, {'S', 0x030C, 0x0160}, {'S', 0x0323, 0x1E62},
    {'S', 0x0326, 0x0218}, {'S', 0x0327, 0x015E}, {'T', 0x0307, 0x1E6A}, {'T', 0x0309, 0x01AC}, {'T', 0x030C, 0x0164},
    {'T', 0x0322, 0x01AE}, {'T', 0x0323, 0x1E6C}, {'T', 0x0326, 0x021A}, {'T', 0x0327, 0x0162}, {'T', 0x032D, 0x1E70},
    {'T', 0x0331, 0x1E6E}, {'T', 0x0335, 0x0166}, {'U', 0x0300, 0x00D9}, {'U', 0x0301, 0x00DA}, {'U', 0x0302, 0x00DB},
    {'U', 0x0303, 0x0168}, {'U', 0x0304, 0x016A}, {'U', 0x0306, 0x016C}, {'U', 0x0308, 0x00DC}, {'U', 0x0309, 0x1EE6},
    {'U', 0x030A, 0x016E}, {'U', 0x030B, 0x0170}, {'U', 0x030C, 0x01D3}, {'U', 0x030F, 0x0214}, {'U', 0x0311, 0x0216},
    {'U', 0x031B, 0x01AF}, {'U', 0x0323, 0x1EE4}, {'U', 0x0324, 0x1E72}, {'U', 0x0328, 0x0172}, {'U', 0x032D, 0x1E76},
    {'U', 0x0330, 0x1E74}, {'V', 0x0303, 0x1E7C}, {'V', 0x0309, 0x01B2}, {'V', 0x0323, 0x1E7E}, {'W', 0x0300, 0x1E80},
    {'W', 0x0301, 0x1E82}, {'W', 0x0302, 0x0174}, {'W', 0x0307, 0x1E86}, {'W', 0x0308, 0x1E84}, {'W', 0x0323, 0x1E88},
    {'X', 0x0307, 0x1E8A}, {'X', 0x0308, 0x1E8C}, {'Y', 0x0300, 0x1EF2}, {'Y', 0x0301, 0x00DD}, {'Y', 0x0302, 0x0176},
    {'Y', 0x0303, 0x1EF8}, {'Y', 0x0304, 0x0232}, {'Y', 0x0307, 0x1E8E}, {'Y', 0x0308, 0x0178}, {'Y', 0x0309, 0x1EF6},
    {'Y', 0x0323, 0x1EF4}, {'Z', 0x0301, 0x0179}, {'Z', 0x0302, 0x1E90}, {'Z', 0x0307, 0x017B}, {'Z', 0x0309, 0x0224},
    {'Z', 0x030C, 0x017D}, {'Z', 0x0323, 0x1E92}, {'Z', 0x0331, 0x1E94}, {'Z', 0x0335, 0x01B5}, {'a', 0x0300, 0x00E0},
    {'a', 0x0301, 0x00E1}, {'a', 0x0302, 0x00E2}, {'a', 0x0303, 0x00E3}, {'a', 0x0304, 0x0101}, {'a', 0x0306, 0x0103},
    {'a', 0x0307, 0x0227}, {'a', 0x0308, 0x00E4}, {'a', 0x0309, 0x1EA3}, {'a', 0x030A, 0x00E5}, {'a', 0x030C, 0x01CE},
    {'a', 0x030F, 0x0201}, {'a', 0x0311, 0x0203}, {'a', 0x0323, 0x1EA1}, {'a', 0x0325, 0x1E01}, {'a', 0x0328, 0x0105},
    {'a', 0x0357, 0x1E9A}, {'b', 0x0307, 0x1E03}, {'b', 0x0309, 0x0253}, {'b', 0x0323, 0x1E05}, {'b', 0x0331, 0x1E07},
    {'b', 0x0335, 0x0180}, {'c', 0x0301, 0x0107}, {'c', 0x0302, 0x0109}, {'c', 0x0307, 0x010B}, {'c', 0x0309, 0x0188},
    {'c', 0x030C, 0x010D}, {'c', 0x0327, 0x00E7}, {'d', 0x0307, 0x1E0B}, {'d', 0x0309, 0x0257}, {'d', 0x030C, 0x010F},
    {'d', 0x0323, 0x1E0D}, {'d', 0x0327, 0x1E11}, {'d', 0x032D, 0x1E13}, {'d', 0x0331, 0x1E0F}, {'d', 0x0335, 0x0111},
    {'e', 0x0300, 0x00E8}, {'e', 0x0301, 0x00E9}, {'e', 0x0302, 0x00EA}, {'e', 0x0303, 0x1EBD}, {'e', 0x0304, 0x0113},
    {'e', 0x0306, 0x0115}, {'e', 0x0307, 0x0117}, {'e', 0x0308, 0x00EB}, {'e', 0x0309, 0x1EBB}, {'e', 0x030C, 0x011B},
    {'e', 0x030F, 0x0205}, {'e', 0x0311, 0x0207}, {'e', 0x0323, 0x1EB9}, {'e', 0x0327, 0x0229}, {'e', 0x0328, 0x0119},
    {'e', 0x032D, 0x1E19}, {'e', 0x0330, 0x1E1B}, {'f', 0x0307, 0x1E1F}, {'f', 0x0309, 0x0192}, {'g', 0x0301, 0x01F5},
    {'g', 0x0302, 0x011D}, {'g', 0x0304, 0x1E21}, {'g', 0x0306, 0x011F}, {'g', 0x0307, 0x0121}, {'g', 0x0309, 0x0260},
    {'g', 0x030C, 0x01E7}, {'g', 0x0327, 0x0123}, {'g', 0x0335, 0x01E5}, {'h', 0x0302, 0x0125}, {'h', 0x0307, 0x1E23},
    {'h', 0x0308, 0x1E27}, {'h', 0x0309, 0x0266}, {'h', 0x030C, 0x021F}, {'h', 0x0323, 0x1E25}, {'h', 0x0327, 0x1E29},
    {'h', 0x032E, 0x1E2B}, {'h', 0x0331, 0x1E96}, {'h', 0x0335, 0x0127}, {'i', 0x0300, 0x00EC}, {'i', 0x0301, 0x00ED},
    {'i', 0x0302, 0x00EE}, {'i', 0x0303, 0x0129}, {'i', 0x0304, 0x012B}, {'i', 0x0306, 0x012D}, {'i', 0x0308, 0x00EF},
    {'i', 0x0309, 0x1EC9}, {'i', 0x030C, 0x01D0}, {'i', 0x030F, 0x0209}, {'i', 0x0311, 0x020B}, {'i', 0x0323, 0x1ECB},
    {'i', 0x0328, 0x012F}, {'i', 0x0330, 0x1E2D}, {'i', 0x0335, 0x0268}, {'j', 0x0302, 0x0135}, {'j', 0x030C, 0x01F0},
    {'k', 0x0301, 0x1E31}, {'k', 0x0309, 0x0199}, {'k', 0x030C, 0x01E9}, {'k', 0x0323, 0x1E33}, {'k', 0x0327, 0x0137},
    {'k', 0x0331, 0x1E35}, {'l', 0x0301, 0x013A}, {'l', 0x030C, 0x013E}, {'l', 0x0322, 0x026D}, {'l', 0x0323, 0x1E37},
    {'l', 0x0327, 0x013C}, {'l', 0x032D, 0x1E3D}, {'l', 0x0331, 0x1E3B}, {'l', 0x0335, 0x0142}, {'m', 0x0301, 0x1E3F},
    {'m', 0x0307, 0x1E41}, {'m', 0x0309, 0x0271}, {'m', 0x0323, 0x1E43}, {'n', 0x0300, 0x01F9}, {'n', 0x0301, 0x0144},
    {'n', 0x0303, 0x00F1}, {'n', 0x0307, 0x1E45}, {'n', 0x030C, 0x0148}, {'n', 0x0322, 0x0273}, {'n', 0x0323, 0x1E47},
    {'n', 0x0327, 0x0146}, {'n', 0x032D, 0x1E4B}, {'n', 0x0331, 0x1E49}, {'o', 0x0300, 0x00F2}, {'o', 0x0301, 0x00F3},
    {'o', 0x0302, 0x00F4}, {'o', 0x0303, 0x00F5}, {'o', 0x0304, 0x014D}, {'o', 0x0306, 0x014F}, {'o', 0x0307, 0x022F},
    {'o', 0x0308, 0x00F6}, {'o', 0x0309, 0x1ECF}, {'o', 0x030B, 0x0151}, {'o', 0x030C, 0x01D2}, {'o', 0x030F, 0x020D},
    {'o', 0x0311, 0x020F}, {'o', 0x031B, 0x01A1}, {'o', 0x0323, 0x1ECD}, {'o', 0x0328, 0x01EB}, {'o', 0x0335, 0x00F8},
    {'p', 0x0301, 0x1E55}, {'p', 0x0307, 0x1E57}, {'p', 0x0309, 0x01A5}, {'q', 0x0309, 0x02A0}, {'r', 0x0301, 0x0155},
    {'r', 0x0307, 0x1E59}, {'r', 0x030C, 0x0159}, {'r', 0x030F, 0x0211}, {'r', 0x0311, 0x0213}, {'r', 0x0323, 0x1E5B},
    {'r', 0x0327, 0x0157}, {'r', 0x0331, 0x1E5F}, {'s', 0x0301, 0x015B}, {'s', 0x0302, 0x015D}, {'s', 0x0307, 0x1E61},
    {'s', 0x0309, 0x0282}, {'s', 0x030C, 0x0161}, {'s', 0x0323, 0x1E63}, {'s', 0x0326, 0x0219}, {'s', 0x0327, 0x015F},
    {'t', 0x0307, 0x1E6B}, {'t', 0x0308, 0x1E97}, {'t', 0x0309, 0x01AD}, {'t', 0x030C, 0x0165}, {'t', 0x0321, 0x01AB},
    {'t', 0x0322, 0x0288}, {'t', 0x0323, 0x1E6D}, {'t', 0x0326, 0x021B}, {'t', 0x0327, 0x0163}, {'t', 0x032D, 0x1E71},
    {'t', 0x0331, 0x1E6F}, {'t', 0x0335, 0x0167}, {'u', 0x0300, 0x00F9}, {'u', 0x0301, 0x00FA}, {'u', 0x0302, 0x00FB},
    {'u', 0x0303, 0x0169}, {'u', 0x0304, 0x016B}, {'u', 0x0306, 0x016D}, {'u', 0x0308, 0x00FC}, {'u', 0x0309, 0x1EE7},
    {'u', 0x030A, 0x016F}, {'u', 0x030B, 0x0171}, {'u', 0x030C, 0x01D4}, {'u', 0x030F, 0x0215}, {'u', 0x0311, 0x0217},
    {'u', 0x031B, 0x01B0}, {'u', 0x0323, 0x1EE5}, {'u', 0x0324, 0x1E73}, {'u', 0x0328, 0x0173}, {'u', 0x032D, 0x1E77},
    {'u', 0x0330, 0x1E75}, {'v', 0x0303, 0x1E7D}, {'v', 0x0309, 0x028B}, {'v', 0x0323, 0x1E7F}, {'w', 0x0300, 0x1E81},
    {'w', 0x0301, 0x1E83}, {'w', 0x0302, 0x0175}, {'w', 0x0307, 0x1E87}, {'w', 0x0308, 0x1E85}, {'w', 0x030A, 0x1E98},
    {'w', 0x0323, 0x1E89}, {'x', 0x0307, 0x1E8B}, {'x', 0x0308, 0x1E8D}, {'y', 0x0300, 0x1EF3}, {'y', 0x0301, 0x00FD},
    {'y', 0x0302, 0x0177}, {'y', 0x0303, 0x1EF9}, {'y', 0x0304, 0x0233}, {'y', 0x0307, 0x1E8F}, {'y', 0x0308, 0x00FF},
    {'y', 0x0309, 0x1EF7}, {'y', 0x030A, 0x1E99}, {'y', 0x0323, 0x1EF5}, {'z', 0x0301, 0x017A}, {'z', 0x0302, 0x1E91},
    {'z', 0x0307, 0x017C}, {'z', 0x0309, 0x0225}, {'z', 0x030C, 0x017E}, {'z', 0x0322, 0x0290}, {'z', 0x0323, 0x1E93},
    {'z', 0x0331, 0x1E95}, {'z', 0x0335, 0x01B6},
};

// ---- decoding helpers ----

constexpr u32 kBadByte = 0x80000000;   // a malformed byte in comparisons: above every code point

// Looks at the lead byte alone and returns 0 where no sequence can start. The leads 0xC0, 0xC1 and
// 0xF5 to 0xF7 still get a length here; Decode turns them down later by the value they produce.
u32 SequenceLength(u8 lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;   // continuation
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

bool IsContinuation(u8 b) { return (b & 0xC0) == 0x80; }

// The decoding rule; ok is false when the result stands for malformed input.
u32 Decode(const u8* p, u32 n, u32* consumed, bool* ok) {
    *ok = false;
    // With nothing to read the step is 0, so a loop that advances by the consumed count must test
    // for the end itself or it would stand still.
    if (n == 0) {
        *consumed = 0;
        return 0;
    }
    u8 b0 = p[0];
    u32 need = SequenceLength(b0);
    if (need == 1) {
        *consumed = 1;
        *ok = true;
        return b0;
    }
    // A stray continuation byte or an impossible lead costs one byte, so decoding can pick up
    // again at the very next one.
    if (need == 0) {
        *consumed = 1;
        return UText::kReplacementChar;
    }
    // A sequence cut short by the end of the text takes the whole rest with it and yields one
    // replacement, not one for each leftover byte.
    if (n < need) {
        *consumed = n;
        return UText::kReplacementChar;
    }
    *consumed = need;
    // The shift leaves the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    u32 c = b0 & (0x7F >> need);
    for (u32 i = 1; i < need; ++i) {
        // The consumed count already equals the length the lead announced, so a broken sequence is
        // skipped at that full length. MeasureChars steps the same way, which keeps character
        // counts in line with decoding.
        if (!IsContinuation(p[i])) return UText::kReplacementChar;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // The smallest value that needs each length, indexed by that length. The bytes C1 81 give
    // 0x41, which is below 0x80 and fits one byte, so the pair is refused.
    static constexpr u32 kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[need]) return UText::kReplacementChar;   // overlong
    // Surrogate halves belong to UTF-16, and Unicode ends at 0x10FFFF, so neither counts as a
    // character here even when the bit pattern is well formed.
    if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x110000) return UText::kReplacementChar;
    *ok = true;
    return c;
}

// One character for comparing and searching: a malformed sequence yields its lead byte alone.
u32 Step(const u8* p, u32 n, u32* consumed) {
    bool ok;
    u32 c = Decode(p, n, consumed, &ok);
    // Decode may have consumed several bytes for a malformed sequence. Taking back all but one
    // lets two broken texts be compared byte by byte, and the byte kept in the result keeps
    // different bad bytes unequal.
    if (!ok && n) {
        *consumed = 1;
        return kBadByte | p[0];
    }
    return c;
}

u32 Lower(u32 c) { return c < 256 ? kTables.lower[c] : c; }

#ifdef __SSE2__
// Sixteen ASCII bytes (high bits clear, so signed compares order them) with A to Z made small.
__m128i LowerAscii16(__m128i x) {
    // The signed compares have no "or equal" form, so the bounds sit one outside the range. The
    // caller must have checked that no byte has its high bit set, since such a byte would count as
    // negative.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
    return _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

// Eight ASCII bytes (high bits clear) with A to Z made small, as the table does.
u64 LowerAscii8(u64 x) {
    constexpr u64 kOnes = 0x0101010101010101ULL;
    // The largest byte, 0x7F, plus 0x3F gives 0xBE, so no sum carries into its neighbour. 'A'
    // (0x41) plus 0x3F reaches 0x80 exactly, while '@' stops at 0x7F.
    const u64 aboveA = x + kOnes * (0x80 - 'A');        // high bit set from 'A' on
    const u64 aboveZ = x + kOnes * (0x80 - 'Z' - 1);    // high bit set from past 'Z' on
    // Bytes from 'A' to 'Z' have the high bit in the first sum but not in the second. Shifted
    // right by 2, that 0x80 becomes 0x20, the distance between capital and small letters.
    return x | ((aboveA & ~aboveZ & kOnes * 0x80) >> 2);
}
u32 Weight(u32 c) { return c < 256 ? kTables.sortWeight[c] : c; }
// True for tab, 0x0A, 0x0B, carriage return and space. The limit of 33 keeps out 0xA0, which has a
// blank class as a code point but as a raw UTF-8 byte is part of a longer character.
bool IsBlankByte(u8 b) { return b < 33 && (kTables.charClass[b] & 0x60); }

u32 Clip(const void* text, u32 length, u8* out, u32 size) {
    // The cut is made by bytes, so text with multi-byte characters may end inside one.
    u32 n = length < size ? length : size;
    if (n) std::memcpy(out, text, n);
    return n;
}

// ---- UTF-16 ----

u16 Unit(const u8* p, bool bigEndian) {
    if (bigEndian) return u16((p[0] << 8) | p[1]);
    // Without bigEndian the unit is taken in the byte order of the host. It is copied out rather
    // than read through a pointer because the source may lie at an odd address.
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutUnit(u8* p, u16 v, bool bigEndian) {
    if (bigEndian) {
        p[0] = u8(v >> 8);
        p[1] = u8(v);
    } else {
        std::memcpy(p, &v, 2);
    }
}

u32 FromUtf16(const void* source, u32 bytes, bool bigEndian, bool composed, u8* out, u32 size) {
    const u8* src = static_cast<const u8*>(source);
    if (!src || !out) return 0;
    // The length is given in bytes; an odd last byte is ignored.
    u32 units = bytes / 2, w = 0;
    constexpr u32 kNone = 0xFFFFFFFF;
    // These remember where the last character was written and what it was, so that a combining
    // mark following it can be merged by overwriting that character.
    u32 prevStart = kNone, prevChar = 0;
    for (u32 i = 0; i < units;) {
        u32 c = Unit(src + 2 * i, bigEndian);
        ++i;
        if (c >= 0xD800 && c <= 0xDBFF && i < units) {
            u32 low = Unit(src + 2 * i, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For the pair D83D DE00 the high half gives 0x3D shifted to 0xF400 and the low
                // half gives 0x200, which with 0x10000 makes U+1F600.
                c = 0x10000 + ((c & 0x3FF) << 10) + (low & 0x3FF);
                ++i;
            }
        }
        // A surrogate that is still here had no partner: a high half before something else, a high
        // half at the end, or a low half on its own.
        if (c >= 0xD800 && c <= 0xDFFF) c = UText::kReplacementChar;
        if (composed) {
            if (c == '\r') {
                if (i < units && Unit(src + 2 * i, bigEndian) == '\n') ++i;
                c = '\n';
            } else if (c >= 0x300 && c <= 0x36F) {
                if (prevStart == kNone) {
                    c = UText::kReplacementChar;
                } else {
                    // The pair becomes one character at the old position: 'a' followed by U+0301
                    // is rewritten as U+00E1. A pair missing from the table makes ComposeChar
                    // answer 0xBF, and that then stands in place of the base. The joined character
                    // is remembered, so a second mark is tried against it.
                    u32 joined = UText::ComposeChar(prevChar, c);
                    u32 n = UText::EncodeUtf8(joined, out + prevStart, size - prevStart);
                    // EncodeUtf8 writes nothing when the joined form does not fit, and w still
                    // counts the base, so the output ends with the letter as it was before the
                    // mark.
                    if (n == 0) break;
                    w = prevStart + n;
                    prevChar = joined;
                    continue;
                }
            }
        }
        u32 n = UText::EncodeUtf8(c, out + w, size - w);
        // Stopping at the first character that does not fit keeps the output whole and without
        // gaps; a shorter character further on is not squeezed in.
        if (n == 0) break;
        prevStart = w;
        prevChar = c;
        w += n;
    }
    return w;
}

u32 ToUtf16(const u8* text, u32 length, bool bigEndian, void* output, u32 size) {
    u8* out = static_cast<u8*>(output);
    if (!text || !out) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length;) {
        u32 n;
        u32 c = UText::DecodeUtf8(text + i, length - i, &n);
        i += n;
        if (c > 0xFFFF) {
            // Both halves are written or neither, so the output cannot end in half a pair. For
            // U+1F600 the remainder 0xF600 splits into 0x3D and 0x200, giving D83D and DE00.
            if (size - w < 4) break;
            c -= 0x10000;
            PutUnit(out + w, u16(0xD800 | ((c >> 10) & 0x3FF)), bigEndian);
            PutUnit(out + w + 2, u16(0xDC00 | (c & 0x3FF)), bigEndian);
            w += 4;
        } else {
            if (size - w < 2) break;
            PutUnit(out + w, u16(c), bigEndian);
            w += 2;
        }
    }
    return w;
}

// ---- numbers ----

u32 FormatNumber(u64 v, u8* out, u32 size, u32 flags) {
    // Digits are collected lowest first and read backwards further down. Sixty-four places are
    // needed for a 64-bit value in binary, and the do loops give zero its one digit.
    char digits[64];
    u32 nd = 0;
    bool hex = flags & NumFlag::Hex, binary = !hex && (flags & NumFlag::Binary);
    if (hex) {
        do {
            digits[nd++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v);
    } else if (binary) {
        do {
            digits[nd++] = char('0' + (v & 1));
            v >>= 1;
        } while (v);
    } else {
        do {
            digits[nd++] = char('0' + v % 10);
            v /= 10;
        } while (v);
    }
    u32 width = flags & NumFlag::WidthMask;
    const char* lead = "";
    // Hexadecimal and binary can take a base prefix but no sign; in decimal, Minus wins when Plus
    // is set as well.
    if (hex || binary) {
        if (flags & NumFlag::Prefix) lead = hex ? "0x" : "0b";
    } else if (flags & NumFlag::Minus) {
        lead = "-";
    } else if (flags & NumFlag::Plus) {
        lead = "+";
    }
    u32 leadLength = u32(std::strlen(lead));
    u32 count = nd;
    // Without SpacePad the width is a least number of digits, filled up with zeros; sign, prefix
    // and commas come on top of it. The value 7 with a width of 3 and Plus gives "+007".
    if (!(flags & NumFlag::SpacePad) && count < width) count = width;
    bool group = (flags & NumFlag::Group) && !hex && !binary;
    // Seven digits need (7 - 1) / 3 = 2 commas, so 1234567 takes 9 places.
    u32 body = group ? count + (count - 1) / 3 : count;
    u32 spaces = 0;
    // With SpacePad the width covers the whole field, sign and commas included. The value 42 with
    // Minus and a width of 6 has 2 digits and 1 sign, so 3 spaces go in front.
    if ((flags & NumFlag::SpacePad) && width > body + leadLength) spaces = width - body - leadLength;
    u8 scratch[400];
    u32 w = 0;
    for (u32 i = 0; i < spaces; ++i) scratch[w++] = ' ';
    for (u32 i = 0; i < leadLength; ++i) scratch[w++] = u8(lead[i]);
    // Here j is the number of digits still to come, so a comma falls where that is a multiple of
    // three other than 0. For 1234 it follows the '1', at j = 3. Positions from nd upwards are the
    // padding zeros.
    for (u32 j = count; j-- > 0;) {
        scratch[w++] = u8(j < nd ? digits[j] : '0');
        if (group && j > 0 && j % 3 == 0) scratch[w++] = ',';
    }
    return Clip(scratch, w, out, size);
}

// ---- wildcards ----

struct SWildcard {
    const u8* text;
    u32 length;
    const u8* pattern;
    u32 patternLength;
    // Indexed by how many stars were passed before this one. MatchWildcard refuses patterns with
    // more than 32 stars, which keeps the index in bounds, and fills the array with 0xFFFFFFFF for
    // "no failure known".
    u32 firstFailure[33];   // per star: the text positions from here on are known to fail
};

// A bracketed list at pattern[pi] == '['; sets *next past its "]"; false when malformed or missed.
bool MatchList(const SWildcard& m, u32 pi, u8 byte, u32* next) {
    u32 i = pi + 1;
    bool hit = false;
    for (;;) {
        if (i >= m.patternLength) return false;
        u8 c = m.pattern[i];
        if (c == ']') break;
        if (i + 1 < m.patternLength && m.pattern[i + 1] == '-') {
            if (i + 2 >= m.patternLength) return false;
            u8 hi = m.pattern[i + 2];
            // The two ends may come in either order, so "z-a" covers the same bytes as "a-z".
            // Members are bytes, not characters, and there is no sign for negation.
            u8 lo = c;
            if (lo > hi) std::swap(lo, hi);
            i += 3;
            if (byte >= lo && byte <= hi) {
                hit = true;
                break;
            }
        } else {
            ++i;
            if (byte == c) {
                hit = true;
                break;
            }
        }
    }
    if (!hit) return false;
    while (i < m.patternLength && m.pattern[i] != ']') ++i;
    // A list without its closing bracket fails even when the byte was already found in it.
    if (i >= m.patternLength) return false;
    *next = i + 1;
    return true;
}

// The recursive rule, with each star remembering the earliest position that already failed: a star
// tried from a later position can only try fewer ways, so the whole match stays about linear.
bool MatchFrom(SWildcard& m, u32 pi, u32 ti, u32 star) {
    for (;;) {
        if (pi == m.patternLength) return ti == m.length;
        u8 c = m.pattern[pi];
        if (c == '*') {
            // A star at the end of the pattern takes whatever is left, including nothing, so no
            // positions need to be tried.
            if (pi + 1 == m.patternLength) return true;
            if (ti == m.length) return false;
            if (ti >= m.firstFailure[star]) return false;
            // The star takes 0, 1, 2 and more bytes in turn while the rest of the pattern is tried
            // behind it. For "*b" against "aab" the tries at 0 and 1 fail and the one at 2
            // matches. The recursion goes one level deeper per star, not per byte.
            for (u32 i = ti; i < m.length; ++i)
                if (MatchFrom(m, pi + 1, i, star + 1)) return true;
            m.firstFailure[star] = ti;
            return false;
        }
        if (ti == m.length) return false;
        u8 t = m.text[ti];
        if (c == '?') {
            ++pi;
        } else if (c == '[') {
            if (!MatchList(m, pi, t, &pi)) return false;
        } else {
            // A backslash makes the next pattern byte literal, so "\*" matches a star in the text.
            // With nothing after it the pattern cannot match.
            if (c == '\\') {
                if (++pi == m.patternLength) return false;
                c = m.pattern[pi];
            }
            if (c != t) return false;
            ++pi;
        }
        ++ti;
    }
}

const u8* FindCharIgnoringCase(const u8* text, u32 length, u32 sought, u32* matchLength) {
    sought = Lower(sought);
    for (u32 i = 0; i < length;) {
        u32 n;
        u32 c = Step(text + i, length - i, &n);
        // A malformed byte in the text carries kBadByte, so it cannot equal a real code point. The
        // length reported is that of the character found in the text.
        if (Lower(c) == sought) {
            *matchLength = n;
            return text + i;
        }
        i += n;
    }
    return nullptr;
}

// The lower-cased byte of the text at offset i, as it sits in the lowered form of its character.
u8 LoweredByteAt(const u8* text, u32 length, u32 i) {
    u8 b = text[i];
    if (b < 0x80) return u8(kTables.lower[b]);
    // Steps back over at most three continuation bytes to the lead of the character that i lies
    // in.
    u32 start = i;
    while (start > 0 && i - start < 3 && IsContinuation(text[start])) --start;
    u32 n;
    bool ok;
    u32 c = Decode(text + start, length - start, &n, &ok);
    // The byte stays as it is when the sequence is malformed or ends before i, which means the
    // byte at i does not belong to it.
    if (!ok || start + n <= i) return b;
    u8 enc[4];
    // For the bytes C3 89, a capital E with acute, the small form is C3 A9: offset 0 gives C3 and
    // offset 1 gives A9.
    u32 e = UText::EncodeUtf8(Lower(c), enc, sizeof(enc));
    return i - start < e ? enc[i - start] : b;
}

// The two bytes that separate numbers for ParseNumbers.
bool IsSignedToken(u8 b) { return b == ',' || b == ' '; }

// Up to count signed numbers separated by runs of "," and space; missing ones are 0.
void ParseNumbers(const u8* text, u32 length, i32* values, u32 count) {
    u32 i = 0;
    for (u32 k = 0; k < count; ++k) {
        values[k] = 0;
        while (i < length && IsSignedToken(text[i])) ++i;
        u32 start = i;
        while (i < length && !IsSignedToken(text[i])) ++i;
        // The token is parsed up to its first unfit byte, so "12px" gives 12. When the text runs
        // out the token is empty and the 0 set above stays.
        if (i > start) values[k] = UText::ParseSigned(text + start, i - start, 0);
    }
}

// Answers on which side of the row the key lies, base first and then mark. This must be the order
// in which the table is sorted, or the search would miss rows that exist.
int CompareComposition(void* context, u32 index) {
    const SComposition& key = *static_cast<const SComposition*>(context);
    const SComposition& row = kCompositions[index];
    if (key.base != row.base) return key.base < row.base ? -1 : 1;
    if (key.mark != row.mark) return key.mark < row.mark ? -1 : 1;
    return 0;
}
}  // namespace

namespace UText {


// The tables have 256 entries and are indexed by code point, not by UTF-8 byte. They are the kind
// of table that MapChars takes.
const u8* LowerCaseTable() { return kTables.lower; }
const u8* UpperCaseTable() { return kTables.upper; }
const u8* SortWeightTable() { return kTables.sortWeight; }

// ---- decoding, encoding and measuring ----

u32 DecodeUtf8(const u8* text, u32 length, u32* consumed) {
    u32 dummy;
    bool ok;
    // Null text is treated as empty, which gives 0 with a consumed count of 0.
    if (!text) length = 0;
    return Decode(text, length, consumed ? consumed : &dummy, &ok);
}

// Writes the whole character or nothing: a null buffer or too little room returns 0. Surrogates
// and values past 0x10FFFF are replaced before the length is worked out. U+20AC needs three bytes:
// 0xE0 with 2, 0x80 with 2 and 0x80 with 0x2C, that is E2 82 AC.
u32 EncodeUtf8(u32 c, u8* out, u32 size) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x110000) c = kReplacementChar;
    u32 n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (!out || size < n) return 0;
    switch (n) {
    case 1:
        out[0] = u8(c);
        break;
    case 2:
        out[0] = u8(0xC0 | (c >> 6));
        out[1] = u8(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = u8(0xE0 | (c >> 12));
        out[1] = u8(0x80 | ((c >> 6) & 0x3F));
        out[2] = u8(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = u8(0xF0 | (c >> 18));
        out[1] = u8(0x80 | ((c >> 12) & 0x3F));
        out[2] = u8(0x80 | ((c >> 6) & 0x3F));
        out[3] = u8(0x80 | (c & 0x3F));
    }
    return n;
}

// Returns the length up to the end of the last complete sequence, judged from the tail alone;
// earlier bytes are not checked. For 'a' E2 82 the lead E2 needs three bytes and has two, so it is
// dropped, and the next round accepts 'a' and returns 1.
u32 CutToCharBoundary(const u8* text, u32 length) {
    if (!text) return 0;
    while (length > 0) {
        u32 lead = length;
        while (lead > 0 && IsContinuation(text[lead - 1])) --lead;
        if (lead == 0) return 0;   // continuation bytes alone
        --lead;
        const u32 need = SequenceLength(text[lead]);
        if (need != 0 && need <= length - lead) return lead + need;   // strays after it are dropped
        length = lead;   // no sequence starts so, or one cut short: what comes before may end badly too
    }
    return 0;
}

u32 CountChars(const u8* text, u32 length) {
    u32 count = 0;
    MeasureChars(text, length, 0xFFFFFFFF, &count);
    return count;
}

// Returns the bytes taken up by the first n characters and stores how many there were. It trusts
// the lead bytes and does not check what follows them.
u32 MeasureChars(const u8* text, u32 length, u32 n, u32* counted) {
    u32 i = 0, k = 0;
    if (text) {
        while (i < length && k < n) {
            u32 step = SequenceLength(text[i]);
            if (step == 0) step = 1;
            // A last sequence that is cut short counts as one character and ends at the text's
            // end, so the offset cannot run past the length.
            i += step < length - i ? step : length - i;
            ++k;
        }
    }
    if (counted) *counted = k;
    return i;
}

u32 AnalyseText(const u8* text, u32 length) {
    if (!text || length == 0) return kTextValid;
    // Plain ASCII is assumed until a byte of 0x80 or more turns up. A malformed sequence ends the
    // scan at once, so the line-end flags then describe just the part before it.
    u32 flags = kTextAscii;
    for (u32 i = 0; i < length;) {
        u8 b = text[i];
        if (b == '\r') {
            flags |= kTextHasCR;
            if (i + 1 < length && text[i + 1] == '\n') flags |= kTextHasCRLF;
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        flags &= ~kTextAscii;
        u32 need = SequenceLength(b);
        if (need == 0) return flags | kTextInvalid;
        if (need > length - i) {
            // If the bytes that are there fit a sequence, it may simply go on in a later piece of
            // the text, and kTextCutAtEnd says so. E2 82 at the end gets that flag; E2 41 is
            // merely invalid.
            for (u32 j = i + 1; j < length; ++j)
                if (!IsContinuation(text[j])) return flags | kTextInvalid;
            return flags | kTextInvalid | kTextCutAtEnd;
        }
        u32 n;
        bool ok;
        Decode(text + i, length - i, &n, &ok);
        if (!ok) return flags | kTextInvalid;
        i += n;
    }
    return flags | kTextValid;
}

// ---- conversions ----

u32 Utf16BEToUtf8(const void* s, u32 n, u8* out, u32 size) { return FromUtf16(s, n, true, false, out, size); }
u32 Utf16ToUtf8(const void* s, u32 n, u8* out, u32 size) {
    // FromUtf16 reads in host order when its flag is false, so true is passed only where the host
    // is itself big-endian.
    return FromUtf16(s, n, std::endian::native == std::endian::big, false, out, size);
}
u32 Utf16BEToUtf8Composed(const void* s, u32 n, u8* out, u32 size) {
    return FromUtf16(s, n, true, true, out, size);
}
u32 Utf16ToUtf8Composed(const void* s, u32 n, u8* out, u32 size) {
    return FromUtf16(s, n, std::endian::native == std::endian::big, true, out, size);
}
u32 Utf8ToUtf16BE(const u8* text, u32 length, void* out, u32 size) { return ToUtf16(text, length, true, out, size); }
u32 Utf8ToUtf16(const u8* text, u32 length, void* out, u32 size) {
    return ToUtf16(text, length, std::endian::native == std::endian::big, out, size);
}

u32 Latin1ToUtf8(const u8* text, u32 length, u8* out, u32 size) {
    if (!text || !out) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length; ++i) {
        u32 c = text[i];
        if (c == '\r') {
            if (i + 1 < length && text[i + 1] == '\n') ++i;
            c = '\n';
        }
        // Bytes from 0x80 up become two bytes, so the output can need twice the room of the input.
        u32 n = EncodeUtf8(c, out + w, size - w);
        if (n == 0) break;
        w += n;
    }
    return w;
}

u32 Utf8ToLatin1(const u8* text, u32 length, u8* out, u32 size) {
    if (!text || !out) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length && w < size;) {
        u32 n;
        u32 c = DecodeUtf8(text + i, length - i, &n);
        i += n;
        // One byte is written per character, so the result is no longer than the input. A
        // character beyond Latin-1 leaves a single '*' however many bytes it had.
        out[w++] = c > 255 ? '*' : u8(c);
    }
    return w;
}

u32 ConvertLineEnds(const u8* text, u32 length, u8* out, u32 size) {
    if (!text || !out) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length && w < size; ++i) {
        u8 b = text[i];
        if (b == '\r') {
            if (i + 1 < length && text[i + 1] == '\n') ++i;
            b = '\n';
        }
        // The write position cannot overtake the read position, and the look at the byte after a
        // carriage return comes before this write, so out may be the same buffer as text.
        out[w++] = b;
    }
    return w;
}

// ---- classes and case ----

u8 GetCharClass(u32 c) { return c < 256 ? kTables.charClass[c] : 0; }
bool IsLowerChar(u32 c) { return GetCharClass(c) & CharClass::Lower; }
bool IsUpperChar(u32 c) { return GetCharClass(c) & CharClass::Upper; }
bool IsDigitChar(u32 c) { return c >= '0' && c <= '9'; }
bool IsHexDigitChar(u32 c) { return IsDigitChar(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsPunctuationChar(u32 c) { return GetCharClass(c) & CharClass::Punctuation; }
bool IsSymbolChar(u32 c) { return GetCharClass(c) & CharClass::Symbol; }
bool IsBlankChar(u32 c) { return GetCharClass(c) & (CharClass::Space | CharClass::LineBreak); }
bool IsControlChar(u32 c) { return GetCharClass(c) & CharClass::Control; }
bool IsLetterChar(u32 c) { return GetCharClass(c) & (CharClass::Lower | CharClass::Upper); }
// In kClassRanges the small letters carry 0x01, the capitals 0x02 and the digits 0x04, so 0x07
// covers the three together.
bool IsAlphanumericChar(u32 c) { return GetCharClass(c) & 0x07; }
u32 ToUpperChar(u32 c) { return c < 256 ? kTables.upper[c] : c; }
u32 ToLowerChar(u32 c) { return Lower(c); }

// The table is applied to decoded code points and the result is encoded again. With the tables of
// this module the byte length does not change: ASCII maps to ASCII, and 0x80 to 0xFF stays in the
// two-byte range. UString relies on that when it maps a string in place.
u32 MapChars(const u8* text, u32 length, u8* out, u32 size, const u8* table) {
    if (!text || !out || !table) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length;) {
        u32 n;
        bool ok;
        u32 c = Decode(text + i, length - i, &n, &ok);
        if (ok && c < 256) {
            u32 e = EncodeUtf8(table[c], out + w, size - w);
            if (e == 0) break;
            w += e;
        } else {
            // Malformed bytes and characters the tables do not cover pass through as they are.
            if (n > size - w) break;
            std::memcpy(out + w, text + i, n);
            w += n;
        }
        i += n;
    }
    return w;
}

u32 ToLower(const u8* text, u32 length, u8* out, u32 size) { return MapChars(text, length, out, size, kTables.lower); }
u32 ToUpper(const u8* text, u32 length, u8* out, u32 size) { return MapChars(text, length, out, size, kTables.upper); }

u32 ComposeChar(u32 base, u32 mark) {
    // The check must come before the narrowing below: 0x10041 cut to 16 bits would look like 'A'
    // and find a composition. The value 0xBF is the answer for "no such pair".
    if (base > 0xFFFF || mark > 0xFFFF) return 0xBF;
    SComposition key{u16(base), u16(mark), 0};
    u32 index;
    if (!UArray::Search(u32(std::size(kCompositions)), CompareComposition, &key, &index)) return 0xBF;
    return kCompositions[index].composed;
}

// ---- comparison and search ----

int Compare(const u8* a, u32 aLength, const u8* b, u32 bLength, u32 flags) {
    if (!a) aLength = 0;
    if (!b) bLength = 0;
    for (int pass = 0; pass < 2; ++pass) {
        u32 i = 0, j = 0;
        while (i < aLength && j < bLength) {
            u32 na = 1, nb = 1, ca = a[i], cb = b[j];
            // ASCII bytes stand for themselves and skip the decoder.
            if (ca >= 0x80) ca = Step(a + i, aLength - i, &na);
            if (cb >= 0x80) cb = Step(b + j, bLength - j, &nb);
            if (pass == 0) {
                ca = Weight(ca);
                cb = Weight(cb);
            } else if (flags) {
                ca = Lower(ca);
                cb = Lower(cb);
            }
            if (ca != cb) return ca < cb ? -1 : 1;
            i += na;
            j += nb;
        }
        // When one text ends first, the shorter one sorts first. This is decided in the first
        // pass, before exact code points are looked at.
        if (i < aLength) return 1;
        if (j < bLength) return -1;
    }
    return 0;
}

bool Equal(const u8* a, u32 aLength, const u8* b, u32 bLength, bool ignoreCase) {
    // This holds for the case-blind comparison too, because the two cases of a letter in the
    // tables take the same number of bytes in UTF-8.
    if (aLength != bLength) return false;
    if (aLength == 0) return true;
    if (!a || !b) return false;
    if (!ignoreCase) return std::memcmp(a, b, aLength) == 0;
    u32 i = 0, j = 0;
    while (i < aLength && j < bLength) {
        // Sixteen, then eight ASCII bytes at a time, both sides at the same offset.
#ifdef __SSE2__
        if (i == j && aLength - i >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
            // A zero mask means that neither side has a byte with its high bit set, which
            // LowerAscii16 requires. Otherwise the same position is handled by the smaller steps
            // below.
            if (_mm_movemask_epi8(_mm_or_si128(x, y)) == 0) {
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(LowerAscii16(x), LowerAscii16(y))) != 0xFFFF) return false;
                i += 16;
                j += 16;
                continue;
            }
        }
#endif
        if (i == j && aLength - i >= 8) {
            u64 x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + j, 8);
            if (((x | y) & 0x8080808080808080ULL) == 0) {
                // Equal words need no folding, so the lowering is done just for words that differ.
                if (x != y && LowerAscii8(x) != LowerAscii8(y)) return false;
                i += 8;
                j += 8;
                continue;
            }
        }
        // When both bytes are ASCII they are folded through the table. Otherwise both sides are
        // decoded, and a malformed byte equals nothing but the same malformed byte.
        if (a[i] < 0x80 && b[j] < 0x80) {
            if (kTables.lower[a[i++]] != kTables.lower[b[j++]]) return false;
            continue;
        }
        u32 na, nb;
        if (Lower(Step(a + i, aLength - i, &na)) != Lower(Step(b + j, bLength - j, &nb))) return false;
        i += na;
        j += nb;
    }
    return i == aLength && j == bLength;
}

const u8* FindChar(u32 c, const u8* text, u32 length, bool ignoreCase, u32* matchLength) {
    u32 dummy;
    if (!matchLength) matchLength = &dummy;
    if (c < 0x80) {
        *matchLength = 1;
        if (!text) return nullptr;
        // A plain byte search is enough, since a byte below 0x80 does not occur inside a longer
        // UTF-8 sequence.
        if (!ignoreCase) return static_cast<const u8*>(std::memchr(text, int(c), length));
        u8 want = kTables.lower[c];
        for (u32 i = 0; i < length; ++i)
            if (text[i] < 0x80 && kTables.lower[text[i]] == want) return text + i;
        return nullptr;
    }
    u8 enc[4];
    *matchLength = EncodeUtf8(c, enc, sizeof(enc));
    if (!text) return nullptr;
    if (!ignoreCase) return UMemory::Search(enc, *matchLength, text, length);
    return FindCharIgnoringCase(text, length, c, matchLength);
}

const u8* FindAnyChar(const SPString* set, const u8* text, u32 length, u32 flags) {
    if (!set || set->len == 0 || !text) return nullptr;
    bool ignoreCase = flags & 1;
    if (set->len == 1) return FindChar(set->text[0], text, length, ignoreCase, nullptr);
    bool ascii = true;
    for (u32 i = 0; i < set->len; ++i) ascii = ascii && set->text[i] < 0x80;
    if (ascii) {
        // One bit per byte value: 'A' (0x41) is bit 1 of entry 8. A text byte is then tested in
        // one step however long the set is, and bytes from 0x80 up have no bit set.
        u8 member[32] = {};
        for (u32 i = 0; i < set->len; ++i) {
            u8 b = set->text[i];
            member[b >> 3] |= u8(1 << (b & 7));
            if (ignoreCase && IsLetterChar(b)) {
                u8 other = IsUpperChar(b) ? kTables.lower[b] : kTables.upper[b];
                member[other >> 3] |= u8(1 << (other & 7));
            }
        }
        for (u32 i = 0; i < length; ++i)
            if (member[text[i] >> 3] & (1 << (text[i] & 7))) return text + i;
        return nullptr;
    }
    // A set holds at most 255 bytes and a character takes at least one, so the array cannot
    // overflow.
    u32 wanted[255];
    u32 count = 0;
    for (u32 i = 0; i < set->len;) {
        u32 n;
        u32 c = Step(set->text + i, set->len - i, &n);
        wanted[count++] = ignoreCase ? Lower(c) : c;
        i += n;
    }
    for (u32 i = 0; i < length;) {
        u32 n;
        u32 c = Step(text + i, length - i, &n);
        if (ignoreCase) c = Lower(c);
        for (u32 k = 0; k < count; ++k)
            if (wanted[k] == c) return text + i;
        i += n;
    }
    return nullptr;
}

const u8* Find(const u8* pattern, u32 patternLength, const u8* text, u32 length, bool ignoreCase) {
    if (!ignoreCase) return UMemory::Search(pattern, patternLength, text, length);
    if (!pattern || !text || patternLength == 0 || length == 0 || patternLength > length) return nullptr;
    u32 firstLength;
    u32 first = Step(pattern, patternLength, &firstLength);
    // The pattern is a single character. A malformed byte has no case and is not a code point
    // FindChar could encode, so it is searched for as a raw byte.
    if (firstLength == patternLength) {
        if (first & kBadByte) return UMemory::Search(pattern, patternLength, text, length);
        return FindChar(first, text, length, true, nullptr);
    }
    // The subtraction cannot wrap, because patterns longer than the text were turned away above.
    u32 last = length - patternLength;   // the last possible start
    // Short patterns and short texts use a scan for the first character, which needs no shift
    // table. The rest of the pattern is compared only where that character is found.
    if (patternLength < 5 || length < 2048) {
        for (u32 i = 0; i <= last;) {
            u32 n;
            // The first character is looked for in the whole rest: one that starts at the last
            // possible start runs past it.
            const u8* hit = (first & kBadByte) ? static_cast<const u8*>(std::memchr(text + i, pattern[0], last + 1 - i))
                                               : FindChar(first, text + i, length - i, true, &n);
            if (!hit || u32(hit - text) > last) return nullptr;
            if (first & kBadByte) n = 1;
            u32 at = u32(hit - text);
            u32 rest = patternLength - firstLength;
            if (at + n + rest <= length && Equal(pattern + firstLength, rest, text + at + n, rest, true)) return hit;
            // Goes on behind the character just tried, so the next search does not hit it again.
            i = at + n;
        }
        return nullptr;
    }
    // Quick search over the lowered pattern; lowering keeps byte lengths (malformed bytes stay).
    u8 stack[1024];
    UMemory::Owned<u8> heap;
    u8* lowered = stack;
    if (patternLength > sizeof(stack)) {
        heap = UMemory::AllocOwned<u8>(patternLength);
        lowered = heap.get();
    }
    for (u32 i = 0; i < patternLength; ++i) lowered[i] = LoweredByteAt(pattern, patternLength, i);
    u32 m = patternLength;
    u32 shift[256];
    // A byte that is not in the pattern lets the window jump right past it, by m + 1. The next
    // loop gives the pattern's own bytes smaller shifts, and the last occurrence wins: in "hello"
    // the 'l' at 2 and 3 ends up with 5 - 3 = 2, the 'o' with 1.
    for (u32& s : shift) s = m + 1;
    for (u32 i = 0; i < m; ++i) shift[lowered[i]] = m - i;
    for (u32 pos = 0; pos <= last;) {
        if (Equal(pattern, m, text + pos, m, true)) return text + pos;
        // At the last start there is no byte behind the window, and the next line would read past
        // the text.
        if (pos == last) break;
        // The byte just behind the window must be part of the next match, so its last place in the
        // pattern says how far to move. Lowering it first makes it fit the table, which was built
        // from lowered bytes.
        pos += shift[LoweredByteAt(text, length, pos + m)];
    }
    return nullptr;
}

const u8* FindBlank(const u8* text, u32 length) {
    if (!text) return nullptr;
    for (u32 i = 0; i < length; ++i) {
        if (IsBlankByte(text[i])) return text + i;
        // C2 A0 is the no-break space in UTF-8. It is found here, while Trim and FindWordBounds go
        // by IsBlankByte and treat it as text.
        if (text[i] == 0xC2 && i + 1 < length && text[i + 1] == 0xA0) return text + i;
    }
    return nullptr;
}

// Narrows the caller's pointer and length without touching the text, and returns whether anything
// was cut. Null arguments throw, and so does null text with a length other than 0. Text made up of
// blanks ends with length 0.
bool Trim(const u8** text, u32* length) {
    if (!text || !length) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!*text) {
        if (*length) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
        return false;
    }
    const u8* p = *text;
    u32 n = *length, before = n;
    while (n && IsBlankByte(*p)) {
        ++p;
        --n;
    }
    while (n && IsBlankByte(p[n - 1])) --n;
    *text = p;
    *length = n;
    return n != before;
}

u32 GetTrimmedLength(const u8* text, u32 length) {
    if (!text) return 0;
    while (length && IsBlankByte(text[length - 1])) --length;
    return length;
}

// Finds the run around offset whose bytes are all blank or all not blank, like the byte at offset.
// In "ab  cd" offset 2 gives start 2 and length 2, the gap itself. An offset at or past the end
// returns false with start set to the length and a run of 0.
bool FindWordBounds(const u8* text, u32 length, u32 offset, u32* start, u32* runLength) {
    u32 s = length, n = 0;
    bool found = text && offset < length;
    if (found) {
        bool blank = IsBlankByte(text[offset]);
        s = offset;
        while (s > 0 && IsBlankByte(text[s - 1]) == blank) --s;
        u32 e = offset + 1;
        while (e < length && IsBlankByte(text[e]) == blank) ++e;
        n = e - s;
    }
    if (start) *start = s;
    if (runLength) *runLength = n;
    return found;
}

u32 RemoveChars(const SPString* set, const u8* text, u32 length, u8* out, u32 size) {
    u8 member[32] = {};
    if (set) {
        for (u32 i = 0; i < set->len; ++i) {
            u8 b = set->text[i];
            // Removal works byte by byte, so a set byte above ASCII would tear multi-byte
            // characters apart. The set is checked before text and out, so a bad set throws even
            // when those are null.
            if (b >= 0x80) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
            member[b >> 3] |= u8(1 << (b & 7));
        }
    }
    if (!text || !out) return 0;
    u32 w = 0;
    for (u32 i = 0; i < length && w < size; ++i)
        if (!(member[text[i] >> 3] & (1 << (text[i] & 7)))) out[w++] = text[i];
    // The buffer may have filled up in the middle of a character, so an incomplete last sequence
    // is dropped.
    return CutToCharBoundary(out, w);
}

// Tests which bytes occur, not how they are arranged: "1.2.3" passes, and so does empty or blank
// text. A sign is skipped only when something follows it, so "-" alone fails.
bool IsNumber(const u8* text, u32 length) {
    if (!text || length == 0) return true;
    Trim(&text, &length);
    if (length > 1 && (text[0] == '+' || text[0] == '-')) {
        ++text;
        --length;
    }
    for (u32 i = 0; i < length; ++i) {
        u8 b = text[i];
        if (!(IsDigitChar(b) || b == '.' || b == ',' || b == ' ')) return false;
    }
    return true;
}

// Takes one line off the front of the text and splits it at tabs. For "a", tab, "b", CR LF, "c"
// the fields are "a" and "b", and the text left is "c". It returns false once no text is left,
// which suits a loop. The fields point into the caller's text and live no longer than it does.
bool SplitTabFields(const u8** text, u32* length, STextField* fields, u32 fieldCount) {
    if (!text || !length || !*text || *length == 0) return false;
    const u8* p = *text;
    u32 n = *length, end = 0;
    while (end < n && p[end] != '\n' && p[end] != '\r') ++end;
    u32 f = 0, start = 0;
    for (u32 i = 0; i <= end; ++i) {
        // The loop runs up to and including end so that the last field is closed there. The end is
        // tested first because p[end] may lie past the text.
        if (i == end || p[i] == '\t') {
            if (f < fieldCount) fields[f] = {p + start, i - start};
            ++f;
            start = i + 1;
        }
    }
    // Missing fields get a null pointer, which tells them apart from a field that is present but
    // empty. Surplus fields in the line are dropped.
    for (; f < fieldCount; ++f) fields[f] = {nullptr, 0};
    if (end < n) end += (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? 2 : 1;
    *text = p + end;
    *length = n - end;
    return true;
}

bool MatchWildcard(const u8* text, u32 length, const u8* pattern, u32 patternLength) {
    if (!pattern) patternLength = 0;
    if (!text) length = 0;
    u32 stars = 0;
    for (u32 i = 0; i < patternLength; ++i) stars += pattern[i] == '*';
    // The limit matches the size of firstFailure and bounds the recursion. Stars that are escaped
    // or inside brackets count towards it as well.
    if (stars > 32) return false;
    SWildcard m{text, length, pattern, patternLength, {}};
    for (u32& f : m.firstFailure) f = 0xFFFFFFFF;
    return MatchFrom(m, 0, 0, 0);
}

// ---- numbers ----

u32 FormatUnsigned(u32 value, u8* out, u32 size, u32 flags) {
    if (!out) return 0;
    return FormatNumber(value, out, size, flags);
}

u32 FormatUnsigned64(u64 value, u8* out, u32 size, u32 flags) {
    if (!out) return 0;
    return FormatNumber(value, out, size, flags);
}

u32 FormatSigned(i32 value, u8* out, u32 size, u32 flags) {
    // Hexadecimal and binary show the two's complement bits instead of a sign: -1 becomes
    // FFFFFFFF.
    if (flags & (NumFlag::Hex | NumFlag::Binary)) return FormatUnsigned(u32(value), out, size, flags);
    // Negating as unsigned also works for the smallest value, -2147483648, whose positive
    // counterpart does not fit an i32.
    if (value < 0) return FormatUnsigned(0u - u32(value), out, size, flags | NumFlag::Minus);
    return FormatUnsigned(u32(value), out, size, flags);
}

u32 FormatSigned64(i64 value, u8* out, u32 size, u32 flags) {
    if (flags & (NumFlag::Hex | NumFlag::Binary)) return FormatUnsigned64(u64(value), out, size, flags);
    if (value < 0) return FormatUnsigned64(0ull - u64(value), out, size, flags | NumFlag::Minus);
    return FormatUnsigned64(u64(value), out, size, flags);
}

u32 FormatDouble(f64 value, u8* out, u32 size) {
    if (!out || size == 0) return 0;
    // Negative zero compares equal to 0 and is written the same way, without sign or decimal
    // point.
    if (value == 0) return Clip("0", 1, out, size);
    char text[420];
    u32 w = 0;
    if (std::isinf(value) || std::isnan(value)) {
        u64 bits;
        std::memcpy(&bits, &value, 8);
        // For a NaN, bit 51 is the top bit of the fraction, which marks the quiet kind.
        const char* name = std::isinf(value) ? "INF" : (bits & (u64(1) << 51)) ? "QNaN" : "SNaN";
        w = u32(std::snprintf(text, sizeof(text), "%c%s", std::signbit(value) ? '-' : '+', name));
        return Clip(text, w, out, size);
    }
    if (value < 0) text[w++] = '-';
    f64 magnitude = std::fabs(value);
    f64 whole = std::floor(magnitude);
    f64 fraction = magnitude - whole;
    // Integer parts beyond 64 bits are written from the double itself.
    if (whole < 18446744073709551616.0) w += FormatNumber(u64(whole), reinterpret_cast<u8*>(text + w), 64, 0);
    else w += u32(std::snprintf(text + w, sizeof(text) - w, "%.0f", whole));
    text[w++] = '.';
    u32 places = 0;
    // A double's fraction becomes whole within about 340 steps (the smallest subnormal).
    while (fraction != std::floor(fraction) && places < 360) {
        fraction *= 10;
        ++places;
    }
    // A whole number still gets one decimal place, so 3 is written "3.0".
    if (places == 0) {
        text[w++] = '0';
    } else {
        u8 digits[24];
        u32 nd = FormatNumber(u64(fraction), digits, sizeof(digits), 0);
        // The digits carry no leading zeros, so the missing places are filled in: 0.0625 becomes
        // 625 after 4 steps, and one zero goes in front to give ".0625".
        for (u32 z = nd; z < places; ++z) text[w++] = '0';
        std::memcpy(text + w, digits, nd);
        w += nd;
    }
    return Clip(text, w, out, size);
}

u32 FormatByteSize(u64 count, u8* out, u32 size) {
    if (!out) return 0;
    if (count < 1024) return FormatNumber(count, out, size, 0);
    static constexpr char kUnits[] = "KMGTPE";
    u32 unit = 0;
    while (unit < 5 && count >= (u64(1) << (10 * (unit + 2)))) ++unit;
    u32 shift = 10 * (unit + 1);
    u64 whole = count >> shift;
    // Ten bits below the unit give the fraction in 1024ths, and times 5 over 512 turns them into
    // tenths, rounded down. For 1536 they are 512, which gives 5 and so "1.5K". The largest, 1023,
    // gives 9, so there is no carry into the whole part.
    u32 tenths = u32((((count >> (shift - 10)) & 0x3FF) * 5) >> 9);
    u8 text[16];
    u32 w = FormatNumber(whole, text, 8, 0);
    text[w++] = '.';
    text[w++] = u8('0' + tenths);
    text[w++] = u8(kUnits[unit]);
    return Clip(text, w, out, size);
}

u32 FormatRect(const SRect& r, u8* out, u32 size) {
    return out ? UFormat::SPrintf(out, size, "%li,%li,%li,%li", long(r.left), long(r.top), long(r.right), long(r.bottom))
               : 0;
}

u32 FormatPoint(const SPoint& p, u8* out, u32 size) {
    return out ? UFormat::SPrintf(out, size, "%li,%li", long(p.x), long(p.y)) : 0;
}

u32 FormatFourCharCode(u32 code, u8* out, u32 size, u32 flags) {
    if (!out) return 0;
    // Codes below 2^24 have an empty top byte and are written as a decimal number unless flag 2
    // asks for characters. Then 0x414243 gives "ABC", and without the flag 4276803.
    if (!(flags & 2) && code < (1u << 24)) return FormatUnsigned(code, out, size, 0);
    bool quotes = flags & 1;
    // The check is for the full length, so a code that does not fit is left out whole.
    if (size < (quotes ? 6u : 4u)) return 0;
    u32 w = 0;
    if (quotes) out[w++] = '\'';
    bool leading = flags & 2;
    for (int shift = 24; shift >= 0; shift -= 8) {
        u8 b = u8(code >> shift);
        if (leading && b == 0) continue;
        leading = false;
        out[w++] = b;
    }
    if (quotes) out[w++] = '\'';
    return w;
}

u32 FormatHex(const u8* bytes, u32 count, u8* out, u32 size, u32 flags) {
    if (!bytes || !out) return 0;
    const char* digits = (flags & 0x1000) ? "0123456789abcdef" : "0123456789ABCDEF";
    // The low byte of flags is the number of groups per line, with 0 for no line breaks, and bits
    // 8 to 11 are the bytes per group. Group size 0 means one unbroken run of digits.
    u32 g = (flags >> 8) & 0xF, perLine = flags & 0xFF, w = 0;
    if (g == 0) {
        u32 n = count < size / 2 ? count : size / 2;
        for (u32 i = 0; i < n; ++i) {
            out[w++] = u8(digits[bytes[i] >> 4]);
            out[w++] = u8(digits[bytes[i] & 15]);
        }
        return w;
    }
    bool prefixed = flags & 0x2000, reversed = flags & 0x4000;
    // Room for one group: two digits per byte plus a space, or plus "0x" and a comma. Groups are
    // written whole or not at all.
    u32 need = 2 * g + (prefixed ? 3 : 1), inLine = 0;
    for (u32 group = 0; group < count / g; ++group) {
        if (size - w < need) break;
        if (prefixed) {
            out[w++] = '0';
            out[w++] = 'x';
        }
        for (u32 k = 0; k < g; ++k) {
            // With the 0x4000 flag the bytes within a group are written last to first: 12 34 in
            // one prefixed group of two becomes "0x3412,".
            u8 b = bytes[group * g + (reversed ? g - 1 - k : k)];
            out[w++] = u8(digits[b >> 4]);
            out[w++] = u8(digits[b & 15]);
        }
        out[w++] = prefixed ? ',' : ' ';
        if (perLine && ++inLine == perLine) {
            inLine = 0;
            if (w < size) out[w++] = '\n';
        }
    }
    return w;
}

u32 FormatKeyCombo(u32 character, u32 keyCode, u32 modifiers, u8* out, u32 size, u32 flags) {
    if (!out) return 0;
    if (character == 0 && keyCode == 0) return 0;
    u8 key[64];
    u32 keyLength = 0;
    // Tab, Return and Space have no visible shape, and "-" is what joins the modifier names to the
    // key, so these characters are spelled out.
    const char* word = character == 9 ? "Tab" : (character == 10 || character == 13) ? "Return"
                     : character == 32 ? "Space" : character == '+' ? "Plus" : character == '-' ? "Minus" : nullptr;
    if (word) {
        keyLength = Clip(word, u32(std::strlen(word)), key, sizeof(key));
    } else if ((GetCharClass(character) & 0x0F) && (keyCode == 0 || UKeyNames::IsCharacterKey(keyCode))) {
        keyLength = EncodeUtf8(character, key, sizeof(key));
    } else {
        keyLength = UKeyNames::GetKeyName(keyCode, key, sizeof(key), (flags & 1) | 6);
        if (keyLength == 0) {
            if (flags & 2) return 0;
            keyLength = Clip("Unknown", 7, key, sizeof(key));
        }
    }
    // With 0x10 or 0x01 present, the names Command and Control speak for the combination and
    // "HotKey-" is left out.
    if (modifiers & 0x11) modifiers &= ~0x20u;
    struct SModifierName {
        u32 bit;
        const char* full;
        const char* brief;
    };
    static constexpr SModifierName kNames[] = {
        {0x20, "HotKey-", "Hot-"}, {0x10, "Command-", "Cmd-"}, {0x01, "Control-", "Ctl-"},
        {0x02, "Alt-", "Alt-"},    {0x08, "Shift-", "Shft-"},  {0x04, "CapsLock-", "Caps-"},
    };
    u32 w = 0;
    // The order of the table is the order in the output, whatever the bit values. Modifiers 0x18
    // with 'S' give "Command-Shift-S", or "Cmd-Shft-S" with flag 1.
    for (const SModifierName& m : kNames) {
        if (!(modifiers & m.bit)) continue;
        const char* name = (flags & 1) ? m.brief : m.full;
        w += Clip(name, u32(std::strlen(name)), out + w, size - w);
    }
    w += Clip(key, keyLength, out + w, size - w);
    return w;
}

u32 ParseInteger(const u8* text, u32 length, u32 flags) {
    if (!text) return 0;
    u32 i = 0;
    while (i < length && IsBlankByte(text[i])) ++i;
    if (i == length) return 0;
    bool negative = false;
    if (text[i] == '-') {
        // In parsing, the Minus flag means that a signed result is wanted. Without it a negative
        // number reads as 0.
        if (!(flags & NumFlag::Minus)) return 0;
        negative = true;
        ++i;
    } else if (text[i] == '+') {
        ++i;
    }
    auto hasPrefix = [&](u8 letter) {
        // Setting bit 0x20 folds a capital to a small letter, so "0X" is accepted like "0x". The
        // lambda sees the current i, after blanks and sign.
        return i + 1 < length && text[i] == '0' && (text[i + 1] | 0x20) == letter;
    };
    u32 base = 10;
    if (flags & NumFlag::Hex) {
        base = 16;
        if (hasPrefix('x')) i += 2;
    } else if (flags & NumFlag::Binary) {
        base = 2;
        if (hasPrefix('b')) i += 2;
    } else if (!(flags & NumFlag::DecimalOnly)) {
        if (hasPrefix('x')) {
            base = 16;
            i += 2;
        } else if (hasPrefix('b')) {
            base = 2;
            i += 2;
        }
    }
    u64 value = 0;
    bool overflow = false, anyDigit = false;
    for (; i < length; ++i) {
        u8 b = text[i];
        u32 d;
        // Commas are passed over once a decimal digit has been seen, so "1,234" reads as 1234.
        if (base == 10 && b == ',' && anyDigit) continue;
        if (IsDigitChar(b)) d = b - '0';
        else if (base == 16 && IsHexDigitChar(b)) d = (b | 0x20) - 'a' + 10;
        else break;
        // A digit too large for the base ends the number without an error: "102" in binary is read
        // as "10" and gives 2.
        if (d >= base) break;
        anyDigit = true;
        value = value * base + d;
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;   // keeps the product from wrapping; further digits keep it saturated
        }
    }
    u32 magnitude = overflow ? 0xFFFFFFFFu : u32(value);
    if (!(flags & NumFlag::Minus)) return magnitude;
    // A signed result comes back as the bits of an i32 and is held to its range: "-5" gives
    // 0xFFFFFFFB, anything below -2147483648 gives that value, and the next line holds large
    // positive numbers to 2147483647.
    if (negative) return magnitude >= 0x80000000u ? 0x80000000u : 0u - magnitude;
    return magnitude >= 0x80000000u ? 0x7FFFFFFFu : magnitude;
}

i32 ParseSigned(const u8* text, u32 length, u32 flags) {
    return i32(ParseInteger(text, length, flags | NumFlag::Minus));
}

void ParseRect(const u8* text, u32 length, SRect* rect) {
    if (!rect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    i32 v[4];
    // Null text and missing numbers both leave zeros, so short input gives a defined rectangle and
    // does not fail.
    ParseNumbers(text, text ? length : 0, v, 4);
    *rect = {v[0], v[1], v[2], v[3]};
    URect::Normalize(rect);
}

void ParsePoint(const u8* text, u32 length, SPoint* point) {
    if (!point) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    i32 v[2];
    ParseNumbers(text, text ? length : 0, v, 2);
    *point = {v[0], v[1]};
}

u32 ParseFourCharCode(const u8* text, u32 length) {
    if (!text) return 0;
    u32 i = 0;
    while (i < length && IsBlankByte(text[i])) ++i;
    if (i == length) return 0;
    // Text that starts with a digit is read as a number, which is how FormatFourCharCode writes
    // small codes. A code whose first character is a digit therefore has to be quoted.
    if (IsDigitChar(text[i])) return ParseInteger(text + i, length - i, 0);
    if (text[i] == '\'' || text[i] == '"') ++i;
    u32 start = i;
    while (i < length && text[i] != '\'' && text[i] != '"') ++i;
    u32 n = i - start;
    if (n == 0) return 0;
    u32 code = 0;
    // Short codes are filled up with spaces on the right and characters past the fourth are
    // ignored: AB becomes 0x41422020.
    for (u32 k = 0; k < 4; ++k) code = (code << 8) | (k < n ? text[start + k] : u8(' '));
    return code;
}

u32 ParseHex(const u8* text, u32 length, u8* out, u32 size) {
    if (!text || !out) return 0;
    u32 w = 0, half = 0;
    bool haveHalf = false;
    for (u32 i = 0; i < length && w < size; ++i) {
        u8 b = text[i];
        // Bytes that are not hex digits are skipped wherever they stand, even between the two
        // digits of a byte, so "12 3F" and "1 23F" both give 12 3F. A single digit left at the end
        // is dropped.
        if (!IsHexDigitChar(b)) continue;
        u32 d = IsDigitChar(b) ? b - '0' : (b | 0x20) - 'a' + 10;
        if (haveHalf) {
            out[w++] = u8((half << 4) | d);
            haveHalf = false;
        } else {
            half = d;
            haveHalf = true;
        }
    }
    return w;
}

}  // namespace UText
