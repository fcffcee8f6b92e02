// App.ModelLoader and App.BundleStartup (ModelLoader.h).

#include "Scripts/App/Viewer/ModelLoader.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AssetBundleManager.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <string>

// Collects scene objects into part groups stored in a layered list, and starts the content
// packages at application start. A load call looks objects up by name, gathers them in a new list
// and adds that list to the open layer; the count and index functions then present the open layer
// and the root below it as one sequence. The start-up coroutine waits for the manifest, creates
// the static name set and then requests each listed package. The name set has to exist before
// Contains is called.
KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(List_AppPartGroup);
KAVRIN_DECLARE_CLASS(HashSet_AppBundleNames);

namespace App
{
namespace
{
using namespace ZolvaEngine;
using kavrin::String;
using NameSet = kavrin::HashSet<String*>;

// Static storage of the BundleStartup class, reached through StartupStatics and registered with
// the class at the end.
struct BundleStartupStatics
{
    // Null until the start coroutine has passed its wait, and again after ResetForTests; Contains
    // raises a null reference in that state.
    NameSet* names;
};

// Converts the UTF-16 script string to UTF-8 for log lines; null becomes an empty text, so a
// missing name can still be logged.
std::string ModelLoaderText(String* s)
{
    return s == nullptr ? std::string() : kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

// Logs the name followed by the caller's text when nothing is found and returns null, leaving the
// caller to decide whether to skip one name or give up the whole group.
GameObject* ModelLoaderFind(String* name, const char* missing)
{
    GameObject* found = GameObject_Find(name);
    if (found == nullptr)
        Debug_LogText(LogType::Error, (ModelLoaderText(name) + missing).c_str(), nullptr);
    return found;
}

void ModelLoader_Add(ModelLoader* self, PartGroup* group) { LayeredList_Add(&self->base, group); }

BundleStartupStatics* StartupStatics() { return kavrin::ClassStatics<BundleStartupStatics>(App_BundleStartup); }

// The name set: the platform's list of names when it gives one (this platform gives none).
void BundleStartupSetNames(void* platformNames)
{
    // The set starts empty and replaces any earlier one; the argument has no effect on it.
    auto* names = reinterpret_cast<NameSet*>(kavrin_object_new(HashSet_AppBundleNames));
    (void)platformNames;
    StartupStatics()->names = names;
}
}

void ModelLoader_ctor(ModelLoader* self) { LayeredCollection_ctor(&self->base, List_AppPartGroup); }

// Creating the object does not build its lists, so the constructor has to run before the loader is
// used.
ModelLoader* ModelLoader_New()
{
    auto* made = reinterpret_cast<ModelLoader*>(kavrin_object_new(App_ModelLoader));
    ModelLoader_ctor(made);
    return made;
}

// The group is built completely before it is added, and both early returns come before that, so a
// failed call leaves the open layer as it was. With children A, B and C under the root, one group
// [A, B, C] is added; grandchildren are not visited.
void ModelLoader_LoadNamedRoot(ModelLoader* self, String* rootName)
{
    GameObject* root = ModelLoaderFind(rootName, kModelLoaderMissingText);
    if (root == nullptr)
        return;
    Transform* transform = GameObject_get_transform(root);
    if (Transform_get_childCount(transform) < 2)
    {
        Debug_LogText(LogType::Warning, (ModelLoaderText(rootName) + kModelLoaderFewChildrenText).c_str(), nullptr);
        return;
    }
    auto* group = reinterpret_cast<PartGroup*>(kavrin_object_new(List_UIGameObject));
    // The count is read at every step: the walk follows the live hierarchy.
    for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
        kavrin::list_detail::Add(group, Component_get_gameObject(&Transform_GetChild(transform, i)->base));
    ModelLoader_Add(self, group);
}

// A missing name is logged and skipped while the rest go on: for the names A, X, B with X absent
// the group is [A, B]. The group is added even when none of the names was found, so it can be
// empty. A null list raises a null reference before anything is created.
void ModelLoader_LoadParts(ModelLoader* self, kavrin::List<String*>* names)
{
    if (names == nullptr)
        kavrin_raise_null_reference();
    auto* group = reinterpret_cast<PartGroup*>(kavrin_object_new(List_UIGameObject));
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(names); ++i)
        if (GameObject* found = ModelLoaderFind(kavrin::list_detail::GetItem(names, i), kModelLoaderMissingText))
            kavrin::list_detail::Add(group, found);
    ModelLoader_Add(self, group);
}

// The root's groups are added only while an overlay is open; without one they would be counted
// twice, because the open layer is then the root itself.
int32_t ModelLoader_GroupCount(ModelLoader* self)
{
    int32_t count = kavrin::list_detail::GetCount(self->base.current);
    if (LayeredCollection_HasOverlay(&self->base))
        count += kavrin::list_detail::GetCount(self->base.root);
    return count;
}

// Numbers the open layer's groups first and the root's after them. With two open groups and three
// in the root, index 1 is open group 1 and index 3 is root group 3 - 2 = 1. The index has to be
// from 0 to GroupCount - 1, and pushing, popping or adding shifts the numbering.
PartGroup* ModelLoader_GetGroup(ModelLoader* self, int32_t index)
{
    const int32_t open = kavrin::list_detail::GetCount(self->base.current);
    if (index < open)
        return kavrin::list_detail::GetItem(self->base.current, index);
    return kavrin::list_detail::GetItem(self->base.root, index - open);
}

void ModelLoader_PushLayer(ModelLoader* self) { LayeredCollection_PushLayer(&self->base); }
void ModelLoader_PopLayer(ModelLoader* self) { LayeredList_PopLayer(&self->base); }

// Runs up to the yield at once and goes on when the manifest operation has finished. The source
// directory is set before the manager is initialised.
kavrin::IEnumerator* BundleStartup_Start(BundleStartup*)
{
    // Every run: the lessons' content packages are the app's content, not an option.
    AssetBundleManager_SetSourceDirectory(kavrin_string_empty());
    ManifestLoadOperation* operation = AssetBundleManager_InitializeForPlatform();
    co_yield reinterpret_cast<kavrin::Object*>(operation);
    // The name set is created before the manifest is tested, so Contains can be called even when
    // the coroutine ends early for want of a manifest.
    BundleStartupSetNames(FirstpassStub::ReturnNull());
    const bool manifest = AssetBundleManager_GetManifestForTests() != nullptr;
    Debug_LogText(LogType::Log,
                  manifest ? "BundleStartup: the content manifest is loaded." : "BundleStartup: no content manifest; the content packages are not used.",
                  nullptr);
    if (!manifest)
        co_return;
    // The lessons' packages, each with its dependencies: the manager's frames finish them (it
    // outlives this scene) and log each one loaded.
    BundleStringArray* packages = AssetBundleManager_GetManifestBundleNames();
    // The length is read without a null test, which relies on the manifest check above having
    // passed. An empty manifest logs 0 and requests nothing.
    Debug_LogText(LogType::Log, ("BundleStartup: the manifest lists " + std::to_string(packages->length) + " content packages.").c_str(), nullptr);
    for (size_t i = 0; i < packages->length; ++i)
        AssetBundleManager_LoadPackage(AssetBundleManager_ResolveVariant((*packages)[i]));
}

// Usable once the start coroutine has created the set; an earlier call raises a null reference
// instead of answering false.
bool BundleStartup_Contains(String* name)
{
    NameSet* names = StartupStatics()->names;
    if (names == nullptr)
        kavrin_raise_null_reference();
    return kavrin::hashset_detail::Contains(names, name);
}

bool BundleStartup_HasNamesForTests() { return StartupStatics()->names != nullptr; }
void BundleStartup_ResetForTests() { StartupStatics()->names = nullptr; }

namespace
{
void BundleStartup_ctor(BundleStartup*) {}
}
}

using namespace App;

namespace
{
// These forwarders give the template functions of the layered list plain functions with fixed
// types, which the class registration below can name.
void PartGroupList_ctor(PartGroupList* self) { LayeredCollection_ctor(self, List_AppPartGroup); }
void PartGroupList_PushLayer(PartGroupList* self) { LayeredCollection_PushLayer(self); }
void PartGroupList_PopLayer(PartGroupList* self) { LayeredList_PopLayer(self); }
int32_t PartGroupList_get_Count(PartGroupList* self) { return LayeredList_get_Count(self); }
void PartGroupList_Add(PartGroupList* self, PartGroup* item) { LayeredList_Add(self, item); }
}

KAVRIN_DECLARE_CLASS(App_LayeredList_PartGroup);

// The layered list of part groups the loader is.
KAVRIN_BEGIN_CLASS(App_LayeredList_PartGroup, PartGroupList, kAppScriptAssembly,
                   "public class App.LayeredList`1<System.Collections.Generic.List`1<ZolvaEngine.GameObject>>")
    KAVRIN_FIELD(current, "private System.Collections.Generic.List`1<System.Collections.Generic.List`1<ZolvaEngine.GameObject>>")
    KAVRIN_FIELD(root, "private readonly System.Collections.Generic.List`1<System.Collections.Generic.List`1<ZolvaEngine.GameObject>>")
    KAVRIN_METHOD(PartGroupList_ctor, "public .ctor()")
    KAVRIN_METHOD(PartGroupList_PushLayer, "public PushLayer()")
    KAVRIN_METHOD(PartGroupList_PopLayer, "public PopLayer()")
    KAVRIN_METHOD(PartGroupList_get_Count, "public get_Count()")
    KAVRIN_METHOD(PartGroupList_Add, "public Add(item)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ModelLoader, ModelLoader, kAppScriptAssembly,
                   "public class App.ModelLoader : App.LayeredList`1<System.Collections.Generic.List`1<ZolvaEngine.GameObject>>")
    KAVRIN_METHOD(ModelLoader_ctor, "public .ctor()")
    KAVRIN_METHOD(ModelLoader_LoadNamedRoot, "public LoadNamedRoot(rootName)")
    KAVRIN_METHOD(ModelLoader_LoadParts, "public LoadParts(partNames)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_BundleStartup, BundleStartup, kAppScriptAssembly, "public class App.BundleStartup : ZolvaEngine.MonoBehaviour")
    KAVRIN_STATICS(BundleStartupStatics)
    KAVRIN_STATIC_FIELD(names, "private static System.Collections.Generic.HashSet`1<string>")
    KAVRIN_METHOD(BundleStartup_ctor, "public .ctor()")
    KAVRIN_METHOD(BundleStartup_Start, "private Start()")
    KAVRIN_METHOD(BundleStartup_Contains, "public static Contains(name)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppPartGroup, App::PartGroup*, "System.Collections.Generic.List`1<ZolvaEngine.GameObject>", kAppScriptAssembly)
KAVRIN_HASHSET_INSTANCE(HashSet_AppBundleNames, kavrin::String*, "string", kAppScriptAssembly)
