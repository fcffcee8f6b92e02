/*
 * Checks the conversion of script objects to JSON text and back, along with the errors logged for
 * bad input. The fixture registers the built-in and JSON serialization backends before a test and
 * cleans the JSON ones up after it. Tests make an object from its class, set fields through its
 * native layout, then go through ScriptObjectToJSON or ScriptObjectFromJSON; one drives
 * TransferScriptObject directly to control the flags. MakeGolden fills the object used by the
 * tests of engine value types.
 */
#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace SerTests;
using namespace ScriptSerializationTests;

namespace
{
class JSONScriptFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
        RegisterJSONSerializationBackends();
    }
    // Undoes the JSON registration from SetUp. A test that calls the cleanup itself has to
    // register again, as the last one does.
    void TearDown() override { CleanupJSONSerialization(); }

    template<class T>
    T* New(kavrin::Class* klass)
    {
        // The cast is unchecked: T must be the native layout of the script class passed in, or the
        // tests touch the wrong bytes.
        return reinterpret_cast<T*>(NewScriptObjectWithConstructor(klass));
    }
};

std::string Json(kavrin::Object* object, kavrin::Class* klass, uint32_t outputFlags = 0)
{
    core::string text = ScriptObjectToJSON(object, klass, 0, outputFlags);
    return std::string(text.c_str(), text.size());
}

TEST_F(JSONScriptFields, WritesFieldsInCommandOrder)
{
    NumbersOnly* n = New<NumbersOnly>(SerTests_NumbersOnly);
    n->i = -4;
    n->f = 0.1f;
    n->s = kavrin_string_new("a\"b");
    n->v = {1, 2.5f, -0.0f};
    // 0.1f is widened to double before it is printed, which brings out the float's own digits, and
    // the negative zero in v.z loses its sign.
    EXPECT_EQ(R"({"i":-4,"f":0.10000000149011612,"s":"a\"b","v":{"x":1.0,"y":2.5,"z":0.0}})", Json(&n->base.base.header, SerTests_NumbersOnly));

    Collections* c = New<Collections>(SerTests_Collections);
    // Only the second pair is set; the first keeps the zeroed value of a new array and gives
    // {"a":0}. The null list ints is written as [], not as null.
    c->pairs = reinterpret_cast<kavrin::ArrayOf<Pair>*>(kavrin_array_new(SerTests_Pair, 2));
    (*c->pairs)[1].a = 8;
    EXPECT_EQ(R"({"ints":[],"items":[],"pairs":[{"a":0},{"a":8}],"bytes":[],"single":{"v":0,"s":""}})",
              Json(&c->base.base.header, SerTests_Collections));
    EXPECT_EQ(nullptr, c->ints) << "writing leaves a null list null";

    Golden* g = New<Golden>(SerTests_Golden);
    g->flag = true;
    g->number = 3;
    std::string text = Json(&g->base.base.header, SerTests_Golden);
    EXPECT_EQ(0u, text.find(R"({"flag":true,"number":3,)")) << text;
}

TEST_F(JSONScriptFields, ReadsBackWhatItWrote)
{
    NumbersOnly* source = New<NumbersOnly>(SerTests_NumbersOnly);
    source->i = 123456;
    source->f = 1e21f;
    source->s = kavrin_string_new("\xe2\x82\xac line\n");
    source->v = {-1, 0.25f, 3};
    std::string text = Json(&source->base.base.header, SerTests_NumbersOnly, kJSONOutputPretty);

    NumbersOnly* target = New<NumbersOnly>(SerTests_NumbersOnly);
    ASSERT_TRUE(ScriptObjectFromJSON(text.c_str(), &target->base.base.header, SerTests_NumbersOnly));
    EXPECT_EQ(123456, target->i);
    EXPECT_EQ(1e21f, target->f);
    EXPECT_EQ("\xe2\x82\xac line\n", ScriptingTests::Utf8(target->s));
    EXPECT_EQ(0.25f, target->v.y);

    Collections* c = New<Collections>(SerTests_Collections);
    // The second item has no "s", and a null for pairs yields an empty array, not a null one. 250
    // lies above 127, so a byte read as signed would come back as -6.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"ints":[1,2,3],"items":[{"v":5,"s":"x"},{"v":6}],"pairs":null,"bytes":[250]})",
                                     &c->base.base.header, SerTests_Collections));
    ASSERT_NE(nullptr, c->ints);
    auto* ints = reinterpret_cast<kavrin::List<int32_t>*>(c->ints);
    EXPECT_EQ(3, ints->_size);
    auto* items = reinterpret_cast<kavrin::List<Item*>*>(c->items);
    ASSERT_NE(nullptr, items);
    ASSERT_EQ(2, items->_size);
    EXPECT_EQ(6, reinterpret_cast<kavrin::ArrayOf<Item*>*>(items->_items)->data()[1]->v);
    EXPECT_EQ("x", ScriptingTests::Utf8(reinterpret_cast<kavrin::ArrayOf<Item*>*>(items->_items)->data()[0]->s));
    ASSERT_NE(nullptr, c->pairs);
    EXPECT_EQ(0u, c->pairs->length);
    EXPECT_EQ(250, (*c->bytes)[0]);
}

TEST_F(JSONScriptFields, AFixedBufferTakesAtMostItsCapacity)
{
    // "after" follows the buffer and is absent from the text, so nothing reads it again: a copy
    // past the buffer's four elements would show in it.
    FixedBehaviour* f = New<FixedBehaviour>(SerTests_FixedBehaviour);
    f->holder.values = {-1, -2, -3, -4};
    f->holder.after = 9;
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"holder":{"values":[1,2,3,4,5,6]}})", &f->base.base.header, SerTests_FixedBehaviour));
    EXPECT_EQ(1, f->holder.values.FixedElementField);
    EXPECT_EQ(4, f->holder.values.e3);
    EXPECT_EQ(9, f->holder.after);
    // A shorter array replaces the first elements only.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"holder":{"values":[7,8]}})", &f->base.base.header, SerTests_FixedBehaviour));
    EXPECT_EQ(7, f->holder.values.FixedElementField);
    EXPECT_EQ(8, f->holder.values.e1);
    EXPECT_EQ(3, f->holder.values.e2);
    EXPECT_EQ(4, f->holder.values.e3);
    EXPECT_EQ(9, f->holder.after);
}

TEST_F(JSONScriptFields, NestedArraysOfTheWrongKindAreReportedAndNestedMembersKeepTheirFlags)
{
    Collections* c = New<Collections>(SerTests_Collections);
    c->pairs = reinterpret_cast<kavrin::ArrayOf<Pair>*>(kavrin_array_new(SerTests_Pair, 2));
    (*c->pairs)[1].a = 8;
    kavrin::Object* before = &c->pairs->header;
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Unexpected node type.");
        // The wrong kind in one member is logged once and does not fail the whole read, so the
        // call still returns true.
        ASSERT_TRUE(ScriptObjectFromJSON(R"({"pairs":5})", &c->base.base.header, SerTests_Collections));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        EXPECT_TRUE(log.Verify());
    }
    ASSERT_EQ(before, &c->pairs->header) << "the array is left as it was";
    EXPECT_EQ(8, (*c->pairs)[1].a);

    // A nested member whose command carries 0x80000 is skipped when the transfer flags hold 0x2.
    ScriptSerializationRecord record;
    record.klass = SerTests_Collections;
    // The const is cast away to mark commands in the list obtained for this record. Both transfers
    // below are given the same record, so they run with the marked commands.
    auto* list = const_cast<SerializationCommandList*>(GetSerializationCommands(&record, {kSerializationBackendJSONRead, 0}));
    ASSERT_NE(nullptr, list);
    int marked = 0;
    for (SerializationCommand& command : list->commands)
        if (command.name != nullptr && (std::strcmp(command.name, "single") == 0 || std::strcmp(command.name, "pairs") == 0))
        {
            command.metaFlags |= 0x80000;
            ++marked;
        }
    ASSERT_EQ(2, marked);
    const char* text = R"({"single":{"v":4},"pairs":[{"a":1}]})";
    {
        JSONRead reader(text, 0x2);
        TransferScriptObject(reader, &c->base.base.header, SerTests_Collections, &record);
    }
    // Nothing of the text arrives: single.v stays 0 instead of becoming 4, and pairs keeps its two
    // elements.
    ASSERT_NE(nullptr, c->single);
    EXPECT_EQ(0, c->single->v);
    EXPECT_EQ(2u, c->pairs->length);
    {
        // Same text and same marked commands, but transfer flags of 0: the mark alone skips
        // nothing, so v becomes 4 and pairs shrinks to one element.
        JSONRead reader(text, 0);
        TransferScriptObject(reader, &c->base.base.header, SerTests_Collections, &record);
    }
    EXPECT_EQ(4, c->single->v);
    ASSERT_EQ(1u, c->pairs->length);
    EXPECT_EQ(1, (*c->pairs)[0].a);
}

TEST_F(JSONScriptFields, BadTextAndWrongKinds)
{
    NumbersOnly* n = New<NumbersOnly>(SerTests_NumbersOnly);
    n->i = 5;
    LogCapture log;
    // The text is five characters long, so offset 5 is its end, where a value was expected.
    log.Expect(kLogTypeError, "JSON parse error at offset 5: Invalid value.");
    EXPECT_FALSE(ScriptObjectFromJSON("{\"i\":", &n->base.base.header, SerTests_NumbersOnly));
    log.Expect(kLogTypeError, "JSON must represent an object type.");
    EXPECT_FALSE(ScriptObjectFromJSON("[1]", &n->base.base.header, SerTests_NumbersOnly));
    // The whole text is read: a NUL does not end it early.
    log.Expect(kLogTypeError, "JSON parse error at offset 7: The document root must not be followed by other values.");
    // The length is passed because a view made from the bare literal would stop at the NUL. The
    // first object takes offsets 0 to 6, which puts the NUL at 7, and 7 + 1 + 7 gives 15.
    EXPECT_FALSE(ScriptObjectFromJSON(std::string_view("{\"i\":1}\0{\"i\":2}", 15), &n->base.base.header, SerTests_NumbersOnly));
    // The third text starts with a complete object that sets i to 1, so a 5 here shows that a
    // failed parse applies nothing, not even the readable part.
    EXPECT_EQ(5, n->i);
    EXPECT_EQ(3u, log.Count(kLogTypeError));
    EXPECT_TRUE(log.Verify());
    // A string where a number belongs converts by the text rule; an object where a string
    // belongs gives the empty string.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"i":"12 apples","s":{"x":1},"v":[1,2]})", &n->base.base.header, SerTests_NumbersOnly));
    EXPECT_EQ(12, n->i);
    EXPECT_EQ("", ScriptingTests::Utf8(n->s));
    // Invalid UTF-8 in a string: replaced and reported, not a crash.
    log.Clear();
    ASSERT_TRUE(ScriptObjectFromJSON("{\"s\":\"a\xff\"}", &n->base.base.header, SerTests_NumbersOnly));
    // 0xff never occurs in valid UTF-8; it comes back as U+FFFD, whose encoding is ef bf bd.
    EXPECT_EQ("a\xef\xbf\xbd", ScriptingTests::Utf8(n->s));
}

// Fills the caller's object in place and returns the same pointer, so the call can wrap New. The
// tests below spell out many of these values in their expected text, so a change here has to be
// made there too.
Golden* MakeGolden(Golden* g)
{
    g->curve = reinterpret_cast<CurveObject*>(NewScriptObjectWithConstructor(SerTests_AnimationCurve));
    g->gradient = reinterpret_cast<GradientObject*>(NewScriptObjectWithConstructor(SerTests_Gradient));
    g->flag = true;
    g->number = 77;
    g->text = kavrin_string_new("abc");
    // Writes the matrix as sixteen consecutive floats from m00, each holding its own index.
    // Storage runs down the columns: the expected text has e10 as 1 and e01 as 4.
    float* m = &g->matrix.m00;
    for (int i = 0; i < 16; ++i)
        m[i] = (float)i;
    Keyframe key(0.5f, 2.0f);
    key.weightedMode = 3;
    NativeCurve(g->curve).AddKey(key);
    NativeCurve(g->curve).AddKey(Keyframe(1.0f, -1.0f));
    NativeCurve(g->curve).SetPostInfinity(2);
    Gradient& gradient = NativeGradient(g->gradient);
    gradient.m_Keys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    gradient.m_ColorTimes[1] = 40000;
    gradient.m_Mode = 1;
    g->color = {255, 2, 3, 4};
    g->shortValue = -7;
    // This is -(2^53 + 1), which a double cannot hold: a detour through double would give
    // -9007199254740992.
    g->longValue = -9007199254740993LL;
    return g;
}

TEST_F(JSONScriptFields, BuiltInFormsOfEngineValues)
{
    Golden* g = MakeGolden(New<Golden>(SerTests_Golden));
    std::string text = Json(&g->base.base.header, SerTests_Golden);
    // Fragments are searched for, so each one fixes names, order and number form only within
    // itself. The gradient's colour channels are written as fractions, the plain colour's as whole
    // numbers up to 255.
    const char* parts[] = {
        R"("matrix":{"e00":0.0,"e01":4.0,"e02":8.0,"e03":12.0,"e10":1.0,)",
        R"("curve":{"serializedVersion":"2","m_Curve":[{"serializedVersion":"3","time":0.5,"value":2.0,"inSlope":0.0,"outSlope":0.0,"weightedMode":3,)",
        R"("m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4})",
        R"("gradient":{"serializedVersion":"2","key0":{"r":0.25,"g":0.5,"b":0.75,"a":1.0},)",
        R"("ctime1":40000,)",
        R"("m_Mode":1,"m_NumColorKeys":2,"m_NumAlphaKeys":2})",
        R"("color":{"r":255,"g":2,"b":3,"a":4},"shortValue":-7,"longValue":-9007199254740993})",
    };
    for (const char* part : parts)
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n in \n" << text;
}

TEST_F(JSONScriptFields, EveryFormRoundTripsToTheSameBytes)
{
    Golden* source = MakeGolden(New<Golden>(SerTests_Golden));
    std::string text = Json(&source->base.base.header, SerTests_Golden, kJSONOutputPretty);
    Golden* target = New<Golden>(SerTests_Golden);
    ASSERT_TRUE(ScriptObjectFromJSON(text.c_str(), &target->base.base.header, SerTests_Golden));
    // Comparing the serialized bytes covers whatever WriteScriptObject writes, so no list of
    // fields has to be kept here.
    EXPECT_EQ(WriteScriptObject(&source->base.base.header, SerTests_Golden),
              WriteScriptObject(&target->base.base.header, SerTests_Golden));
    EXPECT_EQ(-9007199254740993LL, target->longValue);
}

TEST_F(JSONScriptFields, OlderGradientAndCurveTexts)
{
    Golden* g = New<Golden>(SerTests_Golden);
    // Without a serializedVersion the gradient's colours count as bytes: 255 / 255 gives 1.0. One
    // colour key is too few, so its colour is repeated in a second key at time 65535. A null
    // m_Curve gives a curve without keys.
    ASSERT_TRUE(ScriptObjectFromJSON(
        R"({"gradient":{"key0":{"r":255,"g":0,"b":0,"a":255},"m_NumColorKeys":1},"curve":{"m_Curve":null}})",
        &g->base.base.header, SerTests_Golden));
    ASSERT_NE(nullptr, g->gradient);
    Gradient& gradient = NativeGradient(g->gradient);
    EXPECT_EQ(1.0f, gradient.m_Keys[0].r);
    EXPECT_EQ(0.0f, gradient.m_Keys[0].g);
    EXPECT_EQ(2, gradient.GetNumColorKeys()) << "repaired to two keys";
    EXPECT_EQ(1.0f, gradient.m_Keys[1].r);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    ASSERT_NE(nullptr, g->curve);
    EXPECT_EQ(0, NativeCurve(g->curve).GetKeyCount());

    // With serializedVersion "2" the same numbers are taken as they stand, so red is 255.0 and not
    // 1.0.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"gradient":{"serializedVersion":"2","key0":{"r":255,"g":0,"b":0,"a":255}}})",
                                     &g->base.base.header, SerTests_Golden));
    EXPECT_EQ(255.0f, NativeGradient(g->gradient).m_Keys[0].r);
    LogCapture log;
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"curve":{"m_Curve":5}})", &g->base.base.header, SerTests_Golden));
    log.Expect(kLogTypeError, "Unexpected node type.");
    EXPECT_TRUE(log.Verify());
}

TEST_F(JSONScriptFields, ListsOfTheJSONBackendsJoinTheCache)
{
    ScriptSerializationRecord record;
    record.klass = SerTests_NumbersOnly;
    EXPECT_NE(nullptr, GetSerializationCommands(&record, {kSerializationBackendJSONRead, 0}));
    EXPECT_NE(nullptr, GetSerializationCommands(&record, {kSerializationBackendJSONWrite, 0}));
    EXPECT_EQ(7u, record.cache.load()->count);
    // The result tells whether there was anything to clean up, hence true and then false.
    // Registering again gives TearDown its usual state to undo.
    EXPECT_TRUE(CleanupJSONSerialization());
    EXPECT_FALSE(CleanupJSONSerialization());
    RegisterJSONSerializationBackends();
}
}
