// App.SelfDestroy: a component that removes itself (its object stays).

#include "Scripts/App/Widgets/ImageMarker.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Hands the engine the component's own object part, reached through four nested bases, so the
// component is destroyed and not the game object that holds it.
void SelfDestroy_DestroySelf(SelfDestroy* self) { ZolvaEngine::Object_Destroy(&self->base.base.base.base); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SelfDestroy, SelfDestroy, kAppScriptAssembly, "public class App.SelfDestroy : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(SelfDestroy_DestroySelf, "public DestroySelf()")
KAVRIN_END_CLASS()
