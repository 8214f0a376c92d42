#pragma once
// Rules for addresses that other people's machines report: a peer's or a listed server's address
// as the server or tracker saw it.
#include "core/Types.h"

struct SSocket;

// A private address only the reporting server can make sense of gets that server's host, keeping
// its own port: "127." always; "192.168." and "10." only when the server itself is not on a
// private network (its address starts with none of "192.168.", "10.", "127."), since then the
// peer sits behind the server's own router. Any other address is kept. The server's address is the
// socket's remote address while the socket is open, else serverAddress (a null one counts as empty).
void FixPrivateAddress(SPString* address, const SPString* serverAddress, SSocket* socket);
