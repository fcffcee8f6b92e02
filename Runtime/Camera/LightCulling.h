#pragma once

// Light culling for one camera: which listed lights take part, which directional light is the
// main one, the bounding-sphere job that sorts spot and point lights into in view, fading and
// gone, their screen rectangles, and the ActiveLights records the render loops, the per-object
// light lists and the shadow code read.
//
// The per-camera driver runs, in this order:
//   LightManager::GatherLightsForCulling -> AddDirectionalActiveLights -> SetupLightCullingCameraData
//   -> ScheduleLightCullingJob -> (after its fence) AddLocalActiveLights -> release the gathered
//   local references.
// ScheduleLightCulling runs them with the culling as a job and AddLocalActiveLights in its
// completion (the scene culling's entry); CullLights does the same and waits.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Math/Vector4.h"

class Light;

enum { kLightCullingMinLightsPerJob = 16 };

// What the local-light steps need of the camera, derived once per culling from the shadow
// culling data.
struct LightCullingCameraData
{
    Vector3f forward;
    float planeDistance;  // -dot(forward, camera position): depth = dot(forward, p) + planeDistance
    float farDistance;
    bool shadowsPossible; // shadow distance > near distance
    uint32_t cullingMask;
};

// The local (spot and point) lights of one camera as parallel arrays, and what the culling job
// writes for them. Every array holds `count` entries, screenRects two per light (one per eye).
// The driver owns the storage; lights[i] is a counted reference it releases after
// AddLocalActiveLights.
struct LocalLightCullingData
{
    int count = 0;
    SharedLightData* const* lights = nullptr;
    const Vector4f* spheres = nullptr;
    int* inViewList = nullptr;
    int* fadingList = nullptr;
    float* fadeValues = nullptr;
    Vector4f* screenRects = nullptr;
    int* screenRectBits = nullptr;  // bit 0 first eye, bit 1 second eye
    // Written by LightCullingJobCombine.
    int inViewCount = 0;
    int fadingCount = 0;
};

// False for fully baked and area lights, lights outside the mask, near-zero intensity and lights
// that cannot render (spot without range or angle, point without range).
bool IsLightActiveForCulling(const SharedLightData& data, uint32_t cullingMask);

// Luminance x (16 with shadows); the strictly largest among lights whose render mode is not
// "not important" wins, ties keep the earlier light; -1 when none qualifies.
int FindMainLightIndex(Light* const* lights, int count);

// Directional records into `out` (main light first), with the shadow and mixed-mode flags.
void AddDirectionalActiveLights(Light* const* lights, int count, ActiveLights& out);
// Fills one directional record and takes a reference on the light's data.
void SetupDirectionalActiveLight(Light& light, ActiveLight& out);

void SetupLightCullingCameraData(const ShadowCullData& shadowData, LightCullingCameraData& out);

// Culls local.spheres against the planes of params in batches (none for 0 lights); the
// combine step compacts the lists and sets local.inViewCount / fadingCount. The arrays must stay
// alive until the fence is synced.
void ScheduleLightCullingJob(JobFence& fence, const JobFence& dependency, const CullingParameters& params,
                             const ShadowCullData& shadowData, LocalLightCullingData& local);

// Screen rectangle(s) of a spot or point light's bounding polyhedron: one per eye in stereo.
// rects gets (x, y, width, height) in normalized viewport coordinates, (0, 0, 0, 0) for an eye
// that does not see it; the eye's bit of validBits is set otherwise.
void CalculateLightScreenRects(const ShadowCullData& shadowData, const SharedLightData& data, Vector4f rects[2], int& validBits);

// Spot and point records after the job: in view (with rectangles), then fading.
void AddLocalActiveLights(const ShadowCullData& shadowData, const LightCullingCameraData& camera, LocalLightCullingData& local,
                          ActiveLights& out);
// Fills one local record and takes a reference on data: fades, plane crossings, bounds and
// whether it casts shadows in view.
void SetupLocalActiveLight(SharedLightData& data, const LightCullingCameraData& camera, const ShadowCullData& shadowData,
                           const Vector4f& sphere, const Vector4f* rects, bool stereo, bool onScreen, float fade, ActiveLight& out);

// The whole light culling of one camera on the light manager's lights: `out` is cleared, gets the
// directional records at once and the spot and point records in the completion (fence: the
// culling job's, completion: the completion's; both empty when everything ran at once). out and
// shadowData must stay alive until completion is synced. fullShadowBytes as for CullLights.
void ScheduleLightCulling(const CullingParameters& params, const ShadowCullData& shadowData, ActiveLights& out, JobFence& fence,
                          JobFence& completion, dynamic_array<uint8_t>* fullShadowBytes = nullptr);

// The whole light culling of one camera on the calling thread (job workers help when there are
// any): `out` is cleared and rebuilt; fullShadowBytes (optional) gets one byte per gathered
// local light, 1 for a shadowed light of full strength.
void CullLights(const CullingParameters& params, const ShadowCullData& shadowData, ActiveLights& out,
                dynamic_array<uint8_t>* fullShadowBytes = nullptr);
