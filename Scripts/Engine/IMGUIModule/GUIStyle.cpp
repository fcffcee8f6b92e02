// ZolvaEngine.GUIStyle and ZolvaEngine.GUIStyleState: thin script objects over the native style
// record, which draws and measures. A style owns its record from construction to finalization;
// the state and offset views it hands out point into that record and hold the style, so they never
// free it. A state made on its own owns a record of its own.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// Wraps a native style record in script objects: properties, drawing and measuring pass through
// the externs below, while the C++ side adds ownership, cached views and a few null tests. A style
// gets its record in the constructor and gives it up in its finalizer. State and offset views are
// made on first request, kept in fields of the style, and point into that same record, so a write
// through a view changes what the style draws with. The registration tables at the end expose
// these functions under their script names.
KAVRIN_EXTERN(GUIStyleNative_Internal_Create, "ZolvaEngine.GUIStyle::Internal_Create(ZolvaEngine.GUIStyle)", intptr_t(GUIStyle*));
// Takes the raw record pointer rather than the style object, so the finalizer passes nativeStyle
// itself.
KAVRIN_EXTERN(GUIStyleNative_Internal_Destroy, "ZolvaEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(GUIStyleNative_get_name, "ZolvaEngine.GUIStyle::get_name()", String*(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_name, "ZolvaEngine.GUIStyle::set_name(System.String)", void(GUIStyle*, String*));
KAVRIN_EXTERN(GUIStyleNative_get_imagePosition, "ZolvaEngine.GUIStyle::get_imagePosition()", int32_t(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_alignment, "ZolvaEngine.GUIStyle::set_alignment(ZolvaEngine.TextAnchor)", void(GUIStyle*, int32_t));
KAVRIN_EXTERN(GUIStyleNative_get_wordWrap, "ZolvaEngine.GUIStyle::get_wordWrap()", bool(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_wordWrap, "ZolvaEngine.GUIStyle::set_wordWrap(System.Boolean)", void(GUIStyle*, bool));
KAVRIN_EXTERN(GUIStyleNative_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_fixedHeight, "ZolvaEngine.GUIStyle::set_fixedHeight(System.Single)", void(GUIStyle*, float));
KAVRIN_EXTERN(GUIStyleNative_get_stretchWidth, "ZolvaEngine.GUIStyle::get_stretchWidth()", bool(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_stretchWidth, "ZolvaEngine.GUIStyle::set_stretchWidth(System.Boolean)", void(GUIStyle*, bool));
KAVRIN_EXTERN(GUIStyleNative_get_stretchHeight, "ZolvaEngine.GUIStyle::get_stretchHeight()", bool(GUIStyle*));
KAVRIN_EXTERN(GUIStyleNative_set_stretchHeight, "ZolvaEngine.GUIStyle::set_stretchHeight(System.Boolean)", void(GUIStyle*, bool));
KAVRIN_EXTERN(GUIStyleNative_set_fontSize, "ZolvaEngine.GUIStyle::set_fontSize(System.Int32)", void(GUIStyle*, int32_t));
KAVRIN_EXTERN(GUIStyleNative_set_fontStyle, "ZolvaEngine.GUIStyle::set_fontStyle(ZolvaEngine.FontStyle)", void(GUIStyle*, int32_t));
// The index picks the state inside the record; the getters below use 0 for normal, 1 for hover and
// 2 for active.
KAVRIN_EXTERN(GUIStyleNative_GetStyleStatePtr, "ZolvaEngine.GUIStyle::GetStyleStatePtr(System.Int32)", intptr_t(GUIStyle*, int32_t));
KAVRIN_EXTERN(GUIStyleNative_GetRectOffsetPtr, "ZolvaEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", intptr_t(GUIStyle*, int32_t));
// Uses the same index numbering as GetRectOffsetPtr, where the code below takes 1 as margin and 2
// as padding.
KAVRIN_EXTERN(GUIStyleNative_AssignRectOffset, "ZolvaEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)", void(GUIStyle*, int32_t, intptr_t));
// Structs cross to the native side by reference in the injected signatures, which is why the
// wrappers hand over their own by-value parameter.
KAVRIN_EXTERN(GUIStyleNative_Internal_Draw,
              "ZolvaEngine.GUIStyle::Internal_Draw_Injected(ZolvaEngine.Rect&,ZolvaEngine.GUIContent,System.Boolean,System.Boolean,System.Boolean,System.Boolean)",
              void(GUIStyle*, Rect&, GUIContent*, bool, bool, bool, bool));
KAVRIN_EXTERN(GUIStyleNative_Internal_Draw2, "ZolvaEngine.GUIStyle::Internal_Draw2_Injected(ZolvaEngine.Rect&,ZolvaEngine.GUIContent,System.Int32,System.Boolean)",
              void(GUIStyle*, Rect&, GUIContent*, int32_t, bool));
// The first Vector2 carries the constraints in and the second receives the measured size.
KAVRIN_EXTERN(Internal_CalcSizeWithConstraints,
              "ZolvaEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected(ZolvaEngine.GUIContent,ZolvaEngine.Vector2&,ZolvaEngine.Vector2&)",
              void(GUIStyle*, GUIContent*, Vector2&, Vector2&));
KAVRIN_EXTERN(Internal_CalcHeight, "ZolvaEngine.GUIStyle::Internal_CalcHeight(ZolvaEngine.GUIContent,System.Single)",
              float(GUIStyle*, GUIContent*, float));
KAVRIN_EXTERN(Internal_CalcMinMaxWidth, "ZolvaEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected(ZolvaEngine.GUIContent,ZolvaEngine.Vector2&)",
              void(GUIStyle*, GUIContent*, Vector2&));
KAVRIN_EXTERN(GUIStyleNative_SetDefaultFont, "ZolvaEngine.GUIStyle::SetDefaultFont(ZolvaEngine.Font)", void(Font*));
// Takes no style, so the record it returns belongs to the state being constructed and not to any
// style.
KAVRIN_EXTERN(GUIStyleStateNative_Init, "ZolvaEngine.GUIStyleState::Init()", intptr_t());
// Receives the state object instead of the record pointer, unlike the style's destroy call.
KAVRIN_EXTERN(GUIStyleStateNative_Cleanup, "ZolvaEngine.GUIStyleState::Cleanup()", void(GUIStyleState*));
KAVRIN_EXTERN(GUIStyleStateNative_set_background, "ZolvaEngine.GUIStyleState::set_background(ZolvaEngine.Texture2D)", void(GUIStyleState*, Texture2D*));
KAVRIN_EXTERN(GUIStyleStateNative_set_textColor, "ZolvaEngine.GUIStyleState::set_textColor_Injected(ZolvaEngine.Color&)", void(GUIStyleState*, Color&));

constexpr const char kGUIStyleNullContentMessage[] = "GUIStyle.Draw called with a null content: nothing is drawn";

// The shared empty style lives in the class statics of the registered script class, not in a C++
// global.
GUIStyleStatics* GUIStyleStaticFields() { return kavrin::ClassStatics<GUIStyleStatics>(ZolvaEngine_GUIStyle); }

// A style whose record is gone (finalized) raises rather than reaching the natives with null.
void GUIStyleCheck(GUIStyle* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
}
}

// ---- GUIStyleState ----

void GUIStyleState_ctor(GUIStyleState* self)
{
    // Only this constructor asks for a fresh record, so a state built here has to release it
    // later.
    self->nativeState = GUIStyleStateNative_Init();
    // A null source style is the mark of ownership that the finalizer tests; setting it on an
    // owning state would leave the record unreleased.
    self->m_SourceStyle = nullptr;
}
// Builds a view over a record that belongs to sourceStyle. Storing the style does two jobs: it
// keeps the style referenced for as long as the view is, and it tells the finalizer that the
// record is borrowed.
void GUIStyleState_ctorSource(GUIStyleState* self, GUIStyle* sourceStyle, intptr_t record)
{
    self->m_SourceStyle = sourceStyle;
    self->nativeState = record;
}
// Only a state that owns its record frees it; one over a style's record leaves it to the style.
void GUIStyleState_Finalize(GUIStyleState* self)
{
    // Both conditions are needed: a borrowed record is freed with its style, and a zero pointer
    // means there is nothing to release.
    if (self->m_SourceStyle == nullptr && self->nativeState != 0)
    {
        // The cleanup call is given the object, so nativeState is cleared only after it returns.
        GUIStyleStateNative_Cleanup(self);
        // With the pointer at zero, a second run of the finalizer does nothing.
        self->nativeState = 0;
    }
}
void GUIStyleState_set_background(GUIStyleState* self, Texture2D* value) { GUIStyleStateNative_set_background(self, value); }
// The parameter is a copy, so the reference given to the native call does not reach the caller's
// colour.
void GUIStyleState_set_textColor(GUIStyleState* self, Color value) { GUIStyleStateNative_set_textColor(self, value); }

// ---- GUIStyle ----

void GUIStyle_ctor(GUIStyle* self) { self->nativeStyle = GUIStyleNative_Internal_Create(self); }
// Releases the record the constructor obtained. Views made from this style still carry pointers
// into it, which is why each of them keeps a reference to the style.
void GUIStyle_Finalize(GUIStyle* self)
{
    // Zero means that no record was stored or that it has already been destroyed.
    if (self->nativeStyle != 0)
    {
        GUIStyleNative_Internal_Destroy(self->nativeStyle);
        self->nativeStyle = 0;
    }
}

// Returns the style's one view of a state, making it on first use. The cached parameter is a
// reference to a field of the style, so assigning it fills that field. For example, the first
// get_hover finds m_HoverState null, asks for the pointer at index 1 and stores the new view; the
// next call returns the same object.
GUIStyleState* GUIStyleStateView(GUIStyle* self, GUIStyleState*& cached, int32_t index)
{
    GUIStyleCheck(self);
    // The record's address is asked for just once per view, so the view relies on the state
    // staying at that address while the style lives.
    if (cached == nullptr)
        cached = GUIStyleState_FromStyle(self, GUIStyleNative_GetStyleStatePtr(self, index));
    return cached;
}
// The field and the index must be changed together: a wrong pairing would be cached and returned
// for as long as the style exists.
GUIStyleState* GUIStyle_get_normal(GUIStyle* self) { return GUIStyleStateView(self, self->m_NormalState, 0); }
GUIStyleState* GUIStyle_get_hover(GUIStyle* self) { return GUIStyleStateView(self, self->m_HoverState, 1); }
GUIStyleState* GUIStyle_get_active(GUIStyle* self) { return GUIStyleStateView(self, self->m_ActiveState, 2); }

// An offset view borrows the style's record: writes through it land in the record at once.
RectOffset* GUIStyleOffsetView(GUIStyle* self, RectOffset*& cached, int32_t index)
{
    GUIStyleCheck(self);
    // Passing the style's header names it as the owner of the borrowed offset, in the same role
    // that m_SourceStyle has for a state view.
    if (cached == nullptr)
        cached = RectOffset_NewBorrowed(&self->header, GUIStyleNative_GetRectOffsetPtr(self, index));
    return cached;
}
// Index 1 has to match the one GUIStyle_set_margin writes to, or the getter and the setter would
// work on different offsets.
RectOffset* GUIStyle_get_margin(GUIStyle* self) { return GUIStyleOffsetView(self, self->marginOffset, 1); }
RectOffset* GUIStyle_get_padding(GUIStyle* self) { return GUIStyleOffsetView(self, self->paddingOffset, 2); }
// The given offset's four values are copied into the record's margin.
void GUIStyle_set_margin(GUIStyle* self, RectOffset* value)
{
    GUIStyleCheck(self);
    // The test comes before value->m_Ptr is read, so a null offset raises a script exception
    // instead of being dereferenced.
    if (value == nullptr)
        kavrin_raise_null_reference();
    // The cached margin view is left in place. As it points into the record, a view handed out
    // earlier shows the newly assigned values.
    GUIStyleNative_AssignRectOffset(self, 1, value->m_Ptr);
}

// The properties from here to the font style keep no script-side copy. Each call goes to the
// native record, so there is no cached value to refresh when the record changes by another route.
String* GUIStyle_get_name(GUIStyle* self) { return GUIStyleNative_get_name(self); }
void GUIStyle_set_name(GUIStyle* self, String* value) { GUIStyleNative_set_name(self, value); }
// The enumeration travels as a plain integer; GUIStyle_get_heightDependsOnWidth compares it with
// 2.
int32_t GUIStyle_get_imagePosition(GUIStyle* self) { return GUIStyleNative_get_imagePosition(self); }
void GUIStyle_set_alignment(GUIStyle* self, int32_t value) { GUIStyleNative_set_alignment(self, value); }
bool GUIStyle_get_wordWrap(GUIStyle* self) { return GUIStyleNative_get_wordWrap(self); }
void GUIStyle_set_wordWrap(GUIStyle* self, bool value) { GUIStyleNative_set_wordWrap(self, value); }
float GUIStyle_get_fixedWidth(GUIStyle* self) { return GUIStyleNative_get_fixedWidth(self); }
// A value of exactly 0 counts as no fixed height in GUIStyle_get_heightDependsOnWidth.
float GUIStyle_get_fixedHeight(GUIStyle* self) { return GUIStyleNative_get_fixedHeight(self); }
void GUIStyle_set_fixedHeight(GUIStyle* self, float value) { GUIStyleNative_set_fixedHeight(self, value); }
bool GUIStyle_get_stretchWidth(GUIStyle* self) { return GUIStyleNative_get_stretchWidth(self); }
void GUIStyle_set_stretchWidth(GUIStyle* self, bool value) { GUIStyleNative_set_stretchWidth(self, value); }
bool GUIStyle_get_stretchHeight(GUIStyle* self) { return GUIStyleNative_get_stretchHeight(self); }
void GUIStyle_set_stretchHeight(GUIStyle* self, bool value) { GUIStyleNative_set_stretchHeight(self, value); }
void GUIStyle_set_fontSize(GUIStyle* self, int32_t value) { GUIStyleNative_set_fontSize(self, value); }
void GUIStyle_set_fontStyle(GUIStyle* self, int32_t value) { GUIStyleNative_set_fontStyle(self, value); }

// Draws with the visual states given one by one by the caller, in contrast to the content
// overloads, which pass a control id and only the on flag.
void GUIStyle_DrawStates(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The shared empty content stands in for the caller's, so this overload needs no null test of
    // its own.
    GUIStyleNative_Internal_Draw(self, position, GUIContent_none(), isHover, isActive, on, hasKeyboardFocus);
}
// Draws content for a control, passing its id where GUIStyle_DrawStates passes hover, active and
// focus flags. Null content is reported and skipped rather than raised, so the caller's GUI code
// carries on with its next control.
void GUIStyle_DrawContentOn(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
{
    if (content == nullptr)
    {
        // The logger takes a script object, so the C text is first made into a script string.
        Debug_LogError(reinterpret_cast<kavrin::Object*>(kavrin_string_new(kGUIStyleNullContentMessage)));
        return;
    }
    GUIStyleNative_Internal_Draw2(self, position, content, controlID, on);
}
// Leaving out the flag means on is false; the null content test is inherited from the longer
// overload.
void GUIStyle_DrawContent(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID) { GUIStyle_DrawContentOn(self, position, content, controlID, false); }

// Returns by value what the native call writes through its last reference. The constraints are a
// local copy, so the caller's vector stays as it was.
Vector2 GUIStyle_MeasureWithLimits(GUIStyle* self, GUIContent* content, Vector2 constraints)
{
    // Starting from zero gives the native call a defined value to overwrite.
    Vector2 size{0, 0};
    Internal_CalcSizeWithConstraints(self, content, constraints, size);
    return size;
}
float GUIStyle_HeightForWidth(GUIStyle* self, GUIContent* content, float width) { return Internal_CalcHeight(self, content, width); }
// Splits one native result into two outputs: x is the minimum and y the maximum. A range of (40,
// 120) gives minWidth 40 and maxWidth 120.
void GUIStyle_WidthRange(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth)
{
    Vector2 range{0, 0};
    Internal_CalcMinMaxWidth(self, content, range);
    minWidth = range.x;
    maxWidth = range.y;
}
// Image only (position 2) never wraps text, so its height does not follow the width.
bool GUIStyle_get_heightDependsOnWidth(GUIStyle* self)
{
    // All three tests must hold. With fixed height 0, word wrap on and image position 0 the result
    // is true; a fixed height of 20 makes it false whatever the other two say, and they are then
    // not even read.
    return GUIStyle_get_fixedHeight(self) == 0.0f && GUIStyle_get_wordWrap(self) && GUIStyle_get_imagePosition(self) != 2;
}
// A style named box gives the text GUIStyle 'box'. The name is fetched from the record at each
// call, so a rename shows at once.
String* GUIStyle_ToString(GUIStyle* self)
{
    return FormatBoxed("GUIStyle '{0}'", {reinterpret_cast<kavrin::Object*>(GUIStyle_get_name(self))});
}
// Takes no style, so the call is not tied to any one record.
void GUIStyle_SetDefaultFont(Font* font) { GUIStyleNative_SetDefaultFont(font); }

// Allocates the script object and then runs the constructor explicitly; that second step is what
// gives the style its native record.
GUIStyle* GUIStyle_New()
{
    auto* style = reinterpret_cast<GUIStyle*>(kavrin_object_new(ZolvaEngine_GUIStyle));
    GUIStyle_ctor(style);
    return style;
}

// Returns one shared style, made on the first request and kept in the class statics. Every caller
// gets the same object, so setting a property on it changes it for all of them.
GUIStyle* GUIStyle_get_noneStyle()
{
    GUIStyleStatics* statics = GUIStyleStaticFields();
    if (statics->s_NoneStyle == nullptr)
        statics->s_NoneStyle = GUIStyle_New();
    return statics->s_NoneStyle;
}

// Used by GUIStyleStateView to build a view. The record must lie inside the given style: a null
// style would make the state look like an owner, and its finalizer would then try to free the
// record.
GUIStyleState* GUIStyleState_FromStyle(GUIStyle* style, intptr_t record)
{
    auto* state = reinterpret_cast<GUIStyleState*>(kavrin_object_new(ZolvaEngine_GUIStyleState));
    GUIStyleState_ctorSource(state, style, record);
    return state;
}

// Makes a standalone state with its own record, which its finalizer releases.
GUIStyleState* GUIStyleState_New()
{
    auto* state = reinterpret_cast<GUIStyleState*>(kavrin_object_new(ZolvaEngine_GUIStyleState));
    GUIStyleState_ctor(state);
    return state;
}

}

using namespace ZolvaEngine;

// The quoted text is the declaration scripts see, and its name may differ from the C++ one:
// GUIStyleState_FromStyle appears as GetGUIStyleState, and three drawing functions of the style
// appear as overloads of Draw.
KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIStyleState, GUIStyleState, kIMGUIModuleAssembly, "[System.Serializable] public sealed class ZolvaEngine.GUIStyleState")
    KAVRIN_FIELD(nativeState, "[System.NonSerialized] internal")
    KAVRIN_FIELD(m_SourceStyle, "[System.NonSerialized] private readonly")
    KAVRIN_METHOD(GUIStyleState_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIStyleState_ctorSource, "private .ctor(sourceStyle, source)")
    KAVRIN_METHOD(GUIStyleState_FromStyle, "internal static GetGUIStyleState(style, source)")
    KAVRIN_METHOD(GUIStyleState_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(GUIStyleState_set_background, "public set_background(value)")
    KAVRIN_METHOD(GUIStyleState_set_textColor, "public set_textColor(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIStyle, GUIStyle, kIMGUIModuleAssembly, "[System.Serializable] public sealed class ZolvaEngine.GUIStyle")
    KAVRIN_FIELD(nativeStyle, "[System.NonSerialized] internal")
    KAVRIN_FIELD(m_NormalState, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_HoverState, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ActiveState, "[System.NonSerialized] private")
    KAVRIN_FIELD(paddingOffset, "[System.NonSerialized] private")
    KAVRIN_FIELD(marginOffset, "[System.NonSerialized] private")
    KAVRIN_STATICS(GUIStyleStatics)
    KAVRIN_STATIC_FIELD(s_NoneStyle, "private static")
    KAVRIN_METHOD(GUIStyle_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIStyle_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(GUIStyle_get_noneStyle, "public static get_noneStyle()")
    KAVRIN_METHOD(GUIStyle_get_name, "public get_name()")
    KAVRIN_METHOD(GUIStyle_set_name, "public set_name(value)")
    KAVRIN_METHOD(GUIStyle_get_imagePosition, "public get_imagePosition()")
    KAVRIN_METHOD(GUIStyle_set_alignment, "public set_alignment(value)")
    KAVRIN_METHOD(GUIStyle_get_wordWrap, "public get_wordWrap()")
    KAVRIN_METHOD(GUIStyle_set_wordWrap, "public set_wordWrap(value)")
    KAVRIN_METHOD(GUIStyle_get_fixedWidth, "public get_fixedWidth()")
    KAVRIN_METHOD(GUIStyle_get_fixedHeight, "public get_fixedHeight()")
    KAVRIN_METHOD(GUIStyle_set_fixedHeight, "public set_fixedHeight(value)")
    KAVRIN_METHOD(GUIStyle_get_stretchWidth, "public get_stretchWidth()")
    KAVRIN_METHOD(GUIStyle_set_stretchWidth, "public set_stretchWidth(value)")
    KAVRIN_METHOD(GUIStyle_get_stretchHeight, "public get_stretchHeight()")
    KAVRIN_METHOD(GUIStyle_set_stretchHeight, "public set_stretchHeight(value)")
    KAVRIN_METHOD(GUIStyle_set_fontSize, "public set_fontSize(value)")
    KAVRIN_METHOD(GUIStyle_set_fontStyle, "public set_fontStyle(value)")
    KAVRIN_METHOD(GUIStyle_get_normal, "public get_normal()")
    KAVRIN_METHOD(GUIStyle_get_hover, "public get_hover()")
    KAVRIN_METHOD(GUIStyle_get_active, "public get_active()")
    KAVRIN_METHOD(GUIStyle_get_margin, "public get_margin()")
    KAVRIN_METHOD(GUIStyle_set_margin, "public set_margin(value)")
    KAVRIN_METHOD(GUIStyle_get_padding, "public get_padding()")
    KAVRIN_METHOD(GUIStyle_DrawStates, "public Draw(position, isHover, isActive, on, hasKeyboardFocus)")
    KAVRIN_METHOD(GUIStyle_DrawContent, "public Draw(position, content, controlID)")
    KAVRIN_METHOD(GUIStyle_DrawContentOn, "public Draw(position, content, controlID, on)")
    KAVRIN_METHOD(GUIStyle_MeasureWithLimits, "internal MeasureWithLimits(content, constraints)")
    KAVRIN_METHOD(GUIStyle_HeightForWidth, "public HeightForWidth(content, width)")
    KAVRIN_METHOD(GUIStyle_WidthRange, "public WidthRange(content, out minWidth, out maxWidth)")
    KAVRIN_METHOD(GUIStyle_get_heightDependsOnWidth, "public get_heightDependsOnWidth()")
    KAVRIN_METHOD(GUIStyle_ToString, "public override ToString()")
    KAVRIN_METHOD(GUIStyle_SetDefaultFont, "internal static SetDefaultFont(font)")
KAVRIN_END_CLASS()
