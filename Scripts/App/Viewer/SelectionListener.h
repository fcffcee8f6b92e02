#pragma once

// App.SelectionListener: forwards every name event of the selection manager to its callback, with
// the selectable widget on its own game object, while it is enabled. App.SelectionRecord is the
// record declared with it (a text, two references and a flag that starts true).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace UI
{
struct Selectable;
}
}

namespace App
{
// App.SelectionCallback: void (string name, Selectable widget).
struct SelectionCallback
{
    kavrin::corlib::Delegate base;
};

struct SelectionListener
{
    ZolvaEngine::MonoBehaviour base;
    SelectionCallback* OnSelected;
};

struct SelectionRecord
{
    kavrin::Object header;
    kavrin::String* text;
    kavrin::Object* first;
    kavrin::Object* second;
    bool flag;
};

void SelectionListener_OnEnable(SelectionListener* self);
void SelectionListener_OnDisable(SelectionListener* self);
// Calls OnSelected (name, the Selectable on this object, or null); nothing without a callback.
void SelectionListener_HandleName(SelectionListener* self, kavrin::Object* name);

void SelectionRecord_ctor(SelectionRecord* self);
kavrin::String* SelectionRecord_TextOf(SelectionRecord* record);
}

KAVRIN_DECLARE_CLASS(App_SelectionCallback);
KAVRIN_DECLARE_CLASS(App_SelectionListener);
KAVRIN_DECLARE_CLASS(App_SelectionRecord);
