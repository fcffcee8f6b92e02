// ZolvaEngine.YieldInstruction: the base of what a coroutine can wait on; the scheduler knows the
// derived waits by class.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
void YieldInstruction_ctor(YieldInstruction*) {}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_YieldInstruction, YieldInstruction, kCoreModuleAssembly, "public class ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(YieldInstruction_ctor, "public .ctor()")
KAVRIN_END_CLASS()
