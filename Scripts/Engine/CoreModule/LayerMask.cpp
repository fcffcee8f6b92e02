// ZolvaEngine.LayerMask: a value of one int32 bit mask that converts to and from int unchanged,
// and the layer number of a layer name from the engine's tag manager.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Material.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(LayerMask_NameToLayer_Native, "ZolvaEngine.LayerMask::NameToLayer(System.String)", int32_t(kavrin::String*));

int32_t LayerMask_get_value(LayerMask* self) { return self->m_Mask; }
void LayerMask_set_value(LayerMask* self, int32_t value) { self->m_Mask = value; }
}

int32_t LayerMask_op_Implicit_ToInt(LayerMask mask) { return mask.m_Mask; }
LayerMask LayerMask_op_Implicit_FromInt(int32_t intVal) { return LayerMask{intVal}; }
int32_t LayerMask_NameToLayer(kavrin::String* layerName) { return LayerMask_NameToLayer_Native(layerName); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_LayerMask, ZolvaEngine::LayerMask, kCoreModuleAssembly, "public struct ZolvaEngine.LayerMask")
    KAVRIN_FIELD(m_Mask, "private")
    KAVRIN_METHOD(LayerMask_op_Implicit_ToInt, "public static int op_Implicit(mask)")
    KAVRIN_METHOD(LayerMask_op_Implicit_FromInt, "public static ZolvaEngine.LayerMask op_Implicit(intVal)")
    KAVRIN_METHOD(LayerMask_get_value, "public get_value()")
    KAVRIN_METHOD(LayerMask_set_value, "public set_value(value)")
    KAVRIN_METHOD(LayerMask_NameToLayer, "public static NameToLayer(layerName)")
KAVRIN_END_CLASS()
