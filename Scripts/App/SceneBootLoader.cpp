// App.SceneBootLoader: keeps the persistent object, then loads build scene 1 once it is loadable.

#include "Scripts/App/SceneBootLoader.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/SceneBootCore.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
void SceneBootLoader_Start(SceneBootLoader*) { SceneBoot_KeepPersistentObject(); }

void SceneBootLoader_Update(SceneBootLoader* self)
{
    // The load replaces the boot scene, this component with it: nothing repeats it.
    if (SceneBoot_IsLoadable(1))
        SceneBoot_LoadAfterBoot(&self->base.base.base.base, false);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SceneBootLoader, SceneBootLoader, kAppScriptAssembly, "public class App.SceneBootLoader : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(SceneBootLoader_Start, "private Start()")
    KAVRIN_METHOD(SceneBootLoader_Update, "private Update()")
KAVRIN_END_CLASS()
