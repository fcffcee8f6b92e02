// App.SpriteSet: key and sprite.

#include "Scripts/App/Widgets/SpriteSet.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

using namespace App;

// Registers the key and sprite pair as a serializable script class, and instantiates the script
// list type that holds pointers to it in the same assembly.
KAVRIN_BEGIN_CLASS(App_SpriteSet, SpriteSet, kAppScriptAssembly, "[System.Serializable] public class App.SpriteSet")
    KAVRIN_FIELD(key, "public")
    KAVRIN_FIELD(sprite, "public")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppSpriteSet, App::SpriteSet*, "App.SpriteSet", kAppScriptAssembly)
