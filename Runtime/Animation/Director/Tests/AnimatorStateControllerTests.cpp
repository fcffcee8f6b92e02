// The stored controller form: text to bytes and back, every check of the reader at its limit and
// one past, truncated, oversized and random data, the constant built from a form, and a
// controller asset run by the controller playable.

#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    namespace cf = controllerform;
    namespace smc = movara::animation;

    // The indices in the tests below come from the order of these records: parameters Speed 0,
    // Blend 1, Jump 2, Count 3, Grounded 4; states Idle 0 and Walk 1 in layer 0, Wave 0 in layer
    // 1. Adding or moving a record shifts them, and with them the expected error texts. Walk's
    // tree has three nodes, and blend1d lists its children as node:threshold, so "1:0 2:1" puts
    // node 1 at 0 and node 2 at 1. Idle leads to Walk before Walk is defined, so state names may
    // be used ahead of their record.
    const char* const kStateControllerText =
        "# two layers\n"
        "parameter Speed float\n"
        "parameter Blend float 0.25\n"
        "parameter Jump trigger\n"
        "parameter Count int 3\n"
        "parameter Grounded bool 1\n"
        "clips 3\n"
        "layer Base\n"
        "state Idle\n"
        "clip 0\n"
        "transition Walk duration 0.25\n"
        "when Speed greater 0.1\n"
        "state Walk speed 2\n"
        "blend1d Blend 1:0 2:1\n"
        "clip 1\n"
        "clip 2 2\n"
        "transition Idle exit 0.75 fixed\n"
        "when Jump if\n"
        "layer Upper additive weight 0.5\n"
        "state Wave noloop\n"
        "clip 2\n";

    // Gives each caller its own copy, so a test may change the form freely. The parse is held by
    // EXPECT and not ASSERT because ASSERT returns from the function without a value, which a
    // function that returns a form cannot do. A failed parse is therefore reported here and the
    // caller still goes on, with whatever form the parser left.
    cf::Form StateControllerForm()
    {
        cf::Form form;
        std::string error;
        EXPECT_TRUE(cf::ParseFormText(kStateControllerText, form, error)) << error;
        return form;
    }

    std::vector<std::uint8_t> StateControllerBytes()
    {
        std::vector<std::uint8_t> bytes;
        cf::WriteForm(StateControllerForm(), bytes);
        return bytes;
    }

    // Overwrites four bytes in place, lowest byte first, whatever the byte order of the machine:
    // 0x80000000 becomes 00 00 00 80. The length does not change and the offset is not checked, so
    // offset + 4 must lie within the bytes. Offset 4 is the version and offset 8 the parameter
    // count.
    void PutFormWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + (std::size_t)i] = (std::uint8_t)(value >> (8 * i));
    }

    // Goes from text to form, to bytes, to a second form and to bytes again. Comparing the two
    // byte arrays at the end covers every field the writer stores, without a comparison of forms
    // field by field; the checks on the first form show that the text was understood correctly to
    // begin with.
    TEST(ControllerFormTest, TextReadsIntoTheFormAndTheBytesReadBackTheSame)
    {
        const cf::Form form = StateControllerForm();
        // The sizes are held by ASSERT before anything is indexed, since reading past the end of a
        // vector would be undefined behaviour and not a clean test failure.
        ASSERT_EQ(5u, form.parameters.size());
        EXPECT_EQ(cf::kParameterTrigger, form.parameters[2].type);
        EXPECT_EQ(0.25f, form.parameters[1].defaultValue);
        EXPECT_EQ(3u, form.clipCount);
        ASSERT_EQ(2u, form.layers.size());
        const cf::Layer& base = form.layers[0];
        ASSERT_EQ(2u, base.states.size());
        ASSERT_EQ(1u, base.states[0].transitions.size());
        EXPECT_EQ(1u, base.states[0].transitions[0].destination);
        EXPECT_EQ(0u, base.states[1].transitions[0].destination);
        EXPECT_TRUE(base.states[1].transitions[0].hasExitTime);
        EXPECT_TRUE(base.states[1].transitions[0].fixedDuration);
        EXPECT_EQ(0.75f, base.states[1].transitions[0].exitTime);
        // The tree is a flat array in the order of the text: the blend1d node at 0, its two clip
        // leaves at 1 and 2. The record "clip 2 2" is clip 2 with a duration scale of 2, which is
        // what node 2 is asked for below.
        ASSERT_EQ(3u, base.states[1].tree.size());
        EXPECT_EQ(cf::kNode1D, base.states[1].tree[0].kind);
        EXPECT_EQ(2.0f, base.states[1].tree[2].durationScale);
        EXPECT_TRUE(form.layers[1].additive);
        EXPECT_FALSE(form.layers[1].states[0].loop);

        std::vector<std::uint8_t> bytes;
        cf::WriteForm(form, bytes);
        cf::Form read;
        std::string error;
        ASSERT_TRUE(cf::ReadForm(bytes.data(), bytes.size(), read, error)) << error;
        std::vector<std::uint8_t> again;
        cf::WriteForm(read, again);
        EXPECT_EQ(bytes, again);
    }

    // A form laid out byte by byte from the stored layout (little-endian words, floats as their
    // bits, names as a length and the bytes): the reader takes every field from where the layout
    // puts it, and the writer gives back the same bytes.
    TEST(ControllerFormTest, AFormWrittenByHandReadsFieldByFieldAndWritesBackTheSameBytes)
    {
        // The first state has a single clip and a transition, the second a 1D tree and no
        // transition, so both node kinds and both an empty and a filled transition list are met.
        // The values are chosen to differ from field to field where possible: duration 0.25,
        // offset 0.5 and exit time 0.75 would show two swapped words at once. Floats are their
        // bits in little-endian order, so 0.25 is 0x3E800000 and is laid out as 00 00 80 3E.
        const std::vector<std::uint8_t> bytes = {
            0x5A, 0x43, 0x54, 0x4C, 0x01, 0x00, 0x00, 0x00,                  // "ZCTL", version 1
            0x01, 0x00, 0x00, 0x00,                                          // 1 parameter
            0x01, 0x00, 0x00, 0x00, 's', 0x01, 0x00, 0x00, 0x00,             //   "s", float
            0x00, 0x00, 0x00, 0x3F,                                          //   default 0.5
            0x02, 0x00, 0x00, 0x00,                                          // 2 clips
            0x01, 0x00, 0x00, 0x00,                                          // 1 layer
            0x04, 0x00, 0x00, 0x00, 'B', 'a', 's', 'e',                      //   "Base"
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,                  //   additive, weight 1
            0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                  //   default state 1, 2 states
            0x04, 0x00, 0x00, 0x00, 'I', 'd', 'l', 'e',                      //     "Idle"
            0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,                  //     speed 2, no loop
            0x01, 0x00, 0x00, 0x00,                                          //     1 node
            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                  //       clip 1
            0x00, 0x00, 0x80, 0x3E,                                          //       duration scale 0.25
            0x01, 0x00, 0x00, 0x00,                                          //     1 transition
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E,                  //       to 1, duration 0.25
            0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F,                  //       offset 0.5, exit 0.75
            0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                  //       exit time and fixed, 1 condition
            0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                  //         greater, parameter 0
            0xCD, 0xCC, 0xCC, 0x3D,                                          //         threshold 0.1
            0x04, 0x00, 0x00, 0x00, 'W', 'a', 'l', 'k',                      //     "Walk"
            0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x00, 0x00,                  //     speed 1, loop
            0x03, 0x00, 0x00, 0x00,                                          //     3 nodes
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                  //       1D on parameter 0
            0x02, 0x00, 0x00, 0x00,                                          //       2 children
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                  //         node 1 at 0
            0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,                  //         node 2 at 1
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // clip 0, scale 1
            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // clip 1, scale 1
            0x00, 0x00, 0x00, 0x00,                                          //     no transition
        };
        cf::Form form;
        std::string error;
        // The data says version 1, which has no words for behaviours or machines. The reader must
        // still take it and leave those lists empty, as the last checks on the form require.
        ASSERT_TRUE(cf::ReadForm(bytes.data(), bytes.size(), form, error)) << error;
        ASSERT_EQ(1u, form.parameters.size());
        EXPECT_EQ("s", form.parameters[0].name);
        EXPECT_EQ(cf::kParameterFloat, form.parameters[0].type);
        EXPECT_EQ(0.5f, form.parameters[0].defaultValue);
        EXPECT_EQ(2u, form.clipCount);
        ASSERT_EQ(1u, form.layers.size());
        const cf::Layer& layer = form.layers[0];
        EXPECT_EQ("Base", layer.name);
        EXPECT_TRUE(layer.additive);
        EXPECT_EQ(1.0f, layer.defaultWeight);
        EXPECT_EQ(1u, layer.defaultState);
        ASSERT_EQ(2u, layer.states.size());
        const cf::State& idle = layer.states[0];
        EXPECT_EQ("Idle", idle.name);
        EXPECT_EQ(2.0f, idle.speed);
        EXPECT_FALSE(idle.loop);
        ASSERT_EQ(1u, idle.tree.size());
        EXPECT_EQ(cf::kNodeClip, idle.tree[0].kind);
        EXPECT_EQ(1u, idle.tree[0].clip);
        EXPECT_EQ(0.25f, idle.tree[0].durationScale);
        ASSERT_EQ(1u, idle.transitions.size());
        const cf::Transition& t = idle.transitions[0];
        EXPECT_EQ(1u, t.destination);
        EXPECT_EQ(0.25f, t.duration);
        EXPECT_EQ(0.5f, t.offset);
        EXPECT_EQ(0.75f, t.exitTime);
        EXPECT_TRUE(t.hasExitTime);
        EXPECT_TRUE(t.fixedDuration);
        ASSERT_EQ(1u, t.conditions.size());
        EXPECT_EQ(3u, t.conditions[0].mode);
        EXPECT_EQ(0u, t.conditions[0].parameter);
        // Exact comparison holds although 0.1 has no exact binary form: the stored bits 0x3DCCCCCD
        // are those of the nearest float, which is also the value of the literal 0.1f.
        EXPECT_EQ(0.1f, t.conditions[0].threshold);
        const cf::State& walk = layer.states[1];
        EXPECT_EQ("Walk", walk.name);
        EXPECT_TRUE(walk.loop);
        ASSERT_EQ(3u, walk.tree.size());
        EXPECT_EQ(cf::kNode1D, walk.tree[0].kind);
        ASSERT_EQ(2u, walk.tree[0].children.size());
        EXPECT_EQ(2u, walk.tree[0].children[1].node);
        EXPECT_EQ(1.0f, walk.tree[0].children[1].threshold);
        EXPECT_EQ(1u, walk.tree[2].clip);
        EXPECT_TRUE(walk.transitions.empty());
        EXPECT_TRUE(idle.behaviours.empty());
        EXPECT_TRUE(layer.machines.empty());

        // Written back in version 2: the same words, with a behaviour count of 0 after each
        // state's transitions and a machine count of 0 after the layer's states.
        std::vector<std::uint8_t> expected = bytes;
        // The version is the second word, after the four bytes of the magic. The other words of
        // the version 1 form stay as they are, so a transition that leads to a state takes the
        // same words in both versions.
        PutFormWord(expected, 4, 2);
        const std::uint8_t walkName[] = {0x04, 0x00, 0x00, 0x00, 'W', 'a', 'l', 'k'};
        // The length is part of the pattern, so the match is the start of Walk's record and not
        // just its letters. That is also where Idle's record ends, right after its transitions,
        // which is the place for Idle's behaviour count.
        const auto walkAt = std::search(expected.begin(), expected.end(), std::begin(walkName), std::end(walkName));
        ASSERT_NE(expected.end(), walkAt);
        expected.insert(walkAt, 4, 0x00);
        // Two words of zero at the very end: Walk's behaviour count, as Walk is the last state,
        // and then the machine count of the only layer.
        expected.insert(expected.end(), 8, 0x00);
        std::vector<std::uint8_t> written;
        cf::WriteForm(form, written);
        EXPECT_EQ(expected, written);
    }

    // The names resolve to go 0, Idle 0, Swing 1 and Combat 0. Both states belong to the layer and
    // not to the machine, which only refers to them through its entry and leave records. A "when"
    // line belongs to the way above it, so the entry to Swing has a condition and the entry to
    // Idle has none. The behaviours follow whichever state or machine was opened last: two go to
    // Idle and one to Combat.
    const char* const kMachineFormText =
        "parameter go trigger\n"
        "clips 1\n"
        "layer L\n"
        "state Idle\n"
        "clip 0\n"
        "behaviour Game.dll Game.Steps\n"
        "behaviour Game.dll Plain\n"
        "transition enter:Combat\n"
        "when go if\n"
        "state Swing\n"
        "clip 0\n"
        "transition exit:Combat duration 0.5\n"
        "machine Combat\n"
        "entry Swing\n"
        "when go ifnot\n"
        "entry Idle\n"
        "leave Idle\n"
        "behaviour Game.dll Game.Guard\n";

    // States and machines carry their behaviour references; transitions lead into a machine's
    // entry or exit; the machine's ways lead to states. The tail is laid out by hand.
    TEST(ControllerFormTest, BehavioursAndMachinesAreStoredAndReadBack)
    {
        cf::Form form;
        std::string error;
        ASSERT_TRUE(cf::ParseFormText(kMachineFormText, form, error)) << error;
        std::vector<std::uint8_t> bytes;
        cf::WriteForm(form, bytes);
        cf::Form read;
        ASSERT_TRUE(cf::ReadForm(bytes.data(), bytes.size(), read, error)) << error;
        const cf::Layer& layer = read.layers[0];
        ASSERT_EQ(2u, layer.states.size());
        ASSERT_EQ(2u, layer.states[0].behaviours.size());
        EXPECT_EQ("Game.dll", layer.states[0].behaviours[0].assembly);
        EXPECT_EQ("Game.Steps", layer.states[0].behaviours[0].className);
        EXPECT_EQ("Plain", layer.states[0].behaviours[1].className);
        EXPECT_TRUE(layer.states[1].behaviours.empty());
        // The same destination number means different things by kind: with kToMachineEntry or
        // kToMachineExit it is an index into the layer's machines, otherwise into its states. Both
        // transitions here hold 0, for Combat, and only the kind tells them apart.
        EXPECT_EQ(cf::kToMachineEntry, layer.states[0].transitions[0].destinationKind);
        EXPECT_EQ(0u, layer.states[0].transitions[0].destination);
        EXPECT_EQ(cf::kToMachineExit, layer.states[1].transitions[0].destinationKind);
        EXPECT_EQ(0.5f, layer.states[1].transitions[0].duration);
        ASSERT_EQ(1u, layer.machines.size());
        const cf::Machine& machine = layer.machines[0];
        EXPECT_EQ("Combat", machine.name);
        ASSERT_EQ(2u, machine.entries.size());
        EXPECT_EQ(1u, machine.entries[0].destination);
        ASSERT_EQ(1u, machine.entries[0].conditions.size());
        EXPECT_EQ(2u, machine.entries[0].conditions[0].mode);
        EXPECT_EQ(0u, machine.entries[1].destination);
        ASSERT_EQ(1u, machine.exits.size());
        EXPECT_EQ(0u, machine.exits[0].destination);
        ASSERT_EQ(1u, machine.behaviours.size());
        EXPECT_EQ("Game.Guard", machine.behaviours[0].className);
        // The machines are the last thing stored in a layer, and this form has one layer, so the
        // end of the bytes can be compared without knowing how long the states before it are. The
        // block is 88 bytes long and starts with the machine count, which the patches below rely
        // on.
        const std::vector<std::uint8_t> tail = {
            0x01, 0x00, 0x00, 0x00,                                          // 1 machine
            0x06, 0x00, 0x00, 0x00, 'C', 'o', 'm', 'b', 'a', 't',            //   "Combat"
            0x02, 0x00, 0x00, 0x00,                                          //   2 entries
            0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                  //     to 1, 1 condition
            0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // ifnot go 0
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                  //     to 0, no condition
            0x01, 0x00, 0x00, 0x00,                                          //   1 exit
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                  //     to 0, no condition
            0x01, 0x00, 0x00, 0x00,                                          //   1 behaviour
            0x08, 0x00, 0x00, 0x00, 'G', 'a', 'm', 'e', '.', 'd', 'l', 'l',
            0x0A, 0x00, 0x00, 0x00, 'G', 'a', 'm', 'e', '.', 'G', 'u', 'a', 'r', 'd',
        };
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(tail, std::vector<std::uint8_t>(bytes.end() - (std::ptrdiff_t)tail.size(), bytes.end()));
        std::vector<std::uint8_t> again;
        cf::WriteForm(read, again);
        EXPECT_EQ(bytes, again);

        // The counts of the new records at the bytes left: the machine count of 2^31.
        std::vector<std::uint8_t> huge = bytes;
        // The first word of the tail is the machine count. A value of 2^31 multiplied by an even
        // record size would wrap to 0 in 32 bits, so this is the count that a size check done in
        // too narrow a type would let through.
        PutFormWord(huge, bytes.size() - tail.size(), 0x80000000u);
        EXPECT_FALSE(cf::ReadForm(huge.data(), huge.size(), read, error));
        EXPECT_EQ("the machine count 2147483648 exceeds the bytes left", error);
        // The machine's behaviour count: 3 records of 8 bytes fit in the 26 bytes left, 4 do not.
        const std::size_t behaviourCountAt = bytes.size() - 26 - 4;   // 26 bytes of names follow
        // A behaviour takes at least 8 bytes, the two length words of its names. With 26 bytes
        // left, 3 x 8 = 24 fits and 4 x 8 = 32 does not, so 4 must be refused by the count itself.
        std::vector<std::uint8_t> past = bytes;
        PutFormWord(past, behaviourCountAt, 4);
        EXPECT_FALSE(cf::ReadForm(past.data(), past.size(), read, error));
        EXPECT_EQ("the behaviour count 4 exceeds the bytes left", error);
        // Three passes the count check, yet the read still fails: the first record, 12 bytes for
        // "Game.dll" and 14 for "Game.Guard", uses up all 26 bytes and nothing is left for the
        // second. The test therefore only asks that the error is not the one about the count.
        PutFormWord(past, behaviourCountAt, 3);
        EXPECT_FALSE(cf::ReadForm(past.data(), past.size(), read, error));
        EXPECT_EQ(std::string::npos, error.find("the behaviour count")) << error;
    }

    // For each field two changes are made one after the other to the same form: the last value
    // that is accepted, then the first that is not. The second writes the same field as the first,
    // so the refusal is due to that field alone.
    TEST(ControllerFormTest, MachineDestinationsAndBehaviourNamesAreCheckedAtTheirLimitAndOnePast)
    {
        struct Case
        {
            const char* what;
            std::function<void(cf::Form&)> atLimit;
            std::function<void(cf::Form&)> onePast;
            const char* error;
        };
        // The limits follow from kMachineFormText: one machine, two states and one parameter. An
        // index equal to the count is the first one refused, as in "machine 1 of 1". For the names
        // the limit is a length: one character passes, an empty assembly or class name does not.
        const Case cases[] = {
            {"machine of a transition", [](cf::Form& f) { f.layers[0].states[0].transitions[0].destination = 0; },
                [](cf::Form& f) { f.layers[0].states[0].transitions[0].destination = 1; }, "layer 0 state 0 transition 0 leads to machine 1 of 1"},
            {"destination kind", [](cf::Form& f) { f.layers[0].states[0].transitions[0].destinationKind = cf::kToMachineExit; },
                [](cf::Form& f) { f.layers[0].states[0].transitions[0].destinationKind = 3; },
                "layer 0 state 0 transition 0 has the unknown destination kind 3"},
            {"entry state", [](cf::Form& f) { f.layers[0].machines[0].entries[0].destination = 1; },
                [](cf::Form& f) { f.layers[0].machines[0].entries[0].destination = 2; }, "layer 0 machine 0 entry 0 leads to state 2 of 2"},
            {"exit state", [](cf::Form& f) { f.layers[0].machines[0].exits[0].destination = 1; },
                [](cf::Form& f) { f.layers[0].machines[0].exits[0].destination = 2; }, "layer 0 machine 0 exit 0 leads to state 2 of 2"},
            {"entry condition", [](cf::Form& f) { f.layers[0].machines[0].entries[0].conditions[0].parameter = 0; },
                [](cf::Form& f) { f.layers[0].machines[0].entries[0].conditions[0].parameter = 1; },
                "layer 0 machine 0 entry 0 condition 0 names parameter 1 of 1"},
            {"state behaviour", [](cf::Form& f) { f.layers[0].states[0].behaviours[1].className = "P"; },
                [](cf::Form& f) { f.layers[0].states[0].behaviours[1].className.clear(); }, "layer 0 state 0 behaviour 1 names no script class"},
            {"machine behaviour", [](cf::Form& f) { f.layers[0].machines[0].behaviours[0].assembly = "G"; },
                [](cf::Form& f) { f.layers[0].machines[0].behaviours[0].assembly.clear(); }, "layer 0 machine 0 behaviour 0 names no script class"},
        };
        for (const Case& c : cases)
        {
            cf::Form form;
            std::string error;
            // The form is parsed anew for each case, because the case before has left its form
            // broken. An ASSERT that fails here ends the whole test and not just this round.
            ASSERT_TRUE(cf::ParseFormText(kMachineFormText, form, error)) << error;
            c.atLimit(form);
            EXPECT_TRUE(cf::CheckForm(form, error)) << c.what << ": " << error;
            c.onePast(form);
            EXPECT_FALSE(cf::CheckForm(form, error)) << c.what;
            EXPECT_EQ(c.error, error) << c.what;
        }
        // Text faults of the new records.
        const std::pair<const char*, const char*> texts[] = {
            {"clips 1\nlayer L\nstate S\nclip 0\ntransition enter:Nowhere\n", "line 5: no machine 'Nowhere' in layer 'L'"},
            {"clips 1\nlayer L\nstate S\nclip 0\nmachine M\nentry Nowhere\n", "line 6: no state 'Nowhere' in layer 'L'"},
            {"layer L\nentry S\n", "line 2: entry <state> needs a machine before it"},
            {"layer L\nbehaviour A.dll B\n", "line 2: behaviour <assembly> <class> needs a state or machine before it"},
            {"layer L\nmachine M\nmachine M\n", "line 3: machine 'M' is defined twice in its layer"},
            {"layer L\nstate S\nmachine M\nclip 0\n", "line 4: a blend tree node outside a state"},
        };
        // A name that cannot be resolved is reported at the line that uses it, although it may
        // legally be defined further down. The last text shows that a machine record closes the
        // state before it: the clip after it has no state to go to, even though the layer has one.
        for (const auto& text : texts)
        {
            cf::Form form;
            std::string error;
            EXPECT_FALSE(cf::ParseFormText(text.first, form, error)) << text.first;
            EXPECT_EQ(text.second, error) << text.first;
        }
    }

    // Faults met while reading a record start with its line. Where the lines are all well formed
    // but the form as a whole is wrong, the message comes from the whole-form check and names
    // layer, state and node instead, as in the last case: with "clips 1" the only clip is 0, so
    // "clip 1" is one past.
    TEST(ControllerFormTest, TextFaultsNameTheirLine)
    {
        struct Case
        {
            const char* text;
            const char* error;
        };
        // Unlike states, parameters must be defined above the line that blends by them, so blend1d
        // fails on its own line.
        const Case cases[] = {
            {"parameter A vector\n", "line 1: unknown parameter type 'vector'"},
            {"clips 1\nlayer L\nstate S\ntransition Nowhere\n", "line 4: no state 'Nowhere' in layer 'L'"},
            {"layer L\nstate S\nstate S\n", "line 3: state 'S' is defined twice in its layer"},
            {"clip 0\n", "line 1: a blend tree node outside a state"},
            {"layer L\nstate S\nblend1d Missing 1:0\n", "line 3: blend1d needs a parameter defined before it"},
            {"parameter A float\nparameter A int\n", "line 2: parameter 'A' is defined twice"},
            {"frobnicate\n", "line 1: unknown record 'frobnicate'"},
            // Well formed text whose form does not pass the checks.
            {"clips 1\nlayer L\nstate S\nclip 1\n", "layer 0 state 0 node 0 plays clip 1 of 1"},
        };
        for (const Case& c : cases)
        {
            cf::Form form;
            std::string error;
            EXPECT_FALSE(cf::ParseFormText(c.text, form, error)) << c.text;
            EXPECT_EQ(c.error, error) << c.text;
            // Some of these texts have good layers and states before the fault. The form given out
            // must not show them, so that a caller never sees half a form.
            EXPECT_TRUE(form.layers.empty()) << c.text;
        }
    }

    // Cutting the bytes at every length puts the end inside each kind of word, name and record in
    // turn, and also exactly between records, where a reader that only checks within a record
    // would miss it. A failed read must give a message and leave no layers behind.
    TEST(ControllerFormTest, EveryTruncationFailsAndTheWholeFormIsTheOnlyLengthThatReads)
    {
        const std::vector<std::uint8_t> bytes = StateControllerBytes();
        for (std::size_t size = 0; size < bytes.size(); ++size)
        {
            cf::Form form;
            std::string error;
            EXPECT_FALSE(cf::ReadForm(bytes.data(), size, form, error)) << size;
            EXPECT_FALSE(error.empty()) << size;
            EXPECT_TRUE(form.layers.empty()) << size;
        }
        cf::Form form;
        std::string error;
        EXPECT_TRUE(cf::ReadForm(bytes.data(), bytes.size(), form, error)) << error;
        // One byte past the end is refused too.
        std::vector<std::uint8_t> longer = bytes;
        // A read has to use up its input exactly. The extra zero byte comes after a complete form,
        // so only the check after the last layer can catch it.
        longer.push_back(0);
        EXPECT_FALSE(cf::ReadForm(longer.data(), longer.size(), form, error));
        EXPECT_EQ("the form has bytes after its last layer", error);
        // The size of 16 would be enough for the magic and the version, so the refusal here is due
        // to the null pointer. It is reported in the same words as data that is too short.
        EXPECT_FALSE(cf::ReadForm(nullptr, 16, form, error));
        EXPECT_EQ("the form ends inside the header", error);
    }

    // The two-layer form has neither behaviours nor machines, only their zero counts. Here the
    // cuts also fall inside assembly and class names, entries, exits and the conditions of an
    // entry.
    TEST(ControllerFormTest, EveryTruncationOfAFormWithBehavioursAndMachinesFails)
    {
        cf::Form parsed;
        std::string error;
        ASSERT_TRUE(cf::ParseFormText(kMachineFormText, parsed, error)) << error;
        std::vector<std::uint8_t> bytes;
        cf::WriteForm(parsed, bytes);
        for (std::size_t size = 0; size < bytes.size(); ++size)
        {
            cf::Form form;
            EXPECT_FALSE(cf::ReadForm(bytes.data(), size, form, error)) << size;
            EXPECT_FALSE(error.empty()) << size;
            EXPECT_TRUE(form.layers.empty()) << size;
        }
        cf::Form form;
        EXPECT_TRUE(cf::ReadForm(bytes.data(), bytes.size(), form, error)) << error;
    }

    // A count is compared with the bytes that remain before its records are read, so that damaged
    // data cannot ask for a huge array. The smallest parameter is 12 bytes: a name length of 0,
    // the type and the default. With 57 bytes left, for example, 4 parameters would fit in 48
    // bytes and 5 would need 60.
    TEST(ControllerFormTest, CountsAreHeldAgainstTheBytesLeftAtTheLimitAndOnePast)
    {
        // A form with no parameters whose parameter count is raised: 12 bytes a parameter.
        cf::Form form;
        // The form has no parameters, so the words at the front sit at fixed offsets that the
        // patches below use: parameter count 8, clip count 12, layer count 16, length of the layer
        // name 20. Adding a parameter here would move the last three.
        form.layers.resize(1);
        form.layers[0].name = "L";
        form.layers[0].states.resize(1);
        std::vector<std::uint8_t> bytes;
        cf::WriteForm(form, bytes);
        const std::size_t left = bytes.size() - 12;     // after magic, version and the count
        const std::string limit = std::to_string(left / 12);
        const std::string past = std::to_string(left / 12 + 1);
        const std::vector<std::pair<std::uint32_t, std::string> > cases = {
            {0x80000000u, "the parameter count 2147483648 exceeds the bytes left"},
            {0xFFFFFFFFu, "the parameter count 4294967295 exceeds the bytes left"},
            {(std::uint32_t)(left / 12 + 1), "the parameter count " + past + " exceeds the bytes left"},
        };
        for (const auto& c : cases)
        {
            std::vector<std::uint8_t> patched = bytes;
            PutFormWord(patched, 8, c.first);
            cf::Form read;
            std::string error;
            EXPECT_FALSE(cf::ReadForm(patched.data(), patched.size(), read, error));
            EXPECT_EQ(c.second, error);
        }
        // At the limit the count passes the size check and the reader goes on to the records.
        std::vector<std::uint8_t> atLimit = bytes;
        // The count is now believable but there are no such records, so the words of the clip
        // count and the layer are read as parameters and the read fails further on. What matters
        // is that the message is no longer about the parameter count.
        PutFormWord(atLimit, 8, (std::uint32_t)(left / 12));
        cf::Form read;
        std::string error;
        EXPECT_FALSE(cf::ReadForm(atLimit.data(), atLimit.size(), read, error));
        EXPECT_EQ(std::string::npos, error.find("the parameter count")) << error << " at " << limit;

        // A layer count of 2^31 and a name length of 2^31.
        std::vector<std::uint8_t> layers = bytes;
        // Offset 16 is the layer count. The length of a name is held against the bytes left in the
        // same way, which the patch at offset 20 shows.
        PutFormWord(layers, 16, 0x80000000u);
        EXPECT_FALSE(cf::ReadForm(layers.data(), layers.size(), read, error));
        EXPECT_EQ("the layer count 2147483648 exceeds the bytes left", error);
        std::vector<std::uint8_t> name = bytes;
        PutFormWord(name, 20, 0x80000000u);
        EXPECT_FALSE(cf::ReadForm(name.data(), name.size(), read, error));
        EXPECT_EQ("the layer name count 2147483648 exceeds the bytes left", error);
    }

    // Works like the table for machines above: the limit first, then one past it on the same form.
    // Here the form has two states in layer 0, three clips, five parameters and three nodes in
    // Walk's tree, so the last accepted indices are 1, 2, 4 and 2.
    TEST(ControllerFormTest, IndicesAreCheckedAtTheirLimitAndOnePast)
    {
        struct Case
        {
            const char* what;
            std::function<void(cf::Form&)> atLimit;
            std::function<void(cf::Form&)> onePast;
            const char* error;
        };
        // Thresholds may be equal but must not fall: child 0 of Walk's tree is at 0, so 0 passes
        // for child 1 and -0.5 does not. For the child index, 3 is one past the last node of the
        // tree and gets the same message as a node that lies before its parent.
        const Case cases[] = {
            {"transition destination", [](cf::Form& f) { f.layers[0].states[0].transitions[0].destination = 1; },
                [](cf::Form& f) { f.layers[0].states[0].transitions[0].destination = 2; }, "layer 0 state 0 transition 0 leads to state 2 of 2"},
            {"leaf clip", [](cf::Form& f) { f.layers[0].states[0].tree[0].clip = 2; }, [](cf::Form& f) { f.layers[0].states[0].tree[0].clip = 3; },
                "layer 0 state 0 node 0 plays clip 3 of 3"},
            {"default state", [](cf::Form& f) { f.layers[0].defaultState = 1; }, [](cf::Form& f) { f.layers[0].defaultState = 2; },
                "layer 0 starts in state 2 of 2"},
            {"child index", [](cf::Form& f) { f.layers[0].states[1].tree[0].children[1].node = 2; },
                [](cf::Form& f) { f.layers[0].states[1].tree[0].children[1].node = 3; }, "layer 0 state 1 node 0 child 1 names node 3, not a node after it"},
            {"condition parameter", [](cf::Form& f) { f.layers[0].states[0].transitions[0].conditions[0].parameter = 4; },
                [](cf::Form& f) { f.layers[0].states[0].transitions[0].conditions[0].parameter = 5; },
                "layer 0 state 0 transition 0 condition 0 names parameter 5 of 5"},
            {"threshold order", [](cf::Form& f) { f.layers[0].states[1].tree[0].children[1].threshold = 0.0f; },
                [](cf::Form& f) { f.layers[0].states[1].tree[0].children[1].threshold = -0.5f; },
                "layer 0 state 1 node 0 child 1 has a threshold below the one before it"},
        };
        for (const Case& c : cases)
        {
            cf::Form form = StateControllerForm();
            std::string error;
            c.atLimit(form);
            EXPECT_TRUE(cf::CheckForm(form, error)) << c.what << ": " << error;
            c.onePast(form);
            EXPECT_FALSE(cf::CheckForm(form, error)) << c.what;
            EXPECT_EQ(c.error, error) << c.what;
        }
    }

    // Two rules together make the flat array a tree: a child comes after its parent, which rules
    // out cycles, and each node except the first has exactly one parent, which rules out sharing
    // and loose nodes. Code that walks the tree from node 0 can then rely on coming to an end.
    TEST(ControllerFormTest, CyclicAndSharedTreeNodesAndWrongKindsAreRefused)
    {
        struct Case
        {
            const char* what;
            std::function<void(cf::Form&)> change;
            const char* error;
        };
        // Some changes break more than one rule, and the expected text fixes which is reported.
        // Pointing both children at node 1 leaves node 2 without a parent, yet node 1 with its 2
        // parents is named. Making node 2 the parent of node 1 also gives node 1 two parents, but
        // the child order is reported first.
        const Case cases[] = {
            {"a node its own child", [](cf::Form& f) { f.layers[0].states[1].tree[0].children[0].node = 0; },
                "layer 0 state 1 node 0 child 0 names node 0, not a node after it"},
            {"a child before its parent",
                [](cf::Form& f) {
                    // The leaf is turned into a proper 1D node, blending by Speed, which is a
                    // float, and with a single child. That leaves the order of parent and child as
                    // the fault to be found.
                    cf::TreeNode& leaf = f.layers[0].states[1].tree[2];
                    leaf.kind = cf::kNode1D;
                    leaf.parameter = 0;
                    leaf.children = {cf::TreeChild{1, 0.0f}};
                },
                "layer 0 state 1 node 2 child 0 names node 1, not a node after it"},
            {"a node with two parents", [](cf::Form& f) { f.layers[0].states[1].tree[0].children[1].node = 1; },
                "layer 0 state 1 node 1 has 2 parents"},
            {"a node without parent", [](cf::Form& f) { f.layers[0].states[1].tree.push_back(cf::TreeNode()); },
                "layer 0 state 1 node 3 has 0 parents"},
            {"blending by a trigger", [](cf::Form& f) { f.layers[0].states[1].tree[0].parameter = 2; },
                "layer 0 state 1 node 0 blends by parameter 2, which is not a float parameter"},
            {"an unknown condition", [](cf::Form& f) { f.layers[0].states[0].transitions[0].conditions[0].mode = 5; },
                "layer 0 state 0 transition 0 condition 0 has the unknown mode 5"},
            {"an unknown node kind", [](cf::Form& f) { f.layers[0].states[0].tree[0].kind = 7; }, "layer 0 state 0 node 0 has the unknown kind 7"},
            {"an unknown parameter type", [](cf::Form& f) { f.parameters[0].type = 2; }, "parameter 0 has the unknown type 2"},
            {"no layer", [](cf::Form& f) { f.layers.clear(); }, "the controller has no layer"},
            {"a layer without states", [](cf::Form& f) { f.layers[1].states.clear(); }, "layer 1 has no state"},
            {"an infinite speed", [](cf::Form& f) { f.layers[1].states[0].speed = INFINITY; }, "layer 1 state 0 has a speed that is not a finite number"},
            {"a NaN duration", [](cf::Form& f) { f.layers[0].states[0].transitions[0].duration = NAN; },
                "layer 0 state 0 transition 0 has a time that is not a finite number"},
        };
        for (const Case& c : cases)
        {
            cf::Form form = StateControllerForm();
            c.change(form);
            std::string error;
            EXPECT_FALSE(cf::CheckForm(form, error)) << c.what;
            EXPECT_EQ(c.error, error) << c.what;
            // The byte reader applies the same checks.
            std::vector<std::uint8_t> bytes;
            // The writer stores the form as it is, without checking it, which is what makes it
            // possible to hand broken forms to the reader. Infinity and NaN survive as well, since
            // floats are stored as their bits.
            cf::WriteForm(form, bytes);
            cf::Form read;
            std::string readError;
            EXPECT_FALSE(cf::ReadForm(bytes.data(), bytes.size(), read, readError)) << c.what;
            // The reader meets an unknown node kind before the whole-form check.
            const std::string expected = std::string(c.what) == "an unknown node kind" ? "unknown blend tree node kind 7" : c.error;
            // The kind decides which words follow: a clip leaf goes on with clip and scale, a 1D
            // node with parameter and children. The reader cannot go past a kind it does not know,
            // so it stops there with a message of its own, before there is a whole form to check.
            EXPECT_EQ(expected, readError) << c.what;
        }
    }

    // Holds a graph and a controller named Walker with three clips and the two-layer form. The
    // number of clips must agree with "clips 3" in the form, as the controller refuses a form that
    // counts differently. Tests that only give the controller another form keep the clips set
    // here.
    class AnimatorStateControllerTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            // The base is set up first and torn down last, so what it provides is there for as
            // long as the graph and the assets of this fixture are in use.
            ObjectOperationsFixture::SetUp();
            graph = CreateGraph("state controller");
            dynamic_array<PPtr<AnimationClip> > references(kMemAnimation);
            for (int k = 0; k < 3; ++k)
            {
                AnimationClip& clip = MakeAsset<AnimationClip>("clip");
                // The second value of the line is 1, 2 and 3 for the three clips, so their curves
                // differ.
                animplaytest::GiveClipDenseCurves(clip, {animplaytest::LineCurve{0.0f, 1.0f + (float)k}}, true);
                references.push_back(PPtr<AnimationClip>(&clip));
            }
            controller = &MakeAsset<AnimatorStateController>("Walker");
            controller->SetAnimationClips(references);
            controller->SetForm(StateControllerBytes());
        }
        void TearDown() override
        {
            DestroyGraphNow(*graph);
            ObjectOperationsFixture::TearDown();
        }

        PlayableGraph* graph = nullptr;
        AnimatorStateController* controller = nullptr;
    };

    // Follows the form into the constant that the state machine runs on. The main change on the
    // way is that parameters and states, known in the form by index, are now also known by the ID
    // of their name, and the controller can turn such an ID back into the string.
    TEST_F(AnimatorStateControllerTest, TheConstantHoldsTheFormsParametersLayersStatesTreesAndTransitions)
    {
        const smc::ControllerConstant* constant = controller->GetControllerConstant(true);
        ASSERT_NE(nullptr, constant);
        // The same pointer again means the constant is built once and then kept, not built for
        // each call.
        EXPECT_EQ(constant, controller->GetControllerConstant(true));
        ASSERT_EQ(2u, constant->m_LayerCount);
        ASSERT_EQ(2u, constant->m_StateMachineCount);

        // Parameters numbered within their group; triggers share the bools.
        const smc::ValueArrayConstant* layout = constant->m_Values.Get();
        ASSERT_NE(nullptr, layout);
        ASSERT_EQ(5u, layout->m_Count);
        const std::uint32_t types[5] = {smc::kFloatType, smc::kFloatType, smc::kTriggerType, smc::kIntType, smc::kBoolType};
        // The index counts within the array that holds the value and not over all parameters.
        // Speed and Blend are floats 0 and 1, Count is int 0. Jump, a trigger, takes bool 0, so
        // Grounded, the first real bool, gets 1. The defaults below are read with these indices.
        const std::uint32_t indices[5] = {0, 1, 0, 0, 1};
        const char* names[5] = {"Speed", "Blend", "Jump", "Count", "Grounded"};
        for (int p = 0; p < 5; ++p)
        {
            EXPECT_EQ(smc::StateMachineNameID(names[p]), layout->m_ValueArray[p].m_ID) << p;
            EXPECT_EQ(types[p], layout->m_ValueArray[p].m_Type) << p;
            EXPECT_EQ(indices[p], layout->m_ValueArray[p].m_Index) << p;
            EXPECT_EQ(names[p], std::string(controller->GetStringFromID(smc::StateMachineNameID(names[p])).c_str()));
        }
        const smc::ValueArray* defaults = constant->m_DefaultValues.Get();
        EXPECT_EQ(0.25f, defaults->m_FloatValues[1]);
        EXPECT_EQ(3, defaults->m_IntValues[0]);
        EXPECT_FALSE(defaults->m_BoolValues[0]);
        EXPECT_TRUE(defaults->m_BoolValues[1]);

        const smc::StateMachineConstant* base = smc::GetControllerStateMachine(*constant, 0);
        ASSERT_NE(nullptr, base);
        ASSERT_EQ(2u, base->m_StateConstantCount);
        const smc::StateConstant* walk = smc::GetState(*base, 1);
        EXPECT_EQ(smc::StateMachineNameID("Walk"), walk->m_NameID);
        // A state has two IDs, one of its bare name and one of the layer name, a dot and the state
        // name. States of the same name in two layers would share the first and differ in the
        // second.
        EXPECT_EQ(smc::StateMachineNameID("Base.Walk"), walk->m_FullPathID);
        EXPECT_EQ("Base.Walk", std::string(controller->GetStringFromID(walk->m_FullPathID).c_str()));
        EXPECT_EQ(2.0f, walk->m_Speed);
        const smc::BlendTreeConstant* tree = smc::GetStateBlendTree(*walk, 0);
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(3u, tree->m_NodeCount);
        const smc::BlendTreeNodeConstant& root = *tree->m_NodeArray[0].Get();
        EXPECT_EQ(smc::kBlendTree1D, root.m_BlendType);
        // The form says "parameter 1" and the constant says the ID of "Blend". Conditions are
        // translated in the same way, as the check of m_EventID further down shows.
        EXPECT_EQ(smc::StateMachineNameID("Blend"), root.m_BlendEventID);
        ASSERT_EQ(2u, root.m_ChildCount);
        EXPECT_EQ(2u, root.m_ChildIndices[1]);
        EXPECT_EQ(1.0f, root.m_Blend1dData.Get()->m_ChildThresholdArray[1]);
        EXPECT_EQ(2u, tree->m_NodeArray[2].Get()->m_ClipID);
        EXPECT_EQ(2.0f, tree->m_NodeArray[2].Get()->m_Duration);

        const smc::StateTransitionConstant& toWalk = *smc::GetState(*base, 0)->m_TransitionConstantArray[0].Get();
        EXPECT_EQ(1u, toWalk.m_DestinationState);
        EXPECT_EQ(0.25f, toWalk.m_TransitionDuration);
        ASSERT_EQ(1u, toWalk.m_ConditionConstantCount);
        EXPECT_EQ(smc::kConditionModeGreater, toWalk.m_ConditionConstantArray[0].Get()->m_ConditionMode);
        EXPECT_EQ(smc::StateMachineNameID("Speed"), toWalk.m_ConditionConstantArray[0].Get()->m_EventID);
        EXPECT_EQ(0.1f, toWalk.m_ConditionConstantArray[0].Get()->m_EventThreshold);

        const smc::LayerConstant* upper = smc::GetControllerLayer(*constant, 1);
        EXPECT_TRUE(upper->IsAdditive());
        EXPECT_EQ(0.5f, upper->m_DefaultWeight);
        // Each layer of this form has a state machine of its own, numbered like the layers, so
        // Wave is found as state 0 of machine 1.
        EXPECT_EQ(1u, upper->m_StateMachineIndex);
        EXPECT_FALSE(smc::GetState(*smc::GetControllerStateMachine(*constant, 1), 0)->m_Loop);

        EXPECT_EQ(3u, controller->GetAnimationClips().size());
        EXPECT_EQ(3u, controller->GetDependencyList().GetCount());
        ASSERT_NE(nullptr, controller->GetAnimationSetBindings());
        EXPECT_EQ(3u, controller->GetAnimationSetBindings()->m_AnimationSet->m_ClipCount);
        EXPECT_TRUE(controller->IsControllerThreadSafe());
        EXPECT_TRUE(controller->GetBehaviours().empty());
    }

    // Runs the machine frame by frame with the default parameters and then with Speed raised, so
    // that Idle's condition "Speed greater 0.1" is first false and then true.
    TEST_F(AnimatorStateControllerTest, TheControllerPlayableRunsTheFormsMachine)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        ASSERT_TRUE(playable->IsValid());
        AnimatorStateInfo info;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, info));
        EXPECT_EQ(smc::StateMachineNameID("Idle"), info.m_FirstStateID);
        const float dt = 1.0f / 60.0f;
        // One frame before Speed is set. Without it, a transition that starts regardless of its
        // condition would not be noticed.
        playable->PrepareControllerFrame(dt, playable, false);
        EXPECT_FALSE(playable->IsInTransition(0));
        ASSERT_EQ(kParameterSucceeded, playable->SetFloat(smc::StateMachineNameID("Speed"), 0.5f));
        // Over a quarter of Idle's second, then in Walk.
        int framesInTransition = 0;
        // Thirty frames are half a second: about 15 for the transition and the rest in Walk.
        // Walk's own transition back also needs Jump, which is never set here, so the machine is
        // still in Walk when the loop ends.
        for (int frame = 0; frame < 30; ++frame)
        {
            playable->PrepareControllerFrame(dt, playable, false);
            framesInTransition += playable->IsInTransition(0) ? 1 : 0;
        }
        // The duration of 0.25 is not marked fixed, so it is a share of Idle's length of one
        // second. That is 0.25 s, or 15 frames of 1/60 s; one frame either way is allowed for
        // where the start and the end fall and for the rounding of dt.
        EXPECT_GE(framesInTransition, 14);
        EXPECT_LE(framesInTransition, 16);
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, info));
        EXPECT_EQ(smc::StateMachineNameID("Walk"), info.m_FirstStateID);
        EXPECT_EQ(2.0f, info.m_Speed);
    }

    // The cases fail at three different stages: in the header, at a count held against the bytes
    // left, and, with a form that is fine in itself, against the clips of the controller.
    TEST_F(AnimatorStateControllerTest, ABrokenFormIsLoggedOnceAndPlaysNothing)
    {
        struct Case
        {
            std::function<std::vector<std::uint8_t>()> bytes;
            const char* message;
        };
        const Case cases[] = {
            {[] { return std::vector<std::uint8_t>{1, 2, 3}; }, "The controller data of 'Walker' is not valid (the form ends inside the header); it plays nothing"},
            {[] { std::vector<std::uint8_t> b = StateControllerBytes(); PutFormWord(b, 8, 0x80000000u); return b; },
                "The controller data of 'Walker' is not valid (the parameter count 2147483648 exceeds the bytes left); it plays nothing"},
            {[] {
                 cf::Form form = StateControllerForm();
                 // Clip 3 is valid once the form counts four clips, so the form's own checks have
                 // nothing to object to. Only the controller knows that it holds three.
                 form.clipCount = 4;
                 form.layers[0].states[0].tree[0].clip = 3;
                 std::vector<std::uint8_t> b;
                 cf::WriteForm(form, b);
                 return b;
             },
                "The controller data of 'Walker' is not valid (it names 4 clips, the controller holds 3); it plays nothing"},
        };
        for (const Case& c : cases)
        {
            // The new form also replaces the verdict on the one before, so each case gets its own
            // message. Capturing starts after this call, and the message is still caught, because
            // the form is built when the constant is first asked for.
            controller->SetForm(c.bytes());
            LogCapture log;
            // Asked for three times, twice directly and once through the bindings, with a single
            // error expected. The failure has to be remembered, otherwise a controller in use
            // would log the same error again and again.
            EXPECT_EQ(nullptr, controller->GetControllerConstant(true));
            EXPECT_EQ(nullptr, controller->GetControllerConstant(true));
            EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
            log.Expect(kLogTypeError, c.message).Times(1);
            log.ForbidUnexpected();
            EXPECT_TRUE(log.Verify());
        }
        LogCapture log;
        // The controller still holds the broken form of the last case. Creating a playable from it
        // gives back an object that can be asked whether it is valid, and a warning that names the
        // controller.
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        EXPECT_FALSE(playable->IsValid());
        log.Expect(kLogTypeWarning, "The Animator Controller (Walker) you have used is not valid. Animations will not play");
        EXPECT_TRUE(log.Verify());
        // A good form again builds again.
        controller->SetForm(StateControllerBytes());
        EXPECT_NE(nullptr, controller->GetControllerConstant(true));
    }

    TEST_F(AnimatorStateControllerTest, RandomAndFlippedBytesNeverBuildAnInvalidConstant)
    {
        // The two-layer form, and a form with behaviours and a sub-state machine (over the
        // fixture's three clips; its behaviour classes are not loaded, which only warns).
        std::string machineText = kMachineFormText;
        // The fixture's controller has three clips and would refuse a form that counts one, so
        // without this each machine form would fail for that reason alone. The search must find
        // "clips 1": if the record in kMachineFormText changes, find returns npos and replace
        // throws.
        machineText.replace(machineText.find("clips 1"), 7, "clips 3");
        cf::Form machineForm;
        std::string parseError;
        ASSERT_TRUE(cf::ParseFormText(machineText, machineForm, parseError)) << parseError;
        std::vector<std::uint8_t> machineBytes;
        cf::WriteForm(machineForm, machineBytes);
        const std::vector<std::uint8_t> goods[2] = {StateControllerBytes(), machineBytes};
        // A fixed seed, and the engine used directly without a distribution, whose results the
        // standard leaves to the library. A failing round can thus be run again by its number.
        std::mt19937 random(68);
        int accepted = 0, refused = 0;
        LogCapture log;
        for (int round = 0; round < 800; ++round)
        {
            const std::vector<std::uint8_t>& good = goods[round % 2];
            std::vector<std::uint8_t> bytes = good;
            // Rounds 0 and 1 of every 8 get random bytes, one round for each form, which makes 200
            // of the 800. The other 600 keep the good form and flip one to three bits: rounds 2
            // and 3 flip two, rounds 4 and 5 three, rounds 6 and 7 one.
            if (round % 8 < 2)
            {
                // Random bytes behind a good header.
                bytes.resize(8 + random() % 200);
                // The first 8 bytes, magic and version, stay good. Otherwise almost every round
                // would end at the header and the counts and records behind it would not be tried.
                for (std::size_t i = 8; i < bytes.size(); ++i)
                    bytes[i] = (std::uint8_t)random();
            }
            else
                for (int flips = 0; flips < 1 + (round / 2) % 3; ++flips)
                    bytes[random() % bytes.size()] ^= (std::uint8_t)(1u << (random() % 8));
            controller->SetForm(bytes);
            const smc::ControllerConstant* constant = controller->GetControllerConstant(true);
            if (constant == nullptr)
            {
                ++refused;
                continue;
            }
            ++accepted;
            // An accepted form must hold up twice: the constant passes the validity check of the
            // state machine code, and the form it was built from still passes the form check.
            // Refusal is a fine outcome for a round; a constant that is not valid is not.
            EXPECT_TRUE(smc::IsControllerConstantValid(*constant)) << round;
            std::string error;
            EXPECT_TRUE(cf::CheckForm(controller->GetCheckedForm(), error)) << error;
        }
        // Flipped float bits keep many forms readable; random bytes almost never are.
        EXPECT_GT(accepted, 0);
        // The 200 random rounds cannot reach this number by themselves, so at least one form with
        // flipped bits must have been refused as well.
        EXPECT_GT(refused, 200);
        // One error for each refused round: none is silent and none is logged twice. Warnings
        // about behaviour classes that are not loaded are of another type and do not enter this
        // count.
        EXPECT_EQ((size_t)refused, log.Count(kLogTypeError));
    }
} // namespace
