// App.OnboardController: the named continue callbacks of the onboarding slides.

#include "Scripts/App/OnboardController.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Keeps a table from names to continue handlers and a global pointer to the controller whose Awake
// ran last. RegisterCallback fills the table, and RunCallback looks a name up and passes `done` to
// its handler. The controller never invokes `done` itself, so after a false result the caller
// still has to finish the slide.
KAVRIN_DECLARE_CLASS(Dictionary_AppString_OnboardCallback);

namespace App
{
namespace
{
// Null until an Awake has run; a later Awake replaces the earlier controller.
OnboardController* s_OnboardController = nullptr;
}

void OnboardController_ctor(OnboardController* self)
{
    self->callbacks = reinterpret_cast<OnboardCallbackTable*>(kavrin_object_new(Dictionary_AppString_OnboardCallback));
}

void OnboardController_Awake(OnboardController* self) { s_OnboardController = self; }
OnboardController* OnboardController_get_Instance() { return s_OnboardController; }

void OnboardController_RegisterCallback(OnboardController* self, kavrin::String* name, OnboardCallback* handler)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    // Creating the table is all the constructor function does, so it can be called here to supply
    // a missing one without touching anything else.
    if (self->callbacks == nullptr)
        OnboardController_ctor(self);
    kavrin::dictionary_detail::Add(self->callbacks, name, handler);
}

bool OnboardController_RunCallback(OnboardController* self, kavrin::String* name, ZolvaEngine::Events::EventCallback* done)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    OnboardCallback* handler = nullptr;
    // The order matters: table and name are tested before the lookup uses them. A name registered
    // with a null handler gives false, like an unknown one.
    if (self->callbacks == nullptr || name == nullptr || !kavrin::dictionary_detail::TryGetValue(self->callbacks, name, handler) || handler == nullptr)
        return false;
    // `done` is handed on unchecked, so a handler may receive null if the caller passed it.
    kavrin::InvokeDelegate<void>(&handler->base, done);
    return true;
}

void OnboardController_ResetForTests() { s_OnboardController = nullptr; }
}

using namespace App;

KAVRIN_DELEGATE(App_OnboardCallback, OnboardCallback, kAppScriptAssembly, "public sealed class App.OnboardCallback",
                void(ZolvaEngine::Events::EventCallback*))

KAVRIN_BEGIN_CLASS(App_OnboardController, OnboardController, kAppScriptAssembly, "public class App.OnboardController : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(callbacks, "private System.Collections.Generic.Dictionary`2<string, App.OnboardCallback>")
    KAVRIN_METHOD(OnboardController_ctor, "public .ctor()")
    KAVRIN_METHOD(OnboardController_Awake, "private Awake()")
    KAVRIN_METHOD(OnboardController_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(OnboardController_RegisterCallback, "public RegisterCallback(name, handler)")
    KAVRIN_METHOD(OnboardController_RunCallback, "public RunCallback(name, done)")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_OnboardCallback, kavrin::String*, App::OnboardCallback*, "string", "App.OnboardCallback",
                           App::kAppScriptAssembly)
