#pragma once
// Sound lists: the chosen file of the folder "Sound Lists" beside the program, whose 48 slots are
// the event sounds. A file is "%ZQW", "SNDL", u16 version 1, then at 184 a table of 48 u32 offsets
// from the file's start, and from 376 the sounds, each a "%SND" block (USoundData.h). A slot whose
// offset or sound does not fit is silent.
#include "core/Types.h"

struct SClientApp;

constexpr u32 kSoundListMinSize = 376;
constexpr u32 kSoundListLimit = 32 << 20;   // larger files are read this far
constexpr u32 kSoundSlots = 48;

// The slots the client plays, by event.
namespace SoundSlot {
constexpr u32 Start = 1;
constexpr u32 Error = 2;
constexpr u32 AccessDenied = 3;
constexpr u32 LoggedIn = 4;                 // user list, tracker groups, a peer's identity
constexpr u32 DisconnectedWithMessage = 5;
constexpr u32 ConnectionLost = 6;
constexpr u32 MessageSent = 11;
constexpr u32 MessageArrived = 12;
constexpr u32 BroadcastArrived = 13;
constexpr u32 NewsArrived = 14;
constexpr u32 UserJoined = 16;
constexpr u32 UserLeft = 17;
constexpr u32 UserChanged = 18;
constexpr u32 ChatSent = 20;
constexpr u32 ChatArrived = 21;
constexpr u32 ChatAction = 22;
constexpr u32 ChatInvitation = 23;
constexpr u32 ChatJoined = 24;
constexpr u32 ChatLeft = 25;
constexpr u32 UserChangedOther = 26;
constexpr u32 ChatTopic = 27;
constexpr u32 TransferDone = 31;
constexpr u32 TransferFailed = 32;
constexpr u32 PeerConnected = 35;
constexpr u32 VoiceStarted = 36;
}  // namespace SoundSlot

// Every slot the client plays and its event, in slot order; all other slots are never played.
struct SSoundSlotEvent {
    u32 slot;
    const char* event;
};
constexpr SSoundSlotEvent kSoundSlotEvents[] = {
    {SoundSlot::Start, "program start"},
    {SoundSlot::Error, "an error is reported (default)"},
    {SoundSlot::AccessDenied, "the server answered \"Access Denied.\""},
    {SoundSlot::LoggedIn, "a user list, a tracker's group list or a peer's identity arrived"},
    {SoundSlot::DisconnectedWithMessage, "the server disconnected this client with a message"},
    {SoundSlot::ConnectionLost, "a connection was lost"},
    {SoundSlot::MessageSent, "a private message was sent"},
    {SoundSlot::MessageArrived, "a private message arrived"},
    {SoundSlot::BroadcastArrived, "a broadcast arrived"},
    {SoundSlot::NewsArrived, "a news message arrived or was posted"},
    {SoundSlot::UserJoined, "a user joined the server"},
    {SoundSlot::UserLeft, "a user left the server"},
    {SoundSlot::UserChanged, "a user's record changed"},
    {SoundSlot::ChatSent, "a chat line was sent"},
    {SoundSlot::ChatArrived, "a chat line arrived"},
    {SoundSlot::ChatAction, "an action chat line arrived"},
    {SoundSlot::ChatInvitation, "a chat invitation arrived"},
    {SoundSlot::ChatJoined, "a user joined a chat"},
    {SoundSlot::ChatLeft, "a user left a chat"},
    {SoundSlot::UserChangedOther, "a user's record changed (the other kind)"},
    {SoundSlot::ChatTopic, "a chat topic changed"},
    {SoundSlot::TransferDone, "a file transfer finished"},
    {SoundSlot::TransferFailed, "a file transfer failed"},
    {SoundSlot::PeerConnected, "another client opened a direct connection"},
    {SoundSlot::VoiceStarted, "a voice chat started"},
};

// Loads the file named by the application's sound list name, replacing the loaded list; an empty
// name unloads it. Errors leave the previous list: 0x10002 for a name that is not one plain name
// ("/", NUL, "." or ".."), the file's own errors, 0x30074 for an empty file, 0x1000a below 376
// bytes, 0x10009 for another format, 0x10008 for another version.
void LoadSoundList(SClientApp* app);
// Plays the slot's sound at the application's volume; false when nothing played (no list, volume 0,
// slot 48 or more, a slot that does not fit, a player that fails), so that callers may beep instead.
// The player's errors stay here.
bool PlaySoundSlot(SClientApp* app, u32 slot);
