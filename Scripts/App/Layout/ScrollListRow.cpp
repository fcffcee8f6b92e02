// App.ScrollListRow: the recycling lists' row base.

#include "Scripts/App/Layout/ScrollListRow.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// An entry's row unless the row was made as a heading's: the list exchanges a row whose kind is
// not its item's.
bool ScrollListRowKind(ScrollListRow* self) { return self->heading; }
}

// A new row has no label and `heading` false, so ScrollListRowKind reports it as an entry row
// until the field is set.
void ScrollListRow_ctor(ScrollListRow* self)
{
    self->label = nullptr;
    self->heading = false;
}
void ScrollListRow_Awake(ScrollListRow*) {}

void ScrollListRow_Clear(ScrollListRow* self)
{
    // The engine's own inequality is used instead of a pointer test, so a label that was destroyed
    // counts as null, like one never assigned, and is left alone.
    if (ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(self->label), nullptr))
        ZolvaEngine::UI::Text_Virtual_set_text(self->label, kavrin_string_new(""));
}

void ScrollListRow_Show(ScrollListRow*) {}

// The method is looked up once by name and then called virtually, so a subclass's override of
// Clear runs instead of the one above.
void ScrollListRow_CallClear(ScrollListRow* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_ScrollListRow, "Clear", 0);
    kavrin::CallVirtual<void>(method, self);
}

void ScrollListRow_CallShow(ScrollListRow* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_ScrollListRow, "Show", 0);
    kavrin::CallVirtual<void>(method, self);
}
}

using namespace App;

// The item's Hide is bound to ScrollListRow_CallClear, not to ScrollListRow_Clear: overriding
// Clear is enough to change what hiding does. "Clear" and "Show" must stay registered under these
// names, since the two Call functions look them up.
KAVRIN_BEGIN_CLASS(App_ScrollListRow, ScrollListRow, kAppScriptAssembly, "public class App.ScrollListRow : ZolvaEngine.MonoBehaviour, App.IScrollListItem")
    KAVRIN_FIELD(label, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(heading, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(ScrollListRow_ctor, "public .ctor()")
    KAVRIN_METHOD(ScrollListRow_Awake, "protected virtual Awake()")
    KAVRIN_METHOD(ScrollListRow_Clear, "public virtual Clear()")
    KAVRIN_METHOD(ScrollListRow_Show, "public virtual Show()")
    KAVRIN_METHOD(ScrollListRowKind, "public virtual get_ItemKind()")
    KAVRIN_METHOD(ScrollListRow_CallClear, "public virtual Hide()")
KAVRIN_END_CLASS()
