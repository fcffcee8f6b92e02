#pragma once

// Evaluation of constraint records: each record names a constrained transform and its weighted
// sources, and the evaluation turns it into local position, rotation and scale values plus a flag
// word of what it drives. It reads transform stores and never writes them, so that many records
// can be evaluated on job threads at once; the caller writes the results back.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdint>

enum ConstraintJobKind : int32_t
{
    kConstraintJobPosition = 1,
    kConstraintJobRotation = 2,
    kConstraintJobScale = 3,
    kConstraintJobParent = 4,
    // Aim and look-at constraints both evaluate as this kind.
    kConstraintJobAim = 6
};

// Flag bits of a record's output.
enum ConstraintOutputFlags : int32_t
{
    kConstraintDrivesPosition = 1,
    kConstraintDrivesRotation = 2,
    kConstraintDrivesScale = 4
};

// One evaluated constraint. Rotations are Euler angles in degrees (rotation order 4); axis masks
// use bit 0 for x, 1 for y, 2 for z. Fields a kind does not use stay neutral.
struct ConstraintJobRecord
{
    ConstraintJobRecord();

    int32_t kind;
    Vector3f restTranslation;
    Vector3f restRotation;
    Vector3f restScale;
    Vector3f offsetTranslation;
    Vector3f offsetRotation;
    Vector3f offsetScale;
    float weight;
    int32_t translationAxes;
    int32_t rotationAxes;
    int32_t scaleAxes;
    Vector3f aimAxis;
    Vector3f upAxis;
    Vector3f worldUpVector;
    // Null hierarchy when there is none.
    TransformAccess worldUpObject;
    int32_t worldUpMode;
    dynamic_array<TransformAccess> sources;
    dynamic_array<float> sourceWeights;
    dynamic_array<Vector3f> sourceTranslationOffsets;
    dynamic_array<Vector3f> sourceRotationOffsets;
    TransformAccess constrained;
};

// What one job run shares: the ranges (one job call each), the records and their outputs.
// Outputs start at position 0, identity rotation, scale 1; flags at 0.
struct ConstraintJobData
{
    JobRange ranges[kMaxJobRanges];
    int rangeCount;
    const ConstraintJobRecord* records;
    TransformTRS* outputs;
    int32_t* flags;
};

// Job function: evaluates the records of ranges[rangeIndex] in order.
void EvaluateConstraintJob(void* jobData, unsigned rangeIndex);
// One record; out and flags are its output slots (flags are or-ed in).
void EvaluateConstraintRecord(const ConstraintJobRecord& record, TransformTRS& out, int32_t& flags);

// Shortest-arc rotation turning the direction of from into that of to; the identity when either
// is of zero length.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
// Degrees, rotation order 4 (qy qx qz).
Quaternionf ConstraintEulerDegreesToQuaternion(const Vector3f& degrees);

// World values of a slot computed by walking the parent slots.
Vector3f ConstraintWorldPosition(const TransformHierarchy& hierarchy, uint32_t index);
// Mirrored by negative ancestor scales.
Quaternionf ConstraintWorldRotation(const TransformHierarchy& hierarchy, uint32_t index);
// The slot's scale along its own world axes.
Vector3f ConstraintWorldScale(const TransformHierarchy& hierarchy, uint32_t index);
// A world rotation expressed relative to the slot's world rotation.
Quaternionf InverseTransformRotation(const TransformHierarchy& hierarchy, uint32_t index, const Quaternionf& q);
// v divided component-wise by the local scales of the slot and all its ancestors; a scale
// component of magnitude below 1e-9 contributes 0.
Vector3f InverseParentScale(const TransformHierarchy& hierarchy, uint32_t index, const Vector3f& v);
