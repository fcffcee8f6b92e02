#pragma once

// The registered instances of the layered collections.

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/LayeredDictionary.h"
#include "Scripts/App/Base/LayeredList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

KAVRIN_DECLARE_CLASS(App_LayeredDictionary_Object_Object);
KAVRIN_DECLARE_CLASS(App_LayeredDictionary_Vector3_Object);
KAVRIN_DECLARE_CLASS(App_LayeredList_GameObject);
KAVRIN_DECLARE_CLASS(Dictionary_AppVector3_Object);
KAVRIN_DECLARE_CLASS(Dictionary_AppObject_Object);
KAVRIN_DECLARE_CLASS(List_UIGameObject);

namespace App
{
using LayeredObjectDictionary = LayeredDictionary<kavrin::Object*, kavrin::Object*>;
// The picking-colour registry: a part's picking colour (red, green, blue) to the part.
using LayeredColorDictionary = LayeredDictionary<ZolvaEngine::Vector3, kavrin::Object*>;
using LayeredGameObjectList = LayeredList<ZolvaEngine::GameObject*>;

LayeredObjectDictionary* LayeredObjectDictionary_New();
LayeredColorDictionary* LayeredColorDictionary_New();
LayeredGameObjectList* LayeredGameObjectList_New();
}
