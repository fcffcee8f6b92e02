#pragma once

// App.PopupFactory: makes the link buttons of the checklist entries from one prefab. It is a
// plain object that registers itself as the shared instance when constructed (a screen holds it
// inline, so loading the screen constructs it).

#include "Scripts/App/Base/SingletonObject.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct PopupFactory
{
    kavrin::Object header;
    ZolvaEngine::GameObject* linkPrefab;
};

void PopupFactory_ctor(PopupFactory* self);
PopupFactory* PopupFactory_get_Instance();
// A copy of the shared instance's prefab under `parent` (world position not kept), made its last
// sibling. No shared instance or no prefab is a null-reference error.
ZolvaEngine::GameObject* PopupFactory_CreateUnder(ZolvaEngine::Transform* parent);
}

KAVRIN_DECLARE_CLASS(App_PopupFactory);
