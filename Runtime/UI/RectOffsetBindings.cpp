// The script natives of ZolvaEngine.RectOffset: four integer margins in a native record the script
// object points to (its IntPtr field). Create makes a zeroed record, Destroy frees it; the other
// natives read or write the record of their receiver (ArgumentNullException "_zolva_self" for a
// null receiver or a zero field).

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"

#include <cstdint>

namespace
{
// A new record starts as four zero margins because of these initialisers; InternalCreate passes no
// values.
struct RectOffsetRecord
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Returns a reference into the native record, so a setter's write is seen by the next getter on
// the same receiver with nothing to copy back.
RectOffsetRecord& RectOffsetSelf(ScriptingObjectPtr self) { return ScriptingPointerSelf<RectOffsetRecord>(self); }

// Hands out a bare address and keeps no copy of it, so the record lives until that address is
// passed to InternalDestroy. Both use the same memory label.
intptr_t RectOffset_InternalCreate() { return reinterpret_cast<intptr_t>(ZOLVA_NEW(RectOffsetRecord, kMemScriptingNativeRuntime)()); }
// Takes the address, not the receiver, so it cannot reset the script object's field: after the
// call the address must not be used or destroyed again.
void RectOffset_InternalDestroy(intptr_t ptr)
{
    // Zero means there is no record, and nothing is freed.
    if (ptr != 0)
        ZOLVA_DELETE(reinterpret_cast<RectOffsetRecord*>(ptr), kMemScriptingNativeRuntime);
}
int32_t RectOffset_get_left(ScriptingObjectPtr self) { return RectOffsetSelf(self).left; }
int32_t RectOffset_get_right(ScriptingObjectPtr self) { return RectOffsetSelf(self).right; }
int32_t RectOffset_get_top(ScriptingObjectPtr self) { return RectOffsetSelf(self).top; }
int32_t RectOffset_get_bottom(ScriptingObjectPtr self) { return RectOffsetSelf(self).bottom; }
// The setters store the value unchanged, negative margins included.
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value) { RectOffsetSelf(self).left = value; }
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value) { RectOffsetSelf(self).right = value; }
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value) { RectOffsetSelf(self).top = value; }
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value) { RectOffsetSelf(self).bottom = value; }
// Wrapping sums, as the script side's unchecked integer arithmetic would give.
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = RectOffsetSelf(self);
    // Adding as unsigned avoids signed overflow, which C++ leaves undefined: 2147483647 + 1 comes
    // back as -2147483648, while -3 + 5 still gives 2.
    return static_cast<int32_t>(static_cast<uint32_t>(record.left) + static_cast<uint32_t>(record.right));
}
int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = RectOffsetSelf(self);
    return static_cast<int32_t>(static_cast<uint32_t>(record.top) + static_cast<uint32_t>(record.bottom));
}

// These objects are constructed during static initialisation, each pairing a script method name
// with its function. The getters share one signature and so do the setters, so the compiler cannot
// notice a name paired with the wrong side.
ScriptingBindingNative s_RectOffsetCreate("ZolvaEngine.RectOffset::InternalCreate", &RectOffset_InternalCreate);
ScriptingBindingNative s_RectOffsetDestroy("ZolvaEngine.RectOffset::InternalDestroy", &RectOffset_InternalDestroy);
ScriptingBindingNative s_RectOffsetGetLeft("ZolvaEngine.RectOffset::get_left", &RectOffset_get_left);
ScriptingBindingNative s_RectOffsetGetRight("ZolvaEngine.RectOffset::get_right", &RectOffset_get_right);
ScriptingBindingNative s_RectOffsetGetTop("ZolvaEngine.RectOffset::get_top", &RectOffset_get_top);
ScriptingBindingNative s_RectOffsetGetBottom("ZolvaEngine.RectOffset::get_bottom", &RectOffset_get_bottom);
ScriptingBindingNative s_RectOffsetSetLeft("ZolvaEngine.RectOffset::set_left", &RectOffset_set_left);
ScriptingBindingNative s_RectOffsetSetRight("ZolvaEngine.RectOffset::set_right", &RectOffset_set_right);
ScriptingBindingNative s_RectOffsetSetTop("ZolvaEngine.RectOffset::set_top", &RectOffset_set_top);
ScriptingBindingNative s_RectOffsetSetBottom("ZolvaEngine.RectOffset::set_bottom", &RectOffset_set_bottom);
ScriptingBindingNative s_RectOffsetGetHorizontal("ZolvaEngine.RectOffset::get_horizontal", &RectOffset_get_horizontal);
ScriptingBindingNative s_RectOffsetGetVertical("ZolvaEngine.RectOffset::get_vertical", &RectOffset_get_vertical);
}
