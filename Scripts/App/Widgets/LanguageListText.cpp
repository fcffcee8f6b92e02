// App.LanguageListText: a localised text with its own per-language font and size overrides (the
// rows of the language menu, each in its own language's font), drawn in the colour the scene's
// colour settings keep for the language list.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DisplaySettings.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
void LanguageListText_OnLanguageChanged(LanguageListText* self)
{
    LocalizedText_OnLanguageChanged(&self->base);
    LocalizedText_ApplyLanguagePack(&self->base, self->overrides);
    // The shared colour is read here, where the text first shows and at each switch; without
    // colour settings in the scene the text keeps the colour it was given.
    ColorSettings* colors = SingletonBehaviour_get_Instance<ColorSettings>();
    if (colors != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(colors), nullptr))
        ZolvaEngine::UI::Graphic_Virtual_set_color(&self->base.base.base.base, LanguageListText_SharedColor());
}

ZolvaEngine::Color LanguageListText_SharedColor() { return ColorSettings_SharedColor(); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LanguageListText, LanguageListText, kAppScriptAssembly, "public class App.LanguageListText : App.LocalizedText")
    KAVRIN_FIELD(overrides, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(LanguageListText_OnLanguageChanged, "protected override OnLanguageChanged()")
    KAVRIN_METHOD(LanguageListText_SharedColor, "public static get_SharedColor()")
KAVRIN_END_CLASS()
