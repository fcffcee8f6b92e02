// The generic definitions of the app's singleton and screen-condition bases. Their C++ forms are
// templates (SingletonBehaviour.h, SingletonObject.h, StaticInstance.h) and a plain struct
// (ScreenConditionBehaviour.h); a derived class embeds the base struct first.

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenConditionBehaviour.h"

#include "Platform/Kavrin/KavrinRegister.h"

using namespace App;

KAVRIN_BEGIN_DEFINITION(App_SingletonBehaviour_1, kAppScriptAssembly, "public class App.SingletonBehaviour<T> : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(App_SingletonObject_1, kAppScriptAssembly, "public class App.SingletonObject<T>")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(App_StaticInstance_1, kAppScriptAssembly, "public class App.StaticInstance<T>")
KAVRIN_END_CLASS()
// Its instances bind get_MatchesScreen to ScreenConditionBehaviour_get_MatchesScreen.
KAVRIN_BEGIN_DEFINITION(App_ScreenConditionBehaviour_1, kAppScriptAssembly,
                        "public class App.ScreenConditionBehaviour<T> : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD_AT("public bool invert", offsetof(ScreenConditionBehaviour, invert))
    KAVRIN_ABSTRACT("public bool get_MatchesScreen()")
KAVRIN_END_CLASS()
