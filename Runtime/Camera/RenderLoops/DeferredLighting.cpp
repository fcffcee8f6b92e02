/*
 * Shades a deferred frame: lights are accumulated into a lighting target, while reflections are
 * gathered in a buffer of their own and then blended into the emission target.
 * RenderDeferredLighting publishes the frame's values and hands the light records one by one to
 * RenderDeferredLight, which prepares shadows, rebinds the target and draws a volume mesh or a
 * screen quad. A DeferredLightShape worked out per light ties together its geometry, cull mode,
 * depth test and stencil values. The volume meshes sit in a shared table that is filled before the
 * lights are drawn. CombineDeferredReflections needs the buffer that RenderDeferredReflections
 * hands back.
 */
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderLoopShadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Device numbering of comparisons, stencil operations and cull modes.
    enum : uint8_t
    {
        kLightCompareEqual = 3,
        kLightCompareLessEqual = 4,
        kLightCompareGreater = 5,
        kLightCompareNotEqual = 6,
        kLightCompareAlways = 8,
        kLightOpKeep = 0,
        kLightOpZero = 1,
        kLightOpInvert = 5,
        kLightCullOff = 0,
        kLightCullFront = 1,
        kLightCullBack = 2,
    };

    // Holds instance IDs rather than pointers, so a mesh that has been destroyed resolves to null
    // on lookup instead of leaving a dangling pointer. The two arrays and kLightVolumeMeshNames
    // share one index order.
    struct LightVolumeMeshes
    {
        int32_t ids[3] = {0, 0, 0}; // sphere, coarse sphere, pyramid
        // True for a mesh handed in through SetLightVolumeMeshes. LoadLightVolumeMeshes then
        // leaves that slot alone, even if the mesh no longer exists.
        bool installed[3] = {false, false, false};
    };
    LightVolumeMeshes g_LightVolumeMeshes;
    const char* const kLightVolumeMeshNames[3] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"};

    // Callback that fills the probe list. While it is null, RenderDeferredReflections draws the
    // default reflection alone.
    void (*g_ReflectionProbeSource)(dynamic_array<DeferredReflectionProbe>&) = nullptr;

    // Builds one state for both face directions, which the marking pass relies on: front and back
    // faces must apply the same operation for its inversions to cancel out.
    const DeviceStencilState* LightStencil(GfxDevice& device, bool enable, uint8_t readMask, uint8_t writeMask, uint8_t compare, uint8_t pass,
                                           uint8_t fail, uint8_t depthFail)
    {
        GfxStencilState s;
        std::memset(&s, 0, sizeof(s));
        s.stencilEnable = enable ? 1 : 0;
        s.readMask = readMask;
        s.writeMask = writeMask;
        s.stencilFuncFront = s.stencilFuncBack = compare;
        s.stencilPassOpFront = s.stencilPassOpBack = pass;
        s.stencilFailOpFront = s.stencilFailOpBack = fail;
        s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
        return device.CreateStencilState(s);
    }

    // Depth is tested but never written, so the scene depth that later lights test against stays
    // as the geometry left it.
    const DeviceDepthState* LightDepth(GfxDevice& device, uint8_t func)
    {
        GfxDepthState d;
        d.depthWrite = 0;
        d.depthFunc = func;
        return device.CreateDepthState(d);
    }

    const DeviceRasterState* LightRaster(GfxDevice& device, int cull)
    {
        GfxRasterState r;
        std::memset(&r, 0, sizeof(r));
        r.cullMode = cull;
        // Faces beyond the near or far plane are cut away. This is why ComputeDeferredLightShape
        // has to treat lights that cross a plane differently.
        r.depthClip = 1;
        return device.CreateRasterState(r);
    }

    const DeviceBlendState* LightColorWrites(GfxDevice& device, uint8_t mask)
    {
        GfxBlendState b;
        std::memset(&b, 0, sizeof(b));
        for (GfxRenderTargetBlendState& target : b.renderTargets)
        {
            target.srcBlend = target.srcBlendAlpha = 1;
            target.dstBlend = target.dstBlendAlpha = 0;
            target.writeMask = 0xF;
        }
        // The mask applies to the first render target alone; the others keep full writes. A mask
        // of 0 gives a pass that changes stencil but no colour in that target.
        b.renderTargets[0].writeMask = mask;
        return device.CreateBlendState(b);
    }

    void LightSetMatrix(const char* name, const Matrix4x4f& m)
    {
        int builtin = -1;
        // A name that is not a built-in matrix is ignored without an error.
        if (LookupBuiltinMatrix(name, &builtin))
            GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(builtin, m);
    }

    Matrix4x4f LightScale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }
    Matrix4x4f LightTranslate(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }
    // Products read from right to left: b is applied to a point first, then a.
    Matrix4x4f LightMul(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f r;
        MultiplyMatrices4x4(a, b, r);
        return r;
    }

    float LightHalfSpotTan(const SharedLightData& data)
    {
        // m_SpotAngle is the full cone angle in degrees, so it is halved before conversion to
        // radians. An angle of 90 gives tan(45 degrees) = 1.
        return std::tan(data.m_SpotAngle * 0.5f * 3.14159265358979f / 180.0f);
    }
}

// ---- Shapes and matrices ----

DeferredLightShape ComputeDeferredLightShape(const ActiveLight& light, const LightLayerStencilMap& layers, bool volumeMeshLoaded)
{
    DeferredLightShape shape;
    std::memset(&shape, 0, sizeof(shape));
    const bool local = light.lightType == kLightPoint || light.lightType == kLightSpot;
    // A light crossing both planes has its near faces cut by one and its far faces by the other,
    // so neither set of faces covers it and a quad is used. Lights without a volume, or whose mesh
    // is not loaded, take the same path.
    shape.asQuad = (light.crossesNearPlane && light.crossesFarPlane) || light.lightType == kLightDirectional || !local || !volumeMeshLoaded;
    if (shape.asQuad)
        shape.kind = DeferredLightShape::kQuad;
    else if (light.lightType == kLightSpot)
        shape.kind = DeferredLightShape::kPyramid;
    else
        shape.kind = light.screenRects[0].w > 0.25f ? DeferredLightShape::kSphere : DeferredLightShape::kCoarseSphere;
    // Marking counts depth failures on both the front and the back of the volume, so it is allowed
    // only when neither plane cuts any face away.
    shape.prePass = !shape.asQuad && !light.crossesNearPlane && !light.crossesFarPlane && light.lightmapBakeState == 0 && local;
    // With the near plane inside the volume the front faces may be clipped, so ApplyLightDrawState
    // draws the back faces instead.
    shape.insideVolume = !shape.asQuad && light.crossesNearPlane && !light.crossesFarPlane && local;
    shape.excludedLayerBits = layers.GetExcludedLayerBits(light.cullingMask);
    // Excluded layer bits join the read mask but not the reference, so a pixel carrying one of
    // them fails the equality test and is not lit. Bake state 1 also compares bit 64, which the
    // reference then requires to be set.
    uint32_t readMask = (light.lightmapBakeState == 1 ? 192u : 128u) | shape.excludedLayerBits;
    uint32_t ref = 128u;
    uint32_t writeMask = 0xFF;
    if (shape.prePass)
    {
        readMask |= kDeferredStencilLightMarker;
        writeMask = kDeferredStencilLightMarker;
        // 144 is the base 128 plus 16, so the lit pass accepts only pixels that the marking pass
        // has flagged. Writes are limited to the marker, which leaves the geometry and layer bits
        // untouched.
        ref = 144u;
        shape.clearMarker = 1;
    }
    // A pre-pass needs bake state 0, so this never adds to 144. The reference is therefore 128,
    // 144 or 192.
    if (light.lightmapBakeState == 1)
        ref += 64u;
    shape.stencilReadMask = (uint8_t)readMask;
    shape.stencilWriteMask = (uint8_t)writeMask;
    shape.stencilRef = (uint8_t)ref;
    return shape;
}

// Builds the matrix that takes a world position to the light's cookie space. It returns false for
// other light types without touching out, and the caller then skips the upload.
bool ComputeDeferredWorldToLight(const SharedLightData& data, Matrix4x4f& out)
{
    switch (data.m_Type)
    {
        case kLightPoint:
            out = data.worldToLight;
            return true;
        case kLightDirectional:
        {
            // Scaling by the inverse size and adding 0.5 maps one cookie tile to the range 0 to 1.
            // With size 10, a point 5 units off the axis lands at 5 / 10 + 0.5 = 1. A size of 0
            // falls back to a scale of 1 rather than dividing by zero.
            const float s = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 1.0f;
            out = LightMul(LightTranslate(0.5f, 0.5f, 0.0f), LightMul(LightScale(s, s, 0.0f), data.worldToLight));
            return true;
        }
        case kLightSpot:
        {
            const float t = LightHalfSpotTan(data);
            // A zero spot angle has no finite cotangent, so 0 is used in its place.
            const float cotangent = t > 0.0f ? 1.0f / t : 0.0f;
            Matrix4x4f perspective;
            perspective.SetPerspectiveCotan(cotangent, 0.0f, data.m_Range);
            // The translation is multiplied by w, so its offset becomes exactly 0.5 once the
            // shader divides by w. It has to stay outermost in the product for that.
            out = LightMul(LightTranslate(0.5f, 0.5f, 0.0f), LightMul(LightScale(-0.5f, -0.5f, 1.0f), LightMul(perspective, data.worldToLight)));
            return true;
        }
        default:
            return false;
    }
}

// Places the unit meshes made by BuildLightVolumeGeometry in the world. The result is used for the
// marking draw and for the lit draw, which must cover the same pixels.
Matrix4x4f ComputeDeferredLightVolumeMatrix(const SharedLightData& data)
{
    const float r = data.GetRange();
    if (data.m_Type == kLightSpot)
    {
        // The unit pyramid has its apex at the light and its base corners at plus and minus 1 on
        // the plane z = 1. A range of 10 with a 90 degree angle gives side 10, so the base lies 10
        // units away and reaches 10 units to each side.
        const float side = r * LightHalfSpotTan(data);
        return LightMul(data.lightToWorld, LightScale(side, side, r));
    }
    // Only the position is taken from the light's transform: a sphere needs no rotation, and any
    // scale in the transform must not change the range.
    const Vector3f p = data.lightToWorld.GetPosition();
    return LightMul(LightTranslate(p.x, p.y, p.z), LightScale(r, r, r));
}

// ---- Meshes and cookies ----

void BuildLightVolumeGeometry(DeferredLightShape::Kind kind, std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    // Both outputs are replaced, and a quad kind leaves them empty because quads are drawn without
    // a mesh.
    positions.clear();
    indices.clear();
    if (kind == DeferredLightShape::kPyramid)
    {
        positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
        // Four side triangles around the apex, then two for the base. The base has to be there:
        // the marking pass needs a closed volume.
        indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    }
    else if (kind == DeferredLightShape::kSphere || kind == DeferredLightShape::kCoarseSphere)
    {
        // The golden ratio, about 1.618, places the 12 corners of a regular icosahedron.
        // Normalizing moves them onto the unit sphere.
        const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
        const float raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        for (const auto& v : raw)
            positions.push_back(Normalize(Vector3f(v[0], v[1], v[2])));
        indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                   3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
        if (kind == DeferredLightShape::kSphere)
        {
            // One subdivision: every edge's midpoint pushed out to the unit sphere.
            std::vector<uint32_t> finer;
            std::vector<std::pair<uint64_t, uint32_t>> midpoints;
            // Returns one shared vertex per edge. The key puts the smaller index first, so (5, 0)
            // and (0, 5) match and the two triangles on an edge reuse its midpoint. A linear
            // search is enough, as there are just 30 edges.
            auto midpoint = [&](uint32_t a, uint32_t b) {
                const uint64_t key = a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
                for (const auto& m : midpoints)
                    if (m.first == key)
                        return m.second;
                positions.push_back(Normalize((positions[a] + positions[b]) * 0.5f));
                midpoints.emplace_back(key, uint32_t(positions.size() - 1));
                return uint32_t(positions.size() - 1);
            };
            for (size_t f = 0; f + 2 < indices.size(); f += 3)
            {
                const uint32_t a = indices[f], b = indices[f + 1], c = indices[f + 2];
                const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
                // Three corner triangles and the one in the middle replace each face, so 20 faces
                // become 80 and 12 vertices become 42.
                finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
            }
            indices = finer;
        }
        // Every face turns counter-clockwise seen from outside, and lies at least 1 from the centre.
        float nearest = 1.0f;
        for (size_t f = 0; f + 2 < indices.size(); f += 3)
        {
            // The solid is centred on the origin, so a normal pointing away from the centre has a
            // positive dot product with any corner of its face. A negative one means the winding
            // is reversed, and swapping two indices turns it round.
            const Vector3f& a = positions[indices[f]];
            Vector3f n = Cross(positions[indices[f + 1]] - a, positions[indices[f + 2]] - a);
            if (Dot(n, a) < 0.0f)
            {
                std::swap(indices[f + 1], indices[f + 2]);
                n = -n;
            }
            // The dot product with the unit normal is the distance from the centre to the face's
            // plane. With corners on the unit sphere it stays below 1, so starting from 1 is
            // enough.
            nearest = std::min(nearest, Dot(Normalize(n), a));
        }
        // Flat faces cut inside the sphere through their corners, so the mesh is enlarged until
        // its nearest face touches the unit sphere. For the coarse shape that distance is about
        // 0.795, which moves the corners out to about 1.26. Without this, lit pixels near the edge
        // of the range would be lost.
        for (Vector3f& v : positions)
            v = v * (1.0f / nearest);
    }
}

// Replaces the built-in meshes. A null argument clears its slot, and the next
// LoadLightVolumeMeshes call fills it with the built-in mesh.
void SetLightVolumeMeshes(Mesh* sphere, Mesh* coarseSphere, Mesh* pyramid)
{
    Mesh* meshes[3] = {sphere, coarseSphere, pyramid};
    for (int i = 0; i < 3; ++i)
    {
        g_LightVolumeMeshes.installed[i] = meshes[i] != nullptr;
        g_LightVolumeMeshes.ids[i] = meshes[i] != nullptr ? meshes[i]->GetInstanceID() : 0;
    }
}

void LoadLightVolumeMeshes()
{
    for (int i = 0; i < 3; ++i)
    {
        // Skips slots that were set by hand or still resolve to a live object, so calling this for
        // every lighting pass costs little. A resource that could not be found leaves ID 0 and is
        // asked for again next time.
        if (g_LightVolumeMeshes.installed[i] || (g_LightVolumeMeshes.ids[i] != 0 && Object::IDToPointer(g_LightVolumeMeshes.ids[i]) != nullptr))
            continue;
        Mesh* mesh = GetBuiltinResource<Mesh>(kLightVolumeMeshNames[i]);
        g_LightVolumeMeshes.ids[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

// Returns null for the quad kind, an empty slot or a mesh that has been destroyed. Callers take
// null to mean that a quad should be drawn.
Mesh* GetLightVolumeMesh(DeferredLightShape::Kind kind)
{
    int index = -1;
    switch (kind)
    {
        case DeferredLightShape::kSphere: index = 0; break;
        case DeferredLightShape::kCoarseSphere: index = 1; break;
        case DeferredLightShape::kPyramid: index = 2; break;
        default: return nullptr;
    }
    if (g_LightVolumeMeshes.ids[index] == 0)
        return nullptr;
    return dynamic_zolva_cast<Mesh>(Object::IDToPointer(g_LightVolumeMeshes.ids[index]));
}

void SetLightCookieTexture(const SharedLightData& data, Material& material)
{
    static const int kLightTexture0 = PropertyNameToID("_LightTexture0");
    Texture* cookie = nullptr;
    // The cookie is looked up by ID, so one that no longer exists gives null and falls through to
    // the default below.
    if (data.hasCookie && data.m_Cookie != 0)
        cookie = dynamic_zolva_cast<Texture>(Object::IDToPointer(data.m_Cookie));
    if (cookie == nullptr)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            cookie = settings->GetDefaultSpotCookie();
    // Set even when null: the material is shared by the lights, and a skipped call would leave the
    // previous light's cookie in place.
    material.SetTexture(kLightTexture0, cookie);
}

// ---- Drawing ----

int SetupStencilMarkingPass(GfxDevice& device, ShaderPassContext& passContext, uint32_t layerBits, uint32_t referenceBits)
{
    // Flags the pixels whose surface lies inside the light volume. Its return value goes to
    // DrawLightVolume, where -1, given when there is no material, skips the draw.
    Material* material = Material::GetStencilWriteMaterial();
    const int channels = material != nullptr ? material->SetPass(0, passContext, 0) : -1;
    device.SetBlendState(LightColorWrites(device, 0));
    // Both sides of the volume must be rasterized, since the result depends on comparing them at
    // each pixel.
    device.SetRasterState(LightRaster(device, kLightCullOff));
    device.SetDepthState(LightDepth(device, kLightCompareLessEqual));
    // Each face that lies behind the scene surface fails the depth test and inverts the marker. A
    // surface inside the volume hides only the back face, so the marker flips once and is set. A
    // surface in front hides both faces and flips it twice, and one behind hides neither, so both
    // end unmarked. When layer bits are given, pixels whose whole stencil value equals the
    // reference are left out.
    device.SetStencilState(LightStencil(device, true, 0xFF, kDeferredStencilLightMarker, layerBits != 0 ? kLightCompareNotEqual : kLightCompareAlways,
                                        kLightOpKeep, kLightOpKeep, kLightOpInvert),
                           (int)(layerBits | referenceBits));
    return channels;
}

// Call this after SetPass, so that these states are the ones in force for the light's draw.
void ApplyLightDrawState(GfxDevice& device, const DeferredLightShape& shape)
{
    // After a pre-pass every outcome zeroes the marker, including a failed test. The next light
    // then starts with no marker left over from this one.
    const uint8_t clearOp = shape.clearMarker ? kLightOpZero : kLightOpKeep;
    device.SetStencilState(LightStencil(device, true, shape.stencilReadMask, shape.stencilWriteMask, kLightCompareEqual, clearOp, clearOp, clearOp),
                           shape.stencilRef);
    if (shape.insideVolume)
    {
        // Back faces are drawn where they lie behind the scene surface, which picks the surfaces
        // in front of the volume's far side and works even with the camera inside.
        device.SetRasterState(LightRaster(device, kLightCullFront));
        device.SetDepthState(LightDepth(device, kLightCompareGreater));
    }
    else
    {
        // From outside, front faces are drawn where the scene surface lies at or behind them. This
        // alone does not reject surfaces beyond the volume; the marker does that when there was a
        // pre-pass.
        device.SetRasterState(LightRaster(device, kLightCullBack));
        device.SetDepthState(LightDepth(device, kLightCompareLessEqual));
    }
}

// Undoes the zero colour mask of SetupStencilMarkingPass, which would otherwise stay on the device
// until another blend state is set.
void RestoreColorWrites(GfxDevice& device)
{
    device.SetBlendState(LightColorWrites(device, 0xF));
}

// Draws rect, given as x, y, width and height in 0 to 1 viewport units. An eye below 0 means mono,
// and the caller must then have loaded an orthographic matrix; for a stereo eye the function sets
// its own and puts the old state back.
void DrawScreenQuadForEye(GfxDevice& device, const Camera& camera, int passResult, const Vector4f& rect, int eye, float depth)
{
    if (passResult < 0)
        return;
    // For the rect (0.25, 0.5, 0.5, 0.25) the corners are (0.25, 0.5), (0.25, 0.75), (0.75, 0.75)
    // and (0.75, 0.5). The camera-space points must follow the same order, as the two arrays are
    // paired by index below.
    const float corners[4][2] = {{rect.x, rect.y}, {rect.x, rect.y + rect.w}, {rect.x + rect.z, rect.y + rect.w}, {rect.x + rect.z, rect.y}};
    Vector3f cameraSpace[4];
    const bool stereo = eye >= 0;
    int savedEye = 0;
    if (stereo)
    {
        // Eye and matrices are read before anything is changed, so the end of the function can
        // restore exactly what the caller had.
        savedEye = device.GetStereoActiveEye();
        device.SaveStereoMatrices();
        device.SetStereoActiveEye(eye);
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
        device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f(Matrix4x4f::kIdentity));
        device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        Vector3f frustum[4];
        camera.CalculateFrustumCorners(Rectf(rect.x, rect.y, rect.z, rect.w), depth, eye, frustum);
        for (int i = 0; i < 4; ++i)
            cameraSpace[i] = frustum[i];
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            cameraSpace[i] = camera.ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], depth));
    }
    device.ImmediateBegin(kPrimitiveQuads, passResult);
    for (int i = 0; i < 4; ++i)
    {
        // The normal slot carries the camera-space position of the corner, not a surface normal.
        // Interpolated across the quad, it gives each pixel its view ray.
        device.ImmediateNormal(cameraSpace[i].x, cameraSpace[i].y, cameraSpace[i].z);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
    if (stereo)
    {
        device.RestoreStereoMatrices();
        device.SetStereoActiveEye(savedEye);
    }
}

void DrawScreenQuad(GfxDevice& device, const Camera& camera, int passResult, const Vector4f& rect, float depth)
{
    DrawScreenQuadForEye(device, camera, passResult, rect, -1, depth);
}

// Null means the light is drawn as a quad. RenderDeferredLight passes this result into the shape,
// so the shape and the later draw agree on whether a mesh is used.
Mesh* GetLightVolumeMeshFor(const ActiveLight& light)
{
    if (light.lightType != kLightPoint && light.lightType != kLightSpot)
        return nullptr;
    if (light.lightType == kLightSpot)
        return GetLightVolumeMesh(DeferredLightShape::kPyramid);
    return GetLightVolumeMesh(light.screenRects[0].w > 0.25f ? DeferredLightShape::kSphere : DeferredLightShape::kCoarseSphere);
}

// Shared by the marking pass and the lit pass, so both cover the same area. A negative passResult
// means that the material pass could not be set, and nothing is drawn.
void DrawLightVolume(GfxDevice& device, const Camera& camera, const ActiveLight& light, const Matrix4x4f& volumeMatrix, bool asQuad, int passResult)
{
    if (passResult < 0)
        return;
    Mesh* mesh = asQuad ? nullptr : GetLightVolumeMeshFor(light);
    if (mesh == nullptr)
    {
        // A quad over the light's screen rectangle (also the stand-in for a volume mesh that is
        // not loaded: the light's own falloff keeps it in range).
        const float depth = camera.GetNear() * 1.001f;
        if (light.stereo)
        {
            DrawScreenQuadForEye(device, camera, passResult, light.screenRects[0], 0, depth);
            DrawScreenQuadForEye(device, camera, passResult, light.screenRects[1], 1, depth);
        }
        else
            DrawScreenQuad(device, camera, passResult, light.screenRects[0], depth);
        return;
    }
    for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s)
        DrawMeshWithMatrix((uint32_t)passResult, *mesh, (int)s, volumeMatrix, 0);
}

// Draws one material pass over the pixels whose masked stencil equals the reference. The three
// matrices are restored at the end, but the depth and stencil states stay set for the caller to
// replace.
void DrawDeferredFullScreenPass(Material& material, int pass, uint8_t stencilReadMask, uint8_t stencilRef, const Camera* camera,
                                ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    LoadFullScreenOrthoMatrix(0.0f, camera != nullptr ? camera->GetFar() : 100.0f, device);
    const int channels = material.SetPass(pass, passContext, 0);
    // Set after SetPass so that they hold for the draw. The stencil write mask is 0, so
    // full-screen passes can follow one another and test the same values.
    device.SetDepthState(LightDepth(device, kLightCompareAlways));
    device.SetStencilState(LightStencil(device, true, stencilReadMask, 0, kLightCompareEqual, kLightOpKeep, kLightOpKeep, kLightOpKeep), stencilRef);
    if (channels >= 0)
    {
        if (camera != nullptr)
            DrawScreenQuad(device, *camera, channels, Vector4f(0, 0, 1, 1), camera->GetNear() * 1.001f);
        else
        {
            device.ImmediateBegin(kPrimitiveQuads, channels);
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (const auto& c : corners)
            {
                // Without a camera there are no view rays to pass on, so the normals are zero.
                device.ImmediateNormal(0, 0, 0);
                device.ImmediateVertex(c[0], c[1], 0.0f);
            }
            device.ImmediateEnd();
        }
    }
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

// ---- Lights ----

RenderTexture* SetupDeferredLightShadows(RenderLoopContext& context, const DeferredLightRecord& record, int shadows, bool forwardReceivers,
                                         Material& material, const Matrix4x4f& cameraView, const Matrix4x4f& cameraProjection,
                                         ShaderPassContext& passContext, bool* shadowed)
{
    *shadowed = false;
    // Picks a cached map or renders one, binds it, and returns only what the caller must release
    // after the draw. A null result can thus mean no shadows or a texture that stays in the cache;
    // the shadowed flag tells the two apart.
    const ActiveLight& light = *record.light;
    ShadowMapJobHeader* header = static_cast<ShadowMapJobHeader*>(record.shadowMapJob);
    const ShadowMapCache::Entry* cached = record.cachedShadowMap;
    if (shadows == 0 || (header == nullptr && cached == nullptr) || context.m_Camera == nullptr)
    {
        // Keywords are shared between lights, so leaving them on would make this light sample the
        // previous one's map.
        ClearShadowKeywords(passContext.keywords);
        return nullptr;
    }
    SharedLightData& data = *light.lightData;
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const BuildSettings* build = GetBuildSettingsPtr();
    const int projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
    const bool soft = build != nullptr && quality != nullptr &&
                      SoftShadowsAllowed(build->hasShadows, build->hasSoftShadows, quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
    // Quality level 1 allows hard shadows only.
    const int shadowType = shadows == 1 ? kShadowTypeHard : data.m_Shadows.m_Type;
    SetShadowKeywords(passContext.keywords, data.m_Type, shadowType, projection, false, soft);
    // Rendering a map moves the device to other matrices, so the camera's own view and projection
    // are put back once the map is ready.
    device.SetViewMatrix(context.m_ViewMatrix);
    // The map and the mask draw without the G-buffer's stencil test.
    device.SetStencilState(LightStencil(device, false, 0xFF, 0xFF, kLightCompareAlways, kLightOpKeep, kLightOpKeep, kLightOpKeep), 0);

    RenderTexture* map = nullptr;
    Matrix4x4f worldToShadow[4];
    float splits[5] = {0, 0, 0, 0, 0};
    Vector4f spheres[4];
    int cascades = 1;
    if (cached != nullptr)
    {
        map = cached->shadowMap;
        for (int i = 0; i < 4; ++i)
        {
            worldToShadow[i] = cached->worldToShadow[i];
            spheres[i] = cached->splitSpheres[i];
        }
        std::copy(cached->splitData, cached->splitData + 5, splits);
        // The cache entry keeps the cascade count in shadowSettings; the insertion further down
        // stores it there.
        cascades = cached->shadowSettings;
    }
    else
    {
        map = RenderShadowMapOfJob(context, *header, nullptr, passContext, device);
        for (int i = 0; i < 4; ++i)
        {
            worldToShadow[i] = header->worldToShadow[i];
            spheres[i] = header->cascadeSpheres[i];
        }
        std::copy(header->splits.distances, header->splits.distances + 5, splits);
        cascades = header->cascadeCount;
    }
    device.SetViewMatrix(cameraView);
    device.SetProjectionMatrix(cameraProjection);
    // Without a map the light is still drawn, just unshadowed.
    if (map == nullptr)
    {
        ClearShadowKeywords(passContext.keywords);
        return nullptr;
    }

    TextureBindingInfo binding;
    FillTextureBindingInfo(binding, map, false);
    // The first component is the light that remains in full shadow: a strength of 0.8 gives 0.2.
    // RenderDeferredLight builds _LightShadowData from the same term.
    const Vector4f shadowData(1.0f - data.m_Shadows.m_Strength, 0.0f, 0.0f, 0.0f);
    SetLightShadowValues(data, binding, worldToShadow[0], shadowData, passContext, device.GetBuiltinParamValues());
    RenderTexture* sampled = map;
    const bool stereo = camera.GetStereoEnabled();
    if (data.m_Type == kLightDirectional)
    {
        SetupCascadeShadowParams(worldToShadow, cascades, splits, spheres, passContext.keywords, device.GetBuiltinParamValues());
        const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(cascades, 1, 1);
        static const int kCascadeCellsName = PropertyNameToID("_ShadowCascadeCells");
        const float cells[4] = {float(layout.columns), float(layout.rows), 0.0f, 0.0f};
        passContext.sheet.SetVector(kCascadeCellsName, cells, 0);
        // Directional lights sample a screen-space mask in place of the cascades, except when a
        // mono camera finds a cached entry, which is bound as it is.
        if (cached == nullptr || stereo)
        {
            // The mask replaces the map for this light (a mono camera's map goes back to the pool).
            SetShadowKeywords(passContext.keywords, kLightDirectional, shadowType, projection, true, soft);
            sampled = RenderScreenSpaceShadowMask(camera, &data, map, shadowType, projection, passContext, 0);
            // Drawing the mask changes the matrices again, so they are restored a second time
            // before the light itself is drawn.
            device.SetViewMatrix(cameraView);
            device.SetProjectionMatrix(cameraProjection);
            if (!stereo)
                map = nullptr;
            if (sampled == nullptr)
            {
                ClearShadowKeywords(passContext.keywords);
                // A map rendered here and still held goes back to the caller for release. A cached
                // map belongs to the cache and must not be returned.
                return map != nullptr && cached == nullptr ? map : nullptr;
            }
            // The binding still described the map, so it is refilled to match the mask that is now
            // sampled.
            FillTextureBindingInfo(binding, sampled, false);
        }
    }

    // A map rendered here is kept in the camera's cache when forward receivers or a stereo
    // camera read it again; otherwise it goes back after the light.
    RenderTexture* giveBack = nullptr;
    if (cached == nullptr)
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const bool cascadedTier = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
        // Stereo cameras keep the texture for any light type. Mono cameras keep it only for
        // forward receivers, and for a directional light only when the active tier uses cascaded
        // shadow maps.
        const bool keep = context.m_ShadowMapCache != nullptr &&
                          (stereo || (forwardReceivers && !(data.m_Type == kLightDirectional && !cascadedTier)));
        if (keep)
        {
            ShadowMapCache::Entry entry;
            std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
            // The entry takes over the sampled texture, so it must not be released here. If a mask
            // was sampled, the map it was made from is handed back instead.
            entry.shadowMap = sampled;
            for (int i = 0; i < 4; ++i)
            {
                entry.worldToShadow[i] = worldToShadow[i];
                entry.splitSpheres[i] = spheres[i];
            }
            std::copy(splits, splits + 5, entry.splitData);
            entry.shadowSettings = cascades;
            context.m_ShadowMapCache->Insert(data.lightInstanceID, entry);
            if (map != nullptr && map != sampled)
                giveBack = map;
        }
        else
            giveBack = sampled;
    }
    static const int kShadowMapTexture = PropertyNameToID("_ShadowMapTexture");
    material.SetTexture(kShadowMapTexture, sampled);
    FastTexturePropertyName shadowMapName(kShadowMapTexture);
    passContext.sheet.SetTextureFromBindingInfo(shadowMapName, binding);
    *shadowed = true;
    return giveBack;
}

// Draws one light, leaving matrices and cull override as they should be for the next. Shadows come
// first because they can switch targets and matrices; the target is then rebound, the optional
// marking pass runs, and the lit pass follows.
void RenderDeferredLight(DeferredRenderLoop& loop, const DeferredLightRecord& record, int shadows, RenderTexture* lightingTarget,
                         RenderSurfaceBase* depthSurface, const Vector4f& fade, const LightLayerStencilMap& layers, bool forwardReceivers,
                         ShaderPassContext& passContext)
{
    const ActiveLight& light = *record.light;
    if (light.lightData == nullptr || loop.m_ShadingMaterial == nullptr || loop.m_Context->m_Camera == nullptr)
        return;
    const SharedLightData& data = *light.lightData;
    const Camera& camera = *loop.m_Context->m_Camera;
    Material& material = *loop.m_ShadingMaterial;
    GfxDevice& device = GetGfxDevice();

    SetLightKeywords(data, passContext.keywords);
    Matrix4x4f worldToLight;
    if (ComputeDeferredWorldToLight(data, worldToLight))
        LightSetMatrix("zolva_WorldToLight", worldToLight);
    SetLightCookieTexture(data, material);

    const DeferredLightShape shape = ComputeDeferredLightShape(light, layers, GetLightVolumeMeshFor(light) != nullptr);
    const Vector3f position = data.lightToWorld.GetPosition();
    const float range = data.GetRange();
    const Vector3f forward = data.lightToWorld.GetAxisZ();
    static const int kLightAsQuad = PropertyNameToID("_LightAsQuad");
    passContext.sheet.SetFloat(kLightAsQuad, 0, shape.asQuad ? 1.0f : 0.0f);
    // The w component holds 1 / range squared, so a range of 10 gives 0.01 and the shader can
    // scale a squared distance without a root. A range of 0 gives 0 instead of a division by zero.
    SetDeferredGlobalVector(passContext, "_LightPos", Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    SetDeferredGlobalVector(passContext, "_LightDir", Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const Vector4f& color = data.shaderInput.color;
    // The fade dims the three colour channels and leaves w unchanged.
    SetDeferredGlobalVector(passContext, "_LightColor", Vector4f(color.x * light.fade, color.y * light.fade, color.z * light.fade, color.w));
    SetDeferredGlobalTexture(passContext, "_LightTextureB0", GetAttenuationTexture());
    bool shadowed = false;
    RenderTexture* shadowTexture = SetupDeferredLightShadows(*loop.m_Context, record, shadows, forwardReceivers, material, loop.m_LightingView,
                                                             loop.m_LightingProjection, passContext, &shadowed);

    // Shadow rendering may have bound its own target. Rebinding only on a difference avoids
    // needless target switches between unshadowed lights.
    if (RenderTexture::GetActive() != lightingTarget || device.GetActiveRenderDepthSurface() != depthSurface)
    {
        RenderSurfaceBase* color0 = lightingTarget != nullptr ? lightingTarget->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderTexture::SetActiveMRT(1, &color0, depthSurface, lightingTarget, 0, -1, 0, 0);
    }

    // Culling is inverted by the user's winding flip; the loop's own winding was reset before
    // the lights, so it cannot tell.
    const bool inverted = device.GetUserBackfaceMode();
    // Screen quads have a fixed corner order, so an inverted winding would cull them. Volume
    // meshes keep culling, because choosing front or back faces is part of their test.
    if (shape.asQuad && inverted)
        device.SetForceCullMode(kLightCullOff);
    const Matrix4x4f savedWorld = device.GetWorldMatrix(), savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
    // Quad corners are in 0 to 1 units and need this matrix. Mesh volumes must keep the camera's
    // matrices, or they would land in the wrong place.
    if (shape.asQuad)
        LoadFullScreenOrthoMatrix(0.0f, camera.GetFar(), device);
    // The keyword is off for the marking and lit draws, and is turned on again afterwards only if
    // it was on before.
    const bool cubemapKeyword = passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn);
    passContext.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);
    const Matrix4x4f volume = ComputeDeferredLightVolumeMatrix(data);

    if (shape.prePass)
    {
        // Must come before the lit pass, which tests the marker, and must use the same volume
        // matrix.
        const int marking = SetupStencilMarkingPass(device, passContext, shape.excludedLayerBits, 192);
        DrawLightVolume(device, camera, light, volume, shape.asQuad, marking);
        RestoreColorWrites(device);
    }

    const bool baked = light.lightmapBakeState != 0;
    // The last two fade components go to just one of the two vectors: here for baked lights, and
    // to _LightShadowData for the others. The unused pair is zeroed.
    SetDeferredGlobalVector(passContext, "zolva_LightmapFade", baked ? fade : Vector4f(fade.x, fade.y, 0.0f, 0.0f));
    const float strength = data.m_Shadows.m_Strength;
    SetDeferredGlobalVector(passContext, "_LightShadowData",
                   baked ? Vector4f(1.0f - strength, fade.y, 0.0f, 0.0f) : Vector4f(1.0f - strength, fade.y, fade.z, fade.w));
    static const int kSrcBlend = PropertyNameToID("_SrcBlend");
    static const int kDstBlend = PropertyNameToID("_DstBlend");
    const bool hdr = camera.GetTargetIsHDR();
    // CombineDeferredReflections picks its blend pair by the same HDR test, so lights and
    // reflections accumulate in the target in the same way.
    material.SetFloat(kSrcBlend, hdr ? 1.0f : 2.0f);
    material.SetFloat(kDstBlend, hdr ? 1.0f : 0.0f);
    const int passResult = material.SetPass(0, passContext, 0);

    ApplyLightDrawState(device, shape);
    DrawLightVolume(device, camera, light, volume, shape.asQuad, passResult);
    // Clears the override for both paths, so it cannot reach the next light's volume mesh.
    device.SetForceCullMode(-1);

    if (cubemapKeyword)
        passContext.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    // Released only now, because the lit draw above samples it.
    if (shadowTexture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(shadowTexture);
}

// Sets up the frame, draws the lights and restores the matrices and the sRGB write setting. Passes
// that follow may count on the stencil test being off and the shadow keywords being cleared.
void RenderDeferredLighting(DeferredRenderLoop& loop, const DeferredLightRecords& records, RenderTexture* cameraTarget,
                            RenderTexture* const targets[kDeferredMaxGBufferTargets], int targetCount, const Vector4f& fade,
                            const LightLayerStencilMap& layers, bool forwardReceivers, RenderSurfaceBase* depthSurface, ShaderPassContext& passContext)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the level is 0, which makes every light skip its shadows.
    const int shadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    // Must precede the lights: with empty slots each point and spot light would fall back to a
    // quad.
    LoadLightVolumeMeshes();
    GfxDevice& device = GetGfxDevice();
    if (targetCount > 2 && targets[2] != nullptr)
    {
        SetDeferredGlobalTexture(passContext, "_CameraNormalsTexture", targets[2]);
        SetDeferredGlobalTexture(passContext, "_LastCameraNormalsTexture", targets[2]);
    }
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    device.SetInvertWindingOrder(false);
    // Created up front and applied after the last light, so command buffers that run then are not
    // limited by a light's stencil test.
    const DeviceStencilState* defaultStencil = LightStencil(device, false, 0xFF, 0xFF, kLightCompareAlways, kLightOpKeep, kLightOpKeep, kLightOpKeep);
    const Matrix4x4f savedWorld = device.GetWorldMatrix(), savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
    // SetupDeferredLightShadows gets these copies to return to after a shadow map or mask has
    // changed the device's matrices.
    loop.m_LightingView = savedView;
    loop.m_LightingProjection = savedProjection;
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    Camera* camera = loop.m_Context->m_Camera;
    // What the light passes need to place a depth sample in the world: the clip planes and the
    // view-to-world matrix (the device's view is the identity while a quad is drawn).
    if (camera != nullptr)
        SetDeferredGlobalVector(passContext, "_DeferredDepthParams", Vector4f(camera->GetNear(), camera->GetFar(), 0.0f, 0.0f));
    Matrix4x4f viewToWorld;
    InvertMatrix4x4Full(loop.m_Context->m_ViewMatrix.GetPtr(), viewToWorld.GetPtr());
    passContext.sheet.SetMatrix(PropertyNameToID("_DeferredViewToWorld"), viewToWorld, 0);
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventBeforeLighting, passContext);

    // The fourth G-buffer target receives the light when there is one; otherwise it goes straight
    // to the camera target.
    RenderTexture* lightingTarget = targetCount > 3 && targets[3] != nullptr ? targets[3] : cameraTarget;
    for (const DeferredLightRecord& record : records.lights)
        RenderDeferredLight(loop, record, shadows, lightingTarget, depthSurface, fade, layers, forwardReceivers, passContext);
    // The main light is kept apart from the list and drawn last, through the same path.
    if (records.hasMainLight)
        RenderDeferredLight(loop, records.mainLight, shadows, lightingTarget, depthSurface, fade, layers, forwardReceivers, passContext);

    // The last shadowed light leaves its keywords on, and they would select shadowed variants in
    // whatever draws next.
    passContext.keywords.Disable(kShaderKeywordShadowsDepth);
    passContext.keywords.Disable(kShaderKeywordShadowsScreen);
    passContext.keywords.Disable(kShaderKeywordShadowsCube);
    passContext.keywords.Disable(kShaderKeywordShadowsSoft);
    device.SetStencilState(defaultStencil, 0);
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventAfterLighting, passContext);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    device.SetSRGBWrite(srgbWrite);
}

// ---- Reflections ----

bool ReflectionProbeLess(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b)
{
    // Orders probes for drawing, where later ones blend over earlier ones. Low importance
    // therefore comes first, and among equals the larger box does, so a small box ends up on top
    // of a large one around it.
    if (a.importance != b.importance)
        return a.importance < b.importance;
    // The squared length of the half size stands in for the box's size: (10, 10, 10) gives 300 and
    // is drawn before (1, 1, 1) with 3.
    const float sa = Dot(a.boxHalfSize, a.boxHalfSize), sb = Dot(b.boxHalfSize, b.boxHalfSize);
    return sa > sb;
}

// Only the pointer is stored, so the function must stay callable for as long as it is set. Null
// removes it.
void SetDeferredReflectionProbeSource(void (*collect)(dynamic_array<DeferredReflectionProbe>& probes))
{
    g_ReflectionProbeSource = collect;
}

DeferredReflectionProbeSource GetDeferredReflectionProbeSource()
{
    return g_ReflectionProbeSource;
}

void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderSurfaceBase* depthSurface, RenderTexture** reflectionsBuffer,
                               ShaderPassContext& passContext)
{
    *reflectionsBuffer = nullptr;
    // The output stays null on every early return, which CombineDeferredReflections takes as
    // nothing to combine.
    Camera* camera = loop.m_Context->m_Camera;
    if (camera == nullptr || loop.m_ReflectionsMaterial == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Without a camera target the size comes from the active render target, so it has to be read
    // before the reflection buffer is bound below.
    const int width = cameraTarget != nullptr ? cameraTarget->GetDataWidth() : device.GetActiveRenderTargetWidth();
    const int height = cameraTarget != nullptr ? cameraTarget->GetDataHeight() : device.GetActiveRenderTargetHeight();
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    if (stack == nullptr)
        return;
    RenderTexture* buffer = stack->GetBuiltinTexture(14, width, height, 0, GetCameraTargetColorFormat(camera->GetTargetIsHDR(), true, false), 1, 0, 1, 0);
    if (buffer == nullptr)
        return;
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(0);
    if (!buffer->IsCreated())
        buffer->Create();
    RenderSurfaceBase* color = buffer->GetColorSurface();
    RenderTexture::SetActiveMRT(1, &color, depthSurface, buffer, 0, -1, 0, 0);
    // Only colour is cleared. The depth surface is the one passed in, and its stencil is what the
    // passes below test.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetInvertWindingOrder(false);
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    if (steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventBeforeReflections, passContext);

    // The default reflection over every geometry pixel; probe boxes blend over it.
    Material& material = *loop.m_ReflectionsMaterial;
    static const int kSrcBlend = PropertyNameToID("_SrcBlend");
    static const int kDstBlend = PropertyNameToID("_DstBlend");
    static const int kLightAsQuad = PropertyNameToID("_LightAsQuad");
    // An infinite box contains every position, so the default reflection has no bounds.
    const float inf = std::numeric_limits<float>::infinity();
    SetDeferredGlobalVector(passContext, "zolva_SpecCube0_BoxMin", Vector4f(-inf, -inf, -inf, 1));
    SetDeferredGlobalVector(passContext, "zolva_SpecCube0_BoxMax", Vector4f(inf, inf, inf, 1));
    SetDeferredGlobalVector(passContext, "zolva_SpecCube0_ProbePosition", Vector4f(0, 0, 0, 0));
    SetDeferredGlobalVector(passContext, "zolva_SpecCube1_ProbePosition", Vector4f(0, 0, 0, 1));
    passContext.sheet.SetFloat(kLightAsQuad, 0, 1.0f);
    // The first pass replaces the cleared colour. The factors change before the probe loop, so
    // that probes mix with what is already there.
    material.SetFloat(kSrcBlend, 1.0f);
    material.SetFloat(kDstBlend, 0.0f);
    SetSHDirect(device.GetBuiltinParamValues(), passContext, loop.m_Ambient.shVectors, true);
    DrawDeferredFullScreenPass(material, 0, kDeferredStencilNonBackground, kDeferredStencilNonBackground, camera, passContext);

    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    if (g_ReflectionProbeSource != nullptr)
        g_ReflectionProbeSource(probes);
    // With no source set the list is empty, and both the sort and the loop do nothing.
    std::sort(probes.begin(), probes.end(), ReflectionProbeLess);
    material.SetFloat(kSrcBlend, 5.0f);
    material.SetFloat(kDstBlend, 10.0f);
    for (const DeferredReflectionProbe& probe : probes)
    {
        const Vector3f e = probe.boxHalfSize;
        const float b = probe.blendDistance;
        // The corners are the centre minus and plus the half size: centre (0, 2, 0) with half size
        // (5, 2, 5) gives (-5, 0, -5) and (5, 4, 5).
        SetDeferredGlobalVector(passContext, "zolva_SpecCube0_BoxMin", Vector4f(probe.boxCenter.x - e.x, probe.boxCenter.y - e.y, probe.boxCenter.z - e.z, 1));
        SetDeferredGlobalVector(passContext, "zolva_SpecCube0_BoxMax", Vector4f(probe.boxCenter.x + e.x, probe.boxCenter.y + e.y, probe.boxCenter.z + e.z, 1));
        SetDeferredGlobalVector(passContext, "zolva_SpecCube0_HDR", probe.decodeValues);
        // The w component is a flag that switches box projection on for this probe.
        SetDeferredGlobalVector(passContext, "zolva_SpecCube0_ProbePosition", Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f));
        // The blend distance has a floor of 0.001, so the shader never receives zero or a negative
        // value.
        SetDeferredGlobalVector(passContext, "zolva_SpecCube1_ProbePosition", Vector4f(0, 0, 0, std::max(b, 0.001f)));
        // Drawn as a full-screen pass over geometry pixels (the box volume pass arrives with "Cube.fbx").
        passContext.sheet.SetFloat(kLightAsQuad, 0, 1.0f);
        DrawDeferredFullScreenPass(material, 0, kDeferredStencilNonBackground, kDeferredStencilNonBackground, camera, passContext);
    }
    // Turns off the stencil test left by the full-screen passes before any command buffers run.
    device.SetStencilState(LightStencil(device, false, 0xFF, 0xFF, kLightCompareAlways, kLightOpKeep, kLightOpKeep, kLightOpKeep), 0);
    if (steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventAfterReflections, passContext);
    *reflectionsBuffer = buffer;
}

// Blends the gathered reflections into the emission target. It must follow
// RenderDeferredReflections, and does nothing when that gave no buffer.
void CombineDeferredReflections(DeferredRenderLoop& loop, RenderTexture* reflectionsBuffer, RenderTexture* emissionTarget, RenderSurfaceBase* depthSurface,
                                ShaderPassContext& passContext)
{
    Camera* camera = loop.m_Context->m_Camera;
    if (reflectionsBuffer == nullptr || loop.m_ReflectionsMaterial == nullptr || camera == nullptr)
        return;
    Material& material = *loop.m_ReflectionsMaterial;
    Shader* shader = material.GetShader();
    // The combine step is the material's second pass, so a shader with fewer than two passes is
    // skipped.
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr || shader->GetRuntimeShader()->GetActiveSubShader().m_PassCount < 2)
        return;
    static const int kSrcBlend = PropertyNameToID("_SrcBlend");
    static const int kDstBlend = PropertyNameToID("_DstBlend");
    const bool hdr = camera->GetTargetIsHDR();
    material.SetFloat(kSrcBlend, hdr ? 1.0f : 2.0f);
    material.SetFloat(kDstBlend, hdr ? 1.0f : 0.0f);
    SetDeferredGlobalTexture(passContext, "_CameraReflectionsTexture", reflectionsBuffer);
    passContext.sheet.SetFloat(PropertyNameToID("_LightAsQuad"), 0, 1.0f);
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = emissionTarget != nullptr ? emissionTarget->GetColorSurface() : device.GetBackBufferColorSurface();
    // The reflection buffer may still be bound as the target from the gathering step. Binding the
    // emission target, or the back buffer when there is none, keeps the draw from reading the
    // texture it writes to.
    RenderTexture::SetActiveMRT(1, &color, depthSurface, emissionTarget, 0, -1, 0, 0);
    DrawDeferredFullScreenPass(material, 1, kDeferredStencilNonBackground, kDeferredStencilNonBackground, camera, passContext);
}
