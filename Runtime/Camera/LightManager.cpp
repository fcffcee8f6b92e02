/*
 * Keeps the enabled lights in one list and their matrices in step with their transforms, using a
 * change bit per system in the transform hierarchy. A listed light whose bit is set makes
 * EnsureTransformUpToDate run UpdateChangedTransforms, which refreshes the changed lights in one
 * go; an unlisted light reads its own transform instead. Gathering for a camera walks the list in
 * order and refreshes each light before reading its data. Tracking depends on the shared manager
 * pointer and the system index, both set by InitializeLightManager.
 */
#include "Runtime/Camera/LightManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformAccess.h"

namespace
{
    LightManager* gLightManager = nullptr;

    // Clearing the interest also clears a pending change. A transform already out of its
    // hierarchy (teardown) has nothing to mark.
    void SetLightTransformInterest(Light& light, TransformChangeDispatch::SystemIndex system, bool interested)
    {
        Transform* transform = light.GetTransform();
        if (transform == nullptr || system == TransformChangeDispatch::kInvalidSystem)
            return;
        // Marking needs the hierarchy (built on demand); clearing has nothing to do without one.
        const TransformAccess access = interested ? transform->GetTransformAccess() : transform->GetTransformAccessUnsynced();
        if (access.hierarchy == nullptr)
            return;
        GetTransformChangeDispatch().SetSystemInterested(access, system, interested);
    }

    TransformChangeDispatch::SystemIndex LightSystem()
    {
        return gLightManager != nullptr ? gLightManager->GetTransformSystem() : TransformChangeDispatch::kInvalidSystem;
    }
}

LightManager::LightManager() : m_SystemTRS(TransformChangeDispatch::kInvalidSystem)
{
}

LightManager::~LightManager()
{
}

void LightManager::AddLight(Light& light)
{
    light.RemoveFromList();
    // Adding a light that is already listed moves it to the end, which can change the main light,
    // because ties in FindMainLightIndex keep the earlier one.
    m_Lights.push_back(light);
    SetLightTransformInterest(light, m_SystemTRS, true);
}

void LightManager::RemoveLight(Light& light)
{
    // Once unlinked, the light no longer counts as up to date, so EnsureTransformUpToDate reads
    // its transform directly.
    light.RemoveFromList();
    SetLightTransformInterest(light, m_SystemTRS, false);
}

void LightManager::UpdateChangedTransforms()
{
    if (m_SystemTRS == TransformChangeDispatch::kInvalidSystem)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    if (!IsJobSystemCreated())
    {
        // The collection runs as jobs; before the job system exists (start-up, tools) the
        // listed lights check their own bit, which re-marking the interest clears.
        for (Light& light : m_Lights)
        {
            Transform* transform = light.GetTransform();
            if (transform == nullptr || light.IsTransformUpToDate())
                continue;
            // Clearing and then setting leaves the interest on and the change bit off; without the
            // clear, the light would be refreshed again on every call. A light with no hierarchy
            // yet also gets here, and the second call builds one.
            SetLightTransformInterest(light, m_SystemTRS, false);
            SetLightTransformInterest(light, m_SystemTRS, true);
            light.UpdateTransformData();
        }
        return;
    }
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch.GetChangedTransforms(m_SystemTRS, changed);
    for (const TransformAccess& access : changed)
    {
        if (access.hierarchy == nullptr)
            continue;
        // The dispatch reports hierarchy slots rather than lights, so the way back goes from slot
        // to transform to game object to component.
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        if (Light* light = gameObject->QueryComponent<Light>())
            light->UpdateTransformData();
    }
}

Light* LightManager::FindMainDirectionalLight(bool onlyActive)
{
    // The index that FindMainLightIndex returns counts in this filtered array, not in m_Lights.
    // The array keeps list order, so ties still go to the light added first.
    dynamic_array<Light*> directional(kMemTempAlloc);
    for (Light& light : m_Lights)
    {
        if (light.GetLightType() != kLightDirectional)
            continue;
        if (onlyActive)
        {
            light.EnsureTransformUpToDate();
            if (!IsLightActiveForCulling(light.GetLightData(), 0xFFFFFFFFu))
                continue;
        }
        directional.push_back(&light);
    }
    const int index = FindMainLightIndex(directional.data(), (int)directional.size());
    return index >= 0 ? directional[index] : nullptr;
}

void LightManager::GatherLightsForCulling(dynamic_array<Light*>& directionalLights, SharedLightData** lights, Vector4f* spheres,
                                          dynamic_array<uint8_t>* fullShadowBytes, const ShadowCullData& shadowData,
                                          uint64_t sceneCullingMask, int& count)
{
    for (Light& light : m_Lights)
    {
        // A light without a game object passes. Otherwise one shared bit is enough: object mask 3
        // passes scene mask 1, object mask 2 does not.
        const GameObject* gameObject = light.GetGameObject();
        if (gameObject != nullptr && (gameObject->GetSceneCullingMask() & sceneCullingMask) == 0)
            continue;
        // Must come before the matrix is read below. The first stale light refreshes the other
        // changed ones too, so later calls in this loop usually return at once.
        light.EnsureTransformUpToDate();
        SharedLightData& data = light.GetLightData();
        if (!IsLightActiveForCulling(data, shadowData.cullingMask))
            continue;
        if (data.m_Type == kLightDirectional)
        {
            directionalLights.push_back(&light);
            continue;
        }
        if (data.m_Type != kLightSpot && data.m_Type != kLightPoint)
        {
            ErrorStringInstance("Unsupported light type", light.GetInstanceID());
            continue;
        }
        // The sphere is centred on the light, and the rim of a spot's cone lies further away than
        // its range. Range 10 with an inverse cosine of 1.25 gives radius 12.5; a point light
        // keeps 10.
        float radius = data.m_Range;
        if (data.m_Type == kLightSpot)
            radius *= data.spotInverseCosine;
        spheres[count] = Vector4f(data.lightToWorld.GetPosition(), radius);
        // One reference per stored entry, which the caller has to release. Directional lights
        // above are stored as plain pointers without one.
        data.Retain();
        lights[count] = &data;
        ++count;
        // This byte is appended while the arrays are written at count, so the two line up only if
        // the byte array held count entries on entry.
        if (fullShadowBytes != nullptr)
            fullShadowBytes->push_back(data.m_Shadows.m_Type != 0 && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0);
    }
}

bool Light::IsTransformUpToDate() const
{
    if (!IsInList())
        return false;
    const TransformChangeDispatch::SystemIndex system = LightSystem();
    Transform* transform = GetTransformPtr();
    if (transform == nullptr || system == TransformChangeDispatch::kInvalidSystem)
        return false;
    const TransformAccess access = transform->GetTransformAccessUnsynced();
    if (access.hierarchy == nullptr)
        return false;
    // Only this system's bit matters; changes still pending for other systems do not make the
    // light stale.
    return (access.hierarchy->systemChanged[access.index] & TransformChangeDispatch::SystemBit(system)) == 0;
}

void Light::EnsureTransformUpToDate()
{
    if (IsTransformUpToDate())
        return;
    if (IsInList() && gLightManager != nullptr && LightSystem() != TransformChangeDispatch::kInvalidSystem)
        gLightManager->UpdateChangedTransforms();
    else
        // Not tracked by the change system (not listed, or no manager): read the transform now.
        UpdateTransformData();
}

void InitializeLightManager()
{
    if (gLightManager != nullptr)
        return;
    gLightManager = ZOLVA_NEW(LightManager, kMemDefault)();
    // Until the index is set, AddLight marks nothing, because SetLightTransformInterest returns
    // early for an invalid system.
    gLightManager->SetTransformSystem(GetTransformChangeDispatch().RegisterSystem(
        LightManager::kSystemTRSName, kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask));
}

void CleanupLightManager()
{
    if (gLightManager == nullptr)
        return;
    TransformChangeDispatch::SystemIndex system = gLightManager->GetTransformSystem();
    // The pointer accessor allows for a dispatch that is already gone at shutdown.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(system);
    ZOLVA_DELETE(gLightManager, kMemDefault);
    gLightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return gLightManager;
}
