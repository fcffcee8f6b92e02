#pragma once

// Lens flares: textured quads on the line from a light's screen position through the screen
// centre, faded in while the light is in sight of the camera and out when something blocks it.
// The FlareManager keeps every flare and, per camera with an enabled FlareLayer, a visibility
// value per flare slot. Visibility is tested with physics raycasts on job threads (in batches of
// 10); the quads are built on job threads into the device's dynamic vertex buffer and drawn in
// runs of flares sharing a texture.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OverlayMaterialSlot.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Camera/TransformReplacementSystems.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class Material;
class Texture;

// The component that lets its camera draw flares.
class FlareLayer : public Behaviour
{
    ZOLVA_DECLARE_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    // Registers / unregisters the game object's camera with the flare manager.
    void AddToManager() override;
    void RemoveFromManager() override;
};

// One element of a flare asset.
struct FlareElement
{
    int m_ImageIndex;
    float m_Position; // 0 on the light, 1 on the screen centre, 2 mirrored beyond it
    float m_Size;
    ColorRGBAf m_Color;
    bool m_UseLightColor;
    bool m_Rotate;
    bool m_Zoom;
    bool m_Fade;
};

// What the manager reads of a flare asset. The asset type lives outside this system: it installs
// a reader that gives the data of one of its objects (null: not a flare).
struct FlareData
{
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0; // 0..5
    bool m_UseFog = false;
    std::vector<FlareElement> m_Elements;
};
typedef const FlareData* (*FlareDataReader)(Object& asset);
void SetFlareDataReader(FlareDataReader reader);

class FlareManager : public LightFlareManager
{
public:
    enum { kFlaresPerBatch = 10 };

    struct Flare
    {
        ColorRGBAf m_Color;
        Vector3f m_Position; // world position, or world forward direction of a directional flare
        PPtr<Object> m_Flare;
        Transform* m_Transform;
        int m_LayerMask;
        int m_IgnoreLayers;
        float m_Brightness;
        float m_FadeSpeed;
        int m_HierarchySystem;
        bool m_Directional;
        bool m_Used;
    };

    FlareManager();
    ~FlareManager() override;

    // A free slot (visibility 0 for every camera) or a new one; returns its index.
    int AddFlare(int hierarchySystem);
    void UpdateFlare(int handle, Object* flare, Transform* transform, bool directional, const ColorRGBAf& color, int layerMask, int ignoreMask,
                     float brightness, float fadeSpeed);
    void DeleteFlare(int handle) override;
    // The camera's visibilities start over at 0 (also for a camera already listed).
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // Fades the current camera's visibilities, then draws its visible flares.
    void RenderFlares(const Matrix4x4f& viewMatrix);
    // The visibility update alone (the first step of RenderFlares).
    void UpdateVisibility(Camera& camera);

    // Lights register in hierarchy system 1.
    int AddFlare() override { return AddFlare(1); }
    void UpdateFlare(int handle, Object& flare, Transform& transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                     uint32_t ignoreMask, float strength, float fadeSpeed) override
    {
        UpdateFlare(handle, &flare, &transform, directional, color, int(layerMask), int(ignoreMask), strength, fadeSpeed);
    }
    float GetFlareStrength() const override;
    float GetFlareFadeSpeed() const override;

    const std::vector<Flare>& GetFlares() const { return m_Flares; }
    // The camera's visibility of each slot (null for an unlisted camera).
    const std::vector<float>* GetVisibilities(Camera& camera) const;
    Material* GetMaterial() const { return m_Material.material; }
    void ReplaceTransform(Transform& oldTransform, Transform& newTransform);

private:
    void SetTransform(Flare& flare, Transform* transform);

    std::map<Camera*, std::vector<float>> m_Cameras;
    std::vector<Flare> m_Flares;
    OverlayMaterialSlot m_Material;
    TransformReplacementSystems m_HierarchySystems;
};

// One flare's quad-building record.
struct FlareJobRecord
{
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_InverseViewMatrix;
    float m_Brightness; // brightness x visibility
    ColorRGBAf m_Color;
    int m_TextureLayout;
    float m_FogDensity;
    float m_DoubleNear;
    bool m_Directional;
    bool m_UseFog;
    bool m_Stereo;
    bool m_Linear;
    Vector3f m_Position;
    Vector2f m_HalfTexel;
    int m_ElementCount;
    const FlareElement* m_Elements;
};

struct FlareVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// Writes 4 vertices per element: in view space, or with m_Stereo in world space facing the
// camera position (m_InverseViewMatrix gives the camera's place and up axis).
void BuildFlareQuads(const FlareJobRecord& record, FlareVertex* out);
// An element image's rectangle in the layout: (x0, y0, x1, y1) before the vertical flip.
void GetFlareTextureRect(int layout, int image, const Vector2f& halfTexel, float out[4]);
// One visibility step towards the target: in at the fade speed, out at half of it.
float FadeFlareVisibility(float value, float target, float step);

FlareManager& GetFlareManager();
FlareManager* GetFlareManagerPtr();
// Made and destroyed with the render manager; the lights' manager while none other is installed.
void CreateFlareManager();
void DestroyFlareManager();
