/*
 * Fades and draws lens flares for cameras that carry a FlareLayer. A flare's handle is its index
 * in the FlareManager, and each registered camera keeps one visibility value per flare at the same
 * index. RenderFlares first calls UpdateVisibility, whose jobs move these values towards 0 or 1 by
 * screen position and ray casts. It then makes a record for each flare still showing, lets
 * FlareQuadJob write the quads into one vertex chunk, and draws neighbours with the same texture
 * together. SetFlareDataReader has to be called before anything can be drawn, since the reader
 * turns a flare asset into its FlareData.
 */
#include "Runtime/Camera/Flares.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/OverlayMaterialSlot.h"
#include "Runtime/Camera/ScreenGeometryJobs.h"
#include "Runtime/Camera/TransformReplacementSystems.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccess.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(FlareLayer, 124, kClassNoFlags)

namespace
{
FlareManager* g_FlareManager = nullptr;
FlareDataReader g_FlareDataReader = nullptr;

// One visibility job: up to 10 flares of one camera.
struct FlareVisibilityBatch
{
    struct Entry
    {
        // Both pointers lead outside the batch, into the manager's flares and the camera's values,
        // so the vector of batches may grow while it is being filled. Neither of those two may be
        // resized until the jobs are done.
        const FlareManager::Flare* flare;
        float* visibility;
        Vector3f viewport;
    };
    float farClip;
    Vector3f cameraPosition;
    float stepScale; // the frame's delta time while the world plays, else 1
    CameraScripting::PhysicsRaycastFunction raycast3D;
    CameraScripting::PhysicsRaycastFunction raycast2D;
    int count;
    Entry entries[FlareManager::kFlaresPerBatch];
};

// Picks a target of 0 or 1 for each flare of the batch and moves its value one step towards it.
// The cheap tests on far clip and viewport come first, so rays are cast only for flares on screen.
// Each entry has its own float, so jobs can write without a lock.
void FlareVisibilityJob(void* userData, unsigned index)
{
    FlareVisibilityBatch& batch = static_cast<FlareVisibilityBatch*>(userData)[index];
    for (int i = 0; i < batch.count; ++i)
    {
        const FlareVisibilityBatch::Entry& e = batch.entries[i];
        const FlareManager::Flare& flare = *e.flare;
        const float step = flare.m_FadeSpeed * batch.stepScale;
        float target;
        // Written as a negated comparison so that a NaN depth also counts as out of range; the
        // viewport test below does the same. Directional flares have no distance and skip this
        // test.
        if (!flare.m_Directional && !(e.viewport.z < batch.farClip))
            target = 0.0f;
        else if (!(e.viewport.x > 0.0f && e.viewport.x < 1.0f && e.viewport.y > 0.0f && e.viewport.y < 1.0f))
            target = 0.0f;
        else
        {
            target = 1.0f;
            Vector3f direction;
            float distance;
            if (flare.m_Directional)
            {
                direction = -flare.m_Position;
                distance = 10000.0f;
            }
            else
            {
                direction = flare.m_Position - batch.cameraPosition;
                distance = Magnitude(direction);
            }
            // A flare exactly at the camera position has no direction, and the fallback axis gives
            // the ray a valid one.
            direction = NormalizeSafe(direction, Vector3f(0.0f, 0.0f, 1.0f));
            const Ray ray(batch.cameraPosition, direction);
            // The ray gets the layers that are not ignored. The initial m_IgnoreLayers of -1 has
            // every bit set and so gives a mask of 0.
            const uint32_t mask = ~uint32_t(flare.m_IgnoreLayers);
            if (batch.raycast3D != nullptr && batch.raycast3D(ray, distance, mask) != nullptr)
                target = 0.0f;
            // Asked only while the 3D query has found nothing. A null function means that kind of
            // physics is not tested.
            if (target == 1.0f && batch.raycast2D != nullptr && batch.raycast2D(ray, distance, mask) != nullptr)
                target = 0.0f;
        }
        *e.visibility = FadeFlareVisibility(*e.visibility, target, step);
    }
}

// Writes the quads of one record into the part of the chunk that its instruction was given;
// without a record or vertex memory it does nothing.
void FlareQuadJob(void* userData, unsigned index)
{
    const FlareJobRecord* record = ScreenGeometryJobBlock<FlareJobRecord>::RecordOf(userData, index);
    DynamicVBOGeometryJobInstruction& in = static_cast<DynamicVBOGeometryJobInstruction*>(userData)[index];
    if (record != nullptr && in.vertices != nullptr)
        BuildFlareQuads(*record, static_cast<FlareVertex*>(in.vertices));
}

// Called with the transforms being replaced. It finds the flare through the light's handle and
// moves the manager's stored pointer to the new transform. Lights without a flare have a negative
// handle and are passed over.
void FlareReplaceTransforms(const TransformAccess* records, uint32_t count)
{
    for (uint32_t i = 0; i < count && g_FlareManager != nullptr; ++i)
    {
        Transform* transform = nullptr;
        Light* light = TransformReplacementSystems::LightOf(records[i], transform);
        const int handle = light != nullptr ? light->GetFlareHandle() : -1;
        if (handle < 0 || size_t(handle) >= g_FlareManager->GetFlares().size())
            continue;
        Transform* old = g_FlareManager->GetFlares()[size_t(handle)].m_Transform;
        if (old != nullptr && old != transform)
            g_FlareManager->ReplaceTransform(*old, *transform);
    }
}

// Clamps and rounds to the nearest step: 0.5 gives 127.5 + 0.5, hence 128. The order of the min
// and max arguments turns a NaN into 0.
uint8_t FlarePackChannel(float x)
{
    x = std::max(0.0f, std::min(x, 1.0f));
    return uint8_t(x * 255.0f + 0.5f);
}

// In linear mode the colour is converted from its already rounded bytes, not from the floats, and
// alpha is left unconverted.
ColorRGBA FlarePackColor(const ColorRGBAf& c, bool linear)
{
    ColorRGBA packed(FlarePackChannel(c.r), FlarePackChannel(c.g), FlarePackChannel(c.b), FlarePackChannel(c.a));
    if (linear)
    {
        packed.r = FlarePackChannel(GammaToLinearSpace(packed.r / 255.0f));
        packed.g = FlarePackChannel(GammaToLinearSpace(packed.g / 255.0f));
        packed.b = FlarePackChannel(GammaToLinearSpace(packed.b / 255.0f));
    }
    return packed;
}

int FlareTextureNameID()
{
    static const int id = PropertyNameToID("_FlareTexture");
    return id;
}
}

void SetFlareDataReader(FlareDataReader reader) { g_FlareDataReader = reader; }

// Rises by a full step and falls by half of one. With a fade speed of 3 and a frame of 0.02 s the
// step is 0.06, so a flare appears in about 17 frames and vanishes in about 34. While the world is
// not playing the step is the fade speed itself, and 3 reaches either end at once. The limits are
// 0 and 1, not the target, which suits the two targets that FlareVisibilityJob uses.
float FadeFlareVisibility(float value, float target, float step)
{
    if (target > value)
        return std::min(value + step, 1.0f);
    if (target < value)
        return std::max(value - step * 0.5f, 0.0f);
    return value;
}

// Gives an image's rectangle in the flare texture as left, top, right, bottom, with y counted from
// the top; BuildFlareQuads turns it over for the texture coordinates. The half texel h pulls edges
// inwards so that filtering does not pick up the neighbouring image.
void GetFlareTextureRect(int layout, int image, const Vector2f& h, float out[4])
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 1.0f, y1 = 1.0f;
    auto cell = [&](float cx, float cy, float w, float hgt) {
        x0 = cx + h.x;
        y0 = cy + h.y;
        x1 = cx + w - h.x;
        y1 = cy + hgt - h.y;
    };
    switch (layout)
    {
        // One wide image fills the top half, and the rest sit below in two columns. Image 3 gives
        // column 2 % 2 = 0 and row 2 / 2 = 1, so its cell starts at (0, 0.75) and measures 0.5 by
        // 0.25.
        case 0:
            if (image <= 0)
                cell(0.0f, 0.0f, 1.0f, 0.5f);
            else
                cell(float((image - 1) % 2) * 0.5f, 0.5f + float((image - 1) / 2) * 0.25f, 0.5f, 0.25f);
            break;
        // Image 0 takes the top half, 1 and 2 are stacked at the lower left, and from 3 on small
        // cells fill the lower right. Image 6 gives column 3 % 2 = 1 and row 3 / 2 = 1, so its
        // cell starts at (0.75, 0.625).
        case 1:
            if (image <= 0)
            {
                x0 = 0.0f; y0 = 0.0f; x1 = 1.0f - h.x; y1 = 0.5f - h.y;
            }
            else if (image == 1)
            {
                x0 = 0.0f; y0 = 0.5f; x1 = 0.5f - h.x; y1 = 0.75f - h.y;
            }
            else if (image == 2)
            {
                x0 = 0.0f; y0 = 0.75f; x1 = 0.5f - h.x; y1 = 1.0f - h.y;
            }
            else
                cell(0.5f + float((image - 3) % 2) * 0.25f, 0.5f + float((image - 3) / 2) * 0.125f, 0.25f, 0.125f);
            break;
        default:
        {
            // Layouts 2, 3, 4 and 5 are regular grids of 1, 2, 3 and 4 cells a side, and higher
            // layouts count as 5. In layout 4, image 5 is column 2 of row 1 and starts at (2/3,
            // 1/3).
            const int n = std::max(1, std::min(layout, 5) - 1);
            const int i = std::max(0, image);
            const float size = 1.0f / float(n);
            cell(float(i % n) * size, float(i / n) * size, size, size);
            break;
        }
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x1;
    out[3] = y1;
}

// Writes four vertices per element, so out needs room for m_ElementCount * 4. It reads nothing but
// the record and the element array it points to, which lets it run in a job.
void BuildFlareQuads(const FlareJobRecord& r, FlareVertex* out)
{
    // A directional flare has no place of its own, so it is put against the light's direction at
    // twice the near distance, beyond the near plane: near 0.3 gives 0.6. Being a direction, it
    // goes through the view matrix without the translation.
    Vector3f p = r.m_Directional ? r.m_ViewMatrix.MultiplyVector3(-r.m_Position * r.m_DoubleNear) : r.m_ViewMatrix.MultiplyPoint3(r.m_Position);
    const float len = std::sqrt(p.x * p.x + p.y * p.y);
    // The unit direction from the view centre to the flare, which rotating elements follow. At the
    // centre itself there is none, and (1, 0) avoids a division by zero.
    const float dx = len > 1e-5f ? p.x / len : 1.0f, dy = len > 1e-5f ? p.y / len : 0.0f;
    float b = r.m_Brightness;
    if (r.m_UseFog)
    {
        const float fz = r.m_FogDensity * p.z;
        // Comes down to exp(-(density * depth)^2): density 0.02 at depth 50 gives 1 and a factor
        // of about 0.37. Squaring makes the sign of the depth irrelevant, and a density of 0
        // leaves the brightness as it is.
        b *= 1.0f - (1.0f - std::exp(-(fz * fz)));
    }
    const float bGamma = LinearToGammaSpace(b);
    for (int e = 0; e < r.m_ElementCount; ++e)
    {
        const FlareElement& element = r.m_Elements[e];
        float rect[4];
        GetFlareTextureRect(r.m_TextureLayout, element.m_ImageIndex, r.m_HalfTexel, rect);
        // Growing with depth cancels the perspective shrinking, so an element keeps its size on
        // screen however far the light is. Zooming elements also shrink as the flare fades.
        const float s = p.z * element.m_Size * (element.m_Zoom ? b * 0.01f : 0.01f);
        // The corners are built from the half diagonal (ha, hb). An upright square has (s, s),
        // about 1.41 s long; a rotating one has 1.4 s along (dx, dy), which keeps nearly the same
        // size while a corner points along the line through the view centre.
        const float ha = element.m_Rotate ? s * 1.4f * dx : s;
        const float hb = element.m_Rotate ? s * 1.4f * dy : s;
        ColorRGBAf color = element.m_Color;
        // An element that takes the light's colour but does not fade ignores the brightness here;
        // unless it zooms, it stays at full strength until its flare is dropped at visibility 0.
        if (element.m_UseLightColor)
        {
            color *= r.m_Color;
            if (element.m_Fade)
                color *= bGamma;
        }
        else
            color *= bGamma;
        const uint32_t packed = FlarePackColor(color, r.m_Linear).GetUInt32();
        // Spreads the elements along the line from the light through the view centre. With p.x =
        // 4, position 0 stays at 4, position 1 lands on the centre at 0, and position 2 is
        // mirrored to -4.
        const float cx = p.x * (1.0f - element.m_Position), cy = p.y * (1.0f - element.m_Position), cz = p.z;
        // The square's corners as offsets along its own right and up axes.
        const float corners[4][2] = {{-ha, -hb}, {hb, -ha}, {ha, hb}, {-hb, ha}};
        // Pairs with the corner order above. Where depth is negative, s is too: p.z = -10 and size
        // 20 without zoom give s = -2, so the first corner of an upright element is (2, 2), the
        // upper right, and takes the image's right and top edges.
        const float uv[4][2] = {{rect[2], 1.0f - rect[1]}, {rect[0], 1.0f - rect[1]}, {rect[0], 1.0f - rect[3]}, {rect[2], 1.0f - rect[3]}};
        Vector3f centre(cx, cy, cz), right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        if (r.m_Stereo)
        {
            // Each eye sees the quads with its own view: they stand in world space, facing the
            // camera position, upright with the camera (a rotating element with the world).
            centre = r.m_InverseViewMatrix.MultiplyPoint3(centre);
            const Vector3f preferredUp = element.m_Rotate ? Vector3f(0.0f, 1.0f, 0.0f) : r.m_InverseViewMatrix.GetAxisY();
            Vector3f towards;
            BillboardBasisTowards(centre, r.m_InverseViewMatrix.GetPosition(), preferredUp, right, up, towards);
        }
        FlareVertex* v = out + e * 4;
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f q = centre + right * corners[k][0] + up * corners[k][1];
            v[k] = {q.x, q.y, q.z, packed, uv[k][0], uv[k][1]};
        }
    }
}

// ---- FlareLayer ----

void FlareLayer::AddToManager()
{
    // Only a camera on the same game object is registered. RenderFlares draws nothing for cameras
    // without an entry, so this is what switches flares on.
    GameObject* go = GetGameObject();
    if (Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr)
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    GameObject* go = GetGameObject();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    // Uses the pointer directly, because GetFlareManager would create a manager just to remove a
    // camera from it.
    if (camera != nullptr && g_FlareManager != nullptr)
        g_FlareManager->RemoveCamera(*camera);
}

// ---- FlareManager ----

FlareManager::FlareManager() : m_HierarchySystems("s_HierarchySystemFlareTransformReplacement%d", &FlareReplaceTransforms) {}

FlareManager::~FlareManager()
{
    // Withdraws the interest in each transform still held, while m_HierarchySystems exists.
    for (Flare& flare : m_Flares)
        SetTransform(flare, nullptr);
}

// The one place that changes m_Transform on a stored flare. MoveInterest needs the old pointer, so
// it has to run before the assignment.
void FlareManager::SetTransform(Flare& flare, Transform* transform)
{
    m_HierarchySystems.MoveInterest(flare.m_HierarchySystem, flare.m_Transform, transform);
    flare.m_Transform = transform;
}

// Returns the index of the first free slot, or appends one. Handles stay valid because slots are
// never erased, only marked unused.
int FlareManager::AddFlare(int hierarchySystem)
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].m_Used)
            continue;
        m_Flares[i].m_Used = true;
        // A free slot has no transform, as DeleteFlare dropped it, so the system can change here
        // without leaving an interest behind in the old one.
        m_Flares[i].m_HierarchySystem = hierarchySystem;
        // Resets the slot's value in each camera, so the new flare fades in from 0 instead of
        // taking over the visibility of the former one.
        for (auto& camera : m_Cameras)
            camera.second[i] = 0.0f;
        return int(i);
    }
    Flare flare;
    flare.m_Color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    flare.m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    flare.m_Transform = nullptr;
    flare.m_LayerMask = -1;
    flare.m_IgnoreLayers = -1;
    flare.m_Brightness = 0.0f;
    flare.m_FadeSpeed = 3.0f;
    flare.m_HierarchySystem = hierarchySystem;
    flare.m_Directional = false;
    flare.m_Used = true;
    m_Flares.push_back(flare);
    // Keeps each camera's values as long as the list of flares, which the shared index relies on.
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, Object* asset, Transform* transform, bool directional, const ColorRGBAf& color, int layerMask,
                               int ignoreMask, float brightness, float fadeSpeed)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    Flare& flare = m_Flares[size_t(handle)];
    flare.m_Used = true;
    SetTransform(flare, transform);
    flare.m_Flare = PPtr<Object>(asset != nullptr ? asset->GetInstanceID() : kInstanceIDNone);
    flare.m_Directional = directional;
    flare.m_Brightness = brightness;
    flare.m_Color = color;
    flare.m_FadeSpeed = fadeSpeed;
    flare.m_LayerMask = layerMask;
    flare.m_IgnoreLayers = ignoreMask;
}

// Gives up the transform and frees the slot for AddFlare. The slot itself stays, so the handles of
// later flares do not shift.
void FlareManager::DeleteFlare(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    SetTransform(m_Flares[size_t(handle)], nullptr);
    m_Flares[size_t(handle)].m_Used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Creates the entry or restarts an existing one; either way the camera's flares fade in from
    // 0.
    std::vector<float>& values = m_Cameras[&camera];
    values.clear();
    values.resize(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera) { m_Cameras.erase(&camera); }

const std::vector<float>* FlareManager::GetVisibilities(Camera& camera) const
{
    auto it = m_Cameras.find(&camera);
    return it != m_Cameras.end() ? &it->second : nullptr;
}

void FlareManager::ReplaceTransform(Transform& oldTransform, Transform& newTransform)
{
    for (Flare& flare : m_Flares)
        if (flare.m_Transform == &oldTransform)
            SetTransform(flare, &newTransform);
}

float FlareManager::GetFlareStrength() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareStrength() : 1.0f;
}

float FlareManager::GetFlareFadeSpeed() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
}

void FlareManager::UpdateVisibility(Camera& camera)
{
    auto it = m_Cameras.find(&camera);
    if (it == m_Cameras.end())
        return;
    std::vector<float>& visibility = it->second;
    // Has to come before the loop below takes pointers to the values, since growing the vector
    // later would move them.
    visibility.resize(m_Flares.size(), 0.0f);

    Vector3f cameraPosition(0.0f, 0.0f, 0.0f);
    if (GameObject* go = camera.GetGameObject())
        if (Transform* t = go->QueryComponent<Transform>())
            cameraPosition = t->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    // Outside play there is no steady frame time, and the factor 1 lets flares show or hide
    // without a visible fade.
    const float stepScale = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;

    std::vector<FlareVisibilityBatch> batches;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        Flare& flare = m_Flares[i];
        if (!flare.m_Used)
            continue;
        // For a directional flare m_Position holds the transform's forward direction, not a place.
        // Transforms and the camera are read here on the main thread, so the jobs see plain
        // values. Without a transform the last value stays.
        if (flare.m_Transform != nullptr)
            flare.m_Position = flare.m_Directional ? RotateVectorByQuat(flare.m_Transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                                                   : flare.m_Transform->GetPosition();
        // Opens a new batch when the last one is full: with 10 flares to a batch, 25 used flares
        // make batches of 10, 10 and 5.
        if (batches.empty() || batches.back().count == kFlaresPerBatch)
        {
            FlareVisibilityBatch batch;
            batch.farClip = camera.GetFar();
            batch.cameraPosition = cameraPosition;
            batch.stepScale = stepScale;
            batch.raycast3D = CameraScripting::GetPhysicsRaycast(false);
            batch.raycast2D = CameraScripting::GetPhysicsRaycast(true);
            batch.count = 0;
            batches.push_back(batch);
        }
        FlareVisibilityBatch::Entry& entry = batches.back().entries[batches.back().count++];
        entry.flare = &flare;
        entry.visibility = &visibility[i];
        entry.viewport = camera.WorldToViewportPoint(flare.m_Directional ? cameraPosition + flare.m_Position : flare.m_Position);
    }
    if (batches.empty())
        return;
    JobFence fence;
    ScheduleJobForEachDepends(fence, &FlareVisibilityJob, batches.data(), int(batches.size()), JobFence());
    // The jobs use the local batches and write the camera's values, so they have to end before
    // this returns and RenderFlares reads them.
    SyncFence(fence);
}

void FlareManager::RenderFlares(const Matrix4x4f& viewMatrix)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = settings != nullptr && IsGfxDevice() ? m_Material.Acquire(settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare), 1) : nullptr;
    if (material == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    const float fogDensity = renderSettings != nullptr && renderSettings->GetUseFog() ? renderSettings->m_FogDensity : 0.0f;
    const float nearClip = camera->GetNear();

    // Updates before reading, so the flares are drawn with this frame's visibility.
    UpdateVisibility(*camera);
    const std::vector<float>* visibility = GetVisibilities(*camera);
    if (visibility == nullptr || g_FlareDataReader == nullptr)
        return;

    Matrix4x4f inverseView;
    InvertMatrix4x4Full(viewMatrix, inverseView);
    const bool linear = GetActiveColorSpace() == 1;
    // Mono quads are in view space; stereo quads in world space, seen through each eye's view.
    const bool stereo = camera->GetStereoEnabled();
    // Index i means the same flare in both vectors; the texture is kept apart because the jobs
    // have no use for it.
    std::vector<FlareJobRecord> records;
    std::vector<Texture*> textures;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const Flare& flare = m_Flares[i];
        // Fully faded flares are left out, so they cost neither vertices nor a draw.
        if (!flare.m_Used || !((*visibility)[i] > 0.0f))
            continue;
        Object* asset = flare.m_Flare.Get();
        const FlareData* data = asset != nullptr ? g_FlareDataReader(*asset) : nullptr;
        Texture* texture = data != nullptr ? data->m_FlareTexture.Get() : nullptr;
        if (texture == nullptr)
            continue;
        FlareJobRecord r;
        r.m_ViewMatrix = viewMatrix;
        r.m_InverseViewMatrix = inverseView;
        r.m_Brightness = flare.m_Brightness * (*visibility)[i];
        r.m_Color = flare.m_Color;
        r.m_TextureLayout = data->m_TextureLayout;
        r.m_FogDensity = fogDensity;
        r.m_DoubleNear = 2.0f * nearClip;
        r.m_Directional = flare.m_Directional;
        r.m_UseFog = data->m_UseFog;
        r.m_Stereo = stereo;
        r.m_Linear = linear;
        r.m_Position = flare.m_Position;
        const Vector2f texel = texture->GetTexelSize();
        r.m_HalfTexel = Vector2f(texel.x * 0.5f, texel.y * 0.5f);
        r.m_ElementCount = int(data->m_Elements.size());
        // Points into the flare asset's data instead of copying it, so the elements must not
        // change until the geometry jobs have been synced.
        r.m_Elements = data->m_Elements.data();
        records.push_back(r);
        textures.push_back(texture);
    }
    if (records.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    ScreenGeometryJobBlock<FlareJobRecord> block(records.data(), int(records.size()));
    DynamicVBOGeometryJobInstruction* instructions = block.Instructions();
    for (size_t i = 0; i < records.size(); ++i)
        instructions[i] = DynamicVBOGeometryJobInstruction{nullptr, nullptr, uint32_t(records[i].m_ElementCount * 4), 0, sizeof(FlareVertex), 0};
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FlareQuadJob, nullptr, nullptr, instructions, int(records.size()), kPrimitiveQuads, &chunk);
    // The quads have to be complete before the draws below use the chunk.
    device.SyncGeometryJobChunk();
    DynamicVBO* vbo = device.GetDynamicVBO();
    ShaderRenderState* passContext = GetGlobalShaderRenderStatePtr();
    if (vbo == nullptr || chunk.vertices == nullptr || passContext == nullptr)
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    // Mono quads are already in view space, so the view matrix must not be applied a second time.
    // Both matrices are put back after the draws.
    if (!stereo)
        device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    VertexDeclaration* declaration = device.GetVertexDeclaration(GetPositionColorUVChannels());
    uint32_t first = 0;
    for (size_t i = 0; i < records.size();)
    {
        // A run of flares with the same texture is one draw.
        size_t end = i;
        uint32_t count = 0;
        while (end < records.size() && textures[end] == textures[i])
            count += uint32_t(records[end++].m_ElementCount * 4);
        TextureBindingInfo info;
        FillTextureBindingInfo(info, textures[i], false);
        FastTexturePropertyName name(FlareTextureNameID());
        passContext->sheet.SetTextureFromBindingInfo(name, info);
        if (count != 0 && material->SetPass(0, *passContext, 0) != -1)
        {
            const DynamicVBODrawRange range = {sizeof(FlareVertex), first * uint32_t(sizeof(FlareVertex)), count, 0, 0, 0};
            vbo->DrawChunk(chunk, declaration, &range, 1);
        }
        // Moves on even if the pass could not be set, since the vertices of the run still take up
        // room in the chunk. Flares of 3 and 5 elements sharing a texture make one draw of 32
        // vertices, and the next run starts at vertex 32.
        first += count;
        i = end;
    }
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

FlareManager& GetFlareManager()
{
    if (g_FlareManager == nullptr)
        CreateFlareManager();
    return *g_FlareManager;
}

FlareManager* GetFlareManagerPtr() { return g_FlareManager; }

void CreateFlareManager()
{
    if (g_FlareManager == nullptr)
        g_FlareManager = ZOLVA_NEW(FlareManager, kMemRenderer)();
    // Lights register here unless another manager was installed first.
    if (GetLightFlareManager() == nullptr)
        SetLightFlareManager(g_FlareManager);
}

void DestroyFlareManager()
{
    // Lights are detached before the manager is deleted, so they cannot reach freed memory. A
    // different manager set for them is left in place.
    if (GetLightFlareManager() == g_FlareManager && g_FlareManager != nullptr)
        SetLightFlareManager(nullptr);
    if (g_FlareManager != nullptr)
        ZOLVA_DELETE(g_FlareManager, kMemRenderer);
    // Cleared after the deletion, so GetFlareManagerPtr answers null and the next GetFlareManager
    // call makes a new one.
    g_FlareManager = nullptr;
}
