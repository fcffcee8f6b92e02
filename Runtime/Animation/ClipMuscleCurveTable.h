#pragma once

// The 200 float curves a humanoid clip binds to the Animator under fixed attribute names (root
// motion, root, IK goals, muscles, finger muscles, translation degrees of freedom), in the slot
// order of a clip muscle constant's index array, and the lookup from a binding's attribute hash
// (CRC-32 of the name) to its slot. Built by the animation module's start-up, read-only after.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

enum
{
    kClipMuscleCurveCount = 200,
    kClipMuscleMotionStart = 0,
    kClipMuscleRootStart = 7,
    kClipMuscleGoalStart = 14,
    kClipMuscleMuscleStart = 42,
    kClipMuscleLeftFingerStart = 97,
    kClipMuscleRightFingerStart = 117,
    kClipMuscleTDoFStart = 137,
};

struct ClipMuscleCurveHashEntry
{
    uint32_t slot;
    uint32_t hash;
};

void InitializeClipMuscleCurveTable();
void CleanupClipMuscleCurveTable();
// The slot whose name has this CRC-32, or -1.
int32_t FindClipMuscleCurveIndex(uint32_t hash);
// The name of a slot ("" for a slot outside 0-199 or before start-up).
const core::string& GetClipMuscleCurveName(int32_t slot);
// The hash index, sorted by hash (200 entries).
const ClipMuscleCurveHashEntry* GetClipMuscleCurveHashEntries();
