// ZolvaEngine.MeshSubsetCombineUtility: the holder of the two static-batching entry records.

#include "Scripts/Engine/CoreModule/MeshSubsetCombineUtility.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

using namespace ZolvaEngine;

// The outer class adds no fields, so its layout is a bare kavrin::Object. The two record tables
// below list their fields in the order of the structs in the header, where the offsets are
// asserted. In MeshInstance three 4-byte ids put transform at byte 12, its 64 bytes put
// staticLightmapST at 76, and two 16-byte vectors end the record at 108.
KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshSubsetCombineUtility, kavrin::Object, kCoreModuleAssembly,
                   "internal class ZolvaEngine.MeshSubsetCombineUtility")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshSubsetCombineUtility_MeshInstance, MeshInstance, kCoreModuleAssembly,
                   "public struct ZolvaEngine.MeshSubsetCombineUtility/MeshInstance")
    KAVRIN_FIELD(meshId, "public")
    KAVRIN_FIELD(rendererId, "public")
    KAVRIN_FIELD(extraStreamsMeshId, "public")
    KAVRIN_FIELD(transform, "public")
    KAVRIN_FIELD(staticLightmapST, "public")
    KAVRIN_FIELD(realtimeLightmapST, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshSubsetCombineUtility_SubMeshInstance, SubMeshInstance, kCoreModuleAssembly,
                   "public struct ZolvaEngine.MeshSubsetCombineUtility/SubMeshInstance")
    KAVRIN_FIELD(meshId, "public")
    KAVRIN_FIELD(firstVertex, "public")
    KAVRIN_FIELD(gameObjectId, "public")
    KAVRIN_FIELD(subMesh, "public")
    KAVRIN_FIELD(transform, "public")
KAVRIN_END_CLASS()
