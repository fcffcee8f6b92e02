// ZolvaEngine.ClassLibraryInitializer: native code calls Init once at start-up; it routes script
// console writes into the engine log.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
void ZolvaLogWriter_InstallAsConsoleOutput();

namespace
{
void ClassLibraryInitializer_Init() { ZolvaLogWriter_InstallAsConsoleOutput(); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ClassLibraryInitializer, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.ClassLibraryInitializer")
    KAVRIN_METHOD(ClassLibraryInitializer_Init, "private static Init()")
KAVRIN_END_CLASS()
