#pragma once

// The per-light shadow-map job: the record a shadowed light's render shares between preparation,
// the matrix job and drawing, the map size and cascade rules, and the matrix computation (light
// view and projection per cascade, spot frustum or cube face, the world-to-shadow matrices
// receivers sample with, cascade spheres and per-caster cascade masks).

#include "Runtime/Camera/CullingLists.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class SharedLightData;
struct GraphicsCaps;
struct QualitySetting;
struct TierGraphicsSettings;
struct Plane;

enum
{
    kShadowMapMinSizeDirectional = 32,
    kShadowMapMinSizeLocal = 16,       // spot and point lights
    kShadowMapMaxSize = 16384,
    kShadowMapOtherTypeSize = 128,     // area and unknown light types
    kShadowMapVideoMemoryThresholdMB = 480,
    kMaxShadowCascades = 4,
    kShadowCascadeBorderTexels = 10,
};
const float kShadowMapDirectionalSizeFactor = 3.8f;
const float kShadowMapSpotSizeFactor = 2.0f;
const float kShadowSplitExtensionFactor = 1.01f;

// The matrix job's placement factors (multiples of half the caster depth) and limits.
const float kShadowEyeDistanceFactor = 1.2f;
const float kShadowNearFactor = 0.1f;
const float kShadowFarFactor = 2.3f;
const float kShadowNearPlaneOffsetFactor = 10.0f;
const float kShadowCullingSphereFactor = 0.4f;
const float kShadowMinCascadeFraction = 0.00001f;
const float kShadowMinClipW = 0.0000001f;

// Split distances and fractions along the camera depth; entries above the count continue the
// last one by kShadowSplitExtensionFactor.
struct ShadowCascadeSplits
{
    int count;
    float distances[kMaxShadowCascades + 1];
    float fractions[kMaxShadowCascades + 1];
};

// Cells of the cascade atlas: 1 cascade 1x1, 2 cascades 2x1, 3 cascades 1x1 cells in a column of
// one, 4 cascades 2x2.
struct ShadowCascadeLayout
{
    int columns;
    int rows;
    int cellWidth;
    int cellHeight;
};

// What one cascade, spot frustum or cube face ended up with.
struct ShadowCascadeInfo
{
    bool rendered;
    Matrix4x4f viewMatrix;
    Matrix4x4f projMatrix;
    Vector2f texelSize;
    float nearDistance;
    float farDistance;
    Vector4f sphere; // centre, radius squared
};

struct ShadowViewProjection
{
    Matrix4x4f viewMatrix;
    Matrix4x4f projMatrix;
};

// What the job needs of the camera.
struct ShadowCameraData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float nearPlane;
    float farPlane;
    float fieldOfView; // degrees
    bool orthographic;
    Vector2f viewportPixels; // width, height
};

// One shadow-casting light's job record for one camera render.
struct ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
    explicit ShadowMapJobHeader(SharedLightData& light);
    ~ShadowMapJobHeader() override;
    ShadowMapJobHeader(const ShadowMapJobHeader&) = delete;
    ShadowMapJobHeader& operator=(const ShadowMapJobHeader&) = delete;

    void Retain() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // Frees the record with the last reference.
    void Release();

    int32_t memLabel;
    int32_t refCount;
    SharedLightData* lightData;

    int32_t shadowProjection;
    int32_t shadowMapWidth;
    int32_t shadowMapHeight;
    bool cubeMap;
    int32_t resolutionShift;
    int32_t customResolution;
    float shadowNearPlaneOffset;
    int32_t renderTextureFormat;
    int32_t depthBufferCode; // 2 for 32-bit depth, else 1

    ShadowCameraData camera;
    MinMaxBox casterBounds;

    // Light values copied when the matrix job starts.
    int32_t lightType;
    float lightRange;
    int32_t shadowType;
    float shadowBias;
    float shadowNormalBias;
    float shadowNearPlane;
    float spotAngle;
    Vector3f lightPosition;
    Vector3f lightDirection; // the light's forward axis
    Matrix4x4f lightToWorld;

    int32_t cascadeCount;
    ShadowCascadeLayout layout;
    int32_t currentCascade;
    ShadowCascadeSplits splits;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    Vector4f cascadeSpheres[kMaxShadowCascades];
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    ShadowViewProjection cubeFaces[6];
    ShadowViewProjection spot;

    bool useCascadedShadowMaps;
    bool hasShadows;
    bool hasSoftShadows;
    bool reversedDepth;
    int32_t qualityShadows;
    float shadowDistance;

    JobFence matricesFence;

    // The light's own caster nodes (prepared from its caster lists), owned by the record; null
    // when the caller drew the camera's nodes instead.
    RenderNodeQueue* casterNodes;
};

// The map's side in texels. viewportPixels is the camera's pixel size; lightExtent the light's
// screen extent as fractions of it; shift 3 - resolution level; customResolution above 0 wins.
int CalculateShadowMapSize(const Vector2f& viewportPixels, int lightType, const Vector2f& lightExtent, int resolutionShift,
    int customResolution, const GraphicsCaps& caps);
int GetMaxShadowMapSize(int lightType, int customResolution, int resolutionShift, const GraphicsCaps& caps);

// The cascade count and split distances: one cascade for orthographic cameras, non-directional
// lights or tiers without cascades. A count outside 1..4 or split fractions that are NaN, outside
// 0..1 or not increasing are logged and replaced (count clamped, fractions evenly spaced).
void CalculateShadowCascadeSplits(int lightType, bool orthographic, bool useCascadedShadowMaps, const QualitySetting& quality,
    float cameraNear, ShadowCascadeSplits& out);
ShadowCascadeLayout CalculateShadowCascadeLayout(int cascadeCount, int width, int height);

// The renderer types that draw into shadow maps: the first kShadowCasterRendererTypeCount types
// do unless a type says otherwise.
enum { kShadowCasterRendererTypeCount = 13 };
void SetRendererTypeCastsShadows(uint32_t rendererType, bool casts);
bool RendererTypeCastsShadows(uint32_t rendererType);

// A light's casters grouped by renderer type, ready for the node fills.
struct ShadowCasterRenderers
{
    dynamic_array<RenderNodeFillItem> perType[kRendererTypeCount];
    int total = 0;
};

// What preparation reads besides the light: all supplied by the caller so nothing global is
// touched on a worker.
struct ShadowMapPrepareInput
{
    SharedLightData* light;
    MinMaxBox casterBounds;
    int casterNodeCount;         // prepared caster render nodes
    ShadowCameraData camera;
    Vector2f lightExtent;        // the culling record's screen extent (larger eye for stereo)
    const QualitySetting* quality;
    const TierGraphicsSettings* tier;
    const GraphicsCaps* caps;
    bool reversedDepth;
    bool buildHasShadows;
    bool buildHasSoftShadows;
    bool scheduleJob;            // false: the caller runs ComputeShadowMatricesJob itself
    // Optional: the light's caster-culling fence (waited on first) and its caster lists with the
    // scene's lists; when given, the casters are collected into `casters` and their render nodes
    // prepared into the header's `casterNodes`, whose count is the node count.
    JobFence* casterCullingFence;
    const CullingIndexList* casterLists;
    const RendererCullingList* rendererLists;
    ShadowCasterRenderers* casters;
};

// The job record for one shadowed light, or null when it casts nothing, shadows are off
// (distance 0, negative or NaN) or the device cannot hold its map. Returned with one reference.
ShadowMapJobHeader* PrepareShadowMap(const ShadowMapPrepareInput& input);

// The job function (userData: the header).
void ComputeShadowMatricesJob(ShadowMapJobHeader* header);

// Per-caster cascade bits for casters given as world boxes; frustum planes are the camera's six.
void CalculateCasterCascadeMasks(const ShadowMapJobHeader& header, const AABB* casters, int casterCount, const Plane cameraPlanes[6],
    uint8_t* outMasks);
float CasterSphereReachDistance(const Plane cameraPlanes[6], const Vector3f& centre, float radius, const Vector3f& lightDirection);
bool SphereReachesCascade(const Vector4f& cascadeSphere, const Vector3f& start, const Vector3f& end, float casterRadius);

// The world-to-shadow matrix of a light view and projection: texture space 0..1 in xyz, depth
// flipped on reversed-depth devices.
Matrix4x4f CalculateWorldToShadowMatrix(const Matrix4x4f& view, const Matrix4x4f& proj, bool reversedDepth);

// Appends the casters of the light's lists (indices into the scene's lists) whose renderer type
// draws shadows; indices outside their list are skipped with an error. Returns the count added.
int CollectShadowCasterRenderers(const CullingIndexList casterLists[kRendererListCount], const RendererCullingList rendererLists[kRendererListCount],
    ShadowCasterRenderers& out);

// Fills the render nodes of the collected casters (main thread) after the queue's nodes, through
// each renderer type's fill or the renderer's own; returns the number of nodes written.
int PrepareShadowCasterNodes(const ShadowCasterRenderers& casters, RenderNodeQueue& queue);
