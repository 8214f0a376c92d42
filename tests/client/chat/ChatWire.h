/*
 * Builds the bytes of chat records for tests, one function per record, each returning a fresh
 * buffer the caller owns. The number helpers append the high byte first, and a fixed header grows
 * field by field until its texts follow. Resizing a buffer to a given offset fills the gap with
 * zeros, so the order of the pushes is the layout itself.
 */
#pragma once
// Chat records as a server writes them, for the tests: built field by field from the layouts.
#include <cstdint>
#include <string>
#include <vector>

namespace ChatWire {

using Bytes = std::vector<uint8_t>;

inline void U16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void U32(Bytes& b, uint32_t v) {
    U16(b, v >> 16);
    U16(b, v & 0xFFFF);
}
inline void U64(Bytes& b, uint64_t v) {
    U32(b, uint32_t(v >> 32));
    U32(b, uint32_t(v));
}
inline void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

struct Info {
    uint64_t topicTime = 0;
    uint32_t chatId = 1, joinWord = 0;
    uint16_t flags = 0;
    std::vector<uint32_t> members;
    std::string name = "Public Chat", topic, setter, ircServer, ircChannel, extra;
};
// The header is 36 bytes: 24 of numbers, 6 zeros and 6 text lengths; 4 bytes per member follow,
// then the texts.
inline Bytes WindowInfo(const Info& i) {
    Bytes b;
    U64(b, i.topicTime);
    U32(b, i.chatId);
    U32(b, i.joinWord);
    U32(b, 0);
    U16(b, i.flags);
    U16(b, uint32_t(i.members.size()));
    b.resize(b.size() + 6);
    // The lengths start with the two IRC texts, but the texts below start with the name, so the
    // two lists must not be merged. Each length is one byte: a text over 255 bytes would get a
    // wrapped length.
    for (const std::string* s : {&i.ircServer, &i.ircChannel, &i.name, &i.topic, &i.setter, &i.extra})
        b.push_back(uint8_t(s->size()));
    for (uint32_t m : i.members) U32(b, m);
    for (const std::string* s : {&i.name, &i.topic, &i.setter, &i.ircServer, &i.ircChannel, &i.extra}) Text(b, *s);
    return b;
}
inline Bytes MemberEvent(uint32_t chat, uint32_t user, uint8_t value) {
    Bytes b;
    U32(b, chat);
    U32(b, user);
    b.push_back(value);
    b.resize(12);
    return b;
}
// The text has no length field; it runs from byte 12 to the end of the record.
inline Bytes Line(uint32_t chat, uint32_t sender, uint16_t flags, const std::string& text) {
    Bytes b;
    U32(b, chat);
    U32(b, sender);
    U16(b, flags);
    U16(b, 0);
    Text(b, text);
    return b;
}
inline Bytes Topic(uint64_t time, uint32_t chat, uint32_t setter, const std::string& topic, const std::string& name) {
    Bytes b;
    U64(b, time);
    U32(b, chat);
    U32(b, setter);
    // Bytes 16 to 23 stay zero, which puts the two lengths at 24 and 25 and the texts at 28.
    b.resize(24);
    b.push_back(uint8_t(topic.size()));
    b.push_back(uint8_t(name.size()));
    U16(b, 0);
    Text(b, topic);
    Text(b, name);
    return b;
}
inline Bytes Invitation(uint32_t chat, uint32_t word, uint32_t from, const std::string& message, const std::string& name,
                        const std::string& topic) {
    Bytes b;
    U32(b, chat);
    U32(b, word);
    U32(b, from);
    U16(b, 0);
    U16(b, 1);
    U16(b, 3);
    b.resize(24);
    b.push_back(uint8_t(message.size()));
    b.push_back(uint8_t(name.size()));
    b.push_back(uint8_t(topic.size()));
    b.push_back(0);
    Text(b, message);
    Text(b, name);
    Text(b, topic);
    return b;
}
inline Bytes Deleted(uint32_t chat, uint32_t by) {
    Bytes b;
    U32(b, chat);
    U32(b, by);
    return b;
}
// The lengths leave out the zeros that pad the record: a 9-byte address alone ends at 25 and is
// padded to 28.
inline Bytes DccRecord(uint32_t user, const std::string& address, const std::string& second = "") {
    Bytes b;
    U32(b, user);
    b.resize(14);
    b.push_back(uint8_t(address.size()));
    b.push_back(uint8_t(second.size()));
    Text(b, address);
    Text(b, second);
    while (b.size() % 4) b.push_back(0);
    return b;
}

}  // namespace ChatWire
