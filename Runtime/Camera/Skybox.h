#pragma once

// Drawing the sky behind everything else: a skybox shader with exactly six passes draws a cube,
// one face per pass; any other draws a finely tessellated unit sphere once per usable pass. The
// geometry sits at the camera position, scaled far out, under a projection whose far plane is at
// infinity, so it is never clipped. Both meshes are built on first use and kept per device.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class GfxDevice;
class Material;
struct GfxBuffer;

// One vertex of the cube (24 bytes): position, opaque white, texture coordinate.
struct SkyboxCubeVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SkyboxCubeVertex) == 24, "the cube buffer is uploaded as 24-byte vertices");

// One vertex of the sphere (28 bytes): unit position, opaque white, the same direction as the
// 3-component texture coordinate.
struct SkyboxSphereVertex
{
    float x, y, z;
    uint32_t color;
    float u, v, w;
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "the sphere buffer is uploaded as 28-byte vertices");

enum
{
    kSkyboxFaceCount = 6,
    kSkyboxVerticesPerFace = 6,
    kSkyboxCubeVertexCount = kSkyboxFaceCount * kSkyboxVerticesPerFace,
};

// What the sky needs of the camera being rendered.
struct SkyboxCameraView
{
    Vector3f position;
    float nearClip;
    float farClip;
    // World to camera, and the camera's projection.
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    // Stereo on a display device that cannot take an infinite projection: the sky is scaled to
    // lie just inside the far plane and the projection is kept.
    bool stereoWithoutInfiniteProjection;
    // The camera asks for the projection to start from the identity.
    bool projectionFromIdentity;
};

// The camera's projection with near' = near x 0.01 and an infinite far plane (eps is the device's
// epsilon x 1e-6).
Matrix4x4f MakeSkyboxProjection(const Matrix4x4f& projection, float nearClip, float eps);
// Single-pass stereo: each eye's projection becomes its sky projection; the eyes' previous
// projections are written to saved (restore them with RestoreSkyboxStereoProjections).
void SetSkyboxStereoProjections(GfxDevice& device, float nearClip, bool fromIdentity, Matrix4x4f saved[2]);
void RestoreSkyboxStereoProjections(GfxDevice& device, const Matrix4x4f saved[2]);
// The sky's world matrix: a uniform scale at the camera position.
Matrix4x4f MakeSkyboxWorldMatrix(const SkyboxCameraView& camera);

// Draws the sky for the camera (nothing without a material); the device's world, view and
// projection matrices are restored afterwards.
void RenderSkybox(Material* skybox, const SkyboxCameraView& camera);
// Applies pass face (0-5) and draws that face's six vertices; a disabled pass draws nothing.
void DrawSkyboxFace(Material* material, int face);
// Draws the whole sphere once with every usable pass (kinds 0, 1, 4, not disabled).
void DrawSkyboxSphere(Material* material);
// Fills the device's main-light slot for the sky shader from the render settings' sun.
void SetupSkyboxLighting();

// The cached device buffers, built on first use.
GfxBuffer* GetSkyboxCubeBuffer();
GfxBuffer* GetSkyboxSphereBuffer();
int GetSkyboxSphereVertexCount();
// Forgets the sphere layout; with a device, deletes both buffers.
void ReleaseSkyboxMeshes();

// The geometry on the CPU, as uploaded.
const SkyboxCubeVertex* GetSkyboxCubeVertices();
void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out);

// The skybox component's material reference, resolved: null when unset or gone.
Material* GetSkyboxComponentMaterial(const PPtr<Material>& customSkybox);
