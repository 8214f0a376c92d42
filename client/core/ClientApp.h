#pragma once
// The one application object: created before the main event loop, never destroyed. It owns the
// long-lived windows, the connection list, the identity the user presents, the options, fonts,
// colours and window places the settings file keeps, the statistics, and the timers and task
// that drive transfers, pings and purging. Every client operation takes it first.
#include "core/Types.h"
#include "core/UList.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"

struct SAppearanceManager;
struct SDeferredTask;
struct SErrorWindow;
struct SIdStore;
struct SMainWindow;
struct SMessageWindow;
struct SSocket;
struct SSoundRecorder;
struct STimer;
struct SUPnPMapper;
struct SView;
struct SViewMessage;
struct SWindow;

// Option bits (options); the bits kept as bytes in optionBytes and the connection monitor's
// details flag are marked.
namespace AppOption {
constexpr u32 AutoSortDownloads = 0x1;          // byte 0
constexpr u32 ListsNeedDoubleClick = 0x2;       // byte 1
constexpr u32 SmallFileIcons = 0x4;             // byte 2
constexpr u32 SmallUserIcons = 0x8;             // byte 3
constexpr u32 MiniMonitorMessages = 0x10;
constexpr u32 BroadcastsToMessages = 0x20;      // byte 4
constexpr u32 PingServers = 0x40;               // byte 5
constexpr u32 OneQueueForAll = 0x80;
constexpr u32 AutoClearTransfers = 0x100;       // byte 6
constexpr u32 MonitorDetails = 0x200;           // monitorDetailsShown
constexpr u32 AutoSwitchUserList = 0x400;
constexpr u32 SmallButtonBar = 0x800;           // the main window is "mnsm"
constexpr u32 EnableDcc = 0x1000;
constexpr u32 TransmitWhileKeyDown = 0x2000;
constexpr u32 VolumeOverdrive = 0x4000;
constexpr u32 RecordAt44k = 0x8000;
constexpr u32 NoLanWarning = 0x10000;
constexpr u32 StartHidden = 0x20000;
constexpr u32 ConfigureUpnp = 0x40000;
constexpr u32 RequestAttention = 0x100000;
constexpr u32 OneUpQueueForAll = 0x200000;
// The direct-connection listener stays off until the user asks for it: a first start opens no port.
constexpr u32 kDefaults = MiniMonitorMessages | AutoSwitchUserList | RequestAttention;   // 0x00100410
}  // namespace AppOption

// Windows at start (windowsAtStart), opened in InitApp's order.
namespace StartWindow {
constexpr u32 Connect = 0x1;
constexpr u32 AddressBook = 0x2;
constexpr u32 Messages = 0x4;
constexpr u32 FileTransfers = 0x8;
constexpr u32 News = 0x10;
constexpr u32 UserList = 0x20;
constexpr u32 VoiceControls = 0x40;
constexpr u32 FileBrowser = 0x80;
constexpr u32 Chat = 0x100;
}  // namespace StartWindow

// The running totals the About window shows.
struct SAppStatistics {
    u32 messagesSent;              // chat lines, private messages, broadcasts and news posts
    u32 filesDownloaded;
    u32 filesUploaded;
    u32 unused1;
    u64 bytesSent;                 // of those messages
    u64 bytesDownloaded;
    u64 bytesUploaded;
    u64 unused2;
    u32 secondsOnline;             // the total
    u32 extrasFound;               // one bit per extra
    u32 stretchStart;              // UTimer::GetSeconds at the current online stretch's start; 0 none
};

// The state of a sound being sent to voice peers.
struct SSoundSending {
    uptr words[10];                // stand-in until voice chat exists: it names its fields
};

constexpr u32 kUserNameMax = 63;
constexpr u32 kDescriptionMax = 127;
constexpr u32 kSoundListNameMax = 63;
constexpr u32 kUserIconCapacity = 1800;
constexpr u32 kDefaultUserIconLength = 523;
constexpr u32 kDefaultDccPort = 10600;

struct SClientApp {
    SMainWindow* mainWindow;               // "maan", or "mnsm" with the small button bar
    SView* messagesButton;                 // the main window's Messages button ("MyBB")
    SWindow* connectWindow;
    SWindow* settingsWindow;
    SWindow* messagesWindow;               // private messages
    SWindow* miniMonitorWindow;            // made on demand
    SWindow* addressBookWindow;
    SWindow* transfersWindow;
    SLinkedList fileBrowserWindows;        // the link lies in each window record
    SLinkedList chatWindows;
    SWindow* aboutWindow;
    SWindow* newsWindow;                   // with a message handler of its own
    SWindow* usersWindow;
    SLinkedList connections;               // SConnRecord, linked through next; count = open records
    u32 lastConnectionId;                  // the next is this + 1, never 0
    SDeferredTask* transferTask;           // one transfer pass per loop pass while scheduled
    STimer* transferProgressTimer;         // refreshes the transfer progress texts
    u8 progressTimerRunning;
    u16 connectionCountShown;              // the main window's counters as last written
    u16 transferCountShown;
    u8* soundListData;                     // the loaded sound list file
    u32 soundListSize;
    STimer* pingTimer;                     // only while needed
    STimer* autoClearTimer;                // one-shot 5000 ms: clears finished transfers
    u16 chatKey;                           // the chat scrambler's key; 0 off
    SMessageWindow* quitConfirmation;      // "Exit anyway?" while shown
    STimer* purgeTimer;                    // removes departed users; one-shot 30000 ms per departure
    SErrorWindow* errorWindow;             // made on the first error
    const void* miniIcons;                 // the "IKON" resource "uxik", one image per mini user icon
    u32 miniIconsSize;
    SAppearanceManager* appearance;
    u8 settingsChanged;                    // 1: the settings file must be rewritten
    SColor nameForeground;                 // the user's name in user lists, sent in "Set Identity"
    SColor nameBackground;
    u32 iconLength;                        // bytes of userIcon in use
    SFontDesc titleFont;                   // the default font
    SFontDesc chatFont;                    // private messages, chat and news
    SFontDesc fileListFont;
    SFontDesc userListFont;
    u32 options;                           // AppOption bits but those kept in optionBytes and 0x200
    u32 windowsAtStart;                    // StartWindow bits
    u8 optionBytes[7];                     // options 0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x100 as 0 or 1
    u8 identityFlags;                      // the flags byte of "Set Identity"
    u8 miniIcon;                           // the user's mini icon; 0 none
    u8 savedMiniIcon;                      // the one to return to after a chat command changed it
    u16 soundVolume;
    u16 filesPaneSize;                     // 0xFFFF: not set
    u16 chatPaneSizes[2];                  // the entry's height, the member list's width
    u16 trackerPaneSize;
    SRect windowPlaces[4];                 // file browser, chat, tracker, mini-monitor
    SPString userName;                     // at most 63 bytes; empty: never named (a first run)
    SPString description;                  // at most 127 bytes
    u8 userIcon[kUserIconCapacity];        // a user icon; iconLength bytes of it
    SPString soundListName;                // a file of "Sound Lists", at most 63 bytes; empty: no sounds
    u8 filesColumns[32];                   // column layouts (UColumnHeader::SaveLayout)
    SRect historyWindowPlace;
    u8 historyColumns[32];
    u8 trackerColumns[2][32];
    i32 mainWindowLeft, mainWindowTop;     // a non-zero top moves the main window there
    SRect monitorWindowPlace;
    u8 monitorColumns[64];
    u16 monitorRefreshPeriod;              // seconds; 0 no automatic refresh
    u8 monitorDetailsShown;                // option 0x200
    SAppStatistics statistics;
    u32 dccPort;                           // 1..65534
    SSocket* dccListener;
    SUPnPMapper* upnp;
    SWindow* upnpJournalWindow;
    u32 voiceInputDevice;
    u32 voiceOutputDevice;
    SSoundRecorder* voiceRecorder;         // the microphone stream while recording
    void* voiceBuffer;
    uptr voiceBufferLength;
    u16 voiceRate;                         // samples per second
    u16 voiceLatency;                      // milliseconds
    u16 voiceSensitivity;
    u16 pushToTalkKey;                     // a key code of "Transmit Only When Key Is Down"
    u16 pushToTalkModifiers;
    u8 pushToTalkWasDown;                  // at the previous voice buffer
    SRect voiceWindowPlace;
    SWindow* voiceWindow;                  // the voice controls
    SSoundSending soundSending;
    SWindow* launcherPopup;
    uptr launcherHotKeyHandle;             // the installed system-wide hot key
    u16 launcherKey;                       // 0: none
    u16 launcherModifiers;
    // What the settings file keeps of the windows made at start, for as long as a window is missing
    // (a window that exists is read and placed itself), and the address book.
    SRect addressBookPlace, transfersPlace, messagesPlace, newsPlace, usersPlace;
    u16 newsPaneSize;                      // the news window's upper pane; 0xFFFF: not set
    u16 messagesPaneSizes[2];              // private messages: the lower pane's height, the left pane's width
    u8 newsColumns[32];
    u8 addressBookColumns[32];
    SIdStore* addressBook;                 // the entries, by id (client/core/AddressBook.h)
    SView* addressBookList;                // the address book window's list, null while there is none
};

extern SClientApp gClientApp;

// The defaults of a new application object (construction's step 4), also what a missing settings
// file leaves.
void SetAppDefaults(SClientApp* app);
// Construction: the object's defaults, windows and settings. Errors other than the sound list's
// propagate: the start-up reports them and ends the program.
void ConstructApp(SClientApp* app);
// Handlers, then the identity window on a first run, else the main window, the windows at start,
// the start sound and the one-shot auto-connect timer.
void InitApp(SClientApp* app);

// The quit handler (SIGTERM, command 200): asks "Exit anyway?" while transfers run, else quits.
u32 HandleQuitRequest(void* context, u32, u32);
// Command 201: button 1 quits; any other closes the question.
void HandleQuitConfirmation(SClientApp* app, u32 button);
// Saves the settings (errors swallowed) and ends the event loop after the current pass.
void QuitNow(SClientApp* app);

// Whether an option is on: the bits kept as bytes (0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x100) are read
// from optionBytes, 0x200 from monitorDetailsShown, the others from options.
bool IsAppOptionOn(const SClientApp* app, u32 option);

// The next connection id: after 0xFFFFFFFF comes 1, never 0.
u32 NewConnectionId(SClientApp* app);

// The client's own texts for its error codes 0x640001..0x640007; 0 for every other code.
u8 AppErrorText(void* context, u32 code, u8* buffer, u32 capacity);

// The client's main function: initialisations, construction, initialisation, the event loop.
void AppMain();
