// ZolvaEngine.Behaviour: a component with an enabled state.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
// Forwards a component's enabled state to three native functions, each bound by its full script
// signature. No state is cached here, so every read asks the native side again.
KAVRIN_EXTERN(Behaviour_get_enabled_Native, "ZolvaEngine.Behaviour::get_enabled()", bool(Behaviour*));
KAVRIN_EXTERN(Behaviour_set_enabled_Native, "ZolvaEngine.Behaviour::set_enabled(System.Boolean)", void(Behaviour*, bool));
KAVRIN_EXTERN(Behaviour_get_isActiveAndEnabled_Native, "ZolvaEngine.Behaviour::get_isActiveAndEnabled()", bool(Behaviour*));

void Behaviour_ctor(Behaviour*) {}
}

// These wrappers sit outside the unnamed namespace, so other C++ files can link to them; the
// externs above are private to this file.
bool Behaviour_get_enabled(Behaviour* self) { return Behaviour_get_enabled_Native(self); }
bool Behaviour_get_isActiveAndEnabled(Behaviour* self) { return Behaviour_get_isActiveAndEnabled_Native(self); }
void Behaviour_set_enabled(Behaviour* self, bool value) { Behaviour_set_enabled_Native(self, value); }
}

using namespace ZolvaEngine;

// The table registers the externs themselves, so logic added to a wrapper would not reach calls
// made through this table.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Behaviour, Behaviour, kCoreModuleAssembly, "public class ZolvaEngine.Behaviour : ZolvaEngine.Component")
    KAVRIN_METHOD(Behaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(Behaviour_get_enabled_Native, "public get_enabled()")
    KAVRIN_METHOD(Behaviour_set_enabled_Native, "public set_enabled(value)")
    KAVRIN_METHOD(Behaviour_get_isActiveAndEnabled_Native, "public get_isActiveAndEnabled()")
KAVRIN_END_CLASS()
