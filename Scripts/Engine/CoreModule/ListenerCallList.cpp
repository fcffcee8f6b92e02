// ZolvaEngine.Events.ListenerCallList: the calls of one event. Stored calls run before runtime
// calls, each group in insertion order; the executing list is one object, rebuilt in place only
// after a change, so a walk over it is not disturbed by additions or removals made meanwhile.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Keeps the calls of an event in two source lists and merges them into a third for running. Every
// change to a source list only raises m_NeedsRebuild; the copying waits until PrepareCalls is next
// asked, so a burst of changes costs one rebuild. The list PrepareCalls returns still belongs to
// the ListenerCallList, and its contents change at the next rebuild. New code that alters a source
// list must raise the flag too, or the change would not show in the merged list.
KAVRIN_DECLARE_CLASS(List_ListenerCallBase);

namespace ZolvaEngine
{
namespace Events
{
namespace
{
namespace list = kavrin::list_detail;

CallList* NewCallList()
{
    auto* calls = reinterpret_cast<CallList*>(kavrin_object_new(List_ListenerCallBase));
    list::Ctor(calls);
    return calls;
}

void ListenerCallList_ctor(ListenerCallList* self)
{
    // All three lists exist from here on, which is why the other methods use them without a null
    // test.
    self->m_StoredCalls = NewCallList();
    self->m_RuntimeCalls = NewCallList();
    self->m_ExecutingCalls = NewCallList();
    self->m_NeedsRebuild = true;
}

// Asks the call itself, through its own override, whether it stands for this target and method.
// The slot is looked up once and serves every subclass. The call must not be null.
bool Matches(ListenerCallBase* call, kavrin::Object* target, intptr_t method)
{
    static kavrin::Method* slot = kavrin_class_get_method_from_name(ZolvaEngine_Events_ListenerCallBase, "Matches", 2);
    return kavrin::CallVirtual<bool>(slot, call, target, method);
}
}

ListenerCallList* ListenerCallList_New()
{
    auto* self = reinterpret_cast<ListenerCallList*>(kavrin_object_new(ZolvaEngine_Events_ListenerCallList));
    ListenerCallList_ctor(self);
    return self;
}

void ListenerCallList_AddStored(ListenerCallList* self, ListenerCallBase* call)
{
    list::Add(self->m_StoredCalls, call);
    self->m_NeedsRebuild = true;
}

void ListenerCallList_AddRuntime(ListenerCallList* self, ListenerCallBase* call)
{
    list::Add(self->m_RuntimeCalls, call);
    self->m_NeedsRebuild = true;
}

// Compacts the list in place: i reads, kept writes and never runs ahead of i. Removing A from [A,
// B, A, C] moves B to slot 0 and C to slot 1, empties slots 2 and 3 and leaves a size of 2.
void ListenerCallList_RemoveRuntime(ListenerCallList* self, kavrin::Object* target, intptr_t method)
{
    // Every matching runtime call goes, however often it was added; the list keeps its order.
    CallList* calls = self->m_RuntimeCalls;
    int32_t kept = 0;
    for (int32_t i = 0; i < calls->_size; ++i)
    {
        // A null entry cannot be asked for a match, so it is kept like any call that does not
        // match.
        ListenerCallBase* call = list::Items(calls)[i];
        if (call != nullptr && Matches(call, target, method))
            continue;
        list::Items(calls)[kept++] = call;
    }
    // The vacated slots are emptied so that the backing array holds no reference to calls beyond
    // the new size.
    for (int32_t i = kept; i < calls->_size; ++i)
        list::Items(calls)[i] = nullptr;
    // The comparison needs the old size, so it comes before the size is overwritten. The version
    // moves only when something was removed.
    if (kept != calls->_size)
        ++calls->_version;
    calls->_size = kept;
    self->m_NeedsRebuild = true;
}

void ListenerCallList_ClearRuntime(ListenerCallList* self)
{
    list::Clear(self->m_RuntimeCalls);
    self->m_NeedsRebuild = true;
}

void ListenerCallList_ClearStored(ListenerCallList* self)
{
    list::Clear(self->m_StoredCalls);
    self->m_NeedsRebuild = true;
}

CallList* ListenerCallList_PrepareCalls(ListenerCallList* self)
{
    if (self->m_NeedsRebuild)
    {
        // Clearing and refilling keeps the list object the same. With stored [S] and runtime [R,
        // T] the result is [S, R, T].
        list::Clear(self->m_ExecutingCalls);
        for (int32_t i = 0; i < self->m_StoredCalls->_size; ++i)
            list::Add(self->m_ExecutingCalls, list::Items(self->m_StoredCalls)[i]);
        for (int32_t i = 0; i < self->m_RuntimeCalls->_size; ++i)
            list::Add(self->m_ExecutingCalls, list::Items(self->m_RuntimeCalls)[i]);
        // Lowered only after both copies are done: if an add raised, the next call would start
        // again from an empty list.
        self->m_NeedsRebuild = false;
    }
    return self->m_ExecutingCalls;
}
}
}

using namespace ZolvaEngine::Events;

KAVRIN_LIST_INSTANCE(List_ListenerCallBase, ListenerCallBase*, "ZolvaEngine.Events.ListenerCallBase", ZolvaEngine::kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCallList, ListenerCallList, ZolvaEngine::kCoreModuleAssembly,
                   "internal class ZolvaEngine.Events.ListenerCallList")
    KAVRIN_FIELD(m_StoredCalls, "private")
    KAVRIN_FIELD(m_RuntimeCalls, "private")
    KAVRIN_FIELD(m_ExecutingCalls, "private")
    KAVRIN_FIELD(m_NeedsRebuild, "private")
    KAVRIN_METHOD(ListenerCallList_ctor, "public .ctor()")
    KAVRIN_METHOD(ListenerCallList_AddStored, "public AddStored(call)")
    KAVRIN_METHOD(ListenerCallList_AddRuntime, "public AddRuntime(call)")
    KAVRIN_METHOD(ListenerCallList_RemoveRuntime, "public RemoveRuntime(targetObj, method)")
    KAVRIN_METHOD(ListenerCallList_ClearRuntime, "public ClearRuntime()")
    KAVRIN_METHOD(ListenerCallList_ClearStored, "public ClearStored()")
    KAVRIN_METHOD(ListenerCallList_PrepareCalls, "public PrepareCalls()")
KAVRIN_END_CLASS()
