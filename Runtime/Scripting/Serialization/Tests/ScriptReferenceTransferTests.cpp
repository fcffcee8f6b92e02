/*
 * Follows references to engine objects through three paths: conversion of whole arrays to native
 * instance ids, the binary stream, and a remap that replaces ids. MakeThing creates a native
 * object and hands out its managed wrapper together with its instance id, so each test can compare
 * ids on the native side and wrapper pointers on the managed side. The fixture keeps the native
 * objects and destroys them after each test.
 */
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <map>

using namespace ScriptSerializationTests;
using namespace SerTests;

namespace
{
class ScriptReferenceTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        // Has to come after the reset and before the first MakeThing, which casts the wrapper of a
        // native ScriptingTestObject to ThingRef and so relies on this mapping.
        ScriptingTests::SetScriptClassForNativeType(TypeOf<ScriptingTestObject>(), SerTests_ThingRef);
        RegisterBuiltinSerializationBackends();
    }
    void TearDown() override
    {
        // The native objects belong to the fixture and are destroyed before the scripting manager
        // is reset.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        ScriptingTests::ResetManager();
    }

    // Returns the managed wrapper and passes the instance id out through the parameter. The native
    // object is recorded in m_Objects at once, so that TearDown destroys it even if the test stops
    // early.
    ThingRef* MakeThing(int32_t& instanceID)
    {
        ScriptingTestObject* native = CreateObjectFromCode<ScriptingTestObject>();
        m_Objects.push_back(native);
        instanceID = native->GetInstanceID();
        return reinterpret_cast<ThingRef*>(ScriptingWrapperFor(native));
    }

    References* MakeReferences()
    {
        return reinterpret_cast<References*>(NewScriptObjectWithConstructor(SerTests_References));
    }

    std::vector<Object*> m_Objects;
};

// Replaces the ids found in map and returns all others unchanged. Each call is also recorded in
// seen, so a test can tell which references were visited.
class MapIDs : public GenerateIDFunctor
{
public:
    std::map<int32_t, int32_t> map;
    std::vector<std::pair<int32_t, uint32_t>> seen;
    int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) override
    {
        // Recorded before the lookup, so ids without a mapping show up as well.
        seen.push_back({oldInstanceID, metaFlags});
        auto it = map.find(oldInstanceID);
        return it != map.end() ? it->second : oldInstanceID;
    }
};

// An array of engine-object references as native instance ids and back: null is 0 and 0 is null,
// whichever way the transfer loads objects.
TEST_F(ScriptReferenceTransfer, ReferenceArraysConvertToInstanceIDsAndBack)
{
    int32_t firstID = 0, secondID = 0;
    ThingRef* first = MakeThing(firstID);
    ThingRef* second = MakeThing(secondID);
    // Slot 1 stays null and lies between two references, so the id 0 it becomes must not shift the
    // second one.
    auto* things = reinterpret_cast<kavrin::ArrayOf<ThingRef*>*>(kavrin_array_new(SerTests_ThingRef, 3));
    (*things)[0] = first;
    (*things)[2] = second;
    ManagedArrayRef ref = {reinterpret_cast<ScriptingArrayPtr>(things), 3};
    dynamic_array<ScriptFieldRows::NativeObjectReference> ids(kMemTempAlloc);
    ASSERT_TRUE(ScriptFieldRows::ManagedArrayToNativeArray(ids, ref, SerTests_ThingRef));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].instanceID, firstID);
    EXPECT_EQ(ids[1].instanceID, 0);
    EXPECT_EQ(ids[2].instanceID, secondID);

    for (uint32_t flags : {0u, 0x800000u})
    {
        SCOPED_TRACE(flags);
        dynamic_array<ScriptFieldRows::NativeObjectReference> back(kMemTempAlloc);
        back.push_back({secondID});
        back.push_back({0});
        // Set up again for each flag value, because the conversion puts a new array into field.
        // Both rounds start from the same array of three.
        ManagedArrayRef field = {reinterpret_cast<ScriptingArrayPtr>(things), 3};
        ASSERT_TRUE(ScriptFieldRows::NativeArrayToManagedArray(back, field, SerTests_ThingRef, flags));
        ASSERT_NE(field.array, reinterpret_cast<ScriptingArrayPtr>(things)) << "two ids replace an array of three";
        ASSERT_EQ(field.count, 2);
        auto* result = reinterpret_cast<kavrin::ArrayOf<ThingRef*>*>(field.array);
        // The id leads back to the very same wrapper and not to a new one, which is why pointers
        // can be compared.
        EXPECT_EQ((*result)[0], second);
        EXPECT_EQ((*result)[1], nullptr);
    }
}

TEST_F(ScriptReferenceTransfer, ReferencesRoundTripAsInstanceIDs)
{
    int32_t firstID = 0, secondID = 0;
    ThingRef* first = MakeThing(firstID);
    ThingRef* second = MakeThing(secondID);
    References* source = MakeReferences();
    source->thing = first;
    source->things = reinterpret_cast<kavrin::ArrayOf<ThingRef*>*>(kavrin_array_new(SerTests_ThingRef, 2));
    (*source->things)[0] = second;

    // The int plain, thing as a 4-byte id followed by 8 zero bytes, the count 2, then two more
    // references of 12 bytes, the second of them null: 4 + 12 + 4 + 24 = 44 bytes.
    std::vector<uint8_t> expected;
    Put32(expected, 0);
    Put32(expected, (uint32_t)firstID);
    Put64(expected, 0);
    Put32(expected, 2);
    Put32(expected, (uint32_t)secondID);
    Put64(expected, 0);
    expected.insert(expected.end(), 12, 0);
    EXPECT_EQ(expected, WriteScriptObject(&source->base.base.header, SerTests_References));

    References* target = MakeReferences();
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_References, expected));
    EXPECT_EQ(first, target->thing);
    ASSERT_NE(nullptr, target->things);
    EXPECT_EQ(second, (*target->things)[0]);
    EXPECT_EQ(nullptr, (*target->things)[1]);

    // Id 0 clears a field that held an object.
    std::vector<uint8_t> none(expected.size(), 0);
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_References, none));
    EXPECT_EQ(nullptr, target->thing);
}

TEST_F(ScriptReferenceTransfer, RemapVisitsOnlyReferencesAndWritesBack)
{
    int32_t firstID = 0, secondID = 0;
    ThingRef* first = MakeThing(firstID);
    ThingRef* second = MakeThing(secondID);
    References* object = MakeReferences();
    object->plain = 5;
    object->thing = first;
    object->things = reinterpret_cast<kavrin::ArrayOf<ThingRef*>*>(kavrin_array_new(SerTests_ThingRef, 1));
    (*object->things)[0] = first;

    MapIDs functor;
    // Only the first id is mapped. It is held by both thing and things[0], so both have to change
    // in the second pass.
    functor.map[firstID] = secondID;
    PPtrRemapTransfer peek(0, &functor, false);
    TransferScriptObject(peek, &object->base.base.header, SerTests_References, nullptr);
    // One visit for thing and one for things[0]; plain is never offered. The count is checked
    // before the second pass, which uses the same functor and adds to seen.
    ASSERT_EQ(2u, functor.seen.size());
    EXPECT_EQ(firstID, functor.seen[0].first);
    EXPECT_EQ(first, object->thing) << "without write-back nothing changes";

    // Same functor, but now with write-back: the returned id is resolved to its wrapper and stored
    // in the field and in the array element.
    PPtrRemapTransfer remap(0, &functor, true);
    TransferScriptObject(remap, &object->base.base.header, SerTests_References, nullptr);
    EXPECT_EQ(second, object->thing);
    EXPECT_EQ(second, (*object->things)[0]);
    EXPECT_EQ(5, object->plain);
}
}
