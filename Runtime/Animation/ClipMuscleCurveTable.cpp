/*
 * Builds a table of 200 curve names and an index of their CRC-32 hashes, then answers lookups from
 * hash to slot and from slot to name. The static registration runs the fill at start-up and the
 * release at shutdown. The fill writes the names block by block at the start offsets from the
 * header, then hashes the finished strings and sorts the index. Both lookups read these two
 * file-level tables without a lock, so they depend on the fill having completed.
 */
#include "Runtime/Animation/ClipMuscleCurveTable.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>

namespace
{
    // Indexed by slot. It has no elements before the fill and after the cleanup, and the name
    // lookup relies on that to detect both states.
    dynamic_array<core::string> g_ClipMuscleNames(kMemAnimation);
    // Each entry carries its slot because sorting moves it away from the position it was filled
    // at.
    ClipMuscleCurveHashEntry g_ClipMuscleHashes[kClipMuscleCurveCount];

    // Array position is the slot: the Motion names take 0-6 and the Root names 7-13, matching the
    // header's start offsets.
    const char* const kClipMuscleFixedNames[14] = {
        "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
        "RootT.x",   "RootT.y",   "RootT.z",   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w",
    };

    const char* const kClipMuscleGoalBones[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};

    // Entry i lands in slot 42 + i, so the block covers 42-96. The exact spelling feeds the hash,
    // so changing even a space makes existing bindings miss the slot.
    const char* const kClipMuscleMuscleNames[55] = {
        "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
        "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
        "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
        "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
        "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
        "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
        "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
        "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
        "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
        "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
        "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
        "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
        "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
        "Right Hand In-Out",
    };

    const char* const kClipMuscleFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    const char* const kClipMuscleFingerMuscles[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

    // Three axes for each of the 21 bones fill slots 137-199, which ends the table exactly at its
    // count of 200.
    const char* const kClipMuscleTDoFBones[21] = {
        "Spine",        "Chest",        "UpperChest",   "Neck",          "Head",        "LeftUpperLeg", "LeftLowerLeg",
        "LeftFoot",     "LeftToes",     "RightUpperLeg", "RightLowerLeg", "RightFoot",  "RightToes",    "LeftShoulder",
        "LeftUpperArm", "LeftLowerArm", "LeftHand",     "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
    };

    // Filled at engine start-up, before any clip is bound or built; filling again is harmless.
    StaticInitRegistration g_ClipMuscleCurveTableNode([](void*) { InitializeClipMuscleCurveTable(); },
                                                      [](void*) { CleanupClipMuscleCurveTable(); }, 0);

    core::string ClipMuscleJoin(const char* a, const char* b)
    {
        core::string result(a);
        result += b;
        return result;
    }
}

// Every name must be in place before the hashing loop at the end, since the hashes are taken from
// the stored strings.
void InitializeClipMuscleCurveTable()
{
    g_ClipMuscleNames.clear();
    g_ClipMuscleNames.resize(kClipMuscleCurveCount);
    for (int i = 0; i < 14; ++i)
        g_ClipMuscleNames[i] = kClipMuscleFixedNames[i];

    const char* const kPositionAxes[3] = {".x", ".y", ".z"};
    const char* const kRotationAxes[4] = {".x", ".y", ".z", ".w"};
    for (int goal = 0; goal < 4; ++goal)
    {
        const core::string position = ClipMuscleJoin(kClipMuscleGoalBones[goal], "T");
        const core::string rotation = ClipMuscleJoin(kClipMuscleGoalBones[goal], "Q");
        // Each goal takes seven slots, three for position and then four for rotation. For goal 2,
        // LeftHand, first is 14 + 7 * 2 = 28, so LeftHandT.x is slot 28 and LeftHandQ.x is slot
        // 31.
        const int first = kClipMuscleGoalStart + 7 * goal;
        for (int axis = 0; axis < 3; ++axis)
            g_ClipMuscleNames[first + axis] = ClipMuscleJoin(position.c_str(), kPositionAxes[axis]);
        for (int axis = 0; axis < 4; ++axis)
            g_ClipMuscleNames[first + 3 + axis] = ClipMuscleJoin(rotation.c_str(), kRotationAxes[axis]);
    }

    for (int muscle = 0; muscle < 55; ++muscle)
        g_ClipMuscleNames[kClipMuscleMuscleStart + muscle] = kClipMuscleMuscleNames[muscle];

    const char* const kHandPrefixes[2] = {"LeftHand.", "RightHand."};
    // A hand's block is 5 fingers by 4 muscles, with the muscle varying fastest.
    // RightHand.Middle.Spread is 117 + 4 * 2 + 1 = 126.
    const int kHandStarts[2] = {kClipMuscleLeftFingerStart, kClipMuscleRightFingerStart};
    for (int hand = 0; hand < 2; ++hand)
        for (int finger = 0; finger < 5; ++finger)
            for (int muscle = 0; muscle < 4; ++muscle)
            {
                core::string name(kHandPrefixes[hand]);
                name += kClipMuscleFingerNames[finger];
                name += ".";
                name += kClipMuscleFingerMuscles[muscle];
                g_ClipMuscleNames[kHandStarts[hand] + 4 * finger + muscle] = name;
            }

    for (int bone = 0; bone < 21; ++bone)
    {
        const core::string prefix = ClipMuscleJoin(kClipMuscleTDoFBones[bone], "TDOF");
        for (int axis = 0; axis < 3; ++axis)
            g_ClipMuscleNames[kClipMuscleTDoFStart + 3 * bone + axis] = ClipMuscleJoin(prefix.c_str(), kPositionAxes[axis]);
    }

    for (uint32_t slot = 0; slot < (uint32_t)kClipMuscleCurveCount; ++slot)
    {
        const core::string& name = g_ClipMuscleNames[slot];
        g_ClipMuscleHashes[slot].slot = slot;
        // The hash covers the characters only, without a terminating zero.
        g_ClipMuscleHashes[slot].hash = ComputeCRC32(name.data(), name.size());
    }
    // From here on, position i in the index no longer means slot i; read the entry's slot field
    // instead.
    std::sort(g_ClipMuscleHashes, g_ClipMuscleHashes + kClipMuscleCurveCount,
              [](const ClipMuscleCurveHashEntry& a, const ClipMuscleCurveHashEntry& b) { return a.hash < b.hash; });
}

void CleanupClipMuscleCurveTable()
{
    // Strings and storage both go: the array is left without a block.
    dynamic_array<core::string> released(kMemAnimation);
    // The local array takes over the block and frees it on return. The hash index is a plain
    // static array and keeps its contents.
    released.swap(g_ClipMuscleNames);
}

int32_t FindClipMuscleCurveIndex(uint32_t hash)
{
    // A linear scan of up to 200 entries, so the result does not rely on the sort order.
    for (const ClipMuscleCurveHashEntry& entry : g_ClipMuscleHashes)
        if (entry.hash == hash)
            return (int32_t)entry.slot;
    return -1;
}

const core::string& GetClipMuscleCurveName(int32_t slot)
{
    // A function-level static, so the returned reference stays valid after the call.
    static const core::string s_Empty;
    // The sign is tested before the cast, which would turn a negative slot into a huge index.
    if (slot < 0 || (size_t)slot >= g_ClipMuscleNames.size())
        return s_Empty;
    // The reference points into the table, so it must not be held across a cleanup or a refill.
    return g_ClipMuscleNames[slot];
}

const ClipMuscleCurveHashEntry* GetClipMuscleCurveHashEntries()
{
    return g_ClipMuscleHashes;
}
