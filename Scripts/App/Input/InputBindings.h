/*
 * Turns the state of input sources into actions, in two passes per frame. Update goes down from
 * action to bindings to sources and conditions, letting them take in the new input; Evaluate then
 * follows the same path and collects the answers. A binding reports through Activated and
 * Deactivated when its latch changes, and an action through Started and Ended when its active
 * state changes. Evaluate has effects of its own, so it belongs after Update and once per frame.
 * Sources, conditions and bindings are held by shared pointers, while the current binding is a
 * plain pointer into the action's list.
 */
#pragma once

// Bindings and actions of the app's input-action manager. A binding is a combination of sources
// that must all be active at once (optionally guarded by conditions) and latches until every
// source is released; an action is a handler with alternative bindings.

#include "Scripts/App/Input/InputSources.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace App
{
// A guard that a binding consults before it latches. IsActive may change state, as the drag
// condition's does, so it is no free query.
class InputCondition
{
public:
    virtual ~InputCondition() = default;
    virtual bool IsActive() = 0;
    virtual std::type_index GetSourceType() const = 0;
    virtual void Update() = 0;
};

class CallbackCondition : public InputCondition
{
public:
    explicit CallbackCondition(std::function<bool()> callback_) : callback(std::move(callback_)) {}
    // Without a callback the condition fails, which keeps its binding from activating.
    bool IsActive() override { return callback ? callback() : false; }
    std::type_index GetSourceType() const override { return typeid(CallbackCondition); }
    void Update() override {}

    std::function<bool()> callback;
};

class MouseMoveCondition : public InputCondition
{
public:
    explicit MouseMoveCondition(float threshold_) : threshold(threshold_) {}
    bool IsActive() override;
    std::type_index GetSourceType() const override { return typeid(MouseMoveCondition); }
    // Used only through MouseDragCondition: the base step is not implemented and logs an error.
    void Update() override;

    float threshold;
    Vector3 previousPosition{0, 0, 0};
    Vector3 position{0, 0, 0};
};

// Holds once the pointer has moved far enough with the button down, measured along its path.
class MouseDragCondition : public MouseMoveCondition
{
public:
    MouseDragCondition(float threshold_, int32_t button_) : MouseMoveCondition(threshold_), button(button_) {}
    bool IsActive() override;
    std::type_index GetSourceType() const override { return typeid(MouseDragCondition); }
    void Update() override;

    int32_t button;
    // Length of the path since the press, not the distance from it: 5 right and 5 back left make
    // 10.
    float travel = 0;
};

class ConditionGroup
{
public:
    explicit ConditionGroup(std::vector<std::shared_ptr<InputCondition>> conditions_) : conditions(std::move(conditions_)) {}
    bool IsActive();
    void Update();
    const std::vector<std::shared_ptr<InputCondition>>& get_conditions() const { return conditions; }
    void set_conditions(std::vector<std::shared_ptr<InputCondition>> value) { conditions = std::move(value); }

    std::vector<std::shared_ptr<InputCondition>> conditions;
};

class InputBinding;
class InputAction;
using BindingEventHandler = MulticastEvent<InputBinding*>;
using ActionEvent = MulticastEvent<InputAction*>;
using ActionHandler = std::function<void(InputAction*)>;
using BindingCallback = std::function<void(InputBinding*)>;
using SourceList = std::vector<std::shared_ptr<InputSource>>;

// The events hold std::atomic members, so a binding can be neither copied nor moved; its address
// can therefore serve as listener target and as event argument.
class InputBinding
{
public:
    explicit InputBinding(SourceList inputs_);
    InputBinding(std::shared_ptr<ConditionGroup> conditions_, SourceList inputs_);
    InputBinding(BindingCallback onActivated, BindingCallback onDeactivated, SourceList inputs_);
    InputBinding(BindingCallback onActivated, BindingCallback onDeactivated, std::shared_ptr<ConditionGroup> conditions_, SourceList inputs_);

    void Update();
    bool Evaluate();
    bool AllInputsReleased() const;
    // The sources' gesture information in input order; filled once and reused.
    const std::vector<GestureInfo*>& GetGestureInfos();
    bool SharesInput(const InputBinding& other) const;
    bool SameInputs(const InputBinding* other) const;
    static InputBinding* ResolveSuffix(InputBinding* a, InputBinding* b);
    static InputBinding* Priority(InputBinding* a, InputBinding* b);
    std::string ToString() const;
    // Opens the latch without raising Deactivated. If the inputs are still active, the next
    // Evaluate can raise Activated again.
    void Reset() { isActive = false; }
    const SourceList& get_inputs() const { return inputs; }

    void add_Activated(void (*handler)(InputBinding*)) { Activated.Add(handler); }
    void remove_Activated(void (*handler)(InputBinding*)) { Activated.Remove(handler); }
    void add_Deactivated(void (*handler)(InputBinding*)) { Deactivated.Add(handler); }
    void remove_Deactivated(void (*handler)(InputBinding*)) { Deactivated.Remove(handler); }

    BindingEventHandler Activated;
    BindingEventHandler Deactivated;
    bool isActive = false;
    // Counts from the latest Evaluate. They may add up to less than the number of inputs: a Down
    // source whose key stays held is neither active nor released.
    int32_t activeCount = 0;
    int32_t releasedCount = 0;
    SourceList inputs;
    // Null means that the inputs alone decide.
    std::shared_ptr<ConditionGroup> conditions;

private:
    void WarnUncomparable(const InputSource& input) const;

    std::vector<GestureInfo*> m_Infos;
    // Mutable because the comparisons that warn are const.
    mutable bool m_WarnedUncomparable = false;
    // Closures given to the constructor, kept so their identity stays valid.
    BindingCallback m_OnActivated, m_OnDeactivated;
};

using BindingList = std::vector<std::shared_ptr<InputBinding>>;

// Execute, Evaluate and Update are virtual, so a derived action can replace each step on its own.
class InputAction
{
public:
    InputAction(ActionHandler handler_, BindingList bindings_);
    InputAction(ActionHandler handler_, ActionHandler onStart, ActionHandler onEnd, BindingList bindings_);
    virtual ~InputAction() = default;

    virtual void Execute();
    virtual bool Evaluate();
    virtual void Update();

    const BindingList& get_bindings() const { return bindings; }
    InputBinding* get_currentBinding() const { return currentBinding; }
    bool get_ignoreSwitches() const { return ignoreSwitches; }
    void set_ignoreSwitches(bool value) { ignoreSwitches = value; }

    ActionEvent Started;
    ActionHandler handler;
    ActionEvent Ended;
    bool isActive = false;
    // The state before the latest Evaluate; together with isActive it gives the edges for Started
    // and Ended.
    bool wasActive = false;
    BindingList bindings;
    // Not owned: points into bindings and is null while the action is inactive, so handlers run
    // outside an active frame must check it.
    InputBinding* currentBinding = nullptr;
    bool ignoreSwitches = false;

private:
    ActionHandler m_OnStart, m_OnEnd;
};
}
