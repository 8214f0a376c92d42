#include "client/core/Connections.h"

#include "client/core/ClientApp.h"

SConnRecord* FindConnection(SClientApp* app, u32 id) {
    if (!app || !id) return nullptr;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}
