// Where a transform is: local and world values, matrices, point and direction conversions, and
// the setters that record which kinds of change happened. Everything walks parentIndices on the
// packed store; no ancestor component is touched.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMath.h"

#include <cmath>

using namespace transform_math;

namespace
{
    // GetTransformAccess with its common case (a store, no job pending on it) done here without a
    // call: the queries below are on the engine's hottest paths.
    inline TransformAccess AccessFor(Transform& transform)
    {
        // The unsynced access is only a probe. It may be returned when it names a store whose
        // fence has no group; a null store or a set fence takes the full call below. The null test
        // has to come first, because the fence is read through the store pointer.
        const TransformAccess a = transform.GetTransformAccessUnsynced();
        if (a.hierarchy != nullptr && a.hierarchy->fence.group == nullptr)
            return a;
        return transform.GetTransformAccess();
    }

    // A point in the space of slot brought into world space (slot itself up to the root), over a
    // store's parent slots and slot values.
    inline Vector3f PointToWorld(const int32_t* parents, const TransformTRS* slots, int32_t slot, Vector3f p)
    {
        // Each level scales, then rotates, then translates, and the result is a point in the next
        // parent's space. With no rotations, x = 3 in a slot at x = 1 with scale 2 gives 1 + 2*3 =
        // 7, and a parent at x = 10 with scale 1 makes it 17. A slot of -1 skips the loop and
        // returns p unchanged.
        for (int32_t a = slot; a != -1; a = parents[a])
            p = slots[a].position.xyz() + RotateVectorByQuat(slots[a].rotation.AsQuaternion(), ::Scale(p, slots[a].scale.xyz()));
        return p;
    }

    inline Vector3f PointToWorld(const TransformHierarchy& h, int32_t slot, Vector3f p)
    {
        return PointToWorld(h.parentIndices, h.localTRS, slot, p);
    }

    inline Vector3f WorldPosition(const int32_t* parents, const TransformTRS* slots, int32_t slot)
    {
        // The slot's own position is already a point in its parent's space, so the walk starts at
        // the parent and the slot's own rotation and scale play no part. For a root the parent is
        // -1 and the stored position comes back as it is.
        return PointToWorld(parents, slots, parents[slot], slots[slot].position.xyz());
    }

    // The slot array, at its fixed place behind the store (TransformAccess.h): its address needs
    // no load of the store's pointer.
    inline const TransformTRS* SlotsBehind(const TransformHierarchy& h)
    {
        // Must yield the same array as h.localTRS, which the other walks read. If the store's
        // layout moves the slots, kTransformHierarchySlotsOffset has to move with them, or
        // positions read this way would come from the wrong memory.
        return reinterpret_cast<const TransformTRS*>(reinterpret_cast<const char*>(&h) + kTransformHierarchySlotsOffset);
    }

    // Multiplies parents on from the left, passing the rotation so far through each ancestor's
    // scale before that ancestor's rotation. The slot's own scale is left out: it acts before the
    // slot's rotation and does not turn it.
    Quaternionf WorldRotation(const TransformHierarchy& h, int32_t slot)
    {
        Quaternionf q = Rotation(h, slot);
        for (int32_t a = h.parentIndices[slot]; a != -1; a = h.parentIndices[a])
            q = Rotation(h, a) * ScaleMulQuat(Scale(h, a), q);
        return q;
    }

    // A world point brought into the space of slot (root down to slot itself).
    Vector3f InversePoint(const TransformHierarchy& h, int32_t slot, Vector3f p)
    {
        if (slot == -1)
            return p;
        // The inverse has to undo the outermost level first, so it needs root-to-slot order, while
        // parentIndices only leads upwards. AncestorChain supplies that order.
        AncestorChain chain(h, slot);
        for (uint32_t i = 0; i < chain.Count(); ++i)
        {
            const int32_t a = chain[i];
            const Vector3f s = Scale(h, a);
            // Undoes PointToWorld's steps in reverse: subtract the position, rotate back, then
            // divide out the scale. World x = 17 under a root at x = 10 with scale 1 becomes 7,
            // and a child at x = 1 with scale 2 gives (7 - 1) * 0.5 = 3. The scale goes through
            // ReciprocalOrZero rather than a plain division, which a zero component would turn
            // into infinity or NaN.
            p = RotateVectorByQuat(Conjugate(Rotation(h, a)), p - Position(h, a));
            p = Vector3f(p.x * ReciprocalOrZero(s.x), p.y * ReciprocalOrZero(s.y), p.z * ReciprocalOrZero(s.z));
        }
        return p;
    }

    // A world rotation brought into the space of slot (root down to slot itself).
    Quaternionf InverseRotation(const TransformHierarchy& h, int32_t slot, Quaternionf q)
    {
        if (slot == -1)
            return q;
        AncestorChain chain(h, slot);
        for (uint32_t i = 0; i < chain.Count(); ++i)
        {
            const int32_t a = chain[i];
            // Mirror of a step in WorldRotation: the level's rotation is removed first, then its
            // scale is applied. Callers pass the parent of the slot they write, so every level in
            // the chain, the last included, contributes its scale here.
            q = ScaleMulQuat(Scale(h, a), Conjugate(Rotation(h, a)) * q);
        }
        return q;
    }

    bool DiffersXYZ(const TransformVector4& a, const Vector3f& b)
    {
        // Written as negated equality so that a NaN on either side counts as a difference; with a
        // plain equality chain the meaning is the same, but a less-than or greater-than test would
        // miss it. Zero and negative zero compare equal.
        return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
    }

    bool DiffersXYZW(const TransformVector4& a, const Quaternionf& b)
    {
        return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z) || !(a.w == b.w);
    }

    // A setter gives its own slot kLocal plus the kind it wrote. Descendants never get kLocal,
    // since their stored values stay as they are and only their world values move.
    const uint32_t kLocal = kTransformChangeLocalMask;
    const uint32_t kT = kTransformChangeTranslationMask;
    const uint32_t kR = kTransformChangeRotationMask;
    const uint32_t kS = kTransformChangeScaleMask;

    // Marks the kinds on the slot and its descendants, adding and removing system bits.
    void Mark(TransformHierarchy& h, uint32_t slot, uint32_t selfKinds, uint32_t descendantKinds, uint64_t add = 0, uint64_t remove = 0)
    {
        // Kinds are first turned into this store's system bits, then add is merged in and remove
        // is taken out last, so a system named in both ends up removed.
        MarkTransformSlotChanged(h, slot, (StoreSystemsForKinds(h, selfKinds) | add) & ~remove);
        // A count of 1 means there is nothing below the slot, so the descendant pass is skipped.
        // Descendants get their own kinds but the same add and remove bits.
        if (h.deepChildCount[slot] > 1)
            MarkTransformDescendantsChanged(h, slot, (StoreSystemsForKinds(h, descendantKinds) | add) & ~remove);
    }

    void Queue(TransformHierarchy& h)
    {
        GetTransformChangeDispatch().QueueHierarchy(h);
    }

    // Stores a local position; true when x, y or z differ.
    bool StorePosition(TransformHierarchy& h, uint32_t slot, const Vector3f& v)
    {
        TransformVector4& stored = h.localTRS[slot].position;
        const bool changed = DiffersXYZ(stored, v);
        // The write happens even when the values compare equal, so a negative zero can replace a
        // zero without being reported as a change.
        stored = TransformVector4::FromVector3(v);
        return changed;
    }

    bool StoreRotation(TransformHierarchy& h, uint32_t slot, const Quaternionf& q)
    {
        // The comparison uses the normalized value, because that is what the slot holds; comparing
        // the raw input would report a change for a mere difference in length. The test is per
        // component, so q and -q count as different although they turn a vector the same way.
        const Quaternionf normalized = NormalizeForStore(q);
        TransformVector4& stored = h.localTRS[slot].rotation;
        const bool changed = DiffersXYZW(stored, normalized);
        stored = TransformVector4::FromQuaternion(normalized);
        return changed;
    }

    bool StoreScale(TransformHierarchy& h, uint32_t slot, const Vector3f& v)
    {
        TransformVector4& stored = h.localTRS[slot].scale;
        const bool changed = DiffersXYZ(stored, v);
        stored = TransformVector4::FromVector3(v);
        // Receives only the store and the slot, so the new scale has to be written before this
        // call. It runs on every store, changed or not.
        UpdateTransformType(h, slot);
        return changed;
    }
    // A direction crossing a level with negative scale components flips along those axes.
    void FlipByScaleSigns(Vector3f& d, const Vector3f& s)
    {
        // Only the sign of the scale matters here, never its size, so the length of the direction
        // is kept. A zero component does not flip its axis.
        if (s.x < 0.0f)
            d.x = -d.x;
        if (s.y < 0.0f)
            d.y = -d.y;
        if (s.z < 0.0f)
            d.z = -d.z;
    }

    // The 3x3 part and translation t as an affine 4x4 matrix.
    void ComposeAffine(const Matrix3x3f& m, const Vector3f& t, Matrix4x4f& out)
    {
        for (int c = 0; c < 3; ++c)
        {
            out.Get(0, c) = m.Get(0, c);
            out.Get(1, c) = m.Get(1, c);
            out.Get(2, c) = m.Get(2, c);
            out.Get(3, c) = 0.0f;
        }
        out.Get(0, 3) = t.x;
        out.Get(1, 3) = t.y;
        out.Get(2, 3) = t.z;
        out.Get(3, 3) = 1.0f;
    }
}

// ---- queries ----

Vector3f Transform::GetLocalPosition()
{
    const TransformAccess a = AccessFor(*this);
    return Position(*a.hierarchy, (int32_t)a.index);
}

Quaternionf Transform::GetLocalRotation()
{
    const TransformAccess a = AccessFor(*this);
    return Rotation(*a.hierarchy, (int32_t)a.index);
}

Vector3f Transform::GetLocalScale()
{
    const TransformAccess a = AccessFor(*this);
    return Scale(*a.hierarchy, (int32_t)a.index);
}

Vector3f Transform::GetPositionFullPath()
{
    // With a store and no job pending on it, the walk's first loads (the parent slot, the slot
    // values) are addressed from this component's fields alone, at the same time as the store's
    // line that holds the fence: each level waits on one load less.
    const TransformHierarchy* h = m_Hierarchy;
    // This path relies on m_ParentSlots and m_HierarchyIndex belonging to the same store as
    // m_Hierarchy. Code that moves a transform to another store or slot must update all three
    // together.
    if (h != nullptr && h->fence.group == nullptr)
        return AsReturned(WorldPosition(m_ParentSlots, SlotsBehind(*h), (int32_t)m_HierarchyIndex));
    const TransformAccess a = GetTransformAccess();
    return AsReturned(WorldPosition(a.hierarchy->parentIndices, a.hierarchy->localTRS, (int32_t)a.index));
}

Quaternionf Transform::GetRotation()
{
    const TransformAccess a = AccessFor(*this);
    return WorldRotation(*a.hierarchy, (int32_t)a.index);
}

// Takes the world rotation back out of the world 3x3 matrix and keeps the diagonal. An unscaled
// child turned 90 degrees about z under a root scaled (2, 1, 1) reads (1, 2, 1). For angles in
// between, the product also has off-diagonal shear, which a vector cannot hold and which is
// dropped.
Vector3f Transform::GetWorldScaleLossy()
{
    const TransformAccess a = AccessFor(*this);
    const TransformHierarchy& h = *a.hierarchy;
    const Quaternionf q = WorldRotation(h, (int32_t)a.index);
    Matrix3x3f m;
    WorldRotationScale(h, a.index, m);
    Matrix3x3f inverse;
    QuaternionToMatrix(Conjugate(q), inverse);
    Multiply(inverse, m, m);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

void Transform::GetLocalToWorldMatrixFullPath(Matrix4x4f& out)
{
    const TransformAccess a = AccessFor(*this);
    const TransformHierarchy& h = *a.hierarchy;
    const int32_t slot = (int32_t)a.index;
    // A root's matrix is built in place: the same products as the walk below, without its copies.
    if (h.parentIndices[slot] == -1)
    {
        out.SetTRS(Position(h, slot), Rotation(h, slot), Scale(h, slot));
        return;
    }
    Matrix3x3f m;
    RotationScale(Rotation(h, slot), Scale(h, slot), m);
    Vector3f t = Position(h, slot);
    // Each parent is applied from the left to both parts of the matrix: t is a point in that
    // parent's space and gets the parent's position, while m is only multiplied. Multiply is given
    // m as both input and output, so it has to cope with that aliasing.
    for (int32_t p = h.parentIndices[slot]; p != -1; p = h.parentIndices[p])
    {
        Matrix3x3f level;
        RotationScale(Rotation(h, p), Scale(h, p), level);
        t = Position(h, p) + level.MultiplyVector3(t);
        Multiply(level, m, m);
    }
    ComposeAffine(m, t, out);
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    GetLocalToWorldMatrix(m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    const TransformAccess a = AccessFor(*this);
    const TransformHierarchy& h = *a.hierarchy;
    // M = Inv(slot)·Inv(parent)·...·Inv(root), each Inv(a) = diag(1/S)·Rm(conj R)·translation(-T).
    Matrix3x3f m;
    m.SetIdentity();
    Vector3f t(0.0f, 0.0f, 0.0f);
    // Walking upwards works without an AncestorChain because each new inverse is appended on the
    // right of the product, unlike InversePoint, which applies the levels to a value one by one.
    for (int32_t level = (int32_t)a.index; level != -1; level = h.parentIndices[level])
    {
        Matrix3x3f inverse;
        InverseRotationScale(Rotation(h, level), Scale(h, level), inverse);
        const Vector3f inverseTranslation = inverse.MultiplyVector3(-Position(h, level));
        // (m, t)·(inverse, inverseTranslation)
        t = m.MultiplyVector3(inverseTranslation) + t;
        // Has to follow the update of t, which needs the product of the levels below this one,
        // before this level's inverse is included.
        Multiply(m, inverse, m);
    }
    Matrix4x4f out;
    ComposeAffine(m, t, out);
    return out;
}

// Only the matrix is free of scale. Ancestor scales still influence the position and rotation it
// is built from.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Matrix4x4f m;
    m.SetTR(GetPosition(), GetRotation());
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    const Vector3f position = GetPosition();
    const Quaternionf rotation = GetRotation();
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    // The transpose of a pure rotation is its inverse, so the translation is the negated position
    // rotated back. An unrotated transform at (5, 0, 0) gets (-5, 0, 0).
    r.Transpose();
    const Vector3f t = r.MultiplyVector3(-position);
    Matrix4x4f out;
    ComposeAffine(r, t, out);
    return out;
}

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    const TransformAccess a = AccessFor(*this);
    return PointToWorld(*a.hierarchy, (int32_t)a.index, point);
}

// Positions are ignored and ancestor scales count only by sign, so the result keeps the input's
// length. The slot's own scale has no effect, not even when negative, because the walk applies
// scale signs from the parent upwards.
Vector3f Transform::TransformDirection(const Vector3f& direction)
{
    const TransformAccess a = AccessFor(*this);
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f d = RotateVectorByQuat(Rotation(h, (int32_t)a.index), direction);
    for (int32_t level = h.parentIndices[a.index]; level != -1; level = h.parentIndices[level])
    {
        FlipByScaleSigns(d, Scale(h, level));
        d = RotateVectorByQuat(Rotation(h, level), d);
    }
    return d;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    const TransformAccess a = AccessFor(*this);
    return InversePoint(*a.hierarchy, (int32_t)a.index, point);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    const TransformAccess a = AccessFor(*this);
    const TransformHierarchy& h = *a.hierarchy;
    AncestorChain chain(h, (int32_t)a.index);
    Vector3f d = direction;
    for (uint32_t i = 0; i < chain.Count(); ++i)
    {
        const int32_t level = chain[i];
        d = RotateVectorByQuat(Conjugate(Rotation(h, level)), d);
        // The last entry is the slot itself, whose scale TransformDirection does not apply either.
        // Flipping here as well would stop the two methods from being inverses under a negative
        // local scale.
        if (i + 1 == chain.Count())
            break;
        FlipByScaleSigns(d, Scale(h, level));
    }
    return d;
}

// ---- setters ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StorePosition(h, a.index, position))
    {
        // Moving a slot shifts the world position of everything below it, but leaves the rotation
        // and scale there alone.
        Mark(h, a.index, kLocal | kT, kT);
        Queue(h);
    }
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StoreRotation(h, a.index, rotation))
    {
        // Descendants orbit the slot as well as turn with it, so they get the translation kind in
        // addition to rotation.
        Mark(h, a.index, kLocal | kR, kT | kR);
        Queue(h);
    }
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StoreScale(h, a.index, scale))
    {
        // The slot's own world position and rotation do not depend on its own scale, so it gets
        // neither kind. Descendants get all three: their offsets stretch, and their rotations pass
        // through this scale in WorldRotation.
        Mark(h, a.index, kLocal | kS, kT | kR | kS);
        Queue(h);
    }
}

void Transform::SetPositionInternal(const Vector3f& position, bool queue)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    // Converts into the parent's space, since that is what the slot stores. For a root the parent
    // is -1 and the world position is stored directly.
    const Vector3f local = InversePoint(h, h.parentIndices[a.index], position);
    if (StorePosition(h, a.index, local))
    {
        Mark(h, a.index, kLocal | kT, kT);
        // Without the queue flag the slot is still marked, but the store is not handed to the
        // dispatcher here; that is left to the caller.
        if (queue)
            Queue(h);
    }
}

void Transform::SetRotationInternal(const Quaternionf& rotation, bool queue)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    const Quaternionf local = InverseRotation(h, h.parentIndices[a.index], rotation);
    if (StoreRotation(h, a.index, local))
    {
        Mark(h, a.index, kLocal | kR, kT | kR);
        if (queue)
            Queue(h);
    }
}

void Transform::SetPosition(const Vector3f& position) { SetPositionInternal(position, true); }
void Transform::SetRotation(const Quaternionf& rotation) { SetRotationInternal(rotation, true); }
void Transform::SetPositionWithoutQueue(const Vector3f& position) { SetPositionInternal(position, false); }
void Transform::SetRotationWithoutQueue(const Quaternionf& rotation) { SetRotationInternal(rotation, false); }

namespace
{
    // Both world values into the parent's space; returns which changed. Marks, does not queue.
    void StorePositionAndRotation(TransformHierarchy& h, uint32_t slot, const Vector3f& position, const Quaternionf& rotation,
                                  bool& positionChanged, bool& rotationChanged)
    {
        const int32_t parent = h.parentIndices[slot];
        Vector3f localPosition = position;
        Quaternionf localRotation = rotation;
        if (parent != -1)
        {
            // One walk serves both values, giving the results of InversePoint and InverseRotation
            // while building the chain and each conjugate only once.
            AncestorChain chain(h, parent);
            for (uint32_t i = 0; i < chain.Count(); ++i)
            {
                const int32_t level = chain[i];
                const Vector3f s = Scale(h, level);
                const Quaternionf inverse = Conjugate(Rotation(h, level));
                localPosition = RotateVectorByQuat(inverse, localPosition - Position(h, level));
                localPosition = Vector3f(localPosition.x * ReciprocalOrZero(s.x), localPosition.y * ReciprocalOrZero(s.y),
                                         localPosition.z * ReciprocalOrZero(s.z));
                localRotation = ScaleMulQuat(s, inverse * localRotation);
            }
        }
        // Both stores run before the early return, so the two output flags are set on every path
        // and callers may read them without initializing them.
        positionChanged = StorePosition(h, slot, localPosition);
        rotationChanged = StoreRotation(h, slot, localRotation);
        if (!positionChanged && !rotationChanged)
            return;
        const uint32_t self = kLocal | (positionChanged ? kT : 0) | (rotationChanged ? kR : 0);
        // Either change moves the descendants, so translation is unconditional here. A pure
        // rotation marks the slot with kLocal | kR but its descendants with kT | kR.
        const uint32_t descendants = kT | (rotationChanged ? kR : 0);
        Mark(h, slot, self, descendants);
    }
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    bool positionChanged, rotationChanged;
    StorePositionAndRotation(h, a.index, position, rotation, positionChanged, rotationChanged);
    if (positionChanged || rotationChanged)
        Queue(h);
}

// Turns the transform about a world axis by an angle in radians; its position is not touched. The
// axis need not be normalized, but one with a squared length of 1e-30 or less leaves v at zero and
// the call does nothing.
void Transform::RotateAroundInternal(const Vector3f& worldAxis, float angle)
{
    const float axisLengthSquared = SqrMagnitude(worldAxis);
    Vector3f v(0.0f, 0.0f, 0.0f);
    if (axisLengthSquared > 1e-30f)
        v = worldAxis / std::sqrt(axisLengthSquared) * angle;
    // The length is never negative: a negative angle reverses v instead, which gives the same turn
    // about the opposite axis.
    const float length = Magnitude(v);
    // No rotation: nothing is stored, so the stored value keeps its exact bits.
    if (length == 0.0f)
        return;

    const float half = length * 0.5f;
    // Half the angle as a fraction of a full turn, the unit the polynomial works in.
    const float x = half / 6.2831855f;
    // Approximates the cosine of t full turns. Subtracting the nearest integer folds t into one
    // period, and r then lies between -0.25 and 0.25, where the odd polynomial approximates a
    // sine. At t = 0, r is 0.25 and the result about 1; at t = 0.25, r is 0 and so is the result.
    auto polynomial = [](float t) {
        const float r = 0.25f - std::fabs(t - std::nearbyint(t));
        const float r2 = r * r;
        float p = 39.657032f;
        p = p * r2 - 76.56862f;
        p = p * r2 + 81.60182f;
        p = p * r2 - 41.34166f;
        p = p * r2 + 6.283185f;
        return r * p;
    };
    // A quarter turn of offset makes the cosine a sine. For an angle of pi, x is about 0.25, so
    // sine is about 1 and cosine about 0: a half turn about the axis.
    const float sine = polynomial(x - 0.25f);
    const float cosine = polynomial(x);
    const Vector3f axis = v / length;
    const Quaternionf c(axis.x * sine, axis.y * sine, axis.z * sine, cosine);

    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    // The new turn goes on the left so that it acts in world axes, after the existing world
    // rotation. The result is then brought into the parent's space for storing.
    const Quaternionf world = c * WorldRotation(h, (int32_t)a.index);
    const Quaternionf local = InverseRotation(h, h.parentIndices[a.index], world);
    if (StoreRotation(h, a.index, local))
    {
        Mark(h, a.index, kLocal | kR, kT | kR);
        Queue(h);
    }
}

// Like the other setters that take a systems mask, this marks but does not queue. The extra
// systems are added for the descendants too, and nothing is marked when the value is unchanged.
void Transform::SetLocalPositionAddingSystems(const Vector3f& position, uint64_t systems)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StorePosition(h, a.index, position))
        Mark(h, a.index, kLocal | kT, kT, systems);
}

void Transform::SetLocalRotationAddingSystems(const Quaternionf& rotation, uint64_t systems)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StoreRotation(h, a.index, rotation))
        Mark(h, a.index, kLocal | kR, kT | kR, systems);
}

void Transform::SetLocalScaleAddingSystems(const Vector3f& scale, uint64_t systems)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    if (StoreScale(h, a.index, scale))
        Mark(h, a.index, kLocal | kS, kT | kR | kS, systems);
}

void Transform::SetLocalPositionExcludingSystems(const Vector3f& position, uint64_t systems)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    // The excluded systems are taken out of the marks for the slot and for its descendants alike;
    // the stored position is the same as with SetLocalPosition.
    if (StorePosition(h, a.index, position))
        Mark(h, a.index, kLocal | kT, kT, 0, systems);
}

// Marks what changed but does not queue; the return value tells the caller whether anything did.
bool Transform::SetPositionRotationAndScaleMatrix(const Vector3f& position, const Quaternionf& rotation,
                                                  const Matrix3x3f& worldRotationScale)
{
    const TransformAccess a = AccessFor(*this);
    TransformHierarchy& h = *a.hierarchy;
    bool positionChanged, rotationChanged;
    // Has to run first: the local rotation read back from the slot further down must be the one
    // stored here.
    StorePositionAndRotation(h, a.index, position, rotation, positionChanged, rotationChanged);

    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    Multiply(m, worldRotationScale, m);
    for (int32_t level = h.parentIndices[a.index]; level != -1; level = h.parentIndices[level])
    {
        Matrix3x3f inverse;
        InverseRotationScale(Rotation(h, level), Scale(h, level), inverse);
        Multiply(inverse, m, m);
    }
    Matrix3x3f localInverse;
    QuaternionToMatrix(Conjugate(Rotation(h, (int32_t)a.index)), localInverse);
    Multiply(localInverse, m, m);
    const Vector3f scale(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    bool scaleChanged = false;
    // Tested before storing, so an equal scale skips both the write and the UpdateTransformType
    // call inside StoreScale.
    if (DiffersXYZ(h.localTRS[a.index].scale, scale))
    {
        StoreScale(h, a.index, scale);
        Mark(h, a.index, kLocal | kS, kT | kR | kS);
        scaleChanged = true;
    }
    return positionChanged || rotationChanged || scaleChanged;
}
