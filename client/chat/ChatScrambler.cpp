/*
 * Substitutes chat text reversibly under a 16-bit key. A word list resource is decoded once into
 * gScrambler and indexed twice, by plain and by swapped word, and each key yields a forward and an
 * inverse byte map. Both directions run through Translate and differ only in the map, the index
 * and the half of the line that replaces a token. The record is shared by all callers, so the maps
 * of the last key stay in force until another key comes, and UnscrambleChatChars, which takes no
 * key, depends on that.
 */
#include "client/chat/ChatScrambler.h"

#include <cstring>

#include "client/chat/ChatProtocol.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "platform/USound.h"
#include "platform/net/UTransport.h"

namespace {

constexpr u32 kTag = ModuleTag("CSC");
constexpr u32 kWordListMax = 4096;

constexpr SPString MakeDelimiters() {
    SPString s = {};
    const char set[] = " \r\n\t.,-+!?:;\"'(){}[]<>/\\|@&*^";
    s.len = sizeof set - 1;
    for (u32 i = 0; i < s.len; ++i) s.text[i] = u8(set[i]);
    return s;
}
constexpr SPString kDelimiters = MakeDelimiters();
static_assert(kDelimiters.len == 29);

struct SCharClass {
    const char* chars;
    u32 count;
};
// A byte is only exchanged within its own class, so case, vowels and digits keep their kind. The
// classes share no byte, which keeps the whole map a permutation. Both ^ and " are delimiters, so
// exchanging them still splits the text at the same places.
constexpr SCharClass kClasses[] = {
    {"bcdfghjklmnpqrstvwxyz", 21}, {"BCDFGHJKLMNPQRSTVWXYZ", 21}, {"aeiou", 5},
    {"AEIOU", 5},                  {"0123456789", 10},            {"^\"", 2},
};

// The restored word list and its two indexes (line starts), built once a run.
struct SScrambler {
    bool tablesBuilt;
    bool mapsBuilt;
    u16 key;
    u32 wordsLength;
    // Both indexes hold addresses into this buffer, so its bytes must stay as they are once the
    // indexes are built.
    u8 words[kWordListMax];
    SWordArray plain;              // by plain word
    SWordArray swapped;            // by swapped word
    u8 maps[512];                  // forward, then inverse
};
SScrambler gScrambler;

u8* Forward() { return gScrambler.maps; }
u8* Inverse() { return gScrambler.maps + 256; }

// A line's plain word (up to its first blank) or its swapped word (after it, up to the LF).
void PlainWord(uptr line, const u8** p, u32* n) {
    const u8* s = reinterpret_cast<const u8*>(line);
    const u8* end = gScrambler.words + gScrambler.wordsLength;
    const u8* e = s;
    while (e < end && *e != ' ' && *e != '\n' && *e != '\r') ++e;
    *p = s;
    *n = u32(e - s);
}
// For a line "cat dog" this gives "dog". A line without a blank gives an empty word, and further
// blanks after the first belong to the swapped word.
void SwappedWord(uptr line, const u8** p, u32* n) {
    const u8* end = gScrambler.words + gScrambler.wordsLength;
    const u8* s = reinterpret_cast<const u8*>(line);
    while (s < end && *s != ' ' && *s != '\n' && *s != '\r') ++s;
    if (s < end && *s == ' ') ++s;
    const u8* e = s;
    while (e < end && *e != '\n' && *e != '\r') ++e;
    *p = s;
    *n = u32(e - s);
}

// A search key: a word of the text, held in a record the comparisons tell from a line.
struct SWordKey {
    const u8* text;
    u32 length;
};
template <void (*Word)(uptr, const u8**, u32*)>
int CompareLines(void*, uptr a, uptr b) {
    const u8 *pa, *pb;
    u32 na, nb;
    Word(a, &pa, &na);
    Word(b, &pb, &nb);
    return UMemory::CompareSized(pa, na, pb, nb);
}
// Uses the same CompareSized as the sort, so the search agrees with the index as long as both are
// instantiated with the same Word.
template <void (*Word)(uptr, const u8**, u32*)>
int CompareKey(void*, uptr key, uptr line) {
    const SWordKey* k = reinterpret_cast<const SWordKey*>(key);
    const u8* p;
    u32 n;
    Word(line, &p, &n);
    return UMemory::CompareSized(k->text, k->length, p, n);
}

void BuildTables() {
    u32 size = 0;
    const void* data = UResource::Get(FourCC("TEXT"), FourCC("cwrd"), &size);
    if (!data || size > kWordListMax) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    const u8* in = static_cast<const u8*>(data);
    for (u32 i = 0; i < size; ++i) gScrambler.words[i] = u8(~in[i]);
    gScrambler.wordsLength = size;
    SPString lineEnds = {};
    lineEnds.len = 2;
    lineEnds.text[0] = '\r';
    lineEnds.text[1] = '\n';
    STokenizer t;
    UMemory::InitTokenizer(&t, gScrambler.words, size, &lineEnds, kTokenSkipRuns);
    u32 n = 0;
    u8 delimiter = 0;
    // Only the start of each line is stored; PlainWord and SwappedWord find the ends again when
    // they are called, so n is not kept.
    while (const u8* line = UMemory::NextToken(&t, &n, &delimiter))
        UArray::InsertWord(&gScrambler.plain, gScrambler.plain.count, reinterpret_cast<uptr>(line));
    UArray::InsertWords(&gScrambler.swapped, 0, gScrambler.plain.data, gScrambler.plain.count);
    UArray::SortWords(&gScrambler.plain, &CompareLines<PlainWord>, nullptr);
    UArray::SortWords(&gScrambler.swapped, &CompareLines<SwappedWord>, nullptr);
    // Set last: when the resource check throws, the flag stays false and the next
    // InitChatScrambler tries again.
    gScrambler.tablesBuilt = true;
}

// One text through one map and one index: the tokens in order, each whole or not at all.
u32 Translate(const u8* text, u32 length, u8* out, u32 room, const u8* map, const SWordArray* index,
              UArray::WordCompare compare, void (*replacement)(uptr, const u8**, u32*)) {
    STokenizer t;
    UMemory::InitTokenizer(&t, text, length, &kDelimiters, 0);
    u32 written = 0, n = 0;
    u8 delimiter = 0;
    while (const u8* token = UMemory::NextToken(&t, &n, &delimiter)) {
        const u8* swap = nullptr;
        u32 swapLength = 0, at = 0;
        // One-byte tokens, which include each delimiter, skip the word list and go straight
        // through the map.
        if (n > 1) {
            const SWordKey key = {token, n};
            if (UArray::SearchWords(index, reinterpret_cast<uptr>(&key), &at, compare, nullptr))
                replacement(index->data[at], &swap, &swapLength);
        }
        const u32 need = swap ? swapLength : n;
        // written never passes room, so the subtraction cannot wrap. With room 10 and 8 bytes
        // written, a token needing 3 ends the text at 8, and no shorter token after it is tried.
        if (need > room - written) break;
        if (swap) {
            // A swap can be longer than its token, so out must not overlap text.
            std::memcpy(out + written, swap, swapLength);
        } else {
            for (u32 i = 0; i < n; ++i) out[written + i] = map[token[i]];
        }
        written += need;
    }
    return written;
}

}  // namespace

// Deals the class out to itself like a shuffled pack. A zero in pool marks a taken slot, so chars
// must hold no zero byte, and no byte twice if the inverse is to be exact.
void ShuffleCharClass(u16 key, const u8* chars, u32 count, u8 forward[256], u8 inverse[256]) {
    if (!chars || !count || count > 255) return;
    u8 pool[256];
    std::memcpy(pool, chars, count);
    u32 state = key;
    for (u32 i = 0; i < count; ++i) {
        u32 j = 0;
        do {
            // Both ends must draw the same sequence, so the constants, the wrap at 32 bits and the
            // class order are part of the format. Key 1 gives 1103527590 first; modulo 21 that is
            // 18, so b becomes x.
            state = state * 1103515245u + 12345u;
            j = state % count;
        } while (pool[j] == 0);
        forward[chars[i]] = pool[j];
        inverse[pool[j]] = chars[i];
        pool[j] = 0;
    }
}

void InitChatScrambler(u16 key) {
    if (!gScrambler.tablesBuilt) BuildTables();
    // mapsBuilt is tested as well because key starts out as 0, and a first call with key 0 would
    // otherwise pass for done.
    if (gScrambler.mapsBuilt && gScrambler.key == key) return;
    gScrambler.key = key;
    // Starting from identity lets bytes outside the classes, such as those of multi-byte
    // characters, pass unchanged.
    for (u32 i = 0; i < 256; ++i) Forward()[i] = Inverse()[i] = u8(i);
    for (const SCharClass& c : kClasses)
        ShuffleCharClass(key, reinterpret_cast<const u8*>(c.chars), c.count, Forward(), Inverse());
    gScrambler.mapsBuilt = true;
}

u32 ScrambleChatText(u16 key, const u8* text, u32 length, u8* out, u32 size) {
    if (!out || size < 2) return 0;
    InitChatScrambler(key);
    // Two bytes are held back for the mark, so a size of 2 or a null text gives the mark alone.
    u32 n = text ? Translate(text, length, out, size - 2, Forward(), &gScrambler.plain, &CompareKey<PlainWord>,
                             &SwappedWord)
                 : 0;
    out[n++] = kScrambleMark[0];
    out[n++] = kScrambleMark[1];
    return n;
}

// The caller takes the mark off first: its bytes are no delimiters, so they would join a final
// word and keep it from being found in the list.
u32 UnscrambleChatText(u16 key, const u8* text, u32 length, u8* out, u32 size) {
    if (!out || size < 2) return 0;
    InitChatScrambler(key);
    out[0] = kUnscrambledLead[0];
    out[1] = kUnscrambledLead[1];
    if (!text) return 2;
    return 2 + Translate(text, length, out + 2, size - 2, Inverse(), &gScrambler.swapped, &CompareKey<SwappedWord>,
                         &PlainWord);
}

void SendScrambledChat(u16 key, STransportConn* transport, u32 chatId, bool emote, const u8* text, u32 length) {
    // Computed in 64 bits so that a huge length reaches the limit check unwrapped. A length of
    // 1000 gives 2256 bytes, 2254 of them for tokens; swaps that grow the text beyond that cut it
    // short.
    const u64 room = 2ull * length + 256;
    const u64 total = kSendChatHeader + room;
    if (total > kMaxChatRequest) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    UMemory::Owned<u8> buffer(static_cast<u8*>(UMemory::Alloc(u32(total))));
    WriteSendChatHeader(buffer.get(), chatId, emote);
    const u32 n = ScrambleChatText(key, text, length, buffer.get() + kSendChatHeader, u32(room));
    UTransport::Send(transport, ChatTransaction::SendChatText, 0, buffer.get(), kSendChatHeader + n);
}

u32 UnscrambleChatChars(const u8* text, u32 length, u8* out) {
    if (!gScrambler.mapsBuilt) {
        USound::Beep();
        return 0;
    }
    u8 position[256];
    // Inverts the forward map on the spot. Each output byte depends on the input byte at the same
    // place alone, so out may be text itself.
    for (u32 i = 0; i < 256; ++i) position[Forward()[i]] = u8(i);
    for (u32 i = 0; i < length; ++i) out[i] = position[text[i]];
    return length;
}
