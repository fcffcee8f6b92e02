// Sample.InputOpener: opens the app's input lock when it starts. The main scene has no screen of
// its own yet that would do it once it is ready; the swipe toggle ignores swipes while input is
// locked.

#include "Scripts/App/Onboarding/InputLock.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace Sample
{
inline constexpr const char kInputOpenerAssembly[] = "App.dll";

struct InputOpener
{
    ZolvaEngine::MonoBehaviour base;
};

namespace
{
void InputOpener_Start(InputOpener*) { App::InputLock_set_InputAllowed(true); }
}
}

KAVRIN_BEGIN_CLASS(Sample_InputOpener, Sample::InputOpener, Sample::kInputOpenerAssembly, "public class Sample.InputOpener : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(Sample::InputOpener_Start, "private Start()")
KAVRIN_END_CLASS()
