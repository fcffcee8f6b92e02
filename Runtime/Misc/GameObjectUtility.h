#pragma once

// The high-level entry points through which scripts and engine code add components to game
// objects, remove and destroy components and whole hierarchies, create game objects with a list of
// components and find game objects and components. The component rules (requirements, conflicts,
// single instances, abstract classes, script classes) and the moments at which destruction is
// forbidden are enforced here. Add operations hand their refusal text back; destroy operations
// log it. Main thread.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

class GameObject;
class Transform;
namespace Zolva { class Component; }
namespace kavrin { struct Class; }
typedef kavrin::Class* ScriptingClassPtr;

// ---- adding ----

// The created component of the requested type (its requirements are created first), or null with
// the reason in error (when given). scriptClass is used when type is MonoBehaviour.
Zolva::Component* AddComponent(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass = nullptr,
                               core::string* error = nullptr);
// By native class name (an optional "ZolvaEngine." prefix is ignored) or loaded script class name.
Zolva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error = nullptr);
// Each name of a null-terminated list; every failure is logged as an error.
void AddComponents(GameObject& gameObject, const char* className, ...);
void AddComponentsFromList(GameObject& gameObject, const char* const* classNames, size_t count);
// Creates, appends, resets and awakens a component without any rule check or message.
Zolva::Component* AddComponentUnchecked(GameObject& gameObject, const RTTI* type);

// A new game object: reset, named, awakened (mode 4), activated, then the named components added.
// The class-name list ends with null.
GameObject* CreateGameObject(const char* name, const char* className, ...);
// The same with the hide flags set first; activated only when activate is true.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* className, ...);

// ---- removing and destroying ----

bool CanRemoveComponent(Zolva::Component& component, core::string* error = nullptr);
// Destroys a component, a game object with its whole hierarchy, or any other object, with the
// checks of the engine's destruction rules (refusals are logged).
void DestroyObjectHighLevel(Object* object, bool forceDestroy = false);
// Destroys the game object and all its descendants through delete batches.
void DestroyGameObjectHierarchy(GameObject& gameObject);
// False (and logged) for an object carrying hide flag 64.
bool CheckDestroyAllowed(Object* object);
// The script bindings' name for it.
inline bool CanDestroyObject(Object* object) { return CheckDestroyAllowed(object); }

// ---- finding ----

// The enabled camera of the first active game object tagged "MainCamera", in active-list order.
Zolva::Component* FindMainCamera();
// Appends every active game object with that tag.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out);
// The first component derived from type; for MonoBehaviour the first script component whose
// managed instance's class is scriptClass or derives from it.
Zolva::Component* FindComponentOfType(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass);
// The first component derived from type on the game object or its ancestors.
Zolva::Component* GetComponentInParent(GameObject& gameObject, const RTTI* type);
bool IsComponentOfScriptClass(Zolva::Component& component, ScriptingClassPtr scriptClass);
// "null", or "<name> (<script description>)" / "<name> (ZolvaEngine.<class>)".
core::string GetObjectDescription(Object* object);

// The tag of the main camera.
enum { kMainCameraTag = 5 };
