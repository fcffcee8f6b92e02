// ZolvaEngine.GUILayer and GUIElement: a camera's legacy GUI layer and the element under a screen
// position, which the mouse-event dispatch asks for before the physics picking.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/GUILayer.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(GUILayer_HitTest_Injected, "ZolvaEngine.GUILayer::HitTest_Injected(ZolvaEngine.Vector2&)", GUIElement*(GUILayer*, Vector2&));

GUIElement* GUILayer_HitTest_Vector2(GUILayer* self, Vector2 screenPosition)
{
    Vector2 local = screenPosition;
    return GUILayer_HitTest_Injected(self, local);
}
}

// The 3D form uses x and y only.
GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition)
{
    return GUILayer_HitTest_Vector2(self, Vector2{screenPosition.x, screenPosition.y});
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIElement, GUIElement, kCoreModuleAssembly, "public class ZolvaEngine.GUIElement : ZolvaEngine.Behaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayer, GUILayer, kCoreModuleAssembly, "public sealed class ZolvaEngine.GUILayer : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(GUILayer_HitTest_Vector2, "public HitTest(screenPosition)")
    KAVRIN_METHOD(GUILayer_HitTest, "public HitTest(screenPosition3)")
    KAVRIN_METHOD(GUILayer_HitTest_Injected, "private HitTest_Injected(ref screenPosition)")
KAVRIN_END_CLASS()
