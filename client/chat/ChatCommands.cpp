/*
 * Carries out the commands typed in a chat entry and looks for the pink word in sent text.
 * ParseChatCommand splits the line into a word and an argument, FindCommand turns the word into a
 * number from 1 to 10, and the switch acts on it, changing such things as the app's name,
 * description, icon or chat key. Apart from four single letters, words are matched through
 * resources: commands by SHA-1 digest, badge names by hash, the pink word by its restored text. A
 * resource that is absent or too large raises an error instead of counting as no match.
 */
#include "client/chat/ChatCommands.h"

#include <cstring>

#include "client/chat/ChatScrambler.h"
#include "client/core/AboutWindow.h"
#include "client/core/ClientApp.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/USHA1.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"

namespace {

constexpr u32 kTag = ModuleTag("CCM");
constexpr u32 kCommandCount = 10;
constexpr u32 kBadgeCount = 20;
constexpr u32 kBadgeWordMax = 64;

// The extras found (statistics) each command marks.
constexpr u32 kExtraWave = 0x40, kExtraAway = 0x10, kExtraBadge = 0x400, kExtraHide = 0x80, kExtraScramble = 0x20;
constexpr u8 kAwayIcon = 1, kSnoozeIcon = 18;
constexpr u8 kIdentityHidden = 0x04;

// stand-in until the identity can be pushed to the servers: a new name, description or flag stays here.
void PushIdentity(SClientApp*) {}
// stand-in until mini icons can be pushed: the icon is only remembered.
void SetMiniUserIcon(SClientApp* app, u8 icon) { app->miniIcon = icon; }

// A restored inverted text resource into out (at most size bytes): its length.
u32 RestoreText(u32 id, u8* out, u32 size) {
    u32 n = 0;
    const u8* p = static_cast<const u8*>(UResource::Get(FourCC("TEXT"), id, &n));
    if (!p || n > size) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    // Each stored byte is the complement of the real one, so 0x9E comes out as 0x61, "a".
    for (u32 i = 0; i < n; ++i) out[i] = u8(~p[i]);
    return n;
}

// The command whose digest the word has (1..10), 0 for none.
u32 FindCommand(const u8* word, u32 length) {
    static const char kLetters[] = "ndab";   // commands 2 to 5
    // A single letter is looked up directly, b at index 3 giving command 5; another letter goes on
    // to the digests.
    if (length == 1)
        for (u32 i = 0; i < 4; ++i)
            if (word[0] == u8(kLetters[i])) return 2 + i;
    u32 size = 0;
    const u8* digests = static_cast<const u8*>(UResource::Get(FourCC("TEXT"), FourCC("ccmd"), &size));
    if (!digests || size != 20 * kCommandCount) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    u8 digest[20];
    USHA1::Digest(word, length, digest);
    for (u32 i = 0; i < kCommandCount; ++i)
        if (std::memcmp(digest, digests + 20 * i, 20) == 0) return i + 1;
    return 0;
}

// The badge words' hashes (the last word's stands for no argument), made once.
struct SBadges {
    bool made;
    u32 values[kBadgeCount];
    u32 none;
};
const SBadges& Badges() {
    static SBadges badges = {};
    if (badges.made) return badges;
    u8 text[kBadgeWordMax * (kBadgeCount + 1)];
    const u32 n = RestoreText(FourCC("cbdg"), text, sizeof text);
    u32 start = 0, index = 0;
    // Runs one step past the text so that a last word without a line feed still counts. Empty
    // lines are skipped, and words after the 21st are ignored.
    for (u32 i = 0; i <= n && index <= kBadgeCount; ++i) {
        if (i < n && text[i] != '\n') continue;
        if (i > start) {
            const u32 hash = UMemory::ComputeFnvHash(text + start, i - start, 0);
            if (index < kBadgeCount) badges.values[index] = hash;
            else badges.none = hash;
            ++index;
        }
        start = i + 1;
    }
    if (index != kBadgeCount + 1) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    badges.made = true;
    return badges;
}

void SetText(SPString* s, const u8* text, u32 length, u32 max) {
    const u32 n = length > max ? UText::CutToCharBoundary(text, max) : length;
    s->len = u8(n);
    if (n) std::memmove(s->text, text, n);
}

bool FirstTime(SClientApp* app, u32 extra) {
    if (app->statistics.extrasFound & extra) return false;
    app->statistics.extrasFound |= extra;
    return true;
}

}  // namespace

bool ParseChatCommand(SClientApp* app, SPString* line, u32* skip) {
    if (!app || !line || !skip) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    *skip = 0;
    const u32 typed = line->len;
    // Sends from the apostrophe on: "/me's here" goes out as "'s here".
    if (typed > 4 && line->text[1] == 'm' && line->text[2] == 'e' && line->text[3] == '\'') {
        *skip = 3;
        return true;
    }
    // The word and argument are read from a copy because line is emptied and may be refilled while
    // they are in use.
    u8 copy[255];
    std::memcpy(copy, line->text, typed);
    u32 wordEnd = 1;
    while (wordEnd < typed && copy[wordEnd] != ' ') ++wordEnd;
    const u8* word = copy + 1;
    const u32 wordLength = wordEnd - 1;
    // Example: "/n Bob" is 6 bytes with wordEnd 2, so the word is "n" and the argument the 3 bytes
    // from offset 3.
    const u8* argument = wordEnd < typed ? copy + wordEnd + 1 : copy + typed;
    const u32 argumentLength = wordEnd < typed ? typed - wordEnd - 1 : 0;
    line->len = 0;
    switch (wordLength ? FindCommand(word, wordLength) : 0) {
    case 1:
        if (FirstTime(app, kExtraWave)) UpdateAboutStatistics(app);
        if (argumentLength) *skip = 4;
        return true;
    case 2:
        if (argumentLength) {
            SetText(&app->userName, argument, argumentLength, kUserNameMax);
            app->settingsChanged = 1;
            PushIdentity(app);
        }
        return true;
    case 3:
        // Unlike the name, the description is set even without an argument, which empties it.
        SetText(&app->description, argument, argumentLength, kDescriptionMax);
        app->settingsChanged = 1;
        PushIdentity(app);
        return true;
    case 4:
        FirstTime(app, kExtraAway);
        // Saved only on the way in, so repeating the command does not overwrite the saved icon
        // with 1.
        if (app->miniIcon != kAwayIcon) {
            app->savedMiniIcon = app->miniIcon;
            SetMiniUserIcon(app, kAwayIcon);
        }
        return true;
    case 5:
        // Going from icon 7 to 1 and then 18 saves 7 and then 1; as 1 is not an icon to go back
        // to, the result is 0.
        SetMiniUserIcon(app, app->savedMiniIcon == kAwayIcon || app->savedMiniIcon == kSnoozeIcon ? 0 : app->savedMiniIcon);
        return true;
    case 6:
        if (app->miniIcon != kSnoozeIcon) {
            app->savedMiniIcon = app->miniIcon;
            SetMiniUserIcon(app, kSnoozeIcon);
        }
        return true;
    case 7: {
        FirstTime(app, kExtraBadge);
        const SBadges& b = Badges();
        const u32 hash = argumentLength ? UMemory::ComputeFnvHash(argument, argumentLength, 0) : b.none;
        // The matching word's position is the icon number; with no match the icon stays.
        for (u32 p = 0; p < kBadgeCount; ++p)
            if (b.values[p] == hash) {
                SetMiniUserIcon(app, u8(p));
                break;
            }
        return true;
    }
    case 8:
        app->statistics.extrasFound |= kExtraHide;
        app->identityFlags ^= kIdentityHidden;
        PushIdentity(app);
        return true;
    case 9:
        app->statistics.extrasFound |= kExtraScramble;
        // Text that does not start with a digit is unscrambled into the entry; digits set the key
        // and no argument sets it to 0.
        if (argumentLength && (argument[0] < '0' || argument[0] > '9')) {
            line->len = u8(UnscrambleChatChars(argument, argumentLength, line->text));
        } else {
            app->chatKey = argumentLength ? u16(UText::ParseInteger(argument, argumentLength, 0)) : 0;
        }
        return true;
    case 10:
        UAppHooks::SetQuitFlag();
        return true;
    default:
        break;
    }
    static const char kUnknown[] = "Unknown Command";
    line->len = sizeof kUnknown - 1;
    std::memcpy(line->text, kUnknown, line->len);
    // An unknown line of 15 bytes, slash included, is handled; one of 16 is sent. By then line
    // holds the message in both cases.
    return typed < kUnknownCommandLimit;
}

bool HoldsPinkWord(const u8* text, u32 length) {
    static u8 word[16];
    static u32 wordLength = 0;
    if (!wordLength) wordLength = RestoreText(FourCC("cpnk"), word, sizeof word);
    // A word that reaches past byte 48 is not found.
    const u32 n = length < kPinkWordWindow ? length : kPinkWordWindow;
    return text && UText::Find(word, wordLength, text, n, false) != nullptr;
}
