// ZolvaEngine.SortingLayer: the sorting value of a sorting layer id, through its engine binding.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <cstdint>

namespace ZolvaEngine
{
// Registers a value type holding one integer id, together with the engine lookup from an id to its
// sorting value. The lookup is static and takes the id as an argument, so it does not read m_Id.
struct SortingLayer { int32_t m_Id; };

namespace
{
KAVRIN_EXTERN(SortingLayer_GetLayerValueFromID_Native, "ZolvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_SortingLayer, ZolvaEngine::SortingLayer, kCoreModuleAssembly, "public struct ZolvaEngine.SortingLayer")
    KAVRIN_FIELD(m_Id, "private")
    KAVRIN_METHOD(SortingLayer_GetLayerValueFromID_Native, "public static GetLayerValueFromID(id)")
KAVRIN_END_CLASS()
