#pragma once
// A server's newsgroups as the client keeps them, and the news transactions (600 to 614) as the
// client writes and reads them. Numbers are big-endian; requests are not padded. Readers raise
// 0x40074 for a record shorter than its header and 0x1000a for a list or message that does not fit,
// before anything changes unless said otherwise. The window (NewsWindow.h) calls these and updates
// what it shows; nothing here opens a window.
#include "client/core/ClassAccess.h"
#include "core/Types.h"
#include "core/UList.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"

struct SMessageStack;
struct SMessageWindow;
struct SServerConn;
struct SServerNews;
struct SWindow;

namespace NewsTransaction {
constexpr u32 CreateNewsgroup = 600;
constexpr u32 DeleteNewsgroup = 601;
constexpr u32 GetNewsgroup = 602;
constexpr u32 NewsgroupInfo = 603;
constexpr u32 SetNewsgroup = 604;
constexpr u32 GetNewsgroupList = 605;
constexpr u32 NewsgroupList = 606;
constexpr u32 GetNewsMessages = 607;
constexpr u32 NewsMessages = 608;
constexpr u32 GetNewsMessage = 609;
constexpr u32 NewsMessage = 610;
constexpr u32 PostNewsMessage = 611;
constexpr u32 DeleteNewsMessage = 612;
constexpr u32 NewsMessagePosted = 613;
constexpr u32 NewsMessageDeleted = 614;
}  // namespace NewsTransaction

constexpr u32 kNewsgroupKind = 1240;   // tells a group's outline row from a server's (1236)
constexpr u32 kMaxNewsgroups = 1024;
constexpr u32 kNewsgroupNameMax = 63;
constexpr u32 kNewsgroupDescriptionMax = 127;
constexpr u32 kNewsgroupEntryHeader = 24;     // a "Newsgroup List" entry
constexpr u32 kNewsgroupRecordHeader = 64;    // "Newsgroup Info", "Create Newsgroup", "Set Newsgroup"
constexpr u32 kNewsgroupRecordMax = kNewsgroupRecordHeader + kNewsgroupNameMax + kNewsgroupDescriptionMax;
constexpr u32 kNewsMessagesHeader = 16;
constexpr u32 kNewsMessageHeader = 32;        // each message of 608, and 610
constexpr u32 kNewsEventSize = 12;            // 613, 614
constexpr u32 kPostHeader = 16;
constexpr u32 kPostBodyMax = 16384;
constexpr u32 kPostSubjectMax = 255;
constexpr u32 kPostMax = kPostHeader + kPostSubjectMax + kPostBodyMax;
constexpr u32 kDefaultArchiveSize = 50;       // KB, for a new group
constexpr u32 kMaxArchiveSize = 65535;        // the record's u16

// Flags of "News Messages".
constexpr u32 kNewsMayPost = 0x1;
constexpr u32 kNewsMayDelete = 0x2;
constexpr u32 kNewsMayRead = 0x4;

struct SNewsgroupEntry {
    u32 kind;                  // kNewsgroupKind
    u32 groupId;
    SPString name;             // at most 63 bytes
    SPString description;      // at most 127 bytes
    u8 unread;                 // a message came while another group was shown
    u8 loaded;                 // "Get News Messages" was sent
    u8 fontChanged;            // the list takes the news font before it is next shown
    u16 messageCount;          // as last reported, or as many as are loaded
    SMessageStack* messages;   // owned
    SWindow* editWindow;       // the group's open edit window, or null
    SServerNews* server;       // the owner
};

// The news a server connection keeps.
struct SServerNews {
    SServerConn* connection;   // the owning connection
    SNewsgroupEntry* groups;   // owned, groupCount entries
    u32 groupCount;
    SWindow* newGroupWindow;   // the editor of a group being made (NewsgroupWindow.h)
    SMessageWindow* deleteQuestion;   // the open delete confirmation
    u32 deleteGroupId;         // the group it asks about
    SLinkedList postWindows;   // the open post windows
    u8 unreadNews;             // a group of this server is unread; shown beside its row
};

// One newsgroup record as "Newsgroup Info" gives it and the saves send it.
struct SNewsgroupRecord {
    u32 groupId;                   // 0 for a new group
    SClassAccessMap read, post;    // bit n for account class n
    u16 archiveSize;               // KB
    SPString name;                 // at most 63 bytes
    SPString description;          // at most 127 bytes
};

// A group array handed from a "Newsgroup List" to the caller, which frees it.
struct SNewsgroupArray {
    SNewsgroupEntry* entries;
    u32 count;
};

SNewsgroupEntry* FindNewsgroup(SServerNews* news, u32 groupId);   // null when none
// The server's unread byte from its groups; true when it changed.
bool UpdateServerUnread(SServerNews* news);

// ---- requests: each writes its payload into out and returns its length
u32 BuildGroupRequest(u32 groupId, u8 out[4]);                        // 601, 602, 607
u32 BuildMessageRequest(u32 groupId, u32 messageId, u8 out[8]);       // 609, 612
// 600 and 604: the 64-byte header, then the name (63 bytes) and description (127) cut on characters.
u32 BuildNewsgroupRecord(const SNewsgroupRecord& record, u8* out, u32 capacity);
// The body's length without the line feeds that end it.
u32 TrimPostBody(const u8* body, u32 length);
// 611: subject at most 255 bytes and body at most 16384 (cut on characters), the body's final line
// feeds removed. 0 (nothing to send) when the body is then empty. out has kPostMax bytes of room.
u32 BuildPost(u32 groupId, const u8* subject, u32 subjectLength, const u8* body, u32 bodyLength, u8* out);

// A reply's subject: "Re: " and the subject (at most 200 bytes, cut on a character), or the subject
// alone when it begins with "re: " in any case. out has kReplySubjectRoom bytes; returns the length.
constexpr u32 kReplySubjectMax = 200;
constexpr u32 kReplySubjectRoom = 4 + kReplySubjectMax;
u32 BuildReplySubject(const u8* subject, u32 length, u8* out);

// ---- replies and events

// 606: a count below 4 bytes is 0, above 1024 taken as 1024; each entry a fresh group with an empty
// message list of the given bounds and font. The new array replaces the server's and the old one is
// handed back in *old; edit windows of groups still listed move to their new entries. On 0x1000a the
// server keeps its array and *old is empty.
void LoadNewsgroupList(SServerNews* news, const u8* data, u32 length, const SRect* listBounds, SFontDesc font,
                       SNewsgroupArray* old);
// The groups' message lists and the array. Edit windows must have been closed or moved.
void FreeNewsgroups(SNewsgroupArray* array);
// Every group of the server, as at teardown; edit windows as above.
void FreeServerNews(SServerNews* news);

// 603 into a record; the texts are cut to their limits.
void ReadNewsgroupInfo(const u8* data, u32 length, SNewsgroupRecord* out);

// 608 into the group's message list: emptied with room for the messages the reply can hold, state
// "(empty)", the permissions from the flags, "Post Only. No read access." for an empty reply of a
// group that may be posted to but not read; the messages each go on top in their order. A message
// that does not fit raises 0x1000a after those before it were added. The count follows the list.
void LoadNewsMessages(SNewsgroupEntry* group, const u8* data, u32 length);

// 610: the message goes on top of its group's list (offset 8 names the group); the count follows.
// Null (nothing done) for a record too short or a group not found.
SNewsgroupEntry* AddNewsMessage(SServerNews* news, const u8* data, u32 length);

struct SNewsEvent {
    SNewsgroupEntry* group;   // null when the server has no such group
    u32 groupId;
    u32 messageId;
    u16 count;                // the group's count, as the event gives it
};
// 613 and 614: false for an event too short.
bool ReadNewsEvent(SServerNews* news, const u8* data, u32 length, SNewsEvent* out);
// 614: removes the message from its group's list and takes the event's count.
void ApplyNewsMessageDeleted(const SNewsEvent& event);
// 613 for a group that is not loaded: the count and the unread mark. True when the server's unread
// byte was set by it.
bool ApplyNewsMessagePosted(SServerNews* news, const SNewsEvent& event);
