#include "Runtime/Scripting/InternalCallRegistration.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    // Listeners are added from static-init nodes, which run after every static constructor.
    dynamic_array<InternalCallRegistrationListener> g_Listeners(kMemDynamicArray);

    void ClearListeners(void*)
    {
        g_Listeners.clear_dealloc();
    }

    // Created after the binding-name table (order 0) and torn down before it.
    StaticInitRegistration g_ListenerListNode(nullptr, &ClearListeners, 1);
}

void RegisterInternalCall(const char* name, const kavrin::Native& native)
{
    const void* function = reinterpret_cast<const void*>(native.function);
    // Size and storage are read afresh for each listener: a listener may add another.
    for (size_t i = 0; i < g_Listeners.size(); ++i)
        g_Listeners[i](name, function);
    kavrin_add_native(name, &native);
}

void AddInternalCallRegistrationListener(InternalCallRegistrationListener listener)
{
    g_Listeners.push_back(listener);
}

size_t GetInternalCallRegistrationListenerCount()
{
    return g_Listeners.size();
}
