#include "Runtime/Utilities/RuntimeStatic.h"

#include "Runtime/Utilities/Word.h"

#include <sched.h>

namespace
{
    int gRuntimeStaticLock = 0;

    // Set up while static initialisers run, so its node is registered before start-up.
    struct GlobalLazyCallbackArrayInit
    {
        GlobalLazyCallbackArrayInit() { GetGlobalLazyCallbackArray(); }
    } gGlobalLazyCallbackArrayInit;
}

void RuntimeStaticLock()
{
    for (;;)
    {
        int expected = 0;
        if (__atomic_compare_exchange_n(&gRuntimeStaticLock, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return;
        sched_yield(); // another thread is creating its instance
    }
}

void RuntimeStaticUnlock()
{
    __atomic_store_n(&gRuntimeStaticLock, 0, __ATOMIC_RELEASE);
}

void RuntimeStaticCopyName(char* destination, const char* name)
{
    if (name == nullptr)
        name = "";
    CopyStringTruncated(destination, name, 32);
}

LazyCallbackArray& GetGlobalLazyCallbackArray()
{
    static LazyCallbackArray instance(kMemDefault, 16, "", "", true, 0);
    return instance;
}
