// ZolvaEngine.Renderer's materials, bounds, visibility, sorting, lightmap data and static-batch
// placement, each a call of its engine binding: "material" and "materials" are the renderer's own
// instances, "sharedMaterial" and "sharedMaterials" the materials as assigned; both setters assign
// through one binding. Lightmap queries take the lightmap type by value (0 static, 1 realtime).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngineInternal
{
// Which lightmap a renderer query is about.
enum class LightmapType : int32_t
{
    // The numbers are given a second time in the KAVRIN_ENUM_VALUE lines that register this type,
    // so a change here has to be made there too. The enum crosses into the engine bindings by
    // value as a 32-bit integer.
    StaticLightmap = 0,
    DynamicLightmap = 1,
};
}

namespace ZolvaEngine
{
namespace
{
// In these declarations the string names the script method and its parameter types, while the C++
// type after it is what callers here compile against. An instance method takes its receiver as an
// extra first argument that the string leaves out: "SetMaterial(ZolvaEngine.Material)" goes with
// void(Renderer*, Material*). The two have to be changed together, since the compiler does not
// compare the string with the type.
KAVRIN_EXTERN(Renderer_GetMaterial_Native, "ZolvaEngine.Renderer::GetMaterial()", Material*(Renderer*));
KAVRIN_EXTERN(Renderer_GetSharedMaterial_Native, "ZolvaEngine.Renderer::GetSharedMaterial()", Material*(Renderer*));
// Registered below under three names: SetMaterial, set_material and set_sharedMaterial. Only the
// getters tell an instance from the shared material; on a write both properties do the same thing.
KAVRIN_EXTERN(Renderer_SetMaterial_Native, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Renderer*, Material*));
KAVRIN_EXTERN(Renderer_GetMaterialArray_Native, "ZolvaEngine.Renderer::GetMaterialArray()", kavrin::ArrayOf<Material*>*(Renderer*));
// Like the single setter, this one serves SetMaterialArray, set_materials and set_sharedMaterials,
// so a change to its signature reaches three script methods.
KAVRIN_EXTERN(Renderer_SetMaterialArray_Native, "ZolvaEngine.Renderer::SetMaterialArray(ZolvaEngine.Material[])",
              void(Renderer*, kavrin::ArrayOf<Material*>*));
// The bounds come back through a reference, not as a return value; the "&" in the string stands
// for the Bounds& parameter. Renderer_get_bounds turns this into the by-value form scripts call.
KAVRIN_EXTERN(Renderer_get_bounds_Injected_Native, "ZolvaEngine.Renderer::get_bounds_Injected(ZolvaEngine.Bounds&)", void(Renderer*, Bounds&));
KAVRIN_EXTERN(Renderer_GetSharedMaterialArray_Native, "ZolvaEngine.Renderer::GetSharedMaterialArray()", kavrin::ArrayOf<Material*>*(Renderer*));
KAVRIN_EXTERN(Renderer_get_enabled_Native, "ZolvaEngine.Renderer::get_enabled()", bool(Renderer*));
KAVRIN_EXTERN(Renderer_set_enabled_Native, "ZolvaEngine.Renderer::set_enabled(System.Boolean)", void(Renderer*, bool));
KAVRIN_EXTERN(Renderer_get_isVisible_Native, "ZolvaEngine.Renderer::get_isVisible()", bool(Renderer*));
KAVRIN_EXTERN(Renderer_get_sortingLayerID_Native, "ZolvaEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*));
KAVRIN_EXTERN(Renderer_get_sortingOrder_Native, "ZolvaEngine.Renderer::get_sortingOrder()", int32_t(Renderer*));
KAVRIN_EXTERN(Renderer_set_staticBatchRootTransform_Native, "ZolvaEngine.Renderer::set_staticBatchRootTransform(ZolvaEngine.Transform)",
              void(Renderer*, Transform*));
KAVRIN_EXTERN(Renderer_get_staticBatchIndex_Native, "ZolvaEngine.Renderer::get_staticBatchIndex()", int32_t(Renderer*));
// Both arguments are int32_t, so swapping them would still compile. The registration gives the
// order: first submesh, then submesh count.
KAVRIN_EXTERN(Renderer_SetStaticBatchInfo_Native, "ZolvaEngine.Renderer::SetStaticBatchInfo(System.Int32,System.Int32)", void(Renderer*, int32_t, int32_t));
KAVRIN_EXTERN(Renderer_GetLightmapIndex_Native, "ZolvaEngine.Renderer::GetLightmapIndex(ZolvaEngineInternal.LightmapType)",
              int32_t(Renderer*, ZolvaEngineInternal::LightmapType));
// The lightmap type goes in before the output reference, and the Vector4 is filled in place.
KAVRIN_EXTERN(Renderer_GetLightmapST_Injected_Native, "ZolvaEngine.Renderer::GetLightmapST_Injected(ZolvaEngineInternal.LightmapType,ZolvaEngine.Vector4&)",
              void(Renderer*, ZolvaEngineInternal::LightmapType, Vector4&));

// By-value form of the injected getter. It does not test self; the pointer goes to the binding as
// received.
Bounds Renderer_get_bounds(Renderer* self)
{
    // Zeroed before the call, because the binding returns void and reports nothing. If it left the
    // struct unwritten, the caller would get zero bounds and not indeterminate stack contents.
    Bounds bounds = {};
    Renderer_get_bounds_Injected_Native(self, bounds);
    return bounds;
}

// Shared by the two public scale-offset getters below, which differ only in the lightmap type they
// pass: lightmapScaleOffset passes 0 and realtimeLightmapScaleOffset passes 1.
Vector4 Renderer_GetLightmapST(Renderer* self, ZolvaEngineInternal::LightmapType lt)
{
    // Starts as (0, 0, 0, 0) for the same reason as the bounds above: the result is defined even
    // when nothing is written to it.
    Vector4 scaleOffset = {};
    Renderer_GetLightmapST_Injected_Native(self, lt, scaleOffset);
    return scaleOffset;
}
// Fixes the type to the static lightmap. For the index there is no realtime getter beside it, as
// there is for the scale and offset; the private GetLightmapIndex(lt) is the registered form that
// takes either type.
int32_t Renderer_get_lightmapIndex(Renderer* self) { return Renderer_GetLightmapIndex_Native(self, ZolvaEngineInternal::LightmapType::StaticLightmap); }
Vector4 Renderer_get_lightmapScaleOffset(Renderer* self) { return Renderer_GetLightmapST(self, ZolvaEngineInternal::LightmapType::StaticLightmap); }
Vector4 Renderer_get_realtimeLightmapScaleOffset(Renderer* self)
{
    return Renderer_GetLightmapST(self, ZolvaEngineInternal::LightmapType::DynamicLightmap);
}
}
}

using namespace ZolvaEngine;

// The registrations tie script signatures to the C++ functions above. One function may stand under
// several names, as GetMaterial and get_material do, and the wrappers are listed next to the raw
// bindings they call. The wrappers sit in an unnamed namespace, so other source files cannot call
// them by name and these entries are their way out.
KAVRIN_BEGIN_CLASS(ZolvaEngineInternal_LightmapType, ZolvaEngineInternal::LightmapType, kCoreModuleAssembly, "internal enum ZolvaEngineInternal.LightmapType : int")
    KAVRIN_ENUM_VALUE(StaticLightmap, 0)
    KAVRIN_ENUM_VALUE(DynamicLightmap, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Renderer, Renderer, kCoreModuleAssembly, "public class ZolvaEngine.Renderer : ZolvaEngine.Component")
    KAVRIN_METHOD(Renderer_GetMaterial_Native, "private GetMaterial()")
    KAVRIN_METHOD(Renderer_GetSharedMaterial_Native, "private GetSharedMaterial()")
    KAVRIN_METHOD(Renderer_SetMaterial_Native, "private SetMaterial(m)")
    KAVRIN_METHOD(Renderer_GetMaterialArray_Native, "private GetMaterialArray()")
    KAVRIN_METHOD(Renderer_SetMaterialArray_Native, "private SetMaterialArray(m)")
    KAVRIN_METHOD(Renderer_get_bounds_Injected_Native, "private get_bounds_Injected(out ret)")
    KAVRIN_METHOD(Renderer_GetMaterial_Native, "public get_material()")
    KAVRIN_METHOD(Renderer_SetMaterial_Native, "public set_material(value)")
    KAVRIN_METHOD(Renderer_GetSharedMaterial_Native, "public get_sharedMaterial()")
    KAVRIN_METHOD(Renderer_SetMaterial_Native, "public set_sharedMaterial(value)")
    KAVRIN_METHOD(Renderer_GetMaterialArray_Native, "public get_materials()")
    KAVRIN_METHOD(Renderer_SetMaterialArray_Native, "public set_materials(value)")
    KAVRIN_METHOD(Renderer_SetMaterialArray_Native, "public set_sharedMaterials(value)")
    KAVRIN_METHOD(Renderer_get_bounds, "public get_bounds()")
    KAVRIN_METHOD(Renderer_GetSharedMaterialArray_Native, "private GetSharedMaterialArray()")
    KAVRIN_METHOD(Renderer_GetSharedMaterialArray_Native, "public get_sharedMaterials()")
    KAVRIN_METHOD(Renderer_get_enabled_Native, "public get_enabled()")
    KAVRIN_METHOD(Renderer_set_enabled_Native, "public set_enabled(value)")
    KAVRIN_METHOD(Renderer_get_isVisible_Native, "public get_isVisible()")
    KAVRIN_METHOD(Renderer_get_sortingLayerID_Native, "public get_sortingLayerID()")
    KAVRIN_METHOD(Renderer_get_sortingOrder_Native, "public get_sortingOrder()")
    KAVRIN_METHOD(Renderer_set_staticBatchRootTransform_Native, "internal set_staticBatchRootTransform(value)")
    KAVRIN_METHOD(Renderer_get_staticBatchIndex_Native, "internal get_staticBatchIndex()")
    KAVRIN_METHOD(Renderer_SetStaticBatchInfo_Native, "internal SetStaticBatchInfo(firstSubMesh, subMeshCount)")
    KAVRIN_METHOD(Renderer_GetLightmapIndex_Native, "private GetLightmapIndex(lt)")
    KAVRIN_METHOD(Renderer_GetLightmapST_Injected_Native, "private GetLightmapST_Injected(lt, out ret)")
    KAVRIN_METHOD(Renderer_GetLightmapST, "private GetLightmapST(lt)")
    KAVRIN_METHOD(Renderer_get_lightmapIndex, "public get_lightmapIndex()")
    KAVRIN_METHOD(Renderer_get_lightmapScaleOffset, "public get_lightmapScaleOffset()")
    KAVRIN_METHOD(Renderer_get_realtimeLightmapScaleOffset, "public get_realtimeLightmapScaleOffset()")
KAVRIN_END_CLASS()
