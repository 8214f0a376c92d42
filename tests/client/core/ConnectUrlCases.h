#pragma once
// Texts a user may paste into the Connect window, with what each connection URL gives; read by the
// URL reader's table and the window's paste through the real clipboard.

namespace ConnectUrlCases {

struct Case {
    const char* text;
    int type;   // the connect type; -1: not a connection URL (pasted as text)
    const char* host;
    const char* user;
    const char* password;
};

constexpr Case kCases[] = {
    {"ZQWTRACKER://u:p@127.0.0.1:5500", 3, "127.0.0.1:5500", "u", "p"},
    {"  zqwserver://Bob:s3cret@files.example:10700/  ", 1, "files.example:10700", "Bob", "s3cret"},
    {"zqwclient:peer.example", 2, "peer.example", "", ""},
    {"ZqwDcc://x:y@peer.example:10600", 2, "peer.example:10600", "x", "y"},
    // A user needs a password.
    {"zqwdcc://x@peer.example:10600", -1, nullptr, nullptr, nullptr},
    {"zqw://h.example:10900", 0, "h.example:10900", "", ""},
    {"zqwserver", -1, nullptr, nullptr, nullptr},
    {"zqwserverfiles.example", -1, nullptr, nullptr, nullptr},
    {"zq", -1, nullptr, nullptr, nullptr},
    {"hello", -1, nullptr, nullptr, nullptr},
    {"http://zqwserver:1", -1, nullptr, nullptr, nullptr},
};

}  // namespace ConnectUrlCases
