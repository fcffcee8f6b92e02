#pragma once

// App.ModelLoader: the model registry's part groups, a layered list (App.LayeredList, the name
// map's TwoLevelList) whose
// elements are lists of game objects. LoadNamedRoot adds the direct children of a named root as one
// group, LoadParts the named objects that exist; each call adds exactly one group to the open
// layer. Lookups see active objects only; a missing name is an error line, a root with fewer than
// two children a warning, and neither adds a group.
//
// App.BundleStartup: the start-up scene's component. In every run its start coroutine points the
// content-package manager at the streaming-assets folder and waits for the platform's manifest;
// then it fills the static name set BundleStartup.Contains asks.

#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Base/LayeredList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
using PartGroup = kavrin::List<ZolvaEngine::GameObject*>;
using PartGroupList = LayeredList<PartGroup*>;

struct ModelLoader
{
    PartGroupList base;
};

inline constexpr const char kModelLoaderMissingText[] = " was not found among the active objects: no part group for it.";
inline constexpr const char kModelLoaderFewChildrenText[] = " has fewer than two children: no part group for it.";

ModelLoader* ModelLoader_New();
void ModelLoader_ctor(ModelLoader* self);
void ModelLoader_LoadNamedRoot(ModelLoader* self, kavrin::String* rootName);
void ModelLoader_LoadParts(ModelLoader* self, kavrin::List<kavrin::String*>* names);
// The groups of the open layer (the root's too while an overlay is open), for the registry's walks.
int32_t ModelLoader_GroupCount(ModelLoader* self);
PartGroup* ModelLoader_GetGroup(ModelLoader* self, int32_t index);
void ModelLoader_PushLayer(ModelLoader* self);
void ModelLoader_PopLayer(ModelLoader* self);

struct BundleStartup
{
    ZolvaEngine::MonoBehaviour base;
};

kavrin::IEnumerator* BundleStartup_Start(BundleStartup* self);
bool BundleStartup_Contains(kavrin::String* name);
// Whether the start coroutine has set the name set.
bool BundleStartup_HasNamesForTests();
void BundleStartup_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ModelLoader);
KAVRIN_DECLARE_CLASS(App_BundleStartup);
