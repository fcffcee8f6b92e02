// App.KeyedLocalizedText: shows the translation of its key in the current language; a designer
// may type the key into the text itself. App.KeyedLocalizedTextFonts adds per-language fonts.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Keeps a translation key beside a text widget and writes the key's translation into the widget.
// The key comes from SetKey, from the serialized field or, in Awake, from the text typed into the
// widget. Each language change translates the stored key again, and the fonts variant then applies
// its own language pack on top.
bool KeyedTextIsEmpty(kavrin::String* s) { return s == nullptr || s->length == 0; }
}

void KeyedLocalizedText_SetKey(KeyedLocalizedText* self, kavrin::String* key)
{
    // The key is stored as well as translated, because OnLanguageChanged starts again from it and
    // not from the displayed text.
    self->key = key;
    ZolvaEngine::UI::Text_Virtual_set_text(&self->base.base, Localizer_Translate(key));
}

kavrin::String* KeyedLocalizedText_TranslateKey(kavrin::String* key)
{
    // The empty key never reaches the localizer.
    if (KeyedTextIsEmpty(key))
        return kavrin_string_new("");
    return Localizer_TranslateFormat(key);
}

void KeyedLocalizedText_Awake(KeyedLocalizedText* self)
{
    LocalizedText_Awake(&self->base);
    // A key that is already set wins over the typed text, which is taken as the key only when the
    // field is null or empty.
    if (!KeyedTextIsEmpty(self->key))
        return;
    kavrin::String* typed = ZolvaEngine::UI::Text_Virtual_get_text(&self->base.base);
    // With both empty the key stays as it was, and TranslateKey later yields an empty string for
    // it.
    if (!KeyedTextIsEmpty(typed))
        self->key = typed;
}

void KeyedLocalizedText_OnLanguageChanged(KeyedLocalizedText* self)
{
    ZolvaEngine::UI::Text_Virtual_set_text(&self->base.base, KeyedLocalizedText_TranslateKey(self->key));
    LocalizedText_OnLanguageChanged(&self->base);
}

float KeyedLocalizedText_get_minHeight(KeyedLocalizedText* self)
{
    // Without the flag the text asks for no minimum height. With it the minimum equals the
    // preferred height, so a layout that honours minimums does not squeeze the text below its full
    // height.
    if (!self->minHeightFromPreferred)
        return 0.0f;
    return ZolvaEngine::UI::Text_get_preferredHeight(&self->base.base);
}

void KeyedLocalizedTextFonts_OnLanguageChanged(KeyedLocalizedTextFonts* self)
{
    KeyedLocalizedText_OnLanguageChanged(&self->base);
    // Applied last, so that this widget's own pack has the final word over what the inherited
    // handler set.
    LocalizedText_ApplyLanguagePack(&self->base.base, self->languageFonts);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_KeyedLocalizedText, KeyedLocalizedText, kAppScriptAssembly, "public class App.KeyedLocalizedText : App.LocalizedText")
    KAVRIN_FIELD(minHeightFromPreferred, "public")
    KAVRIN_FIELD(key, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(KeyedLocalizedText_SetKey, "public SetKey(key)")
    KAVRIN_METHOD(KeyedLocalizedText_TranslateKey, "public static TranslateKey(key)")
    KAVRIN_METHOD(KeyedLocalizedText_Awake, "protected override Awake()")
    KAVRIN_METHOD(KeyedLocalizedText_OnLanguageChanged, "protected override OnLanguageChanged()")
    KAVRIN_METHOD(KeyedLocalizedText_get_minHeight, "public override get_minHeight()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_KeyedLocalizedTextFonts, KeyedLocalizedTextFonts, kAppScriptAssembly,
                   "public class App.KeyedLocalizedTextFonts : App.KeyedLocalizedText")
    KAVRIN_FIELD(languageFonts, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(KeyedLocalizedTextFonts_OnLanguageChanged, "protected override OnLanguageChanged()")
KAVRIN_END_CLASS()
