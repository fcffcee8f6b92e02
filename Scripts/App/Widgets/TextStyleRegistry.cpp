// App.TextStyleRegistry: the scene's named text styles, prepared at wake (fallback fonts, tablet
// sizes) and looked up by name.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

// Builds a name-to-style dictionary from the scene's style array when the registry wakes, and
// answers lookups from it. Waking first runs the singleton check, then adjusts the styles in
// place, and only afterwards files them by name, so a lookup returns a style whose fonts and sizes
// are settled. The dictionary refers to the same style objects as the array, not to copies.
KAVRIN_DECLARE_CLASS(Dictionary_AppString_TextStyle);

namespace App
{
namespace
{
bool TextStyleFontMissing(ZolvaEngine::Font* font)
{
    // Asks the engine's own equality instead of testing the pointer, so a font the engine counts
    // as null gets the fallback too.
    return ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(font), nullptr);
}

void TextStyleGrow(int32_t& size, int32_t increase)
{
    // A size of zero or less must not become positive through the increase: with an increase of 4,
    // 20 becomes 24 but 0 stays 0.
    if (size > 0)
        size += increase;
}
}

void TextStyleRegistry_PrepareStyle(TextStyleRegistry* self, TextStyle* style, bool tablet)
{
    if (TextStyleFontMissing(style->fontFirst))
        style->fontFirst = self->fallbackFontFirst;
    if (TextStyleFontMissing(style->fontSecond))
        style->fontSecond = self->fallbackFontSecond;
    // The fallback fonts are set above this return because they apply on every device; only the
    // size increase is for tablets.
    if (!tablet || style->keepSizeOnTablet)
        return;
    // The sizes grow in the style itself, so preparing one style twice would add the increase
    // twice.
    TextStyleGrow(style->fontSize, self->tabletSizeIncrease);
    TextStyleGrow(style->fontSizeFirst, self->tabletSizeIncrease);
    TextStyleGrow(style->fontSizeSecond, self->tabletSizeIncrease);
    TextStyleGrow(style->fontSizeThird, self->tabletSizeIncrease);
}

void TextStyleRegistry_Awake(TextStyleRegistry* self)
{
    if (!SingletonBehaviour_Awake(self))
        return;
    const bool tablet = ScreenMetrics_IsTablet();
    self->stylesByName = reinterpret_cast<kavrin::Dictionary<kavrin::String*, TextStyle*>*>(kavrin_object_new(Dictionary_AppString_TextStyle));
    // The dictionary already exists here, so without a style array a lookup searches an empty
    // dictionary instead of raising the error for an unwoken registry.
    if (self->styles == nullptr)
        return;
    for (uint32_t i = 0; i < self->styles->length; ++i)
        if (TextStyle* style = (*self->styles)[i])
            TextStyleRegistry_PrepareStyle(self, style, tablet);
    // A duplicate name raises the dictionary's own error, as a scene mistake should.
    for (uint32_t i = 0; i < self->styles->length; ++i)
        if (TextStyle* style = (*self->styles)[i])
            kavrin::dictionary_detail::Add(self->stylesByName, style->name, style);
}

TextStyle* TextStyleRegistry_Lookup(TextStyleRegistry* self, kavrin::String* name)
{
    if (self->stylesByName == nullptr)
        kavrin_raise_invalid_operation("The text styles are read when the registry wakes.");
    return kavrin::dictionary_detail::GetItem(self->stylesByName, name);
}
}

using namespace App;

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_TextStyle, kavrin::String*, App::TextStyle*, "string", "App.TextStyle", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TextStyleRegistry, TextStyleRegistry, kAppScriptAssembly,
                   "public class App.TextStyleRegistry : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(fallbackFontFirst, "public")
    KAVRIN_FIELD(fallbackFontSecond, "public")
    KAVRIN_FIELD(tabletSizeIncrease, "public")
    KAVRIN_FIELD(styles, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(stylesByName, "[System.NonSerialized] private")
    KAVRIN_METHOD(TextStyleRegistry_Awake, "protected Awake()")
    KAVRIN_METHOD(TextStyleRegistry_Lookup, "public Lookup(name)")
KAVRIN_END_CLASS()
