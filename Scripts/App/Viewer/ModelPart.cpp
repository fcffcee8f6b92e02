// App.ModelPart: the marker of a model's part objects.

#include "Scripts/App/Viewer/ModelPart.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

KAVRIN_BEGIN_CLASS(App_ModelPart, App::ModelPart, App::kAppScriptAssembly, "public class App.ModelPart : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
