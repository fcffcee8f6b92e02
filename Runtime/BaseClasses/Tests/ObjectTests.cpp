/*
 * Checks the life of an object from creation and id assignment through lookup by id and class to
 * destruction, including its link to a script wrapper. The base fixture records ids and destroys
 * them at teardown, which has no effect on ids a test has already destroyed. The id map, the class
 * sets, the forget callback and the scripting services are process-wide, so tests compare with
 * sizes taken beforehand and put back what they replace. Wrapper tests route handle calls to
 * in-memory functions, and the last test creates and destroys objects on four threads at once.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
    // Destroys what a test created, even when the test stops early.
    class ObjectTestBase : public testing::Test
    {
    protected:
        void SetUp() override { EnsureObjectLayerForTests(); }

        void TearDown() override
        {
            // Goes by id and not by pointer, because a test may already have destroyed the object
            // and a stale id is simply not found. The false argument means that the id is not
            // unpersisted.
            for (InstanceID id : m_Created)
                DestroyObjectByInstanceID(id, false);
        }

        template<class T>
        T* Make()
        {
            T* obj = CreateObjectFromCode<T>();
            // A refused creation gives null, which has no id to record.
            if (obj != nullptr)
                m_Created.push_back(obj->GetInstanceID());
            return obj;
        }

        // Created with an explicit id, as the persistent manager does for file objects.
        template<class T>
        T* MakeWithID(InstanceID id, ObjectCreationMode mode = kCreateObjectDefault)
        {
            T* obj = static_cast<T*>(Object::CreateObjectOfType(TypeOf<T>(), TypeOf<T>(), id, kMemBaseObject, mode));
            // Records the requested id and not the object's, so this line works even if creation
            // returned null.
            m_Created.push_back(id);
            return obj;
        }

        std::vector<InstanceID> m_Created;
    };

    class ObjectRegistryTest : public ObjectTestBase {};

    TEST_F(ObjectRegistryTest, InstanceIDLiesAtByteEightAfterTheTablePointer)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        ASSERT_NE(nullptr, obj);
        // Copies the bytes out instead of reading through a cast pointer. Offset 8 presumes a
        // table pointer of eight bytes, and the id then fills bytes 8 to 11, which puts the label
        // word at 12.
        int32_t idAtEight;
        std::memcpy(&idAtEight, reinterpret_cast<const char*>(obj) + 8, sizeof(idAtEight));
        EXPECT_EQ(obj->GetInstanceID(), idAtEight);
        uint32_t wordAtTwelve;
        std::memcpy(&wordAtTwelve, reinterpret_cast<const char*>(obj) + 12, sizeof(wordAtTwelve));
        EXPECT_EQ(obj->GetLabelWord(), wordAtTwelve);
    }

    TEST_F(ObjectRegistryTest, ConstructionLeavesTheObjectWithoutIdTypeIndexOrFlags)
    {
        // Calls the factory directly and so skips CreateObjectOfType, the step that assigns the id
        // and the type index.
        Object* obj = TypeOf<TestComponentSilent>()->factory(kMemTexture, kCreateObjectFromNonMainThread);
        ASSERT_NE(nullptr, obj);
        EXPECT_EQ(0, obj->GetInstanceID());
        // The top eleven bits hold the type index, and all ones mean unassigned: 0x7FF << 21 =
        // 0xFFE00000. The label's id sits in the low bits, and the flag bits between are zero.
        EXPECT_EQ(0xFFE00000u | (uint32_t)kMemTextureId, obj->GetLabelWord());
        EXPECT_EQ(kMemTexture, obj->GetMemoryLabel());
        EXPECT_EQ(0, obj->GetHideFlags());
        EXPECT_FALSE(obj->IsPersistent());
        EXPECT_EQ(0x7FFu, obj->GetRuntimeTypeIndex());
        EXPECT_EQ(nullptr, obj->GetEventListHead());
        EXPECT_FALSE(obj->HasCachedScriptingObject());
        // Unassigned: no class test matches it.
        EXPECT_FALSE(obj->Is<Object>());
        // The object was never registered, so just its memory is released, without the
        // unregistering that the normal delete paths do.
        DeleteObjectMemoryOnly(obj);
    }

    TEST_F(ObjectRegistryTest, LabelWordFieldsChangeOnlyTheirOwnBits)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        const uint32_t before = obj->GetLabelWord();
        EXPECT_EQ(TypeOf<TestComponentSilent>()->runtimeTypeIndex, obj->GetRuntimeTypeIndex());

        // The hide flags have seven bits, 13 to 19. The eighth bit of 0xFF must be dropped, or it
        // would land in bit 20, the persistent flag.
        obj->SetHideFlags(0xFF);
        EXPECT_EQ(0x7F, obj->GetHideFlags());
        EXPECT_EQ(before | (0x7Fu << 13), obj->GetLabelWord());
        // A second set replaces the field instead of adding to it: 0x7F becomes 32, which is
        // 0x40000 within the word.
        obj->SetHideFlags(32);
        EXPECT_EQ(32, obj->GetHideFlags());

        obj->SetIsPersistent(true);
        EXPECT_TRUE(obj->IsPersistent());
        // Bit 20 is the persistent flag. Setting and clearing it must leave the hide flags beside
        // it as they are.
        EXPECT_EQ(before | (32u << 13) | (1u << 20), obj->GetLabelWord());
        obj->SetIsPersistent(false);
        EXPECT_EQ(before | (32u << 13), obj->GetLabelWord());
        EXPECT_EQ(kMemBaseObject, obj->GetMemoryLabel());
        EXPECT_EQ(TypeOf<TestComponentSilent>(), obj->GetTypeFromIndex());
    }

    TEST_F(ObjectRegistryTest, RunTimeIdsAreNegativeEvenAndNeverRepeat)
    {
        std::vector<InstanceID> ids;
        for (int i = 0; i < 5; ++i)
            ids.push_back(Make<TestComponentSilent>()->GetInstanceID());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            EXPECT_LT(ids[i], 0);
            // The remainder of a negative odd number is -1 in C++, so comparing with 0 works for
            // negative ids as well.
            EXPECT_EQ(0, ids[i] % 2);
            if (i > 0)
            {
                // Ids count down in steps of two: if the first were -100, the next would be -102
                // and -104. This holds because nothing else creates objects during the loop.
                EXPECT_EQ(ids[i - 1] - 2, ids[i]);
            }
        }
    }

    TEST_F(ObjectRegistryTest, RegisteredObjectsAreFoundByIdAndByClass)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        // Kept in a variable because the object cannot be asked for its id after it has been
        // destroyed.
        const InstanceID id = obj->GetInstanceID();
        EXPECT_EQ(obj, Object::IDToPointer(id));
        EXPECT_EQ(obj, Object::IDToPointerThreadSafe(id));
        // Stops the test here if the entry is absent, since the next line reads through the
        // iterator.
        ASSERT_TRUE(ObjectIDMap::Find(id) != ObjectIDMap::End());
        EXPECT_EQ(obj, ObjectIDMap::Find(id)->value);
        EXPECT_TRUE(GetObjectTypeSet(obj->GetRuntimeTypeIndex()).contains(obj));
        // Only the class's own set holds it.
        EXPECT_FALSE(GetObjectTypeSet(TypeOf<Zolva::Component>()->runtimeTypeIndex).contains(obj));

        DestroySingleObject(obj);
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        EXPECT_TRUE(ObjectIDMap::Find(id) == ObjectIDMap::End());
    }

    TEST_F(ObjectRegistryTest, UnknownIdsFindNothing)
    {
        // Covers the null id, odd negative ids that run-time creation does not hand out, and both
        // ends of the range. The lowest int is written as a subtraction because 2147483648 does
        // not fit in an int.
        for (InstanceID id : {0, -13, -1, 2147483646, -2147483647 - 1})
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
            EXPECT_EQ(nullptr, Object::IDToPointerThreadSafe(id)) << id;
        }
        EXPECT_TRUE(ObjectIDMap::Find(0) == ObjectIDMap::End());
        // An index beyond the table yields an empty set. The eleven-bit field in an object could
        // not even hold 5000, as its maximum is 2047.
        EXPECT_EQ(0u, GetObjectTypeSet(5000).size());
    }

    TEST_F(ObjectRegistryTest, CreationRefusesMissingFactoriesAndAbstractClasses)
    {
        EXPECT_EQ(nullptr, Object::CreateObjectOfType(nullptr, nullptr, 0, kMemBaseObject, kCreateObjectDefault));
        // Object as the wanted class would accept whatever is produced, so the refusal has to come
        // from the abstract class and not from a class mismatch.
        EXPECT_EQ(nullptr, Object::CreateObjectOfType(TypeOf<Object>(), TypeOf<TestAbstractObject>(), 0, kMemBaseObject,
                                                      kCreateObjectDefault));
        EXPECT_EQ(nullptr, CreateObjectFromCode<NamedObject>());
        // A placeholder for an unknown class id has no factory either.
        EXPECT_EQ(nullptr, Object::CreateObjectOfType(nullptr, GetClassRegistry().GetOrCreatePlaceholder(987654), 0,
                                                      kMemBaseObject, kCreateObjectDefault));
    }

    TEST_F(ObjectRegistryTest, AnObjectOfTheWrongClassIsResetDestroyedAndNotLeftRegistered)
    {
        const size_t setSize = GetObjectTypeSet(TypeOf<TestComponentBase>()->runtimeTypeIndex).size();
        // Zeroed first, so that a negative id found afterwards can only come from the cleanup of
        // this creation.
        TestComponentBase::s_CleanupSeenID = 0;
        // Asks for the override class but produces its base. A base object is not an instance of
        // the derived class, so the finished object has to be taken down again.
        Object* obj = Object::CreateObjectOfType(TypeOf<TestComponentOverride>(), TypeOf<TestComponentBase>(), 0,
                                                 kMemBaseObject, kCreateObjectDefault);
        EXPECT_EQ(nullptr, obj);
        // It was registered with a fresh id and cleaned up (after leaving the id map, before the
        // id was cleared).
        const InstanceID seen = TestComponentBase::s_CleanupSeenID;
        EXPECT_LT(seen, 0);
        EXPECT_FALSE(TestComponentBase::s_CleanupFoundSelf);
        EXPECT_EQ(nullptr, Object::IDToPointer(seen));
        // The set has its old size again, so the rejected object was taken out of it.
        EXPECT_EQ(setSize, GetObjectTypeSet(TypeOf<TestComponentBase>()->runtimeTypeIndex).size());
    }

    TEST_F(ObjectRegistryTest, ExplicitIdsAndRegistrationModes)
    {
        // Positive ids stay clear of the negative ones that run-time creation hands out.
        TestComponentSilent* registered = MakeWithID<TestComponentSilent>(2000000002);
        ASSERT_NE(nullptr, registered);
        EXPECT_EQ(2000000002, registered->GetInstanceID());
        EXPECT_EQ(registered, Object::IDToPointer(2000000002));

        // Deferred: the id and type index are stored, the registration is the caller's.
        TestComponentSilent* deferred = MakeWithID<TestComponentSilent>(2000000004, kCreateObjectFromNonMainThread);
        ASSERT_NE(nullptr, deferred);
        EXPECT_EQ(2000000004, deferred->GetInstanceID());
        EXPECT_EQ(TypeOf<TestComponentSilent>()->runtimeTypeIndex, deferred->GetRuntimeTypeIndex());
        EXPECT_EQ(nullptr, Object::IDToPointer(2000000004));
        // Until this call the object exists but cannot be found by its id.
        Object::RegisterInstanceID(deferred);
        EXPECT_EQ(deferred, Object::IDToPointer(2000000004));

        TestComponentSilent* noLock = MakeWithID<TestComponentSilent>(2000000006, kCreateObjectDefaultNoLock);
        EXPECT_EQ(noLock, Object::IDToPointer(2000000006));

        // Without an id, the deferred mode still takes a fresh one and registers.
        Object* fresh = Object::CreateObjectOfType(nullptr, TypeOf<TestComponentSilent>(), 0, kMemBaseObject,
                                                   kCreateObjectFromNonMainThread);
        ASSERT_NE(nullptr, fresh);
        // Recorded by hand, since this object was made without the fixture's helpers and its id
        // was not known in advance.
        m_Created.push_back(fresh->GetInstanceID());
        EXPECT_EQ(fresh, Object::IDToPointer(fresh->GetInstanceID()));
    }

    // The refused object is freed by the creation that made it (nothing else could reach it); the
    // first keeps its id and its place in its class's set.
    TEST_F(ObjectRegistryTest, ASecondObjectUnderATakenIdIsRefusedFreedAndCannotUnregisterTheFirst)
    {
        TestComponentSilent* first = MakeWithID<TestComponentSilent>(2000000010);
        // Taken while only the first object holds the id, to show later that the refused ones
        // neither stayed in the set nor removed the first from it.
        const size_t setSize = GetObjectTypeSet(first->GetRuntimeTypeIndex()).size();
        for (ObjectCreationMode mode : {kCreateObjectDefault, kCreateObjectDefaultNoLock})
        {
            // A new capture for each pass, so both modes have to report the error themselves.
            LogCapture log;
            Object* second;
            // The no-lock mode leaves locking to its caller, so the registry lock is held around
            // that call. The default mode is called without it.
            if (mode == kCreateObjectDefaultNoLock)
            {
                ObjectRegistryAutoLock lock;
                second = Object::CreateObjectOfType(nullptr, TypeOf<TestComponentSilent>(), 2000000010, kMemBaseObject, mode);
            }
            else
            {
                second = Object::CreateObjectOfType(nullptr, TypeOf<TestComponentSilent>(), 2000000010, kMemBaseObject, mode);
            }
            log.Expect(kLogTypeError,
                       "Instance id 2000000010 is already registered to another object; the object of class TestComponentSilent is not registered.")
                .InstanceID(2000000010);
            EXPECT_EQ(nullptr, second);
        }
        EXPECT_EQ(first, Object::IDToPointer(2000000010));
        EXPECT_EQ(setSize, GetObjectTypeSet(first->GetRuntimeTypeIndex()).size());
        // The size alone could hide a swap of one object for another, so membership of the first
        // is checked too.
        EXPECT_TRUE(GetObjectTypeSet(first->GetRuntimeTypeIndex()).contains(first));
    }

    TEST_F(ObjectRegistryTest, DeletePathsUnregisterAndCleanUpBeforeTheIdIsCleared)
    {
        TestComponentBase* a = Make<TestComponentBase>();
        const InstanceID idA = a->GetInstanceID();
        // Cleared so that the id checked next must have been written by this destruction.
        TestComponentBase::s_CleanupSeenID = 0;
        DestroyObjectByInstanceID(idA, false);
        EXPECT_EQ(idA, TestComponentBase::s_CleanupSeenID);
        EXPECT_FALSE(TestComponentBase::s_CleanupFoundSelf);    // already out of the id map
        EXPECT_EQ(nullptr, Object::IDToPointer(idA));

        TestComponentBase* b = Make<TestComponentBase>();
        const InstanceID idB = b->GetInstanceID();
        // DeleteObjectNoLock expects the caller to hold the registry lock, whereas
        // DeleteObjectLocked below is called without it.
        LockObjectRegistry();
        DeleteObjectNoLock(b);
        UnlockObjectRegistry();
        // Needs no reset beforehand, because the value left by the first object is a different id.
        EXPECT_EQ(idB, TestComponentBase::s_CleanupSeenID);
        EXPECT_EQ(nullptr, Object::IDToPointer(idB));

        TestComponentBase* c = Make<TestComponentBase>();
        const InstanceID idC = c->GetInstanceID();
        DeleteObjectLocked(c);
        EXPECT_EQ(nullptr, Object::IDToPointer(idC));
    }

    TEST_F(ObjectRegistryTest, DestroyingNothingOrUnknownIdsHasNoEffect)
    {
        TestComponentSilent* keep = Make<TestComponentSilent>();
        // Taken after the kept object exists and before the short-lived one, whose creation and
        // destruction cancel out in the final comparison.
        const size_t mapSize = ObjectIDMap::Size();
        LogCapture log;
        // From here on a log message fails the test: destroying nothing has to be silent as well
        // as harmless.
        log.ForbidAll();
        DestroySingleObject(nullptr);
        DeleteObjectLocked(nullptr);
        DeleteObjectNoLock(nullptr);
        DestroyObjectByInstanceID(0, false);
        DestroyObjectByInstanceID(-13, false);
        DestroyObjectByInstanceID(2147483646, false);
        // Twice the same id: the second finds nothing.
        TestComponentSilent* gone = Make<TestComponentSilent>();
        const InstanceID goneID = gone->GetInstanceID();
        DestroyObjectByInstanceID(goneID, false);
        DestroyObjectByInstanceID(goneID, false);
        EXPECT_EQ(mapSize, ObjectIDMap::Size());
        EXPECT_EQ(keep, Object::IDToPointer(keep->GetInstanceID()));
    }

    // One call of the forget callback with its two arguments, in the order in which the callback
    // receives them.
    struct ForgetCall
    {
        InstanceID id;
        bool recordDestroyed;
    };
    // Kept at namespace scope because the callback is a plain function pointer and cannot carry
    // state. The test empties it before use.
    std::vector<ForgetCall> g_ForgetCalls;
    void RecordForget(InstanceID id, bool recordDestroyed) { g_ForgetCalls.push_back(ForgetCall{id, recordDestroyed}); }

    TEST_F(ObjectRegistryTest, PersistentObjectsAreForgottenAtThePersistentManager)
    {
        g_ForgetCalls.clear();
        SetForgetPersistentObjectFunction(&RecordForget);

        TestComponentSilent* transient = Make<TestComponentSilent>();
        DestroySingleObject(transient);
        // An object without the persistent flag is destroyed without the callback being run.
        EXPECT_TRUE(g_ForgetCalls.empty());

        TestComponentSilent* persistent = MakeWithID<TestComponentSilent>(2000000020);
        persistent->SetIsPersistent(true);
        DestroySingleObject(persistent);
        // Stops the test before the first element is read if no call was recorded.
        ASSERT_EQ(1u, g_ForgetCalls.size());
        EXPECT_EQ(2000000020, g_ForgetCalls[0].id);
        // The flag is true when an object in memory was destroyed, and false below, where only the
        // id is unpersisted.
        EXPECT_TRUE(g_ForgetCalls[0].recordDestroyed);

        // Unpersisting forgets the id even when nothing is in memory under it.
        DestroyObjectByInstanceID(2000000022, true);
        ASSERT_EQ(2u, g_ForgetCalls.size());
        EXPECT_EQ(2000000022, g_ForgetCalls[1].id);
        EXPECT_FALSE(g_ForgetCalls[1].recordDestroyed);

        // Removes the process-wide callback, so that later tests do not add to the list.
        SetForgetPersistentObjectFunction(nullptr);
    }

    TEST_F(ObjectRegistryTest, FindObjectsOfTypeCoversTheClassAndItsDescendantsOnly)
    {
        // A set ignores the order of the results, which the loop over neighbouring ids checks
        // separately.
        std::set<Object*> expected;
        expected.insert(Make<TestComponentBase>());
        expected.insert(Make<TestComponentDerived>());
        expected.insert(Make<TestComponentOverride>());
        expected.insert(MakeWithID<TestComponentDerived>(2000000030));
        // Derives from Component directly and not from TestComponentBase, so it must not turn up
        // in the results.
        Make<TestComponentSilent>();

        dynamic_array<Object*> found(kMemTempAlloc);
        // The exact comparison presumes that no object of these classes survives from an earlier
        // test. The last argument asks for sorting by id.
        FindObjectsOfType(TypeOf<TestComponentBase>(), found, true);
        EXPECT_EQ(expected, std::set<Object*>(found.begin(), found.end()));
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_LT(found[i - 1]->GetInstanceID(), found[i]->GetInstanceID());

        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<TestComponentBase>(), ids, true);
        ASSERT_EQ(found.size(), ids.size());
        // Both searches sort by id, so their results can be compared position by position.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(found[i]->GetInstanceID(), ids[i]);
        // The file object (positive id) sorts after the run-time ones.
        EXPECT_EQ(2000000030, ids.back());

        dynamic_array<Object*> none(kMemTempAlloc);
        // A null class finds nothing; it does not stand for all classes.
        FindObjectsOfType(nullptr, none, false);
        EXPECT_TRUE(none.empty());
    }

    TEST_F(ObjectRegistryTest, FindObjectsOfTypeObjectReturnsEveryRegisteredObjectSorted)
    {
        // One run-time object and one with a positive id, so that the sorted list must begin below
        // zero and end above it.
        Make<TestComponentSilent>();
        MakeWithID<TestComponentSilent>(2000000040);
        dynamic_array<Object*> all(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Object>(), all, true);
        EXPECT_EQ(ObjectIDMap::Size(), all.size());
        for (size_t i = 1; i < all.size(); ++i)
            EXPECT_LT(all[i - 1]->GetInstanceID(), all[i]->GetInstanceID());
        EXPECT_LT(all.front()->GetInstanceID(), 0);
        EXPECT_GT(all.back()->GetInstanceID(), 0);
    }

    TEST_F(ObjectRegistryTest, ClearResidentInstanceIDsZeroesTheIdsInMemory)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        // Only the first id belongs to an object in memory. The other two must come through the
        // call unchanged.
        InstanceID ids[] = {obj->GetInstanceID(), 2000000050, -13};
        ClearResidentInstanceIDs(ids, 0);
        EXPECT_EQ(obj->GetInstanceID(), ids[0]);
        // A negative count is treated like zero, so the array is not touched.
        ClearResidentInstanceIDs(ids, -4);
        EXPECT_EQ(obj->GetInstanceID(), ids[0]);
        ClearResidentInstanceIDs(ids, 3);
        EXPECT_EQ(0, ids[0]);
        EXPECT_EQ(2000000050, ids[1]);
        EXPECT_EQ(-13, ids[2]);
    }

    TEST_F(ObjectRegistryTest, CreationModeSetterReturnsThePreviousValue)
    {
        const int original = GetObjectCreationMode();
        // The setter hands back the old mode, which lets a caller restore it later as the second
        // call does.
        EXPECT_EQ(original, SetObjectCreationMode(kObjectCreationModeAwakeRestricted));
        EXPECT_EQ((int)kObjectCreationModeAwakeRestricted, GetObjectCreationMode());
        EXPECT_EQ((int)kObjectCreationModeAwakeRestricted, SetObjectCreationMode(original));
        EXPECT_EQ(original, GetObjectCreationMode());
    }

    // ---- script wrappers through a stand-in for the scripting bridge ----

    struct ObjectFakeWrapper
    {
        // Two pointers of header space come before the native pointer; the functions below touch
        // only the latter.
        void* header[2];
        void* cachedPtr;
    };

    // Replaces the scripting side with a map from handle to wrapper and a list of freed handles.
    // Everything is static because the service table takes plain function pointers.
    struct FakeScripting
    {
        static std::map<int64_t, ScriptingObjectPtr> s_Handles;
        static std::vector<int64_t> s_Freed;
        static int64_t s_Next;

        // Stores under the current number and returns that same number before advancing: the first
        // handle is 100, the next 101. The second argument is ignored.
        static int64_t NewHandle(ScriptingObjectPtr target, int) { s_Handles[s_Next] = target; return s_Next++; }
        // Checks with count first, because operator[] would insert an empty entry for an unknown
        // handle.
        static ScriptingObjectPtr GetTarget(int64_t handle) { return s_Handles.count(handle) ? s_Handles[handle] : nullptr; }
        // Notes each call, even for a handle that is already gone, so a double release shows up as
        // an extra entry.
        static void Free(int64_t handle) { s_Handles.erase(handle); s_Freed.push_back(handle); }
        // The cast holds because the tests pass the address of an ObjectFakeWrapper wherever a
        // script object is expected.
        static void* GetCached(ScriptingObjectPtr wrapper) { return reinterpret_cast<ObjectFakeWrapper*>(wrapper)->cachedPtr; }
        static void SetCached(ScriptingObjectPtr wrapper, void* native) { reinterpret_cast<ObjectFakeWrapper*>(wrapper)->cachedPtr = native; }
    };
    std::map<int64_t, ScriptingObjectPtr> FakeScripting::s_Handles;
    std::vector<int64_t> FakeScripting::s_Freed;
    int64_t FakeScripting::s_Next = 100;

    // Filled by position, so the order must follow the fields of ScriptingObjectServices.
    const ScriptingObjectServices kFakeServices = {&FakeScripting::NewHandle, &FakeScripting::GetTarget, &FakeScripting::Free,
                                                   &FakeScripting::GetCached, &FakeScripting::SetCached};

    class ScriptWrapperTest : public ObjectTestBase
    {
    protected:
        void SetUp() override
        {
            ObjectTestBase::SetUp();
            SetScriptingObjectServices(&kFakeServices);
            // The list is static and keeps entries from earlier tests, while the tests below count
            // from zero.
            FakeScripting::s_Freed.clear();
        }
        void TearDown() override
        {
            // The entry is emptied before the base teardown destroys the manager it points at. The
            // services go last, because destroying objects can still call them.
            SetManagerInContext(ManagerContext::kMonoManager, nullptr);
            ObjectTestBase::TearDown();
            SetScriptingObjectServices(nullptr);
        }
    };

    TEST_F(ScriptWrapperTest, DestroyingAnObjectWithAWrapperClearsTheWrappersNativePointer)
    {
        MonoManager* scripting = Make<MonoManager>();
        // Destruction clears the wrapper only while a scripting manager is in the context; the
        // next test covers the case without one.
        SetManagerInContext(ManagerContext::kMonoManager, scripting);

        TestComponentSilent* obj = Make<TestComponentSilent>();
        // Lives on the stack and has to outlast the object, whose destruction writes to it. It
        // starts out pointing at the object, so a null afterwards is a real change.
        ObjectFakeWrapper wrapper = {{nullptr, nullptr}, obj};
        obj->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(&wrapper));
        ASSERT_TRUE(obj->HasCachedScriptingObject());
        EXPECT_EQ(kScriptingGCHandleStrong, obj->GetScriptingHandle().GetKind());
        EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(&wrapper), obj->GetCachedScriptingObject());
        // Read now, because the object that holds the handle is gone by the time the freed list is
        // checked.
        const int64_t handle = obj->GetScriptingHandle().GetHandle();

        DestroySingleObject(obj);
        EXPECT_EQ(nullptr, wrapper.cachedPtr);
        ASSERT_EQ(1u, FakeScripting::s_Freed.size());
        EXPECT_EQ(handle, FakeScripting::s_Freed[0]);
    }

    TEST_F(ScriptWrapperTest, WithoutAScriptingManagerTheWrapperIsLeftAlone)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        ObjectFakeWrapper wrapper = {{nullptr, nullptr}, obj};
        obj->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(&wrapper));
        DestroySingleObject(obj);
        // Compares the address only; the object behind it has been destroyed and must not be read.
        EXPECT_EQ(static_cast<void*>(obj), wrapper.cachedPtr);
        EXPECT_TRUE(FakeScripting::s_Freed.empty());
        // The handle is never dropped: free it by hand so the fake stays clean.
        FakeScripting::s_Handles.clear();
    }

    TEST_F(ScriptWrapperTest, DroppingTheWrapperReleasesTheHandleOnce)
    {
        TestComponentSilent* obj = Make<TestComponentSilent>();
        // With no wrapper set there is no handle to release, so this must not reach Free.
        obj->SetCachedScriptingObject(nullptr);
        EXPECT_TRUE(FakeScripting::s_Freed.empty());

        ObjectFakeWrapper wrapper = {{nullptr, nullptr}, obj};
        obj->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(&wrapper));
        // Passing null drops the wrapper: its native pointer is cleared and the handle freed. The
        // repeat below finds nothing left to free.
        obj->SetCachedScriptingObject(nullptr);
        EXPECT_EQ(nullptr, wrapper.cachedPtr);
        EXPECT_FALSE(obj->HasCachedScriptingObject());
        EXPECT_EQ(1u, FakeScripting::s_Freed.size());
        obj->SetCachedScriptingObject(nullptr);
        EXPECT_EQ(1u, FakeScripting::s_Freed.size());
    }

    // ---- threads ----

    struct CreatorContext
    {
        std::vector<InstanceID> ids;
    };

    // Thread body. Each thread appends only to the context it was given, so the vectors need no
    // lock, and the threads meet solely in the object registry.
    void* CreateManyObjects(void* userData)
    {
        CreatorContext* context = static_cast<CreatorContext*>(userData);
        for (int i = 0; i < 500; ++i)
        {
            Object* obj = CreateObjectFromCode<TestComponentSilent>();
            context->ids.push_back(obj->GetInstanceID());
            // Destroys the objects at 0, 3, 6 and so on up to 498, which mixes removals with
            // creations on the other threads. That is 167 of 500, so 333 remain.
            if (i % 3 == 0)
            {
                context->ids.pop_back();
                DestroySingleObject(obj);
            }
        }
        return nullptr;
    }

    TEST_F(ObjectRegistryTest, ObjectsCreatedOnSeveralThreadsGetDistinctIdsAndAllRegister)
    {
        // Other objects may already be registered, so the final check adds to this count.
        const size_t before = ObjectIDMap::Size();
        CreatorContext contexts[4];
        Thread threads[4];
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(threads[i].Run(&CreateManyObjects, &contexts[i]));
        // The contexts may only be read once their threads have finished writing to them.
        for (Thread& thread : threads)
            thread.WaitForExit();

        std::set<InstanceID> all;
        for (CreatorContext& context : contexts)
        {
            for (InstanceID id : context.ids)
            {
                // The insertion reports false for an id already in the set, which would mean that
                // two threads received the same one.
                EXPECT_TRUE(all.insert(id).second) << id;
                EXPECT_NE(nullptr, Object::IDToPointer(id)) << id;
                // The threads bypass the fixture's helpers, so the surviving ids are handed over
                // here for teardown to destroy.
                m_Created.push_back(id);
            }
        }
        // Four threads with 333 survivors each give 1332 distinct ids.
        EXPECT_EQ(4u * 333u, all.size());
        // The map grew by exactly the survivors, so no registration was lost and no destroyed
        // object was left behind.
        EXPECT_EQ(before + all.size(), ObjectIDMap::Size());
    }
}
