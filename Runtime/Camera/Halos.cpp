/*
 * Keeps the list of light halos and draws those a camera can see as camera-facing fans. Lights
 * add, update and delete records by handle, and SetTransform keeps the hierarchy interest in step
 * with the transform a record points at. RenderHalos refreshes positions, copies the visible
 * records into batches, has HaloFanJob write the vertices of one batch per job, waits for the jobs
 * and draws the result. One global manager is shared by the lights, the transform callback and the
 * renderer.
 */
#include "Runtime/Camera/Halos.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/OverlayMaterialSlot.h"
#include "Runtime/Camera/ScreenGeometryJobs.h"
#include "Runtime/Camera/TransformReplacementSystems.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccess.h"

#include <algorithm>
#include <cmath>

namespace
{
// Null before CreateHaloManager and after DestroyHaloManager. GetHaloManager creates the manager
// on demand, while users of GetHaloManagerPtr must expect null.
HaloManager* g_HaloManager = nullptr;

// What one job needs, copied by value so that HaloFanJob reads neither m_Halos nor the camera.
// Only the first count entries of halos are filled in.
struct HaloBatch
{
    HaloManager::Halo halos[HaloManager::kHalosPerBatch];
    int count;
    Vector3f cameraPosition;
    bool stereo;
    bool linear;
};

// Clamping comes first because converting a float that does not fit in uint8_t is undefined.
// Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t HaloPackChannel(float x)
{
    x = std::max(0.0f, std::min(x, 1.0f));
    return uint8_t(x * 255.0f + 0.5f);
}

// The callback the constructor hands to m_HierarchySystems. It goes from a record to its light,
// then by the light's handle to the halo, and moves that halo from the transform it still points
// at to the one LightOf reported.
void HaloReplaceTransforms(const TransformAccess* records, uint32_t count)
{
    for (uint32_t i = 0; i < count && g_HaloManager != nullptr; ++i)
    {
        Transform* transform = nullptr;
        Light* light = TransformReplacementSystems::LightOf(records[i], transform);
        // AddHalo numbers its records from 1, so handle 0 stands for a light without a halo.
        if (light == nullptr || light->GetHaloHandle() == 0)
            continue;
        for (const HaloManager::Halo& halo : g_HaloManager->GetHalos())
            if (halo.m_Handle == light->GetHaloHandle() && halo.m_Transform != nullptr && halo.m_Transform != transform)
            {
                // This moves the other halos on the old transform too. The search can stop here
                // because a handle belongs to one record at a time.
                g_HaloManager->ReplaceTransform(*halo.m_Transform, *transform);
                break;
            }
    }
}

// Runs once per batch, possibly beside other batches. userData is the instruction array, from
// which RecordOf finds the batch with the same index; each job writes only to its own vertices
// pointer, so no lock is needed.
void HaloFanJob(void* userData, unsigned index)
{
    const HaloBatch* batch = ScreenGeometryJobBlock<HaloBatch>::RecordOf(userData, index);
    DynamicVBOGeometryJobInstruction& in = static_cast<DynamicVBOGeometryJobInstruction*>(userData)[index];
    if (batch == nullptr || in.vertices == nullptr)
        return;
    HaloVertex* out = static_cast<HaloVertex*>(in.vertices);
    for (int i = 0; i < batch->count; ++i)
    {
        const HaloManager::Halo& halo = batch->halos[i];
        const ColorRGBA color = HaloFadedColor(halo.m_Color, halo.m_ViewPosition.z, halo.m_Size);
        // Fans lie back to back, 21 vertices apart: halo 2 of a batch starts at vertex 42. The
        // instruction's vertex count in RenderHalos relies on the same spacing.
        HaloVertex* fan = out + i * HaloManager::kVerticesPerHalo;
        if (batch->stereo)
            BuildHaloFanStereo(halo.m_WorldPosition, batch->cameraPosition, halo.m_Size, color, batch->linear, fan);
        else
            BuildHaloFan(halo.m_ViewPosition, halo.m_Size, color, batch->linear, fan);
    }
}

// The fan around centre with its ring spanned by right and up, the centre raised along towards.
void HaloWriteFan(const Vector3f& centre, const Vector3f& right, const Vector3f& up, const Vector3f& towards, float a, ColorRGBA color, bool linear,
                  HaloVertex* out)
{
    // Only the colour channels are converted; alpha is coverage and stays as it is. color is a
    // by-value copy, so the halo's record is untouched.
    if (linear)
    {
        color.r = HaloPackChannel(GammaToLinearSpace(color.r / 255.0f));
        color.g = HaloPackChannel(GammaToLinearSpace(color.g / 255.0f));
        color.b = HaloPackChannel(GammaToLinearSpace(color.b / 255.0f));
    }
    const uint32_t c = color.GetUInt32();
    const Vector3f raised = centre + towards * (a * 0.333f);
    const HaloVertex middle = {raised.x, raised.y, raised.z, c, 0.5f, 0.5f};
    // Ring L, BL, B, BR, R, TR, T, TL, then L again to close the fan.
    static const float kRing[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0},   {0, -1, 0.5f, 0}, {1, -1, 1, 0},   {1, 0, 1, 0.5f},
                                      {1, 1, 1, 1},     {0, 1, 0.5f, 1},  {-1, 1, 0, 1},    {-1, 0, 0, 0.5f}};
    // Writes 2 + 9 * 2 + 1 = 21 vertices, which must equal kVerticesPerHalo. Returning to the
    // centre after each ring vertex makes every second triangle empty, and the doubled centres at
    // both ends make the triangles between two halos empty as well.
    int n = 0;
    out[n++] = middle;
    out[n++] = middle;
    for (const float* r : kRing)
    {
        const Vector3f p = centre + right * (r[0] * a) + up * (r[1] * a);
        out[n++] = HaloVertex{p.x, p.y, p.z, c, r[2], r[3]};
        out[n++] = middle;
    }
    out[n++] = middle;
}
}

void BillboardBasisTowards(const Vector3f& centre, const Vector3f& viewer, const Vector3f& preferredUp, Vector3f& right, Vector3f& up,
                           Vector3f& towards)
{
    // The fallback direction covers a viewer standing exactly at the centre, where the difference
    // has no direction.
    towards = NormalizeSafe(viewer - centre, Vector3f(0.0f, 0.0f, -1.0f));
    // The fixed up axis, or the second one when the first runs along the view direction.
    Vector3f side = Cross(towards, preferredUp);
    // With unit vectors the squared length is the squared sine of the angle between them, so 1e-8
    // means a sine below 0.0001. Normalizing so short a vector would give an unstable axis.
    if (SqrMagnitude(side) < 1e-8f)
        side = Cross(towards, Vector3f(0.0f, 0.0f, 1.0f));
    // Reached when preferredUp is itself the z axis, or close to it, and the view runs along it
    // too.
    if (SqrMagnitude(side) < 1e-8f)
        side = Cross(towards, Vector3f(1.0f, 0.0f, 0.0f));
    right = Normalize(side);
    // No normalizing is needed: right and towards are perpendicular unit vectors.
    up = Cross(right, towards);
}

void BuildHaloFanStereo(const Vector3f& world, const Vector3f& cameraPosition, float size, ColorRGBA color, bool linear, HaloVertex* out)
{
    Vector3f right, up, towards;
    BillboardBasisTowards(world, cameraPosition, Vector3f(0.0f, 1.0f, 0.0f), right, up, towards);
    HaloWriteFan(world, right, up, towards, size, color, linear, out);
}

ColorRGBA HaloFadedColor(ColorRGBA color, float z, float size)
{
    // Full colour from twice the size outwards. Returning here also keeps a zero size at z <= 0
    // away from the division below.
    if (z <= -2.0f * size)
        return color;
    // Fades in 1/256 steps between one and two sizes of distance. For size 1 and z = -1.5 this is
    // floor(127.5 + 0.5) + 1 = 129, so a channel of 200 becomes 200 * 129 / 256 = 100. At z = -1
    // the factor is 1 and every channel drops to 0, so a halo does not pop when RenderHalos starts
    // to skip it.
    const int e = int(std::floor(255.0f * (-z / size - 1.0f) + 0.5f)) + 1;
    const int f = std::max(0, std::min(e, 256));
    return ColorRGBA(uint8_t(color.r * f / 256), uint8_t(color.g * f / 256), uint8_t(color.b * f / 256), uint8_t(color.a * f / 256));
}

void BuildHaloFan(const Vector3f& p, float a, ColorRGBA color, bool linear, HaloVertex* out)
{
    // In view space the axes are fixed, and +z points back to the viewer. A halo of size 3 at z =
    // -10 gets its centre at about -9.001.
    HaloWriteFan(p, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), a, color, linear, out);
}

HaloManager::HaloManager() : m_HierarchySystems("s_HierarchySystemHaloTransformReplacement%d", &HaloReplaceTransforms) {}

HaloManager::~HaloManager()
{
    // Withdraws each halo's interest while m_HierarchySystems still exists.
    for (Halo& halo : m_Halos)
        SetTransform(halo, nullptr);
}

void HaloManager::SetTransform(Halo& halo, Transform* transform)
{
    // MoveInterest needs the old transform, so it must run before the field is overwritten. Other
    // code should change m_Transform only through here.
    m_HierarchySystems.MoveInterest(halo.m_HierarchySystem, halo.m_Transform, transform);
    halo.m_Transform = transform;
}

int HaloManager::AddHalo(int hierarchySystem)
{
    Halo halo;
    halo.m_Transform = nullptr;
    halo.m_WorldPosition = Vector3f(0.0f, 0.0f, 0.0f);
    halo.m_ViewPosition = Vector3f(0.0f, 0.0f, 0.0f);
    halo.m_Color = ColorRGBA(0, 0, 0, 255);
    halo.m_Size = 1.0f;
    // Handles rise along the list, which keeps them unique among live records. With 1, 2 and 5
    // present the next one is 6.
    halo.m_Handle = m_Halos.empty() ? 1 : m_Halos.back().m_Handle + 1;
    halo.m_LayerMask = 1;
    halo.m_HierarchySystem = hierarchySystem;
    m_Halos.push_back(halo);
    return halo.m_Handle;
}

void HaloManager::UpdateHalo(int handle, Transform* transform, const ColorRGBA& color, int layerMask, float size)
{
    for (Halo& halo : m_Halos)
    {
        if (halo.m_Handle != handle)
            continue;
        // A null transform is accepted: the halo stays registered but RenderHalos skips it.
        SetTransform(halo, transform);
        halo.m_Color = color;
        halo.m_Size = size;
        halo.m_LayerMask = layerMask;
        return;
    }
}

void HaloManager::DeleteHalo(int handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
    {
        if (m_Halos[i].m_Handle != handle)
            continue;
        // The interest is withdrawn first, since the transform it belongs to is known only from
        // this record.
        SetTransform(m_Halos[i], nullptr);
        m_Halos.erase(m_Halos.begin() + i);
        return;
    }
}

void HaloManager::ReplaceTransform(Transform& oldTransform, Transform& newTransform)
{
    for (Halo& halo : m_Halos)
        if (halo.m_Transform == &oldTransform)
            SetTransform(halo, &newTransform);
}

float HaloManager::GetHaloStrength() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetHaloStrength() : 0.0f;
}

bool HaloManager::ShouldRenderHalos(const CullResults& results) const
{
    return !m_Halos.empty() && results.m_ReplacementShader == nullptr;
}

void HaloManager::RenderHalos(const CullResults& results, ShaderPassContext& passContext, const Matrix4x4f& viewMatrix)
{
    if (!ShouldRenderHalos(results) || !IsGfxDevice())
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = settings != nullptr ? m_Material.Acquire(settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo), 1) : nullptr;
    if (material == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const bool linear = GetActiveColorSpace() == 1;
    // A stereo camera's eyes each see the fans with their own view: they are built in world space.
    const bool stereo = camera->GetStereoEnabled();
    Vector3f cameraPosition(0.0f, 0.0f, 0.0f);
    if (GameObject* go = camera->GetGameObject())
        if (Transform* t = go->QueryComponent<Transform>())
            cameraPosition = t->GetPosition();

    dynamic_array<HaloBatch> batches;
    for (Halo& halo : m_Halos)
    {
        if (halo.m_Transform == nullptr)
            continue;
        halo.m_WorldPosition = halo.m_Transform->GetPosition();
        // Also refreshed for a stereo camera, because culling and fading use the view depth in
        // both modes.
        halo.m_ViewPosition = viewMatrix.MultiplyPoint3(halo.m_WorldPosition);
        // Less than its size in front of the camera, or on a layer the camera does not draw.
        if (!(halo.m_ViewPosition.z <= -halo.m_Size) || (uint32_t(halo.m_LayerMask) & cullingMask) == 0)
            continue;
        // A full batch starts a new one: 130 visible halos give batches of 64, 64 and 2, with
        // 1344, 1344 and 42 vertices.
        if (batches.empty() || batches.back().count == kHalosPerBatch)
        {
            batches.push_back(HaloBatch());
            batches.back().count = 0;
            batches.back().cameraPosition = cameraPosition;
            batches.back().stereo = stereo;
            batches.back().linear = linear;
        }
        batches.back().halos[batches.back().count++] = halo;
    }
    if (batches.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    ScreenGeometryJobBlock<HaloBatch> block(batches.data(), int(batches.size()));
    DynamicVBOGeometryJobInstruction* instructions = block.Instructions();
    for (size_t i = 0; i < batches.size(); ++i)
        instructions[i] = DynamicVBOGeometryJobInstruction{nullptr, nullptr, uint32_t(batches[i].count * kVerticesPerHalo), 0, sizeof(HaloVertex), 0};
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&HaloFanJob, nullptr, nullptr, instructions, int(batches.size()), kPrimitiveTriangleStrip, &chunk);
    // The fans are written before the draw reads them (and before the batches go away).
    device.SyncGeometryJobChunk();
    DynamicVBO* vbo = device.GetDynamicVBO();
    // Nothing on the device has been changed yet, so leaving here needs no restoring.
    if (vbo == nullptr || chunk.vertices == nullptr)
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    // Mono fans are already in view space, so the view must be identity or they would be
    // transformed twice.
    if (!stereo)
        device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    if (material->SetPass(0, passContext, 0) != -1)
        vbo->DrawChunk(chunk, device.GetVertexDeclaration(GetPositionColorUVChannels()), nullptr, 0);
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager& GetHaloManager()
{
    if (g_HaloManager == nullptr)
        CreateHaloManager();
    return *g_HaloManager;
}

HaloManager* GetHaloManagerPtr() { return g_HaloManager; }

void CreateHaloManager()
{
    if (g_HaloManager == nullptr)
        g_HaloManager = ZOLVA_NEW(HaloManager, kMemRenderer)();
    // Lights register here unless another manager was installed first.
    if (GetLightHaloManager() == nullptr)
        SetLightHaloManager(g_HaloManager);
}

void DestroyHaloManager()
{
    // Unhooked before the deletion so that lights are not left with a dangling pointer; a manager
    // installed by someone else stays.
    if (GetLightHaloManager() == g_HaloManager && g_HaloManager != nullptr)
        SetLightHaloManager(nullptr);
    if (g_HaloManager != nullptr)
        ZOLVA_DELETE(g_HaloManager, kMemRenderer);
    g_HaloManager = nullptr;
}
