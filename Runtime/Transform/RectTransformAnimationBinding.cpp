/*
 * Lets the animation module read and write rect transforms one float at a time. Initialization
 * fills a table with a path, a getter and a setter per component, wraps it in the single binding
 * kept in g_Binding and registers that. A vector component's setter joins the new value with the
 * other current component, passes the pair to the rect transform and then asks the layout drivers
 * to reapply. Once initialized, another initialization does nothing until cleanup has run.
 */
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    RectTransformPropertyBinding* g_Binding = nullptr;

    // Unchecked downcast: it holds because the binding is registered for the RectTransform type
    // alone.
    UI::RectTransform& Rect(Object& target) { return static_cast<UI::RectTransform&>(target); }

    float GetLocalPositionZ(Object& target) { return Rect(target).GetLocalPosition().z; }
    // Writes z with x and y carried over. An exactly equal z returns before the awake, so a
    // constant curve costs nothing; the awake itself reaches the drivers, hence no separate
    // reapply call here.
    void SetLocalPositionZ(Object& target, float value)
    {
        UI::RectTransform& rect = Rect(target);
        const Vector3f local = rect.GetLocalPosition();
        if (local.z == value)
            return;
        rect.SetLocalPositionAddingSystems(Vector3f(local.x, local.y, value), 0);
        rect.AwakeFromLoad((AwakeFromLoadMode)16);
    }

    float GetAnchoredX(Object& target) { return Rect(target).GetAnchoredPosition().x; }
    float GetAnchoredY(Object& target) { return Rect(target).GetAnchoredPosition().y; }
    // The getter syncs first, so a pending transform move in y is kept rather than overwritten by
    // a stale stored value. The drivers are called even when the setter finds nothing to change.
    void SetAnchoredX(Object& target, float value)
    {
        UI::RectTransform& rect = Rect(target);
        rect.SetAnchoredPosition(Vector2f(value, rect.GetAnchoredPosition().y));
        rect.SendReapplyDrivenProperties();
    }
    void SetAnchoredY(Object& target, float value)
    {
        UI::RectTransform& rect = Rect(target);
        rect.SetAnchoredPosition(Vector2f(rect.GetAnchoredPosition().x, value));
        rect.SendReapplyDrivenProperties();
    }

// Each write replaces one component: 180 for x on a size delta of (100, 50) stores (180, 50).
#define ZOLVA_RECT_VECTOR_PROPERTY(Name, Getter, Setter) \
    float Get##Name##X(Object& target) { return Rect(target).Getter().x; } \
    float Get##Name##Y(Object& target) { return Rect(target).Getter().y; } \
    void Set##Name##X(Object& target, float value) \
    { \
        UI::RectTransform& rect = Rect(target); \
        rect.Setter(Vector2f(value, rect.Getter().y)); \
        rect.SendReapplyDrivenProperties(); \
    } \
    void Set##Name##Y(Object& target, float value) \
    { \
        UI::RectTransform& rect = Rect(target); \
        rect.Setter(Vector2f(rect.Getter().x, value)); \
        rect.SendReapplyDrivenProperties(); \
    }

    ZOLVA_RECT_VECTOR_PROPERTY(AnchorMin, GetAnchorMin, SetAnchorMin)
    ZOLVA_RECT_VECTOR_PROPERTY(AnchorMax, GetAnchorMax, SetAnchorMax)
    ZOLVA_RECT_VECTOR_PROPERTY(SizeDelta, GetSizeDelta, SetSizeDelta)
    ZOLVA_RECT_VECTOR_PROPERTY(Pivot, GetPivot, SetPivot)
#undef ZOLVA_RECT_VECTOR_PROPERTY
}

void InitializeRectTransformAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || g_Binding != nullptr)
        return;
    GenericPropertyBinding* table = ZOLVA_NEW(GenericPropertyBinding, kMemAnimation)();
    const RTTI* floatType = &ValueTypeRecord::Float;
    // Properties are identified by the CRC32 of these strings, so another spelling no longer
    // matches existing curves.
    table->AddProperty("m_LocalPosition.z", floatType, &GetLocalPositionZ, &SetLocalPositionZ);
    table->AddProperty("m_AnchoredPosition.x", floatType, &GetAnchoredX, &SetAnchoredX);
    table->AddProperty("m_AnchoredPosition.y", floatType, &GetAnchoredY, &SetAnchoredY);
    table->AddProperty("m_AnchorMin.x", floatType, &GetAnchorMinX, &SetAnchorMinX);
    table->AddProperty("m_AnchorMin.y", floatType, &GetAnchorMinY, &SetAnchorMinY);
    table->AddProperty("m_AnchorMax.x", floatType, &GetAnchorMaxX, &SetAnchorMaxX);
    table->AddProperty("m_AnchorMax.y", floatType, &GetAnchorMaxY, &SetAnchorMaxY);
    table->AddProperty("m_SizeDelta.x", floatType, &GetSizeDeltaX, &SetSizeDeltaX);
    table->AddProperty("m_SizeDelta.y", floatType, &GetSizeDeltaY, &SetSizeDeltaY);
    table->AddProperty("m_Pivot.x", floatType, &GetPivotX, &SetPivotX);
    table->AddProperty("m_Pivot.y", floatType, &GetPivotY, &SetPivotY);
    g_Binding = ZOLVA_NEW(RectTransformPropertyBinding, kMemAnimation)(table);
    animation->RegisterCustomBinding(*TypeOf<UI::RectTransform>(), RectTransformPropertyBinding::kBindingType, g_Binding);
}

void CleanupRectTransformAnimationBinding()
{
    if (g_Binding == nullptr)
        return;
    // The binding only points to its table and has no destructor freeing it, so the table is
    // fetched before the binding goes.
    GenericPropertyBinding* table = g_Binding->GetTable();
    ZOLVA_DELETE(table, kMemAnimation);
    ZOLVA_DELETE(g_Binding, kMemAnimation);
    g_Binding = nullptr;
}

RectTransformPropertyBinding* GetRectTransformAnimationBinding()
{
    return g_Binding;
}
