#pragma once

// The stored form of our state-machine controller: parameters, layers (one state machine each),
// states with their blend trees and transitions, as a little-endian byte string. The reader
// checks the whole form before anything is built from it, so that constant building can index
// without checks: every count is held against the bytes left, every index against what it
// names, blend-tree children come after their parent and transitions lead to existing states.
// States and sub-state machines name the script classes of their state-machine behaviours; the
// form only stores those references, the controller resolves them when it builds.

#include "Runtime/Containers/CoreString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace controllerform
{
    constexpr std::uint32_t kFormMagic = 0x4C54435Au;   // "ZCTL"
    constexpr std::uint32_t kFormVersion = 2;    // 1 is read too: no behaviours, no machines

    enum ParameterType : std::uint32_t
    {
        kParameterFloat = 1,
        kParameterInt = 3,
        kParameterBool = 4,
        kParameterTrigger = 9,
    };

    enum NodeKind : std::uint32_t
    {
        kNodeClip = 0,
        kNode1D = 1,
    };

    struct Parameter
    {
        std::string name;
        std::uint32_t type = kParameterFloat;
        float defaultValue = 0.0f;
    };

    struct TreeChild
    {
        std::uint32_t node = 0;
        float threshold = 0.0f;
    };

    struct TreeNode
    {
        std::uint32_t kind = kNodeClip;
        std::uint32_t clip = 0;             // kNodeClip: index into the controller's clips
        float durationScale = 1.0f;
        std::uint32_t parameter = 0;        // kNode1D: a float parameter
        std::vector<TreeChild> children;    // kNode1D: thresholds ascending
    };

    struct Condition
    {
        std::uint32_t mode = 1;             // the state machine's condition modes
        std::uint32_t parameter = 0;
        float threshold = 0.0f;
    };

    enum DestinationKind : std::uint32_t
    {
        kToState = 0,
        kToMachineEntry = 1,                // through a sub-state machine's entry
        kToMachineExit = 2,                 // through a sub-state machine's exit
    };

    // A script class deriving from StateMachineBehaviour, by assembly and full name.
    struct BehaviourReference
    {
        std::string assembly;
        std::string className;              // "Namespace.Name", or "Name" without namespace
    };

    struct Transition
    {
        std::uint32_t destination = 0;      // a state (or a machine, by kind) of the same layer
        std::uint32_t destinationKind = kToState;
        float duration = 0.0f;
        float offset = 0.0f;
        float exitTime = 0.0f;
        bool hasExitTime = false;
        bool fixedDuration = false;
        std::vector<Condition> conditions;
    };

    struct State
    {
        std::string name;
        float speed = 1.0f;
        bool loop = true;
        std::vector<TreeNode> tree;         // node 0 the root; empty = no motion
        std::vector<Transition> transitions;
        std::vector<BehaviourReference> behaviours;
    };

    // A way from a sub-state machine's entry or exit to a state, taken when its conditions hold
    // (the first that holds; none leads to state 0).
    struct NodeTransition
    {
        std::uint32_t destination = 0;      // a state of the layer
        std::vector<Condition> conditions;
    };

    // A sub-state machine: its entry and exit lead into the layer's states. Its behaviours get
    // the machine's enter and exit messages as transitions pass them.
    struct Machine
    {
        std::string name;
        std::vector<NodeTransition> entries;
        std::vector<NodeTransition> exits;
        std::vector<BehaviourReference> behaviours;
    };

    struct Layer
    {
        std::string name;
        bool additive = false;
        float defaultWeight = 1.0f;
        std::uint32_t defaultState = 0;
        std::vector<State> states;
        std::vector<Machine> machines;
    };

    struct Form
    {
        std::vector<Parameter> parameters;
        std::uint32_t clipCount = 0;
        std::vector<Layer> layers;
    };

    // Reads and checks a form. On failure `error` names the first fault and `form` is left empty.
    bool ReadForm(const std::uint8_t* bytes, std::size_t size, Form& form, std::string& error);
    // Checks a form built in memory by the same rules (the reader calls it too).
    bool CheckForm(const Form& form, std::string& error);
    void WriteForm(const Form& form, std::vector<std::uint8_t>& bytes);

    // The text the content builder reads, one record a line ('#' starts a comment):
    //   parameter <name> float|int|bool|trigger [<default>]
    //   clips <count>
    //   layer <name> [additive] [weight <w>]
    //   state <name> [speed <s>] [noloop]           (the layer's first state is its default)
    //   clip <clipIndex> [<durationScale>]          (a leaf; the state's next tree node)
    //   blend1d <parameter> <child>:<threshold> ... (children are node indices of the state)
    //   transition <state>|enter:<machine>|exit:<machine> [duration <d>] [offset <o>] [exit <t>] [fixed]
    //   when <parameter> if|ifnot|greater|less|equals|notequal [<threshold>]
    //   machine <name>                              (a sub-state machine of the layer)
    //   entry <state> / leave <state>               (the machine's ways in and out; `when` follows)
    //   behaviour <assembly> <Namespace.Class>      (on the state or machine before it)
    // Line numbers of faults are 1-based.
    bool ParseFormText(const std::string& text, Form& form, std::string& error);
} // namespace controllerform
