#pragma once

// App.ScrollListRow: the row base of the recycling lists: it owns the row's label and is the row's
// App.IScrollListItem (an entry row; hiding clears it, showing is the subclass's).

#include "Scripts/App/Layout/ScrollList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct ScrollListRow
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* label;
    bool heading;    // the row is a list's heading row (its item kind)
};

void ScrollListRow_ctor(ScrollListRow* self);
void ScrollListRow_Awake(ScrollListRow* self);
// The label's text becomes the empty string.
void ScrollListRow_Clear(ScrollListRow* self);
void ScrollListRow_Show(ScrollListRow* self);
// Through the class's slots.
void ScrollListRow_CallClear(ScrollListRow* self);
void ScrollListRow_CallShow(ScrollListRow* self);
}

KAVRIN_DECLARE_CLASS(App_ScrollListRow);
