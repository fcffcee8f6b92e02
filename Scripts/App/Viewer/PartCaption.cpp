// App.PartCaption: the selected part's name and description in two texts of the main scene. Each
// frame it looks at the selection manager's current part; when that changes it shows the part's
// display name in the current language (the part-name table; the part name itself when the table
// lacks it) and the description of the part's group (the text resource named by the group before
// the '.', after the part prefix: "PT_Heart.Ventricles" reads "Heart"), and logs the picked key and
// the name. An empty selection empties both texts.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Services/PartNameTable.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Text.h"

#include <string>

namespace App
{
struct PartCaption
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* nameText;
    ZolvaEngine::UI::Text* descriptionText;
    ZolvaEngine::GameObject* shown;
};

namespace
{
void CaptionSet(ZolvaEngine::UI::Text* text, kavrin::String* value)
{
    if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(text)))
        ZolvaEngine::UI::Text_Virtual_set_text(text, value);
}

void PartCaption_ctor(PartCaption* self) { self->shown = nullptr; }

// A language taken from the preferences does not start the localizer, and with it the part-name
// table it fills: the caption starts it.
void PartCaption_Start(PartCaption*) { Localizer_GetLanguageList(); }

void PartCaption_Update(PartCaption* self)
{
    SelectionManager* selection = SelectionManager_get_Instance();
    ZolvaEngine::GameObject* current = selection != nullptr ? SelectionManager_get_Current(selection) : nullptr;
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(current)))
        current = nullptr;
    if (current == self->shown)
        return;
    self->shown = current;
    if (current == nullptr)
    {
        CaptionSet(self->nameText, kavrin_string_empty());
        CaptionSet(self->descriptionText, kavrin_string_empty());
        return;
    }
    kavrin::String* objectName = ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(current));
    kavrin::String* partName = NameUtil_StripQualifier(objectName);
    kavrin::String* display = nullptr;
    if (!PartNameTable_TryLookup(partName, display) || display == nullptr)
        display = partName;
    kavrin::String* description = ModelRegistry_LoadPartText(NameUtil_DescriptionName(partName));
    CaptionSet(self->nameText, display);
    CaptionSet(self->descriptionText, description);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log,
                               ("PartCaption: picked " + ZolvaEngine::ScriptText(ModelRegistry_PartKey(objectName)) + ": " +
                                ZolvaEngine::ScriptText(display))
                                   .c_str(),
                               nullptr);
}
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PartCaption, PartCaption, kAppScriptAssembly, "public class App.PartCaption : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(nameText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(descriptionText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(shown, "private ZolvaEngine.GameObject")
    KAVRIN_METHOD(PartCaption_ctor, "public .ctor()")
    KAVRIN_METHOD(PartCaption_Start, "private Start()")
    KAVRIN_METHOD(PartCaption_Update, "private Update()")
KAVRIN_END_CLASS()
