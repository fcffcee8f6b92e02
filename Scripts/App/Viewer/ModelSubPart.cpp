// App.ModelSubPart: the marker of a first child that stands for its part.

#include "Scripts/App/Viewer/ModelPart.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

KAVRIN_BEGIN_CLASS(App_ModelSubPart, App::ModelSubPart, App::kAppScriptAssembly, "public class App.ModelSubPart : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
