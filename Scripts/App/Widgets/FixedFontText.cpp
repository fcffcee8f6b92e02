// App.FixedFontText: a localised text that does not follow the styles; its default font and size
// are the ones SetDefaults gives it.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
namespace
{
bool FixedFontText_get_UsesStyles(FixedFontText*) { return false; }
}

void FixedFontText_SetDefaults(FixedFontText* self, ZolvaEngine::Font* font, int32_t size)
{
    LocalizedText* text = &self->base;
    text->defaultFont = font != nullptr ? font : ZolvaEngine::UI::Text_get_font(&text->base);
    text->defaultFontSize = size;
    // Each call subscribes once more, as the callers expect of it.
    Localizer_add_LanguageChanged(reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
                                      App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self),
                                      kavrin_class_get_method_from_name(App_LocalizedText, "OnLanguageChanged", 0))),
                                  true);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_FixedFontText, FixedFontText, kAppScriptAssembly, "public class App.FixedFontText : App.LocalizedText")
    KAVRIN_METHOD(FixedFontText_get_UsesStyles, "protected override get_UsesStyles()")
    KAVRIN_METHOD(FixedFontText_SetDefaults, "public SetDefaults(font, size)")
KAVRIN_END_CLASS()
