// App.TransitionAnimator and its family: curves of one element on the transition timeline.

#include "Scripts/App/Screens/TransitionAnimator.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

// Turns an element's shown and hidden states into curves inside a clip that the caller supplies.
// The two Call functions dispatch through the animator's class to the slide, zoom or rotate
// version. Slide and zoom hand two end values to TransitionAnimator_MakeCurve, while rotation
// writes a key for each sampled step itself. An incoming element runs from hidden to shown and an
// outgoing one back; with `sequential` the outgoing move starts at once and the incoming one at
// the half mark. Zoom keeps its cached rectangle between calls, and rotation keeps its samples.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);

namespace App
{
namespace
{
// Each binding pairs a managed signature with a C++ type. Instance methods take their object as an
// extra first argument that the signature text leaves out; a change on one side has to be made on
// the other.
KAVRIN_EXTERN(AnimatorCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<ZolvaEngine::Keyframe>*));
KAVRIN_EXTERN(AnimatorSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(ZolvaEngine::AnimationClip*, kavrin::String*, ZolvaEngine::TypeObject*, kavrin::String*, ZolvaEngine::AnimationCurve*));
KAVRIN_EXTERN(AnimatorClipLength, "ZolvaEngine.AnimationClip::get_length()", float(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(AnimatorClipFrameRate, "ZolvaEngine.AnimationClip::get_frameRate()", float(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(AnimatorComponentByName, "ZolvaEngine.GameObject::GetComponentByName(System.String)",
              ZolvaEngine::Component*(ZolvaEngine::GameObject*, kavrin::String*));

// A destroyed object can leave a non-null pointer behind, so the engine is asked as well. The cast
// from void* relies on the Object part lying at the start of what is passed in.
bool AnimatorAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::Component* AnimatorComponent(TransitionAnimator* self) { return &self->base.base.base.base; }

ZolvaEngine::RectTransform* AnimatorRect(TransitionAnimator* self)
{
    // A missing rectangle transform is the author's error: the null reference error ends the build.
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(AnimatorComponent(self));
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform));
    if (rect == nullptr)
        kavrin_raise_null_reference();
    return rect;
}

float SlideEvaluate(SlideAnimator* self, EdgeOffset* offset)
{
    // Reading an offset that was neither entered nor set is an error, whereas the setters create
    // it through SlideEnsure.
    if (offset == nullptr)
        kavrin_raise_null_reference();
    const ZolvaEngine::Rect rect = ZolvaEngine::RectTransform_get_rect(AnimatorRect(&self->base));
    return EdgeOffset_Evaluate(offset, rect.m_Width, rect.m_Height);
}

// Takes the field by reference, so a new offset is stored in the animator itself. It gets mode 0,
// which uses the value as it is; an existing offset keeps its own mode.
EdgeOffset* SlideEnsure(EdgeOffset*& offset)
{
    if (offset == nullptr)
        offset = EdgeOffset_New(0.0f, 0);
    return offset;
}
}

// Reverse runs the curve from b to a, which is how callers bring an element in. With a = 0 and b =
// 200, sequential and reversed gives 200 at 0.375 s and 0 at 0.75 s; sequential and forward gives
// 0 at 0 s and 200 at 0.375 s.
TransitionKeys TransitionAnimator_Keys(bool reverse, bool sequential, float a, float b)
{
    if (!sequential)
        return reverse ? TransitionKeys{0.0f, b, kTransitionLength, a} : TransitionKeys{0.0f, a, kTransitionLength, b};
    return reverse ? TransitionKeys{kTransitionHalf, b, kTransitionLength, a} : TransitionKeys{0.0f, a, kTransitionHalf, b};
}

// Callers pass `incoming` as `reverse`. The zero tangents let the value leave and reach its ends
// without speed: from 0 to 200 over 0.75 s it stands at 100 after 0.375 s.
ZolvaEngine::AnimationCurve* TransitionAnimator_MakeCurve(bool reverse, bool sequential, float a, float b)
{
    const TransitionKeys keys = TransitionAnimator_Keys(reverse, sequential, a, b);
    auto* array = static_cast<kavrin::ArrayOf<ZolvaEngine::Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, 2));
    (*array)[0] = ZolvaEngine::Keyframe{keys.firstTime, keys.firstValue, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    (*array)[1] = ZolvaEngine::Keyframe{keys.secondTime, keys.secondValue, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<ZolvaEngine::AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    curve->m_Ptr = AnimatorCreateCurve(array);
    return curve;
}

void TransitionAnimator_SetCurve(ZolvaEngine::AnimationClip* clip, kavrin::String* path, kavrin::Class* type, const char* property,
                                 ZolvaEngine::AnimationCurve* curve)
{
    AnimatorSetCurve(clip, path, ZolvaEngine::TypeOf(type), kavrin_string_new(property), curve);
}

void TransitionAnimator_ctor(TransitionAnimator*) {}

// The base answer, which a derived class may narrow. Parents count too: an active element under an
// inactive parent does not animate.
bool TransitionAnimator_ShouldAnimate(TransitionAnimator* self)
{
    return AnimatorAlive(self) && ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(AnimatorComponent(self)));
}

bool TransitionAnimator_CallShouldAnimate(TransitionAnimator* animator)
{
    if (!AnimatorAlive(animator))
        return false;
    // Looked up once, on the first call with a live animator, by name and argument count in the
    // base class; CallVirtual then picks the override of the object's own class. Renaming the
    // registered method means changing this text too.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TransitionAnimator, "ShouldAnimate", 0);
    return kavrin::CallVirtual<bool>(method, animator);
}

void TransitionAnimator_CallAddCurves(TransitionAnimator* animator, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential)
{
    if (!AnimatorAlive(animator))
        return;
    // AddCurves is abstract in the base class, so there is no base function to call directly. The
    // count 4 leaves out the animator itself.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TransitionAnimator, "AddCurves", 4);
    kavrin::CallVirtual<void>(method, animator, clip, path, incoming, sequential);
}

EdgeOffset* EdgeOffset_New(float value, int32_t mode)
{
    auto* offset = reinterpret_cast<EdgeOffset*>(kavrin_object_new(App_EdgeOffset));
    offset->value = value;
    offset->mode = mode;
    return offset;
}

// With value 100, an element 300 wide and a canvas 1920 wide, mode 1 gives 1820, mode 3 gives
// -200, mode 5 gives -1820 and mode 7 gives 200. Mode 0 and numbers outside 1 to 8 return the
// value unchanged.
float EdgeOffset_EvaluateOn(EdgeOffset* self, float width, float height, float canvasWidth, float canvasHeight)
{
    const float value = self->value;
    switch (self->mode)
    {
    case 1: return canvasWidth - value;
    case 2: return canvasHeight - value;
    case 3: return value - width;
    case 4: return value - height;
    case 5: return value - canvasWidth;
    case 6: return value - canvasHeight;
    case 7: return width - value;
    case 8: return height - value;
    default: return value;
    }
}

float EdgeOffset_Evaluate(EdgeOffset* self, float width, float height)
{
    // The canvas is only asked for by the modes that need it.
    if (self->mode == 1 || self->mode == 2 || self->mode == 5 || self->mode == 6)
    {
        const ZolvaEngine::Vector2 canvas = ScreenScale_GetCanvasSize();
        return EdgeOffset_EvaluateOn(self, width, height, canvas.x, canvas.y);
    }
    // The modes that get here do not read the canvas size. A new mode that does has to join the
    // condition above, or it would be resolved against zero.
    return EdgeOffset_EvaluateOn(self, width, height, 0.0f, 0.0f);
}

void SlideAnimator_ctor(SlideAnimator* self) { self->current = EdgeOffset_New(0.0f, 0); }

float SlideAnimator_get_Hidden(SlideAnimator* self) { return SlideEvaluate(self, self->hidden); }
// Replaces the number and keeps the mode, so the getter may return something else: in mode 3, with
// an element 200 wide, setting 50 reads back as -150.
void SlideAnimator_set_Hidden(SlideAnimator* self, float value) { SlideEnsure(self->hidden)->value = value; }
float SlideAnimator_get_Shown(SlideAnimator* self) { return SlideEvaluate(self, self->shown); }
void SlideAnimator_set_Shown(SlideAnimator* self, float value) { SlideEnsure(self->shown)->value = value; }
float SlideAnimator_get_Current(SlideAnimator* self) { return SlideEvaluate(self, self->current); }
void SlideAnimator_set_Current(SlideAnimator* self, float value) { SlideEnsure(self->current)->value = value; }

// SlideAnimator_AddCurves reads its ends through the class, so SwappableSlideAnimator can exchange
// them without an AddCurves of its own.
float SlideAnimator_CallShown(SlideAnimator* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_SlideAnimator, "get_Shown", 0);
    return kavrin::CallVirtual<float>(method, self);
}

float SlideAnimator_CallHidden(SlideAnimator* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_SlideAnimator, "get_Hidden", 0);
    return kavrin::CallVirtual<float>(method, self);
}

void SlideAnimator_AddCurves(SlideAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential)
{
    const std::string type = self->componentType ? ZolvaEngine::ScriptText(self->componentType) : std::string();
    const std::string property = self->property ? ZolvaEngine::ScriptText(self->property) : std::string();
    ZolvaEngine::AnimationCurve* curve = nullptr;
    // Only a vertical slide of the rectangle begins at the element's present place. Standing at
    // -300 with shown at 0, an incoming sequential slide runs from -300 at 0.375 s to 0 at 0.75 s,
    // and hidden is not consulted. An outgoing slide goes from the present place to hidden and
    // ignores shown.
    if (type == kSlideFromCurrentType && property == kSlideFromCurrentProperty)
    {
        SlideAnimator_set_Current(self, ZolvaEngine::RectTransform_get_anchoredPosition(AnimatorRect(&self->base)).y);
        const float current = SlideAnimator_get_Current(self);
        curve = incoming ? TransitionAnimator_MakeCurve(true, sequential, SlideAnimator_CallShown(self), current)
                         : TransitionAnimator_MakeCurve(false, sequential, current, SlideAnimator_CallHidden(self));
    }
    else
        curve = TransitionAnimator_MakeCurve(incoming, sequential, SlideAnimator_CallShown(self), SlideAnimator_CallHidden(self));
    ZolvaEngine::GameObject* gameObject = ZolvaEngine::Component_get_gameObject(AnimatorComponent(&self->base));
    // The component is looked up to get its actual class, which the curve is bound to. A name that
    // finds no live component raises the error before anything is written to the clip.
    ZolvaEngine::Component* target = AnimatorComponentByName(gameObject, self->componentType);
    if (!AnimatorAlive(target))
        kavrin_raise_null_reference();
    AnimatorSetCurve(clip, path, ZolvaEngine::TypeOf(kavrin_object_get_class(&target->base.header)), self->property, curve);
}

// Exchanging: each getter answers the other's base value.
float SwappableSlideAnimator_get_Hidden(SwappableSlideAnimator* self)
{
    // The base getters are called directly: a virtual call to the other getter would land in this
    // class's override and, while swapped, the two would call each other without end.
    return self->swapped ? SlideAnimator_get_Shown(&self->base) : SlideAnimator_get_Hidden(&self->base);
}

float SwappableSlideAnimator_get_Shown(SwappableSlideAnimator* self)
{
    return self->swapped ? SlideAnimator_get_Hidden(&self->base) : SlideAnimator_get_Shown(&self->base);
}

bool SwitchableSlideAnimator_get_Enabled(SwitchableSlideAnimator* self) { return self->enabled; }
void SwitchableSlideAnimator_set_Enabled(SwitchableSlideAnimator* self, bool value) { self->enabled = value; }
bool SwitchableSlideAnimator_ShouldAnimate(SwitchableSlideAnimator* self)
{
    // Being enabled is not enough: the base conditions still apply. The base version is called
    // directly, so this override does not call itself.
    return self->enabled && TransitionAnimator_ShouldAnimate(&self->base.base);
}

void ZoomAnimator_AddCurves(ZoomAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential)
{
    ZolvaEngine::RectTransform* rect = AnimatorRect(&self->base);
    // The element's placement is recorded on the way in, before the curves written here can move
    // it. The outgoing call reuses the record as its end, so the element returns to where it came
    // from.
    if (incoming)
    {
        const ZolvaEngine::Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(rect);
        const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(rect);
        self->cachedRect = ZolvaEngine::Rect{position.x, position.y, size.x, size.y};
    }
    const ZolvaEngine::Vector2 canvas = self->fillParent ? ZolvaEngine::Vector2{0.0f, 0.0f} : ScreenScale_GetCanvasSize();
    // These three arrays share one order, so index i must mean the same property in each. A canvas
    // of 1920 by 1080 gives 960, -540, 1920 and 1080; fillParent makes all four zero.
    const float shown[4] = {canvas.x * 0.5f, canvas.y * -0.5f, canvas.x, canvas.y};
    const float cached[4] = {self->cachedRect.m_XMin, self->cachedRect.m_YMin, self->cachedRect.m_Width, self->cachedRect.m_Height};
    const char* const properties[4] = {"m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_SizeDelta.x", "m_SizeDelta.y"};
    for (int i = 0; i < 4; ++i)
        TransitionAnimator_SetCurve(clip, path, ZolvaEngine_RectTransform, properties[i],
                                    TransitionAnimator_MakeCurve(incoming, sequential, shown[i], cached[i]));
}

ZolvaEngine::Vector3 RotateAnimator_get_ShownAngles(RotateAnimator* self) { return self->shownAngles; }
ZolvaEngine::Vector3 RotateAnimator_get_HiddenAngles(RotateAnimator* self) { return self->hiddenAngles; }

// A length of 0.75 s at 40 frames per second gives 30, and so does a zero length at that rate. The
// lower bound keeps the division by n in RotateAnimator_AddCurves defined; the upper bound is
// applied before the conversion, so the result fits an int32_t.
int32_t RotateAnimator_SampleCount(float length, float frameRate)
{
    const float rate = frameRate > 0.0f ? frameRate : 1.0f;
    const float span = length > 0.0f ? length : kTransitionLength;
    const double frames = std::nearbyint(double(span) * double(rate));
    return frames < 1.0 ? 1 : frames > 100000.0 ? 100000 : int32_t(frames);
}

ZolvaEngine::Quaternion RotateAnimator_Nlerp(ZolvaEngine::Quaternion from, ZolvaEngine::Quaternion to, float t)
{
    // A quaternion and its negative are the same rotation, so a negative dot product is answered
    // by flipping `to`, which gives the shorter path. At t = 1 the result may therefore be the
    // negative of `to`.
    const float dot = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    ZolvaEngine::Quaternion q{from.x + (sign * to.x - from.x) * t, from.y + (sign * to.y - from.y) * t, from.z + (sign * to.z - from.z) * t,
                              from.w + (sign * to.w - from.w) * t};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Blending shortens the quaternion between the ends, so it is scaled back to unit length; zero
    // cannot be divided by and is returned as it is.
    if (length > 0.0f)
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    return q;
}

void RotateAnimator_AddCurves(RotateAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential)
{
    if (clip == nullptr)
        kavrin_raise_null_reference();
    // The rate divides the key spacing below, so it gets the same fallback of 1 as in
    // RotateAnimator_SampleCount.
    const float frameRate = AnimatorClipFrameRate(clip) > 0.0f ? AnimatorClipFrameRate(clip) : 1.0f;
    // Counted once, before the curves are written: setting a curve can change the clip's length,
    // and the four components must keep the same keys to form one rotation.
    const int32_t n = RotateAnimator_SampleCount(AnimatorClipLength(clip), frameRate);
    // Sampling happens on the first call only; later changes to shownAngles or hiddenAngles do not
    // reach the stored samples.
    if (self->samples == nullptr)
    {
        self->samples = reinterpret_cast<kavrin::List<kavrin::List<float>*>*>(kavrin_object_new(List_AppSingleList));
        const ZolvaEngine::Quaternion shown = ZolvaEngine::Quaternion_FromEulerDegrees(self->shownAngles);
        const ZolvaEngine::Quaternion hidden = ZolvaEngine::Quaternion_FromEulerDegrees(self->hiddenAngles);
        for (int32_t i = 0; i <= n; ++i)
        {
            // The fraction runs from 0 to 1 inclusive: n = 30 makes 31 samples, hidden at index 0
            // and shown at 30.
            const ZolvaEngine::Quaternion q = RotateAnimator_Nlerp(hidden, shown, float(i) / float(n));
            auto* sample = reinterpret_cast<kavrin::List<float>*>(kavrin_object_new(List_AppSingle));
            for (float c : {q.x, q.y, q.z, q.w})
                kavrin::list_detail::Add(sample, c);
            kavrin::list_detail::Add(self->samples, sample);
        }
    }
    // Samples made for another clip length are reused: the indices stay within them.
    const int32_t last = kavrin::list_detail::GetCount(self->samples) - 1;
    const char* const properties[4] = {"m_LocalRotation.x", "m_LocalRotation.y", "m_LocalRotation.z", "m_LocalRotation.w"};
    // A sequential turn takes every second sample and halves the time unit, so its keys stay one
    // frame apart. With n = 30 at 40 frames per second that makes 16 keys, from 0 to 0.375 s
    // outgoing or 0.375 to 0.75 s incoming; otherwise there are 31 keys from 0 to 0.75 s.
    const int32_t step = sequential ? 2 : 1;
    const float offset = incoming && sequential ? kTransitionHalf : 0.0f;
    const float spacing = (sequential ? 0.5f : 1.0f) / frameRate;
    for (int32_t c = 0; c < 4; ++c)
    {
        int32_t count = 0;
        // The same loop as the one that fills the array, so each slot gets a key; change both
        // together.
        for (int32_t o = 0; o <= n; o += step)
            ++count;
        auto* keys = static_cast<kavrin::ArrayOf<ZolvaEngine::Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, size_t(count)));
        int32_t k = 0;
        for (int32_t o = 0; o <= n; o += step)
        {
            int32_t index = incoming ? o : n - o;
            // Outgoing reads the samples backwards, from shown to hidden. With 31 stored samples
            // and n now 60, an incoming key at o = 45 gets sample 30, so the element holds its
            // shown rotation.
            index = index < 0 ? 0 : index > last ? last : index;
            const float value = kavrin::list_detail::GetItem(kavrin::list_detail::GetItem(self->samples, index), c);
            (*keys)[size_t(k++)] = ZolvaEngine::Keyframe{offset + float(o) * spacing, value, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
        }
        auto* curve = reinterpret_cast<ZolvaEngine::AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
        curve->m_Ptr = AnimatorCreateCurve(keys);
        TransitionAnimator_SetCurve(clip, path, ZolvaEngine_Transform, properties[c], curve);
    }
}
}

using namespace App;

// The classes of the lists made in RotateAnimator_AddCurves: one list of floats per sample, and
// the outer list holding them.
KAVRIN_LIST_INSTANCE(List_AppSingle, float, "float", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppSingleList, kavrin::List<float>*, "System.Collections.Generic.List`1<float>", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TransitionAnimator, TransitionAnimator, kAppScriptAssembly,
                   "public abstract class App.TransitionAnimator : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_METHOD(TransitionAnimator_ctor, "protected .ctor()")
    KAVRIN_METHOD(TransitionAnimator_ShouldAnimate, "public virtual ShouldAnimate()")
    KAVRIN_ABSTRACT("public abstract void AddCurves(ZolvaEngine.AnimationClip clip, string path, bool incoming, bool sequential)")
    KAVRIN_METHOD(TransitionAnimator_MakeCurve, "public static MakeCurve(reverse, sequential, a, b)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_EdgeOffset, EdgeOffset, kAppScriptAssembly, "[System.Serializable] public class App.EdgeOffset")
    KAVRIN_FIELD(value, "public")
    KAVRIN_FIELD(mode, "public")
    KAVRIN_METHOD(EdgeOffset_Evaluate, "public Evaluate(width, height)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SlideAnimator, SlideAnimator, kAppScriptAssembly, "public class App.SlideAnimator : App.TransitionAnimator")
    KAVRIN_FIELD(componentType, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(property, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(shown, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(hidden, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(current, "private")
    KAVRIN_METHOD(SlideAnimator_ctor, "public .ctor()")
    KAVRIN_METHOD(SlideAnimator_get_Hidden, "public virtual get_Hidden()")
    KAVRIN_METHOD(SlideAnimator_set_Hidden, "public virtual set_Hidden(value)")
    KAVRIN_METHOD(SlideAnimator_get_Shown, "public virtual get_Shown()")
    KAVRIN_METHOD(SlideAnimator_set_Shown, "public virtual set_Shown(value)")
    KAVRIN_METHOD(SlideAnimator_get_Current, "public virtual get_Current()")
    KAVRIN_METHOD(SlideAnimator_set_Current, "public virtual set_Current(value)")
    KAVRIN_METHOD(SlideAnimator_AddCurves, "public override AddCurves(clip, path, incoming, sequential)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SwappableSlideAnimator, SwappableSlideAnimator, kAppScriptAssembly, "public class App.SwappableSlideAnimator : App.SlideAnimator")
    KAVRIN_FIELD(swapped, "[ZolvaEngine.SerializeField] public")
    KAVRIN_METHOD(SwappableSlideAnimator_get_Hidden, "public override get_Hidden()")
    KAVRIN_METHOD(SwappableSlideAnimator_get_Shown, "public override get_Shown()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SwitchableSlideAnimator, SwitchableSlideAnimator, kAppScriptAssembly, "public class App.SwitchableSlideAnimator : App.SlideAnimator")
    KAVRIN_FIELD(enabled, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(SwitchableSlideAnimator_get_Enabled, "public get_Enabled()")
    KAVRIN_METHOD(SwitchableSlideAnimator_set_Enabled, "public set_Enabled(value)")
    KAVRIN_METHOD(SwitchableSlideAnimator_ShouldAnimate, "public override ShouldAnimate()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_RotateAnimator, RotateAnimator, kAppScriptAssembly, "public class App.RotateAnimator : App.TransitionAnimator")
    KAVRIN_FIELD(shownAngles, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(hiddenAngles, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(samples, "private System.Collections.Generic.List`1<System.Collections.Generic.List`1<float>>")
    KAVRIN_METHOD(RotateAnimator_get_ShownAngles, "public get_ShownAngles()")
    KAVRIN_METHOD(RotateAnimator_get_HiddenAngles, "public get_HiddenAngles()")
    KAVRIN_METHOD(RotateAnimator_AddCurves, "public override AddCurves(clip, path, incoming, sequential)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ZoomAnimator, ZoomAnimator, kAppScriptAssembly, "public class App.ZoomAnimator : App.TransitionAnimator")
    KAVRIN_FIELD(fillParent, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(cachedRect, "private")
    KAVRIN_METHOD(ZoomAnimator_AddCurves, "public override AddCurves(clip, path, incoming, sequential)")
KAVRIN_END_CLASS()
