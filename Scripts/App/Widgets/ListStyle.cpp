// App.ListStyle: the shared list style.

#include "Scripts/App/Widgets/ListStyle.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Builds a list style and gives access to the shared one. The constructor fills in the default row
// height and then runs the singleton constructor, which the static getter relies on to find an
// instance.
void ListStyle_ctor(ListStyle* self)
{
    // Set before the singleton constructor runs, so the style already has its height of 135 when
    // it becomes the shared one.
    self->rowHeight = kListStyleRowHeight;
    SingletonObject_ctor(self);
}

ListStyle* ListStyle_New()
{
    // Allocation and construction are separate steps; without the constructor call the height
    // would stay unset.
    auto* made = reinterpret_cast<ListStyle*>(kavrin_object_new(App_ListStyle));
    ListStyle_ctor(made);
    return made;
}

ListStyle* ListStyle_get_Value() { return SingletonObject_get_Instance<ListStyle>(); }
float ListStyle_get_RowHeight(ListStyle* self) { return self->rowHeight; }
void ListStyle_set_RowHeight(ListStyle* self, float value) { self->rowHeight = value; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ListStyle, ListStyle, kAppScriptAssembly, "[System.Serializable] public class App.ListStyle")
    KAVRIN_FIELD(rowHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(kindIcons, "public")
    KAVRIN_FIELD(iconColor, "public")
    KAVRIN_FIELD(scoreAccentColor, "public")
    KAVRIN_FIELD(scoreIconColor, "public")
    KAVRIN_METHOD(ListStyle_ctor, "public .ctor()")
    KAVRIN_METHOD(ListStyle_get_Value, "public static get_Value()")
    KAVRIN_METHOD(ListStyle_get_RowHeight, "public get_RowHeight()")
    KAVRIN_METHOD(ListStyle_set_RowHeight, "public set_RowHeight(value)")
KAVRIN_END_CLASS()
