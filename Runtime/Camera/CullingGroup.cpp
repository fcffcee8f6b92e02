#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    dynamic_array<CullingGroup*>* s_CullingGroupRegistry = nullptr;

    void CreateCullingGroupRegistry(void*) { s_CullingGroupRegistry = ZOLVA_NEW(dynamic_array<CullingGroup*>, kMemCulling)(kMemCulling); }
    void DestroyCullingGroupRegistry(void*)
    {
        ZOLVA_DELETE(s_CullingGroupRegistry, kMemCulling);
        s_CullingGroupRegistry = nullptr;
    }
    StaticInitRegistration gCullingGroupRegistryInit(&CreateCullingGroupRegistry, &DestroyCullingGroupRegistry, 0);

    dynamic_array<CullingGroup*>& CullingGroupRegistryRef()
    {
        // Groups may outlive a test's static-init pass; the registry then comes back on first use.
        if (s_CullingGroupRegistry == nullptr)
            CreateCullingGroupRegistry(nullptr);
        return *s_CullingGroupRegistry;
    }
}

CullingGroup::CullingGroup()
    : m_RegistryIndex(-1)
    , m_TargetCamera(nullptr)
    , m_Spheres(nullptr)
    , m_SphereCount(0)
    , m_States(kMemCulling)
    , m_PreviousStates(kMemCulling)
    , m_ReferencePoint{0, 0, 0, 0}
    , m_BandThresholds(kMemCulling)
    , m_KeepVisibilityBeyondLastBand(true)
{
}

CullingGroup::~CullingGroup()
{
    SetRegistered(false);
    m_EventHandle.ReleaseAndClear();
    m_ScriptHandle.ReleaseAndClear();
}

void CullingGroup::SetRegistered(bool registered)
{
    const bool isRegistered = m_RegistryIndex != -1;
    if (registered == isRegistered)
        return;
    dynamic_array<CullingGroup*>& registry = CullingGroupRegistryRef();
    if (registered)
    {
        m_RegistryIndex = (int)registry.size();
        registry.push_back(this);
        return;
    }
    CullingGroup* last = registry.back();
    registry[m_RegistryIndex] = last;
    last->m_RegistryIndex = m_RegistryIndex;
    registry.pop_back();
    m_RegistryIndex = -1;
}

void CullingGroup::SetSpheres(const float* spheres, int count)
{
    m_Spheres = spheres;
    m_SphereCount = spheres != nullptr && count > 0 ? count : 0;
    m_States.resize_initialized(m_SphereCount, 0);
    m_PreviousStates.resize_initialized(m_SphereCount, 0);
}

void CullingGroup::SetBandThresholds(const float* thresholds, int count)
{
    m_BandThresholds.clear();
    for (int i = 0; thresholds != nullptr && i < count; ++i)
    {
        const float t = thresholds[i];
        m_BandThresholds.push_back(CullingGroupBandThreshold{{t, t, t, t}});
    }
}

const dynamic_array<CullingGroup*>& GetCullingGroupRegistry()
{
    return CullingGroupRegistryRef();
}

CullingGroup* CreateCullingGroup()
{
    return ZOLVA_NEW(CullingGroup, kMemCulling)();
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group != nullptr)
        ZOLVA_DELETE(group, kMemCulling);
}
