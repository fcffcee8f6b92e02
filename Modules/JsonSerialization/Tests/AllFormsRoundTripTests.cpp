/*
 * Fills one script object with a value in many kinds of field and checks that it survives three
 * ways back: the exact binary reader, the reader that converts through a type tree, and JSON.
 * Filled() makes the source and Bytes() serializes any copy, so two objects count as equal when
 * their binary forms match. The second test uses the same source to pin the type names, flags and
 * versions in the tree and the exact JSON text of the compound fields. SetUp resets the scripting
 * manager and registers the built-in and JSON backends before each test; TearDown cleans up the
 * JSON side.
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
class AllFormsRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
        RegisterJSONSerializationBackends();
    }
    void TearDown() override { CleanupJSONSerialization(); }

    AllForms* Fresh() { return reinterpret_cast<AllForms*>(NewScriptObjectWithConstructor(SerTests_AllForms)); }

    // Components mostly differ from one another, so a swapped pair or a shifted read changes the
    // bytes. Fields not assigned here keep what the constructor gave them.
    AllForms* Filled()
    {
        AllForms* a = Fresh();
        a->v2 = {1.5f, -2};
        a->v4 = {1, 2, 3, 4};
        a->q = {0, 0, 0.5f, 1};
        a->c = {0.1f, 0.2f, 0.3f, 0.4f};
        a->rect = {1, 2, 30, 40};
        a->rectInt = {-1, -2, 3, 4};
        a->v2i = {5, 6};
        a->v3i = {7, 8, 9};
        a->bounds = {{1, 1, 1}, {2, 2, 2}};
        a->boundsInt = {{1, 2, 3}, {4, 5, 6}};
        a->mask = {0x20};
        a->property = {7};
        a->offset = reinterpret_cast<RectOffsetObject*>(NewScriptObjectWithConstructor(SerTests_RectOffset));
        // The native offset is addressed as four consecutive ints. Their order is left, right,
        // top, bottom, as the JSON expected in TreeTypesAndJSONForms shows.
        int32_t* offset = NativeOffset(a->offset);
        offset[0] = 1, offset[1] = 2, offset[2] = 3, offset[3] = 4;
        a->sbyte = -5;
        // Above 32767, so a path through a signed 16-bit value would change it.
        a->ushortValue = 65000;
        a->ch = u'\u20ac';
        // Above 2147483647, the largest signed 32-bit value.
        a->uintValue = 4000000000u;
        // The largest 64-bit value. A double has 53 bits of precision and cannot hold it, so a
        // JSON path through double would be noticed.
        a->ulongValue = 18446744073709551615ULL;
        // Far below the smallest float; narrowing it on the way would give zero.
        a->dbl = 1e-300;
        a->points = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(SerTests_Vector3, 2));
        (*a->points)[1] = {1, 2, 3};
        // Index 1 is left unset on purpose of coverage: the array must keep its length and the
        // place of its third string around an entry that was not assigned.
        a->names = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "String"), 3));
        (*a->names)[0] = kavrin_string_new("first");
        (*a->names)[2] = kavrin_string_new("\xe2\x82\xac");
        a->colors = reinterpret_cast<kavrin::ArrayOf<Color>*>(kavrin_array_new(SerTests_Color, 1));
        (*a->colors)[0] = {1, 0, 0, 1};
        // Only the first curve is created and given a key; the second slot stays unset and must
        // still serialize to the same bytes after each read.
        a->curves = reinterpret_cast<kavrin::ArrayOf<CurveObject*>*>(kavrin_array_new(SerTests_AnimationCurve, 2));
        (*a->curves)[0] = reinterpret_cast<CurveObject*>(NewScriptObjectWithConstructor(SerTests_AnimationCurve));
        NativeCurve((*a->curves)[0]).AddKey(Keyframe(1.0f, 2.0f));
        a->doubles = reinterpret_cast<kavrin::ArrayOf<double>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Double"), 2));
        (*a->doubles)[1] = -0.5;
        return a;
    }

    // The comparison works on serialized data and not on fields, so pointers that differ between
    // two objects do not matter, while a field the binary writer leaves out would not be compared.
    std::vector<uint8_t> Bytes(AllForms* a) { return WriteScriptObject(&a->base.base.header, SerTests_AllForms); }
};

TEST_F(AllFormsRoundTrip, EveryFormThroughEveryReader)
{
    AllForms* source = Filled();
    std::vector<uint8_t> bytes = Bytes(source);

    AllForms* exact = Fresh();
    ASSERT_TRUE(ReadScriptObject(&exact->base.base.header, SerTests_AllForms, bytes));
    EXPECT_EQ(bytes, Bytes(exact)) << "exact reader";

    // The tree is built from the object that produced the bytes, so it describes exactly this
    // data. The converting reader's outcome is judged by the bytes alone.
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&source->base.base.header, SerTests_AllForms);
    AllForms* converted = Fresh();
    ReadScriptObjectWithTree(&converted->base.base.header, SerTests_AllForms, *tree, bytes);
    EXPECT_EQ(bytes, Bytes(converted)) << "converting reader";

    core::string text = ScriptObjectToJSON(&source->base.base.header, SerTests_AllForms);
    AllForms* json = Fresh();
    ASSERT_TRUE(ScriptObjectFromJSON(text.c_str(), &json->base.base.header, SerTests_AllForms));
    EXPECT_EQ(bytes, Bytes(json)) << "JSON: " << text.c_str();
    // The text carries serializedVersion 2 for the mask, so 0x20 must come back unchanged. Treated
    // as version 1 it would become 0xFFFF0020, as the end of the next test shows.
    EXPECT_EQ(0x20u, (uint32_t)json->mask.m_Mask) << "a version-2 mask is used as read";
    EXPECT_EQ(u'\u20ac', json->ch);
    EXPECT_EQ(3, NativeOffset(json->offset)[2]);
}

TEST_F(AllFormsRoundTrip, TreeTypesAndJSONForms)
{
    AllForms* a = Filled();
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&a->base.base.header, SerTests_AllForms);
    struct Case
    {
        const char* field;
        const char* type;
        // Bits that must be present, not the whole flag word: the check masks the node's flags
        // with this value, so 0 demands nothing.
        uint32_t meta;
        int version;
    };
    // The type name alone does not separate some fields: ushortValue and ch are both UInt16 and
    // differ here by the flag each must carry. property is a string in the tree although its JSON
    // form is an object with an id.
    const Case cases[] = {
        {"v2", "Vector2f", 0x200000, 1}, {"v4", "Vector4f", 0x200000, 1}, {"q", "Quaternionf", 0x200000, 1},
        {"c", "ColorRGBA", 0x200000, 1}, {"rect", "Rectf", 0, 2}, {"rectInt", "RectInt", 0, 1},
        {"v2i", "int2_storage", 0x200000, 1}, {"v3i", "int3_storage", 0x200000, 1}, {"bounds", "AABB", 0, 1},
        {"boundsInt", "BoundsInt", 0, 1}, {"mask", "BitField", 0, 2}, {"property", "string", 0, 1},
        {"offset", "RectOffset", 0, 1}, {"sbyte", "SInt8", 0x4000, 1}, {"ushortValue", "UInt16", 0x4000, 1},
        {"ch", "UInt16", 0x2000000, 1}, {"uintValue", "unsigned int", 0, 1}, {"ulongValue", "UInt64", 0, 1},
        {"dbl", "double", 0, 1}, {"points", "vector", 0, 1}, {"names", "vector", 0, 1}, {"curves", "vector", 0, 1},
    };
    for (const Case& c : cases)
    {
        // Starts out null and stays so when no child has the wanted name, which the assertion
        // after the loop turns into a failure naming the field.
        TypeTreeIterator node;
        for (TypeTreeIterator it = tree->Root().Children(); !it.IsNull(); it = it.Next())
            if (std::strcmp(it.Name(), c.field) == 0)
                node = it;
        ASSERT_FALSE(node.IsNull()) << c.field;
        EXPECT_STREQ(c.type, node.Type()) << c.field;
        EXPECT_EQ(c.meta, node.GetNode()->m_MetaFlag & c.meta) << c.field;
        EXPECT_EQ(c.version, node.GetNode()->m_Version) << c.field;
    }

    std::string text = ScriptObjectToJSON(&a->base.base.header, SerTests_AllForms).c_str();
    // Each part is searched for as a substring: spacing, member order and number format inside it
    // must match exactly, while its position in the document is free.
    for (const char* part : {R"("rect":{"serializedVersion":"2","x":1.0,"y":2.0,"width":30.0,"height":40.0})",
                             R"("rectInt":{"x":-1,"y":-2,"width":3,"height":4})",
                             R"("mask":{"serializedVersion":"2","m_Bits":32})", R"("property":{"id":7})",
                             R"("offset":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4})",
                             R"("ulongValue":18446744073709551615)", R"("names":["first","","€"])",
                             R"("bounds":{"m_Center":{"x":1.0,"y":1.0,"z":1.0},"m_Extent":{"x":2.0,"y":2.0,"z":2.0}})"})
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;

    // A version-1 mask with bit 5 set gains the upper sixteen bits.
    AllForms* old = Fresh();
    // Without serializedVersion the mask is read as version 1. 32 is 0x20, which is bit 5, so
    // 0xFFFF0000 is added and the result is 0xFFFF0020.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"mask":{"m_Bits":32}})", &old->base.base.header, SerTests_AllForms));
    EXPECT_EQ(0xFFFF0020u, (uint32_t)old->mask.m_Mask);
}
}
