// App.LocalizedText: a text widget that takes the current language's font and size, or those of
// its named style, from Start until it is destroyed.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
namespace
{
using kavrin::String;

// Drives a text widget's font, size and line spacing from the current language. Awake records the
// widget's own font and size, Start subscribes to language changes and resolves the named style,
// and a later change reapplies either that style or the recorded defaults overlaid with the
// language's pack. The resolved style stays on the widget and takes priority over the defaults.
// Overridable properties and hooks are called through virtual methods found by name, and OnDestroy
// ends the subscription.
kavrin::Method* LocalizedTextMember(kavrin::Class* klass, const char* name, int paramCount)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, paramCount);
    // A name that is not found raises an error carrying that name, instead of handing null to a
    // virtual call.
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Each expansion is a lambda with its own static, so the look-up by name runs once per place of
// use and later passes reuse the method. The class is therefore fixed by the first pass; do not
// use this with a class that varies between calls.
#define LOCALIZED_TEXT_MEMBER(Klass, Name, Count)                                                \
    ([]() -> kavrin::Method* {                                                                   \
        static kavrin::Method* method = LocalizedTextMember(Klass, Name, Count);                 \
        return method;                                                                           \
    }())

ZolvaEngine::UI::Text* LocalizedTextWidget(LocalizedText* self) { return &self->base; }

bool LocalizedTextAlive(void* object)
{
    // Asks the engine's own inequality rather than comparing pointers, so the engine decides what
    // counts as null.
    return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr);
}

// The language handler bound to this widget, made on first use so that subscribing and
// unsubscribing name the same delegate.
LanguageChangedHandler* LocalizedTextHandler(LocalizedText* self)
{
    if (self->languageHandler == nullptr)
        self->languageHandler = reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
            App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self),
            LOCALIZED_TEXT_MEMBER(App_LocalizedText, "OnLanguageChanged", 0)));
    return self->languageHandler;
}
}

// Called through the virtual slot, as are the two setters below, so a subclass that overrides the
// property is respected.
int32_t LocalizedText_GetFontSize(LocalizedText* self)
{
    return kavrin::CallVirtual<int32_t>(LOCALIZED_TEXT_MEMBER(ZolvaEngine_UI_Text, "get_fontSize", 0), LocalizedTextWidget(self));
}

void LocalizedText_SetFontSize(LocalizedText* self, int32_t size)
{
    kavrin::CallVirtual<void>(LOCALIZED_TEXT_MEMBER(ZolvaEngine_UI_Text, "set_fontSize", 1), LocalizedTextWidget(self), size);
}

void LocalizedText_SetLineSpacing(LocalizedText* self, float spacing)
{
    kavrin::CallVirtual<void>(LOCALIZED_TEXT_MEMBER(ZolvaEngine_UI_Text, "set_lineSpacing", 1), LocalizedTextWidget(self), spacing);
}

String* LocalizedText_get_styleName(LocalizedText* self) { return self->styleName; }
void LocalizedText_set_styleName(LocalizedText* self, String* value) { self->styleName = value; }

// The base answer for the virtual slot. Awake and Start ask through the virtual call, so a
// subclass's false is what counts.
bool LocalizedText_get_UsesStyles(LocalizedText*) { return true; }

bool LocalizedText_Virtual_get_UsesStyles(LocalizedText* self)
{
    return kavrin::CallVirtual<bool>(LOCALIZED_TEXT_MEMBER(App_LocalizedText, "get_UsesStyles", 0), self);
}

void LocalizedText_Virtual_OnLanguageChanged(LocalizedText* self)
{
    kavrin::CallVirtual<void>(LOCALIZED_TEXT_MEMBER(App_LocalizedText, "OnLanguageChanged", 0), self);
}

void LocalizedText_Awake(LocalizedText* self)
{
    // Only a widget that follows the styles remembers the designer's font; a FixedFontText keeps
    // what SetDefaults gave it.
    if (!LocalizedText_Virtual_get_UsesStyles(self))
        return;
    // OnLanguageChanged falls back to these two values, so they must be recorded before a language
    // change alters the widget. They replace whatever the serialized fields held.
    self->defaultFont = ZolvaEngine::UI::Text_get_font(LocalizedTextWidget(self));
    self->defaultFontSize = LocalizedText_GetFontSize(self);
}

void LocalizedText_Start(LocalizedText* self)
{
    // Subscribes before the style is looked up; a handler call arriving in between finds no style
    // and applies the recorded defaults.
    if (LocalizedText_Virtual_get_UsesStyles(self))
        Localizer_add_LanguageChanged(LocalizedTextHandler(self), true);
    // UsesStyles is not asked from here on, so a widget that answers false can still take a named
    // style once, without following later changes. Without a name the style stays null.
    if (self->styleName == nullptr || self->styleName->length == 0)
        return;
    TextStyleRegistry* registry = SingletonBehaviour_get_Instance<TextStyleRegistry>();
    if (registry == nullptr || !LocalizedTextAlive(registry))
        return;
    self->style = TextStyleRegistry_Lookup(registry, self->styleName);
    if (self->style == nullptr)
        return;
    // Line spacing does not depend on the language, so it is set once here; ApplyStyleFont touches
    // font and size alone.
    LocalizedText_SetLineSpacing(self, self->style->lineSpacing);
    LocalizedText_ApplyStyleFont(self, 0);
}

void LocalizedText_OnDestroy(LocalizedText* self)
{
    // Reads the field directly instead of calling LocalizedTextHandler, which would make a
    // delegate just to remove it. Null means this widget never subscribed.
    if (self->languageHandler != nullptr)
        Localizer_remove_LanguageChanged(self->languageHandler);
}

void LocalizedText_OnLanguageChanged(LocalizedText* self)
{
    LanguageFont* pack = Localizer_GetLanguageFont();
    if (self->style != nullptr)
    {
        // With a style, the pack contributes its size and not its font; 0 tells the style rule
        // that there is no pack size.
        LocalizedText_ApplyStyleFont(self, pack != nullptr && pack->fontSize > 0 ? pack->fontSize : 0);
        return;
    }
    // Starts from the recorded values, not the current ones, so one language's look does not leak
    // into the next. With a default size of 28, a pack size of 24 gives 24, and a later language
    // without a pack returns to 28.
    ZolvaEngine::Font* font = self->defaultFont;
    int32_t size = self->defaultFontSize;
    if (pack != nullptr)
    {
        // Font and size are taken independently: a font that fails to load keeps the default font,
        // yet the pack's size still applies.
        if (ZolvaEngine::Font* loaded = LanguageFont_LoadText(pack))
            font = loaded;
        if (pack->fontSize > 0)
            size = pack->fontSize;
    }
    ZolvaEngine::UI::Text_set_font(LocalizedTextWidget(self), font);
    LocalizedText_SetFontSize(self, size);
}

// For the first two languages the size is the style's own language size, else the passed size,
// else the general size. With fontSize 30, fontSizeFirst 0 and size 24, "ja" gives 24;
// fontSizeFirst 26 would give 26, and size 0 would give 30.
StyleFontChoice TextStyle_FontFor(const TextStyle* style, const std::u16string& language, int32_t size)
{
    // The match is exact and case-sensitive, so a longer code such as "zh-TW" falls through to the
    // general font.
    auto is = [&](const char* code) { return language == std::u16string(code, code + std::char_traits<char>::length(code)); };
    if (is(kTextStyleFirstLanguage))
        return {style->fontFirst, style->fontSizeFirst > 0 ? style->fontSizeFirst : size > 0 ? size : style->fontSize};
    if (is(kTextStyleSecondLanguage))
        return {style->fontSecond, style->fontSizeSecond > 0 ? style->fontSizeSecond : size > 0 ? size : style->fontSize};
    // The third language has a size of its own but shares the general font, and the passed size is
    // ignored here and in the final case.
    if (is(kTextStyleThirdLanguage))
        return {style->font, style->fontSizeThird > 0 ? style->fontSizeThird : style->fontSize};
    return {style->font, style->fontSize};
}

void LocalizedText_ApplyStyleFont(LocalizedText* self, int32_t size)
{
    if (self->style == nullptr)
        return;
    String* language = Localizer_GetCurrentLanguage();
    // The length is passed explicitly rather than relying on a terminator. A null language becomes
    // an empty code, which takes the general case.
    const std::u16string code = language != nullptr ? std::u16string(language->chars, static_cast<size_t>(language->length)) : std::u16string();
    const StyleFontChoice choice = TextStyle_FontFor(self->style, code, size);
    ZolvaEngine::UI::Text_set_font(LocalizedTextWidget(self), choice.font);
    LocalizedText_SetFontSize(self, choice.size);
}

LanguageFont* LanguageFont_FirstFor(kavrin::List<LanguageFont*>* packs, String* code)
{
    if (packs == nullptr || code == nullptr)
        return nullptr;
    const int32_t count = kavrin::list_detail::GetCount(packs);
    for (int32_t i = 0; i < count; ++i)
    {
        LanguageFont* pack = kavrin::list_detail::GetItem(packs, i);
        // Codes are compared by content, null entries and null codes are skipped, and the earliest
        // of duplicate codes wins.
        if (pack != nullptr && pack->code != nullptr && kavrin::dictionary_detail::StringEquals(pack->code, code))
            return pack;
    }
    return nullptr;
}

void LocalizedText_ApplyLanguagePack(LocalizedText* self, kavrin::List<LanguageFont*>* packs)
{
    LanguageFont* pack = LanguageFont_FirstFor(packs, Localizer_GetCurrentLanguage());
    // Unlike OnLanguageChanged, this restores no defaults: without a matching pack the widget
    // keeps its present font and size.
    if (pack == nullptr)
        return;
    if (ZolvaEngine::Font* font = LanguageFont_LoadText(pack))
        ZolvaEngine::UI::Text_set_font(LocalizedTextWidget(self), font);
    if (pack->fontSize > 0)
        LocalizedText_SetFontSize(self, pack->fontSize);
}

ZolvaEngine::Font* TextStyle_get_fontFirst(TextStyle* self) { return self->fontFirst; }
void TextStyle_set_fontFirst(TextStyle* self, ZolvaEngine::Font* value) { self->fontFirst = value; }
ZolvaEngine::Font* TextStyle_get_fontSecond(TextStyle* self) { return self->fontSecond; }
void TextStyle_set_fontSecond(TextStyle* self, ZolvaEngine::Font* value) { self->fontSecond = value; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TextStyle, TextStyle, kAppScriptAssembly, "[System.Serializable] public class App.TextStyle")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(font, "public")
    KAVRIN_FIELD(fontSize, "public")
    KAVRIN_FIELD(fontSizeFirst, "public")
    KAVRIN_FIELD(fontSizeSecond, "public")
    KAVRIN_FIELD(fontSizeThird, "public")
    KAVRIN_FIELD(lineSpacing, "public")
    KAVRIN_FIELD(keepSizeOnTablet, "public")
    KAVRIN_FIELD(fontFirst, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(fontSecond, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(TextStyle_get_fontFirst, "public get_fontFirst()")
    KAVRIN_METHOD(TextStyle_set_fontFirst, "public set_fontFirst(value)")
    KAVRIN_METHOD(TextStyle_get_fontSecond, "public get_fontSecond()")
    KAVRIN_METHOD(TextStyle_set_fontSecond, "public set_fontSecond(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LocalizedText, LocalizedText, kAppScriptAssembly, "public class App.LocalizedText : ZolvaEngine.UI.Text")
    KAVRIN_FIELD(defaultFont, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(defaultFontSize, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(styleName, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(style, "[System.NonSerialized] private")
    KAVRIN_FIELD(languageHandler, "[System.NonSerialized] private")
    KAVRIN_METHOD(LocalizedText_get_styleName, "public get_styleName()")
    KAVRIN_METHOD(LocalizedText_set_styleName, "public set_styleName(value)")
    KAVRIN_METHOD(LocalizedText_get_UsesStyles, "protected virtual get_UsesStyles()")
    KAVRIN_METHOD(LocalizedText_OnLanguageChanged, "protected virtual OnLanguageChanged()")
    KAVRIN_METHOD(LocalizedText_Awake, "protected override Awake()")
    KAVRIN_METHOD(LocalizedText_Start, "protected override Start()")
    KAVRIN_METHOD(LocalizedText_OnDestroy, "protected override OnDestroy()")
    KAVRIN_METHOD(LocalizedText_ApplyStyleFont, "protected ApplyStyleFont(size)")
KAVRIN_END_CLASS()
