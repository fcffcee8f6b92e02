// ZolvaEngine.GUIContent: the text, image and tooltip of a control, and the scratch contents that
// let control functions pass a plain string (or image) without making a content each call.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Texture.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// Holds four contents shared by all callers: three scratch ones, refilled for one call at a time,
// and the one that stands for no content. A reference to a scratch content must not be kept,
// because the next use overwrites it.
GUIContentStatics* GUIContentStaticFields() { return kavrin::ClassStatics<GUIContentStatics>(ZolvaEngine_GUIContent); }

// Gives a string object rather than null, so a default content can be read without a null check.
String* GUIContentEmptyText() { return kavrin_string_new(""); }

void GUIContent_ctor(GUIContent* self)
{
    self->m_Text = GUIContentEmptyText();
    self->m_Image = nullptr;
    self->m_Tooltip = GUIContentEmptyText();
}
// The text is stored as given, null included; only the tooltip is filled in.
void GUIContent_ctorText(GUIContent* self, String* text)
{
    self->m_Text = text;
    self->m_Image = nullptr;
    self->m_Tooltip = GUIContentEmptyText();
}
void GUIContent_ctorFull(GUIContent* self, String* text, Texture* image, String* tooltip)
{
    self->m_Text = text;
    self->m_Image = image;
    self->m_Tooltip = tooltip;
}
// A null source raises before any field is written. The copy shares the strings and the image with
// its source, but later changes to the fields of one do not reach the other.
void GUIContent_ctorCopy(GUIContent* self, GUIContent* src)
{
    if (src == nullptr)
        kavrin_raise_null_reference();
    self->m_Text = src->m_Text;
    self->m_Image = src->m_Image;
    self->m_Tooltip = src->m_Tooltip;
}

// Allocating does not run a constructor here, so it is called by hand.
GUIContent* GUIContentMake()
{
    auto* content = reinterpret_cast<GUIContent*>(kavrin_object_new(ZolvaEngine_GUIContent));
    GUIContent_ctor(content);
    return content;
}

// Makes four separate objects. Were none also used as a scratch, filling the scratch would put
// text into every control that passes none.
void GUIContent_cctor()
{
    GUIContentStatics* statics = GUIContentStaticFields();
    statics->s_Text = GUIContentMake();
    statics->s_Image = GUIContentMake();
    statics->s_TextImage = GUIContentMake();
    statics->none = GUIContentMake();
}

String* GUIContent_get_text(GUIContent* self) { return self->m_Text; }
// Changes the object in place, so setting text on a shared content changes it for everyone holding
// it.
void GUIContent_set_text(GUIContent* self, String* value) { self->m_Text = value; }
Texture* GUIContent_get_image(GUIContent* self) { return self->m_Image; }
void GUIContent_set_image(GUIContent* self, Texture* value) { self->m_Image = value; }
String* GUIContent_get_tooltip(GUIContent* self) { return self->m_Tooltip; }
void GUIContent_set_tooltip(GUIContent* self, String* value) { self->m_Tooltip = value; }
}

// A content of its own for each call, for callers that keep it; GUIContent_Scratch is the cheaper
// choice when it is used at once.
GUIContent* GUIContent_New(String* text)
{
    auto* content = reinterpret_cast<GUIContent*>(kavrin_object_new(ZolvaEngine_GUIContent));
    GUIContent_ctorText(content, text);
    return content;
}
// Returns the same object each time; GUI_BeginClipGroup relies on that when it compares by
// identity.
GUIContent* GUIContent_none() { return GUIContentStaticFields()->none; }

// Refills one shared object instead of allocating a content. Code that needs the text later must
// copy it, as GUIWrappedTextEntry_ctor does.
GUIContent* GUIContent_Scratch(String* text)
{
    GUIContent* scratch = GUIContentStaticFields()->s_Text;
    scratch->m_Text = text;
    // Clears the tooltip left by the previous user, which would otherwise show up on this control.
    scratch->m_Tooltip = GUIContentEmptyText();
    return scratch;
}

// Drops the texts and images, because references held from statics would keep them alive after
// their last use.
void GUIContent_ResetScratch()
{
    GUIContentStatics* statics = GUIContentStaticFields();
    statics->s_Text->m_Text = nullptr;
    statics->s_Text->m_Tooltip = GUIContentEmptyText();
    statics->s_Image->m_Image = nullptr;
    statics->s_Image->m_Tooltip = GUIContentEmptyText();
    statics->s_TextImage->m_Text = nullptr;
    statics->s_TextImage->m_Image = nullptr;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIContent, GUIContent, kIMGUIModuleAssembly, "[System.Serializable] public class ZolvaEngine.GUIContent")
    KAVRIN_FIELD(m_Text, "private")
    KAVRIN_FIELD(m_Image, "private")
    KAVRIN_FIELD(m_Tooltip, "private")
    KAVRIN_STATICS(GUIContentStatics)
    KAVRIN_STATIC_FIELD(s_Text, "private static")
    KAVRIN_STATIC_FIELD(s_Image, "private static")
    KAVRIN_STATIC_FIELD(s_TextImage, "private static")
    KAVRIN_STATIC_FIELD(none, "public static")
    KAVRIN_METHOD(GUIContent_cctor, "private static .cctor()")
    KAVRIN_METHOD(GUIContent_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIContent_ctorText, "public .ctor(text)")
    KAVRIN_METHOD(GUIContent_ctorFull, "public .ctor(text, image, tooltip)")
    KAVRIN_METHOD(GUIContent_ctorCopy, "public .ctor(src)")
    KAVRIN_METHOD(GUIContent_get_text, "public get_text()")
    KAVRIN_METHOD(GUIContent_set_text, "public set_text(value)")
    KAVRIN_METHOD(GUIContent_get_image, "public get_image()")
    KAVRIN_METHOD(GUIContent_set_image, "public set_image(value)")
    KAVRIN_METHOD(GUIContent_get_tooltip, "public get_tooltip()")
    KAVRIN_METHOD(GUIContent_set_tooltip, "public set_tooltip(value)")
    KAVRIN_METHOD(GUIContent_Scratch, "internal static Scratch(text)")
    KAVRIN_METHOD(GUIContent_ResetScratch, "internal static ResetScratch()")
KAVRIN_END_CLASS()
