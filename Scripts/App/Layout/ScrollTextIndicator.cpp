// App.ScrollTextIndicator: the text panel's own scroll indicator.

#include "Scripts/App/Layout/ScrollTextIndicator.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <string>

namespace App
{
namespace
{
// One set of hooks serves every indicator; with `preferredHeight` null, a text generator does the
// measuring.
ScrollTextIndicatorHooks s_ScrollTextHooks;

// Covers both a null pointer and an engine object that was destroyed while its pointer is still
// held.
bool ScrollTextAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Returns the object unchanged so that it can wrap an argument in place; a null or destroyed one
// raises a null reference here, before any use.
template <class T>
T* ScrollTextRequire(T* object)
{
    if (!ScrollTextAlive(object))
        kavrin_raise_null_reference();
    return object;
}

// A failed lookup raises with the method's name. Callers keep the result in a static, so each
// lookup is done once.
kavrin::Method* ScrollTextMethod(kavrin::Class* klass, const char* name, int32_t count)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, count);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// The class check comes before the cast: a component on a plain Transform raises a null reference
// instead of being read as a rectangle.
ZolvaEngine::RectTransform* ScrollTextRectOf(ZolvaEngine::Component* component)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(ScrollTextRequire(component));
    if (transform == nullptr || kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<ZolvaEngine::RectTransform*>(transform);
}

ZolvaEngine::Component* ScrollTextLabelComponent(ScrollTextIndicator* self) { return &ScrollTextRequire(self->Label)->base.base.base.base.base.base; }

// Reads the laid-out rectangle, which stays readable while the track is inactive. That matters
// because ScrollTextIndicator_UpdateIndicator hides the track and later measures it again.
float ScrollTextTrackHeight(ScrollTextIndicator* self)
{
    ZolvaEngine::Transform* track = ZolvaEngine::GameObject_get_transform(ScrollTextRequire(self->Track));
    return ZolvaEngine::RectTransform_get_rect(ScrollTextRectOf(&track->base)).m_Height;
}

float ScrollTextPreferredHeight(ZolvaEngine::UI::Text* label, ZolvaEngine::Vector2 extents)
{
    if (s_ScrollTextHooks.preferredHeight != nullptr)
        return s_ScrollTextHooks.preferredHeight(label, extents);
    static kavrin::Method* const ctor = ScrollTextMethod(ZolvaEngine_TextGenerator, ".ctor", 0);
    static kavrin::Method* const preferred = ScrollTextMethod(ZolvaEngine_TextGenerator, "GetPreferredHeight", 2);
    auto* generator = reinterpret_cast<ZolvaEngine::TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
    kavrin::CallVirtual<void>(ctor, generator);
    const ZolvaEngine::TextGenerationSettings settings = ZolvaEngine::UI::Text_GetGenerationSettings(label, extents);
    return kavrin::CallVirtual<float>(preferred, generator, ZolvaEngine::UI::Text_Virtual_get_text(label), settings);
}

// A null text is compared as an empty one, which is no placeholder, so it ends the wait in
// ScrollTextIndicator_SizeWhenReady.
bool ScrollTextIsPlaceholder(kavrin::String* text)
{
    const std::string value = text != nullptr ? ZolvaEngine::ScriptText(text) : std::string();
    return value == kScrollTextPlaceholder || value == kScrollTextLoadingPlaceholder;
}
}

void ScrollTextIndicator_Start(ScrollTextIndicator* self)
{
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, ScrollTextIndicator_SizeWhenReady(self));
}

float ScrollTextIndicator_TextHeight(ScrollTextIndicator* self)
{
    ZolvaEngine::RectTransform* rect = ScrollTextRectOf(ScrollTextLabelComponent(self));
    const float width = ZolvaEngine::RectTransform_get_rect(rect).m_Width;
    const float sizeY = ZolvaEngine::RectTransform_get_sizeDelta(rect).y;
    const float preferred = ScrollTextPreferredHeight(self->Label, {width, sizeY});
    // The measured height is in text pixels; dividing by the scale factor gives canvas units
    // before the extra height is added. With 301 pixels at scale 2: 150.5 + 10 = 160.5, rounded up
    // to 161.
    return std::ceil(preferred / ScrollTextRequire(self->Scaler)->m_ScaleFactor + kScrollTextExtraHeight);
}

// The comparison is strict: a text exactly as tall as the track does not fit and keeps scrolling
// on.
bool ScrollTextIndicator_TextFits(ScrollTextIndicator* self) { return ScrollTextIndicator_TextHeight(self) < ScrollTextTrackHeight(self); }

// Measures the text again on every call, so a changed text or track switches the indicator and
// scrolling on or off. When the text fits, the handle's size and place are left as they were.
void ScrollTextIndicator_UpdateIndicator(ScrollTextIndicator* self)
{
    const bool fits = ScrollTextIndicator_TextFits(self);
    ZolvaEngine::RectTransform* handle = ScrollTextRequire(self->Handle);
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&handle->base.base), !fits);
    ZolvaEngine::GameObject_SetActive(self->Track, !fits);
    ScrollTextRequire(self->Scroller)->m_Vertical = !fits;
    if (fits)
        return;
    const float v = ScrollTextTrackHeight(self);
    const float c = ZolvaEngine::RectTransform_get_sizeDelta(ScrollTextRequire(self->Scroller->m_Content)).y;
    // The handle takes the share v / c of a track of height v. Track 200 and content 500 give 200
    // * 200 / 500 = 80; content 160 would give 250, so the next line caps it at the track's 200.
    const float ratio = v * v / c;
    const float h = v < ratio ? v : ratio;
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(handle);
    ZolvaEngine::RectTransform_set_sizeDelta(handle, {size.x, h});
    static kavrin::Method* const normalized = ScrollTextMethod(ZolvaEngine_UI_ScrollRect, "get_verticalNormalizedPosition", 0);
    const float position = kavrin::CallVirtual<float>(normalized, self->Scroller);
    const ZolvaEngine::Vector2 at = ZolvaEngine::RectTransform_get_anchoredPosition(handle);
    // The normalized position is 1 at the top and 0 at the bottom, and the handle can travel v -
    // h. With track 200 and handle 80 the travel is 120: y is 120 at the top, 60 halfway and 0 at
    // the bottom.
    ZolvaEngine::RectTransform_set_anchoredPosition(handle, {at.x, (v - h) * position});
}

// Runs as a coroutine and sizes the label once, after its real text arrives. A text set later does
// not resize the rectangle; only the indicator is refreshed on scrolling.
kavrin::IEnumerator* ScrollTextIndicator_SizeWhenReady(ScrollTextIndicator* self)
{
    const std::string line = kScrollTextLogPrefix + ZolvaEngine::ScriptText(ZolvaEngine::UI::Text_Virtual_get_text(ScrollTextRequire(self->Label)));
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr);
    // Checks once per frame. The label is required anew each round, because it can be destroyed
    // between two frames.
    while (ScrollTextIsPlaceholder(ZolvaEngine::UI::Text_Virtual_get_text(ScrollTextRequire(self->Label))))
        co_yield nullptr;
    ZolvaEngine::RectTransform* rect = ScrollTextRectOf(ScrollTextLabelComponent(self));
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(rect);
    // The rectangle gets its height before the indicator is updated, so the handle is worked out
    // after the label has its new size. The width is kept, since the text's wrapping depends on
    // it.
    ZolvaEngine::RectTransform_set_sizeDelta(rect, {size.x, ScrollTextIndicator_TextHeight(self)});
    ScrollTextIndicator_UpdateIndicator(self);
}

// The position passed in is ignored; the update reads the scroll view's current one itself.
void ScrollTextIndicator_OnScrolled(ScrollTextIndicator* self, ZolvaEngine::Vector2) { ScrollTextIndicator_UpdateIndicator(self); }

// Replaces the whole set, so a default-constructed one brings the text generator back.
void ScrollTextIndicator_SetHooks(const ScrollTextIndicatorHooks& hooks) { s_ScrollTextHooks = hooks; }
void ScrollTextIndicator_ResetForTests() { s_ScrollTextHooks = ScrollTextIndicatorHooks{}; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ScrollTextIndicator, ScrollTextIndicator, kAppScriptAssembly, "public class App.ScrollTextIndicator : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(Label, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Scroller, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Handle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Track, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Scaler, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(ScrollTextIndicator_Start, "private Start()")
    KAVRIN_METHOD(ScrollTextIndicator_TextHeight, "public TextHeight()")
    KAVRIN_METHOD(ScrollTextIndicator_TextFits, "public TextFits()")
    KAVRIN_METHOD(ScrollTextIndicator_UpdateIndicator, "public UpdateIndicator()")
    KAVRIN_METHOD(ScrollTextIndicator_SizeWhenReady, "private SizeWhenReady()")
    KAVRIN_METHOD(ScrollTextIndicator_OnScrolled, "public OnScrolled(position)")
KAVRIN_END_CLASS()
