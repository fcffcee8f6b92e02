// Running out of 32-bit run-time instance ids, in a process of its own (the counter is global).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
    TEST(InstanceIDExhaustion, IdsBelowTheThirtyTwoBitRangeAreRefusedAndReported)
    {
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();

        SetRuntimeInstanceIDCounterForTesting((int64_t)INT_MIN + 4);
        GameObject* a = CreateObjectFromCode<GameObject>();
        GameObject* b = CreateObjectFromCode<GameObject>();
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(INT_MIN + 2, a->GetInstanceID());
        EXPECT_EQ(INT_MIN, b->GetInstanceID());
        const size_t registered = ObjectIDMap::Size();

        LogCapture log;
        log.ForbidUnexpected();
        EXPECT_EQ(nullptr, CreateObjectFromCode<GameObject>());
        log.Expect(kLogTypeError,
                   "Run-time instance ids are exhausted (the next id would be -2147483650); no more objects can be created.");
        EXPECT_TRUE(log.Verify());
        // A wrapped id would have collided with a live object.
        EXPECT_EQ(b, Object::IDToPointer(INT_MIN));
        EXPECT_EQ(registered, ObjectIDMap::Size());

        // Every later request is refused the same way; nothing is registered under id 0.
        EXPECT_EQ(0, TakeRuntimeInstanceID());
        log.Expect(kLogTypeError,
                   "Run-time instance ids are exhausted (the next id would be -2147483652); no more objects can be created.");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(nullptr, Object::IDToPointer(0));

        // Objects with ids of their own (read from files) can still be made.
        Object* fromFile = Object::CreateObjectOfType(nullptr, TypeOf<GameObject>(), 2, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, fromFile);
        EXPECT_EQ(fromFile, Object::IDToPointer(2));
        DestroySingleObject(fromFile);
        DestroySingleObject(a);
        DestroySingleObject(b);
    }
}
