/*
 * Converts an animation controller between three shapes: a compact binary form, a line-based text
 * description and the Form structure in memory. ReadForm and ParseFormText both fill a Form and
 * hand it to CheckForm, so the same rules on indexes, kinds and finite numbers decide whether
 * either input is accepted. On failure both leave an empty Form and a message in error. WriteForm
 * is the mirror of ReadForm: each Put helper has a reader that takes the same fields in the same
 * order, so a change to one side needs the same change on the other. WriteForm runs no check
 * itself.
 */
#include "Runtime/Animation/ControllerForm.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace controllerform
{
namespace
{
    // The fewest bytes each stored record takes, so that a count can be held against what is left
    // before anything is reserved for it.
    constexpr std::uint64_t kMinParameterBytes = 12;    // name length, type, default
    // Five words, as version 1 stores a layer. From version 2 a machine count follows the states,
    // so this stays a lower bound for both versions.
    constexpr std::uint64_t kMinLayerBytes = 20;        // name length, flags, weight, default state, state count
    // Version 2 adds a behaviour count to each state, which this leaves out because a version 1
    // state must still pass.
    constexpr std::uint64_t kMinStateBytes = 20;        // name length, speed, flags, node count, transition count
    constexpr std::uint64_t kMinNodeBytes = 12;         // kind and two words
    constexpr std::uint64_t kMinChildBytes = 8;
    // Destination, duration, offset, exit time, flags and condition count: six words of 4 bytes.
    constexpr std::uint64_t kMinTransitionBytes = 24;
    // Mode, parameter index and threshold. A condition has no variable part, so here the minimum
    // is also the exact size.
    constexpr std::uint64_t kMinConditionBytes = 12;
    constexpr std::uint64_t kMinBehaviourBytes = 8;     // two name lengths
    constexpr std::uint64_t kMinMachineBytes = 16;      // name length, three counts
    // Destination and condition count; the conditions themselves come on top.
    constexpr std::uint64_t kMinNodeTransitionBytes = 8;

    // A forward-only cursor over the stored bytes. Its readers return false on failure, so calls
    // can be chained with && and the chain stops at the first one that fails, with the reason kept
    // in m_Error.
    class FormReader
    {
    public:
        // Keeps only the pointer, so the bytes must outlive the reader.
        FormReader(const std::uint8_t* bytes, std::size_t size) : m_Bytes(bytes), m_Size(size) {}

        // Reads four bytes, low byte first, whatever the byte order of the machine: 01 02 00 00
        // gives 1 + 2 * 256 = 513. The `what` text only serves the error message.
        bool Word(std::uint32_t& value, const char* what)
        {
            // The subtraction cannot wrap, because m_Offset never passes m_Size. Testing m_Offset
            // + 4 > m_Size instead could overflow for a huge size.
            if (m_Size - m_Offset < 4)
                return Fail(std::string("the form ends inside ") + what);
            value = (std::uint32_t)m_Bytes[m_Offset] | ((std::uint32_t)m_Bytes[m_Offset + 1] << 8) |
                    ((std::uint32_t)m_Bytes[m_Offset + 2] << 16) | ((std::uint32_t)m_Bytes[m_Offset + 3] << 24);
            m_Offset += 4;
            return true;
        }
        bool Float(float& value, const char* what)
        {
            std::uint32_t bits = 0;
            if (!Word(bits, what))
                return false;
            // Copies the bit pattern, so NaN and infinity come through unchanged; CheckForm
            // refuses them in the fields where it asks for a finite number.
            std::memcpy(&value, &bits, 4);
            return true;
        }
        // A count of records of at least `minBytes` each that must fit in the bytes left.
        bool Count(std::uint32_t& count, std::uint64_t minBytes, const char* what)
        {
            if (!Word(count, what))
                return false;
            // Widened to 64 bits so that a large count cannot wrap round to a small product. With
            // 35 bytes left, a count of 3 conditions needs 3 * 12 = 36 and is refused before the
            // caller resizes anything.
            if ((std::uint64_t)count * minBytes > (std::uint64_t)(m_Size - m_Offset))
                return Fail(std::string("the ") + what + " count " + std::to_string(count) + " exceeds the bytes left");
            return true;
        }
        bool Name(std::string& name, const char* what)
        {
            std::uint32_t length = 0;
            // A name is a byte length and then that many bytes without a terminator. Passing a
            // minimum of 1 byte per character makes Count prove that the whole name lies in the
            // buffer before it is copied. A length of zero gives an empty name.
            if (!Count(length, 1, what))
                return false;
            name.assign(reinterpret_cast<const char*>(m_Bytes + m_Offset), length);
            m_Offset += length;
            return true;
        }
        // Returns false in every case so that it can end a condition or a return statement. The
        // first message wins, which keeps the original cause if a later call fails as well.
        bool Fail(const std::string& message)
        {
            if (m_Error.empty())
                m_Error = message;
            return false;
        }
        bool AtEnd() const { return m_Offset == m_Size; }
        const std::string& Error() const { return m_Error; }

    private:
        const std::uint8_t* m_Bytes;
        std::size_t m_Size;
        // Invariant: m_Offset <= m_Size. Word and Name move it only after checking that enough
        // bytes are left, and the subtractions above depend on that.
        std::size_t m_Offset = 0;
        std::string m_Error;
    };

    // The kind decides how the two words after it are read: clip index and duration scale for a
    // clip, parameter and child count for a 1D blend. An unknown kind must stop the read, since
    // the length of the node would not be known. Child indexes are taken as stored and judged
    // later by CheckForm.
    bool ReadNode(FormReader& reader, TreeNode& node)
    {
        if (!reader.Word(node.kind, "node kind"))
            return false;
        if (node.kind == kNodeClip)
            return reader.Word(node.clip, "node clip") && reader.Float(node.durationScale, "node duration");
        if (node.kind != kNode1D)
            return reader.Fail("unknown blend tree node kind " + std::to_string(node.kind));
        std::uint32_t childCount = 0;
        if (!reader.Word(node.parameter, "node parameter") || !reader.Count(childCount, kMinChildBytes, "blend tree child"))
            return false;
        node.children.resize(childCount);
        for (TreeChild& child : node.children)
            if (!reader.Word(child.node, "child index") || !reader.Float(child.threshold, "child threshold"))
                return false;
        return true;
    }

    // The caller must have obtained count from Count with kMinConditionBytes, because the resize
    // here trusts it.
    bool ReadConditions(FormReader& reader, std::uint32_t count, std::vector<Condition>& conditions)
    {
        conditions.resize(count);
        for (Condition& condition : conditions)
            if (!reader.Word(condition.mode, "condition") || !reader.Word(condition.parameter, "condition") ||
                !reader.Float(condition.threshold, "condition"))
                return false;
        return true;
    }

    // The fixed part is six words, with the condition count last so that the conditions follow
    // directly. Indexes and times are not judged here.
    bool ReadTransition(FormReader& reader, Transition& transition)
    {
        std::uint32_t flags = 0, conditionCount = 0;
        if (!reader.Word(transition.destination, "transition") || !reader.Float(transition.duration, "transition") ||
            !reader.Float(transition.offset, "transition") || !reader.Float(transition.exitTime, "transition") ||
            !reader.Word(flags, "transition") || !reader.Count(conditionCount, kMinConditionBytes, "condition"))
            return false;
        // Bit 0 is the exit time switch, bit 1 the fixed duration switch and bits 2 and 3 the
        // destination kind. Flags of 7 (binary 0111) therefore give both switches and kind 1. The
        // two kind bits can hold values up to 3, so CheckForm tests the range.
        transition.hasExitTime = (flags & 1u) != 0;
        transition.fixedDuration = (flags & 2u) != 0;
        transition.destinationKind = (flags >> 2) & 3u;
        return ReadConditions(reader, conditionCount, transition.conditions);
    }

    // Shared by states and machines, which store their behaviours in the same layout.
    bool ReadBehaviours(FormReader& reader, std::vector<BehaviourReference>& behaviours)
    {
        std::uint32_t count = 0;
        if (!reader.Count(count, kMinBehaviourBytes, "behaviour"))
            return false;
        behaviours.resize(count);
        for (BehaviourReference& behaviour : behaviours)
            if (!reader.Name(behaviour.assembly, "behaviour assembly") || !reader.Name(behaviour.className, "behaviour class"))
                return false;
        return true;
    }

    // Reads either the entry or the exit list of a machine; `what` tells them apart in error
    // messages.
    bool ReadNodeTransitions(FormReader& reader, std::vector<NodeTransition>& transitions, const char* what)
    {
        std::uint32_t count = 0;
        if (!reader.Count(count, kMinNodeTransitionBytes, what))
            return false;
        transitions.resize(count);
        for (NodeTransition& transition : transitions)
        {
            std::uint32_t conditionCount = 0;
            if (!reader.Word(transition.destination, what) || !reader.Count(conditionCount, kMinConditionBytes, "condition") ||
                !ReadConditions(reader, conditionCount, transition.conditions))
                return false;
        }
        return true;
    }

    // The && chain fixes the stored order: name, entries, exits, behaviours. WriteForm must emit
    // them in exactly this order.
    bool ReadMachine(FormReader& reader, Machine& machine)
    {
        return reader.Name(machine.name, "machine name") && ReadNodeTransitions(reader, machine.entries, "machine entry") &&
               ReadNodeTransitions(reader, machine.exits, "machine exit") && ReadBehaviours(reader, machine.behaviours);
    }

    // The tree nodes lie between the node count and the transition count, so the second count can
    // only be read once every node has been consumed.
    bool ReadState(FormReader& reader, State& state, std::uint32_t version)
    {
        std::uint32_t flags = 0, nodeCount = 0, transitionCount = 0;
        if (!reader.Name(state.name, "state name") || !reader.Float(state.speed, "state") || !reader.Word(flags, "state") ||
            !reader.Count(nodeCount, kMinNodeBytes, "blend tree node"))
            return false;
        state.loop = (flags & 1u) != 0;
        state.tree.resize(nodeCount);
        for (TreeNode& node : state.tree)
            if (!ReadNode(reader, node))
                return false;
        if (!reader.Count(transitionCount, kMinTransitionBytes, "transition"))
            return false;
        state.transitions.resize(transitionCount);
        for (Transition& transition : state.transitions)
            if (!ReadTransition(reader, transition))
                return false;
        // Version 1 states end after their transitions. Reading behaviours from them would take
        // the bytes of the next state as a count.
        return version < 2 || ReadBehaviours(reader, state.behaviours);
    }

    // Mode 5 is not accepted. The word table for `when` lines in ParseFormText maps to these same
    // six numbers, so a new mode has to be added in both places.
    bool IsKnownConditionMode(std::uint32_t mode)
    {
        return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6 || mode == 7;
    }

    bool IsKnownParameterType(std::uint32_t type)
    {
        return type == kParameterFloat || type == kParameterInt || type == kParameterBool || type == kParameterTrigger;
    }

    // Unlike FormReader::Fail this overwrites error. The checks return at the first failure, so
    // that failure is the one reported.
    bool CheckFail(std::string& error, const std::string& message)
    {
        error = message;
        return false;
    }

    // Conditions refer to parameters by index, so with no parameters any condition fails. `at` is
    // the path of the owner, such as "layer 0 state 2 transition 1", and starts the message.
    bool CheckConditions(const std::vector<Condition>& conditions, std::size_t parameterCount, const std::string& at, std::string& error)
    {
        for (std::size_t c = 0; c < conditions.size(); ++c)
        {
            const Condition& condition = conditions[c];
            if (!IsKnownConditionMode(condition.mode))
                return CheckFail(error, at + " condition " + std::to_string(c) + " has the unknown mode " + std::to_string(condition.mode));
            if (condition.parameter >= parameterCount)
                return CheckFail(error, at + " condition " + std::to_string(c) + " names parameter " + std::to_string(condition.parameter) + " of " + std::to_string(parameterCount));
        }
        return true;
    }

    // Both names are required. An owner without behaviours passes.
    bool CheckBehaviours(const std::vector<BehaviourReference>& behaviours, const std::string& at, std::string& error)
    {
        for (std::size_t b = 0; b < behaviours.size(); ++b)
            if (behaviours[b].assembly.empty() || behaviours[b].className.empty())
                return CheckFail(error, at + " behaviour " + std::to_string(b) + " names no script class");
        return true;
    }

    // Entries and exits follow the same rules, so one loop walks both lists and side only picks
    // the word for the message. Their destinations are state indexes within the same layer, not
    // machine indexes.
    bool CheckMachines(const Layer& layer, std::size_t parameterCount, const std::string& where, std::string& error)
    {
        for (std::size_t m = 0; m < layer.machines.size(); ++m)
        {
            const Machine& machine = layer.machines[m];
            const std::string at = where + " machine " + std::to_string(m);
            const std::vector<NodeTransition>* lists[2] = {&machine.entries, &machine.exits};
            for (int side = 0; side < 2; ++side)
                for (std::size_t t = 0; t < lists[side]->size(); ++t)
                {
                    const NodeTransition& transition = (*lists[side])[t];
                    const std::string trAt = at + (side == 0 ? " entry " : " exit ") + std::to_string(t);
                    if (transition.destination >= layer.states.size())
                        return CheckFail(error, trAt + " leads to state " + std::to_string(transition.destination) + " of " + std::to_string(layer.states.size()));
                    if (!CheckConditions(transition.conditions, parameterCount, trAt, error))
                        return false;
                }
            if (!CheckBehaviours(machine.behaviours, at, error))
                return false;
        }
        return true;
    }

    // Writes the low byte first, the order FormReader::Word expects: 513 becomes 01 02 00 00.
    void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((std::uint8_t)(value >> (8 * i)));
    }
    void PutFloat(std::vector<std::uint8_t>& bytes, float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        PutWord(bytes, bits);
    }
    // The length counts bytes, not characters, so UTF-8 names come back unchanged through
    // FormReader::Name.
    void PutName(std::vector<std::uint8_t>& bytes, const std::string& name)
    {
        PutWord(bytes, (std::uint32_t)name.size());
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    // Writes the count that the reader takes in its caller and the records that ReadConditions
    // takes, in the order mode, parameter, threshold.
    void PutConditions(std::vector<std::uint8_t>& bytes, const std::vector<Condition>& conditions)
    {
        PutWord(bytes, (std::uint32_t)conditions.size());
        for (const Condition& condition : conditions)
        {
            PutWord(bytes, condition.mode);
            PutWord(bytes, condition.parameter);
            PutFloat(bytes, condition.threshold);
        }
    }
    void PutBehaviours(std::vector<std::uint8_t>& bytes, const std::vector<BehaviourReference>& behaviours)
    {
        PutWord(bytes, (std::uint32_t)behaviours.size());
        for (const BehaviourReference& behaviour : behaviours)
        {
            PutName(bytes, behaviour.assembly);
            PutName(bytes, behaviour.className);
        }
    }
    void PutNodeTransitions(std::vector<std::uint8_t>& bytes, const std::vector<NodeTransition>& transitions)
    {
        PutWord(bytes, (std::uint32_t)transitions.size());
        for (const NodeTransition& transition : transitions)
        {
            PutWord(bytes, transition.destination);
            PutConditions(bytes, transition.conditions);
        }
    }
} // namespace

// Stops at the first broken rule and names its place by index. Error is left untouched when the
// form passes. Parameters are checked first, then each layer with its states and finally its
// machines.
bool CheckForm(const Form& form, std::string& error)
{
    const std::size_t parameterCount = form.parameters.size();
    for (std::size_t p = 0; p < parameterCount; ++p)
        if (!IsKnownParameterType(form.parameters[p].type))
            return CheckFail(error, "parameter " + std::to_string(p) + " has the unknown type " + std::to_string(form.parameters[p].type));
    if (form.layers.empty())
        return CheckFail(error, "the controller has no layer");
    for (std::size_t l = 0; l < form.layers.size(); ++l)
    {
        const Layer& layer = form.layers[l];
        const std::string where = "layer " + std::to_string(l);
        if (!std::isfinite(layer.defaultWeight))
            return CheckFail(error, where + " has a weight that is not a finite number");
        // At least one state must exist, otherwise no value of defaultState could be a valid
        // index.
        if (layer.states.empty())
            return CheckFail(error, where + " has no state");
        if (layer.defaultState >= layer.states.size())
            return CheckFail(error, where + " starts in state " + std::to_string(layer.defaultState) + " of " + std::to_string(layer.states.size()));
        for (std::size_t s = 0; s < layer.states.size(); ++s)
        {
            const State& state = layer.states[s];
            const std::string at = where + " state " + std::to_string(s);
            if (!std::isfinite(state.speed))
                return CheckFail(error, at + " has a speed that is not a finite number");
            // A state with no tree nodes is accepted: this loop and the parent count below then
            // have nothing to do.
            for (std::size_t n = 0; n < state.tree.size(); ++n)
            {
                const TreeNode& node = state.tree[n];
                const std::string nodeAt = at + " node " + std::to_string(n);
                if (node.kind == kNodeClip)
                {
                    if (node.clip >= form.clipCount)
                        return CheckFail(error, nodeAt + " plays clip " + std::to_string(node.clip) + " of " + std::to_string(form.clipCount));
                    // The finite test is needed beside the comparison, because NaN <= 0 is false
                    // and would otherwise pass.
                    if (!std::isfinite(node.durationScale) || node.durationScale <= 0.0f)
                        return CheckFail(error, nodeAt + " has a duration scale that is not a positive number");
                    continue;
                }
                if (node.kind != kNode1D)
                    return CheckFail(error, nodeAt + " has the unknown kind " + std::to_string(node.kind));
                // The bounds test must come first, since the second half indexes the parameter
                // list. Int, bool and trigger parameters cannot drive a blend.
                if (node.parameter >= parameterCount || form.parameters[node.parameter].type != kParameterFloat)
                    return CheckFail(error, nodeAt + " blends by parameter " + std::to_string(node.parameter) + ", which is not a float parameter");
                if (node.children.empty())
                    return CheckFail(error, nodeAt + " has no child");
                for (std::size_t c = 0; c < node.children.size(); ++c)
                {
                    const TreeChild& child = node.children[c];
                    // After the parent keeps the node array parents-first and acyclic.
                    if (child.node <= n || child.node >= state.tree.size())
                        return CheckFail(error, nodeAt + " child " + std::to_string(c) + " names node " + std::to_string(child.node) + ", not a node after it");
                    // Thresholds may repeat but not fall: 0, 0.5, 0.5 passes, while 0, 1, 0.5
                    // fails at child 2. NaN is caught by the finite test, as it would compare
                    // false with its neighbour.
                    if (!std::isfinite(child.threshold) || (c > 0 && child.threshold < node.children[c - 1].threshold))
                        return CheckFail(error, nodeAt + " child " + std::to_string(c) + " has a threshold below the one before it");
                }
            }
            // Each node below the root has exactly one parent.
            std::vector<std::uint32_t> parents(state.tree.size(), 0);
            // Counts how often each node is named as a child. A node listed twice by the same
            // parent counts twice and is refused like one shared by two parents.
            for (const TreeNode& node : state.tree)
                for (const TreeChild& child : node.children)
                    ++parents[child.node];
            // Starts at 1 because node 0 is the root, which no blend can name since a child must
            // lie after its parent. One parent for each other node, together with that order,
            // makes the array a single tree: with nodes 0, 1, 2 and only 1 listed as a child, node
            // 2 fails with 0 parents.
            for (std::size_t n = 1; n < state.tree.size(); ++n)
                if (parents[n] != 1)
                    return CheckFail(error, at + " node " + std::to_string(n) + " has " + std::to_string(parents[n]) + " parents");
            for (std::size_t t = 0; t < state.transitions.size(); ++t)
            {
                const Transition& transition = state.transitions[t];
                const std::string trAt = at + " transition " + std::to_string(t);
                // The kind has to be known before the next two tests, because it decides whether
                // destination indexes the states or the machines of this layer.
                if (transition.destinationKind > kToMachineExit)
                    return CheckFail(error, trAt + " has the unknown destination kind " + std::to_string(transition.destinationKind));
                if (transition.destinationKind == kToState && transition.destination >= layer.states.size())
                    return CheckFail(error, trAt + " leads to state " + std::to_string(transition.destination) + " of " + std::to_string(layer.states.size()));
                if (transition.destinationKind != kToState && transition.destination >= layer.machines.size())
                    return CheckFail(error, trAt + " leads to machine " + std::to_string(transition.destination) + " of " + std::to_string(layer.machines.size()));
                // Only duration must also not be negative; offset and exit time may be any finite
                // number.
                if (!std::isfinite(transition.duration) || !std::isfinite(transition.offset) || !std::isfinite(transition.exitTime) || transition.duration < 0.0f)
                    return CheckFail(error, trAt + " has a time that is not a finite number");
                if (!CheckConditions(transition.conditions, parameterCount, trAt, error))
                    return false;
            }
            if (!CheckBehaviours(state.behaviours, at, error))
                return false;
        }
        if (!CheckMachines(layer, parameterCount, where, error))
            return false;
    }
    return true;
}

// Returns true only for a form that was read to its last byte and passed CheckForm. Whatever form
// held before is discarded at once, even if the read then fails. Error is written only on failure.
bool ReadForm(const std::uint8_t* bytes, std::size_t size, Form& form, std::string& error)
{
    form = Form();
    // A null pointer is treated as an empty buffer, so the first Word fails with a message instead
    // of reading through it.
    FormReader reader(bytes, bytes != nullptr ? size : 0);
    std::uint32_t magic = 0, version = 0, parameterCount = 0, layerCount = 0;
    // Mark, version and parameter count must be accepted in this order: the layout of what follows
    // depends on the version. Fail returns false, so each `test || reader.Fail(...)` ends the
    // chain with its own message.
    bool ok = reader.Word(magic, "the header") && (magic == kFormMagic || reader.Fail("the form does not start with its mark")) &&
              reader.Word(version, "the header") && ((version >= 1 && version <= kFormVersion) || reader.Fail("the form version " + std::to_string(version) + " is unknown")) &&
              reader.Count(parameterCount, kMinParameterBytes, "parameter");
    if (ok)
    {
        form.parameters.resize(parameterCount);
        for (Parameter& parameter : form.parameters)
            if (!(ok = reader.Name(parameter.name, "parameter name") && reader.Word(parameter.type, "parameter") && reader.Float(parameter.defaultValue, "parameter")))
                break;
    }
    // If a parameter failed above, ok is false and nothing more is read, so the cursor is not used
    // from the middle of a broken record.
    ok = ok && reader.Word(form.clipCount, "the clip count") && reader.Count(layerCount, kMinLayerBytes, "layer");
    if (ok)
    {
        form.layers.resize(layerCount);
        for (Layer& layer : form.layers)
        {
            std::uint32_t flags = 0, stateCount = 0;
            ok = reader.Name(layer.name, "layer name") && reader.Word(flags, "layer") && reader.Float(layer.defaultWeight, "layer") &&
                 reader.Word(layer.defaultState, "layer") && reader.Count(stateCount, kMinStateBytes, "state");
            if (!ok)
                break;
            layer.additive = (flags & 1u) != 0;
            layer.states.resize(stateCount);
            for (State& state : layer.states)
                if (!(ok = ReadState(reader, state, version)))
                    break;
            if (!ok)
                break;
            std::uint32_t machineCount = 0;
            // Version 1 has no machines, so the next layer starts right after the last state. ok
            // is still true here, so moving on does not hide a failure.
            if (version < 2)
                continue;
            if (!(ok = reader.Count(machineCount, kMinMachineBytes, "machine")))
                break;
            layer.machines.resize(machineCount);
            for (Machine& machine : layer.machines)
                if (!(ok = ReadMachine(reader, machine)))
                    break;
            if (!ok)
                break;
        }
    }
    // Leftover bytes mean that the counts and the contents disagree, so the form is refused even
    // though every record could be read.
    if (ok && !reader.AtEnd())
        ok = reader.Fail("the form has bytes after its last layer");
    if (!ok)
        error = reader.Error();
    // Runs only after a complete read, so the reader's message is never replaced by a complaint
    // about a half-filled form.
    if (ok && !CheckForm(form, error))
        ok = false;
    // Callers never see a partly filled form; a failed read leaves the default one.
    if (!ok)
        form = Form();
    return ok;
}

// Replaces the contents of bytes. Behaviours and machines are written without looking at whether
// there are any, which is the layout ReadForm expects from version 2 on: a layer without machines
// still gets its zero count.
void WriteForm(const Form& form, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    PutWord(bytes, kFormMagic);
    PutWord(bytes, kFormVersion);
    PutWord(bytes, (std::uint32_t)form.parameters.size());
    for (const Parameter& parameter : form.parameters)
    {
        PutName(bytes, parameter.name);
        PutWord(bytes, parameter.type);
        PutFloat(bytes, parameter.defaultValue);
    }
    PutWord(bytes, form.clipCount);
    PutWord(bytes, (std::uint32_t)form.layers.size());
    for (const Layer& layer : form.layers)
    {
        PutName(bytes, layer.name);
        PutWord(bytes, layer.additive ? 1u : 0u);
        PutFloat(bytes, layer.defaultWeight);
        PutWord(bytes, layer.defaultState);
        PutWord(bytes, (std::uint32_t)layer.states.size());
        for (const State& state : layer.states)
        {
            PutName(bytes, state.name);
            PutFloat(bytes, state.speed);
            PutWord(bytes, state.loop ? 1u : 0u);
            PutWord(bytes, (std::uint32_t)state.tree.size());
            for (const TreeNode& node : state.tree)
            {
                PutWord(bytes, node.kind);
                // The same branch as in ReadNode, so that the two words after the kind are the
                // ones the reader looks for.
                if (node.kind == kNode1D)
                {
                    PutWord(bytes, node.parameter);
                    PutWord(bytes, (std::uint32_t)node.children.size());
                    for (const TreeChild& child : node.children)
                    {
                        PutWord(bytes, child.node);
                        PutFloat(bytes, child.threshold);
                    }
                }
                else
                {
                    PutWord(bytes, node.clip);
                    PutFloat(bytes, node.durationScale);
                }
            }
            PutWord(bytes, (std::uint32_t)state.transitions.size());
            for (const Transition& transition : state.transitions)
            {
                PutWord(bytes, transition.destination);
                PutFloat(bytes, transition.duration);
                PutFloat(bytes, transition.offset);
                PutFloat(bytes, transition.exitTime);
                // Packs the bits that ReadTransition unpacks. An exit time without fixed duration
                // and kind 2 gives 1 | 0 | 2 << 2 = 9. The mask keeps the kind inside its two
                // bits.
                PutWord(bytes, (transition.hasExitTime ? 1u : 0u) | (transition.fixedDuration ? 2u : 0u) | ((transition.destinationKind & 3u) << 2));
                PutConditions(bytes, transition.conditions);
            }
            PutBehaviours(bytes, state.behaviours);
        }
        PutWord(bytes, (std::uint32_t)layer.machines.size());
        for (const Machine& machine : layer.machines)
        {
            PutName(bytes, machine.name);
            PutNodeTransitions(bytes, machine.entries);
            PutNodeTransitions(bytes, machine.exits);
            PutBehaviours(bytes, machine.behaviours);
        }
    }
}

namespace
{
    // The whole word must be a finite number: "0.5x" leaves end at the x and is refused, and
    // "1e999" overflows to infinity and is refused too. value is overwritten even on failure, so a
    // caller must give up the record it was filling.
    bool TextNumber(const std::string& word, float& value)
    {
        char* end = nullptr;
        value = std::strtof(word.c_str(), &end);
        return !word.empty() && end == word.c_str() + word.size() && std::isfinite(value);
    }
    bool TextIndex(const std::string& word, std::uint32_t& value)
    {
        // Only digits, so signs are refused. Nine digits reach 999999999 at most, which fits 32
        // bits and keeps std::stoul from throwing. value stays as it was on failure.
        if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = (std::uint32_t)std::stoul(word);
        return true;
    }
    // Returns -1 when no parameter has the name. Only parameters already parsed can be found, so a
    // parameter line must come before the blend1d and when lines that use it.
    int TextParameter(const Form& form, const std::string& name)
    {
        for (std::size_t p = 0; p < form.parameters.size(); ++p)
            if (form.parameters[p].name == name)
                return (int)p;
        return -1;
    }
    // A transition waiting for its target, which may be a state or machine defined further down.
    // It holds indexes, not pointers, because the vectors move their elements as they grow; line
    // lets a late error still point at its source.
    struct PendingDestination
    {
        std::size_t layer, state, transition, line;
        std::string name;
    };
    // A machine's entry (side 0) or exit (side 1) transition waiting for its state's name.
    struct PendingNodeDestination
    {
        std::size_t layer, machine, side, transition, line;
        std::string name;
    };
    // What the lines after a `state` or `machine` record belong to.
    enum TextOwner { kTextOwnerNone, kTextOwnerState, kTextOwnerMachine };
    // What a `when` line adds its condition to.
    enum TextLastTransition { kTextNoTransition, kTextStateTransition, kTextEntryTransition, kTextExitTransition };
    // Returns -1 when nothing matches. The parser refuses repeated state names within a layer, so
    // a match is the only one.
    int TextFindState(const Layer& layer, const std::string& name)
    {
        for (std::size_t s = 0; s < layer.states.size(); ++s)
            if (layer.states[s].name == name)
                return (int)s;
        return -1;
    }
} // namespace

// Works in three steps: read the lines in order, building the form and noting destination names;
// turn those names into indexes once all states and machines are known; then run CheckForm over
// the result.
bool ParseFormText(const std::string& text, Form& form, std::string& error)
{
    form = Form();
    std::istringstream lines(text);
    std::string line;
    std::size_t lineNumber = 0;
    std::vector<PendingDestination> pending;
    std::vector<PendingNodeDestination> pendingNodes;
    TextOwner owner = kTextOwnerNone;
    TextLastTransition lastTransition = kTextNoTransition;
    // Reads lineNumber at the moment of the call, so setting it beforehand chooses the line that
    // is reported. It also empties form, which leaves state and machine dangling; callers must
    // return straight away, as all do.
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        form = Form();
        return false;
    };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        // A # starts a comment anywhere in a line, so no name can contain one. Names cannot
        // contain blanks either, since words are split at whitespace.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string& key = w[0];
        // Found afresh for each line, as a push_back on an earlier line may have moved the
        // elements. Since owner has a single value, at most one of state and machine is not null.
        State* state = (owner == kTextOwnerState && !form.layers.empty() && !form.layers.back().states.empty()) ? &form.layers.back().states.back() : nullptr;
        Machine* machine = (owner == kTextOwnerMachine && !form.layers.empty() && !form.layers.back().machines.empty()) ? &form.layers.back().machines.back() : nullptr;
        if (key == "parameter")
        {
            if (w.size() < 3 || w.size() > 4)
                return fail("parameter <name> <type> [<default>]");
            Parameter parameter;
            parameter.name = w[1];
            if (w[2] == "float") parameter.type = kParameterFloat;
            else if (w[2] == "int") parameter.type = kParameterInt;
            else if (w[2] == "bool") parameter.type = kParameterBool;
            else if (w[2] == "trigger") parameter.type = kParameterTrigger;
            else return fail("unknown parameter type '" + w[2] + "'");
            if (w.size() == 4 && !TextNumber(w[3], parameter.defaultValue))
                return fail("'" + w[3] + "' is not a number");
            if (TextParameter(form, parameter.name) >= 0)
                return fail("parameter '" + parameter.name + "' is defined twice");
            form.parameters.push_back(parameter);
        }
        else if (key == "clips")
        {
            // Clip indexes are not compared with this count until CheckForm, so the clips line may
            // also come after the states. If it is repeated, the last one counts.
            if (w.size() != 2 || !TextIndex(w[1], form.clipCount))
                return fail("clips <count>");
        }
        else if (key == "layer")
        {
            if (w.size() < 2)
                return fail("layer <name> [additive] [weight <w>]");
            // No text record sets the default state, so a layer keeps the value that Layer starts
            // with.
            Layer layer;
            layer.name = w[1];
            for (std::size_t i = 2; i < w.size(); ++i)
            {
                // A setting with a value consumes the next word through the extra ++i. If that
                // word is missing or not a number, the setting falls to the last branch and is
                // itself reported as unknown.
                if (w[i] == "additive")
                    layer.additive = true;
                else if (w[i] == "weight" && i + 1 < w.size() && TextNumber(w[i + 1], layer.defaultWeight))
                    ++i;
                else
                    return fail("unknown layer setting '" + w[i] + "'");
            }
            form.layers.push_back(layer);
            // Both are reset so that a clip, behaviour or when line after this one cannot attach
            // to the state or transition of the previous layer.
            owner = kTextOwnerNone;
            lastTransition = kTextNoTransition;
        }
        else if (key == "state")
        {
            if (form.layers.empty())
                return fail("a state outside a layer");
            if (w.size() < 2)
                return fail("state <name> [speed <s>] [noloop]");
            State newState;
            newState.name = w[1];
            for (std::size_t i = 2; i < w.size(); ++i)
            {
                if (w[i] == "noloop")
                    newState.loop = false;
                else if (w[i] == "speed" && i + 1 < w.size() && TextNumber(w[i + 1], newState.speed))
                    ++i;
                else
                    return fail("unknown state setting '" + w[i] + "'");
            }
            // Names must be unique within the layer only, because destinations are looked up in
            // their own layer.
            for (const State& other : form.layers.back().states)
                if (other.name == newState.name)
                    return fail("state '" + newState.name + "' is defined twice in its layer");
            form.layers.back().states.push_back(newState);
            owner = kTextOwnerState;
            lastTransition = kTextNoTransition;
        }
        else if (key == "machine")
        {
            if (form.layers.empty())
                return fail("a machine outside a layer");
            if (w.size() != 2)
                return fail("machine <name>");
            for (const Machine& other : form.layers.back().machines)
                if (other.name == w[1])
                    return fail("machine '" + w[1] + "' is defined twice in its layer");
            Machine newMachine;
            newMachine.name = w[1];
            form.layers.back().machines.push_back(newMachine);
            // From here on behaviour lines go to the machine, and clip, blend1d and transition
            // lines are refused until another state begins.
            owner = kTextOwnerMachine;
            lastTransition = kTextNoTransition;
        }
        else if (key == "entry" || key == "leave")
        {
            if (machine == nullptr || w.size() != 2)
                return fail(key + " <state> needs a machine before it");
            const bool entry = key == "entry";
            std::vector<NodeTransition>& list = entry ? machine->entries : machine->exits;
            // Added now with an unresolved destination so that following when lines can fill its
            // conditions; the state's name is turned into an index after the last line.
            list.push_back(NodeTransition());
            pendingNodes.push_back(PendingNodeDestination{form.layers.size() - 1, form.layers.back().machines.size() - 1, entry ? 0u : 1u,
                list.size() - 1, lineNumber, w[1]});
            // Tells a following when line which of the two lists to use, as both may already hold
            // transitions.
            lastTransition = entry ? kTextEntryTransition : kTextExitTransition;
        }
        else if (key == "behaviour")
        {
            if ((state == nullptr && machine == nullptr) || w.size() != 3)
                return fail("behaviour <assembly> <class> needs a state or machine before it");
            BehaviourReference reference;
            reference.assembly = w[1];
            reference.className = w[2];
            (state != nullptr ? state->behaviours : machine->behaviours).push_back(reference);
        }
        else if (key == "clip" || key == "blend1d")
        {
            if (state == nullptr)
                return fail("a blend tree node outside a state");
            // Nodes are numbered from 0 in the order of their lines within the state. For "blend1d
            // Speed 1:0 2:1", "clip 0", "clip 1" the blend is node 0 and its children are the two
            // clips, nodes 1 and 2, at thresholds 0 and 1.
            TreeNode node;
            if (key == "clip")
            {
                if (w.size() < 2 || w.size() > 3 || !TextIndex(w[1], node.clip) || (w.size() == 3 && !TextNumber(w[2], node.durationScale)))
                    return fail("clip <clipIndex> [<durationScale>]");
            }
            else
            {
                node.kind = kNode1D;
                const int parameter = w.size() >= 2 ? TextParameter(form, w[1]) : -1;
                if (parameter < 0)
                    return fail("blend1d needs a parameter defined before it");
                node.parameter = (std::uint32_t)parameter;
                for (std::size_t i = 2; i < w.size(); ++i)
                {
                    // Splits at the first colon: "2:0.5" gives child 2 and threshold 0.5. The
                    // child usually has no line yet, so its index is only judged by CheckForm.
                    const std::size_t colon = w[i].find(':');
                    TreeChild child;
                    if (colon == std::string::npos || !TextIndex(w[i].substr(0, colon), child.node) || !TextNumber(w[i].substr(colon + 1), child.threshold))
                        return fail("'" + w[i] + "' is not <child>:<threshold>");
                    node.children.push_back(child);
                }
            }
            state->tree.push_back(node);
        }
        else if (key == "transition")
        {
            if (state == nullptr || w.size() < 2)
                return fail("transition <state> ... needs a state before it");
            Transition transition;
            for (std::size_t i = 2; i < w.size(); ++i)
            {
                if (w[i] == "fixed")
                    transition.fixedDuration = true;
                else if (w[i] == "duration" && i + 1 < w.size() && TextNumber(w[i + 1], transition.duration))
                    ++i;
                else if (w[i] == "offset" && i + 1 < w.size() && TextNumber(w[i + 1], transition.offset))
                    ++i;
                else if (w[i] == "exit" && i + 1 < w.size() && TextNumber(w[i + 1], transition.exitTime))
                {
                    // An exit time is given by its number alone; the switch is set with it so that
                    // the two cannot disagree.
                    transition.hasExitTime = true;
                    ++i;
                }
                else
                    return fail("unknown transition setting '" + w[i] + "'");
            }
            state->transitions.push_back(transition);
            lastTransition = kTextStateTransition;
            // Recorded after the push_back, so that size() - 1 is the index of the new transition.
            // w[1] may name a state, or a machine through an enter: or exit: prefix.
            pending.push_back(PendingDestination{form.layers.size() - 1, form.layers.back().states.size() - 1, state->transitions.size() - 1, lineNumber, w[1]});
        }
        else if (key == "when")
        {
            // Picks the most recent transition, entry or exit. Clip, blend1d and behaviour lines
            // do not change lastTransition, so a when line after one of them still belongs to the
            // transition before it. Several when lines add several conditions.
            std::vector<Condition>* conditions = nullptr;
            if (lastTransition == kTextStateTransition && state != nullptr && !state->transitions.empty())
                conditions = &state->transitions.back().conditions;
            else if (lastTransition == kTextEntryTransition && machine != nullptr && !machine->entries.empty())
                conditions = &machine->entries.back().conditions;
            else if (lastTransition == kTextExitTransition && machine != nullptr && !machine->exits.empty())
                conditions = &machine->exits.back().conditions;
            if (conditions == nullptr || w.size() < 3 || w.size() > 4)
                return fail("when <parameter> <mode> [<threshold>] needs a transition before it");
            Condition condition;
            const int parameter = TextParameter(form, w[1]);
            if (parameter < 0)
                return fail("unknown parameter '" + w[1] + "'");
            condition.parameter = (std::uint32_t)parameter;
            static const std::map<std::string, std::uint32_t> modes = {
                {"if", 1}, {"ifnot", 2}, {"greater", 3}, {"less", 4}, {"equals", 6}, {"notequal", 7}};
            const auto mode = modes.find(w[2]);
            if (mode == modes.end())
                return fail("unknown condition '" + w[2] + "'");
            condition.mode = mode->second;
            // The threshold is optional for every mode; without it the condition keeps its initial
            // value.
            if (w.size() == 4 && !TextNumber(w[3], condition.threshold))
                return fail("'" + w[3] + "' is not a number");
            conditions->push_back(condition);
        }
        else
            return fail("unknown record '" + key + "'");
    }
    // All lines are read, so every state and machine has its final index and nothing is added any
    // more; references into form stay valid through both loops.
    for (const PendingDestination& destination : pending)
    {
        const Layer& layer = form.layers[destination.layer];
        Transition& transition = form.layers[destination.layer].states[destination.state].transitions[destination.transition];
        const std::size_t colon = destination.name.find(':');
        const std::string prefix = colon != std::string::npos ? destination.name.substr(0, colon) : std::string();
        // "enter:Combat" looks for machine Combat and leads to its entry, "exit:Combat" to its
        // exit. A name with any other prefix is looked up whole as a state name.
        if (prefix == "enter" || prefix == "exit")
        {
            const std::string machineName = destination.name.substr(colon + 1);
            // The size of the list stands for "not found", as it is no valid index.
            std::size_t found = layer.machines.size();
            for (std::size_t m = 0; m < layer.machines.size(); ++m)
                if (layer.machines[m].name == machineName)
                    found = m;
            if (found == layer.machines.size())
            {
                // Points the message at the line that held the transition, since lineNumber now
                // stands at the end of the text.
                lineNumber = destination.line;
                return fail("no machine '" + machineName + "' in layer '" + layer.name + "'");
            }
            transition.destination = (std::uint32_t)found;
            transition.destinationKind = prefix == "enter" ? kToMachineEntry : kToMachineExit;
            continue;
        }
        const int found = TextFindState(layer, destination.name);
        if (found < 0)
        {
            lineNumber = destination.line;
            return fail("no state '" + destination.name + "' in layer '" + layer.name + "'");
        }
        transition.destination = (std::uint32_t)found;
    }
    // Entries and exits lead to states only, so no prefix is looked for here.
    for (const PendingNodeDestination& destination : pendingNodes)
    {
        Layer& layer = form.layers[destination.layer];
        const int found = TextFindState(layer, destination.name);
        if (found < 0)
        {
            lineNumber = destination.line;
            return fail("no state '" + destination.name + "' in layer '" + layer.name + "'");
        }
        Machine& machine = layer.machines[destination.machine];
        (destination.side == 0 ? machine.entries : machine.exits)[destination.transition].destination = (std::uint32_t)found;
    }
    // Catches what single lines cannot show, such as a clip index beyond the clips count, a badly
    // linked blend tree or a text without any layer. These messages carry a path of indexes, not a
    // line number.
    if (!CheckForm(form, error))
    {
        form = Form();
        return false;
    }
    return true;
}
} // namespace controllerform
