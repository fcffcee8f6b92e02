// ZolvaEngine.CullingGroup: the script object of a native culling group. Native code evaluates the
// group's spheres after each culling of its camera and hands the changes to SendEvents as 8-byte
// records; Dispose frees the native group, and a group that reaches its finaliser undisposed is
// reported and freed by the native side.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/CullingGroup.h"

#include <cstddef>
#include <cstring>

namespace ZolvaEngine
{
struct StateChangedCallback
{
    kavrin::corlib::Delegate base;
};

struct CullingGroup
{
    kavrin::Object header;
    intptr_t m_Ptr;
    StateChangedCallback* m_OnStateChanged;
};
static_assert(offsetof(CullingGroup, m_Ptr) == 16, "the natives read the group pointer at byte 16");

namespace
{
constexpr uint8_t kCullingGroupVisibleFlag = 0x80;
constexpr uint8_t kCullingGroupDistanceMask = 0x7F;

KAVRIN_EXTERN(CullingGroup_DisposeInternal, "ZolvaEngine.CullingGroup::DisposeInternal()", void(CullingGroup*));
KAVRIN_EXTERN(CullingGroup_FinalizerFailure, "ZolvaEngine.CullingGroup::FinalizerFailure()", void(CullingGroup*));

// A second Dispose finds no group and does nothing (the native would refuse the zero pointer).
void CullingGroup_Dispose(CullingGroup* self)
{
    if (self->m_Ptr != 0)
        CullingGroup_DisposeInternal(self);
    self->m_Ptr = 0;
}

// The base finaliser has nothing to release, so it runs whether or not the report raised.
void CullingGroup_Finalize(CullingGroup* self)
{
    if (self->m_Ptr != 0)
        CullingGroup_FinalizerFailure(self);
}

StateChangedCallback* CullingGroup_get_onStateChanged(CullingGroup* self) { return self->m_OnStateChanged; }
void CullingGroup_set_onStateChanged(CullingGroup* self, StateChangedCallback* value) { self->m_OnStateChanged = value; }

// The handler is read anew before every record: one replaced during delivery receives the rest,
// one cleared during delivery makes the next record raise a null-reference error.
void CullingGroup_SendEvents(CullingGroup* cullingGroup, intptr_t eventsPtr, int32_t count)
{
    if (cullingGroup == nullptr)
        kavrin_raise_null_reference();
    if (cullingGroup->m_OnStateChanged == nullptr || count <= 0)
        return;
    if (eventsPtr == 0)
        kavrin_raise_argument("A culling group's events need their records.", "eventsPtr");
    const auto* records = reinterpret_cast<const CullingGroupEvent*>(eventsPtr);
    for (int32_t i = 0; i < count; ++i)
    {
        StateChangedCallback* handler = cullingGroup->m_OnStateChanged;
        if (handler == nullptr)
            kavrin_raise_null_reference();
        CullingGroupEvent record;
        std::memcpy(&record, records + i, sizeof(record));
        kavrin::InvokeDelegate<void>(&handler->base, record);
    }
}

int32_t CullingGroupEvent_get_index(CullingGroupEvent* self) { return self->m_Index; }
bool CullingGroupEvent_get_isVisible(CullingGroupEvent* self) { return (self->m_ThisState & kCullingGroupVisibleFlag) != 0; }
bool CullingGroupEvent_get_wasVisible(CullingGroupEvent* self) { return (self->m_PrevState & kCullingGroupVisibleFlag) != 0; }
bool CullingGroupEvent_get_hasBecomeVisible(CullingGroupEvent* self)
{
    return CullingGroupEvent_get_isVisible(self) && !CullingGroupEvent_get_wasVisible(self);
}
bool CullingGroupEvent_get_hasBecomeInvisible(CullingGroupEvent* self)
{
    return !CullingGroupEvent_get_isVisible(self) && CullingGroupEvent_get_wasVisible(self);
}
int32_t CullingGroupEvent_get_currentDistance(CullingGroupEvent* self) { return self->m_ThisState & kCullingGroupDistanceMask; }
int32_t CullingGroupEvent_get_previousDistance(CullingGroupEvent* self) { return self->m_PrevState & kCullingGroupDistanceMask; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_CullingGroupEvent, CullingGroupEvent, kCoreModuleAssembly, "public struct ZolvaEngine.CullingGroupEvent")
    KAVRIN_FIELD(m_Index, "private")
    KAVRIN_FIELD(m_PrevState, "private")
    KAVRIN_FIELD(m_ThisState, "private")
    KAVRIN_METHOD(CullingGroupEvent_get_index, "public get_index()")
    KAVRIN_METHOD(CullingGroupEvent_get_isVisible, "public get_isVisible()")
    KAVRIN_METHOD(CullingGroupEvent_get_wasVisible, "public get_wasVisible()")
    KAVRIN_METHOD(CullingGroupEvent_get_hasBecomeVisible, "public get_hasBecomeVisible()")
    KAVRIN_METHOD(CullingGroupEvent_get_hasBecomeInvisible, "public get_hasBecomeInvisible()")
    KAVRIN_METHOD(CullingGroupEvent_get_currentDistance, "public get_currentDistance()")
    KAVRIN_METHOD(CullingGroupEvent_get_previousDistance, "public get_previousDistance()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_CullingGroup_StateChangedCallback, StateChangedCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.CullingGroup/StateChangedCallback", void(CullingGroupEvent))

KAVRIN_BEGIN_CLASS(ZolvaEngine_CullingGroup, CullingGroup, kCoreModuleAssembly, "public class ZolvaEngine.CullingGroup")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(m_OnStateChanged, "private")
    KAVRIN_METHOD(CullingGroup_Dispose, "public Dispose()")
    KAVRIN_METHOD(CullingGroup_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(CullingGroup_get_onStateChanged, "public get_onStateChanged()")
    KAVRIN_METHOD(CullingGroup_set_onStateChanged, "public set_onStateChanged(value)")
    KAVRIN_METHOD(CullingGroup_SendEvents, "private static SendEvents(cullingGroup, eventsPtr, count)")
    KAVRIN_METHOD(CullingGroup_DisposeInternal, "private DisposeInternal()")
    KAVRIN_METHOD(CullingGroup_FinalizerFailure, "private FinalizerFailure()")
KAVRIN_END_CLASS()
