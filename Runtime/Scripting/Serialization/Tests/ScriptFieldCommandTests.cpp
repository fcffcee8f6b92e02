/*
 * Checks which fields of a script class get serialization commands, in what order and with what
 * nesting. A command list is flat, with each command carrying the number of commands beneath it;
 * Describe turns it into indented names that can be compared with an expected list. Fields builds
 * a list directly for a class and a backend key, while the depth and cache tests go through
 * GetSerializationCommands and the cache held by a record. The last test takes one command and
 * runs the field object functions on a hand-made execution state.
 */
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace ScriptSerializationTests;

namespace
{
class ScriptFieldCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
    }
};

// Top-level field names of a list ("<before>"/"<after>" for callbacks); children are indented.
std::vector<std::string> Describe(const SerializationCommandList& list)
{
    std::vector<std::string> names;
    // One entry for each enclosing command, holding how many commands beneath it are still to
    // come, so the number of entries is the current depth. For a holder with two children the
    // entry goes 2, 1, 0 and is then removed.
    std::vector<uint32_t> open;
    for (const SerializationCommand& command : list.commands)
    {
        std::string indent(open.size() * 2, ' ');
        if (command.callback != nullptr)
            names.push_back(indent + (command.beforeSerialize ? "<before>" : "<after>"));
        else
            names.push_back(indent + command.name);
        // Every level is reduced, not just the innermost, because childCount covers all commands
        // beneath a command and not only its direct children.
        for (uint32_t& left : open)
            --left;
        // Several levels can end at the same command, hence the loop. Looking at the last entry is
        // enough, since an inner group lies wholly within the outer one and cannot outlast it.
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        // Pushed only after the countdown above, so that a command is not counted as one of its
        // own children.
        if (command.childCount != 0)
            open.push_back(command.childCount);
    }
    return names;
}

// Builds a fresh list on each call and bypasses the cache of a record. The list ends with the
// call; the returned names are copies.
std::vector<std::string> Fields(kavrin::Class* klass, SerializationBackendKey key = {kSerializationBackendBinaryRead, 0})
{
    SerializationCommandList list;
    BuildSerializationCommandList(klass, key, list);
    return Describe(list);
}

// klass points to the class reference, which is followed only when the case runs. expected uses
// the format of Describe, with two spaces for each level.
struct RuleCase
{
    const char* what;
    kavrin::ClassRef* klass;
    std::vector<std::string> expected;
};

TEST_F(ScriptFieldCommands, FieldRulesPerClass)
{
    // Building the Rules class logs an error for its 64-bit enum field. It is captured here, and
    // its text is checked in a test of its own.
    LogCapture log;
    const RuleCase cases[] = {
        // static, read-only, not-serialized, private, delegate, Dictionary, 64-bit enum and
        // array-of-array fields get no command; an own-type engine-object field is a reference.
        {"access and attributes", &SerTests_Rules, {"a", "b", "other", "byteMode"}},
        {"base fields first", &SerTests_DerivedRules, {"a", "b", "other", "byteMode", "d"}},
        {"self-typed nested class", &SerTests_SelfHolder, {"holder", "  v"}},
        {"private variables class", &SerTests_PrivateAll, {"p"}},
        {"fixed buffer in a struct", &SerTests_FixedBehaviour, {"holder", "  values", "  after"}},
        {"lists, nested arrays and classes", &SerTests_Collections,
         {"ints", "items", "  v", "  s", "pairs", "  a", "bytes", "single", "  v", "  s"}},
        {"callbacks around the fields", &SerTests_WithCallbacks, {"<before>", "v", "<after>"}},
        {"references", &SerTests_References, {"plain", "thing", "things"}},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(c.expected, Fields(*c.klass)) << c.what;
}

TEST_F(ScriptFieldCommands, CommandsCarryTheirRowsFlags)
{
    LogCapture log;
    SerializationCommandList list;
    BuildSerializationCommandList(SerTests_FixedBehaviour, {kSerializationBackendBinaryWrite, 0}, list);
    ASSERT_EQ(3u, list.commands.size());
    // Command 0 is holder and command 1 is its first child, values. The flag is masked out because
    // a command may carry other flags as well.
    EXPECT_EQ(kScriptMetaFixedBuffer, list.commands[1].metaFlags & kScriptMetaFixedBuffer);
    EXPECT_EQ(2u, list.commands[0].childCount) << "values and after";
}

TEST_F(ScriptFieldCommands, Int64EnumIsRefusedWithAnError)
{
    LogCapture log;
    // The names are not needed here; the call is made for the error that building the list logs.
    Fields(SerTests_Rules);
    // Registered after the build, so Verify matches it against what the capture has already
    // collected.
    log.Expect(kLogTypeError, "Unsupported enum type 'System.Int64' used for field 'longMode' in class 'Rules'");
    EXPECT_TRUE(log.Verify());
}

TEST_F(ScriptFieldCommands, DepthLimitWarnsOnceWithTheHierarchy)
{
    LogCapture log;
    ScriptSerializationRecord record;
    record.klass = SerTests_ChainRoot;
    // Goes through the record and not through Fields, because this path builds the lists for
    // several backends at once. The cycle is met in each of them but may be reported only once.
    const SerializationCommandList* list = GetSerializationCommands(&record, {kSerializationBackendBinaryRead, 0});
    ASSERT_NE(nullptr, list);
    std::vector<std::string> names = Describe(*list);
    // Link8 (depth 8) keeps its int and its struct but not its class and array fields.
    std::vector<std::string> deepest;
    // Sixteen spaces are eight levels, and rfind with position 0 tests whether the name starts
    // with them. A name nested deeper would keep leading spaces after substr and so fail the
    // comparison.
    for (const std::string& n : names)
        if (n.rfind(std::string(16, ' '), 0) == 0)
            deepest.push_back(n.substr(16));
    EXPECT_EQ((std::vector<std::string>{"v", "pos"}), deepest);

    // The hierarchy runs from the refused field back to the root. ChainRoot.next is at depth 0 and
    // Link7.next at 7, which is still expanded; Link8.next at 8 is the first one over the limit.
    std::string expected =
        "Serialization depth limit 7 exceeded at 'SerTests::Link8.next'. There may be an object composition cycle in one "
        "or more of your serialized classes.\n\nSerialization hierarchy:\n"
        "8: SerTests::Link8.next\n7: SerTests::Link7.next\n6: SerTests::Link6.next\n5: SerTests::Link5.next\n"
        "4: SerTests::Link4.next\n3: SerTests::Link3.next\n2: SerTests::Link2.next\n1: SerTests::Link1.next\n"
        "0: SerTests::ChainRoot.next\n";
    log.Expect(kLogTypeWarning, expected);
    EXPECT_TRUE(log.Verify()) << "one warning although five lists were built";
}

TEST_F(ScriptFieldCommands, RemapListHoldsOnlyWhatCanReachAReference)
{
    LogCapture log;
    // A class without any reference gives an empty list, so a remap has nothing to do for it.
    EXPECT_TRUE(Fields(SerTests_NumbersOnly, {kSerializationBackendRemap, 1}).empty());
    // The int field plain is dropped, while the single reference and the array of references stay.
    EXPECT_EQ((std::vector<std::string>{"thing", "things"}), Fields(SerTests_References, {kSerializationBackendRemap, 1}));
    EXPECT_EQ(263, GetRemapCommandListKey());
}

TEST_F(ScriptFieldCommands, CacheIsBuiltOnceAndSharedByKey)
{
    LogCapture log;
    ScriptSerializationRecord record;
    record.klass = SerTests_Golden;
    // The first request fills the cache of the record with the lists for five keys together, not
    // just for the one asked for.
    const SerializationCommandList* read = GetSerializationCommands(&record, {kSerializationBackendBinaryRead, 0});
    ScriptClassSerializationCache* cache = record.cache.load();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(5u, cache->count);
    // The same pointer comes back and the cache is not replaced, so nothing is built a second time
    // for this record.
    EXPECT_EQ(read, GetSerializationCommands(&record, {kSerializationBackendBinaryRead, 0}));
    EXPECT_EQ(cache, record.cache.load());
    // A key outside the cached set gives null and is not built on demand; a null record gives null
    // as well. Callers have to handle both.
    EXPECT_EQ(nullptr, GetSerializationCommands(&record, {kSerializationBackendJSONRead, 0}));
    EXPECT_EQ(nullptr, GetSerializationCommands(nullptr, {kSerializationBackendBinaryRead, 0}));
}
}

namespace
{
// The field readers: GetFieldObject only reads; GetOrCreateFieldObject fills a null field, and
// without data to store into hands back a new object and touches nothing.
TEST_F(ScriptFieldCommands, FieldObjectIsReadOrCreatedOnlyWhereThereIsData)
{
    LogCapture log;
    SerializationCommandList list;
    BuildSerializationCommandList(SerTests_OuterX, {kSerializationBackendBinaryRead, 0}, list);
    // Will point into list.commands, so the list must stay alive and unchanged for the rest of the
    // test.
    const SerializationCommand* inner = nullptr;
    // Callback commands are passed over before the name is looked at, since they do not stand for
    // a field.
    for (const SerializationCommand& command : list.commands)
        if (command.callback == nullptr && std::string(command.name) == "inner")
            inner = &command;
    ASSERT_NE(nullptr, inner);

    OuterX* outer = reinterpret_cast<OuterX*>(NewScriptObjectWithConstructor(SerTests_OuterX));
    ASSERT_NE(nullptr, outer);
    // Describes outer as the object being processed: data is the address of the managed object
    // itself, and klass is its class.
    CommandExecutionState state = {};
    state.isObject = true;
    state.data = reinterpret_cast<uint8_t*>(outer);
    state.klass = SerTests_OuterX;
    state.offset = -1;

    // Set to null explicitly, so that the test does not depend on what the constructor left in the
    // field.
    outer->inner = nullptr;
    EXPECT_EQ(nullptr, GetFieldObject(*inner, state));
    EXPECT_EQ(nullptr, outer->inner) << "reading creates nothing";

    // With false as the last argument the caller gets a new object but the field stays null, so a
    // second call would not find this one again.
    ScriptingObjectPtr kept = GetOrCreateFieldObject(*inner, state, false);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(nullptr, outer->inner) << "not stored when not asked";
    ScriptingObjectPtr stored = GetOrCreateFieldObject(*inner, state, true);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(reinterpret_cast<InnerX*>(stored), outer->inner);
    EXPECT_EQ(stored, GetFieldObject(*inner, state));
    EXPECT_EQ(stored, GetOrCreateFieldObject(*inner, state, true)) << "a held object is reused";

    // A copy with only the data pointer cleared, so the two results below differ from those above
    // for that reason alone.
    CommandExecutionState empty = state;
    empty.data = nullptr;
    EXPECT_EQ(nullptr, GetFieldObject(*inner, empty));
    // The last argument asks for storing, yet without data there is no field to store into. The
    // caller still gets an object to work with.
    EXPECT_NE(nullptr, GetOrCreateFieldObject(*inner, empty, true)) << "no data: a new object, nowhere stored";
}
}
