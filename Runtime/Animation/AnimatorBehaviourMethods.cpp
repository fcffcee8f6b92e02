// How the script methods of state-machine behaviours are found: by name on the class and its
// bases below StateMachineBehaviour, with the parameter lists the state and state-machine
// messages pass.

#include "Runtime/Animation/AnimatorBehaviourMethods.h"

#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Platform/Kavrin/Kavrin.h"

#include <cstring>

namespace
{
    // Image name for the engine classes this code compares against. System.Int32 does not come
    // from it; the lookup takes that one from the core library.
    const char kStateMachineBehaviourAssembly[] = "ZolvaEngine.AnimationModule.dll";

    // Both name and namespace have to match, so a class called StateMachineBehaviour in another
    // namespace is searched like an ordinary class.
    bool IsStateMachineBehaviourBase(ScriptingClassPtr klass)
    {
        return std::strcmp(ScriptingClassGetName(klass), "StateMachineBehaviour") == 0 &&
               std::strcmp(ScriptingClassGetNamespace(klass), "ZolvaEngine") == 0;
    }

    // Gives null, without attempting the class lookup, when the animation module's image is not
    // loaded.
    ScriptingClassPtr StateMachineBehaviourScriptClass(const char* nameSpace, const char* name)
    {
        kavrin::Image* image = kavrin_image_loaded(kStateMachineBehaviourAssembly);
        return image != nullptr ? ScriptingClassFromName(image, nameSpace, name) : nullptr;
    }

    // Linear search over the slot range, with -1 for a null or unknown name. Slots without a name
    // are skipped.
    int StateMachineBehaviourSlotOfName(const char* name)
    {
        for (int slot = movara::animation::kStateMachineBehaviourFirstSlot;
             slot < movara::animation::kStateMachineBehaviourFirstSlot + movara::animation::kStateMachineBehaviourSlotCount; ++slot)
        {
            const char* slotName = movara::animation::StateMachineBehaviourMethodName(slot);
            if (slotName != nullptr && name != nullptr && std::strcmp(slotName, name) == 0)
                return slot;
        }
        return -1;
    }

    // The method table's check: the found method is looked up again by the behaviour rules.
    ScriptingMethodPtr ValidateStateMachineBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
    {
        const char* name = method != nullptr ? ScriptingMethodGetName(method) : nullptr;
        // The callback receives no slot, so it is recovered from the method's name; a name outside
        // the table rejects the method.
        const int slot = StateMachineBehaviourSlotOfName(name);
        // The search restarts at klass, so the result may be another method of the same name than
        // the one passed in.
        return slot >= 0 ? LookupStateMachineBehaviourMethod(name, klass, slot, owner) : nullptr;
    }
} // namespace

// Walks from klass towards its bases and stops at the first class that has the name, so the most
// derived declaration wins.
ScriptingMethodPtr LookupStateMachineBehaviourMethod(const char* name, ScriptingClassPtr klass, int slot, Object* owner)
{
    if (name == nullptr || klass == nullptr)
        return nullptr;
    ScriptingMethodPtr found = nullptr;
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    for (ScriptingClassPtr current = klass; current != nullptr && found == nullptr; current = ScriptingClassGetParent(current))
    {
        // Ending here keeps the engine base's own methods from being reported as overrides.
        if (IsStateMachineBehaviourBase(current))
            break;
        methods.clear();
        ScriptingClassGetMethods(current, methods);
        for (ScriptingMethodPtr method : methods)
            if (std::strcmp(ScriptingMethodGetName(method), name) == 0)
            {
                // The first method listed under the name is taken; overloads on the same class are
                // not compared.
                found = method;
                break;
            }
    }
    if (found == nullptr)
        return nullptr;

    const bool stateMessage = slot >= 20 && slot <= 24;
    const bool machineMessage = slot == 25 || slot == 26;
    if (!stateMessage && !machineMessage)
        return found;
    const int count = ScriptingMethodGetArgumentCount(found);
    // The longest accepted list includes the controller playable, the next shorter one leaves it
    // out. Slot 20 accepts 4 or 3 parameters, slot 25 accepts 3 or 2.
    const int longCount = stateMessage ? 4 : 3;
    // Other parameter counts are handed on unchecked; the invocation decides.
    if (count != longCount && count != longCount - 1)
        return found;
    ScriptingClassPtr expected[4];
    int n = 0;
    expected[n++] = StateMachineBehaviourScriptClass("ZolvaEngine", "Animator");
    if (stateMessage)
        expected[n++] = StateMachineBehaviourScriptClass("ZolvaEngine", "AnimatorStateInfo");
    expected[n++] = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Int32");
    expected[n++] = StateMachineBehaviourScriptClass("ZolvaEngine.Animations", "AnimatorControllerPlayable");
    // Passing count rather than longCount leaves the trailing controller playable out for the
    // short form: slot 25 with 2 parameters is checked against Animator and Int32.
    return CheckMethodParameters(found, klass, expected, count, owner) ? found : nullptr;
}

// Uses the same slot range as StateMachineBehaviourSlotOfName, so each name registered with a slot
// here can be mapped back during validation.
void RegisterStateMachineBehaviourMethods()
{
    for (int slot = movara::animation::kStateMachineBehaviourFirstSlot;
         slot < movara::animation::kStateMachineBehaviourFirstSlot + movara::animation::kStateMachineBehaviourSlotCount; ++slot)
        RegisterMessageMethod(slot, &ValidateStateMachineBehaviourMethod, movara::animation::StateMachineBehaviourMethodName(slot));
}
