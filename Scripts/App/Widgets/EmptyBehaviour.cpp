// App.EmptyBehaviour: a component with two callbacks that do nothing (a placeholder in scenes).

#include "Scripts/App/Widgets/ImageMarker.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
void EmptyBehaviour_Start(EmptyBehaviour*) {}
void EmptyBehaviour_Update(EmptyBehaviour*) {}
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_EmptyBehaviour, EmptyBehaviour, kAppScriptAssembly, "public class App.EmptyBehaviour : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(EmptyBehaviour_Start, "private Start()")
    KAVRIN_METHOD(EmptyBehaviour_Update, "private Update()")
KAVRIN_END_CLASS()
