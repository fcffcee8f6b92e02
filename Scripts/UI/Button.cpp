// ZolvaEngine.UI.Button: a selectable that raises its click event on a left click or a submit. A
// submit shows the pressed look at once and a coroutine returns the button to its current state
// after the colour block's fade duration.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Both input paths meet in Button_Press, which tests that the button is active and interactable
// and then invokes m_OnClick. A pointer click stops there, while a submit has no release to end
// the pressed look, so it also starts a ButtonFinishSubmitRoutine. That routine is a hand-written
// state machine: the scheduler calls MoveNext until it returns false, and step records how far it
// has come. The registrations at the end expose the functions to the script runtime under their
// script names.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button_FinishSubmitRoutine);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The return from the pressed look after a submit, stepped once a frame by the coroutine scheduler.
struct ButtonFinishSubmitRoutine
{
    kavrin::Object header;
    // The button whose colours give the wait and whose state is restored. Button_OnFinishSubmit
    // sets it before the first step.
    Button* button;
    float fadeTime;
    float elapsedTime;
    int32_t step;   // 0 not started, 1 waiting, 2 finished or disposed
};

// Returns true while there is still time to wait. With a fade of 0.1 and frames of 0.04, three
// calls raise elapsedTime to 0.04, 0.08 and 0.12 and return true, and the fourth makes the
// transition. A fade of zero makes the transition in the first call.
bool ButtonFinishSubmitRoutine_MoveNext(ButtonFinishSubmitRoutine* self)
{
    if (self->step == 0)
    {
        // Read at the first step and then kept, so a change to the colour block during the wait
        // does not alter this run.
        self->fadeTime = self->button->base.m_Colors.m_FadeDuration;
        self->elapsedTime = 0.0f;
        self->step = 1;
    }
    if (self->step != 1)
        return false;
    if (self->elapsedTime < self->fadeTime)
    {
        self->elapsedTime += UISelectableUnscaledDeltaTime();
        return true;
    }
    // Marked finished before the transition runs, so a further call cannot make the transition
    // twice.
    self->step = 2;
    // The state is read now, not at the submit, so a selection or hover change made during the
    // wait is what the button returns to.
    Selectable_DoStateTransition_Virtual(&self->button->base, self->button->base.m_CurrentSelectionState, false);
    return false;
}

kavrin::Object* ButtonFinishSubmitRoutine_get_Current(ButtonFinishSubmitRoutine*) { return nullptr; }

void ButtonFinishSubmitRoutine_Reset(ButtonFinishSubmitRoutine*)
{
    kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NotSupportedException", "Specified method is not supported."));
}

// Stopping the routine early ends it without the final transition.
void ButtonFinishSubmitRoutine_Dispose(ButtonFinishSubmitRoutine* self) { self->step = 2; }

void ButtonClickedEvent_ctor(ButtonClickedEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

void Button_ctor(Button* self)
{
    // The event exists before the Selectable constructor runs, so the base never sees a button
    // without one.
    self->m_OnClick = reinterpret_cast<ButtonClickedEvent*>(kavrin_object_new(ZolvaEngine_UI_Button_ButtonClickedEvent));
    ButtonClickedEvent_ctor(self->m_OnClick);
    Selectable_ctor(&self->base);
}

ButtonClickedEvent* Button_get_onClick(Button* self) { return self->m_OnClick; }
void Button_set_onClick(Button* self, ButtonClickedEvent* value) { self->m_OnClick = value; }

void Button_OnPointerClick(Button* self, EventSystems::PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != EventSystems::InputButton::Left)
        return;
    Button_Press(self);
}

// Only creates the routine; nothing runs until MoveNext is called. step is not written here, so
// the routine relies on a new object starting zeroed.
kavrin::IEnumerator* Button_OnFinishSubmit(Button* self)
{
    auto* routine = reinterpret_cast<ButtonFinishSubmitRoutine*>(kavrin_object_new(ZolvaEngine_UI_Button_FinishSubmitRoutine));
    routine->button = self;
    return reinterpret_cast<kavrin::IEnumerator*>(routine);
}

void Button_OnSubmit(Button* self, EventSystems::BaseEventData*)
{
    // Listeners run before the pressed look is shown, which is why the state has to be tested
    // again afterwards, although Button_Press has already tested it.
    Button_Press(self);
    // A listener may have disabled the button: then neither the pressed look nor the return runs.
    if (!EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base) || !Selectable_IsInteractable_Virtual(&self->base))
        return;
    // The pressed look must come before the coroutine starts: with a zero fade the routine's first
    // step already makes the return transition, and the reverse order would leave the button
    // looking pressed.
    Selectable_DoStateTransition_Virtual(&self->base, SelectionState::Pressed, false);
    MonoBehaviour_StartCoroutine(&self->base.base.base, Button_OnFinishSubmit(self));
}
}

void Button_Press(Button* self)
{
    if (!EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base) || !Selectable_IsInteractable_Virtual(&self->base))
        return;
    UISelectableAddMarker("Button.onClick", reinterpret_cast<Object*>(self));
    // Looked up once and kept. The lookup is on the base event class, and the virtual call picks
    // the implementation from the event object's own class.
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin::CallVirtual<void>(invoke, self->m_OnClick);
}
}
}

using namespace ZolvaEngine::UI;

// Registers only the constructor, as Invoke is found on the ZolvaEvent base.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Button_ButtonClickedEvent, ButtonClickedEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Button/ButtonClickedEvent : ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_METHOD(ButtonClickedEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Button_FinishSubmitRoutine, ButtonFinishSubmitRoutine, ZolvaEngine::kUIAssembly,
                   "private sealed class ZolvaEngine.UI.Button/FinishSubmitRoutine : System.Object, System.Collections.IEnumerator, System.IDisposable")
    KAVRIN_FIELD(button, "private")
    KAVRIN_FIELD(fadeTime, "private")
    KAVRIN_FIELD(elapsedTime, "private")
    KAVRIN_FIELD(step, "private")
    KAVRIN_METHOD(ButtonFinishSubmitRoutine_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(ButtonFinishSubmitRoutine_get_Current, "public get_Current()")
    KAVRIN_METHOD(ButtonFinishSubmitRoutine_Reset, "public Reset()")
    KAVRIN_METHOD(ButtonFinishSubmitRoutine_Dispose, "public Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Button, Button, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Button\")] public class ZolvaEngine.UI.Button : ZolvaEngine.UI.Selectable, "
                   "ZolvaEngine.EventSystems.IPointerClickHandler, ZolvaEngine.EventSystems.ISubmitHandler")
    KAVRIN_FIELD(m_OnClick, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"onClick\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(Button_ctor, "protected .ctor()")
    KAVRIN_METHOD(Button_get_onClick, "public get_onClick()")
    KAVRIN_METHOD(Button_set_onClick, "public set_onClick(value)")
    KAVRIN_METHOD(Button_Press, "private Press()")
    KAVRIN_METHOD(Button_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(Button_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(Button_OnFinishSubmit, "private OnFinishSubmit()")
KAVRIN_END_CLASS()
