// App.InputLock: the input-allowed flag and its change event.

#include "Scripts/App/Onboarding/InputLock.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/RatePrompt.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/InputModuleSupport.h"

#include <atomic>

namespace App
{
namespace
{
struct InputLockStatics
{
    bool inputAllowed;    // false at process start: input is ignored until a screen allows it
    kavrin::Object* LockChanged;    // the chain of LockChangedHandler
    ZolvaEngine::EventSystems::EventSystem* eventSystem;
};

InputLockStatics s_InputLock = {};

// The chain is swapped in whole, retried while another writer intervened.
template <class Change>
void InputLockSwapChain(Change&& change)
{
    std::atomic_ref<kavrin::Object*> chain(s_InputLock.LockChanged);
    kavrin::Object* seen = chain.load();
    while (!chain.compare_exchange_weak(seen, change(seen)))
    {
    }
}

// The side menu sits above this folder; it tells the lock its open state (closed until it does).
bool (*s_InputLockSideMenuOpen)() = nullptr;

bool InputLockSideMenuOpen() { return s_InputLockSideMenuOpen != nullptr && s_InputLockSideMenuOpen(); }

// A finger still down whose press hit a widget: its touch stays the widget's after it slides off,
// so the model's gestures must not take it (the pointer-over test alone lets a drag that leaves
// the widget turn the model).
bool InputLockHeldTouchBeganOnUi(ZolvaEngine::EventSystems::EventSystem* system)
{
    using namespace ZolvaEngine::EventSystems;
    BaseInputModule* module = system->m_CurrentInputModule;
    if (!InputModuleIsAlive(module) ||
        kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(module), ZolvaEngine_EventSystems_PointerInputModule) == nullptr)
        return false;
    auto* pointers = reinterpret_cast<PointerInputModule*>(module);
    for (int32_t i = 0; i < InputModulePointerSlotCount(pointers); ++i)
    {
        PointerEventData* record = InputModulePointerAt(pointers, i);
        // Touches only: the mouse's records (negative ids) live on while no button is down.
        if (record != nullptr && record->m_PointerId >= 0 && InputModuleIsAlive(record->pointerPressRaycast.m_GameObject))
            return true;
    }
    return false;
}
}

bool InputLock_get_InputAllowed() { return s_InputLock.inputAllowed; }

void InputLock_set_InputAllowed(bool allowed)
{
    s_InputLock.inputAllowed = allowed;
    kavrin::Object* handlers = std::atomic_ref<kavrin::Object*>(s_InputLock.LockChanged).load();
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

bool InputLock_IsInputBlockedFor(bool eventSystemEnabled, bool sideMenuOpen, bool firstTouchOverUi)
{
    if (!eventSystemEnabled)
        return true;
    if (sideMenuOpen)
        return true;
    return firstTouchOverUi;
}

bool InputLock_IsInputBlocked()
{
    ZolvaEngine::EventSystems::EventSystem* system = s_InputLock.eventSystem;
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(system), nullptr))
        kavrin_raise_null_reference();
    const bool enabled = ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(system));
    if (!enabled)
        return true;
    if (InputLockSideMenuOpen())
        return true;
    return ZolvaEngine::EventSystems::EventSystem_IsPointerOverGameObject(system, 0) || InputLockHeldTouchBeganOnUi(system);
}

void InputLock_Awake(InputLock* self)
{
    s_InputLock.eventSystem = reinterpret_cast<ZolvaEngine::EventSystems::EventSystem*>(
        ZolvaEngine::Component_GetComponentOf(&self->base.base.base, ZolvaEngine_EventSystems_EventSystem));
}

ZolvaEngine::EventSystems::EventSystem* InputLock_get_EventSystem() { return s_InputLock.eventSystem; }

void InputLock_Start(InputLock* self)
{
    kavrin::Method* target = kavrin_class_get_method_from_name(App_InputLock, "ContinueWithRatePrompt", 1);
    auto* callback = reinterpret_cast<OnboardCallback*>(kavrin_delegate_new(App_OnboardCallback, &self->base.base.base.base.header, target));
    OnboardController_RegisterCallback(OnboardController_get_Instance(), kavrin_string_new(kRatePromptCallbackName), callback);
}

void InputLock_ContinueWithRatePrompt(InputLock* self, ZolvaEngine::Events::EventCallback*) { InputLock_OnRatePromptCallback(self); }

void InputLock_OnRatePromptCallback(InputLock*) { RatePrompt_ShowFeedbackPrompt(); }

void InputLock_SetSideMenuOpenQuery(bool (*isOpen)()) { s_InputLockSideMenuOpen = isOpen; }

void InputLock_ResetForTests() { s_InputLock = {}; }
}

using namespace App;

KAVRIN_DELEGATE(App_LockChangedHandler, LockChangedHandler, kAppScriptAssembly, "public sealed class App.LockChangedHandler", void(bool))

KAVRIN_BEGIN_CLASS(App_InputLock, InputLock, kAppScriptAssembly, "public class App.InputLock : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(InputLock_get_InputAllowed, "public static get_InputAllowed()")
    KAVRIN_METHOD(InputLock_set_InputAllowed, "public static set_InputAllowed(value)")
    KAVRIN_METHOD(InputLock_add_LockChanged, "public static add_LockChanged(value)")
    KAVRIN_METHOD(InputLock_remove_LockChanged, "public static remove_LockChanged(value)")
    KAVRIN_METHOD(InputLock_IsInputBlocked, "public static IsInputBlocked()")
    KAVRIN_METHOD(InputLock_Awake, "private Awake()")
    KAVRIN_METHOD(InputLock_Start, "private Start()")
    KAVRIN_METHOD(InputLock_ContinueWithRatePrompt, "private ContinueWithRatePrompt(done)")
    KAVRIN_METHOD(InputLock_OnRatePromptCallback, "public OnRatePromptCallback()")
KAVRIN_END_CLASS()
