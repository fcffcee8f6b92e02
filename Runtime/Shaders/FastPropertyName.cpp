#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace
{
    const char* const kNoninitName = "<noninit>";
    const uint32_t kBuiltinVector = 0x40000000u;
    const uint32_t kBuiltinMatrix = 0x80000000u;
    const uint32_t kBuiltinTexture = 0xC0000000u;
    const uint32_t kBuiltinMask = 0xC0000000u;

    // Plain data, constant-initialised: static initialisers of any batch may append to it.
    PendingFastPropertyName gPending[kMaxPendingFastPropertyNames];
    int gPendingCount = 0;

    struct BuiltinName
    {
        const char* name;
        int index;
    };

    // The built-in names by index (each table's own names).
    const char* const kVectorNames[] = {
        "zolva_LightColor0", "zolva_LightColor1", "zolva_LightColor2", "zolva_LightColor3", "zolva_LightColor4", "zolva_LightColor5",
        "zolva_LightColor6", "zolva_LightColor7", "zolva_LightPosition0", "zolva_LightPosition1", "zolva_LightPosition2",
        "zolva_LightPosition3", "zolva_LightPosition4", "zolva_LightPosition5", "zolva_LightPosition6", "zolva_LightPosition7",
        "zolva_SpotDirection0", "zolva_SpotDirection1", "zolva_SpotDirection2", "zolva_SpotDirection3", "zolva_SpotDirection4",
        "zolva_SpotDirection5", "zolva_SpotDirection6", "zolva_SpotDirection7", "zolva_LightAtten0", "zolva_LightAtten1",
        "zolva_LightAtten2", "zolva_LightAtten3", "zolva_LightAtten4", "zolva_LightAtten5", "zolva_LightAtten6", "zolva_LightAtten7",
        "zolva_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
        "zolva_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "zolva_OrthoParams",
        "_LightPositionRange", "_LightProjectionParams", "zolva_Ambient", "zolva_LightmapFade", "zolva_OcclusionMaskSelector",
        "zolva_ProbesOcclusion", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
        "zolva_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "zolva_ShadowSplitSpheres0", "zolva_ShadowSplitSpheres1",
        "zolva_ShadowSplitSpheres2", "zolva_ShadowSplitSpheres3", "zolva_ShadowSplitSqRadii", "zolva_ShadowCascadeScales",
        "zolva_ShadowFadeCenterAndType", "zolva_ShadowColor", "zolva_LODFade", "zolva_LightmapST", "zolva_DynamicLightmapST",
        "zolva_SHAr", "zolva_SHAg", "zolva_SHAb", "zolva_SHBr", "zolva_SHBg", "zolva_SHBb", "zolva_SHC", "_Time", "_LastTime",
        "_SinTime", "_CosTime", "_PiTime", "zolva_DeltaTime", "zolva_4LightPosX0", "zolva_4LightPosY0", "zolva_4LightPosZ0",
        "zolva_4LightAtten0", "zolva_FogStart", "zolva_FogEnd", "zolva_FogDensity", "zolva_FogColor", "zolva_FogParams",
        "zolva_CameraWorldClipPlanes0", "zolva_CameraWorldClipPlanes1", "zolva_CameraWorldClipPlanes2",
        "zolva_CameraWorldClipPlanes3", "zolva_CameraWorldClipPlanes4", "zolva_CameraWorldClipPlanes5", "zolva_AmbientSky",
        "zolva_AmbientEquator", "zolva_AmbientGround", "zolva_IndirectSpecColor", "zolva_SpecCube0_HDR", "zolva_SpecCube0_BoxMax",
        "zolva_SpecCube0_BoxMin", "zolva_SpecCube0_ProbePosition", "zolva_SpecCube1_HDR", "zolva_SpecCube1_BoxMax",
        "zolva_SpecCube1_BoxMin", "zolva_SpecCube1_ProbePosition", "zolva_BillboardNormal", "zolva_BillboardTangent",
        "zolva_BillboardCameraParams", "zolva_ProbeVolumeMin", "zolva_ProbeVolumeSizeInv", "zolva_ProbeVolumeParams",
        "zolva_StereoEyeIndex", "zolva_LightIndicesOffsetAndCount", "zolva_4LightIndices0", "zolva_4LightIndices1",
        "zolva_ReflectionProbeIndicesOffsetAndCount", "zolva_MotionVectorsParams", "zolva_HalfStereoSeparation"};
    static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == 120, "120 built-in vectors");

    const BuiltinName kVectorAliases[] = {
        {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
        {"glstate_light0_position", 8}, {"glstate_light1_position", 9}, {"glstate_light2_position", 10},
        {"glstate_light3_position", 11}, {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25},
        {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27}, {"glstate_light0_spotDirection", 16},
        {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
        {"zolva_LightColor", 0}, {"zolva_LightPosition", 8}, {"zolva_SpotDirection", 16}, {"zolva_LightAtten", 24},
        {"_ShadowOffsets", 48}, {"zolva_ShadowSplitSpheres", 56}, {"zolva_CameraWorldClipPlanes", 89}};

    const char* const kMatrixNames[] = {
        "glstate_matrix_projection", "zolva_MatrixV", "zolva_MatrixInvV", "zolva_MatrixVP", "zolva_WorldToCamera",
        "zolva_CameraToWorld", "zolva_WorldToShadow0", "zolva_WorldToShadow1", "zolva_WorldToShadow2", "zolva_WorldToShadow3",
        "zolva_LightmapMatrix", "zolva_Projector", "zolva_ProjectorDistance", "zolva_ProjectorClip", "zolva_GUIClipTextureMatrix",
        "zolva_WorldToLight", "zolva_CameraProjection", "zolva_CameraInvProjection", "zolva_ProbeVolumeWorldToObject",
        "zolva_MatrixPreviousM", "zolva_MatrixPreviousMI"};
    static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == 21, "21 built-in matrices");

    const BuiltinName kMatrixAliases[] = {
        {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8}, {"_World2Shadow3", 9},
        {"zolva_World2Shadow", 6}, {"zolva_World2Shadow0", 6}, {"zolva_World2Shadow1", 7}, {"zolva_World2Shadow2", 8},
        {"zolva_World2Shadow3", 9}, {"_WorldToCamera", 4}, {"_CameraToWorld", 5}, {"_GUIClipTextureMatrix", 14},
        {"_LightMatrix0", 15}, {"_Projector", 11}, {"_ProjectorDistance", 12}, {"_ProjectorClip", 13}, {"zolva_WorldToShadow", 6}};

    const char* const kTextureNames[] = {
        "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap", "zolva_Lightmap",
        "zolva_LightmapInd", "zolva_ShadowMask", "zolva_DynamicLightmap", "zolva_DynamicDirectionality", "zolva_DynamicNormal",
        "_DitherMaskLOD", "_DitherMaskLOD2D", "zolva_RandomRotation16", "zolva_NHxRoughness", "zolva_SpecCube0", "zolva_SpecCube1",
        "zolva_ProbeVolumeSH"};
    static_assert(sizeof(kTextureNames) / sizeof(kTextureNames[0]) == 23, "23 built-in textures");

    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // One table sorted by name for bisection: the table's names at their index plus its aliases.
    struct BuiltinTable
    {
        std::vector<BuiltinName> sorted;

        void Build(const char* const* names, int count, const BuiltinName* aliases, int aliasCount)
        {
            sorted.clear();
            for (int i = 0; i < count; ++i)
                sorted.push_back({names[i], i});
            for (int i = 0; i < aliasCount; ++i)
                sorted.push_back(aliases[i]);
            std::sort(sorted.begin(), sorted.end(), [](const BuiltinName& a, const BuiltinName& b) { return std::strcmp(a.name, b.name) < 0; });
        }

        int Find(const char* name) const
        {
            auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                       [](const BuiltinName& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
            return it != sorted.end() && std::strcmp(it->name, name) == 0 ? it->index : -1;
        }
    };

    struct FastPropertyNameRegistry
    {
        std::map<const char*, int32_t, CStringLess> map;
        dynamic_array<const char*> names { kMemDynamicArray };
        int32_t counter = 0;
        BuiltinTable vectors, matrices, textures;
    };

    FastPropertyNameRegistry* gRegistry = nullptr;
    ReadWriteSpinLock gRegistryLock;

    int32_t FindBuiltin(const FastPropertyNameRegistry& registry, const char* name)
    {
        int index = registry.vectors.Find(name);
        if (index >= 0)
            return (int32_t)(kBuiltinVector | (uint32_t)index);
        index = registry.matrices.Find(name);
        if (index >= 0)
            return (int32_t)(kBuiltinMatrix | (uint32_t)index);
        index = registry.textures.Find(name);
        if (index >= 0)
            return (int32_t)(kBuiltinTexture | (uint32_t)index);
        return -1;
    }

    void CreateFastPropertyNames(void*) { InitializeFastPropertyNames(); }
    void DestroyFastPropertyNames(void*) { CleanupFastPropertyNames(); }
    StaticInitRegistration s_FastPropertyNamesInit(&CreateFastPropertyNames, &DestroyFastPropertyNames, 0);
}

void FastPropertyName::Init(const char* name)
{
    FastPropertyNameRegistry* registry = gRegistry;
    if (registry == nullptr)
    {
        // The registry does not exist yet: queue the resolution for its start-up.
        if (gPendingCount >= kMaxPendingFastPropertyNames)
        {
            ErrorStringFormat("Too many shader property names resolved before start-up; '%s' stays unresolved", name);
            return;
        }
        gPending[gPendingCount].propertyName = this;
        gPending[gPendingCount].name = name;
        ++gPendingCount;
        return;
    }
    if (name == nullptr || std::strcmp(name, kNoninitName) == 0)
    {
        index = -1;
        return;
    }
    gRegistryLock.ReadLock();
    auto found = registry->map.find(name);
    if (found != registry->map.end())
    {
        index = found->second;
        gRegistryLock.ReadUnlock();
        return;
    }
    gRegistryLock.ReadUnlock();

    int32_t id = FindBuiltin(*registry, name);
    if (id == -1)
        id = index;
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(ZOLVA_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, name, length + 1);

    gRegistryLock.WriteLock();
    bool fromCounter = false;
    if (id == -1 || ((uint32_t)id & kBuiltinMask) == 0)
    {
        id = registry->counter++;
        fromCounter = true;
    }
    auto inserted = registry->map.insert(std::make_pair((const char*)copy, id));
    if (!inserted.second)
    {
        // Another thread registered the name in between: its id stands.
        ZOLVA_FREE(kMemShader, copy);
        if (fromCounter)
            --registry->counter;
        id = inserted.first->second;
    }
    else if (((uint32_t)id & kBuiltinMask) == 0)
        registry->names.push_back(copy);
    gRegistryLock.WriteUnlock();
    index = id;
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNoninitName;
    const uint32_t id = (uint32_t)index;
    const uint32_t slot = id & ~kBuiltinMask;
    switch (id & kBuiltinMask)
    {
    case kBuiltinMatrix: return slot < 21 ? kMatrixNames[slot] : kNoninitName;
    case kBuiltinTexture: return slot < 23 ? kTextureNames[slot] : kNoninitName;
    case kBuiltinVector: return slot < 120 ? kVectorNames[slot] : kNoninitName;
    default: break;
    }
    const char* result = kNoninitName;
    gRegistryLock.ReadLock();
    if (gRegistry != nullptr && slot < gRegistry->names.size())
        result = gRegistry->names[slot];
    gRegistryLock.ReadUnlock();
    return result;
}

int PropertyNameToID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

void InitializeFastPropertyNames()
{
    if (gRegistry != nullptr)
        return;
    FastPropertyNameRegistry* registry = ZOLVA_NEW(FastPropertyNameRegistry, kMemShader)();
    registry->vectors.Build(kVectorNames, 120, kVectorAliases, (int)(sizeof(kVectorAliases) / sizeof(kVectorAliases[0])));
    registry->matrices.Build(kMatrixNames, 21, kMatrixAliases, (int)(sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0])));
    registry->textures.Build(kTextureNames, 23, nullptr, 0);
    gRegistry = registry;
    PropertyNameToID("");
    for (int i = 0; i < gPendingCount; ++i)
        gPending[i].propertyName->Init(gPending[i].name);
}

void CleanupFastPropertyNames()
{
    FastPropertyNameRegistry* registry = gRegistry;
    if (registry == nullptr)
        return;
    gRegistryLock.WriteLock();
    gRegistry = nullptr;
    gRegistryLock.WriteUnlock();
    for (auto& entry : registry->map)
        ZOLVA_FREE(kMemShader, const_cast<char*>(entry.first));
    ZOLVA_DELETE(registry, kMemShader);
}

bool AreFastPropertyNamesInitialized()
{
    return gRegistry != nullptr;
}

int GetPendingFastPropertyNameCount()
{
    return gPendingCount;
}

const PendingFastPropertyName& GetPendingFastPropertyName(int index)
{
    return gPending[index];
}
