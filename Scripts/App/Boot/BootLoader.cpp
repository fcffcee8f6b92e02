// App.BootLoader: the requested load after boot, and the one-time host-page notice.

#include "Scripts/App/Boot/BootLoader.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Boot/SceneBootCore.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>

namespace App
{
// Decides each frame whether to start the load after boot or to notify the host page. Start and
// OnHostMessage only set flags; Update acts on them once build scene 1 is loadable, and a
// requested load takes precedence over the notice.
void BootLoader_ctor(BootLoader*) {}

void BootLoader_Start(BootLoader* self)
{
    self->loadRequested = true;
    // Marks the notice as already given, so Update sends none when Start has run.
    self->hostNotified = true;
    SceneBoot_KeepPersistentObject();
}

void BootLoader_OnHostMessage(BootLoader* self, kavrin::String* text)
{
    if (text == nullptr)
        return;
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // Lengths are compared first, so memcmp stays within both texts and a message that merely
    // begins with the request is ignored.
    if (utf8 != nullptr && length == std::strlen(LoadRequestText) && std::memcmp(utf8, LoadRequestText, length) == 0)
        self->loadRequested = true;
    kavrin_free(utf8);
}

void BootLoader_Update(BootLoader* self)
{
    if (self->loadRequested && SceneBoot_IsLoadable(1))
    {
        // Asked once: the boot scene stays until the load replaces it, and a request left set
        // would load again every frame until then.
        self->loadRequested = false;
        SceneBoot_LoadAfterBoot(&self->base.base.base.base, true);
        return;
    }
    // With the scene loadable, this point is reached only when no load is requested.
    if (SceneBoot_IsLoadable(1) && !self->hostNotified)
    {
        self->hostNotified = true;
        HostPage_Call(HostFunctionA, {DefaultStateName});
        HostPage_Call(HostFunctionB, {HostArgument, "true"});
    }
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_BootLoader, BootLoader, kAppScriptAssembly, "public class App.BootLoader : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(loadRequested, "private")
    KAVRIN_FIELD(hostNotified, "private")
    KAVRIN_METHOD(BootLoader_ctor, "public .ctor()")
    KAVRIN_METHOD(BootLoader_Start, "private Start()")
    KAVRIN_METHOD(BootLoader_OnHostMessage, "public OnHostMessage(text)")
    KAVRIN_METHOD(BootLoader_Update, "private Update()")
KAVRIN_END_CLASS()
