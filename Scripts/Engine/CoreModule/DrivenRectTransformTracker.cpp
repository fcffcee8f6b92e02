// ZolvaEngine.DrivenRectTransformTracker: records which rectangle properties a driver controls, for
// tools; in the player adding and clearing have no effect.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

namespace ZolvaEngine
{
void DrivenRectTransformTracker_Add(DrivenRectTransformTracker*, Object*, Transform*, int32_t) {}
void DrivenRectTransformTracker_Clear(DrivenRectTransformTracker*) {}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_DrivenRectTransformTracker, DrivenRectTransformTracker, kCoreModuleAssembly,
                   "public struct ZolvaEngine.DrivenRectTransformTracker")
    KAVRIN_FIELD(unused, "private")
    KAVRIN_METHOD(DrivenRectTransformTracker_Add, "public Add(driver, rectTransform, drivenProperties)")
    KAVRIN_METHOD(DrivenRectTransformTracker_Clear, "public Clear()")
KAVRIN_END_CLASS()
