#pragma once

// UI::RectTransform: the transform of user-interface elements. Besides the 3D local pose it places
// a rectangle relative to its parent's rectangle through two anchors (fractions of the parent
// rectangle), a pivot (a fraction of its own rectangle), an anchored position and a size delta.
// The local position's x and y always equal the point the anchors, pivot and anchored position
// define: changing a rect property moves the transform at once; moving the transform changes the
// anchored position lazily, at the next rect transform access. A rectangle that changes size
// updates its rect-transform children and sends "OnRectTransformDimensionsChange" (children
// before parents). Main thread.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

// x, y of the lower-left corner, width, height.
struct RectTransformRect
{
    float x, y, width, height;

    bool operator==(const RectTransformRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const RectTransformRect& o) const { return !(*this == o); }
};

namespace UI
{
class RectTransform : public Transform
{
    ZOLVA_DECLARE_CLASS(RectTransform, Transform)
    DECLARE_OBJECT_SERIALIZE()
public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);

    // The field rename, the change systems, the message handler and the animation binding.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(int deactivateMode) override;
    void ResetAfterTransformReplacement() override;

    // ---- queries ----
    // Syncs, recomputes the rectangle when dirty (without message).
    RectTransformRect GetRect();
    // Syncs first.
    Vector2f GetAnchoredPosition();
    // The stored fields, without syncing.
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    const Vector2f& GetStoredAnchoredPosition() const { return m_AnchoredPosition; }
    bool IsRectDirty() const { return m_RectDirty; }

    // ---- setters (a value within 10 units in the last place of the stored one changes nothing) ----
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Low-level: stores the anchored position only (transform replacement and merging).
    void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_AnchoredPosition = value; }

    // Asks the script side to let layout drivers reapply their values.
    void SendReapplyDrivenProperties();

    // World position (syncing first) and the rectangle's size.
    void GetWorldPositionAndSize(Vector3f& outPosition, Vector2f& outSize);
    // Keeps the world position and the size under the current parent (re-parenting with the world
    // pose kept).
    void RestoreWorldPositionAndSize(const Vector3f& worldPosition, const Vector2f& size, bool notify);

    // Which object drives which properties is not recorded.
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(uint32_t) {}
    Object* GetDrivenByObject() const { return nullptr; }

    // Brings the anchored positions of every rect transform moved since the last sync up to date
    // (the handler of "OnBeforeTransformParentChanged").
    void UpdateAllRectTransforms();

    // Converts pending transform moves of this transform's tree into anchored positions.
    void UpdateFromTransformChanges(bool notify);

    // The nesting counter of rect transform operations.
    static int GetUpdateNesting();

private:
    struct AnchorPoints
    {
        Vector2f minPoint;
        Vector2f maxPoint;
    };

    AnchorPoints ParentAnchorPoints();
    Vector2f LocalPositionFromAnchored(const AnchorPoints& anchors) const;
    RectTransformRect RectInParentSpace(const AnchorPoints& anchors) const;
    // Flags: 1 local position moved, 2 rectangle changed.
    int RecomputeRect();
    void UpdateRect(bool notify);
    void UpdateAnchoredPositionFromLocal(bool notify);
    void SetVectorProperty(Vector2f& field, const Vector2f& value);
    static void OnParentHierarchyChanged(const TransformAccess* records, uint32_t count);

    RectTransformRect m_CachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_AwakeInProgress;
    bool m_RectDirty;
};
}

// Equal within 10 units in the last place: values of different sign only when they compare equal
// (0 and -0); values of the same sign when their sign-magnitude bit patterns differ by at most 10.
bool EqualWithinUlps(float a, float b, int maxUlps = 10);
