// The app's input-action manager: polling, selection and arbitration, the gesture hub's handlers
// and the default table of 36 actions; and the swipe-only manager.

#include "Scripts/App/Input/TouchGestureEvents.h"

#include <algorithm>

namespace App
{
namespace
{
// Engine key codes of the default table.
enum GestureKeyCode : int32_t
{
    // Letters, space, minus and equals carry their ASCII codes (a is 97, space is 32), so only the
    // keypad, arrow and modifier keys need codes above that range.
    kGKSpace = 32, kGKMinus = 45, kGKEquals = 61, kGKA = 97, kGKD = 100, kGKE = 101, kGKH = 104, kGKO = 111,
    kGKP = 112, kGKQ = 113, kGKR = 114, kGKS = 115, kGKT = 116, kGKV = 118, kGKW = 119, kGKX = 120, kGKY = 121,
    kGKZ = 122, kGKKeypadMinus = 269, kGKKeypadPlus = 270, kGKUpArrow = 273, kGKDownArrow = 274,
    kGKRightArrow = 275, kGKLeftArrow = 276, kGKRightShift = 303, kGKLeftShift = 304, kGKRightControl = 305,
    kGKLeftControl = 306, kGKRightAlt = 307, kGKLeftAlt = 308,
};

// Screen position of the mouse with the z component dropped, since the hub's events carry
// two-dimensional positions.
Vector2 ManagerMouse2D() { const Vector3 m = GestureInput_Device().MousePosition(); return {m.x, m.y}; }

std::shared_ptr<InputSource> GKey(InputType type, int32_t key) { return std::make_shared<KeyInput>(type, key); }
std::shared_ptr<InputSource> GCombo(InputType type, std::vector<int32_t> keys) { return std::make_shared<KeyComboInput>(type, nullptr, nullptr, std::move(keys)); }
std::shared_ptr<InputSource> GMouse(InputType type, int32_t button) { return std::make_shared<MouseInput>(type, button); }
std::shared_ptr<InputSource> GTouch(InputType type, int32_t fingers) { return std::make_shared<TouchGestureInput>(type, fingers); }
std::shared_ptr<InputBinding> GBind(SourceList inputs) { return std::make_shared<InputBinding>(std::move(inputs)); }

// Compares the reported type for equality, so a source whose class derives from the asked kind
// matches only if its GetSourceType reports that kind itself. One matching source is enough to
// mark the whole binding.
bool BindingHoldsKind(const InputBinding* binding, std::type_index kind)
{
    for (const auto& input : binding->inputs)
        if (input->GetSourceType() == kind)
            return true;
    return false;
}
}

bool TouchGestureEvents::IsMouseDown()
{
    GestureInputDevice& device = GestureInput_Device();
    for (int32_t button = 0; button < 3; ++button)
        if (device.GetMouseButton(button))
            return true;
    return false;
}

bool TouchGestureEvents::IsTouchDown() { return GestureInput_Frame().count > 0; }

Vector2 TouchGestureEvents::CurrentPointerPosition()
{
    const TouchFrame& frame = GestureInput_Frame();
    // With no touch the mouse gives the position. The test also guards the division below, which
    // would otherwise divide by zero.
    if (frame.count <= 0)
        pointerPosition = ManagerMouse2D();
    else
    {
        Vector2 sum{0, 0};
        for (int32_t i = 0; i < frame.count; ++i)
            sum = GestureAdd(sum, frame.touches[static_cast<size_t>(i)].position);
        // The average of the touch positions: touches at (0, 0) and (100, 50) give (50, 25). The
        // position therefore jumps when a finger is added or lifted, even if the others stay
        // still.
        pointerPosition = {sum.x / static_cast<float>(frame.count), sum.y / static_cast<float>(frame.count)};
    }
    return pointerPosition;
}

void TouchGestureEvents::ResetStaticsForTests()
{
    // The signals are shared by all managers, so a subscriber left over from one test would still
    // be called in the next one.
    for (GestureSignal* e : {&ShortcutZ, &ShortcutShiftZ, &ShortcutR, &ShortcutSpace, &RotateStarted, &RotateEnded, &PanStarted, &PanEnded,
                             &ShortcutH, &ShortcutV, &ShortcutO})
        e->Clear();
    Rotate.Clear();
    Pan.Clear();
    for (GesturePositionEvent* e : {&Drag, &Tap, &DoubleTap, &DragStarted, &DragEnded})
        e->Clear();
    ModifierHeld.Clear();
    ShortcutTHeld.Clear();
    ShortcutPHeld.Clear();
    ScrollZoom.Clear();
    PinchZoom.Clear();
    ZoomStep.Clear();
    GestureEvent.Clear();
    // dragDisabled becomes false here although Awake sets it to true, so drags are allowed between
    // this reset and the next Awake.
    inputDisabled = keyboardDisabled = mouseDisabled = touchDisabled = dragDisabled = invertPan = invertRotation = false;
    pointerPosition = {0, 0};
}

// Lifecycle.

void TouchGestureEvents::Awake()
{
    // With the simulation on, a finger would also be reported as a mouse, and one touch could set
    // off both the mouse rows and the touch rows of the table.
    GestureInput_Device().SetSimulateMouseWithTouches(false);
    inputDisabled = keyboardDisabled = mouseDisabled = touchDisabled = false;
    // Drags start switched off. The two drag actions ask this flag through their condition, so
    // DragStarted, Drag and DragEnded stay silent until other code clears it.
    dragDisabled = true;
    pointerPosition = {0, 0};
    // The other three lists point into objects that the actions own, so they are emptied together
    // with the table. A second Awake thus rebuilds the table instead of adding a second copy of
    // it.
    actions.clear();
    executeList.clear();
    activeBindings.clear();
    releaseList.clear();
    IsPanning = IsRotating = invertPan = invertRotation = invertScroll = false;
    rotatingNow = wasRotating = panningNow = wasPanning = false;
    panAccumulator = rotationAccumulator = {0, 0};
    InitializeBindings();
    // The per-frame lists never grow past the table's size, so steady frames allocate nothing.
    size_t bindingCount = 0;
    for (const auto& action : actions)
        bindingCount += action->bindings.size();
    // These sizes are true upper bounds: Update pushes each action at most once per frame, and
    // activeBindings and releaseList refuse duplicates. Actions added after Awake can exceed them,
    // in which case the vectors simply reallocate.
    executeList.reserve(actions.size());
    activeBindings.reserve(bindingCount);
    releaseList.reserve(bindingCount);
}

void TouchGestureEvents::Update()
{
    // Last frame's state is saved before the flags are cleared, because the start and end signals
    // below come from comparing the two frames.
    wasRotating = rotatingNow;
    wasPanning = panningNow;
    rotationAccumulator = panAccumulator = {0, 0};
    IsPanning = IsRotating = false;
    executeList.clear();
    // Every action is polled before any is selected, so the choice below sees this frame's state
    // of all bindings and not only of those earlier in the table.
    for (const auto& action : actions)
        action->Update();
    // CanExecute can take entries out of executeList again when a later action beats an earlier
    // one. The loop walks actions, not executeList, so such an erase does not disturb it, and the
    // new action is appended only after its rivals have been settled.
    for (const auto& action : actions)
        if (CanExecute(action.get()))
            executeList.push_back(action.get());
    // The index and the size read on each pass stay valid if a handler shrinks executeList, as
    // ReplaceAction does; iterators would not.
    for (size_t i = 0; i < executeList.size(); ++i)
        executeList[i]->Execute();
    // Stored only after the handlers have run, because MousePan subtracts it from the current
    // position. Moved ahead of them, it would make every pan delta zero.
    lastMousePosition = GestureInput_Device().MousePosition();
    // IsRotating and IsPanning are set by the key handlers alone. Mouse and touch rotation and
    // panning raise their events in their own handlers, and their start and end signals come from
    // the action's start and end handlers.
    rotatingNow = IsRotating;
    panningNow = IsPanning;
    if (keyboardDisabled)
        return;
    // All rotate keys held in this frame end in one event: with step s, up and right together give
    // (s, s). Left and right together cancel to x = 0 but still count as rotating, so Rotate is
    // raised with a zero delta.
    if (rotatingNow && Rotate.HasSubscribers())
    {
        rotationAccumulator = ConstrainRotation(rotationAccumulator);
        Rotate.Invoke(keyRotateAnchor, rotationAccumulator);
    }
    if (panningNow && Pan.HasSubscribers())
        Pan.Invoke(keyPanAnchor, panAccumulator);
    // A change between frames gives the signal. On the first frame of a key rotation Rotate is
    // therefore raised before RotateStarted, and RotateEnded follows on the first frame without a
    // rotate key. Panning works the same way.
    if (wasRotating && !rotatingNow)
        RotateEnded.Invoke();
    else if (!wasRotating && rotatingNow)
        RotateStarted.Invoke();
    if (wasPanning && !panningNow)
        PanEnded.Invoke();
    else if (!wasPanning && panningNow)
        PanStarted.Invoke();
}

void TouchGestureEvents::LateUpdate()
{
    // Bindings reach releaseList here or through OnBindingDeactivated. Removal waits until now so
    // that a binding let go during Update still takes part in HasConflict for the rest of that
    // frame.
    for (InputBinding* binding : activeBindings)
        if (binding->AllInputsReleased() && std::find(releaseList.begin(), releaseList.end(), binding) == releaseList.end())
            releaseList.push_back(binding);
    // Collecting and removing are separate passes because RemoveActiveBinding erases from
    // activeBindings, which the loop above is walking. A binding that arbitration has already
    // removed is simply not found.
    for (InputBinding* binding : releaseList)
        RemoveActiveBinding(binding);
    releaseList.clear();
}

// Building the table.

InputAction* TouchGestureEvents::Register(std::shared_ptr<InputAction> action)
{
    // All bindings are checked before the first one is subscribed, so a refused action leaves no
    // callbacks behind. An action with an empty binding list passes the check and is registered.
    for (const auto& binding : action->bindings)
    {
        if (!binding)
        {
            GestureLog(0, "TouchGestureEvents: an action was given a missing binding; it is not registered");
            return nullptr;
        }
    }
    for (const auto& binding : action->bindings)
    {
        // These callbacks are how a binding enters activeBindings and later leaves it.
        // ReplaceAction must undo both.
        binding->Activated.Add(this, &TouchGestureEvents::OnBindingActivated);
        binding->Deactivated.Add(this, &TouchGestureEvents::OnBindingDeactivated);
    }
    actions.push_back(action);
    // The table shares ownership, while the caller gets a plain pointer that is good only as long
    // as the action stays in the table: ReplaceAction and a new Awake both drop it.
    return action.get();
}

InputAction* TouchGestureEvents::CreateAction(ActionHandler handler, BindingList bindings)
{
    return Register(std::make_shared<InputAction>(std::move(handler), std::move(bindings)));
}

InputAction* TouchGestureEvents::CreateAction(ActionHandler handler, ActionHandler onStart, ActionHandler onEnd, BindingList bindings)
{
    return Register(std::make_shared<InputAction>(std::move(handler), std::move(onStart), std::move(onEnd), std::move(bindings)));
}

InputAction* TouchGestureEvents::CreateAction(const ActionSetter& setter, ActionHandler handler, BindingList bindings)
{
    InputAction* action = CreateAction(std::move(handler), std::move(bindings));
    // The setter runs after registration and only on success. It may also adjust the action, as
    // the swipe row does when it sets ignoreSwitches.
    if (setter && action != nullptr)
        setter(action);
    return action;
}

InputAction* TouchGestureEvents::CreateAction(const ActionSetter& setter, ActionHandler handler, ActionHandler onStart, ActionHandler onEnd, BindingList bindings)
{
    InputAction* action = CreateAction(std::move(handler), std::move(onStart), std::move(onEnd), std::move(bindings));
    if (setter && action != nullptr)
        setter(action);
    return action;
}

InputAction* TouchGestureEvents::ReplaceAction(InputAction* old, ActionHandler handler, BindingList bindings)
{
    // The old action stays alive until the frame's lists no longer name it.
    auto found = std::find_if(actions.begin(), actions.end(), [old](const std::shared_ptr<InputAction>& a) { return a.get() == old; });
    // If old is null or not in the table, nothing is taken out and the new action is just added.
    if (found != actions.end())
    {
        // Every plain pointer to the old action or its bindings has to leave the lists before the
        // table lets go of the action, or the next pass over them would read freed memory.
        for (const auto& binding : (*found)->bindings)
        {
            binding->Activated.Remove(this, &TouchGestureEvents::OnBindingActivated);
            binding->Deactivated.Remove(this, &TouchGestureEvents::OnBindingDeactivated);
            RemoveActiveBinding(binding.get());
            releaseList.erase(std::remove(releaseList.begin(), releaseList.end(), binding.get()), releaseList.end());
        }
        executeList.erase(std::remove(executeList.begin(), executeList.end(), old), executeList.end());
        // This may destroy the action, so old must not be used after this point.
        actions.erase(found);
    }
    // The replacement goes to the end of the table and does not take the old position, which
    // matters because Update selects and executes in table order.
    return CreateAction(std::move(handler), std::move(bindings));
}

InputAction* TouchGestureEvents::ReplaceAction(const ActionSetter& setter, InputAction* old, ActionHandler handler, BindingList bindings)
{
    // The setter receives the new action, so the member that named the old one can be pointed at
    // it.
    InputAction* action = ReplaceAction(old, std::move(handler), std::move(bindings));
    if (setter && action != nullptr)
        setter(action);
    return action;
}

int32_t TouchGestureEvents::CompareByLongestBinding(const InputAction* a, const InputAction* b)
{
    // A missing action sorts before a present one, and two missing ones are equal.
    if (a == nullptr && b == nullptr)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    // An action weighs as much as its longest binding. The mouse pan row has bindings of 3, 2 and
    // 2 inputs and weighs 3; a single-key row weighs 1, so the pan row comes first. An action
    // without bindings weighs 0.
    auto weight = [](const InputAction* action) {
        size_t w = 0;
        for (const auto& binding : action->bindings)
            w = std::max(w, binding->inputs.size());
        return w;
    };
    return weight(a) > weight(b) ? -1 : 1;
}

// Weights 1, 3, 1, 2 become 3, 1, 1, 2 and then 3, 2, 1, 1, with the two rows of weight 1 still in
// their old order. A swap needs both directions of the comparison to agree, which equal weights
// never do.
void TouchGestureEvents::SortActions()
{
    // The comparison never answers 0 for two present actions, so it is no strict order: a stable
    // insertion sort keeps it well defined (heavier first, equal weights keep their order).
    for (size_t i = 1; i < actions.size(); ++i)
        for (size_t j = i; j > 0 && CompareByLongestBinding(actions[j].get(), actions[j - 1].get()) < 0
                           && CompareByLongestBinding(actions[j - 1].get(), actions[j].get()) > 0;
             --j)
            std::swap(actions[j], actions[j - 1]);
}

// Selection and arbitration.

bool TouchGestureEvents::CanExecute(InputAction* action)
{
    // This switch is tested before ignoreSwitches is looked at, so it stops the swipe action too.
    if (inputDisabled)
        return false;
    if (!action->Evaluate())
        return false;
    // Read after Evaluate has succeeded, since the checks below concern the binding that applies
    // now, not the action's other bindings.
    InputBinding* binding = action->currentBinding;
    if (binding == nullptr)
        return false;
    // One source of a disabled kind blocks the whole binding: space plus left-button pan is
    // stopped by keyboardDisabled as well as by mouseDisabled. Another binding of the same action
    // may still pass on a later frame.
    if (!action->ignoreSwitches)
    {
        if (keyboardDisabled && BindingHoldsKind(binding, typeid(KeyInput)))
            return false;
        if (mouseDisabled && BindingHoldsKind(binding, typeid(MouseInput)))
            return false;
        if (touchDisabled && BindingHoldsKind(binding, typeid(TouchGestureInput)))
            return false;
    }
    // This has to stay the last check because it is not a pure question: it can remove rivals from
    // activeBindings and executeList. Asked earlier, it could let an action that is then refused
    // push out one that would have run.
    return !HasConflict(binding);
}

bool TouchGestureEvents::LosesTo(InputBinding* o, InputBinding* binding, bool clearLoser)
{
    // True means that binding, the newcomer, has lost to o. Any answer from Priority other than
    // binding counts as a loss.
    InputBinding* winner = InputBinding::Priority(o, binding);
    if (winner != binding)
        return true;
    // Only the pass over activeBindings asks for this. The pass over executeList leaves the flag
    // of the beaten binding alone and drops its action instead.
    if (clearLoser)
        o->isActive = false;
    return false;
}

bool TouchGestureEvents::HasConflict(InputBinding* binding)
{
    // First pass, against the bindings already active. The index moves on only where an entry
    // stays, because removing entry i brings the next one into the same place.
    for (size_t i = 0; i < activeBindings.size();)
    {
        InputBinding* o = activeBindings[i];
        // Bindings without a common input do not compete, and those that SameInputs reports as
        // equal may run side by side, so neither kind is arbitrated.
        if (o == binding || !o->SharesInput(*binding) || o->SameInputs(binding))
        {
            ++i;
            continue;
        }
        InputBinding* w = InputBinding::ResolveSuffix(o, binding);
        // When ResolveSuffix answers with o, it is o that gives way: it leaves the list at once
        // and the scan goes on for binding.
        if (w == o)
        {
            RemoveActiveBinding(o);
            continue;
        }
        // When the answer is binding, it prevails without a priority check only if it evaluates
        // true and o no longer does. Here o is marked inactive but keeps its place in the list.
        if (w == binding && !o->Evaluate() && binding->Evaluate())
        {
            o->isActive = false;
            ++i;
            continue;
        }
        // All remaining cases are decided by priority. On a loss the scan stops, and rivals
        // removed earlier in it stay removed.
        if (LosesTo(o, binding, true))
            return true;
        ++i;
    }
    // Second pass, against the actions already selected in this frame. It finds nothing while
    // Update is still polling, since executeList has just been cleared then.
    for (size_t j = 0; j < executeList.size(); ++j)
    {
        InputBinding* c = executeList[j]->currentBinding;
        if (c == nullptr || c == binding || !c->SharesInput(*binding) || c->SameInputs(binding))
            continue;
        InputBinding* w = InputBinding::ResolveSuffix(c, binding);
        // The same three outcomes as above: an answer of binding wins outright or goes to
        // priority, an answer of c drops c without asking priority, and anything else goes to
        // priority.
        if (w == binding)
        {
            const bool winsOutright = !c->Evaluate() && binding->Evaluate();
            if (!winsOutright && LosesTo(c, binding, false))
                return true;
        }
        else if (w != c && LosesTo(c, binding, false))
            return true;
        // Getting here means binding prevailed, so the action chosen earlier will not run in this
        // frame.
        executeList.erase(executeList.begin() + static_cast<std::ptrdiff_t>(j));
        // Steps back to meet the entry that moved into this place. At j = 0 the unsigned value
        // wraps round, and the loop's increment brings it back to 0.
        --j;
    }
    return false;
}

void TouchGestureEvents::OnBindingActivated(InputBinding* binding)
{
    // A binding that loses is not recorded as active, so it cannot block others in later checks.
    if (!HasConflict(binding))
        AddActiveBinding(binding);
}

void TouchGestureEvents::OnBindingDeactivated(InputBinding* binding)
{
    // Only queued here; LateUpdate does the removal. The search keeps the list free of duplicates,
    // on which the capacity reserved in Awake relies.
    if (std::find(releaseList.begin(), releaseList.end(), binding) == releaseList.end())
        releaseList.push_back(binding);
}

void TouchGestureEvents::AddActiveBinding(InputBinding* binding)
{
    if (std::find(activeBindings.begin(), activeBindings.end(), binding) == activeBindings.end())
        activeBindings.push_back(binding);
}

void TouchGestureEvents::RemoveActiveBinding(InputBinding* binding)
{
    auto found = std::find(activeBindings.begin(), activeBindings.end(), binding);
    if (found != activeBindings.end())
        activeBindings.erase(found);
}

// Handlers.

GestureInfo* TouchGestureEvents::FirstGesture(InputAction* action)
{
    if (action == nullptr || action->currentBinding == nullptr)
        return nullptr;
    // The list can be empty, so callers must test the result for null before reading a position.
    const auto& infos = action->currentBinding->GetGestureInfos();
    return infos.empty() ? nullptr : infos[0];
}

void TouchGestureEvents::OnShortcutZ(InputAction*) { ShortcutZ.Invoke(); }
void TouchGestureEvents::OnShortcutShiftZ(InputAction*) { ShortcutShiftZ.Invoke(); }
void TouchGestureEvents::OnShortcutR(InputAction*) { ShortcutR.Invoke(); }
void TouchGestureEvents::OnShortcutSpace(InputAction*) { ShortcutSpace.Invoke(); }
void TouchGestureEvents::OnShortcutH(InputAction*) { ShortcutH.Invoke(); }
void TouchGestureEvents::OnShortcutV(InputAction*) { ShortcutV.Invoke(); }
void TouchGestureEvents::OnShortcutO(InputAction*) { ShortcutO.Invoke(); }

// The key handlers raise nothing themselves. They add to the accumulator and set the flag, and
// Update raises one event for the sum after all handlers have run. The switch is tested again
// because an action with ignoreSwitches gets past the check in CanExecute.
void TouchGestureEvents::KeyRotateUp(InputAction*) { if (!keyboardDisabled) { rotationAccumulator.y += GetRotateStep(); IsRotating = true; } }
void TouchGestureEvents::KeyRotateDown(InputAction*) { if (!keyboardDisabled) { rotationAccumulator.y -= GetRotateStep(); IsRotating = true; } }
void TouchGestureEvents::KeyRotateLeft(InputAction*) { if (!keyboardDisabled) { rotationAccumulator.x -= GetRotateStep(); IsRotating = true; } }
void TouchGestureEvents::KeyRotateRight(InputAction*) { if (!keyboardDisabled) { rotationAccumulator.x += GetRotateStep(); IsRotating = true; } }
void TouchGestureEvents::KeyPanUp(InputAction*) { if (!keyboardDisabled) { panAccumulator.y += GetPanStep(); IsPanning = true; } }
void TouchGestureEvents::KeyPanDown(InputAction*) { if (!keyboardDisabled) { panAccumulator.y -= GetPanStep(); IsPanning = true; } }
void TouchGestureEvents::KeyPanLeft(InputAction*) { if (!keyboardDisabled) { panAccumulator.x -= GetPanStep(); IsPanning = true; } }
void TouchGestureEvents::KeyPanRight(InputAction*) { if (!keyboardDisabled) { panAccumulator.x += GetPanStep(); IsPanning = true; } }

void TouchGestureEvents::MouseRotate(InputAction*)
{
    if (mouseDisabled || !Rotate.HasSubscribers())
        return;
    const Vector2 position = ManagerMouse2D();
    Rotate.Invoke(position, ReadMouseRotation());
}

void TouchGestureEvents::MouseTap(InputAction*) { if (Tap.HasSubscribers()) Tap.Invoke(ManagerMouse2D()); }
void TouchGestureEvents::MouseDoubleTap(InputAction*) { if (DoubleTap.HasSubscribers()) DoubleTap.Invoke(ManagerMouse2D()); }

void TouchGestureEvents::MousePan(InputAction*)
{
    if (mouseDisabled || !Pan.HasSubscribers())
        return;
    const Vector3 mouse = GestureInput_Device().MousePosition();
    // The delta is taken against the position stored at the end of the last Update: from (100, 50)
    // to (130, 40) it is (30, -10), or (-30, 10) when inverted.
    const float sign = invertPan ? -1.0f : 1.0f;
    Pan.Invoke({mouse.x, mouse.y}, {(mouse.x - lastMousePosition.x) * sign, (mouse.y - lastMousePosition.y) * sign});
}

// These three are called from the held and released callbacks of the input sources themselves, not
// through an action's handler, so each reports both edges: true and then false.
void TouchGestureEvents::OnModifierHeld(bool held) { ModifierHeld.Invoke(held); }
void TouchGestureEvents::OnShortcutTHeld(bool held) { ShortcutTHeld.Invoke(held); }
void TouchGestureEvents::OnShortcutPHeld(bool held) { ShortcutPHeld.Invoke(held); }

void TouchGestureEvents::MouseScrollZoom(InputAction*)
{
    if (ScrollZoom.HasSubscribers())
        ScrollZoom.Invoke(ManagerMouse2D(), ReadScrollZoom());
}

void TouchGestureEvents::OnDrag(Vector2 position) { Drag.Invoke(position); }

void TouchGestureEvents::TouchTap(InputAction* action)
{
    if (GestureInfo* info = FirstGesture(action); info != nullptr && Tap.HasSubscribers())
        Tap.Invoke(info->position);
}

void TouchGestureEvents::TouchDoubleTap(InputAction* action)
{
    if (GestureInfo* info = FirstGesture(action); info != nullptr && DoubleTap.HasSubscribers())
        DoubleTap.Invoke(info->position);
}

void TouchGestureEvents::TouchDrag(InputAction* action)
{
    if (GestureInfo* info = FirstGesture(action); info != nullptr && Drag.HasSubscribers())
        Drag.Invoke(info->position);
}

void TouchGestureEvents::TouchRotate(InputAction* action)
{
    GestureInfo* info = FirstGesture(action);
    if (touchDisabled || info == nullptr || !Rotate.HasSubscribers())
        return;
    // A finger that moves from x = 100 to x = 110 gives 10 * dragFactor, negated when inverted.
    // The X and Y lock keys apply to touch rotation as well.
    const float factor = (invertRotation ? -1.0f : 1.0f) * GestureSettings::dragFactor;
    const Vector2 delta = ConstrainRotation({(info->position.x - info->previousPosition.x) * factor, (info->position.y - info->previousPosition.y) * factor});
    Rotate.Invoke(info->position, delta);
}

void TouchGestureEvents::TouchPan(InputAction* action)
{
    GestureInfo* info = FirstGesture(action);
    if (touchDisabled || info == nullptr || !Pan.HasSubscribers())
        return;
    // Unlike rotation, the pan delta is not scaled: it is the plain movement of the first gesture
    // since its previous position.
    const float sign = invertPan ? -1.0f : 1.0f;
    Pan.Invoke(info->position, {(info->position.x - info->previousPosition.x) * sign, (info->position.y - info->previousPosition.y) * sign});
}

void TouchGestureEvents::TouchPinchZoom(InputAction* action)
{
    // Positive while the fingers move apart: a distance of 120 after 100 gives 20 * pinchFactor,
    // and the reverse gives the same amount negative.
    if (GestureInfo* info = FirstGesture(action); info != nullptr && PinchZoom.HasSubscribers())
        PinchZoom.Invoke(info->position, (info->distance - info->previousDistance) * GestureSettings::pinchFactor);
}

void TouchGestureEvents::KeyZoomIn(InputAction*) { if (ZoomStep.HasSubscribers()) ZoomStep.Invoke(GetZoomStep()); }
void TouchGestureEvents::KeyZoomOut(InputAction*) { if (ZoomStep.HasSubscribers()) ZoomStep.Invoke(-GetZoomStep()); }

void TouchGestureEvents::OnSwipe(InputAction* action)
{
    // Subscribers receive the gesture record itself, not just a position, so they can read
    // whatever else it holds.
    if (GestureInfo* info = FirstGesture(action); info != nullptr && GestureEvent.HasSubscribers())
        GestureEvent.Invoke(info);
}

// Value hooks.

Vector2 TouchGestureEvents::ReadMouseRotation()
{
    GestureInputDevice& device = GestureInput_Device();
    const float sign = invertRotation ? -1.0f : 1.0f;
    // Inverting flips both axes. Doing it before ConstrainRotation changes nothing in the result,
    // as that method only sets components to zero.
    rotationAccumulator = {device.GetAxis(kGestureRotateAxisX) * sign, device.GetAxis(kGestureRotateAxisY) * sign};
    rotationAccumulator = ConstrainRotation(rotationAccumulator);
    return rotationAccumulator;
}

float TouchGestureEvents::ReadScrollZoom()
{
    const float value = GestureInput_Device().GetAxis(kGestureZoomAxis);
    return invertScroll ? -value : value;
}

float TouchGestureEvents::GetZoomStep() { return GestureSettings::zoomStep; }

Vector2 TouchGestureEvents::ConstrainRotation(Vector2 d)
{
    // Without an X lock action the delta passes unchanged, and the Y lock is not consulted either.
    if (LockXAction == nullptr)
        return d;
    // Each lock keeps its own axis and clears the other: (4, 3) becomes (4, 0) with X held, (0, 3)
    // with Y held and (0, 0) with both. The locks are evaluated directly, so arbitration and the
    // device switches do not affect them here.
    if (LockXAction->Evaluate())
        d.y = 0;
    if (LockYAction != nullptr && LockYAction->Evaluate())
        d.x = 0;
    return d;
}

// The default table.

void TouchGestureEvents::InitializeBindings()
{
    using T = TouchGestureEvents;
    // For rows that need no handler of their own: the locks are only evaluated by
    // ConstrainRotation, and the held rows report through callbacks on their input sources.
    const ActionHandler none;
    // The closure refers to the signal itself, which is static and so outlives the table. The
    // switch is read when the signal is due, not when the table is built, so a later change takes
    // effect.
    auto mouseOnly = [](GestureSignal& e) { return [&e](InputAction*) { if (!mouseDisabled) e.Invoke(); }; };
    auto touchOnly = [](GestureSignal& e) { return [&e](InputAction*) { if (!touchDisabled) e.Invoke(); }; };
    auto dragAllowed = [] { return !dragDisabled; };

    CreateAction([this](InputAction* a) { ShortcutZAction = a; }, Handler(&T::OnShortcutZ), {GBind({GKey(InputType::Up, kGKZ)})});
    // Shares Z with the row above, but acts on the press while plain Z acts on the release, so the
    // longer combination can already be active when plain Z is judged.
    CreateAction([this](InputAction* a) { ShortcutShiftZAction = a; }, Handler(&T::OnShortcutShiftZ),
                 {GBind({GCombo(InputType::Held, {kGKLeftShift, kGKRightShift}), GKey(InputType::Down, kGKZ)})});
    CreateAction([this](InputAction* a) { ShortcutRAction = a; }, Handler(&T::OnShortcutR), {GBind({GKey(InputType::Up, kGKR)})});
    CreateAction([this](InputAction* a) { ShortcutSpaceAction = a; }, Handler(&T::OnShortcutSpace), {GBind({GKey(InputType::Up, kGKSpace)})});
    CreateAction([this](InputAction* a) { RotateUpAction = a; }, Handler(&T::KeyRotateUp), {GBind({GKey(InputType::Held, kGKUpArrow)})});
    CreateAction([this](InputAction* a) { RotateDownAction = a; }, Handler(&T::KeyRotateDown), {GBind({GKey(InputType::Held, kGKDownArrow)})});
    CreateAction([this](InputAction* a) { RotateLeftAction = a; }, Handler(&T::KeyRotateLeft),
                 {GBind({GKey(InputType::Held, kGKLeftArrow)}), GBind({GKey(InputType::Held, kGKQ)})});
    CreateAction([this](InputAction* a) { RotateRightAction = a; }, Handler(&T::KeyRotateRight),
                 {GBind({GKey(InputType::Held, kGKRightArrow)}), GBind({GKey(InputType::Held, kGKE)})});
    CreateAction([this](InputAction* a) { LockXAction = a; }, none, {GBind({GKey(InputType::Held, kGKX)})});
    CreateAction([this](InputAction* a) { LockYAction = a; }, none, {GBind({GKey(InputType::Held, kGKY)})});
    CreateAction([this](InputAction* a) { PanUpAction = a; }, Handler(&T::KeyPanUp), {GBind({GKey(InputType::Held, kGKW)})});
    CreateAction([this](InputAction* a) { PanDownAction = a; }, Handler(&T::KeyPanDown), {GBind({GKey(InputType::Held, kGKS)})});
    CreateAction([this](InputAction* a) { PanLeftAction = a; }, Handler(&T::KeyPanLeft), {GBind({GKey(InputType::Held, kGKA)})});
    CreateAction([this](InputAction* a) { PanRightAction = a; }, Handler(&T::KeyPanRight), {GBind({GKey(InputType::Held, kGKD)})});
    // Any of the three bindings pans. The order of inputs in the first one matters: its last two
    // are exactly those of the rotate row below, which is the overlap that HasConflict has to
    // settle when space is held.
    CreateAction([this](InputAction* a) { MousePanAction = a; }, Handler(&T::MousePan), mouseOnly(PanStarted), mouseOnly(PanEnded),
                 {GBind({GKey(InputType::Held, kGKSpace), GMouse(InputType::Held, 0), GMouse(InputType::Move, 0)}),
                  GBind({GMouse(InputType::Held, 1), GMouse(InputType::Move, 1)}),
                  GBind({GMouse(InputType::Held, 2), GMouse(InputType::Move, 2)})});
    // The condition must hold in addition to the inputs. It carries the drag threshold for button
    // 0, the same button that the tap and double-tap rows use.
    CreateAction([this](InputAction* a) { MouseRotateAction = a; }, Handler(&T::MouseRotate), mouseOnly(RotateStarted), mouseOnly(RotateEnded),
                 {std::make_shared<InputBinding>(std::make_shared<ConditionGroup>(std::vector<std::shared_ptr<InputCondition>>{
                                                     std::make_shared<MouseDragCondition>(GestureSettings::dragThreshold, 0)}),
                                                 SourceList{GMouse(InputType::Held, 0), GMouse(InputType::Move, 0)})});
    CreateAction([this](InputAction* a) { MouseTapAction = a; }, Handler(&T::MouseTap), {GBind({GMouse(InputType::Up, 0)})});
    CreateAction([this](InputAction* a) { MouseDoubleTapAction = a; }, Handler(&T::MouseDoubleTap), {GBind({GMouse(InputType::DoubleClick, 0)})});
    CreateAction([this](InputAction* a) { ModifierAction = a; }, none,
                 {GBind({std::make_shared<KeyComboInput>(InputType::Held, [this](InputSource*) { OnModifierHeld(true); },
                                                         [this](InputSource*) { OnModifierHeld(false); },
                                                         std::vector<int32_t>{kGKLeftControl, kGKRightControl, kGKLeftAlt, kGKRightAlt})})});
    CreateAction([this](InputAction* a) { ShortcutTAction = a; }, none,
                 {GBind({std::make_shared<KeyInput>(InputType::Held, kGKT, [this](InputSource*) { OnShortcutTHeld(true); },
                                                    [this](InputSource*) { OnShortcutTHeld(false); })})});
    CreateAction([this](InputAction* a) { ShortcutPAction = a; }, none,
                 {GBind({std::make_shared<KeyInput>(InputType::Held, kGKP, [this](InputSource*) { OnShortcutPHeld(true); },
                                                    [this](InputSource*) { OnShortcutPHeld(false); })})});
    CreateAction([this](InputAction* a) { ScrollZoomAction = a; }, Handler(&T::MouseScrollZoom), {GBind({std::make_shared<AxisInput>(kGestureZoomAxis)})});
    // Uses the same two inputs as the rotate row, so it is set apart by its condition and not by
    // its inputs. The start and end callbacks sit on the binding here, not on the action.
    CreateAction([this](InputAction* a) { MouseDragAction = a; }, [this](InputAction*) { OnDrag(ManagerMouse2D()); },
                 {std::make_shared<InputBinding>([](InputBinding*) { DragStarted.Invoke(ManagerMouse2D()); },
                                                 [](InputBinding*) { DragEnded.Invoke(ManagerMouse2D()); },
                                                 std::make_shared<ConditionGroup>(std::vector<std::shared_ptr<InputCondition>>{std::make_shared<CallbackCondition>(dragAllowed)}),
                                                 SourceList{GMouse(InputType::Held, 0), GMouse(InputType::Move, 0)})});
    CreateAction([this](InputAction* a) { TouchTapAction = a; }, Handler(&T::TouchTap), {GBind({GTouch(InputType::Tap, 1)})});
    CreateAction([this](InputAction* a) { TouchDoubleTapAction = a; }, Handler(&T::TouchDoubleTap), {GBind({GTouch(InputType::DoubleTap, 1)})});
    // Raises the same signal as the space key, so subscribers cannot tell the two apart.
    CreateAction([this](InputAction* a) { TwoFingerTapAction = a; }, Handler(&T::OnShortcutSpace), {GBind({GTouch(InputType::Tap, 2)})});
    CreateAction([this](InputAction* a) { TouchRotateAction = a; }, Handler(&T::TouchRotate), touchOnly(RotateStarted), touchOnly(RotateEnded),
                 {GBind({GTouch(InputType::Drag, 1)})});
    CreateAction([this](InputAction* a) { TouchPanAction = a; }, Handler(&T::TouchPan), touchOnly(PanStarted), touchOnly(PanEnded),
                 {GBind({GTouch(InputType::Drag, 2)}), GBind({GTouch(InputType::Drag, 3)})});
    CreateAction([this](InputAction* a) { PinchZoomAction = a; }, Handler(&T::TouchPinchZoom), {GBind({GTouch(InputType::Pinch, 2)})});
    // Falls back to (0, 0) when the binding has no gesture at that moment, so that the start and
    // end callbacks never index an empty list.
    auto firstPosition = [](InputBinding* b) { const auto& infos = b->GetGestureInfos(); return infos.empty() ? Vector2{0, 0} : infos[0]->position; };
    // The touch counterpart of the mouse drag row: same input as one-finger rotation, and also
    // gated by dragDisabled.
    CreateAction([this](InputAction* a) { TouchDragAction = a; }, Handler(&T::TouchDrag),
                 {std::make_shared<InputBinding>([firstPosition](InputBinding* b) { DragStarted.Invoke(firstPosition(b)); },
                                                 [firstPosition](InputBinding* b) { DragEnded.Invoke(firstPosition(b)); },
                                                 std::make_shared<ConditionGroup>(std::vector<std::shared_ptr<InputCondition>>{std::make_shared<CallbackCondition>(dragAllowed)}),
                                                 SourceList{GTouch(InputType::Drag, 1)})});
    CreateAction([this](InputAction* a) { ZoomInAction = a; }, Handler(&T::KeyZoomIn), {GBind({GCombo(InputType::Held, {kGKEquals, kGKKeypadPlus})})});
    CreateAction([this](InputAction* a) { ZoomOutAction = a; }, Handler(&T::KeyZoomOut), {GBind({GCombo(InputType::Held, {kGKMinus, kGKKeypadMinus})})});
    CreateAction([this](InputAction* a) { ShortcutHAction = a; }, Handler(&T::OnShortcutH), {GBind({GKey(InputType::Up, kGKH)})});
    CreateAction([this](InputAction* a) { ShortcutVAction = a; }, Handler(&T::OnShortcutV), {GBind({GKey(InputType::Up, kGKV)})});
    CreateAction([this](InputAction* a) { ShortcutOAction = a; }, Handler(&T::OnShortcutO), {GBind({GKey(InputType::Up, kGKO)})});
    // Ignoring the switches lets swipes through while mouse or touch is disabled, for example when
    // the rest of the input is held back. Only inputDisabled stops them.
    CreateAction([this](InputAction* a) { SwipeAction = a; a->set_ignoreSwitches(true); }, Handler(&T::OnSwipe),
                 {GBind({GTouch(InputType::Swipe, 1)}), GBind({GMouse(InputType::Swipe, 0)})});
}

void SwipeInputManager::SetSwipeAction(InputAction* action)
{
    // CreateAction calls its setter only with a registered action; the null test is for callers
    // that pass null to clear the member.
    SwipeAction = action;
    if (action != nullptr)
        action->set_ignoreSwitches(true);
}

void SwipeInputManager::InitializeBindings()
{
    // Builds this one row without calling the base method, so none of the default table is
    // registered. Polling, selection and release work on it unchanged, and a swipe by finger or by
    // left mouse button reaches the same handler.
    CreateAction([this](InputAction* a) { SetSwipeAction(a); }, Handler(&TouchGestureEvents::OnSwipe),
                 {GBind({GTouch(InputType::Swipe, 1)}), GBind({GMouse(InputType::Swipe, 0)})});
}
}
