// ZolvaEngine.AssetMenuAttribute: the tools' menu entry that creates an asset of a scriptable
// object class; each field is set through its own setter.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Holds three values for a menu entry and hands them back; nothing here acts on them. The empty
// constructor leaves the fields as they were before the call, and each setter then overwrites one
// field without touching the others, so they can be set in any order. The table at the end ties
// the functions and fields to the script class.
struct AssetMenuAttribute
{
    kavrin::Object header;
    kavrin::String* menuName;
    kavrin::String* fileName;
    int32_t order;
};

namespace
{
void AssetMenuAttribute_ctor(AssetMenuAttribute*) {}
// The pointer is stored as given, with no null or empty check, so a reader of menuName has to cope
// with both.
void AssetMenuAttribute_set_menuName(AssetMenuAttribute* self, kavrin::String* value) { self->menuName = value; }
void AssetMenuAttribute_set_fileName(AssetMenuAttribute* self, kavrin::String* value) { self->fileName = value; }
// Takes the full int32_t range, negatives included; nothing is clamped.
void AssetMenuAttribute_set_order(AssetMenuAttribute* self, int32_t value) { self->order = value; }
kavrin::String* AssetMenuAttribute_get_menuName(AssetMenuAttribute* self) { return self->menuName; }
kavrin::String* AssetMenuAttribute_get_fileName(AssetMenuAttribute* self) { return self->fileName; }
int32_t AssetMenuAttribute_get_order(AssetMenuAttribute* self) { return self->order; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_AssetMenuAttribute, AssetMenuAttribute, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.AssetMenuAttribute : System.Attribute")
    KAVRIN_FIELD(menuName, "private")
    KAVRIN_FIELD(fileName, "private")
    KAVRIN_FIELD(order, "private")
    KAVRIN_METHOD(AssetMenuAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(AssetMenuAttribute_get_menuName, "public get_menuName()")
    KAVRIN_METHOD(AssetMenuAttribute_set_menuName, "public set_menuName(value)")
    KAVRIN_METHOD(AssetMenuAttribute_get_fileName, "public get_fileName()")
    KAVRIN_METHOD(AssetMenuAttribute_set_fileName, "public set_fileName(value)")
    KAVRIN_METHOD(AssetMenuAttribute_get_order, "public get_order()")
    KAVRIN_METHOD(AssetMenuAttribute_set_order, "public set_order(value)")
KAVRIN_END_CLASS()
