// ZolvaEngine.WaitForEndOfFrame: resumes after the frame has rendered.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
// Registers a wait that carries no data: the constructor has nothing to set, and the class of the
// yielded object is what tells the scheduler when to resume.
void WaitForEndOfFrame_ctor(WaitForEndOfFrame*) {}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForEndOfFrame, WaitForEndOfFrame, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForEndOfFrame : ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(WaitForEndOfFrame_ctor, "public .ctor()")
KAVRIN_END_CLASS()
