// ZolvaEngine.Shader: property ids and shader lookup, each a call of its engine binding. The
// material's members are in Material.cpp.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Publishes three engine functions as members of a managed class with no C++ body in between. Each
// extern is tied to the engine by its signature string, and the same symbol is registered below,
// so arguments and results pass through unchanged.
KAVRIN_EXTERN(Shader_PropertyToID_Native, "ZolvaEngine.Shader::PropertyToID(System.String)", int32_t(kavrin::String*));
KAVRIN_EXTERN(Shader_Find_Native, "ZolvaEngine.Shader::Find(System.String)", Shader*(kavrin::String*));
// The Shader pointer is the instance, whereas the two functions above are static and take only a
// name.
KAVRIN_EXTERN(Shader_get_disableBatching_Native, "ZolvaEngine.Shader::get_disableBatching()", int32_t(Shader*));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Shader, ZolvaEngine::Shader, kCoreModuleAssembly, "public sealed class ZolvaEngine.Shader : ZolvaEngine.Object")
    KAVRIN_METHOD(Shader_PropertyToID_Native, "public static PropertyToID(name)")
    KAVRIN_METHOD(Shader_Find_Native, "public static Find(name)")
    KAVRIN_METHOD(Shader_get_disableBatching_Native, "public get_disableBatching()")
KAVRIN_END_CLASS()
