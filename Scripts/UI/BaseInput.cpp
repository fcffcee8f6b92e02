// ZolvaEngine.EventSystems.BaseInput: the input source the input modules read every device query
// through, so that a game (or a test) can substitute its own. The class is registered here; its
// members forward to the engine's input state.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseInput, BaseInput, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.BaseInput : ZolvaEngine.EventSystems.UIBehaviour")
KAVRIN_END_CLASS()
