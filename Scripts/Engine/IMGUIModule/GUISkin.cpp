// ZolvaEngine.GUISkin: the stored set of styles controls draw with (a font, twenty built-in styles,
// custom styles and settings), with a lookup of styles by name that ignores letter case. The map
// is built on the first lookup and not rebuilt when slots or custom styles change later.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <unicode/uchar.h>

#include <string>

// Styles are found by folding a name to upper case and looking it up in a map that belongs to the
// skin. The first lookup builds the map from the built-in slots and then the custom styles,
// filling empty slots and writing the slot names into the styles as it goes. GUISkin_StyleOrError
// wraps the lookup and falls back to one error style shared by all skins, so it always has a style
// to return. The current skin, the error style and the change delegate are class statics, and
// GUISkin_Activate switches the current skin.
KAVRIN_DECLARE_CLASS(Dictionary_GUISkinStyles);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUISkin_SkinChangedDelegate);

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using GUISkinStyleMap = kavrin::Dictionary<String*, GUIStyle*>;

// The built-in styles' names, slot 1 first. The scrollbar slots' names are the prefixes the GUI's
// scrollbars extend with "thumb" and their button suffixes.
constexpr const char* const kGUISkinSlotNames[kGUISkinBuiltinStyleCount] = {
    "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider", "horizontalsliderthumb", "verticalslider",
    "verticalsliderthumb", "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
    "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton", "scrollview"};
// Slots in the order they enter the map: the window (7) before the text field (5).
constexpr int kGUISkinMapOrder[kGUISkinBuiltinStyleCount] = {1, 2, 3, 4, 7, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// Logged by GUISkin_LookupStyle, which then returns null rather than raising an exception.
constexpr const char kGUISkinDestroyedMessage[] = "GUISkin is NULL or destroyed: styles cannot be looked up in it";

GUISkinStatics* GUISkinStaticFields() { return kavrin::ClassStatics<GUISkinStatics>(ZolvaEngine_GUISkin); }

// Ordinal comparison without regard to case: every UTF-16 unit folded to its simple upper case,
// as the map's keys are stored.
String* GUISkinFoldedKey(String* name)
{
    const int32_t length = kavrin_string_length(name);
    const char16_t* chars = kavrin_string_chars(name);
    std::u16string folded(static_cast<size_t>(length), u'\0');
    // Folding unit by unit keeps the length unchanged. Halves of surrogate pairs have no upper
    // case of their own and pass through as they are, so letters outside the basic plane still
    // differ by case.
    for (int32_t i = 0; i < length; ++i)
        folded[static_cast<size_t>(i)] = static_cast<char16_t>(u_toupper(static_cast<UChar32>(chars[i])));
    return kavrin_string_new_utf16(folded.data(), folded.size());
}

// Default settings of a new skin: both multi-click selections on, an opaque white cursor and a
// light blue selection.
void GUISkinSettings_ctor(GUISkinSettings* self)
{
    self->m_DoubleClickSelectsWord = true;
    self->m_TripleClickSelectsLine = true;
    self->m_CursorColor = Color{1, 1, 1, 1};
    self->m_CursorFlashSpeed = -1.0f;
    self->m_SelectionColor = Color{0.5f, 0.5f, 1, 1};
}

// kavrin_object_new only allocates, so the settings object's constructor is called by hand before
// the skin refers to it.
void GUISkin_ctor(GUISkin* self)
{
    auto* settings = reinterpret_cast<GUISkinSettings*>(kavrin_object_new(ZolvaEngine_GUISkinSettings));
    GUISkinSettings_ctor(settings);
    self->skinSettings = settings;
    // Null marks the map as not built yet, which is what GUISkin_LookupStyle tests.
    self->styleMap = nullptr;
    ScriptableObject_ctor(&self->base);
    // The array starts with a single empty element. GUISkin_BuildStyleMap skips null entries, so
    // it adds nothing to the map until it is filled.
    self->m_CustomStyles = reinterpret_cast<kavrin::ArrayOf<GUIStyle*>*>(kavrin_array_new(ZolvaEngine_GUIStyle, 1));
}

Font* GUISkin_get_font(GUISkin* self) { return self->font; }
GUIStyle* GUISkin_get_buttonStyle(GUISkin* self) { return self->buttonStyle; }
GUIStyle* GUISkin_get_labelStyle(GUISkin* self) { return self->labelStyle; }
GUIStyle* GUISkin_get_windowStyle(GUISkin* self) { return self->windowStyle; }
GUIStyle* GUISkin_get_horizontalScrollbarStyle(GUISkin* self) { return self->horizontalScrollbarStyle; }
GUIStyle* GUISkin_get_verticalScrollbarStyle(GUISkin* self) { return self->verticalScrollbarStyle; }
GUIStyle* GUISkin_get_scrollViewStyle(GUISkin* self) { return self->scrollViewStyle; }
}

GUISkin* GUISkin_New()
{
    auto* skin = reinterpret_cast<GUISkin*>(kavrin_object_new(ZolvaEngine_GUISkin));
    GUISkin_ctor(skin);
    return skin;
}

// Treats the built-in styles as an array that begins at boxStyle, so the twenty fields must stay
// adjacent and in the order of kGUISkinSlotNames. Slots count from 1: slot 1 is the box, slot 7
// the window and slot 20 the scroll view. The index is not checked. A reference is returned so
// that the map builder can fill an empty slot in place.
GUIStyle*& GUISkin_Slot(GUISkin* self, int slot) { return (&self->boxStyle)[slot - 1]; }

// Created on first use and then kept in the statics, so every skin hands out the same object and a
// change to it shows everywhere.
GUIStyle* GUISkin_get_errorStyle()
{
    GUISkinStatics* statics = GUISkinStaticFields();
    if (statics->s_ErrorStyle == nullptr)
        statics->s_ErrorStyle = GUIStyle_New();
    return statics->s_ErrorStyle;
}

// Null until a skin has been activated, and again after GUISkin_Activate was called with null.
GUISkin* GUISkin_get_current() { return GUISkinStaticFields()->s_CurrentSkin; }

// Always starts a fresh map and replaces the old one, so calling it again picks up changed slots
// and custom styles. It also modifies the skin's styles, not just the map.
void GUISkin_BuildStyleMap(GUISkin* self)
{
    // Empty slots get a new style of their own, so a lookup of a built-in name finds a style even
    // in a skin that left it unset.
    for (int slot = 1; slot <= kGUISkinBuiltinStyleCount; ++slot)
        if (GUISkin_Slot(self, slot) == nullptr)
            GUISkin_Slot(self, slot) = GUIStyle_New();
    auto* map = reinterpret_cast<GUISkinStyleMap*>(kavrin_object_new(Dictionary_GUISkinStyles));
    self->styleMap = map;
    // The order shows when two slots share one style object, because the last name written stays.
    // A style used for both the window (7) and the text field (5) ends up named "textfield",
    // though both keys lead to it.
    for (int slot : kGUISkinMapOrder)
    {
        String* name = kavrin_string_new(kGUISkinSlotNames[slot - 1]);
        GUIStyle* style = GUISkin_Slot(self, slot);
        kavrin::dictionary_detail::SetItem(map, GUISkinFoldedKey(name), style);
        // The style keeps the readable lower-case name; only the key is folded. Any name a
        // built-in style had before is overwritten.
        GUIStyle_set_name(style, name);
    }
    // Custom styles come last: a name already taken (built-in or an earlier custom style) is
    // replaced.
    if (kavrin::ArrayOf<GUIStyle*>* custom = self->m_CustomStyles)
        for (uint32_t i = 0; i < kavrin_array_length(reinterpret_cast<kavrin::Array*>(custom)); ++i)
            if (GUIStyle* style = custom->data()[i])
                kavrin::dictionary_detail::SetItem(map, GUISkinFoldedKey(GUIStyle_get_name(style)), style);
    // Set again on each build: the shared error style stretches vertically and draws its normal
    // text in opaque red, so a control with an unknown style name stands out.
    GUIStyle* error = GUISkin_get_errorStyle();
    GUIStyle_set_stretchHeight(error, true);
    GUIStyleState_set_textColor(GUIStyle_get_normal(error), Color{1, 0, 0, 1});
}

// Returns null in three cases: the skin is null or destroyed, which is also logged as an error;
// the name is null; or no style has that name. The last two are silent, and reporting them is left
// to GUISkin_StyleOrError.
GUIStyle* GUISkin_LookupStyle(GUISkin* self, String* name)
{
    // Must come before any field access, since self may be null here.
    if (!Object_op_Implicit(reinterpret_cast<Object*>(self)))
    {
        Debug_LogError(reinterpret_cast<kavrin::Object*>(kavrin_string_new(kGUISkinDestroyedMessage)));
        return nullptr;
    }
    // A null name still triggers the build, so after any call on a live skin its empty slots are
    // filled.
    if (self->styleMap == nullptr)
        GUISkin_BuildStyleMap(self);
    GUIStyle* style = nullptr;
    if (name != nullptr)
        kavrin::dictionary_detail::TryGetValue(self->styleMap, GUISkinFoldedKey(name), style);
    return style;
}

// Lets callers draw without a null check: a failed lookup costs a warning and yields the error
// style. For a destroyed skin the log gets both the lookup's error and this warning.
GUIStyle* GUISkin_StyleOrError(GUISkin* self, String* name)
{
    if (GUIStyle* style = GUISkin_LookupStyle(self, name))
        return style;
    // A lookup may happen while no event is being handled, so the event can be null. The type is
    // written as its number, giving for instance "during event type 7".
    Event* current = Event_get_current();
    const std::string eventType = current != nullptr ? "during event type " + std::to_string(static_cast<int32_t>(Event_get_type(current))) : "outside any event";
    // The name is read only from a live object; a null or destroyed skin appears as an empty name
    // in the message.
    kavrin::String* skinName = Object_op_Implicit(reinterpret_cast<Object*>(self)) ? Object_get_name(reinterpret_cast<Object*>(self)) : kavrin_string_new("");
    Debug_LogWarning(reinterpret_cast<kavrin::Object*>(
        FormatBoxed("Unable to find style '{0}' in skin '{1}' {2}", {reinterpret_cast<kavrin::Object*>(name != nullptr ? name : kavrin_string_new("")),
                                                                    reinterpret_cast<kavrin::Object*>(skinName),
                                                                    reinterpret_cast<kavrin::Object*>(kavrin_string_new(eventType.c_str()))})));
    return GUISkin_get_errorStyle();
}

// Passing null is allowed: it clears the current skin and the default font.
void GUISkin_Activate(GUISkin* self)
{
    GUISkinStatics* statics = GUISkinStaticFields();
    // Stored before the delegate runs, so its listeners already see the new skin and the new
    // default font. The delegate is null while nobody has subscribed.
    statics->s_CurrentSkin = self;
    GUIStyle_SetDefaultFont(self != nullptr ? self->font : nullptr);
    if (statics->s_SkinChanged != nullptr)
        kavrin::InvokeDelegate<void>(&statics->s_SkinChanged->base);
}
}

using namespace ZolvaEngine;

// The concrete map class that GUISkin_BuildStyleMap creates. Its keys are ordinary strings, so
// ignoring case rests entirely on GUISkinFoldedKey.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_GUISkinStyles, kavrin::String*, ZolvaEngine::GUIStyle*, "string", "ZolvaEngine.GUIStyle", ZolvaEngine::kIMGUIModuleAssembly)

KAVRIN_DELEGATE(ZolvaEngine_GUISkin_SkinChangedDelegate, GUISkinChangedDelegate, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUISkin/SkinChangedDelegate", void())

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUISkinSettings, GUISkinSettings, kIMGUIModuleAssembly, "[System.Serializable] public sealed class ZolvaEngine.GUISkinSettings")
    KAVRIN_FIELD(m_DoubleClickSelectsWord, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_TripleClickSelectsLine, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CursorColor, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CursorFlashSpeed, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SelectionColor, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(GUISkinSettings_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUISkin, GUISkin, kIMGUIModuleAssembly, "[System.Serializable] public sealed class ZolvaEngine.GUISkin : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(font, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(boxStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(buttonStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(toggleStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(labelStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(textFieldStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(textAreaStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(windowStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalSliderStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalSliderThumbStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalSliderStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalSliderThumbStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalScrollbarStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalScrollbarThumbStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalScrollbarLeftButtonStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(horizontalScrollbarRightButtonStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalScrollbarStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalScrollbarThumbStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalScrollbarUpButtonStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(verticalScrollbarDownButtonStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(scrollViewStyle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CustomStyles, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"customStyles\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(skinSettings, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(styleMap, "[System.NonSerialized] private")
    KAVRIN_STATICS(GUISkinStatics)
    KAVRIN_STATIC_FIELD(s_ErrorStyle, "private static")
    KAVRIN_STATIC_FIELD(s_SkinChanged, "internal static")
    KAVRIN_STATIC_FIELD(s_CurrentSkin, "internal static")
    KAVRIN_METHOD(GUISkin_ctor, "public .ctor()")
    KAVRIN_METHOD(GUISkin_get_font, "public get_font()")
    KAVRIN_METHOD(GUISkin_get_buttonStyle, "public get_buttonStyle()")
    KAVRIN_METHOD(GUISkin_get_labelStyle, "public get_labelStyle()")
    KAVRIN_METHOD(GUISkin_get_windowStyle, "public get_windowStyle()")
    KAVRIN_METHOD(GUISkin_get_horizontalScrollbarStyle, "public get_horizontalScrollbarStyle()")
    KAVRIN_METHOD(GUISkin_get_verticalScrollbarStyle, "public get_verticalScrollbarStyle()")
    KAVRIN_METHOD(GUISkin_get_scrollViewStyle, "public get_scrollViewStyle()")
    KAVRIN_METHOD(GUISkin_BuildStyleMap, "internal BuildStyleMap()")
    KAVRIN_METHOD(GUISkin_LookupStyle, "public LookupStyle(styleName)")
    KAVRIN_METHOD(GUISkin_StyleOrError, "public StyleOrError(styleName)")
    KAVRIN_METHOD(GUISkin_Activate, "internal Activate()")
    KAVRIN_METHOD(GUISkin_get_errorStyle, "public static get_errorStyle()")
KAVRIN_END_CLASS()
