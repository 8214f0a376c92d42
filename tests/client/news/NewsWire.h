#pragma once
// Builders of the news replies and events a server sends, written from the record layouts, for the
// tests, the fuzzers' seeds and the benchmark.
#include <string>
#include <vector>

#include "tests/client/admin/AdminWire.h"

namespace NewsWire {

using Bytes = AdminWire::Bytes;

// One "Newsgroup List" entry: 24-byte header, name, description, padded.
inline Bytes GroupEntry(u32 id, u16 count, const std::string& name, const std::string& description) {
    Bytes e;
    e.Zeros(8).U32(id).Zeros(4).U16(count).Zeros(4).U8(u8(name.size())).U8(u8(description.size()));
    return e.Text(name).Text(description).Pad4();
}

inline Bytes List(u32 count, const std::vector<Bytes>& entries) {
    Bytes b;
    b.U32(count);
    for (const Bytes& e : entries) b.Append(e);
    return b;
}

// "Newsgroup Info": the 64-byte header, name, description.
inline Bytes GroupInfo(u32 id, const u8 read[4], const u8 post[4], u16 archive, const std::string& name,
                       const std::string& description) {
    Bytes b;
    b.U32(id).Zeros(20).Raw(read, 4).Raw(post, 4).Zeros(18).U16(archive).Zeros(8);
    b.U8(u8(name.size())).U8(u8(description.size())).Zeros(2);
    return b.Text(name).Text(description);
}

struct Message {
    u64 date = 0;
    u32 groupId = 0;
    u32 id = 0;
    std::string name, login, subject, body;
};

// One message record (32-byte header and its texts); padded as 608 holds it when asked.
inline Bytes MessageRecord(const Message& m, bool padded) {
    Bytes b;
    b.U64(m.date).U32(m.groupId).U32(m.id).Zeros(8).U16(u32(m.body.size())).Zeros(2);
    b.U8(u8(m.name.size())).U8(u8(m.login.size())).U8(u8(m.subject.size())).U8(0);
    b.Text(m.name).Text(m.login).Text(m.subject).Text(m.body);
    return padded ? b.Pad4() : b;
}

// "News Messages": group id, flags, 4 unread bytes, the count, then the messages.
inline Bytes Messages(u32 groupId, u32 flags, u32 count, const std::vector<Message>& messages) {
    Bytes b;
    b.U32(groupId).U32(flags).Zeros(4).U32(count);
    for (const Message& m : messages) b.Append(MessageRecord(m, true));
    return b;
}

// 613 and 614.
inline Bytes Event(u32 groupId, u32 messageId, u32 count) {
    Bytes b;
    return b.U32(groupId).U32(messageId).U32(count);
}

using AdminWire::Str;
using AdminWire::Text;

}  // namespace NewsWire
