/*
 * Turns a posed skeleton towards a look-at target, then pulls hands and feet to their goals,
 * editing the local and global poses in step. Each look-at turn changes one bone's global rotation
 * and derives its local one, which leaves the globals below it out of date, so a chain is
 * refreshed before a lower bone is read. Work runs from trunk to neck, head and eyes, then to limb
 * positions and hints, and last to end rotations. Both poses must agree on entry, because the
 * first look-at step reads the head's global transform as it stands.
 */
#include "Runtime/Animation/Movara/HumanIK.h"

#include "Runtime/Animation/Movara/HumanTwist.h"
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    math::float4 IKVec(const math::float3& v) { return math::float4{ v.x, v.y, v.z, 0.0f }; }
    math::float4 IKSub(const math::float4& a, const math::float4& b) { return math::float4{ a.x - b.x, a.y - b.y, a.z - b.z, 0.0f }; }
    math::float4 IKAdd(const math::float4& a, const math::float4& b) { return math::float4{ a.x + b.x, a.y + b.y, a.z + b.z, 0.0f }; }
    math::float4 IKScale(const math::float4& a, float s) { return math::float4{ a.x * s, a.y * s, a.z * s, 0.0f }; }
    float IKDot3(const math::float4& a, const math::float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    float IKLength(const math::float4& v)
    {
        const float squared = IKDot3(v, v);
        // The squared length times its reciprocal square root is the length: { 3, 4, 0 } gives 25
        // * 0.2 = 5. The test keeps a zero vector away from Rsqrt.
        return squared > 0.0f ? squared * math::Rsqrt(squared) : 0.0f;
    }
    math::float4 IKCross(const math::float4& a, const math::float4& b)
    {
        return math::float4{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f };
    }
    // rot(q, v) as written, for quaternions that need not be unit.
    math::float4 IKRotate(const math::float4& q, const math::float4& v)
    {
        const math::float3 r = math::QuatMulVec(q, math::MakeFloat3(v.x, v.y, v.z));
        return math::float4{ r.x, r.y, r.z, 0.0f };
    }
    float IKClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

    // Zero or opposite directions give no turn.
    math::float4 IKArc(const math::float4& from, const math::float4& to)
    {
        // Builds the half-angle quaternion from the cross product and the dot product plus the
        // product of both lengths, so the inputs need not be unit. From { 1, 0, 0 } to { 0, 2, 0 }
        // it makes { 0, 0, 2, 2 }, a quarter turn about z once normalised.
        const math::float4 axis = IKCross(from, to);
        const float product = IKDot3(from, from) * IKDot3(to, to);
        const float root = product > 0.0f ? product * math::Rsqrt(product) : 0.0f;
        return math::QuatNormalize(math::float4{ axis.x, axis.y, axis.z, IKDot3(from, to) + root });
    }

    // Holds references, so const on the methods does not protect the poses: Update and Turn write
    // to them. PostQ, Frame, Position and Turn index with the node unchecked, so a result of Node
    // must be compared with -1 first.
    struct IKContext
    {
        const Human& human;
        const Skeleton& skeleton;
        SkeletonPose& local;
        SkeletonPose& global;

        std::int32_t Node(std::int32_t bone) const
        {
            if (bone < 0 || bone >= kHumanBoneCount)
                return -1;
            const std::int32_t node = human.m_HumanBoneIndex[bone];
            // Checked against the skeleton and both poses, so one accepted node can index all
            // three.
            return node >= 0 && std::uint32_t(node) < skeleton.m_Count && std::uint32_t(node) < local.m_Count && std::uint32_t(node) < global.m_Count ? node : -1;
        }
        bool Mapped(std::int32_t bone) const { return Node(bone) != -1; }
        math::float4 PostQ(std::int32_t node) const
        {
            const std::int32_t axes = skeleton.m_Node[node].m_AxesId;
            return axes >= 0 && std::uint32_t(axes) < skeleton.m_AxesCount ? skeleton.m_AxesArray[axes].m_PostQ : math::QuatIdentity();
        }
        // The post-rotation goes on the right. The goal rotation step relies on this order when it
        // removes it again with the conjugate.
        math::float4 Frame(std::int32_t node) const { return math::QuatNormalize(math::QuatMul(global.m_X[node].q, PostQ(node))); }
        math::float4 Position(std::int32_t node) const { return IKVec(global.m_X[node].t); }
        // Globals from one bone down to another.
        void Update(std::int32_t topBone, std::int32_t bone) const
        {
            const std::int32_t top = Node(topBone), node = Node(bone);
            if (top != -1 && node != -1)
                SkeletonPoseComputeGlobalChain(skeleton, local, global, node, top);
        }
        // The world rotation applied to a bone, its local rotation recomputed from the globals.
        void Turn(std::int32_t node, const math::float4& delta) const
        {
            global.m_X[node].q = math::QuatNormalize(math::QuatMul(delta, global.m_X[node].q));
            // Here the global pose is the source and the local pose the destination, the reverse
            // of Update. Only this node is brought into step; bones below it keep their old
            // globals until Update runs.
            SkeletonPoseComputeLocalChain(skeleton, global, local, node, node);
        }
        // The head position, moved to between the eyes when both are mapped.
        math::float4 EyePoint() const
        {
            // The head must be mapped, since -1 is not tested here; both callers rule it out
            // first.
            const std::int32_t head = Node(kBoneHead);
            math::float4 eye = Position(head);
            const std::int32_t left = Node(kBoneLeftEye), right = Node(kBoneRightEye);
            const SkeletonPose* reference = human.m_SkeletonPose.Get();
            if (left != -1 && right != -1 && reference != nullptr && std::uint32_t(left) < reference->m_Count && std::uint32_t(right) < reference->m_Count)
            {
                // The eyes' reference translations serve as offsets in the head's space. Scaled
                // and rotated by the head's global transform, their midpoint follows the head as
                // it turns.
                const math::float3 mid = (reference->m_X[left].t + reference->m_X[right].t) * 0.5f;
                eye = IKAdd(eye, IKVec(math::QuatMulVec(global.m_X[head].q, global.m_X[head].s * mid)));
            }
            return eye;
        }
        void LookAt(std::int32_t bone, const math::float4& origin, const math::float4& frame, const math::float4& axis, const math::float4& target, float weight) const
        {
            const std::int32_t node = Node(bone);
            if (node == -1)
                return;
            Turn(node, HumanLookAtDelta(global.m_X[node], origin, frame, axis, target, math::float4{ weight, weight, weight, weight }));
        }
    };

    // HumanLookAtDelta subtracts the rotated axis, so the look direction is the negative of these:
    // -y of the frame for the head, +x for an eye.
    const math::float4 kIKHeadAxis = { 0.0f, 1.0f, 0.0f, 0.0f };
    const math::float4 kIKEyeAxis = { -1.0f, 0.0f, 0.0f, 0.0f };
} // namespace

    math::float4 HumanLookAtDelta(const math::xform& bone, const math::float4& origin, const math::float4& frame, const math::float4& axis,
        const math::float4& target, const math::float4& weight)
    {
        const float length = IKLength(IKSub(target, origin));
        // The point now looked at, placed at the target's distance from the origin. The turn is
        // then measured from the bone's own position, which may be far from the origin, as when
        // the spine turns to aim the head.
        const math::float4 looked = IKSub(origin, IKRotate(frame, IKScale(axis, length)));
        const math::float4 a = IKSub(target, IKVec(bone.t));
        const math::float4 b = IKSub(looked, IKVec(bone.t));
        const math::float4 arc = IKArc(b, a);
        const float w = weight.x;
        // Scaling x, y and z but not w shortens the turn: weight 0 gives no turn and 1 the full
        // arc. Between them the angle is not linear; half weight on a 90 degree arc turns about 53
        // degrees.
        return math::QuatNormalize(math::float4{ w * arc.x, w * arc.y, w * arc.z, arc.w });
    }

    math::float4 HumanClampLookAtTarget(const Human& human, const SkeletonPose& globalPose, const math::float4& target, float clampWeight)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        // The negated test also returns the target unchanged for a not-a-number weight.
        if (skeleton == nullptr || !(clampWeight > 0.0f))
            return target;
        // The context only reads the pose here.
        SkeletonPose& global = const_cast<SkeletonPose&>(globalPose);
        const IKContext context{ human, *skeleton, global, global };
        const std::int32_t head = context.Node(kBoneHead);
        if (head == -1)
            return target;
        const float clamp = IKClamp01(clampWeight);
        const math::float4 eye = context.EyePoint();
        const math::float4 toTarget = IKSub(target, eye);
        const float length = IKLength(toTarget);
        const math::float4 look = IKRotate(context.Frame(head), math::float4{ 0.0f, -length, 0.0f, 0.0f });
        math::float4 arc = IKArc(look, toTarget);
        // The cosine of half the largest allowed turn, comparable with the w of a unit quaternion.
        // Clamp 0.5 gives 45 degrees and 0.7071, so a turn of up to 90 degrees passes.
        const float cosine = std::cos((1.0f - clamp) * 180.0f * 0.0174532924f * 0.5f);
        // Both signs stand for the same rotation. Choosing w >= 0 also means that cosine is
        // positive whenever the test below succeeds, so the division by it is defined.
        const math::float4 a = arc.w < 0.0f ? math::float4{ -arc.x, -arc.y, -arc.z, -arc.w } : arc;
        if (cosine > a.w)
        {
            // Outside the cone: pulled back onto its edge (exactly onto the look line at clamp 1).
            const float k = (cosine - a.w) / cosine;
            arc = math::float4{ a.x * (1.0f - k), a.y * (1.0f - k), a.z * (1.0f - k), cosine + (1.0f - cosine) * k };
        }
        return IKAdd(eye, IKRotate(arc, look));
    }

    void HumanSolveIK(const Human& human, const HumanPose& work, SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        if (skeleton == nullptr)
            return;
        const IKContext c{ human, *skeleton, localPose, globalPose };
        // x limits the look-at turn, y drives the torso, z the head and neck, and w the eyes.
        const math::float4 weights = { IKClamp01(work.m_LookAtWeight.x), IKClamp01(work.m_LookAtWeight.y), IKClamp01(work.m_LookAtWeight.z), IKClamp01(work.m_LookAtWeight.w) };
        const std::int32_t head = c.Node(kBoneHead);

        if (head != -1 && (weights.y > 0.0f || weights.z > 0.0f || weights.w > 0.0f))
        {
            // Computed once before any bone turns, so the limit is measured from the head as it
            // was on entry and all bones aim at the same point.
            const math::float4 target = HumanClampLookAtTarget(human, globalPose, IKVec(work.m_LookAtPosition), weights.x);
            const bool chest = c.Mapped(kBoneChest);
            const bool upperChest = chest && c.Mapped(kBoneUpperChest);
            const bool eyes = c.Mapped(kBoneLeftEye) && c.Mapped(kBoneRightEye);

            const float torso = weights.y;
            if (torso > 0.0f)
            {
                // Each torso bone corrects what the bones before it left over. With torso weight 1
                // and all three mapped, spine and chest each take half weight and the upper chest
                // takes full weight; the last mapped one always gets the undivided weight.
                c.LookAt(kBoneSpine, c.Position(head), c.Frame(head), kIKHeadAxis, target, chest ? 0.5f * torso : torso);
                if (chest)
                {
                    // Without this refresh the chest would be aimed from the head's position and
                    // frame before the spine turned, and the same correction would be applied
                    // twice.
                    c.Update(kBoneSpine, kBoneHead);
                    c.LookAt(kBoneChest, c.Position(head), c.Frame(head), kIKHeadAxis, target, upperChest ? 0.5f * torso : torso);
                }
                if (upperChest)
                {
                    c.Update(kBoneChest, kBoneHead);
                    c.LookAt(kBoneUpperChest, c.Position(head), c.Frame(head), kIKHeadAxis, target, torso);
                }
            }

            const float headWeight = weights.z;
            if (headWeight > 0.0f)
            {
                // Carries the last torso turn up to the head, whose globals are still those from
                // before it.
                c.Update(kBoneSpine, kBoneHead);
                if (c.Mapped(kBoneNeck))
                {
                    c.LookAt(kBoneNeck, eyes ? c.EyePoint() : c.Position(head), c.Frame(head), kIKHeadAxis, target, 0.5f * headWeight);
                    // The head follows the neck before it turns itself.
                    c.Update(kBoneNeck, kBoneHead);
                }
                for (int iteration = 0; iteration < 3; ++iteration)
                {
                    // Frame and eye point are read afresh in each pass, since the eye point moves
                    // with the head. The weight is squared and applies to what remains: head
                    // weight 0.5 turns by a quarter of the remainder per pass.
                    c.LookAt(kBoneHead, eyes ? c.EyePoint() : c.Position(head), c.Frame(head), kIKHeadAxis, target, headWeight * headWeight);
                    SkeletonPoseComputeGlobalChain(*skeleton, localPose, globalPose, head, head);
                }
            }

            const float eyeWeight = weights.w;
            if (eyeWeight > 0.0f)
            {
                for (std::int32_t eye : { std::int32_t(kBoneLeftEye), std::int32_t(kBoneRightEye) })
                {
                    const std::int32_t node = c.Node(eye);
                    if (node == -1)
                        continue;
                    // The head has turned since the eye's globals were computed, so they are
                    // rebuilt before the eye is aimed from its own position.
                    c.Update(kBoneSpine, eye);
                    c.LookAt(eye, c.Position(node), c.Frame(node), kIKEyeAxis, target, eyeWeight);
                }
            }
        }

        for (std::int32_t g = 0; g < kHumanGoalCount; ++g)
        {
            const HumanGoal& goal = work.m_GoalArray[g];
            const HumanGoalChain& chain = kHumanGoalChains[g];
            const std::int32_t top = c.Node(chain.m_Top), middle = c.Node(chain.m_Middle), end = c.Node(chain.m_End);
            // Position and hint need the whole limb, so one missing joint skips the goal in this
            // loop. The rotation loop below asks only for the end bone.
            if (top == -1 || middle == -1 || end == -1)
                continue;
            if (goal.m_WeightT > 0.0f)
            {
                // Turns of the torso have moved the arms, so the chain is refreshed from the hips
                // before the end position is read.
                c.Update(kBoneHips, chain.m_End);
                const float w = IKClamp01(goal.m_WeightT);
                const math::float4 p = c.Position(end);
                const math::float4 position = IKVec(goal.m_X.t);
                // The stretch step gets a target already blended by w, while the two-bone step
                // gets the full position and w as a separate argument. Blending both ways in one
                // call would apply the weight twice.
                const math::float4 target = IKAdd(p, IKScale(IKSub(position, p), w));
                const float stretch = w * (g < 2 ? human.m_LegStretch : human.m_ArmStretch);
                SkeletonStretchLimb(*skeleton, top, middle, end, target, stretch, localPose, globalPose);
                c.Update(chain.m_Top, chain.m_End);
                SkeletonSolveTwoBone(*skeleton, top, middle, end, position, localPose, globalPose, w);
            }
            if (goal.m_HintWeightT > 0.0f)
            {
                c.Update(chain.m_Top, chain.m_End);
                SkeletonSolveHint(*skeleton, top, middle, end, IKVec(goal.m_HintT), localPose, globalPose, IKClamp01(goal.m_HintWeightT), 0.05f);
            }
        }

        // Rotations come last, because solving a limb also changes the global rotation of its end
        // bone.
        for (std::int32_t g = 0; g < kHumanGoalCount; ++g)
        {
            const HumanGoal& goal = work.m_GoalArray[g];
            const std::int32_t end = c.Node(kHumanGoalChains[g].m_End);
            if (!(goal.m_WeightR > 0.0f) || end == -1)
                continue;
            c.Update(kBoneHips, kHumanGoalChains[g].m_End);
            const math::float4 postQ = c.PostQ(end);
            const math::float4 current = c.Frame(end);
            math::float4 wanted = goal.m_X.q;
            // Opposite signs mean the same rotation, but blending towards the far one would take
            // the long way round.
            if (math::Dot(wanted, current) < 0.0f)
                wanted = math::float4{ -wanted.x, -wanted.y, -wanted.z, -wanted.w };
            const float w = IKClamp01(goal.m_WeightR);
            const math::float4 q = math::QuatNormalize(math::float4{ current.x + w * (wanted.x - current.x), current.y + w * (wanted.y - current.y),
                current.z + w * (wanted.z - current.z), current.w + w * (wanted.w - current.w) });
            // The goal is blended in the axes frame, while the function called takes a node
            // rotation. Since the frame is node rotation times postQ, the conjugate on the right
            // takes postQ off again.
            HumanGoalEndRotation(human, math::QuatNormalize(math::QuatMul(q, math::QuatConj(postQ))), g, localPose, globalPose, scratchPose);
        }
    }
} // namespace animation
} // namespace movara
