// App.InputLock: the input-allowed flag and its change event.

#include "Scripts/App/InputLock.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <atomic>

namespace App
{
namespace
{
// Keeps one process-wide flag for whether input is allowed and tells subscribers when it is set.
// Instances add no data of their own: the flag and the handler chain are static. The setter stores
// the flag and then calls the chain, while add and remove replace the chain atomically.
struct InputLock
{
    ZolvaEngine::MonoBehaviour base;
};

struct InputLockStatics
{
    bool inputAllowed;    // false at process start: input is ignored until a screen allows it
    // The combined handlers as one delegate, null while there are none.
    kavrin::Object* lockChanged;
};

InputLockStatics s_InputLock = {};

// The chain is swapped in whole, retried while another writer intervened.
template <class Change>
void InputLockSwapChain(Change&& change)
{
    std::atomic_ref<kavrin::Object*> chain(s_InputLock.lockChanged);
    kavrin::Object* seen = chain.load();
    // A failed exchange reloads seen, and change runs again on that chain. It can therefore run
    // several times and must have no side effects beyond its result.
    while (!chain.compare_exchange_weak(seen, change(seen)))
    {
    }
}
}

bool InputLock_get_InputAllowed() { return s_InputLock.inputAllowed; }

void InputLock_set_InputAllowed(bool allowed)
{
    // Stored before the handlers run, so one that calls the getter sees the new value. They are
    // called even when the value has not changed.
    s_InputLock.inputAllowed = allowed;
    // Loaded once, so the null test and the call use the same chain even if another thread removes
    // a handler in between.
    kavrin::Object* handlers = std::atomic_ref<kavrin::Object*>(s_InputLock.lockChanged).load();
    if (handlers != nullptr)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(handlers), allowed);
}

void InputLock_add_LockChanged(LockChangedHandler* handler)
{
    InputLockSwapChain([&](kavrin::Object* chain) { return kavrin_delegate_combine(chain, &handler->base.header); });
}

void InputLock_remove_LockChanged(LockChangedHandler* handler)
{
    InputLockSwapChain([&](kavrin::Object* chain) { return kavrin_delegate_remove(chain, &handler->base.header); });
}

// Decides from its three arguments alone; InputAllowed is not consulted, so a caller that cares
// about it must test it separately.
bool InputLock_IsInputBlockedFor(bool eventSystemEnabled, bool sideMenuOpen, bool firstTouchOverUi)
{
    if (!eventSystemEnabled)
        return true;
    if (sideMenuOpen)
        return true;
    return firstTouchOverUi;
}

// Drops the subscribed handlers as well as the flag.
void InputLock_ResetForTests() { s_InputLock = {}; }
}

using namespace App;

KAVRIN_DELEGATE(App_LockChangedHandler, LockChangedHandler, kAppScriptAssembly, "public sealed class App.LockChangedHandler", void(bool))

KAVRIN_BEGIN_CLASS(App_InputLock, App::InputLock, kAppScriptAssembly, "public class App.InputLock : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(InputLock_get_InputAllowed, "public static get_InputAllowed()")
    KAVRIN_METHOD(InputLock_set_InputAllowed, "public static set_InputAllowed(value)")
    KAVRIN_METHOD(InputLock_add_LockChanged, "public static add_LockChanged(value)")
    KAVRIN_METHOD(InputLock_remove_LockChanged, "public static remove_LockChanged(value)")
KAVRIN_END_CLASS()
