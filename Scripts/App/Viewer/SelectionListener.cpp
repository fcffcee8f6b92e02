// App.SelectionListener: the selection's name events, forwarded with this object's widget.

#include "Scripts/App/Viewer/SelectionListener.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Subscribes to the selection manager's name event while the component is enabled and hands each
// name to the OnSelected delegate, together with the Selectable on the same game object. OnEnable
// and OnDisable each look the event up afresh and name the same target and handler method, so the
// removal matches the listener that was added. The class tables at the end register the methods by
// name, and the handler's entry there is what the delegate is built from.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Selectable);

namespace App
{
namespace
{
bool ListenerAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Answers null without an instance, with one that fails the engine's alive test, or when its event
// was not created. Both callers then do nothing, so a listener enabled before the manager exists
// stays unsubscribed until it is enabled again.
ZolvaEngine::Events::ZolvaEvent1<kavrin::Object*>* ListenerNameEvent()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || !ListenerAlive(SingletonBehaviour_AsObject(selection)) || selection->nameEvent == nullptr)
        return nullptr;
    return &selection->nameEvent->base;
}

// Found by name and argument count, so this string and the 1 must match the HandleName entry in
// the class table below.
kavrin::Method* ListenerHandler() { return kavrin_class_get_method_from_name(App_SelectionListener, "HandleName", 1); }
}

void SelectionListener_OnEnable(SelectionListener* self)
{
    auto* event = ListenerNameEvent();
    if (event == nullptr)
        return;
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<kavrin::Object*>*>(kavrin_delegate_new(
        ZolvaEngine::Events::EventCallbackClass<kavrin::Object*>(), reinterpret_cast<kavrin::Object*>(self), ListenerHandler()));
    ZolvaEngine::Events::ZolvaEvent1_AddListener<kavrin::Object*>(event, callback);
}

void SelectionListener_OnDisable(SelectionListener* self)
{
    // Removal goes by target and method, so the delegate made in OnEnable need not be kept in a
    // field.
    if (auto* event = ListenerNameEvent())
        ZolvaEngine::Events::ZolvaEventBase_RemoveListener(&event->base, reinterpret_cast<kavrin::Object*>(self),
                                                           reinterpret_cast<intptr_t>(ListenerHandler()));
}

void SelectionListener_HandleName(SelectionListener* self, kavrin::Object* name)
{
    if (self->OnSelected == nullptr)
        return;
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self), ZolvaEngine_UI_Selectable);
    // A component that fails the alive test becomes a plain null, so the callback has one case to
    // check.
    auto* widget = ListenerAlive(found) ? reinterpret_cast<ZolvaEngine::UI::Selectable*>(found) : nullptr;
    // The name event passes its text as an object; anything else reads as no name.
    auto* text = name != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(name, System_String)) : nullptr;
    kavrin::InvokeDelegate<void>(&self->OnSelected->base, text, widget);
}

void SelectionRecord_ctor(SelectionRecord* self) { self->flag = true; }

kavrin::String* SelectionRecord_TextOf(SelectionRecord* record) { return record != nullptr ? record->text : nullptr; }
}

using namespace App;

KAVRIN_DELEGATE(App_SelectionCallback, SelectionCallback, kAppScriptAssembly, "public sealed class App.SelectionCallback",
                void(kavrin::String*, ZolvaEngine::UI::Selectable*))

KAVRIN_BEGIN_CLASS(App_SelectionListener, SelectionListener, kAppScriptAssembly, "public class App.SelectionListener : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(OnSelected, "public")
    KAVRIN_METHOD(SelectionListener_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(SelectionListener_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(SelectionListener_HandleName, "private HandleName(name)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SelectionRecord, SelectionRecord, kAppScriptAssembly, "[System.Serializable] public class App.SelectionRecord")
    KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(first, "public")
    KAVRIN_FIELD(second, "public")
    KAVRIN_FIELD(flag, "public")
    KAVRIN_METHOD(SelectionRecord_ctor, "public .ctor()")
    KAVRIN_METHOD(SelectionRecord_TextOf, "public static TextOf(record)")
KAVRIN_END_CLASS()
