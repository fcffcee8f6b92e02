// ZolvaEngine.RectOffset: four integer margins kept in a native record. The script object owns the
// record unless it was made over a source style's record, which it only borrows and never frees.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Fronts a native margins record through the pointer in m_Ptr, with the margin values read and
// written by native calls that take the script object. The two public constructors create a
// record, while the borrowed one adopts an existing record and remembers its source style. Whether
// m_SourceStyle is null is what the finaliser uses to decide ownership. Destroy frees the record,
// clears the pointer and withdraws the object from finalisation, so the record does not have to
// wait for the collector.
KAVRIN_EXTERN(RectOffset_InternalCreate, "ZolvaEngine.RectOffset::InternalCreate()", intptr_t());
KAVRIN_EXTERN(RectOffset_InternalDestroy, "ZolvaEngine.RectOffset::InternalDestroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(RectOffset_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(RectOffset_get_right, "ZolvaEngine.RectOffset::get_right()", int32_t(RectOffset*));
KAVRIN_EXTERN(RectOffset_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));
KAVRIN_EXTERN(RectOffset_get_bottom, "ZolvaEngine.RectOffset::get_bottom()", int32_t(RectOffset*));
KAVRIN_EXTERN(RectOffset_set_left, "ZolvaEngine.RectOffset::set_left(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(RectOffset_set_right, "ZolvaEngine.RectOffset::set_right(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(RectOffset_set_top, "ZolvaEngine.RectOffset::set_top(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(RectOffset_set_bottom, "ZolvaEngine.RectOffset::set_bottom(System.Int32)", void(RectOffset*, int32_t));
KAVRIN_EXTERN(RectOffset_get_horizontal, "ZolvaEngine.RectOffset::get_horizontal()", int32_t(RectOffset*));
KAVRIN_EXTERN(RectOffset_get_vertical, "ZolvaEngine.RectOffset::get_vertical()", int32_t(RectOffset*));

// Does not set m_SourceStyle, since a null there is what marks the new record as owned.
void RectOffset_ctor(RectOffset* self) { self->m_Ptr = RectOffset_InternalCreate(); }
void RectOffset_ctor_Borrowed(RectOffset* self, kavrin::Object* sourceStyle, intptr_t source)
{
    // The reference does two jobs: non-null, it keeps the finaliser from freeing the record, and
    // as an object field it ties this object to the style whose record it uses. Passing null here
    // would make the record count as owned.
    self->m_SourceStyle = sourceStyle;
    self->m_Ptr = source;
}
void RectOffset_ctor_Margins(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // The record has to exist before the setters run, because the margins live in it and not in
    // the script object.
    self->m_Ptr = RectOffset_InternalCreate();
    RectOffset_set_left(self, left);
    RectOffset_set_right(self, right);
    RectOffset_set_top(self, top);
    RectOffset_set_bottom(self, bottom);
}

void RectOffset_Destroy(RectOffset* self)
{
    // Zero means there is no record to free, so a second Destroy skips the native call.
    if (self->m_Ptr != 0)
    {
        RectOffset_InternalDestroy(self->m_Ptr);
        // Clearing the pointer is what makes a repeated call harmless; otherwise the same record
        // would be freed twice.
        self->m_Ptr = 0;
    }
    // Once the record is gone the finaliser has nothing left to do, so the collector is told to
    // skip it. This also runs when m_Ptr was already 0.
    kavrin_gc_suppress_finalize(&self->header);
}

// A borrowed record belongs to its source style, so only an owned one is freed here. The runtime's
// base finaliser does nothing, so there is no base call to keep when Destroy raises.
void RectOffset_Finalize(RectOffset* self)
{
    if (self->m_SourceStyle == nullptr)
        RectOffset_Destroy(self);
}

// FormatBoxed takes its arguments as objects, so each margin needs a box.
kavrin::Object* BoxInt(int32_t value) { return kavrin_value_box(System_Int32, &value); }

kavrin::String* RectOffset_ToString(RectOffset* self)
{
    // Every margin is fetched from the native record at the time of the call: margins 1, 2, 3 and
    // 4 print as "RectOffset (l:1 r:2 t:3 b:4)".
    return FormatBoxed("RectOffset (l:{0} r:{1} t:{2} b:{3})", {BoxInt(RectOffset_get_left(self)), BoxInt(RectOffset_get_right(self)),
                                                              BoxInt(RectOffset_get_top(self)), BoxInt(RectOffset_get_bottom(self))});
}
}

// Lets other engine code wrap a record it already has. Allocation and construction are separate
// steps here, so the constructor is called by hand on the new object before it is returned.
RectOffset* RectOffset_NewBorrowed(kavrin::Object* sourceStyle, intptr_t record)
{
    auto* offset = reinterpret_cast<RectOffset*>(kavrin_object_new(ZolvaEngine_RectOffset));
    RectOffset_ctor_Borrowed(offset, sourceStyle, record);
    return offset;
}
}

using namespace ZolvaEngine;

// The margin accessors bind straight to the native entries, with no wrapper between them and the
// script.
KAVRIN_BEGIN_CLASS(ZolvaEngine_RectOffset, RectOffset, kCoreModuleAssembly, "public class ZolvaEngine.RectOffset")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(m_SourceStyle, "private readonly")
    KAVRIN_METHOD(RectOffset_ctor, "public .ctor()")
    KAVRIN_METHOD(RectOffset_ctor_Borrowed, "internal .ctor(sourceStyle, source)")
    KAVRIN_METHOD(RectOffset_ctor_Margins, "public .ctor(left, right, top, bottom)")
    KAVRIN_METHOD(RectOffset_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(RectOffset_Destroy, "public Destroy()")
    KAVRIN_METHOD(RectOffset_ToString, "public override ToString()")
    KAVRIN_METHOD(RectOffset_InternalCreate, "private static InternalCreate()")
    KAVRIN_METHOD(RectOffset_InternalDestroy, "private static InternalDestroy(ptr)")
    KAVRIN_METHOD(RectOffset_get_left, "public get_left()")
    KAVRIN_METHOD(RectOffset_set_left, "public set_left(value)")
    KAVRIN_METHOD(RectOffset_get_right, "public get_right()")
    KAVRIN_METHOD(RectOffset_set_right, "public set_right(value)")
    KAVRIN_METHOD(RectOffset_get_top, "public get_top()")
    KAVRIN_METHOD(RectOffset_set_top, "public set_top(value)")
    KAVRIN_METHOD(RectOffset_get_bottom, "public get_bottom()")
    KAVRIN_METHOD(RectOffset_set_bottom, "public set_bottom(value)")
    KAVRIN_METHOD(RectOffset_get_horizontal, "public get_horizontal()")
    KAVRIN_METHOD(RectOffset_get_vertical, "public get_vertical()")
KAVRIN_END_CLASS()
