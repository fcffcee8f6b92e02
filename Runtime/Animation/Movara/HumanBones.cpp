/*
 * Answers per-bone lookups from one constant table and turns a posed skeleton into mass points, a
 * root transform and limb hint points. Each position query resolves a bone to a checked node and
 * climbs the parent column until an ancestor has one, so the geometry asks what is mapped only
 * where that picks another formula. The root transform averages the mass points and takes its
 * rotation from a frame spanned by hips and shoulders. Nothing here keeps state or writes to the
 * human or the pose; results depend on the arguments alone, and the pose passed in must be global.
 */
#include "Runtime/Animation/Movara/HumanBones.h"

namespace movara
{
namespace animation
{
namespace
{
    // The position in this list is the muscle number stored in the muscle column of
    // kHumanBoneRows, so an entry moved or inserted here must be renumbered there. LeftUpperLeg
    // holds { 23, 22, 21 }, for example, and entry 23 is its twist.
    const char* const kHumanMuscleNames[kHumanMuscleCount] = {
        "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
        "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
        "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
        "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
        "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
        "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
        "Jaw Close", "Jaw Left-Right",
        "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
        "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
        "Left Toes Up-Down",
        "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
        "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
        "Right Toes Up-Down",
        "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back",
        "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up",
        "Left Hand In-Out",
        "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
        "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
        "Right Hand In-Out",
    };

    // One row per human bone. In the parent, muscle and tdof fields -1 means none, so a reader
    // must test for it before using the value as an index.
    struct HumanBoneRow
    {
        // Each parent has a lower number than its child, so a climb along this field cannot loop
        // and ends at the hips.
        std::int32_t parent;
        std::int32_t muscle[3];     // x (twist), y, z
        std::int32_t tdof;
        float rawMass;
    };

    // Rows must stay in HumanBoneId order, because the lookups index by bone number. The lower
    // legs and lower arms have no y muscle, and the shoulders, hands and feet no x muscle, so code
    // that walks the three axes must expect gaps. Eyes and jaw have a raw mass of 0.
    const HumanBoneRow kHumanBoneRows[kHumanBoneCount] = {
        { -1, { -1, -1, -1 }, -1, 12.0f },                                 // Hips
        { kBoneHips, { 23, 22, 21 }, 5, 10.0f },                           // LeftUpperLeg
        { kBoneHips, { 31, 30, 29 }, 9, 10.0f },                           // RightUpperLeg
        { kBoneLeftUpperLeg, { 25, -1, 24 }, 6, 4.0f },                   // LeftLowerLeg
        { kBoneRightUpperLeg, { 33, -1, 32 }, 10, 4.0f },                 // RightLowerLeg
        { kBoneLeftLowerLeg, { -1, 27, 26 }, 7, 0.8f },                   // LeftFoot
        { kBoneRightLowerLeg, { -1, 35, 34 }, 11, 0.8f },                 // RightFoot
        { kBoneHips, { 2, 1, 0 }, 0, 2.5f },                              // Spine
        { kBoneSpine, { 5, 4, 3 }, 1, 12.0f },                             // Chest
        { kBoneChest, { 8, 7, 6 }, 2, 12.0f },                             // UpperChest
        { kBoneUpperChest, { 11, 10, 9 }, 3, 1.0f },                      // Neck
        { kBoneNeck, { 14, 13, 12 }, 4, 4.0f },                           // Head
        { kBoneUpperChest, { -1, 38, 37 }, 13, 0.5f },                    // LeftShoulder
        { kBoneUpperChest, { -1, 47, 46 }, 17, 0.5f },                    // RightShoulder
        { kBoneLeftShoulder, { 41, 40, 39 }, 14, 2.0f },                  // LeftUpperArm
        { kBoneRightShoulder, { 50, 49, 48 }, 18, 2.0f },                 // RightUpperArm
        { kBoneLeftUpperArm, { 43, -1, 42 }, 15, 1.5f },                  // LeftLowerArm
        { kBoneRightUpperArm, { 52, -1, 51 }, 19, 1.5f },                 // RightLowerArm
        { kBoneLeftLowerArm, { -1, 45, 44 }, 16, 0.5f },                  // LeftHand
        { kBoneRightLowerArm, { -1, 54, 53 }, 20, 0.5f },                 // RightHand
        { kBoneLeftFoot, { -1, -1, 28 }, 8, 0.2f },                       // LeftToes
        { kBoneRightFoot, { -1, -1, 36 }, 12, 0.2f },                     // RightToes
        { kBoneHead, { -1, 16, 15 }, -1, 0.0f },                          // LeftEye
        { kBoneHead, { -1, 18, 17 }, -1, 0.0f },                          // RightEye
        { kBoneHead, { -1, 20, 19 }, -1, 0.0f },                          // Jaw
    };

    // The inverse of the tdof column above, and the two must change together. LeftUpperLeg has
    // tdof 5 in its row, and entry 5 here is kBoneLeftUpperLeg.
    const std::int32_t kHumanTDoFBones[kHumanTDoFCount] = {
        kBoneSpine, kBoneChest, kBoneUpperChest, kBoneNeck, kBoneHead,
        kBoneLeftUpperLeg, kBoneLeftLowerLeg, kBoneLeftFoot, kBoneLeftToes,
        kBoneRightUpperLeg, kBoneRightLowerLeg, kBoneRightFoot, kBoneRightToes,
        kBoneLeftShoulder, kBoneLeftUpperArm, kBoneLeftLowerArm, kBoneLeftHand,
        kBoneRightShoulder, kBoneRightUpperArm, kBoneRightLowerArm, kBoneRightHand,
    };

    // Deliberately the float just above sqrt(1/2), used unnormalised.
    const float kHumanGoalAxisHalf = 0.70710701f;

    // Sets w to 0, so sums, differences and scaled values built from positions keep w at 0 as
    // well.
    math::float4 HumanBonesVec(const math::float3& v) { return math::float4{ v.x, v.y, v.z, 0.0f }; }
    math::float4 HumanBonesAdd(const math::float4& a, const math::float4& b) { return math::float4{ a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w }; }
    math::float4 HumanBonesSub(const math::float4& a, const math::float4& b) { return math::float4{ a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w }; }
    math::float4 HumanBonesScale(const math::float4& a, float s) { return math::float4{ a.x * s, a.y * s, a.z * s, a.w * s }; }
    math::float4 HumanBonesCross(const math::float4& a, const math::float4& b)
    {
        return math::float4{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f };
    }

    // Length over x, y, z; a zero vector stays zero instead of becoming not-a-number.
    math::float4 HumanBonesNormalize3(const math::float4& v)
    {
        const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
        // The negated test also sends a not-a-number length to the zero branch, which a plain "<=
        // 0" would let through.
        if (!(lengthSquared > 0.0f))
            return math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
        const float scale = math::Rsqrt(lengthSquared);
        return math::float4{ v.x * scale, v.y * scale, v.z * scale, 0.0f };
    }

    // Turns a bone number into a node index that is valid for this pose. The bone is checked
    // before it indexes m_HumanBoneIndex, and the stored node is checked against the pose's count.
    // Node 60 in a pose of 50 nodes therefore gives -1, just like a bone that is not mapped.
    std::int32_t HumanBonesNode(const Human& human, const SkeletonPose& pose, std::int32_t bone)
    {
        if (bone < 0 || bone >= kHumanBoneCount)
            return -1;
        const std::int32_t node = human.m_HumanBoneIndex[bone];
        return node >= 0 && std::uint32_t(node) < pose.m_Count ? node : -1;
    }

    bool HumanBonesMapped(const Human& human, const SkeletonPose& pose, std::int32_t bone)
    {
        return HumanBonesNode(human, pose, bone) != -1;
    }

    // Climbs from the bone towards the hips and returns the translation of the first node it
    // finds. With UpperChest and Chest unmapped, a query for UpperChest tries bones 9, 8 and 7 and
    // returns the position of the spine. A number outside the table has parent -1, so the loop
    // ends after one step.
    math::float4 HumanBonesPos(const Human& human, const SkeletonPose& pose, std::int32_t bone)
    {
        for (std::int32_t at = bone; at != -1; at = HumanBoneParent(at))
        {
            const std::int32_t node = HumanBonesNode(human, pose, at);
            if (node != -1)
                return HumanBonesVec(pose.m_X[node].t);
        }
        return math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
    }

    math::float4 HumanBonesMid(const Human& human, const SkeletonPose& pose, std::int32_t a, std::int32_t b)
    {
        return HumanBonesScale(HumanBonesAdd(HumanBonesPos(human, pose, a), HumanBonesPos(human, pose, b)), 0.5f);
    }

    // The divisor stays fixed at three: an unmapped bone still counts as a full third, at the
    // position of its ancestor.
    math::float4 HumanBonesThird(const Human& human, const SkeletonPose& pose, std::int32_t a, std::int32_t b, std::int32_t c)
    {
        const math::float4 sum = HumanBonesAdd(HumanBonesAdd(HumanBonesPos(human, pose, a), HumanBonesPos(human, pose, b)), HumanBonesPos(human, pose, c));
        return HumanBonesScale(sum, 0.33333334f);
    }

    // Callers first test that the neck and both shoulders are mapped. Otherwise the fallback in
    // HumanBonesPos would repeat a torso position and pull the mean towards it.
    math::float4 HumanBonesQuarter(const Human& human, const SkeletonPose& pose, std::int32_t a)
    {
        const math::float4 sum = HumanBonesAdd(HumanBonesAdd(HumanBonesPos(human, pose, a), HumanBonesPos(human, pose, kBoneNeck)),
            HumanBonesAdd(HumanBonesPos(human, pose, kBoneLeftShoulder), HumanBonesPos(human, pose, kBoneRightShoulder)));
        return HumanBonesScale(sum, 0.25f);
    }

    bool HumanBonesHasNeckAndShoulders(const Human& human, const SkeletonPose& pose)
    {
        return HumanBonesMapped(human, pose, kBoneNeck) && HumanBonesMapped(human, pose, kBoneLeftShoulder) && HumanBonesMapped(human, pose, kBoneRightShoulder);
    }
} // namespace

    // The columns run end, top, middle, which is not the order down the limb. The rows must match
    // the kHumanGoal constants: index 2 is the left hand, with the upper arm as top and the lower
    // arm as middle.
    const HumanGoalChain kHumanGoalChains[kHumanGoalCount] = {
        { kBoneLeftFoot, kBoneLeftUpperLeg, kBoneLeftLowerLeg },
        { kBoneRightFoot, kBoneRightUpperLeg, kBoneRightLowerLeg },
        { kBoneLeftHand, kBoneLeftUpperArm, kBoneLeftLowerArm },
        { kBoneRightHand, kBoneRightUpperArm, kBoneRightLowerArm },
    };

    const char* HumanMuscleName(std::uint32_t muscle) { return kHumanMuscleNames[muscle]; }

    std::int32_t HumanTDoFBone(std::int32_t tdof)
    {
        // The unsigned cast folds both bounds into one test: -1 becomes 4294967295, which is not
        // below 21.
        return std::uint32_t(tdof) < std::uint32_t(kHumanTDoFCount) ? kHumanTDoFBones[tdof] : -1;
    }

    std::int32_t HumanBoneParent(std::int32_t bone)
    {
        // Giving -1 for a bad index, as for the hips, is what lets the climb in HumanBonesPos stop
        // without a range check of its own.
        return bone >= 0 && bone < kHumanBoneCount ? kHumanBoneRows[bone].parent : -1;
    }

    std::int32_t HumanBoneMuscle(std::int32_t bone, std::int32_t axis)
    {
        if (bone < 0 || bone >= kHumanBoneCount || axis < 0 || axis > 2)
            return -1;
        return kHumanBoneRows[bone].muscle[axis];
    }

    float HumanBoneRawMass(std::int32_t bone)
    {
        return bone >= 0 && bone < kHumanBoneCount ? kHumanBoneRows[bone].rawMass : 0.0f;
    }

    std::int32_t HumanBoneTDoF(std::int32_t bone)
    {
        return bone >= 0 && bone < kHumanBoneCount ? kHumanBoneRows[bone].tdof : -1;
    }

    // Picks the point at which a bone's mass is taken to act: the middle of a limb segment, a mean
    // of joints for the parts of the torso, or the bone's own position. The torso formulas depend
    // on which bones are mapped, so two skeletons in the same stance can give different points.
    math::float4 HumanBoneMassPoint(const Human& human, const SkeletonPose& pose, std::int32_t bone)
    {
        switch (bone)
        {
            case kBoneHips:
                // The hips' own position is not in the mean. It comes in only when an upper leg or
                // the spine is unmapped and falls back to it.
                return HumanBonesThird(human, pose, kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneSpine);
            case kBoneLeftUpperLeg:
            case kBoneRightUpperLeg:
            case kBoneLeftLowerLeg:
            case kBoneRightLowerLeg:
            case kBoneLeftShoulder:
            case kBoneRightShoulder:
            case kBoneLeftUpperArm:
            case kBoneRightUpperArm:
            case kBoneLeftLowerArm:
            case kBoneRightLowerArm:
            {
                // Each of these segments ends at the bone its child in the chain starts.
                std::int32_t child = -1;
                switch (bone)
                {
                    case kBoneLeftUpperLeg: child = kBoneLeftLowerLeg; break;
                    case kBoneRightUpperLeg: child = kBoneRightLowerLeg; break;
                    case kBoneLeftLowerLeg: child = kBoneLeftFoot; break;
                    case kBoneRightLowerLeg: child = kBoneRightFoot; break;
                    case kBoneLeftShoulder: child = kBoneLeftUpperArm; break;
                    case kBoneRightShoulder: child = kBoneRightUpperArm; break;
                    case kBoneLeftUpperArm: child = kBoneLeftLowerArm; break;
                    case kBoneRightUpperArm: child = kBoneRightLowerArm; break;
                    case kBoneLeftLowerArm: child = kBoneLeftHand; break;
                    // Only kBoneRightLowerArm can get here, because the outer labels admit just
                    // the nine bones listed above and this one.
                    default: child = kBoneRightHand; break;
                }
                // If the child is unmapped, its position falls back to this bone, so both ends
                // coincide and the mass sits at the bone itself.
                return HumanBonesMid(human, pose, bone, child);
            }
            case kBoneSpine:
                // The chest needs this explicit test. HumanBonesPos would return the spine for an
                // unmapped chest, and the midpoint would collapse onto the spine.
                if (HumanBonesMapped(human, pose, kBoneChest))
                    return HumanBonesMid(human, pose, kBoneSpine, kBoneChest);
                // The weights 0.1, 0.45 and 0.45 add up to 1 and place the point near the upper
                // arms. With the spine at height 1.0 and both upper arms at 1.4, the result is 0.1
                // + 0.45 * 2.8 = 1.36.
                return HumanBonesAdd(HumanBonesScale(HumanBonesPos(human, pose, kBoneSpine), 0.1f),
                    HumanBonesScale(HumanBonesAdd(HumanBonesPos(human, pose, kBoneLeftUpperArm), HumanBonesPos(human, pose, kBoneRightUpperArm)), 0.45f));
            case kBoneChest:
                if (HumanBonesMapped(human, pose, kBoneUpperChest))
                    return HumanBonesMid(human, pose, kBoneChest, kBoneUpperChest);
                // Reached only without an upper chest. The mean of four is preferred; if the neck
                // or either shoulder is missing, the chest and the two upper arms are averaged
                // instead.
                if (HumanBonesHasNeckAndShoulders(human, pose))
                    return HumanBonesQuarter(human, pose, kBoneChest);
                return HumanBonesThird(human, pose, kBoneChest, kBoneLeftUpperArm, kBoneRightUpperArm);
            case kBoneUpperChest:
                if (HumanBonesHasNeckAndShoulders(human, pose))
                    return HumanBonesQuarter(human, pose, kBoneUpperChest);
                return HumanBonesThird(human, pose, kBoneUpperChest, kBoneLeftUpperArm, kBoneRightUpperArm);
            case kBoneNeck:
                return HumanBonesMid(human, pose, kBoneNeck, kBoneHead);
            default:
                // Feet, hands, head, toes, eyes and jaw carry their mass at their own position.
                // The range test gives a bad number the origin.
                return bone >= 0 && bone < kHumanBoneCount ? HumanBonesPos(human, pose, bone) : math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
        }
    }

    // Weighs each mass point by m_HumanBoneMass and divides by the sum, so only the ratios of the
    // masses matter. Masses 12 and 4 at heights 1 and 2 give (12 + 8) / 16 = 1.25, and masses 3
    // and 1 give the same.
    math::xform HumanComputeRootX(const Human& human, const SkeletonPose& pose)
    {
        float massSum = 0.0f;
        math::float4 sum = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            // Looks only at the sign of the index. A bone whose node lies beyond the pose
            // therefore still adds its mass, at whatever point HumanBoneMassPoint finds through
            // the fallback.
            if (human.m_HumanBoneIndex[bone] < 0)
                continue;
            const float mass = human.m_HumanBoneMass[bone];
            massSum += mass;
            sum = HumanBonesAdd(sum, HumanBonesScale(HumanBoneMassPoint(human, pose, bone), mass));
        }
        math::xform root = math::IdentityXform();
        // No mass to weigh by: the centre stays at the origin rather than dividing by zero.
        if (massSum != 0.0f && std::isfinite(massSum))
        {
            const float inverse = 1.0f / massSum;
            root.t = math::float3{ sum.x * inverse, sum.y * inverse, sum.z * inverse, sum.w * inverse };
        }
        root.q = HumanComputeTorsoOrientation(human, pose);
        return root;
    }

    // Spans a frame from the upper legs and upper arms alone, so bending the spine, neck or head
    // has no direct effect beyond moving those four joints. The result is expressed relative to
    // m_RootX.q.
    math::float4 HumanComputeTorsoOrientation(const Human& human, const SkeletonPose& pose)
    {
        const math::float4 leftLeg = HumanBonesPos(human, pose, kBoneLeftUpperLeg);
        const math::float4 rightLeg = HumanBonesPos(human, pose, kBoneRightUpperLeg);
        const math::float4 leftArm = HumanBonesPos(human, pose, kBoneLeftUpperArm);
        const math::float4 rightArm = HumanBonesPos(human, pose, kBoneRightUpperArm);
        const math::float4 hip = HumanBonesScale(HumanBonesAdd(leftLeg, rightLeg), 0.5f);
        const math::float4 shoulder = HumanBonesScale(HumanBonesAdd(leftArm, rightArm), 0.5f);
        const math::float4 up = HumanBonesNormalize3(HumanBonesSub(shoulder, hip));
        // The left-to-right spans of legs and arms are added before normalising, so the wider pair
        // counts for more. When the shoulders twist against the hips, the direction comes out
        // between the two.
        const math::float4 right = HumanBonesNormalize3(HumanBonesAdd(HumanBonesSub(rightLeg, leftLeg), HumanBonesSub(rightArm, leftArm)));
        // The frame keeps up as its primary axis and must be orthonormal: with forward left at the
        // length sin(angle between right and up), the matrix-to-quaternion step no longer follows a
        // rotation of the whole figure once hips-to-shoulders and left-to-right are not square.
        const math::float4 forward = HumanBonesNormalize3(HumanBonesCross(right, up));
        // With up and forward of unit length and perpendicular, this needs no normalising. For
        // right along x and up along y, forward is x cross y = z and side is y cross z = x.
        const math::float4 side = HumanBonesCross(up, forward);

        // The axes are the columns of the matrix: m10 is row 1 of column 0, the y part of side.
        const float m00 = side.x, m10 = side.y, m20 = side.z;
        const float m01 = up.x, m11 = up.y, m21 = up.z;
        const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
        math::float4 q;
        // The signs select the branch whose diagonal sum is at least 1, which keeps the quaternion
        // well away from zero length before it is normalised. Axes aligned with the world give {
        // 0, 0, 0, 4 }, the identity. A half turn about y has the diagonal -1, 1, -1 and gives {
        // 0, 4, 0, 0 }. If all axes are zero, the first branch still yields { 0, 0, 0, 1 }.
        if (m00 >= 0.0f)
        {
            if (m11 + m22 >= 0.0f)
                q = math::float4{ m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22 };
            else
                q = math::float4{ 1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12 };
        }
        else
        {
            if (m11 - m22 >= 0.0f)
                q = math::float4{ m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20 };
            else
                q = math::float4{ m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01 };
        }
        q = math::QuatNormalize(q);
        // Leaves the turn that leads from m_RootX.q to the measured frame, so a pose whose frame
        // equals m_RootX.q gives the identity. While m_RootX.q is itself the identity, the
        // measured frame comes back as it is.
        return math::QuatNormalize(math::QuatMul(q, math::QuatConj(human.m_RootX.q)));
    }

    math::float4 HumanGoalAxisRotation(std::int32_t goal)
    {
        switch (goal)
        {
            case kHumanGoalLeftFoot:
            case kHumanGoalRightFoot:
                return math::float4{ 0.5f, -0.5f, 0.5f, 0.5f };
            case kHumanGoalLeftHand:
                return math::float4{ kHumanGoalAxisHalf, 0.0f, kHumanGoalAxisHalf, 0.0f };
            case kHumanGoalRightHand:
                return math::float4{ 0.0f, kHumanGoalAxisHalf, 0.0f, kHumanGoalAxisHalf };
            default:
                return math::QuatIdentity();
        }
    }

    math::float4 HumanComputeGoalHint(const Human& human, const SkeletonPose& pose, std::int32_t goal)
    {
        if (goal < 0 || goal >= kHumanGoalCount)
            return math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
        const HumanGoalChain& chain = kHumanGoalChains[goal];
        const math::float4 knee = HumanBonesPos(human, pose, chain.m_Middle);
        // For a hand goal the middle bone is the lower arm, so "knee" holds the elbow here and
        // needs no offset.
        if (goal == kHumanGoalLeftHand || goal == kHumanGoalRightHand)
            return knee;

        // Stays the identity when the foot is unmapped, and the offset below then runs along the
        // global y axis.
        math::float4 rotation = math::QuatIdentity();
        const std::int32_t node = HumanBonesNode(human, pose, chain.m_End);
        if (node != -1)
        {
            math::float4 postQ = math::QuatIdentity();
            const Skeleton* skeleton = human.m_Skeleton.Get();
            if (skeleton != nullptr && std::uint32_t(node) < skeleton->m_Count)
            {
                // A node without a valid axes entry keeps the identity as its post-rotation, so
                // its plain global rotation is used.
                const std::int32_t axes = skeleton->m_Node[node].m_AxesId;
                if (axes >= 0 && std::uint32_t(axes) < skeleton->m_AxesCount)
                    postQ = skeleton->m_AxesArray[axes].m_PostQ;
            }
            rotation = math::QuatNormalize(math::QuatMul(pose.m_X[node].q, postQ));
        }
        const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
        // The image of the y axis under the rotation, that is the second column of its matrix. The
        // short form of the middle term holds only for a unit quaternion, hence the normalising
        // above. The identity gives 2 * (1 - 0.5) = 1 for y.
        const math::float4 up = { 2.0f * (x * y - z * w), 2.0f * (y * y + w * w - 0.5f), 2.0f * (y * z + x * w), 0.0f };
        // With m_Scale 1, a knee at { 0, 0.5, 0 } and up along y, the hint is { 0, 0.25, 0 }.
        return HumanBonesSub(knee, HumanBonesScale(up, 0.25f * human.m_Scale));
    }
} // namespace animation
} // namespace movara
