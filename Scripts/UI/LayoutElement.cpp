// ZolvaEngine.UI.LayoutElement: overrides the sizes the other layout elements of its object report
// (at priority 1 by default, above images and text), or takes the object out of its parent group.
// A size of -1 (the default) expresses nothing. Every change re-queues the layout of the root.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
void LayoutElement_SetDirty(LayoutElement* self)
{
    // A change made while the behaviour is inactive is stored but queues nothing; OnEnable marks
    // the layout later, and that pass reads the stored value. The test goes through the vtable, so
    // a derived class's IsActive decides.
    if (!LayoutUIBehaviourIsActive(&self->base))
        return;
    // Four steps up the embedded bases give the Component that LayoutRectTransformOf takes.
    // Writing minWidth and then minHeight still leaves one queued job, since the registry keeps
    // one per layout root.
    LayoutRebuilder_MarkLayoutForRebuild(LayoutRectTransformOf(&self->base.base.base.base));
}

void LayoutElement_ctor(LayoutElement* self)
{
    // Zero could not stand for "not set", because 0 is a real size an element may report. The
    // fields are written directly, not through the setters, so construction queues no layout.
    self->m_MinWidth = -1;
    self->m_MinHeight = -1;
    self->m_PreferredWidth = -1;
    self->m_PreferredHeight = -1;
    self->m_FlexibleWidth = -1;
    self->m_FlexibleHeight = -1;
    self->m_LayoutPriority = 1;
}

// Plain value equality: a NaN written over a NaN counts as a change.
template <class T>
void LayoutElement_Set(LayoutElement* self, T& field, T value)
{
    // With 100 stored, writing 100 again returns here and queues nothing, while 120 is stored and
    // marked. LayoutGroup_SetProperty differs for NaN: it treats two NaNs as equal.
    if (field == value)
        return;
    // Stored before the mark, so whatever SetDirty reaches, such as an overridden IsActive,
    // already reads the new value.
    field = value;
    LayoutElement_SetDirty(self);
}

bool LayoutElement_get_ignoreLayout(LayoutElement* self) { return self->m_IgnoreLayout; }
void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value) { LayoutElement_Set(self, self->m_IgnoreLayout, value); }
float LayoutElement_get_minWidth(LayoutElement* self) { return self->m_MinWidth; }
// The value is stored as given, with no clamping, so writing -1 withdraws a size set earlier. The
// other size setters work alike.
void LayoutElement_set_minWidth(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_MinWidth, value); }
float LayoutElement_get_minHeight(LayoutElement* self) { return self->m_MinHeight; }
void LayoutElement_set_minHeight(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_MinHeight, value); }
float LayoutElement_get_preferredWidth(LayoutElement* self) { return self->m_PreferredWidth; }
void LayoutElement_set_preferredWidth(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_PreferredWidth, value); }
float LayoutElement_get_preferredHeight(LayoutElement* self) { return self->m_PreferredHeight; }
void LayoutElement_set_preferredHeight(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_PreferredHeight, value); }
float LayoutElement_get_flexibleWidth(LayoutElement* self) { return self->m_FlexibleWidth; }
void LayoutElement_set_flexibleWidth(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_FlexibleWidth, value); }
float LayoutElement_get_flexibleHeight(LayoutElement* self) { return self->m_FlexibleHeight; }
void LayoutElement_set_flexibleHeight(LayoutElement* self, float value) { LayoutElement_Set(self, self->m_FlexibleHeight, value); }
int32_t LayoutElement_get_layoutPriority(LayoutElement* self) { return self->m_LayoutPriority; }
// A new priority can change which element's sizes win although no size has changed, so it marks
// the layout as well.
void LayoutElement_set_layoutPriority(LayoutElement* self, int32_t value) { LayoutElement_Set(self, self->m_LayoutPriority, value); }

// The element only reports what it stores.
void LayoutElement_CalculateLayoutInput(LayoutElement*) {}

void LayoutElement_OnEnable(LayoutElement* self) { LayoutElement_SetDirty(self); }
// Goes through the same test in SetDirty, so it queues a job only if IsActive still answers true
// during this call.
void LayoutElement_OnDisable(LayoutElement* self) { LayoutElement_SetDirty(self); }
// Pairs with OnBeforeTransformParentChanged. On a move from group A to group B, the earlier call
// marks while the object is still under A and this one marks under B, so both groups are laid out
// again.
void LayoutElement_OnTransformParentChanged(LayoutElement* self) { LayoutElement_SetDirty(self); }
// Animation writes the serialized fields directly and bypasses LayoutElement_Set, so this callback
// marks the layout for animated sizes.
void LayoutElement_OnDidApplyAnimationProperties(LayoutElement* self) { LayoutElement_SetDirty(self); }
void LayoutElement_OnBeforeTransformParentChanged(LayoutElement* self) { LayoutElement_SetDirty(self); }
}
}
}

using namespace ZolvaEngine::UI;

// The functions above have internal linkage, so this table is how other code reaches them. One
// empty body fills both CalculateLayoutInput entries, because the interface has a horizontal and a
// vertical member. Fields are registered under their C++ names, so renaming a member also changes
// the name its serialized data is matched by.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_LayoutElement, LayoutElement, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Layout Element\", 140)] public class ZolvaEngine.UI.LayoutElement : "
                   "ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutElement, ZolvaEngine.UI.ILayoutIgnorer")
    KAVRIN_FIELD(m_IgnoreLayout, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MinWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MinHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PreferredWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PreferredHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FlexibleWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FlexibleHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_LayoutPriority, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(LayoutElement_ctor, "protected .ctor()")
    KAVRIN_METHOD(LayoutElement_get_ignoreLayout, "public virtual get_ignoreLayout()")
    KAVRIN_METHOD(LayoutElement_set_ignoreLayout, "public virtual set_ignoreLayout(value)")
    KAVRIN_METHOD(LayoutElement_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(LayoutElement_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(LayoutElement_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(LayoutElement_set_minWidth, "public virtual set_minWidth(value)")
    KAVRIN_METHOD(LayoutElement_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(LayoutElement_set_minHeight, "public virtual set_minHeight(value)")
    KAVRIN_METHOD(LayoutElement_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(LayoutElement_set_preferredWidth, "public virtual set_preferredWidth(value)")
    KAVRIN_METHOD(LayoutElement_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(LayoutElement_set_preferredHeight, "public virtual set_preferredHeight(value)")
    KAVRIN_METHOD(LayoutElement_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(LayoutElement_set_flexibleWidth, "public virtual set_flexibleWidth(value)")
    KAVRIN_METHOD(LayoutElement_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(LayoutElement_set_flexibleHeight, "public virtual set_flexibleHeight(value)")
    KAVRIN_METHOD(LayoutElement_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(LayoutElement_set_layoutPriority, "public virtual set_layoutPriority(value)")
    KAVRIN_METHOD(LayoutElement_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(LayoutElement_OnTransformParentChanged, "protected override OnTransformParentChanged()")
    KAVRIN_METHOD(LayoutElement_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(LayoutElement_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(LayoutElement_OnBeforeTransformParentChanged, "protected override OnBeforeTransformParentChanged()")
    KAVRIN_METHOD(LayoutElement_SetDirty, "protected SetDirty()")
KAVRIN_END_CLASS()
