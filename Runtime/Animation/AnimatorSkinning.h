#pragma once

// Skin matrices from an Animator's pose, for skinned renderers of animators without a transform
// hierarchy: the bone-to-node mapping, the job record and the process-wide skinning hook the
// animation module installs at start-up.

#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Animator;
class SharedMeshData;

struct SkinMatricesJobData
{
    Animator* animator = nullptr;
    const std::uint16_t* boneNodeIndices = nullptr;
    std::int32_t rootNodeIndex = 0;
    std::int32_t boneCount = 0;
    // Holds the bind poses (one per bone); may be null.
    SharedMeshData* sharedMeshData = nullptr;
    // Set: the skin matrices are the nodes' global matrices unchanged.
    std::uint8_t absolute = 0;
    std::uint32_t poseSource = 0;
    std::uint32_t poseOption = 0;
    // Set: the callback drops one reference of the mesh data and frees the record (made with
    // NewSkinMatricesJobData).
    std::uint8_t ownsRecord = 0;
    // boneCount matrices, 16-byte aligned.
    Matrix4x4f* output = nullptr;
};

typedef void (*SkinMatricesFunc)(SkinMatricesJobData* job);

// The engine's animated-skinning hook: null until the animation module starts.
SkinMatricesFunc GetAnimatedSkinningHook();
void SetAnimatedSkinningHook(SkinMatricesFunc hook);

// Computes job->boneCount skin matrices from the animator's skeleton pose; runs on a job worker.
void SkinMatricesCallback(SkinMatricesJobData* job);

// A record the callback frees itself (ownsRecord set); null when the memory cannot be had.
SkinMatricesJobData* NewSkinMatricesJobData();

// Node index of each bone identifier in the animator's avatar skeleton (0xFFFF for the first one
// not found, where the mapping stops). False for an animator with a transform hierarchy, one
// without an avatar skeleton, or an unknown bone (logged).
bool BindSkinBonesToAvatar(Animator& animator, const std::uint32_t* boneIds, std::int32_t boneCount, std::uint16_t* nodeIndices);

// The skin matrix kernel over global node matrices: absolute, or relative to the inverse of the
// root transform (rotation rootRotation, translation rootTranslation) and then times each bind
// pose (bindPoses may be null). Indices at or past nodeCount give identity.
void ComputeSkinMatrices(const movara::math::float4x4* globalNodes, std::uint32_t nodeCount, const std::uint16_t* boneNodeIndices,
    std::int32_t boneCount, bool absolute, const movara::math::float4& rootRotation, const movara::math::float3& rootTranslation,
    const Matrix4x4f* bindPoses, Matrix4x4f* output);
