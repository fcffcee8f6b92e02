// ZolvaEngine.Renderer's materials and bounds, each a call of its engine binding: "material" and
// "materials" are the renderer's own instances, "sharedMaterial" and "sharedMaterials" the
// materials as assigned; both setters assign.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Renderer_GetMaterial_Native, "ZolvaEngine.Renderer::GetMaterial()", Material*(Renderer*));
KAVRIN_EXTERN(Renderer_GetSharedMaterial_Native, "ZolvaEngine.Renderer::GetSharedMaterial()", Material*(Renderer*));
KAVRIN_EXTERN(Renderer_SetMaterial_Native, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Renderer*, Material*));
KAVRIN_EXTERN(Renderer_GetMaterialArray_Native, "ZolvaEngine.Renderer::GetMaterialArray()", kavrin::ArrayOf<Material*>*(Renderer*));
KAVRIN_EXTERN(Renderer_SetMaterialArray_Native, "ZolvaEngine.Renderer::SetMaterialArray(ZolvaEngine.Material[])",
              void(Renderer*, kavrin::ArrayOf<Material*>*));
KAVRIN_EXTERN(Renderer_get_bounds_Injected_Native, "ZolvaEngine.Renderer::get_bounds_Injected(ZolvaEngine.Bounds&)", void(Renderer*, Bounds&));

Bounds Renderer_get_bounds(Renderer* self)
{
    Bounds bounds = {};
    Renderer_get_bounds_Injected_Native(self, bounds);
    return bounds;
}
}
}

using namespace ZolvaEngine;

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
KAVRIN_END_CLASS()
