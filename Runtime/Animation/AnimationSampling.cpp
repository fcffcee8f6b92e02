/*
 * Poses a game object from legacy animation clips, either by blending the states of an Animation
 * component or by sampling one clip once. Sample checks the bound targets, rebinds and sorts if
 * flagged, blends the ordinary states, then adds the additive ones on top. Up to 32 active states
 * go through SampleFast, which relies on a bit mask per bound curve; more go through
 * SampleGeneral. Both get their weights from NormalizeWeights and write through LegacyBlendWriter.
 * SampleClipInPlace shares only the small helpers and the binding functions and keeps no state
 * between calls.
 */
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    const float kLegacyDegToRad = 0.017453292f;
    // The comparison is strict in each use: a weight of exactly 0.0001 counts as none, both for a
    // state taking part and for its share in a blend.
    const float kLegacyMinWeight = 0.0001f;

    // The callers pass 0 for states that are blended by normalized weight and 1 for additive
    // states.
    bool LegacyStateTakesPart(const AnimationState& state, int blendMode)
    {
        return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kLegacyMinWeight && state.GetBlendMode() == blendMode;
    }

    // The curve pointer is untyped, so bindType decides the cast: quaternion keys for a rotation
    // binding, otherwise Euler angles in degrees. Callers must pass one of these two kinds,
    // matching the curve.
    Quaternionf LegacySampleRotation(int bindType, const void* curve, float t)
    {
        if (bindType == kBindTransformRotation)
            return static_cast<const AnimationCurveQuat*>(curve)->Evaluate(t);
        const Vector3f euler = static_cast<const AnimationCurveVec3*>(curve)->Evaluate(t) * kLegacyDegToRad;
        return EulerToQuaternion(euler, OrderZXY);
    }

    // The reference pose of an additive state: what it adds is its difference from the first key.
    // A curve without keys gives identity.
    Quaternionf LegacyFirstKeyRotation(int bindType, const void* curve)
    {
        if (bindType == kBindTransformRotation)
        {
            const AnimationCurveQuat& q = *static_cast<const AnimationCurveQuat*>(curve);
            return q.GetKeyCount() > 0 ? q.GetKey(0).value : Quaternionf(0, 0, 0, 1);
        }
        const AnimationCurveVec3& e = *static_cast<const AnimationCurveVec3*>(curve);
        return EulerToQuaternion((e.GetKeyCount() > 0 ? e.GetKey(0).value : Vector3f(0, 0, 0)) * kLegacyDegToRad, OrderZXY);
    }

    // Written as a negated comparison so that a NaN length also ends in identity, as does a sum
    // that nearly cancelled out.
    Quaternionf LegacyNormalizeOrIdentity(const Quaternionf& q)
    {
        const float length = std::sqrt(Dot(q, q));
        if (!(length >= 0.00001f))
            return Quaternionf(0, 0, 0, 1);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }

    // Per-sample scratch: on the stack for fewer than 500 states.
    template<class T>
    struct LegacyScratch
    {
        // data may point into this very object, so an instance must stay where it was built; a
        // moved one would still refer to the old array.
        T inlineData[500];
        std::unique_ptr<T[]> heap;
        T* data;
        explicit LegacyScratch(size_t n)
        {
            if (n < 500)
                data = inlineData;
            else
            {
                heap.reset(new T[n]);
                data = heap.get();
            }
            // Zeroes just the n elements in use. NormalizeWeights depends on this for its bucket
            // sums.
            std::fill(data, data + n, T());
        }
    };
}

// Layered weights of one binding: states in sorted order, contributing ones flagged; higher
// layers take weight first and every layer bucket gets what the layers above left. A bucket ends
// where the layer changes from one walked state to the next, whether that state contributes or
// not, so a state without the binding between two layers joins them: content made for this
// blending relies on that grouping.
void NormalizeWeights(AnimationState* const* states, int count, const bool* contributes, float* weights)
{
    // The extra element keeps bucket 0 valid for a count of 0, because the scale loop below still
    // runs once.
    LegacyScratch<float> bucketSums((size_t)count + 1);
    LegacyScratch<int> bucketOf((size_t)count + 1);
    int bucket = 0;
    int previousLayer = count > 0 ? states[0]->GetLayer() : 0;
    for (int i = 0; i < count; ++i)
    {
        weights[i] = 0.0f;
        const int layer = states[i]->GetLayer();
        const bool changed = layer != previousLayer;
        // Updated before the contributes test, which is what joins layers. With layers 2, 1, 1
        // where only the middle state lacks the binding, the last state sees no change and lands
        // in bucket 0 beside the first.
        previousLayer = layer;
        if (!contributes[i])
            continue;
        if (changed)
            ++bucket;
        bucketOf.data[i] = bucket;
        bucketSums.data[bucket] += states[i]->GetWeight();
        weights[i] = states[i]->GetWeight();
    }
    LegacyScratch<float> scale((size_t)count + 1);
    float remaining = 1.0f;
    // Sums of 0.6 and 0.8 show the rule: the first bucket keeps scale 1 and leaves 0.4, so the
    // second is scaled by 0.4 to 0.32. A sum above 1 is scaled down instead: 2 gives a scale of
    // 0.5, and the negative remainder is set to 0, so lower buckets get nothing.
    for (int b = 0; b <= bucket; ++b)
    {
        scale.data[b] = remaining / std::max(bucketSums.data[b], 1.0f);
        remaining = remaining * (1.0f - bucketSums.data[b]);
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        if (contributes[i])
        {
            weights[i] *= scale.data[bucketOf.data[i]];
            total += weights[i];
        }
    // Makes the results add up to 1, so a binding with little weight is still written at full
    // strength: 0.6 and 0.32 become about 0.65 and 0.35. When the total is too small to divide by,
    // each weight is 0 and the writer leaves the target alone.
    const float inverse = total > kLegacyMinWeight ? 1.0f / total : 0.0f;
    for (int i = 0; i < count; ++i)
        weights[i] = total > kLegacyMinWeight ? weights[i] * inverse : 0.0f;
}

void Animation::SortStates()
{
    // Highest layer first, as NormalizeWeights needs. Within a layer names run backwards, so
    // "walk" precedes "idle"; states equal in both keep their order.
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return b->GetName() < a->GetName();
    });
    m_DirtyFlags &= ~AnimationState::kResort;
    // A zero count makes PrepareActiveStates rebuild the masks as soon as a state is active, even
    // if the array still holds the same pointers.
    m_ActiveStateCount = 0;
}

void Animation::RebindStates()
{
    m_DirtyFlags &= ~AnimationState::kRebind;
    std::vector<LegacyStateBinding> bindings;
    bindings.reserve(m_States.size());
    for (AnimationState* state : m_States)
    {
        // Clones use the curve array of their source and are not bound on their own.
        if (state->HasFlag(AnimationState::kIsClone))
            continue;
        // A state must own the array that binding fills; one that has none, or only borrows it,
        // gets a new one.
        if (state->GetCurves() == nullptr || !state->HasFlag(AnimationState::kOwnsCurves))
            state->AllocateCurves(0);
        LegacyStateBinding binding;
        binding.clip = state->GetClip();
        binding.curves = state->GetCurves();
        bindings.push_back(binding);
    }
    Transform* root = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    RebindLegacyCurves(root, bindings.data(), bindings.size(), m_BoundCurves, m_AnimatedRoots);
    // Clones whose source is gone have nothing to share.
    for (AnimationState* state : m_States)
        if (state->HasFlag(AnimationState::kIsClone) && state->GetCurves() != nullptr && state->GetCurves()->size() != m_BoundCurves.size())
            state->m_Curves = nullptr;
    // The bound curves are new, so masks made for the earlier ones no longer count.
    m_ActiveStateCount = 0;
}

// Gathers the blended states in sorted order and gives each bound curve a mask of those that
// animate it. Returns false at a 33rd state, since the mask has 32 bits; Sample then uses
// SampleGeneral.
bool Animation::PrepareActiveStates()
{
    int taken = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!LegacyStateTakesPart(*state, 0))
            continue;
        if (taken == 32)
            return false;
        if (m_ActiveStates[taken] != state)
            changed = true;
        m_ActiveStates[taken++] = state;
    }
    // The masks are kept while the same states stand in the same slots. The count is compared too,
    // because a shorter list can match in each slot it fills.
    if (!changed && taken == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = taken;
    for (LegacyBoundCurve& bound : m_BoundCurves)
    {
        uint32_t mask = 0;
        const size_t index = (size_t)(&bound - m_BoundCurves.data());
        // Bit k stands for m_ActiveStates[k]: with two active states, a curve that only the second
        // one has gets mask 2.
        for (int k = 0; k < taken; ++k)
            if (m_ActiveStates[k]->GetCurve(index) != nullptr)
                mask |= 1u << k;
        bound.activeStateMask = mask;
    }
    return true;
}

namespace
{
    // The result goes along with each transform write. It is 0 unless the component animates
    // physics and a dispatch exists.
    uint64_t LegacyTransformSystems(bool animatePhysics)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        return animatePhysics && dispatch != nullptr ? dispatch->GetSystemsMask(64) : 0;
    }

    // Writes the blend of the given states (normalized weights) to one bound curve. False when the
    // write may have changed the hierarchy or the component (activity writes).
    struct LegacyBlendWriter
    {
        uint64_t systems;
        const LegacyBoundCurve* pendingNotify = nullptr;

        // Holds a notification back until the target changes, so neighbouring curves of one object
        // cause a single call: targets A, A, B notify A once, when B arrives. The last one stays
        // pending until the caller passes null. The stored pointer refers to an element of the
        // bound curve array.
        void Notify(const LegacyBoundCurve* next)
        {
            if (pendingNotify != nullptr && (next == nullptr || next->targetObject != pendingNotify->targetObject))
                NotifyTargetAfterWrite(*pendingNotify);
            pendingNotify = next;
        }

        // weights[k] for states[k]; curveOf(k) gives the state's curve.
        template<class CurveOf>
        bool Write(const LegacyBoundCurve& bound, int count, AnimationState* const* states, const float* weights, CurveOf curveOf)
        {
            const int type = LegacyBindKind(bound.bindType);
            switch (type)
            {
                case kBindUnbound:
                    return true;
                case kBindTransformPosition:
                case kBindTransformScale:
                {
                    Vector3f sum(0, 0, 0);
                    bool any = false;
                    for (int k = 0; k < count; ++k)
                        if (const void* curve = curveOf(k))
                            if (weights[k] > kLegacyMinWeight)
                            {
                                sum += static_cast<const AnimationCurveVec3*>(curve)->Evaluate(states[k]->GetWrappedTime()) * weights[k];
                                any = true;
                            }
                    // No state with enough weight has this curve, so the transform keeps its
                    // current value instead of going to zero.
                    if (!any)
                        return true;
                    Transform& transform = *static_cast<Transform*>(bound.targetObject);
                    if (type == kBindTransformPosition)
                        transform.SetLocalPositionAddingSystems(sum, systems);
                    else
                        transform.SetLocalScaleAddingSystems(sum, systems);
                    return true;
                }
                case kBindTransformRotation:
                case kBindTransformEuler:
                {
                    Quaternionf sum(0, 0, 0, 0);
                    bool any = false;
                    for (int k = 0; k < count; ++k)
                        if (const void* curve = curveOf(k))
                            if (weights[k] > kLegacyMinWeight)
                            {
                                Quaternionf q = LegacySampleRotation(type, curve, states[k]->GetWrappedTime());
                                // q and -q are the same rotation, but adding them with opposite
                                // signs would cancel: identity and its negative at 0.5 each would
                                // sum to zero. The first sample meets a zero sum, so its dot
                                // product is 0 and it is not flipped.
                                if (Dot(q, sum) < 0.0f)
                                    q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
                                sum = Quaternionf(sum.x + q.x * weights[k], sum.y + q.y * weights[k], sum.z + q.z * weights[k], sum.w + q.w * weights[k]);
                                any = true;
                            }
                    if (!any)
                        return true;
                    static_cast<Transform*>(bound.targetObject)->SetLocalRotationAddingSystems(LegacyNormalizeOrIdentity(sum), systems);
                    return true;
                }
                default:
                    break;
            }
            float value = 0.0f;
            bool any = false;
            if (type == kBindEnum)
            {
                // Enum values cannot be averaged, as 1 and 3 would give an unrelated 2, so the
                // heaviest state decides alone. On equal weights the earlier state in sorted order
                // wins.
                float best = kLegacyMinWeight;
                for (int k = 0; k < count; ++k)
                    if (const void* curve = curveOf(k))
                        if (weights[k] > best)
                        {
                            best = weights[k];
                            value = static_cast<const AnimationCurve*>(curve)->Evaluate(states[k]->GetWrappedTime());
                            any = true;
                        }
            }
            else
            {
                for (int k = 0; k < count; ++k)
                    if (const void* curve = curveOf(k))
                        if (weights[k] > kLegacyMinWeight)
                        {
                            value += static_cast<const AnimationCurve*>(curve)->Evaluate(states[k]->GetWrappedTime()) * weights[k];
                            any = true;
                        }
            }
            if (!any)
                return true;
            const bool notifies = type == kBindFloat || type == kBindBool || type == kBindInt || type == kBindEnum;
            // Comes before the write, so an earlier target receives its notification before a
            // different one is changed.
            if (notifies)
                Notify(&bound);
            WriteLegacyBoundFloat(bound, value);
            // Only an activity write asks the caller to check that the component still exists.
            return type != kBindGameObjectActive;
        }
    };
}

void Animation::SampleFast()
{
    const InstanceID self = GetInstanceID();
    LegacyBlendWriter writer{LegacyTransformSystems(m_AnimatePhysics)};
    float weights[32] = {};
    bool contributes[32] = {};
    // Masks of 0 are skipped before the comparison, so the first curve that is used always
    // computes its weights.
    uint32_t lastMask = 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[i];
        const uint32_t mask = bound.activeStateMask;
        if (mask == 0)
            continue;
        // Neighbouring curves animated by the same states have the same weights, so the
        // normalization is repeated only when the mask changes.
        if (mask != lastMask)
        {
            for (int k = 0; k < m_ActiveStateCount; ++k)
                contributes[k] = (mask & (1u << k)) != 0;
            NormalizeWeights(m_ActiveStates, m_ActiveStateCount, contributes, weights);
            lastMask = mask;
        }
        const bool settled = writer.Write(bound, m_ActiveStateCount, m_ActiveStates, weights,
                                          [&](int k) { return (mask & (1u << k)) != 0 ? m_ActiveStates[k]->GetCurve(i) : nullptr; });
        // If the component is gone, its members may not be read any more, so the loop ends without
        // the final Notify.
        if (!settled && !IsAlive(self, this))
            return;
    }
    // Flushes the last target, which has no successor to trigger its notification.
    writer.Notify(nullptr);
}

void Animation::SampleGeneral()
{
    const InstanceID self = GetInstanceID();
    LegacyBlendWriter writer{LegacyTransformSystems(m_AnimatePhysics)};
    const int count = (int)m_States.size();
    LegacyScratch<float> weights((size_t)count + 1);
    LegacyScratch<bool> contributes((size_t)count + 1);
    // A copy of the state list: a write may change the component's own.
    std::vector<AnimationState*> states(m_States.begin(), m_States.end());
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[i];
        if (bound.bindType == kBindUnbound)
            continue;
        bool any = false;
        for (int k = 0; k < count; ++k)
        {
            // Activity and curves are tested anew for each bound curve, without masks, so this
            // path has no limit on the number of states.
            contributes.data[k] = LegacyStateTakesPart(*states[k], 0) && states[k]->GetCurve(i) != nullptr;
            any = any || contributes.data[k];
        }
        if (!any)
            continue;
        NormalizeWeights(states.data(), count, contributes.data, weights.data);
        const bool settled = writer.Write(bound, count, states.data(), weights.data,
                                          [&](int k) { return contributes.data[k] ? states[k]->GetCurve(i) : nullptr; });
        if (!settled && !IsAlive(self, this))
            return;
    }
    writer.Notify(nullptr);
}

// Adds to the local values the transforms hold now, so it has to run after the blended pass.
// Weights are used as they are, clamped to 0..1 and not normalized, so several additive states add
// up in full.
void Animation::SampleAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
        if (LegacyStateTakesPart(*state, 1))
            additive.push_back(state);
    if (additive.empty())
        return;
    const uint64_t systems = LegacyTransformSystems(m_AnimatePhysics);
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[i];
        const int type = LegacyBindKind(bound.bindType);
        // A range test that relies on the transform kinds being consecutive in the enum, from
        // position to Euler. Other bindings take no part in additive blending.
        if (type < kBindTransformPosition || type > kBindTransformEuler)
            continue;
        Transform& transform = *static_cast<Transform*>(bound.targetObject);
        if (type == kBindTransformPosition || type == kBindTransformScale)
        {
            Vector3f value = type == kBindTransformPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
            bool any = false;
            for (AnimationState* state : additive)
                if (const void* curve = state->GetCurve(i))
                {
                    const AnimationCurveVec3& c = *static_cast<const AnimationCurveVec3*>(curve);
                    const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
                    const Vector3f first = c.GetKeyCount() > 0 ? c.GetKey(0).value : Vector3f(0, 0, 0);
                    // Only the movement since the first key counts: a first key of 2, a current
                    // value of 5 and a weight of 0.5 add 1.5. Scale is treated the same way, as a
                    // sum and not a product.
                    value += (c.Evaluate(state->GetWrappedTime()) - first) * w;
                    any = true;
                }
            if (!any)
                continue;
            if (type == kBindTransformPosition)
                transform.SetLocalPositionAddingSystems(value, systems);
            else
                transform.SetLocalScaleAddingSystems(value, systems);
            continue;
        }
        Quaternionf q = transform.GetLocalRotation();
        bool any = false;
        for (AnimationState* state : additive)
            if (const void* curve = state->GetCurve(i))
            {
                const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
                const Quaternionf s = LegacySampleRotation(type, curve, state->GetWrappedTime());
                const Quaternionf r = LegacyFirstKeyRotation(type, curve);
                // The rotation that leads from the first key to the current sample. A negative w
                // is flipped next, so that the fade from identity takes the shorter way.
                Quaternionf d = Conjugate(r) * s;
                if (d.w < 0.0f)
                    d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
                // Blends from identity to d: a weight of 0 gives (0, 0, 0, 1) and a weight of 1
                // gives d itself. For a half turn about x, d is (1, 0, 0, 0), and at 0.5 the
                // result normalizes to a quarter turn.
                d = LegacyNormalizeOrIdentity(Quaternionf(d.x * w, d.y * w, d.z * w, w * (d.w - 1.0f) + 1.0f));
                // Multiplied on the right, so the offset acts in the transform's own rotated axes.
                // The product depends on the order, hence on how the states are sorted.
                q = q * d;
                any = true;
            }
        if (any)
            transform.SetLocalRotationAddingSystems(LegacyNormalizeOrIdentity(q), systems);
    }
}

void Animation::Sample()
{
    // Bindings whose targets fail the check are dropped before anything is read through them, and
    // the flag makes the next step build them again.
    if (!ValidateBoundTargets(m_BoundCurves))
    {
        m_BoundCurves.clear();
        m_DirtyFlags |= AnimationState::kRebind;
    }
    if (m_DirtyFlags & AnimationState::kRebind)
        RebindStates();
    if (m_DirtyFlags & AnimationState::kResort)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    const InstanceID self = GetInstanceID();
    m_Sampling = true;
    // With no active blended state neither path runs, but the additive pass below still does.
    if (!PrepareActiveStates())
        SampleGeneral();
    else if (m_ActiveStateCount != 0)
        SampleFast();
    // A write may have destroyed the component, so nothing after the blend may touch a member
    // before this check.
    if (!IsAlive(self, this))
        return;
    SampleAdditive();
    m_Sampling = false;
    // Queued once per root after all writes, not once per written curve.
    for (Transform* root : m_AnimatedRoots)
        QueueTransformChanges(*root);
    // When requested, the bound curves are dropped only here, after the loops that hold references
    // into the array have ended.
    if (m_ClearBoundCurvesAfterSample)
    {
        m_ClearBoundCurvesAfterSample = false;
        ClearBoundCurves();
    }
}

// ---- one-shot sampling ----

void SampleClipInPlace(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    const AnimationClip::Range range = clip.GetRange();
    const float t = WrapLegacyTime(time, range.start, range.stop, wrapMode);
    // An Animator has the first say; the direct writes below are used only if there is none or its
    // SampleClip returns false.
    if (Animator* animator = gameObject.QueryComponent<Animator>())
        if (animator->SampleClip(clip, t))
            return;
    if (!clip.IsLegacy())
        ErrorStringInstance("Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an Animator Component to this GameObject",
                            gameObject.GetInstanceID());
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    const InstanceID rootID = root->GetInstanceID();
    // Each write below may run code (activity, awake); the root is checked between writes.
    auto rootAlive = [&]() { return Object::IDToPointer(rootID) == root; };
    auto findTransform = [&](const core::string& path, const char* attribute, LegacyBoundCurve& bound) {
        // The hash depends on the other three values, so it is filled in after them. The key
        // borrows the path's characters, so the string must outlive the call.
        LegacyCurveBindingKey key = {path.c_str(), TypeOf<Transform>(), attribute, nullptr, 0};
        key.hash = ComputeLegacyBindingHash(key.path, key.type, key.attribute);
        return BindProperty(key, *root, bound) && bound.targetObject != nullptr && bound.targetObject->Is<Transform>();
    };
    for (size_t i = 0; rootAlive() && i < clip.GetRotationCurves().size(); ++i)
    {
        const QuaternionCurve& curve = clip.GetRotationCurves()[i];
        LegacyBoundCurve bound;
        if (!IsUsableLegacyCurve(curve.curve) || !findTransform(curve.path, "m_LocalRotation", bound))
            continue;
        // Each curve is written at full strength with no blending, so where two curves drive the
        // same property the later write stands.
        static_cast<Transform*>(bound.targetObject)->SetLocalRotation(LegacyNormalizeOrIdentity(curve.curve.Evaluate(t)));
    }
    for (size_t i = 0; rootAlive() && i < clip.GetEulerCurves().size(); ++i)
    {
        const Vector3Curve& curve = clip.GetEulerCurves()[i];
        LegacyBoundCurve bound;
        // Euler curves bind to the same attribute as quaternion curves and run after them, so they
        // win on a path that has both.
        if (!IsUsableLegacyCurve(curve.curve) || !findTransform(curve.path, "m_LocalRotation", bound))
            continue;
        // This literal is the next float above kLegacyDegToRad; exchanging one for the other
        // changes the last bits of the result.
        const Vector3f euler = curve.curve.Evaluate(t) * 0.017453294f;
        static_cast<Transform*>(bound.targetObject)->SetLocalRotation(EulerToQuaternion(euler, OrderZXY));
    }
    for (size_t i = 0; rootAlive() && i < clip.GetPositionCurves().size(); ++i)
    {
        const Vector3Curve& curve = clip.GetPositionCurves()[i];
        LegacyBoundCurve bound;
        if (!IsUsableLegacyCurve(curve.curve) || !findTransform(curve.path, "m_LocalPosition", bound))
            continue;
        static_cast<Transform*>(bound.targetObject)->SetLocalPosition(curve.curve.Evaluate(t));
    }
    for (size_t i = 0; rootAlive() && i < clip.GetScaleCurves().size(); ++i)
    {
        const Vector3Curve& curve = clip.GetScaleCurves()[i];
        LegacyBoundCurve bound;
        if (!IsUsableLegacyCurve(curve.curve) || !findTransform(curve.path, "m_LocalScale", bound))
            continue;
        static_cast<Transform*>(bound.targetObject)->SetLocalScale(curve.curve.Evaluate(t));
    }
    for (size_t i = 0; rootAlive() && i < clip.GetFloatCurves().size(); ++i)
    {
        const FloatCurve& curve = clip.GetFloatCurves()[i];
        if (!IsUsableLegacyCurve(curve.curve))
            continue;
        // Here the class, attribute and script come from the curve itself, so targets other than
        // transforms can be reached. A script ID that no longer resolves is passed as null.
        LegacyCurveBindingKey key = {curve.path.c_str(), curve.classID, curve.attribute.c_str(), Object::IDToPointer(curve.script.GetInstanceID()), 0};
        key.hash = ComputeLegacyBindingHash(key.path, key.type, key.attribute);
        LegacyBoundCurve bound;
        if (!BindProperty(key, *root, bound))
            continue;
        WriteLegacyBoundFloat(bound, curve.curve.Evaluate(t));
        // Notified after each value, without the grouping by target that LegacyBlendWriter does.
        NotifyTargetAfterWrite(bound);
    }
    if (rootAlive())
        QueueTransformChanges(*root);
}
