/*
 * Narrows the general connection lookup to servers, whose kind makes the cast valid, and sends
 * requests without returning the transport's result.
 */
#include "client/admin/AdminServers.h"

#include "client/core/Connections.h"
#include "platform/net/UTransport.h"

SServerConn* FindServer(SClientApp* app, u32 connectionId) {
    return reinterpret_cast<SServerConn*>(FindConnection(app, connectionId, ConnectionKind::Server));
}

void SendToServer(SServerConn* server, u32 type, const void* data, u32 length) {
    UTransport::Send(server->head.transport, type, 0, static_cast<const u8*>(data), length);
}
