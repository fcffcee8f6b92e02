// App.AspectFitter: the natural size, shrunk uniformly to fit the parent.

#include "Scripts/App/Layout/AspectFitter.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Anchors of both axes, anchored position of both axes and size of both axes.
constexpr int32_t kAspectFitterDriven = 2 | 4 | 256 | 512 | 1024 | 2048 | 4096 | 8192;

// Fits a rectangle inside its parent by stretching its anchors over the parent and writing a size
// delta that keeps the aspect of the natural size. Enabling, SetDirty, a new size and a dimension
// change all lead to UpdateRect, which does the work at once instead of waiting for a layout pass.
// The rectangle is looked up through a cache in m_Rect, and the tracker records which properties
// are driven until OnDisable clears it.
Component* AspectComponent(AspectFitter* self) { return &self->base.base.base.base; }

RectTransform* AspectRect(AspectFitter* self)
{
    // The cached pointer is looked up again whenever it is unset or its object is no longer alive,
    // so callers should come through here and not read m_Rect.
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = LayoutRectTransformOf(AspectComponent(self));
    return self->m_Rect;
}

bool AspectIsActive(AspectFitter* self) { return LayoutUIBehaviourIsActive(&self->base); }

Vector2 AspectParentSize(RectTransform* rect)
{
    Transform* parent = Transform_get_parent(&rect->base);
    // Without a rect transform as parent the size is zero; for a positive natural size both deltas
    // in UpdateRect then come to 0.
    if (parent == nullptr || kavrin_object_isinst(&parent->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return Vector2{0, 0};
    const Rect r = RectTransform_get_rect(reinterpret_cast<RectTransform*>(parent));
    return Vector2{r.m_Width, r.m_Height};
}

void AspectFitter_OnEnable(AspectFitter* self)
{
    AppLayoutCallBase(ZolvaEngine_EventSystems_UIBehaviour, "OnEnable", &self->base);
    if (AspectIsActive(self))
        AspectFitter_UpdateRect(self);
}

void AspectFitter_OnDisable(AspectFitter* self)
{
    // The driven properties are released before the rebuild is requested, and the base class's own
    // handling runs last.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(AspectRect(self));
    AppLayoutCallBase(ZolvaEngine_EventSystems_UIBehaviour, "OnDisable", &self->base);
}

// No active check here: UpdateRect makes its own, which is why the test is repeated there.
void AspectFitter_OnRectTransformDimensionsChange(AspectFitter* self) { AspectFitter_UpdateRect(self); }

void AspectFitter_SetDirty(AspectFitter* self)
{
    if (AspectIsActive(self))
        AspectFitter_UpdateRect(self);
}

// Both layout passes are empty because UpdateRect has already written the size when the triggering
// event arrived.
void AspectFitter_SetLayoutHorizontal(AspectFitter*) {}
void AspectFitter_SetLayoutVertical(AspectFitter*) {}
}

Vector2 AspectFitter_get_Size(AspectFitter* self) { return self->size; }

void AspectFitter_set_Size(AspectFitter* self, Vector2 value)
{
    if (!SetStructIfChanged(self->size, value))
        return;
    // While inactive, the new size is only stored; OnEnable applies it later.
    if (AspectIsActive(self))
        AspectFitter_UpdateRect(self);
}

void AspectFitter_UpdateRect(AspectFitter* self)
{
    if (!AspectIsActive(self))
        return;
    RectTransform* rect = AspectRect(self);
    if (!LayoutIsAlive(rect))
        return;
    // Clearing before adding leaves one registration however often this runs.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    DrivenRectTransformTracker_Add(&self->m_Tracker, &AspectComponent(self)->base, &rect->base, kAspectFitterDriven);
    // The size deltas below are right only with the anchors at 0 and 1, so these writes belong
    // together with them.
    RectTransform_set_anchorMin(rect, Vector2{0, 0});
    RectTransform_set_anchorMax(rect, Vector2{1, 1});
    RectTransform_set_anchoredPosition(rect, Vector2{0, 0});

    const Vector2 parent = AspectParentSize(rect);
    const float width = self->size.x;
    const float height = self->size.y;
    // The floor keeps a zero or negative height from dividing by zero, and a negative width counts
    // as 0.
    const float aspect = Mathf_Max(0, width) / Mathf_Max(kAspectFitterMinimumHeight, height);
    // With the anchors stretched over the parent, a size s on an axis is the size delta s - parent.
    Vector2 sizeDelta{};
    // The parent is wider than the aspect needs, so height is the limit. Parent 400x200 with size
    // 300x300: the width is min(200, 300) = 200, delta -200, and the height delta is 0, giving
    // 200x200. With size 100x100 the deltas are -300 and -100, giving 100x100.
    if (parent.y * aspect < parent.x)
    {
        sizeDelta.x = Mathf_Min(parent.y * aspect, width) - parent.x;
        sizeDelta.y = Mathf_Min(height - parent.y, 0);
    }
    else
    {
        // Width is the limit. Parent 200x400 with size 300x100 has aspect 3: the width delta is 0
        // and the height is min(200 / 3, 100), about 66.7.
        sizeDelta.x = Mathf_Min(width - parent.x, 0);
        sizeDelta.y = Mathf_Min(parent.x / aspect, height) - parent.y;
    }
    RectTransform_set_sizeDelta(rect, sizeDelta);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_AspectFitter, AspectFitter, kAppScriptAssembly,
                   "public class App.AspectFitter : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutController, "
                   "ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(size, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(AspectFitter_get_Size, "public get_Size()")
    KAVRIN_METHOD(AspectFitter_set_Size, "public set_Size(value)")
    KAVRIN_METHOD(AspectFitter_UpdateRect, "private UpdateRect()")
    KAVRIN_METHOD(AspectFitter_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(AspectFitter_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(AspectFitter_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(AspectFitter_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(AspectFitter_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(AspectFitter_SetLayoutVertical, "public virtual SetLayoutVertical()")
KAVRIN_END_CLASS()
