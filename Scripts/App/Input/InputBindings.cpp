// Conditions, bindings and actions of the app's input-action manager.

#include "Scripts/App/Input/InputBindings.h"

#include <cmath>

namespace App
{
namespace
{
// Joined in WarnUncomparable with the kind's name, so the trailing space belongs to the message.
const char kBindingCompareWarning[] = "InputBinding: cannot compare inputs of kind ";
const char kBindingSeparator[] = " + ";

// Identity tags of the closures a constructor adds to an event.
void InputBindingConstructorCallback() {}
void InputActionConstructorCallback() {}

// An axis source is not among these kinds: SharesInput passes over it and ResolveSuffix leaves it
// uncompared, each asking for the one warning a binding gives.
bool BindingRecognisedKind(const InputSource& s)
{
    const std::type_index t = s.GetSourceType();
    return t == typeid(KeyInput) || t == typeid(MouseInput) || t == typeid(TouchGestureInput) || t == typeid(KeyComboInput);
}

std::string BindingKindName(const InputSource& s)
{
    // type_index::name() is implementation-defined and may be mangled, so the axis kind gets a
    // fixed readable name for the warning.
    const std::type_index t = s.GetSourceType();
    if (t == typeid(AxisInput))
        return "AxisInput";
    return t.name();
}

// The same physical input: key code, button, finger count or key group, whatever the type.
bool BindingSamePhysical(const InputSource& a, const InputSource& b)
{
    if (a.GetSourceType() != b.GetSourceType())
        return false;
    // Only the key is compared: a Down and a Held source on key 32 count as the same input here,
    // though Equals tells them apart.
    if (a.GetSourceType() == typeid(KeyInput))
        return static_cast<const KeyInput&>(a).key == static_cast<const KeyInput&>(b).key;
    if (a.GetSourceType() == typeid(MouseInput))
        return static_cast<const MouseInput&>(a).button == static_cast<const MouseInput&>(b).button;
    if (a.GetSourceType() == typeid(TouchGestureInput))
        return static_cast<const TouchGestureInput&>(a).fingerCount == static_cast<const TouchGestureInput&>(b).fingerCount;
    // Key groups go through Equals, which compares the input type too, so Down and Held over the
    // same keys differ here.
    return a.Equals(b);
}
}

// Conditions.

bool MouseMoveCondition::IsActive()
{
    // Looks at the last step alone and includes the limit: a step of exactly the threshold is
    // enough.
    return GestureDistance({position.x, position.y}, {previousPosition.x, previousPosition.y}) >= threshold;
}

void MouseMoveCondition::Update() { GestureLog(0, "MouseMoveCondition: Update is not implemented"); }

void MouseDragCondition::Update()
{
    GestureInputDevice& device = GestureInput_Device();
    // The old position must be saved before the device is read, or each step that IsActive
    // measures would be zero.
    previousPosition = position;
    position = device.MousePosition();
    if (device.GetMouseButtonUp(button))
        travel = 0;
    if (device.GetMouseButtonDown(button))
    {
        travel = 0;
        // A press starts from where the pointer is now, so the way it moved before the press adds
        // nothing to travel.
        previousPosition = position;
    }
}

// Adds the latest step to travel on each call while the button is held, so it must be asked once
// per Update; a second call counts the step twice. With a threshold of 10 and steps of 4, travel
// goes 4, 8, 12 and the third call is the first to return true.
bool MouseDragCondition::IsActive()
{
    if (GestureInput_Device().GetMouseButton(button))
    {
        travel += GestureDistance({position.x, position.y}, {previousPosition.x, previousPosition.y});
        return travel >= threshold;
    }
    travel = 0;
    previousPosition = position;
    return false;
}

// All conditions must hold; null entries are skipped and an empty group holds. The walk stops at
// the first failure, so a drag condition placed after it does not add its step to travel in that
// frame.
bool ConditionGroup::IsActive()
{
    for (const auto& condition : conditions)
        if (condition && !condition->IsActive())
            return false;
    return true;
}

void ConditionGroup::Update()
{
    for (const auto& condition : conditions)
        if (condition)
            condition->Update();
}

// Bindings.

InputBinding::InputBinding(SourceList inputs_) : inputs(std::move(inputs_)) {}
InputBinding::InputBinding(std::shared_ptr<ConditionGroup> conditions_, SourceList inputs_)
    : inputs(std::move(inputs_)), conditions(std::move(conditions_)) {}
InputBinding::InputBinding(BindingCallback onActivated, BindingCallback onDeactivated, SourceList inputs_)
    : InputBinding(std::move(onActivated), std::move(onDeactivated), nullptr, std::move(inputs_)) {}
InputBinding::InputBinding(BindingCallback onActivated, BindingCallback onDeactivated, std::shared_ptr<ConditionGroup> conditions_, SourceList inputs_)
    : inputs(std::move(inputs_)), conditions(std::move(conditions_)), m_OnActivated(std::move(onActivated)), m_OnDeactivated(std::move(onDeactivated))
{
    // The binding's address and the shared tag identify this listener, so it can be removed later
    // without comparing std::function objects, which have no equality.
    if (m_OnActivated)
        Activated.Add(this, GestureMethodKey::Of(&InputBindingConstructorCallback), m_OnActivated);
    if (m_OnDeactivated)
        Deactivated.Add(this, GestureMethodKey::Of(&InputBindingConstructorCallback), m_OnDeactivated);
}

// Steps the sources and must run before Evaluate in each frame, as their IsActive reads what this
// leaves. Conditions advance only until the binding latches, because Evaluate no longer consults
// them after that. Sources must not be null, since they are used unchecked.
void InputBinding::Update()
{
    for (const auto& input : inputs)
        input->Update();
    if (conditions && !isActive)
        conditions->Update();
}

// Asking a source can change its state and raise its events, so the loop asks every one, without
// an early exit. Take two inputs while latched: releasing one gives counts of 1 and 1, so this
// returns false but the latch stays; pressing it again returns true without a second Activated.
// Only when both are released does Deactivated follow.
bool InputBinding::Evaluate()
{
    activeCount = 0;
    releasedCount = 0;
    for (const auto& input : inputs)
    {
        if (input->IsActive())
            ++activeCount;
        else if (input->IsReleased())
            ++releasedCount;
    }
    const auto count = static_cast<int32_t>(inputs.size());
    if (activeCount == 0 && releasedCount == count && isActive)
    {
        isActive = false;
        Deactivated.Invoke(this);
        return false;
    }
    if (activeCount != count)
        return false;
    if (isActive)
        return true;
    // Conditions are asked only when all inputs are active and the latch is open; if they fail,
    // the next frame tries again.
    if (conditions && !conditions->IsActive())
        return false;
    // The latch is set before the raise, so a listener that reads isActive sees the new state.
    isActive = true;
    Activated.Invoke(this);
    return true;
}

bool InputBinding::AllInputsReleased() const
{
    for (const auto& input : inputs)
        if (!input->IsReleased())
            return false;
    return true;
}

const std::vector<GestureInfo*>& InputBinding::GetGestureInfos()
{
    // The number of inputs alone decides on a refill: after swapping a source in a list of
    // unchanged length, the pointers of the earlier list stay.
    if (m_Infos.size() != inputs.size())
    {
        m_Infos.clear();
        for (const auto& input : inputs)
            m_Infos.push_back(input->get_Info());
    }
    return m_Infos;
}

// True as soon as one physical input occurs in both bindings, whatever the position. Unrecognised
// kinds draw a warning only on this binding's side; on the other side they merely fail the type
// check.
bool InputBinding::SharesInput(const InputBinding& other) const
{
    for (const auto& a : inputs)
    {
        if (!BindingRecognisedKind(*a))
        {
            WarnUncomparable(*a);
            continue;
        }
        for (const auto& b : other.inputs)
            if (BindingSamePhysical(*a, *b))
                return true;
    }
    return false;
}

// Order does not matter: equal lengths and a match for each input make the same set, provided no
// input is repeated within a list.
bool InputBinding::SameInputs(const InputBinding* other) const
{
    if (other == nullptr || other->inputs.size() != inputs.size())
        return false;
    for (const auto& a : inputs)
    {
        bool found = false;
        for (const auto& b : other->inputs)
            if (InputSource::op_Equality(a.get(), b.get()))
            {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

// Returns the shorter binding if its inputs equal the last inputs of the longer one, else null.
// For {C} against {A, B, C} the offset is 2, so C meets index 2 and {C} is returned. At equal
// length a counts as the shorter.
InputBinding* InputBinding::ResolveSuffix(InputBinding* a, InputBinding* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    InputBinding* shorter = a->inputs.size() <= b->inputs.size() ? a : b;
    InputBinding* longer = shorter == a ? b : a;
    const size_t offset = longer->inputs.size() - shorter->inputs.size();
    for (size_t k = shorter->inputs.size(); k-- > 0;)
    {
        const InputSource& s = *shorter->inputs[k];
        const InputSource& l = *longer->inputs[k + offset];
        if (s.GetSourceType() != l.GetSourceType())
            return nullptr;
        if (!BindingRecognisedKind(s))
        {
            // An unrecognised kind is not compared further, so it does not stop the match; the
            // types are already known to agree.
            shorter->WarnUncomparable(s);
            continue;
        }
        if (!s.Equals(l))
            return nullptr;
    }
    return shorter;
}

// Compares the last sources, which must be of one type: the higher source priority wins, then the
// binding with more inputs. Two key bindings of equal priority with 2 and 1 inputs give the one
// with 2. Null means undecided, not an error.
InputBinding* InputBinding::Priority(InputBinding* a, InputBinding* b)
{
    if (a == nullptr || b == nullptr || a->inputs.empty() || b->inputs.empty())
        return nullptr;
    const InputSource& la = *a->inputs.back();
    const InputSource& lb = *b->inputs.back();
    if (la.GetSourceType() != lb.GetSourceType())
        return nullptr;
    if (la.priority != lb.priority)
        return la.priority > lb.priority ? a : b;
    if (a->inputs.size() != b->inputs.size())
        return a->inputs.size() > b->inputs.size() ? a : b;
    return nullptr;
}

void InputBinding::WarnUncomparable(const InputSource& input) const
{
    // Once per binding: the comparisons run every frame while it is active.
    if (m_WarnedUncomparable)
        return;
    m_WarnedUncomparable = true;
    GestureLog(2, kBindingCompareWarning + BindingKindName(input));
}

// Joins the sources' texts in input order, for example "Key 5 + Mouse button 0"; no inputs give an
// empty text.
std::string InputBinding::ToString() const
{
    std::string text;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (i > 0)
            text += kBindingSeparator;
        text += inputs[i]->ToString();
    }
    return text;
}

// Actions.

InputAction::InputAction(ActionHandler handler_, BindingList bindings_) : handler(std::move(handler_)), bindings(std::move(bindings_)) {}

InputAction::InputAction(ActionHandler handler_, ActionHandler onStart, ActionHandler onEnd, BindingList bindings_)
    : handler(std::move(handler_)), bindings(std::move(bindings_)), m_OnStart(std::move(onStart)), m_OnEnd(std::move(onEnd))
{
    if (m_OnStart)
        Started.Add(this, GestureMethodKey::Of(&InputActionConstructorCallback), m_OnStart);
    if (m_OnEnd)
        Ended.Add(this, GestureMethodKey::Of(&InputActionConstructorCallback), m_OnEnd);
}

// Evaluate does not call this; whoever drives the action runs it. An empty handler is allowed and
// does nothing.
void InputAction::Execute()
{
    if (handler)
        handler(this);
}

// The first binding that evaluates true wins and the later ones are not evaluated in that frame,
// so list order is precedence and their latches stay as they were.
bool InputAction::Evaluate()
{
    wasActive = isActive;
    isActive = false;
    currentBinding = nullptr;
    for (const auto& binding : bindings)
        if (binding->Evaluate())
        {
            currentBinding = binding.get();
            isActive = true;
            break;
        }
    // Only the edges of the whole action are raised: passing directly from one binding to another
    // raises neither event. When Ended runs, currentBinding is already null.
    if (wasActive && !isActive)
        Ended.Invoke(this);
    else if (!wasActive && isActive)
        Started.Invoke(this);
    return isActive;
}

void InputAction::Update()
{
    // All bindings are stepped, including those Evaluate will not reach, so their sources keep
    // following the input.
    for (const auto& binding : bindings)
        binding->Update();
}
}
