// ZolvaEngine.UI.FontUpdateTracker: the enabled text elements of every font in use. The font
// texture's rebuilt event is subscribed exactly while some font has tracked texts, and a rebuild
// reaches only the texts of the rebuilt font.

#include "Scripts/UI/FontData.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/UI/Text.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_Font_TextureRebuiltHandler);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
struct FontUpdateTrackerStatics
{
    FontTrackedTexts* m_TrackedTexts;
    // The delegates handed to the font event: one made for subscribing, one for unsubscribing,
    // each on first use and kept (delegates compare by target and method, so either removes).
    kavrin::corlib::Delegate* s_RebuildForFontSubscriber;
    kavrin::corlib::Delegate* s_RebuildForFontUnsubscriber;
};

FontUpdateTrackerStatics* TrackerStatics() { return kavrin::ClassStatics<FontUpdateTrackerStatics>(ZolvaEngine_UI_FontUpdateTracker); }

void FontUpdateTracker_cctor() { TrackerStatics()->m_TrackedTexts = reinterpret_cast<FontTrackedTexts*>(kavrin_object_new(Dictionary_UIFontTrackedTexts)); }

kavrin::corlib::Delegate* FontUpdateTrackerCallback(kavrin::corlib::Delegate*& cached)
{
    if (cached == nullptr)
    {
        kavrin::Method* rebuild = kavrin_class_get_method_from_name(ZolvaEngine_UI_FontUpdateTracker, "RebuildForFont", 1);
        cached = reinterpret_cast<kavrin::corlib::Delegate*>(kavrin_delegate_new(ZolvaEngine_Font_TextureRebuiltHandler, nullptr, rebuild));
    }
    return cached;
}

// Font.add_textureRebuilt / remove_textureRebuilt with the callback, through the invoke entry
// (what the accessor raises goes on to the caller).
void FontUpdateTrackerChangeSubscription(const char* accessor, kavrin::corlib::Delegate* callback)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Font, accessor, 1);
    if (method == nullptr)
        kavrin_raise_missing_method(accessor);
    void* args[] = {callback};
    kavrin_runtime_invoke(method, nullptr, args, nullptr);
}

// The element's current font, or null when it has none or it was destroyed. A text reads its
// font data directly; another element answers through its `font` getter.
Font* FontUpdateTrackerFontOf(kavrin::Object* t)
{
    if (t == nullptr)
        kavrin_raise_null_reference();
    Font* font = nullptr;
    if (kavrin_object_isinst(t, ZolvaEngine_UI_Text) != nullptr)
        font = Text_get_font(reinterpret_cast<Text*>(t));
    else
    {
        kavrin::Method* getter = kavrin_class_get_method_from_name(kavrin_object_get_class(t), "get_font", 0);
        if (getter == nullptr)
            kavrin_raise_missing_method("get_font");
        font = kavrin::CallVirtual<Font*>(getter, t);
    }
    return font != nullptr && Object_op_Implicit(&font->base) ? font : nullptr;
}

void FontUpdateTrackerNotify(kavrin::Object* text)
{
    if (kavrin_object_isinst(text, ZolvaEngine_UI_Text) != nullptr)
    {
        Text_FontTextureChanged(reinterpret_cast<Text*>(text));
        return;
    }
    kavrin::Method* changed = kavrin_class_get_method_from_name(kavrin_object_get_class(text), "FontTextureChanged", 0);
    if (changed == nullptr)
        kavrin_raise_missing_method("FontTextureChanged");
    kavrin::CallVirtual<void>(changed, text);
}

FontTrackedText* AsTrackedText(kavrin::Object* t) { return reinterpret_cast<FontTrackedText*>(t); }

// The set of the element's current font (null when there is none yet); font is left null when
// the element has no live font.
FontTrackedTextSet* FontUpdateTrackerSetOf(kavrin::Object* t, Font*& font)
{
    font = FontUpdateTrackerFontOf(t);
    FontTrackedTextSet* texts = nullptr;
    if (font != nullptr)
        kavrin::dictionary_detail::TryGetValue(TrackerStatics()->m_TrackedTexts, font, texts);
    return texts;
}
}

FontTrackedTexts* FontUpdateTracker_TrackedTexts() { return TrackerStatics()->m_TrackedTexts; }

void FontUpdateTracker_TrackText(kavrin::Object* t)
{
    Font* font = nullptr;
    FontTrackedTextSet* texts = FontUpdateTrackerSetOf(t, font);
    if (font == nullptr)
        return;
    if (texts == nullptr)
    {
        FontUpdateTrackerStatics* statics = TrackerStatics();
        if (kavrin::dictionary_detail::GetCount(statics->m_TrackedTexts) == 0)
            FontUpdateTrackerChangeSubscription("add_textureRebuilt", FontUpdateTrackerCallback(statics->s_RebuildForFontSubscriber));
        texts = reinterpret_cast<FontTrackedTextSet*>(kavrin_object_new(HashSet_UIFontTrackedTexts));
        kavrin::dictionary_detail::Add(statics->m_TrackedTexts, font, texts);
    }
    kavrin::hashset_detail::Add(texts, AsTrackedText(t));
}

void FontUpdateTracker_UntrackText(kavrin::Object* t)
{
    Font* font = nullptr;
    FontTrackedTextSet* texts = FontUpdateTrackerSetOf(t, font);
    if (texts == nullptr)
        return;
    kavrin::hashset_detail::Remove(texts, AsTrackedText(t));
    if (kavrin::hashset_detail::GetCount(texts) != 0)
        return;
    FontUpdateTrackerStatics* statics = TrackerStatics();
    kavrin::dictionary_detail::Remove(statics->m_TrackedTexts, font);
    if (kavrin::dictionary_detail::GetCount(statics->m_TrackedTexts) == 0)
        FontUpdateTrackerChangeSubscription("remove_textureRebuilt", FontUpdateTrackerCallback(statics->s_RebuildForFontUnsubscriber));
}

void FontUpdateTracker_RebuildForFont(Font* f)
{
    // The event may carry no font; no text is tracked without one.
    if (f == nullptr)
        return;
    FontTrackedTextSet* texts = nullptr;
    if (!kavrin::dictionary_detail::TryGetValue(TrackerStatics()->m_TrackedTexts, f, texts))
        return;
    // Walked by slot in the set's order rather than with its enumerator: a text that untracks
    // itself (or another) while it regenerates frees a slot instead of ending the walk. An
    // error a text raises ends the walk and reaches whoever raised the font event, on purpose.
    for (int32_t i = 0; i < texts->_count; ++i)
    {
        if ((*texts->_hashes)[i] < 0)
            continue;
        FontUpdateTrackerNotify(&(*texts->_slots)[i]->header);
    }
}

void FontUpdateTracker_ResetForTests()
{
    FontUpdateTrackerStatics* statics = TrackerStatics();
    if (kavrin::dictionary_detail::GetCount(statics->m_TrackedTexts) != 0)
        FontUpdateTrackerChangeSubscription("remove_textureRebuilt", FontUpdateTrackerCallback(statics->s_RebuildForFontUnsubscriber));
    kavrin::dictionary_detail::Clear(statics->m_TrackedTexts);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_FontUpdateTracker, kavrin::Object, ZolvaEngine::kUIAssembly, "public static class ZolvaEngine.UI.FontUpdateTracker")
    KAVRIN_STATICS(FontUpdateTrackerStatics)
    KAVRIN_STATIC_FIELD(m_TrackedTexts, "private static")
    KAVRIN_STATIC_FIELD(s_RebuildForFontSubscriber, "private static")
    KAVRIN_STATIC_FIELD(s_RebuildForFontUnsubscriber, "private static")
    KAVRIN_METHOD(FontUpdateTracker_cctor, ".cctor()")
    KAVRIN_METHOD(FontUpdateTracker_TrackText, "public static TrackText(t)")
    KAVRIN_METHOD(FontUpdateTracker_UntrackText, "public static UntrackText(t)")
    KAVRIN_METHOD(FontUpdateTracker_RebuildForFont, "private static RebuildForFont(f)")
KAVRIN_END_CLASS()

KAVRIN_HASHSET_INSTANCE(HashSet_UIFontTrackedTexts, ZolvaEngine::UI::FontTrackedText*, "object", ZolvaEngine::kUIAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_UIFontTrackedTexts, ZolvaEngine::Font*, ZolvaEngine::UI::FontTrackedTextSet*, "ZolvaEngine.Font",
                           "System.Collections.Generic.HashSet`1<object>", ZolvaEngine::kUIAssembly)
