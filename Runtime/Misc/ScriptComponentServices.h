#pragma once

// What the object operations (adding and destroying components, cloning, the unused-asset
// collection) need to know about script components and the managed heap. The scripting layer
// installs its implementation when it starts; until then no script component has a script, no
// script asset exists and no managed object is live, and every query answers accordingly.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstddef>

class Object;
namespace Zolva { class Component; }
struct RTTI;
namespace kavrin { struct Class; struct Object; }
typedef kavrin::Class* ScriptingClassPtr;
typedef kavrin::Object* ScriptingObjectPtr;

// Reporting callback of the liveness scan: a batch of live managed objects of the engine's object
// class.
typedef void ScriptingLivenessReport(ScriptingObjectPtr* objects, size_t count, void* userData);

struct ScriptComponentServices
{
    // ---- script components ----
    // The behaviour's destroying flag (set by its GameObjectWillBeDestroyed).
    bool (*isBeingDestroyed)(Zolva::Component& behaviour);
    // The behaviour's script class, null without a script.
    ScriptingClassPtr (*getScriptClass)(Zolva::Component& behaviour);
    // The behaviour's live managed instance, null when there is none.
    ScriptingObjectPtr (*getManagedInstance)(Zolva::Component& behaviour);
    // Assigns the script: by the script asset when given, else by class.
    void (*setScript)(Zolva::Component& behaviour, Object* script, ScriptingClassPtr scriptClass);
    // Copies the source behaviour's script to a fresh clone.
    void (*copyScriptForClone)(Zolva::Component& clone, Zolva::Component& source);
    // The behaviour's script asset (instance id), 0 without a script.
    int (*getScriptInstanceID)(Zolva::Component& behaviour);
    // Disable and destroy callbacks of a behaviour about to be unloaded.
    void (*unloadTeardown)(Zolva::Component& behaviour);
    // Runs the managed scan from the behaviour's instance and from everything it holds by handle.
    void (*scanBehaviour)(void* scanState, Zolva::Component& behaviour);

    // ---- script assets ----
    // The first loaded script asset whose class is scriptClass, null when none.
    Object* (*findRuntimeScript)(ScriptingClassPtr scriptClass);
    // A loaded script asset whose class name matches ("Namespace.Name" splits at the last dot).
    Object* (*findRuntimeScriptByName)(const char* className);
    // A new script asset naming the class (for a class that has none loaded).
    Object* (*createRuntimeScript)(ScriptingClassPtr scriptClass);
    // The script asset's state code: 0 usable, -1 not compiled, -3 name mismatch, -4 abstract,
    // -5 interface, -6 generic, other negative values not a script component.
    int (*getScriptState)(Object& script);
    // The class a script asset names (null when not loaded).
    ScriptingClassPtr (*getScriptAssetClass)(Object& script);
    // The script's description for an object's string form.
    core::string (*getScriptDescription)(Object& script);

    // ---- classes and attributes ----
    // The class of scriptClass's ancestry that allows one instance per game object, or null.
    ScriptingClassPtr (*getParentTypeDisallowingMultipleInclusion)(ScriptingClassPtr scriptClass);
    // The component types the script requires, in order (null entries are skipped).
    void (*getRequiredComponents)(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out);
    // The scripting class registered for a native type, null when none.
    ScriptingClassPtr (*getScriptingClassOfNativeType)(const RTTI& type);

    // ---- liveness scan of the managed heap ----
    void* (*beginLivenessScan)(size_t expectedCount, ScriptingLivenessReport* report, void* userData);
    void (*scanFromStaticRoots)(void* scanState);
    void (*finishLivenessScan)(void* scanState);
    // The native instance id a managed engine object wraps (0 for a destroyed one).
    int (*getInstanceIDFromWrapper)(ScriptingObjectPtr wrapper);
};

// Installs (or, with null, removes) the scripting layer's services. Main thread.
void SetScriptComponentServices(const ScriptComponentServices* services);
// Null while none is installed.
const ScriptComponentServices* GetScriptComponentServices();

// Conveniences that answer the defaults when no services (or no entry) are installed.
bool ScriptComponentIsBeingDestroyed(Zolva::Component& behaviour);
ScriptingClassPtr GetScriptClassOfComponent(Zolva::Component& behaviour);
// A script component's scripting class, else the scripting class registered for its native type.
ScriptingClassPtr GetScriptingClassOfComponent(Zolva::Component& component);
Object* FindRuntimeScript(ScriptingClassPtr scriptClass);
Object* FindRuntimeScriptByName(const char* className);
// The loaded script asset of the class, else a new one; null without the scripting layer.
Object* FindOrCreateRuntimeScript(ScriptingClassPtr scriptClass);
