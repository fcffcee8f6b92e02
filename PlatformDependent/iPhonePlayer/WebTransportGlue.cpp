/*
 * Places the shell's web connection functions behind a constant table of the transport's own type.
 * The transport calls the table's forwarders, and these look up the shell's current record at the
 * time of the call.
 */
#include "PlatformDependent/iPhonePlayer/WebTransportGlue.h"

// The transport's own declarations of the callbacks: the compiler checks that both agree.
#include "Modules/ZolvaWebRequest/Public/TransportiPhone.h"

#include <atomic>

namespace
{
    // The shell's record, called through the transport's fixed table below; installed while a
    // record is set.
    std::atomic<const ZolvaWebConnectionFunctions*> gShellWebConnections{nullptr};

    // A null result tells the caller that no connection was made, which includes the case of no
    // record being set. The other three forwarders do nothing then.
    void* CreateThroughShell(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url)
    {
        const ZolvaWebConnectionFunctions* f = gShellWebConnections.load(std::memory_order_acquire);
        return f != nullptr ? f->createWebConnection(udata, method, headers, url) : nullptr;
    }
    void StartThroughShell(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds, int wantCertificateCallback)
    {
        if (const ZolvaWebConnectionFunctions* f = gShellWebConnections.load(std::memory_order_acquire))
            f->startWebConnection(connection, data, length, timeoutSeconds, wantCertificateCallback);
    }
    void CancelThroughShell(void* connection)
    {
        if (const ZolvaWebConnectionFunctions* f = gShellWebConnections.load(std::memory_order_acquire))
            f->cancelWebConnection(connection);
    }
    void DestroyThroughShell(void* connection)
    {
        if (const ZolvaWebConnectionFunctions* f = gShellWebConnections.load(std::memory_order_acquire))
            f->destroyWebConnection(connection);
    }

    const WebConnectionFunctions kTransportThroughShell = {&CreateThroughShell, &StartThroughShell, &CancelThroughShell, &DestroyThroughShell};
}

void ZolvaSetWebConnectionFunctions(const ZolvaWebConnectionFunctions* functions)
{
    // The record is kept by pointer, so it must outlive its use and have its four members filled
    // in. It is stored before the table is handed over, so the forwarders find it from the first
    // call; release pairs with their acquire loads.
    gShellWebConnections.store(functions, std::memory_order_release);
    SetWebConnectionFunctions(functions != nullptr ? &kTransportThroughShell : nullptr);
}
