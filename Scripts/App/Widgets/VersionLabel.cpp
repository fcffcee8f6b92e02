// App.VersionLabel: the version text on the start screen.

#include "Scripts/App/Widgets/VersionLabel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AnalyticsEvents.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// The version the analytics component keeps (its config's), the one the app's hits and prompts use.
kavrin::String* VersionLabel_AppVersion() { return AnalyticsEvents_GetAppVersion(); }

void VersionLabel_Start(VersionLabel* self)
{
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(self->label), nullptr))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(self->label, VersionLabel_AppVersion());
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_VersionLabel, VersionLabel, kAppScriptAssembly, "public class App.VersionLabel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(label, "public ZolvaEngine.UI.Text")
    KAVRIN_METHOD(VersionLabel_Start, "private Start()")
KAVRIN_END_CLASS()
