#pragma once

// The camera's motion-vector texture: after the opaque geometry and the sky, the motion of the
// whole image caused by the camera's own movement is drawn as one full-screen quad of the built-in
// motion-vector material (from the camera's previous and current view-projections), then the
// objects that moved since the last frame, or that draw their own motion, are drawn over it one by
// one. The texture is published as "_CameraMotionVectorsTexture" and the camera keeps its current
// view-projection for the next frame.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
namespace Glimra
{
class Pass;
}

// One object drawn by the object pass.
struct MotionVectorObject
{
    SharedMaterialData* material; // the object's own (it has a motion-vector pass) or the built-in material's
    Shader* shader;
    Glimra::Pass* pass;
    int32_t passIndex;
    int32_t objectIndex; // index into the loop's copy of the opaque list
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel; // the node's world matrix of the previous frame
    Matrix4x4f nonJitteredViewProjection;
    Matrix4x4f stereoPreviousViewProjection[2];
    Matrix4x4f stereoNonJitteredViewProjection[2];
};

// The object pass of one camera render: lives for one call, its scratches keep the context alive.
class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    MotionVectorRenderLoop(RenderLoopContext& context, SharedMaterialData* builtinMaterial);
    // Drops the material reference and frees both arrays.
    ~MotionVectorRenderLoop() override;
    MotionVectorRenderLoop(const MotionVectorRenderLoop&) = delete;
    MotionVectorRenderLoop& operator=(const MotionVectorRenderLoop&) = delete;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();

    RenderLoopContext* m_Context; // not counted by the loop itself
    dynamic_array<RenderObjectData> m_OpaqueObjects;
    dynamic_array<MotionVectorObject> m_MotionObjects;
    SharedMaterialData* m_MaterialData; // counted
    JobFence m_SortFence;
    bool m_SinglePassStereo = false;
    float m_DepthBias = 0.0f;

private:
    int32_t m_RefCount = 1;
};

// One draw job's range [m_First, m_End) of the loop's motion objects.
class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    // Copies the render state and takes a reference on the context.
    MotionVectorRenderLoopScratch(const ShaderPassContext& state, RenderLoopContext& context);
    ~MotionVectorRenderLoopScratch() override;
    // Per-job clean-up: drops the context reference (the last one destroys the context).
    void Release() override;

    ShaderPassContext m_State;
    RenderLoopContext* m_Context;
    uint32_t m_First = 0;
    uint32_t m_End = 0;
};

// The graphics settings' motion-vector shader is in use, loaded and supported, and the device
// renders the texture's format.
bool MotionVectorsSupported();

// The camera's motion vectors (nothing unless its depth texture mode has both the depth and the
// motion-vector bits and MotionVectorsSupported).
void RenderMotionVectors(RenderLoopContext& context, ShaderPassContext& passContext);

// The object-pass order: sorting key, queue, distance bucket, instancing key descending, distance
// descending, the node's tie-break descending, entry index.
bool MotionVectorObjectLess(const RenderObjectData& a, const RenderObjectData& b, uint16_t tieBreakA, uint16_t tieBreakB, int indexA, int indexB);

// Objects a draw job takes (at least 128) for a count and a worker count.
uint32_t MotionVectorObjectsPerJob(uint32_t count, int workers);

// Whether the object pass draws an entry: its motion mode (bits 10-11 of the node flags) is not 0,
// and it has last-position data (flag bit 9), its own motion-vector pass, mode 2, or its world
// matrix moved by more than 1e-5 in some element since the previous frame.
bool MotionVectorObjectIsDrawn(uint32_t nodeFlags, bool hasOwnPass, const Matrix4x4f& world, const Matrix4x4f& previousWorld);

// The built-in material made on the motion-vector shader (null until a render made it).
Material* GetMotionVectorMaterial();
// Destroys the built-in material (shutdown; the next render makes it again).
void CleanupMotionVectorMaterial();
