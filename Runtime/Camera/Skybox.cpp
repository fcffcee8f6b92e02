/*
 * Draws the sky around a camera, either as a cube with one shader pass per face or as a finely
 * divided sphere. RenderSkybox drives it: it saves the device matrices, installs a projection and
 * a world matrix suited to the sky, sets the sun's shader values, picks cube or sphere by the pass
 * count, and restores the matrices. The vertex buffers and declarations are made on first use and
 * cached in gMeshes together with the device they belong to. The buffer getters drop a cache that
 * belongs to another device, so the draw functions call them before they ask for a declaration.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace
{
    // Every byte is the same, so the colour reads as white whatever the channel order.
    constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    // The slack an infinite projection leaves before the far plane, in millionths; the OpenGL ES
    // clip range needs none.
    constexpr float kInfiniteProjectionEpsilonUnits = 0.0f;

    // Corners TL, TR, BR, BL of each face, drawn as (TL, TR, BR) and (TL, BR, BL).
    const float kFaceCorners[kSkyboxFaceCount][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };

    // Expands the four corners of each face into two separate triangles, so a face can be drawn
    // without an index buffer. For face 1 and k = 3, order gives corner 0, so vertex 9 is (1, 1,
    // -1) with texture coordinate (0, 1).
    struct CubeTable
    {
        SkyboxCubeVertex vertices[kSkyboxCubeVertexCount];
        CubeTable()
        {
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            const int order[kSkyboxVerticesPerFace] = {0, 1, 2, 0, 2, 3};
            for (int face = 0; face < kSkyboxFaceCount; ++face)
                for (int k = 0; k < kSkyboxVerticesPerFace; ++k)
                {
                    const int corner = order[k];
                    const float* p = kFaceCorners[face][corner];
                    vertices[face * kSkyboxVerticesPerFace + k] = SkyboxCubeVertex{p[0], p[1], p[2], kOpaqueWhite, uv[corner][0], uv[corner][1]};
                }
        }
    };
    // Built during static initialisation. It reads only the constant corner table, which needs no
    // constructor to run first.
    const CubeTable kCube;

    // All members belong to the one device recorded here, and the default values mean that nothing
    // has been made yet. Assigning a fresh object therefore forgets everything at once without
    // deleting any buffer.
    struct SkyboxMeshes
    {
        GfxDevice* device = nullptr;
        GfxBuffer* cube = nullptr;
        // Set only when the cube buffer was really created, so a failed attempt is repeated on the
        // next request.
        bool cubeExists = false;
        GfxBuffer* sphere = nullptr;
        int sphereVertexCount = 0;
        VertexDeclaration* sphereDeclaration = nullptr;
        VertexDeclaration* cubeDeclaration = nullptr;
    };
    SkyboxMeshes gMeshes;

    GfxDevice* CurrentDevice() { return IsGfxDevice() ? &GetGfxDevice() : nullptr; }

    // Buffers of another device are not ours to delete any more: forget them.
    void ForgetMeshesOfOtherDevice(GfxDevice& device)
    {
        // A null device means first use, when there is nothing to drop. On a real change the
        // declarations and the sphere's vertex count are reset along with the buffers.
        if (gMeshes.device != nullptr && gMeshes.device != &device)
            gMeshes = SkyboxMeshes();
        gMeshes.device = &device;
    }

    // Returns null when the device gives no buffer. The getters then leave their cache unset and
    // try again on the next call.
    GfxBuffer* MakeVertexBuffer(GfxDevice& device, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBuffer* buffer = device.CreateBuffer(GfxBufferDesc{size, kGfxBufferTargetVertex, 0, 0, stride, 0});
        if (buffer != nullptr)
            device.InitializeBuffer(buffer, data, 0);
        return buffer;
    }

    VertexDeclaration* CubeDeclaration(GfxDevice& device)
    {
        if (gMeshes.cubeDeclaration == nullptr)
        {
            // The offsets must follow SkyboxCubeVertex: three floats fill bytes 0 to 11, the
            // colour takes 12 to 15, and two floats start at 16. Channels not listed stay zeroed.
            VertexChannelsInfo layout{};
            layout.channels[int(ShaderChannel::Position)] = {0, 0, uint8_t(VertexFormat::Float), 3};
            layout.channels[int(ShaderChannel::Color)] = {0, 12, uint8_t(VertexFormat::Color), 4};
            layout.channels[int(ShaderChannel::TexCoord0)] = {0, 16, uint8_t(VertexFormat::Float), 2};
            gMeshes.cubeDeclaration = device.GetVertexDeclaration(layout);
        }
        return gMeshes.cubeDeclaration;
    }

    VertexDeclaration* SphereDeclaration(GfxDevice& device)
    {
        if (gMeshes.sphereDeclaration == nullptr)
        {
            // Differs from the cube's layout in the texture coordinate, which has three floats
            // because the sphere passes a direction instead of a face position.
            VertexChannelsInfo layout{};
            layout.channels[int(ShaderChannel::Position)] = {0, 0, uint8_t(VertexFormat::Float), 3};
            layout.channels[int(ShaderChannel::Color)] = {0, 12, uint8_t(VertexFormat::Color), 4};
            layout.channels[int(ShaderChannel::TexCoord0)] = {0, 16, uint8_t(VertexFormat::Float), 3};
            gMeshes.sphereDeclaration = device.GetVertexDeclaration(layout);
        }
        return gMeshes.sphereDeclaration;
    }

    // A zero-length vector comes back unchanged, which avoids a division by zero.
    Vector3f Normalized(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
    }
    // Pushes the middle of an edge back out to the unit sphere: (1, 0, 0) and (0, 1, 0) average to
    // (0.5, 0.5, 0) and become about (0.707, 0.707, 0).
    Vector3f Midpoint(const Vector3f& a, const Vector3f& b) { return Normalized(Vector3f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f)); }
    // Left squared because it is only used to compare two lengths, so no square root is needed.
    float DistanceSquared(const Vector3f& a, const Vector3f& b)
    {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return x * x + y * y + z * z;
    }

    // The order of the corners is the winding, so code that splits a triangle has to hand the
    // corners on in the same cyclic order.
    struct Triangle
    {
        Vector3f v[3];
    };

    // Near the horizon (no corner above |y| > h) a triangle is cut once more: its two edges of
    // the largest height difference are split, leaving the corner between them and the remaining
    // quadrilateral cut along its shorter diagonal. Orientation is kept.
    void RefineNearHorizon(dynamic_array<Triangle>& triangles, float h)
    {
        // The result is collected in a second array because the input is being iterated; the two
        // are swapped at the end. The reserve is only an estimate, since a cut triangle becomes
        // three.
        dynamic_array<Triangle> out(kMemTempAlloc);
        out.reserve(triangles.size() * 2);
        for (const Triangle& t : triangles)
        {
            // One corner beyond the limit, above or below the horizon, is enough to keep the
            // triangle whole.
            if (std::fabs(t.v[0].y) > h || std::fabs(t.v[1].y) > h || std::fabs(t.v[2].y) > h)
            {
                out.push_back(t);
                continue;
            }
            // Edge i runs from v[i] to v[i + 1]; the one of least height difference stays whole.
            int keep = 0;
            float least = std::fabs(t.v[0].y - t.v[1].y);
            for (int i = 1; i < 3; ++i)
            {
                const float d = std::fabs(t.v[i].y - t.v[(i + 1) % 3].y);
                // The strict comparison lets the earlier edge win a tie. Corner heights 0, 0.1 and
                // 0.3 give differences 0.1, 0.2 and 0.3, so edge 0 is kept.
                if (d < least)
                {
                    least = d;
                    keep = i;
                }
            }
            // Renames the corners so that p to q is the kept edge and r lies opposite it. The
            // rotation is cyclic, so the winding does not change.
            const Vector3f& p = t.v[keep];
            const Vector3f& q = t.v[(keep + 1) % 3];
            const Vector3f& r = t.v[(keep + 2) % 3];
            const Vector3f qr = Midpoint(q, r), rp = Midpoint(r, p);
            out.push_back(Triangle{{qr, r, rp}});
            // The remaining quadrilateral runs p, q, qr, rp. Its diagonals are p to qr and q to
            // rp, and a tie takes the first.
            if (DistanceSquared(p, qr) <= DistanceSquared(q, rp))
            {
                out.push_back(Triangle{{p, q, qr}});
                out.push_back(Triangle{{p, qr, rp}});
            }
            else
            {
                out.push_back(Triangle{{p, q, rp}});
                out.push_back(Triangle{{q, qr, rp}});
            }
        }
        triangles.swap(out);
    }

    // A pass is matched by the value of its light-mode tag, not by its index, so one entry in the
    // material's list disables every pass with that value. A pass without the tag can't be
    // disabled this way.
    bool IsPassDisabled(Material& material, const Glimra::Pass& pass)
    {
        const SharedMaterialData* data = material.GetSharedMaterialData();
        if (data == nullptr || data->m_DisabledPasses.empty())
            return false;
        auto tag = pass.m_Tags.find(kLightModeTagId);
        if (tag == pass.m_Tags.end())
            return false;
        return std::find(data->m_DisabledPasses.begin(), data->m_DisabledPasses.end(), tag->second) != data->m_DisabledPasses.end();
    }

    // Null when the material, its shader, the runtime shader or its subshaders are missing. The
    // count is tested before the active subshader is requested, because that call returns a
    // reference and has no way to report that there is none.
    Glimra::SubShader* ActiveSubShader(Material* material)
    {
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return nullptr;
        return &runtime->GetActiveSubShader();
    }

    // A name that the built-in table doesn't know is skipped silently.
    void SetSkyBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
    {
        int index = -1;
        if (LookupBuiltinVector(name, &index))
            device.GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // Draws one instance of a plain triangle list from a single stream, with no index buffer. The
    // caller must have applied a pass first, since no shader state is set here.
    void DrawVertices(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, VertexDeclaration* declaration, uint32_t first, uint32_t count)
    {
        const VertexStreamSource stream{buffer, 0, stride};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = first;
        range.vertexCount = count;
        range.instanceCount = 1;
        device.DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
    }
}

const SkyboxCubeVertex* GetSkyboxCubeVertices()
{
    return kCube.vertices;
}

void BuildSkyboxSphereVertices(dynamic_array<SkyboxSphereVertex>& out)
{
    // The octahedron: one triangle per octant, all wound the same way seen from outside.
    dynamic_array<Triangle> triangles(kMemTempAlloc);
    // Bits 0, 1 and 2 of the octant number flip x, y and z. An odd number of flips mirrors the
    // triangle and reverses its winding, so y and z are swapped then: octant 1 has signs (-1, 1,
    // 1), product -1, and uses x, z, y, while octant 3 with two flips uses x, y, z.
    for (int octant = 0; octant < 8; ++octant)
    {
        const float sx = (octant & 1) ? -1.0f : 1.0f, sy = (octant & 2) ? -1.0f : 1.0f, sz = (octant & 4) ? -1.0f : 1.0f;
        const Vector3f x(sx, 0, 0), y(0, sy, 0), z(0, 0, sz);
        triangles.push_back(sx * sy * sz > 0.0f ? Triangle{{x, y, z}} : Triangle{{x, z, y}});
    }
    // Each level replaces a triangle with four, so the 8 octants become 32, 128 and finally 512
    // triangles.
    for (int level = 0; level < 3; ++level)
    {
        dynamic_array<Triangle> finer(kMemTempAlloc);
        finer.reserve(triangles.size() * 4);
        for (const Triangle& t : triangles)
        {
            const Vector3f ab = Midpoint(t.v[0], t.v[1]), bc = Midpoint(t.v[1], t.v[2]), ca = Midpoint(t.v[2], t.v[0]);
            // Three corner triangles and the middle one, each listed in the parent's cyclic order
            // so that all keep facing the same way.
            finer.push_back(Triangle{{t.v[0], ab, ca}});
            finer.push_back(Triangle{{ab, t.v[1], bc}});
            finer.push_back(Triangle{{ca, bc, t.v[2]}});
            finer.push_back(Triangle{{ab, bc, ca}});
        }
        triangles.swap(finer);
    }
    // The second call works on the output of the first, so triangles lying wholly within 0.25 of
    // the horizon are cut twice and the mesh is densest there.
    RefineNearHorizon(triangles, 0.5f);
    RefineNearHorizon(triangles, 0.25f);
    out.clear();
    out.reserve(triangles.size() * 3);
    // Vertices are not shared between triangles, which suits the draw without indices. On a unit
    // sphere around the origin the position is also the view direction, so it is written again as
    // the texture coordinate.
    for (const Triangle& t : triangles)
        for (const Vector3f& p : t.v)
            out.push_back(SkyboxSphereVertex{p.x, p.y, p.z, kOpaqueWhite, p.x, p.y, p.z});
}

GfxBuffer* GetSkyboxCubeBuffer()
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return nullptr;
    // Has to run before the cache is tested, or a buffer of a previous device could be returned.
    ForgetMeshesOfOtherDevice(*device);
    if (!gMeshes.cubeExists)
    {
        gMeshes.cube = MakeVertexBuffer(*device, kCube.vertices, sizeof(kCube.vertices), sizeof(SkyboxCubeVertex));
        gMeshes.cubeExists = gMeshes.cube != nullptr;
    }
    return gMeshes.cube;
}

GfxBuffer* GetSkyboxSphereBuffer()
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return nullptr;
    ForgetMeshesOfOtherDevice(*device);
    // The sphere is computed once per device, and again only if the buffer could not be created.
    if (gMeshes.sphere == nullptr)
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        BuildSkyboxSphereVertices(vertices);
        gMeshes.sphere = MakeVertexBuffer(*device, vertices.data(), uint32_t(vertices.size() * sizeof(SkyboxSphereVertex)), sizeof(SkyboxSphereVertex));
        // Kept in step with the buffer: a failed creation leaves the count at 0, so there is never
        // a count without a sphere.
        gMeshes.sphereVertexCount = gMeshes.sphere != nullptr ? int(vertices.size()) : 0;
    }
    return gMeshes.sphere;
}

int GetSkyboxSphereVertexCount()
{
    // Stays 0 until GetSkyboxSphereBuffer has succeeded, and returns to 0 when the meshes are
    // released.
    return gMeshes.sphereVertexCount;
}

void ReleaseSkyboxMeshes()
{
    // The declarations are only forgotten here, not deleted, and this happens even when there is
    // no current device.
    gMeshes.sphereDeclaration = nullptr;
    gMeshes.cubeDeclaration = nullptr;
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return;
    // Only buffers made by the current device are deleted through it; those of another device are
    // just forgotten below.
    if (gMeshes.device == device)
    {
        if (gMeshes.cube != nullptr)
            device->DeleteBuffer(gMeshes.cube);
        if (gMeshes.sphere != nullptr)
            device->DeleteBuffer(gMeshes.sphere);
    }
    gMeshes = SkyboxMeshes();
}

// The face number selects both the shader pass and the range of cube vertices, so it is checked
// against both counts before use.
void DrawSkyboxFace(Material* material, int face)
{
    Glimra::SubShader* subShader = ActiveSubShader(material);
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    GfxDevice* device = CurrentDevice();
    if (subShader == nullptr || state == nullptr || device == nullptr || face < 0 || face >= kSkyboxFaceCount || face >= int(subShader->m_Passes.size()))
        return;
    Glimra::Pass* pass = subShader->m_Passes[face];
    if (pass == nullptr || IsPassDisabled(*material, *pass))
        return;
    // The buffer comes first because its getter drops a cache of another device; asking for the
    // declaration earlier could return a stale one.
    GfxBuffer* cube = GetSkyboxCubeBuffer();
    VertexDeclaration* declaration = CubeDeclaration(*device);
    if (cube == nullptr || declaration == nullptr)
        return;
    // A result of -1 means the pass was not applied, so the face is skipped instead of being drawn
    // with earlier state.
    if (material->ApplyPass(*pass, *state, material->GetShader(), face) == -1)
        return;
    // Face 2, for example, draws the 6 vertices starting at vertex 12.
    DrawVertices(*device, cube, sizeof(SkyboxCubeVertex), declaration, uint32_t(face * kSkyboxVerticesPerFace), kSkyboxVerticesPerFace);
}

// Draws the whole sphere once for each suitable pass, in pass order. A pass that is missing,
// disabled or not applied is skipped, and the remaining ones still run.
void DrawSkyboxSphere(Material* material)
{
    Glimra::SubShader* subShader = ActiveSubShader(material);
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    GfxDevice* device = CurrentDevice();
    if (subShader == nullptr || state == nullptr || device == nullptr)
        return;
    // Also fills the vertex count that the draw below reads, so it can't be left out even when the
    // sphere already seems to exist.
    GfxBuffer* sphere = GetSkyboxSphereBuffer();
    VertexDeclaration* declaration = SphereDeclaration(*device);
    if (sphere == nullptr || declaration == nullptr)
        return;
    for (int i = 0; i < int(subShader->m_Passes.size()); ++i)
    {
        Glimra::Pass* pass = subShader->m_Passes[i];
        if (pass == nullptr)
            continue;
        const int kind = pass->m_PassType;
        // Only these three pass types are drawn for the sky; every other type is passed over.
        if (kind != kShaderLightModeAlways && kind != kShaderLightModeVertex && kind != kShaderLightModeForwardBase)
            continue;
        if (IsPassDisabled(*material, *pass))
            continue;
        if (material->ApplyPass(*pass, *state, material->GetShader(), i) == -1)
            continue;
        DrawVertices(*device, sphere, sizeof(SkyboxSphereVertex), declaration, 0, uint32_t(gMeshes.sphereVertexCount));
    }
}

void SetupSkyboxLighting()
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return;
    // Both values start at zero and are written even without a sun, so the sky never picks up the
    // light of an earlier draw.
    Vector4f color(0, 0, 0, 0);
    Vector4f direction(0, 0, 0, 0);
    RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr)
    {
        // The colour comes through a callback that may not be installed; it then stays black while
        // the direction is still set.
        if (RenderSettingsServices& services = GetRenderSettingsServices(); services.getLightShaderColor != nullptr)
        {
            const ColorRGBAf c = services.getLightShaderColor(sun);
            color = Vector4f(c.r, c.g, c.b, c.a);
        }
        if (GameObject* go = sun->GetGameObject())
            if (Transform* transform = go->QueryComponent<Transform>())
            {
                const Vector3f p = transform->TransformPoint(Vector3f(0, 0, -1));
                direction = Vector4f(p.x, p.y, p.z, 0.0f);
            }
    }
    SetSkyBuiltinVector(*device, "_LightColor0", color);
    SetSkyBuiltinVector(*device, "_WorldSpaceLightPos0", direction);
    // No vertex lights for the sky.
    SetSkyBuiltinVector(*device, "zolva_VertexLightParams", Vector4f(0, 0, 0, 0));
}

// Replaces the depth row so that depth approaches the far limit without reaching it, while the x
// and y rows keep the field of view. With eps 0 and a perspective input, a point at distance d
// gets depth 1 - 2n / d, where n is a hundredth of the near distance. For a near clip of 0.3, n is
// 0.003 and a point 3 units away lands at 0.998.
Matrix4x4f MakeSkyboxProjection(const Matrix4x4f& projection, float nearClip, float eps)
{
    Matrix4x4f m = projection;
    const float nearPrime = nearClip * 0.01f;
    m.Get(2, 2) = eps - 1.0f;
    m.Get(2, 3) = nearPrime * (eps - 2.0f);
    m.Get(3, 2) = -1.0f;
    return m;
}

Matrix4x4f MakeSkyboxWorldMatrix(const SkyboxCameraView& camera)
{
    // Cube corners (distance sqrt 3) then lie just inside the far plane.
    const float scale = camera.stereoWithoutInfiniteProjection ? camera.farClip * 0.99f * 0.57735026f : camera.farClip * 10.0f;
    Matrix4x4f world;
    // Centring the mesh on the camera keeps the sky at the same distance wherever the camera
    // moves.
    world.SetTranslate(camera.position);
    world.Scale(Vector3f(scale, scale, scale));
    return world;
}

// Stores each eye's projection in saved before replacing it, so every call needs a matching
// RestoreSkyboxStereoProjections with the same array. The starting matrix is the device's own
// projection for that eye, or identity on request, and not the camera's mono projection.
void SetSkyboxStereoProjections(GfxDevice& device, float nearClip, bool fromIdentity, Matrix4x4f saved[2])
{
    for (int eye = 0; eye < 2; ++eye)
    {
        device.GetStereoMatrix(eye, kStereoMatrixProjection, &saved[eye]);
        Matrix4x4f start = saved[eye];
        if (fromIdentity)
            start.SetIdentity();
        device.SetStereoMatrix(eye, kStereoMatrixProjection, MakeSkyboxProjection(start, nearClip, kInfiniteProjectionEpsilonUnits * 0.000001f));
        // The combined matrix depends on the projection just set, so it is refreshed for each eye,
        // here and when restoring.
        device.UpdateStereoViewProjection(eye);
    }
}

void RestoreSkyboxStereoProjections(GfxDevice& device, const Matrix4x4f saved[2])
{
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, kStereoMatrixProjection, saved[eye]);
        device.UpdateStereoViewProjection(eye);
    }
}

void RenderSkybox(Material* skybox, const SkyboxCameraView& camera)
{
    GfxDevice* device = CurrentDevice();
    if (skybox == nullptr || device == nullptr)
        return;
    // All three are read before anything changes, since the setters below affect one another.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    // In single-pass stereo the eyes keep their own views; only their projections change (the
    // mono setters would give both eyes the same matrices).
    const bool perEye = device->GetSinglePassStereo() != 0 && !camera.stereoWithoutInfiniteProjection;
    Matrix4x4f savedEyes[2];

    if (perEye)
        SetSkyboxStereoProjections(*device, camera.nearClip, camera.projectionFromIdentity, savedEyes);
    else
    {
        // Projection first: setting the view recomputes view-projection and resets the world matrix.
        if (!camera.stereoWithoutInfiniteProjection)
        {
            Matrix4x4f start = camera.projectionMatrix;
            if (camera.projectionFromIdentity)
                start.SetIdentity();
            device->SetProjectionMatrix(MakeSkyboxProjection(start, camera.nearClip, kInfiniteProjectionEpsilonUnits * 0.000001f));
        }
        else
            device->SetProjectionMatrix(camera.projectionMatrix);
        device->SetViewMatrix(camera.viewMatrix);
    }
    // Has to follow the view setter, which would otherwise reset this matrix.
    device->SetWorldMatrix(MakeSkyboxWorldMatrix(camera));

    SetupSkyboxLighting();
    Glimra::SubShader* subShader = ActiveSubShader(skybox);
    // Exactly one pass per face selects the cube; any other number goes to the sphere. Without a
    // usable subshader nothing is drawn, but the matrices are still restored below.
    if (subShader != nullptr && subShader->m_Passes.size() == kSkyboxFaceCount)
    {
        for (int face = 0; face < kSkyboxFaceCount; ++face)
            DrawSkyboxFace(skybox, face);
    }
    else if (subShader != nullptr)
        DrawSkyboxSphere(skybox);

    if (perEye)
        RestoreSkyboxStereoProjections(*device, savedEyes);
    else
    {
        // Same order as in the setup: projection, view, and the world matrix last, because setting
        // the view resets it.
        device->SetProjectionMatrix(savedProjection);
        device->SetViewMatrix(savedView);
    }
    device->SetWorldMatrix(savedWorld);
}

Material* GetSkyboxComponentMaterial(const PPtr<Material>& customSkybox)
{
    // Adds no fallback material. A null result can be passed straight to RenderSkybox, which then
    // returns before touching the device state.
    return customSkybox.Get();
}
