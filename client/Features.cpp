/*
 * Fills the client's shared tables at run time, so that commands, server replies and refused
 * requests find the module that deals with them. Each call hands over one module's share; no
 * window is opened and nothing is sent here. The last lines then store function pointers in the
 * services, through which other code can start a chat, list files, show news or open the
 * connection monitor without naming those modules.
 */
#include "client/Features.h"

#include "client/admin/AccountClassWindow.h"
#include "client/admin/AccountWindow.h"
#include "client/admin/AccountsWindow.h"
#include "client/admin/ConnectionMonitorWindow.h"
#include "client/admin/FolderAccessWindow.h"
#include "client/admin/OwnPasswordWindow.h"
#include "client/admin/ProcessMonitorWindow.h"
#include "client/admin/ServerControlWindows.h"
#include "client/admin/ServerHistoryWindow.h"
#include "client/admin/ServerInfoWindow.h"
#include "client/admin/ServerSettingsWindow.h"
#include "client/chat/ChatCommands.h"
#include "client/chat/ChatInvitationWindow.h"
#include "client/chat/ChatInviteWindow.h"
#include "client/chat/ChatRecords.h"
#include "client/chat/ChatTopicWindow.h"
#include "client/chat/ChatWindow.h"
#include "client/core/AddressBookWindow.h"
#include "client/core/AppCommands.h"
#include "client/core/AppTables.h"
#include "client/core/ConnectWindow.h"
#include "client/core/Connections.h"
#include "client/core/ErrorWindow.h"
#include "client/core/IdentityWindow.h"
#include "client/core/MainWindow.h"
#include "client/core/MessagesWindow.h"
#include "client/core/MiniMonitor.h"
#include "client/core/ServerDispatcher.h"
#include "client/core/UserEvents.h"
#include "client/core/UsersWindow.h"
#include "client/files/FileListings.h"
#include "client/files/FilesWindow.h"
#include "client/news/NewsWindow.h"
#include "client/news/NewsgroupWindow.h"
#include "client/news/PostWindow.h"
#include "client/peer/ConsoleWindow.h"
#include "client/peer/DisplayWindow.h"

// Each module adds its parts where it lands: the application core first, then the features
// (files, chat, news, admin, peer, tracker) in any order, since the tables sort themselves.
void AddFeatures() {
    // Leaving a call out still compiles, but that module's entries are then not added here.
    // AddAccountClassWindowParts, for one, brings commands 920 and 921, the reply 503 and the
    // handling of a refused 504.
    AddAppCommands();
    AddAddressBookCommands();
    AddErrorWindowCommands();
    AddIdentityWindowCommands();
    AddMainWindowCommands();
    AddConnectionCommands();
    AddServerDispatcherHandlers();
    AddConnectWindowCommands();
    AddUserEventHandlers();
    AddUsersWindowCommands();
    AddFileListingHandlers();
    AddFilesWindowCommands();
    AddServerSettingsParts();
    AddServerInfoParts();
    AddServerControlParts();
    AddServerHistoryParts();
    AddConnectionMonitorParts();
    AddProcessMonitorParts();
    AddNewsCommands();
    AddNewsgroupWindowCommands();
    AddPostWindowCommands();
    AddDisplayWindowCommands();
    AddConsoleWindow();
    AddChatRecords();
    AddChatWindowCommands();
    AddAccountsWindowParts();
    AddAccountClassWindowParts();
    AddAccountWindowParts();
    AddOwnPasswordWindowParts();
    AddFolderAccessWindowParts();
    AddChatTopicWindowCommands();
    AddChatInvitationCommands();
    AddChatInviteCommands();
    AddMessagesWindowCommands();
    AddMiniMonitorCommands();
    // Taken by reference, since assignments to a copy would be lost. A repeated call stores the
    // same functions again.
    SFeatureServices& services = AppTables::Services();
    services.ParseChatCommand = &ParseChatCommand;
    // The windows an address book entry asks to open once its server has logged in.
    services.ShowNewsForServer = &ShowNewsForServer;
    // These two adapt the call: the service is given a server connection, while the chat and files
    // modules want its id. They capture nothing, so they hold no state between calls.
    services.OpenServerChat = [](SClientApp* app, SServerConn* server) { JoinPublicChat(app, server->head.id); };
    services.OpenServerFiles = [](SClientApp* app, SServerConn* server) { OpenFilesWindowById(app, server->head.id); };
    services.OpenConnectionMonitor = &OpenConnectionMonitorWindow;
}
