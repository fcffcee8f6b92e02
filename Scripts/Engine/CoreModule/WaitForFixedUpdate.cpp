// ZolvaEngine.WaitForFixedUpdate: resumes after the next fixed step.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
// Registers a wait without fields for the fixed step; its constructor is empty because the
// scheduler goes by the class of the object, not by anything stored in it.
void WaitForFixedUpdate_ctor(WaitForFixedUpdate*) {}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForFixedUpdate, WaitForFixedUpdate, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForFixedUpdate : ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(WaitForFixedUpdate_ctor, "public .ctor()")
KAVRIN_END_CLASS()
