// App.PositionVector: an int per catalogue list.

#include "Scripts/App/Catalog/CatalogRecord.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// The values of App.CatalogList, counted from the enumeration's literal fields.
int32_t PositionVectorListCount()
{
    // Without the loaded image or the enumeration the count is 0, so a vector made without a size
    // is empty and any index into it raises.
    kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
    kavrin::Class* lists = image ? kavrin_class_from_name(image, "App", "CatalogList") : nullptr;
    if (lists == nullptr)
        return 0;
    int32_t count = 0;
    void* iterator = nullptr;
    for (kavrin::Field* field = kavrin_class_get_fields(lists, &iterator); field != nullptr; field = kavrin_class_get_fields(lists, &iterator))
    {
        int64_t literal = 0;
        // A field without a literal value, such as the one that stores an enumeration's value, is
        // passed over.
        if (kavrin_field_get_literal_value(field, &literal))
            ++count;
    }
    return count;
}

// The sign is checked before the cast to an unsigned length, where -1 would become a huge number.
// Zero is accepted and gives an empty array.
void PositionVector_ctorSized(PositionVector* self, int32_t size)
{
    if (size < 0)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "ArgumentOutOfRangeException",
                                                              "The size of a position vector cannot be negative."));
    self->values = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, static_cast<uintptr_t>(size)));
}

void PositionVector_ctor(PositionVector* self) { PositionVector_ctorSized(self, PositionVectorListCount()); }

// Both accessors come through here before they touch the array. With a length of 3, index 2 passes
// and 3 raises; a negative index is caught by the first test, so the cast in the second is made
// only on values it leaves unchanged.
void PositionVectorCheck(PositionVector* self, int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= self->values->length)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "IndexOutOfRangeException",
                                                              "Index was outside the bounds of the array."));
}
}

// Making the object does not run a constructor, so the call that follows is what gives it its
// array. Both factories keep this order.
PositionVector* PositionVector_New()
{
    auto* made = reinterpret_cast<PositionVector*>(kavrin_object_new(App_PositionVector));
    PositionVector_ctor(made);
    return made;
}

PositionVector* PositionVector_NewSized(int32_t size)
{
    auto* made = reinterpret_cast<PositionVector*>(kavrin_object_new(App_PositionVector));
    PositionVector_ctorSized(made, size);
    return made;
}

int32_t PositionVector_get_Item(PositionVector* self, int32_t index)
{
    PositionVectorCheck(self, index);
    return (*self->values)[static_cast<uint32_t>(index)];
}

void PositionVector_set_Item(PositionVector* self, int32_t index, int32_t value)
{
    PositionVectorCheck(self, index);
    (*self->values)[static_cast<uint32_t>(index)] = value;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PositionVector, PositionVector, kAppScriptAssembly, "public class App.PositionVector")
    KAVRIN_FIELD(values, "public int[]")
    KAVRIN_METHOD(PositionVector_ctor, "public .ctor()")
    KAVRIN_METHOD(PositionVector_ctorSized, "public .ctor(size)")
    KAVRIN_METHOD(PositionVector_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(PositionVector_set_Item, "public set_Item(index, value)")
KAVRIN_END_CLASS()
