// App.ScreenEvents: the events hub of a screen.

#include "Scripts/App/Screens/ScreenEvents.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Lets other code react to the stages of a screen's transition. Notify turns a stage into a
// virtual call on the hub; the base version of that method calls Raise, which invokes the event of
// every entry with the matching type. Entries come from the serialized list or from AddEntry, and
// AddListener attaches only to entries that already exist, so an entry must be there before its
// listeners.
bool ScreenEventsAlive(ScreenEvents* hub) { return hub != nullptr && ZolvaEngine::Object_op_Implicit(&hub->base.base.base.base); }
}

// Creates the event and runs its constructor through the runtime, so a new entry can take
// listeners at once. The type is not set here; ScreenEventEntry_New does that afterwards.
void ScreenEventEntry_ctor(ScreenEventEntry* self)
{
    self->event = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
    kavrin_runtime_invoke(ctor, self->event, nullptr, nullptr);
}

ScreenEventEntry* ScreenEventEntry_New(ScreenEventType type)
{
    auto* entry = reinterpret_cast<ScreenEventEntry*>(kavrin_object_new(App_ScreenEventEntry));
    ScreenEventEntry_ctor(entry);
    entry->type = static_cast<int32_t>(type);
    return entry;
}

// Entries are invoked in list order, and several entries of the same type each get their turn. A
// hub without a list has nothing to raise.
void ScreenEvents_Raise(ScreenEvents* self, int32_t type)
{
    if (self->entries == nullptr)
        return;
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    // A listener may add entries: those wait for the next raise.
    const int32_t count = kavrin::list_detail::GetCount(self->entries);
    // The fixed count keeps entries added by a listener out of this pass, and the live count stops
    // the loop if a listener shortens the list. With 3 entries, adding a fourth still ends the
    // pass after index 2, while clearing the list in the first call ends it right there.
    for (int32_t i = 0; i < count && i < kavrin::list_detail::GetCount(self->entries); ++i)
    {
        ScreenEventEntry* entry = kavrin::list_detail::GetItem(self->entries, i);
        // A null entry, or one without an event, is passed over and does not stop the rest.
        if (entry != nullptr && entry->type == type && entry->event != nullptr)
            kavrin_runtime_invoke(invoke, entry->event, nullptr, nullptr);
    }
}

// Attaches to every entry of the type, so with two such entries the listener runs twice per raise.
// With no matching entry nothing is attached and nothing is reported.
void ScreenEvents_AddListener(ScreenEvents* self, int32_t type, ZolvaEngine::Events::EventCallback* listener)
{
    if (self->entries == nullptr)
        return;
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->entries); ++i)
    {
        ScreenEventEntry* entry = kavrin::list_detail::GetItem(self->entries, i);
        if (entry != nullptr && entry->type == type && entry->event != nullptr)
        {
            void* args[] = {listener};
            kavrin_runtime_invoke(add, entry->event, args, nullptr);
        }
    }
}

// Creates the list on first use and always appends, even if the type already has an entry. The
// returned entry is the one now in the list, so listeners can be put on its event directly.
ScreenEventEntry* ScreenEvents_AddEntry(ScreenEvents* self, ScreenEventType type)
{
    if (self->entries == nullptr)
        self->entries = reinterpret_cast<kavrin::List<ScreenEventEntry*>*>(kavrin_object_new(List_AppScreenEventEntry));
    ScreenEventEntry* entry = ScreenEventEntry_New(type);
    kavrin::list_detail::Add(self->entries, entry);
    return entry;
}

// These six are the base versions behind the virtual slots. An override that does not call its
// base version keeps the entries' events from being raised for that stage.
void ScreenEvents_OnTransitionStart(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::TransitionStart)); }
void ScreenEvents_OnShowStart(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::ShowStart)); }
void ScreenEvents_OnHideStart(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::HideStart)); }
void ScreenEvents_OnShowEnd(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::ShowEnd)); }
void ScreenEvents_OnHideEnd(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::HideEnd)); }
void ScreenEvents_OnTransitionEnd(ScreenEvents* self) { ScreenEvents_Raise(self, int32_t(ScreenEventType::TransitionEnd)); }

// The way to announce a stage from outside: a null or destroyed hub is ignored, so a screen
// without one needs no test of its own.
void ScreenEvents_Notify(ScreenEvents* hub, ScreenEventType type)
{
    if (!ScreenEventsAlive(hub))
        return;
    // The method is chosen by name because the enum's order differs from that of the virtual
    // slots: HideStart is 1, but OnShowStart is registered second.
    const char* name = "OnTransitionStart";
    switch (type)
    {
    case ScreenEventType::TransitionStart: name = "OnTransitionStart"; break;
    case ScreenEventType::HideStart: name = "OnHideStart"; break;
    case ScreenEventType::HideEnd: name = "OnHideEnd"; break;
    case ScreenEventType::ShowStart: name = "OnShowStart"; break;
    case ScreenEventType::ShowEnd: name = "OnShowEnd"; break;
    case ScreenEventType::TransitionEnd: name = "OnTransitionEnd"; break;
    }
    // Looked up on each call, not kept in a static as in Raise, because the name varies. The
    // virtual call makes a derived hub's override run.
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_ScreenEvents, name, 0), hub);
}
}

using namespace App;

// The list class AddEntry creates when a hub has no entries yet; its element type must match the
// entries field below.
KAVRIN_LIST_INSTANCE(List_AppScreenEventEntry, App::ScreenEventEntry*, "App.ScreenEventEntry", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_ScreenEventType, ScreenEventType, kAppScriptAssembly, "public enum App.ScreenEventType : int")
    KAVRIN_ENUM_VALUE(TransitionStart, 0)
    KAVRIN_ENUM_VALUE(HideStart, 1)
    KAVRIN_ENUM_VALUE(HideEnd, 2)
    KAVRIN_ENUM_VALUE(ShowStart, 3)
    KAVRIN_ENUM_VALUE(ShowEnd, 4)
    KAVRIN_ENUM_VALUE(TransitionEnd, 5)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ScreenEventEntry, ScreenEventEntry, kAppScriptAssembly, "[System.Serializable] public class App.ScreenEventEntry")
    KAVRIN_FIELD(type, "public")
    KAVRIN_FIELD(event, "public ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_METHOD(ScreenEventEntry_ctor, "public .ctor()")
KAVRIN_END_CLASS()

// The six notifications take the first virtual slots, in this order.
KAVRIN_BEGIN_CLASS(App_ScreenEvents, ScreenEvents, kAppScriptAssembly, "public class App.ScreenEvents : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(entries, "[ZolvaEngine.SerializeField] private System.Collections.Generic.List`1<App.ScreenEventEntry>")
    KAVRIN_METHOD(ScreenEvents_OnTransitionStart, "public virtual OnTransitionStart()")
    KAVRIN_METHOD(ScreenEvents_OnShowStart, "public virtual OnShowStart()")
    KAVRIN_METHOD(ScreenEvents_OnHideStart, "public virtual OnHideStart()")
    KAVRIN_METHOD(ScreenEvents_OnShowEnd, "public virtual OnShowEnd()")
    KAVRIN_METHOD(ScreenEvents_OnHideEnd, "public virtual OnHideEnd()")
    KAVRIN_METHOD(ScreenEvents_OnTransitionEnd, "public virtual OnTransitionEnd()")
    KAVRIN_METHOD(ScreenEvents_Raise, "public Raise(type)")
    KAVRIN_METHOD(ScreenEvents_AddListener, "public AddListener(type, listener)")
KAVRIN_END_CLASS()
