#pragma once

// Light halos: a soft disc around a light, facing the camera, drawn after the opaque geometry.
// Each halo becomes a fan of eight triangles around a centre raised towards the viewer; the fans
// of all halos are joined into one triangle strip (doubled centre vertices) and drawn with one
// pass set-up and one draw call. The fans are built on job threads, 64 halos a job.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OverlayMaterialSlot.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Camera/TransformReplacementSystems.h"

#include <cstdint>

class Material;
struct CullResults;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

class HaloManager : public LightHaloManager
{
public:
    enum { kVerticesPerHalo = 21, kHalosPerBatch = 64 };

    struct Halo
    {
        Transform* m_Transform;
        Vector3f m_WorldPosition; // refreshed at each render
        Vector3f m_ViewPosition;  // refreshed at each render
        ColorRGBA m_Color;
        float m_Size;
        int m_Handle;
        int m_LayerMask;
        int m_HierarchySystem;
    };

    HaloManager();
    ~HaloManager() override;

    // A new record (opaque black, size 1, layer mask 1); its handle is the last record's + 1, or 1.
    int AddHalo(int hierarchySystem);
    // Nothing when no record has the handle.
    void UpdateHalo(int handle, Transform* transform, const ColorRGBA& color, int layerMask, float size);
    // Removes the record; later records keep their order.
    void DeleteHalo(int handle) override;

    // Lights register in hierarchy system 1.
    int AddHalo() override { return AddHalo(1); }
    void UpdateHalo(int handle, Transform& transform, const ColorRGBA& color, uint32_t layerMask, Light&, float size) override
    {
        UpdateHalo(handle, &transform, color, int(layerMask), size);
    }
    float GetHaloStrength() const override;

    // Some halo exists and the camera draws without a replacement shader.
    bool ShouldRenderHalos(const CullResults& results) const;
    // Draws the halos in front of the camera on its culling mask as one strip (view-space fans;
    // world-space fans for a stereo camera, drawn with the eyes' own views).
    void RenderHalos(const CullResults& results, ShaderPassContext& passContext, const Matrix4x4f& viewMatrix);

    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }
    Material* GetMaterial() const { return m_Material.material; }

    // Makes a halo follow a transform that replaced its light's transform.
    void ReplaceTransform(Transform& oldTransform, Transform& newTransform);

private:
    void SetTransform(Halo& halo, Transform* transform);

    dynamic_array<Halo> m_Halos;
    OverlayMaterialSlot m_Material;
    TransformReplacementSystems m_HierarchySystems;
};

// The strip vertices of one halo (21) at view position p with size a; colour already faded and
// converted. Exposed so callers can check the geometry.
struct HaloVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");
void BuildHaloFan(const Vector3f& p, float size, ColorRGBA color, bool linear, HaloVertex* out);
// The stereo form: the same fan in world space around the halo's world position, facing the
// camera position (world +y up, +z when the camera is straight above or below), its centre moved
// towards the camera by size x 0.333.
void BuildHaloFanStereo(const Vector3f& world, const Vector3f& cameraPosition, float size, ColorRGBA color, bool linear, HaloVertex* out);
// A basis at centre facing viewer: towards points at the viewer, up follows preferredUp (the
// world's z axis, then x, when preferredUp runs along towards) and right completes it so that
// (right, up, towards) is oriented as a view's (x, y, z).
void BillboardBasisTowards(const Vector3f& centre, const Vector3f& viewer, const Vector3f& preferredUp, Vector3f& right, Vector3f& up,
                           Vector3f& towards);

// The fade of a halo nearer than twice its size: its colour at view depth z.
ColorRGBA HaloFadedColor(ColorRGBA color, float z, float size);

HaloManager& GetHaloManager();
HaloManager* GetHaloManagerPtr();
// Made and destroyed with the render manager; the lights' manager while none other is installed.
void CreateHaloManager();
void DestroyHaloManager();
