#pragma once

// The single entry through which every native binding is registered at start-up: each
// registration is first reported to the registered listeners (in list order), then handed to the
// managed runtime's registry of named natives, which compiled script code resolves by the
// binding's text ("ZolvaEngine.Transform::GetParent()" finds "ZolvaEngine.Transform::GetParent").

#include "Platform/Kavrin/KavrinBinding.h"

#include <cstddef>

// (binding name, native function's address)
typedef void (*InternalCallRegistrationListener)(const char* name, const void* function);

// name is "Namespace.Class::Method" without a parameter list. Listeners added while the list is
// being walked are called too. The native is registered with its C++ type: script code calling it
// with a signature of another shape is refused (and reported at start-up), never called.
void RegisterInternalCall(const char* name, const kavrin::Native& native);

template <class R, class... A>
inline void RegisterInternalCall(const char* name, R (*function)(A...))
{
    RegisterInternalCall(name, kavrin::NativeOf(function));
}
// Appends a listener; it hears only of later registrations. No duplicate check, no removal.
void AddInternalCallRegistrationListener(InternalCallRegistrationListener listener);
// Number of listeners (tests).
size_t GetInternalCallRegistrationListenerCount();
