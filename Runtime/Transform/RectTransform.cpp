/*
 * Keeps two descriptions of a UI rectangle in step: the layout values (anchors, pivot, size delta,
 * anchored position) and the transform's local position. A layout change goes through
 * SetVectorProperty to UpdateRect, which writes the local position, caches the rect and descends
 * to the children when the rect changed. A move made from outside runs the other way: a
 * change-dispatch system marks it with a bit, and UpdateFromTransformChanges or
 * UpdateAllRectTransforms turns it into an anchored position. Pending moves must be taken in
 * before a layout value is written, or UpdateRect overwrites them.
 */
#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/RectTransformRepairHooks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstring>

ZOLVA_IMPLEMENT_CLASS_NS(UI, RectTransform, 224, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(UI::RectTransform)

namespace
{
    // One counter for all rect transforms, not one per object: an operation on a second rect
    // transform started by a handler of the first counts as nested too.
    int g_UpdateNesting = 0;
    TransformChangeDispatch::SystemIndex g_GlobalTChangeSystem = TransformChangeDispatch::kInvalidSystem;

    // Raises the nesting counter for the duration of one rect transform operation.
    struct NestingScope
    {
        NestingScope() { ++g_UpdateNesting; }
        ~NestingScope() { --g_UpdateNesting; }
    };

    uint64_t GlobalSystemBit()
    {
        return TransformChangeDispatch::SystemBit(g_GlobalTChangeSystem);
    }

    struct SerializedVector2
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector2f)
        float x, y;
    };

    template<class TransferFunction>
    void SerializedVector2::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    // Passes the vector through a plain x/y struct, and writes back to value only when reading, so
    // saving leaves the live field untouched.
    template<class TransferFunction>
    void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name)
    {
        SerializedVector2 serialized = { value.x, value.y };
        transfer.Transfer(serialized, name, 0x200000);
        if (transfer.IsReading())
            value = Vector2f(serialized.x, serialized.y);
    }

    int32_t SignMagnitudeBits(float value)
    {
        int32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
}

// IEEE 754 floats of one sign sort like their bit patterns, so the integer difference counts the
// representable steps between them: 1.0f is 0x3F800000 and the next float 0x3F800001, a distance
// of 1. Across signs the patterns are far apart, so only exact equality counts, which still makes
// 0.0f equal to -0.0f.
bool EqualWithinUlps(float a, float b, int maxUlps)
{
    const int32_t ia = SignMagnitudeBits(a);
    const int32_t ib = SignMagnitudeBits(b);
    if ((ia < 0) != (ib < 0))
        return a == b;
    const int64_t difference = (int64_t)ia - (int64_t)ib;
    return (difference < 0 ? -difference : difference) <= maxUlps;
}

void SetRectTransformAnchoredPositionFromLocal(Transform& transform, const Vector3f& localPosition)
{
    if (UI::RectTransform* rect = dynamic_zolva_cast<UI::RectTransform>(&transform))
        rect->SetAnchoredPositionWithoutNotification(Vector2f(localPosition.x, localPosition.y));
}

namespace UI
{
// Both anchors sit at the parent's centre, so the anchor span is zero and the size delta is the
// whole size, 100 by 100. The cached rect starts empty and dirty, to be computed on first use.
RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_CachedRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_AnchorMin(0.5f, 0.5f),
      m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(100.0f, 100.0f),
      m_Pivot(0.5f, 0.5f),
      m_AwakeInProgress(false),
      m_RectDirty(true)
{
}

// ---- class set-up ----

void RectTransform::InitializeClass()
{
    RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    // Only translation is watched, because the anchored position is derived from the local
    // position alone.
    g_GlobalTChangeSystem = GetTransformChangeDispatch().RegisterSystemForType("gRectTransformGlobalTChangeSystem",
                                                                              TypeOf<RectTransform>(), kTransformChangeTranslationMask);
    RectTransformParentHierarchySystem() = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "gRectTransformParentHierarchyChangeSystem", kHierarchyChangeParent, &RectTransform::OnParentHierarchyChanged);
    // Pending moves are turned into anchored positions while the old parent's rect is still the
    // reference for them.
    REGISTER_MESSAGE_VOID(RectTransform, kOnBeforeTransformParentChanged, UpdateAllRectTransforms);
    InitializeRectTransformAnimationBinding();
}

void RectTransform::CleanupClass()
{
    CleanupRectTransformAnimationBinding();
    // Either dispatcher may already be gone at shut-down, hence the pointer checks. The indices
    // are invalidated in any case, and UpdateAllRectTransforms tests for that.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(g_GlobalTChangeSystem);
    g_GlobalTChangeSystem = TransformChangeDispatch::kInvalidSystem;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(RectTransformParentHierarchySystem());
    RectTransformParentHierarchySystem() = TransformHierarchyChangeDispatch::kInvalidSystem;
}

int RectTransform::GetUpdateNesting()
{
    return g_UpdateNesting;
}

// ---- geometry ----

RectTransform::AnchorPoints RectTransform::ParentAnchorPoints()
{
    RectTransformRect parentRect = {0.0f, 0.0f, 0.0f, 0.0f};
    if (RectTransform* parent = dynamic_zolva_cast<RectTransform>(GetParent()))
    {
        // RecomputeRect calls back into this method on the parent, so a chain of dirty ancestors
        // is resolved from the top down before its rects are used.
        if (parent->m_RectDirty)
            parent->RecomputeRect();
        parentRect = parent->m_CachedRect;
    }
    AnchorPoints points;
    points.minPoint = Vector2f(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    points.maxPoint = Vector2f(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
    return points;
}

// The anchored position is an offset from the pivot's place within the anchor box. With anchor
// points x -100 and 100, pivot 0.5 and anchored x 10, the local x is -100 + 10 + 200 * 0.5 = 10.
// UpdateAnchoredPositionFromLocal holds the inverse; change both together.
Vector2f RectTransform::LocalPositionFromAnchored(const AnchorPoints& anchors) const
{
    return Vector2f(anchors.minPoint.x + m_AnchoredPosition.x + (anchors.maxPoint.x - anchors.minPoint.x) * m_Pivot.x,
                    anchors.minPoint.y + m_AnchoredPosition.y + (anchors.maxPoint.y - anchors.minPoint.y) * m_Pivot.y);
}

// Size delta is added to the anchor span. With anchor points x -100 and 100, size delta -20, pivot
// 0.5 and anchored x 0, the width is 180 and the left edge -100 + 20 * 0.5 = -90.
RectTransformRect RectTransform::RectInParentSpace(const AnchorPoints& anchors) const
{
    RectTransformRect rect;
    rect.x = anchors.minPoint.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    rect.y = anchors.minPoint.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    rect.width = m_SizeDelta.x + (anchors.maxPoint.x - anchors.minPoint.x);
    rect.height = m_SizeDelta.y + (anchors.maxPoint.y - anchors.minPoint.y);
    return rect;
}

// Returns bit 1 if the local position was moved and bit 2 if the cached rect changed. It neither
// notifies nor visits children; UpdateRect does that.
int RectTransform::RecomputeRect()
{
    int flags = 0;
    const AnchorPoints anchors = ParentAnchorPoints();

    const Vector3f local = GetLocalPosition();
    const Vector2f wanted2 = LocalPositionFromAnchored(anchors);
    const Vector3f wanted(wanted2.x, wanted2.y, local.z);
    if (wanted.x != local.x || wanted.y != local.y || wanted.z != local.z)
    {
        // Leaves this class's own system out of the change marking. Otherwise the write would come
        // back as an outside move and be converted into an anchored position again.
        SetLocalPositionExcludingSystems(wanted, GlobalSystemBit());
        QueueTransformChanges(*this);
        flags |= 1;
    }

    const RectTransformRect inParent = RectInParentSpace(anchors);
    // The cached rect has its origin at the pivot: 180x80 with pivot 0.5 becomes (-90, -40, 180,
    // 80). It therefore doesn't depend on the anchored position.
    const RectTransformRect rect = {-inParent.width * m_Pivot.x, -inParent.height * m_Pivot.y, inParent.width, inParent.height};
    if (rect != m_CachedRect)
    {
        m_CachedRect = rect;
        flags |= 2;
    }
    m_RectDirty = false;
    return flags;
}

void RectTransform::UpdateRect(bool notify)
{
    const int flags = RecomputeRect();
    // Children are laid out against this rect only, so a pure move carries them along and needs no
    // descent and no message.
    if ((flags & 2) == 0)
        return;
    // A handler may re-parent children: walk a copy.
    dynamic_array<Transform*> children(GetChildrenInternal(), kMemTempAlloc);
    for (Transform* child : children)
        if (RectTransform* rectChild = dynamic_zolva_cast<RectTransform>(child))
            rectChild->UpdateRect(notify);
    // Sent after the recursion, so children have their new rects, and have sent their own
    // messages, before this object's handlers run.
    if (notify && m_GameObject != nullptr)
        m_GameObject->SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::UpdateAnchoredPositionFromLocal(bool notify)
{
    Vector3f local = GetLocalPosition();
    AnchorPoints anchors = ParentAnchorPoints();
    // While awake is in progress the stored anchored position wins over the local position, which
    // is rewritten from it. Clearing the flag makes this happen once per awake.
    if (m_AwakeInProgress)
    {
        const Vector2f position = LocalPositionFromAnchored(anchors);
        local = Vector3f(position.x, position.y, local.z);
        SetLocalPositionExcludingSystems(local, GlobalSystemBit());
        m_AwakeInProgress = false;
    }
    const Vector2f anchored(local.x - (anchors.minPoint.x + (anchors.maxPoint.x - anchors.minPoint.x) * m_Pivot.x),
                            local.y - (anchors.minPoint.y + (anchors.maxPoint.y - anchors.minPoint.y) * m_Pivot.y));
    // The notifying path drops differences within the float tolerance and runs UpdateRect. The
    // silent path can just store the value, since the cached rect doesn't use it.
    if (notify)
        SetAnchoredPosition(anchored);
    else
        m_AnchoredPosition = anchored;
}

// Takes in outside moves for the subtree around this transform, whichever member was asked.
void RectTransform::UpdateFromTransformChanges(bool notify)
{
    // One level is allowed because setters open their own scope before calling here. Deeper calls
    // come from inside an operation that is already under way.
    if (g_UpdateNesting > 1)
        return;
    const uint64_t bit = GlobalSystemBit();
    TransformHierarchy* h = GetHierarchyInternal();
    if (h == nullptr || bit == 0)
        return;
    SyncTransformHierarchyFence(h);

    int32_t start = (int32_t)GetHierarchyIndexInternal();
    // Climbs while the parent is marked too. With A unmarked above marked B and C, and this
    // transform D below C, the walk starts at B; a mark above A isn't looked for.
    while (h->parentIndices[start] != -1 && (h->systemChanged[h->parentIndices[start]] & bit) != 0)
        start = h->parentIndices[start];

    // Collect first: updating one transform may move the ones after it.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    const uint32_t count = h->deepChildCount[start];
    int32_t slot = start;
    for (uint32_t k = 0; k < count && slot != -1; ++k, slot = h->nextIndices[slot])
    {
        if ((h->systemChanged[slot] & bit) == 0)
            continue;
        // Cleared before the updates run, because SetAnchoredPosition can re-enter this method and
        // would collect the same transforms again.
        h->systemChanged[slot] &= ~bit;
        Transform* owner = h->transforms[slot];
        if (owner != nullptr && owner->GetType() == TypeOf<RectTransform>())
            pending.push_back(owner);
    }
    for (Transform* owner : pending)
        static_cast<RectTransform*>(owner)->UpdateAnchoredPositionFromLocal(notify);

    QueueTransformChanges(*this);
}

// The batch form of UpdateFromTransformChanges: it takes the changed transforms from the
// dispatcher instead of walking one hierarchy.
void RectTransform::UpdateAllRectTransforms()
{
    if (g_GlobalTChangeSystem == TransformChangeDispatch::kInvalidSystem)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(g_GlobalTChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        if (access.hierarchy == nullptr)
            continue;
        Transform* owner = access.hierarchy->transforms[access.index];
        if (RectTransform* rect = dynamic_zolva_cast<RectTransform>(owner))
        {
            rect->UpdateAnchoredPositionFromLocal(true);
            QueueTransformChanges(*rect);
        }
    }
}

void RectTransform::OnParentHierarchyChanged(const TransformAccess* records, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (records[i].hierarchy == nullptr)
            continue;
        if (RectTransform* rect = dynamic_zolva_cast<RectTransform>(records[i].hierarchy->transforms[records[i].index]))
        {
            NestingScope nesting;
            // Anchors, size delta and anchored position are kept, and the local position and rect
            // are recomputed against the new parent.
            rect->UpdateRect(true);
        }
    }
}

// ---- queries ----

RectTransformRect RectTransform::GetRect()
{
    UpdateFromTransformChanges(true);
    if (m_RectDirty)
        RecomputeRect();
    return m_CachedRect;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    UpdateFromTransformChanges(true);
    return m_AnchoredPosition;
}

// ---- setters ----

void RectTransform::SetVectorProperty(Vector2f& field, const Vector2f& value)
{
    NestingScope nesting;
    // Must come before the write: UpdateRect sets the local position from the anchored position,
    // so an outside move not yet taken in would be lost.
    UpdateFromTransformChanges(true);
    if (EqualWithinUlps(field.x, value.x) && EqualWithinUlps(field.y, value.y))
        return;
    field = value;
    UpdateRect(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetVectorProperty(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetVectorProperty(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetVectorProperty(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetVectorProperty(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetVectorProperty(m_Pivot, value); }

// Calls the script-side method of this name with this object's wrapper as its one argument. If the
// scripting runtime, class or method isn't available, it does nothing.
void RectTransform::SendReapplyDrivenProperties()
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    const ScriptingManagerQueries* queries = GetScriptingManagerQueries();
    if (queries == nullptr || queries->getCommonScriptingClasses == nullptr)
        return;
    CommonScriptingClasses* common = queries->getCommonScriptingClasses();
    if (common == nullptr || common->engineImage == nullptr)
        return;
    ScriptingClassPtr klass = ScriptingClassFromName(common->engineImage, "ZolvaEngine", "RectTransform");
    ScriptingMethodPtr method = klass != nullptr ? ScriptingClassGetMethodByName(klass, "SendReapplyDrivenProperties", 1) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingWrapperFor(this));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- world pose ----

void RectTransform::GetWorldPositionAndSize(Vector3f& outPosition, Vector2f& outSize)
{
    NestingScope nesting;
    UpdateFromTransformChanges(true);
    outPosition = GetPosition();
    const RectTransformRect rect = GetRect();
    outSize = Vector2f(rect.width, rect.height);
}

void RectTransform::RestoreWorldPositionAndSize(const Vector3f& worldPosition, const Vector2f& size, bool notify)
{
    NestingScope nesting;
    UpdateFromTransformChanges(true);

    const RectTransformRect current = RectInParentSpace(ParentAnchorPoints());
    // The anchor span stays fixed, so the size difference goes entirely into the size delta: from
    // width 180 to 200, a delta of -20 becomes 0.
    m_SizeDelta += Vector2f(size.x - current.width, size.y - current.height);
    // Applies the stored anchored position to the local position, so that the world position
    // measured next is current.
    RecomputeRect();

    const Vector3f position = GetPosition();
    const Vector3f d(worldPosition.x - position.x, worldPosition.y - position.y, worldPosition.z - position.z);
    Transform* frame = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f m = frame->GetWorldToLocalMatrix();
    // The anchored position is in the parent's units, so the world offset is converted first. It
    // is a difference, not a point, so the matrix's translation column is left out.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRect(notify);
}

// ---- life cycle ----

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    {
        // The scope ends before the script call below. Were it still open, a setter called from
        // script would reach level 2 and skip taking in pending moves.
        NestingScope nesting;
        if (mode & kAwakeFromLoadActivation)
            UpdateFromTransformChanges(true);
        m_AwakeInProgress = true;
        UpdateRect((mode & (1 | 4 | 8)) == 0);
        m_AwakeInProgress = false;
    }
    if (mode == kAwakeFromLoadActivation || (mode & (1 | 4 | 8)) == 0)
        SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_RectDirty = true;
}

void RectTransform::SmartReset()
{
    // The only other size source, a sprite renderer on the same game object, is not part of this
    // program: the values stay as they are.
    Super::SmartReset();
}

// Unlike Reset, this keeps the anchored position.
void RectTransform::ResetAfterTransformReplacement()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
    SmartReset();
}

void RectTransform::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (deactivateMode == 1)
    {
        MessageData data;
        SendMessageToSubtree(*this, kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

// ---- serialization ----

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVector2(transfer, m_AnchorMin, "m_AnchorMin");
    TransferVector2(transfer, m_AnchorMax, "m_AnchorMax");
    TransferVector2(transfer, m_AnchoredPosition, "m_AnchoredPosition");
    TransferVector2(transfer, m_SizeDelta, "m_SizeDelta");
    TransferVector2(transfer, m_Pivot, "m_Pivot");
    // The cached rect isn't serialized, so after a load it no longer matches the fields just read.
    if (transfer.IsReading())
        m_RectDirty = true;
}
}
