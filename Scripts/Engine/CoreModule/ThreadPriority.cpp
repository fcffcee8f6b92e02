// ZolvaEngine.ThreadPriority: the priority of background loading.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ThreadPriority, ThreadPriority, kCoreModuleAssembly, "public enum ZolvaEngine.ThreadPriority : int")
    KAVRIN_ENUM_VALUE(Low, 0)
    KAVRIN_ENUM_VALUE(BelowNormal, 1)
    KAVRIN_ENUM_VALUE(Normal, 2)
    KAVRIN_ENUM_VALUE(High, 4)
KAVRIN_END_CLASS()
