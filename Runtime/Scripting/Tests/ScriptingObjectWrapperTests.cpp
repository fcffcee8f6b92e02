/*
 * Exercises the link between native objects and their script-side wrappers: creation on demand,
 * connecting, teardown, garbage collection, and arrays of script objects. The link runs both ways,
 * with the native address stored in the wrapper's m_CachedPtr and a strong GC handle on the
 * wrapper held by the native object. The fixture resets the manager and maps one native type to a
 * script class before each test, and afterwards destroys what Make created. Where a test needs an
 * object to be collectable, it creates that object on a short-lived thread, so that the main stack
 * holds no copy of the pointer.
 */
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ScriptingTests;

namespace
{
// m_Objects lists the native objects that are still alive. Make adds to it, Destroy takes one out
// early, and TearDown destroys the rest, so a test may simply leave its objects behind.
class ScriptingObjectWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset has to come before the mapping, because it drops every class registered for a
        // native type.
        ResetManager();
        SetScriptClassForNativeType(TypeOf<ScriptingTestObject>(), ScriptingTests_EngineThing);
    }

    void TearDown() override
    {
        // The list keeps its old pointers after this loop, which does no harm because GoogleTest
        // builds a new fixture for each test.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        ResetManager();
    }

    template<class T>
    T* Make()
    {
        T* object = CreateObjectFromCode<T>();
        m_Objects.push_back(object);
        return object;
    }

    // Takes the object off the list before destroying it, so that TearDown does not destroy it a
    // second time. The object must come from Make and still be listed, since erasing end() is
    // undefined.
    void Destroy(Object* object)
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
        DestroySingleObject(object);
    }

    std::vector<Object*> m_Objects;
};

// Views a script object through the C++ struct that mirrors its layout. Nothing checks the class,
// so pass only instances of ScriptingTests_EngineThing.
EngineThing* AsThing(ScriptingObjectPtr object)
{
    return reinterpret_cast<EngineThing*>(object);
}

// Made in a frame of its own so that no copy of the script object stays in the caller's frame.
[[gnu::noinline]] uint32_t WeakHandleOnWrapperOf(Object* native)
{
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(native);
    // The 5 marks this particular script object. A wrapper created later in its place would read
    // 0, because wrapping runs no constructor.
    AsThing(wrapper)->constructed = 5;
    return kavrin_gchandle_new_weakref(wrapper, false);
}

[[gnu::noinline]] bool WeakTargetIsWrapperOf(uint32_t weak, Object* native)
{
    ScriptingObjectPtr target = kavrin_gchandle_get_target(weak);
    // The null test must come first, since a collected target resolves to null and the other two
    // checks read through the pointer.
    return target != nullptr && GetCachedPtrFromScriptingWrapper(target) == native && AsThing(target)->constructed == 5;
}

// A native struct that does not derive from Object. The handle must stay the first member:
// GetOrCreateScriptObjectForRecord receives only the handle's address, yet the test expects
// m_CachedPtr to equal the address of the whole record.
struct Record
{
    ScriptingGCHandle handle;
    int32_t payload;
};
}

TEST_F(ScriptingObjectWrapperTest, WrapperForCreatesOneConnectedScriptObject)
{
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    ASSERT_NE(nullptr, native);
    // Creating the native object makes no wrapper; the first request for one does.
    EXPECT_FALSE(native->HasCachedScriptingObject());

    ScriptingObjectPtr wrapper = ScriptingWrapperFor(native);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(ScriptingTests_EngineThing.get(), ScriptingObjectGetClass(wrapper));
    EXPECT_EQ(reinterpret_cast<intptr_t>(native), AsThing(wrapper)->m_CachedPtr) << "m_CachedPtr at byte 16";
    EXPECT_EQ(native, GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(0, AsThing(wrapper)->constructed) << "created without a constructor";
    EXPECT_EQ(wrapper, native->GetCachedScriptingObject());
    EXPECT_EQ(kScriptingGCHandleStrong, native->GetScriptingHandle().GetKind());
    EXPECT_EQ(native->GetInstanceID(), GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_NE(0, native->GetInstanceID());

    EXPECT_EQ(wrapper, ScriptingWrapperFor(native)) << "the same script object every time";
    EXPECT_EQ(wrapper, ScriptingWrapperForInstanceID(native->GetInstanceID()));
    EXPECT_EQ(native, GetObjectFromInstanceID(native->GetInstanceID()));
}

TEST_F(ScriptingObjectWrapperTest, DestroyingTheNativeObjectLeavesADeadScriptObject)
{
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(native);
    // The id is read now because the native object is gone by the time it is looked up again.
    const int32_t id = native->GetInstanceID();
    // Counted after wrapping, so the total includes the native object's handle and must drop by
    // exactly one when the object is destroyed.
    const size_t handles = kavrin_gchandle_count();

    Destroy(native);
    // The script object can still be read here although its strong handle is gone, because the
    // local variable keeps it reachable for the collector's stack scan.
    EXPECT_EQ(0, AsThing(wrapper)->m_CachedPtr);
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(handles - 1, kavrin_gchandle_count()) << "the native side released its handle";
    EXPECT_EQ(nullptr, ScriptingWrapperForInstanceID(id));
    EXPECT_EQ(nullptr, GetObjectFromInstanceID(id));
}

TEST_F(ScriptingObjectWrapperTest, ScriptClassOfTheNearestNativeBaseThatHasOne)
{
    // No class is registered for the derived type, so the lookup climbs to the mapping that SetUp
    // made for ScriptingTestObject.
    ScriptingTestDerivedObject* derived = Make<ScriptingTestDerivedObject>();
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(derived);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(ScriptingTests_EngineThing.get(), ScriptingObjectGetClass(wrapper));

    // A class of its own wins over the base's.
    SetScriptClassForNativeType(TypeOf<ScriptingTestDerivedObject>(), ScriptingTests_ThrowingCtor);
    // The class is chosen when a wrapper is created, so the new mapping affects this object but
    // not the one wrapped earlier. The throwing constructor does not matter, as wrapping never
    // runs it.
    ScriptingObjectPtr own = ScriptingWrapperFor(Make<ScriptingTestDerivedObject>());
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(ScriptingTests_ThrowingCtor.get(), ScriptingObjectGetClass(own));
    EXPECT_EQ(wrapper, ScriptingWrapperFor(derived)) << "an existing script object stays";
}

TEST_F(ScriptingObjectWrapperTest, NoScriptObjectForNullScriptComponentsOrTypesWithoutAClass)
{
    EXPECT_EQ(nullptr, ScriptingWrapperFor(nullptr));
    EXPECT_EQ(nullptr, ScriptingWrapperForInstanceID(0));
    EXPECT_EQ(nullptr, GetObjectFromInstanceID(0));

    // A script component's script instance is made by its own code.
    ScriptingTestScriptComponent* component = Make<ScriptingTestScriptComponent>();
    // With a class registered for the component type, the null result below can only come from its
    // being a script component, not from a missing mapping.
    SetScriptClassForNativeType(TypeOf<ScriptingTestScriptComponent>(), ScriptingTests_EngineThing);
    EXPECT_EQ(nullptr, ScriptingWrapperFor(component));
    EXPECT_FALSE(component->HasCachedScriptingObject());

    ResetManager();
    EXPECT_EQ(nullptr, ScriptingWrapperFor(Make<ScriptingTestObject>())) << "no class up to the root";
    EXPECT_EQ(nullptr, GetScriptingClassForNativeType(TypeOf<ScriptingTestObject>()));
    // The root type itself is not consulted.
    SetScriptClassForNativeType(Object::GetTypeStatic(), ScriptingTests_EngineThing);
    EXPECT_EQ(nullptr, ScriptingWrapperFor(Make<ScriptingTestObject>()));
    // Asking for the root type directly does find its class; only the climb made for wrapping
    // stops short of it.
    EXPECT_EQ(ScriptingTests_EngineThing.get(), GetScriptingClassForNativeType(Object::GetTypeStatic()));

    // Without manager queries the lookup gives null, even for the mapping that was found just
    // before.
    SetScriptingManagerQueries(nullptr);
    EXPECT_EQ(nullptr, GetScriptingClassForNativeType(Object::GetTypeStatic()));
}

TEST_F(ScriptingObjectWrapperTest, ASecondConnectGetsTheFirstScriptObject)
{
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    ScriptingObjectPtr first = ScriptingObjectNew(ScriptingTests_EngineThing);
    ScriptingObjectPtr second = ScriptingObjectNew(ScriptingTests_EngineThing);
    EXPECT_EQ(first, ConnectScriptingWrapper(first, native));
    // The call returns the script object already connected, so callers must go on with the result
    // and not with the pointer they passed in.
    EXPECT_EQ(first, ConnectScriptingWrapper(second, native));
    EXPECT_EQ(0, AsThing(second)->m_CachedPtr) << "the loser stays unconnected";
    EXPECT_EQ(first, ScriptingWrapperFor(native));
    EXPECT_EQ(first, ScriptingObjectNewAndConnect(ScriptingTests_EngineThing, native));
}

TEST_F(ScriptingObjectWrapperTest, ConcurrentWrappingYieldsOneScriptObject)
{
    // Each round needs a fresh native object, because threads can only race over the first
    // wrapping.
    for (int round = 0; round < 20; ++round)
    {
        ScriptingTestObject* native = Make<ScriptingTestObject>();
        std::atomic<int> ready{0};
        uintptr_t results[4] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            // The index is captured by value since the loop changes it while threads run. Each
            // thread writes only its own slot and the joins come before the reads, so results
            // needs no lock.
            threads.emplace_back([&, t] {
                ScriptingThreadAttachScope attach;
                ready.fetch_add(1);
                // A starting gate: each thread spins until all four have arrived, which makes the
                // calls below overlap as much as possible.
                while (ready.load() < 4)
                {
                }
                results[t] = reinterpret_cast<uintptr_t>(ScriptingWrapperFor(native));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        const uintptr_t connected = reinterpret_cast<uintptr_t>(native->GetCachedScriptingObject());
        ASSERT_NE(0u, connected);
        for (uintptr_t result : results)
            EXPECT_EQ(connected, result) << "round " << round;
    }
}

TEST_F(ScriptingObjectWrapperTest, NewConnectAndConstructRunsTheConstructorOnce)
{
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    // Starting from a non-null value gives the check below its meaning. With nullptr it would pass
    // even if the call never wrote to the variable.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(native);   // must be cleared
    ScriptingObjectPtr wrapper = ScriptingObjectNewConnectAndConstruct(ScriptingTests_EngineThing, native, &exception);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, AsThing(wrapper)->constructed);
    EXPECT_EQ(wrapper, native->GetCachedScriptingObject());

    // A second constructor run would show: the first took the field from 0 to 1, so another would
    // leave 1 or 10, not 9.
    AsThing(wrapper)->constructed = 9;
    EXPECT_EQ(wrapper, ScriptingObjectNewConnectAndConstruct(ScriptingTests_EngineThing, native, &exception));
    EXPECT_EQ(9, AsThing(wrapper)->constructed) << "an existing script object is not constructed again";

    g_ThrowingCtorFails = true;
    ScriptingTestObject* other = Make<ScriptingTestObject>();
    ScriptingObjectPtr failed = ScriptingObjectNewConnectAndConstruct(ScriptingTests_ThrowingCtor, other, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("constructor failed", ExceptionMessage(exception));
    EXPECT_EQ(failed, other->GetCachedScriptingObject()) << "connected before the constructor ran";

    // An abstract class cannot be instantiated, so the result is null.
    EXPECT_EQ(nullptr, ScriptingObjectNewAndConnect(ScriptingTests_AbstractShape, Make<ScriptingTestObject>()));
}

TEST_F(ScriptingObjectWrapperTest, ScriptObjectsLiveWhileTheStrongHandleHoldsThem)
{
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    uint32_t weak = 0;
    OnAttachedThread([&] { weak = WeakHandleOnWrapperOf(native); });
    ASSERT_NE(0u, weak);

    // Everything that touches the script object runs on threads whose stacks are gone before the
    // collections, so no stale copy of the pointer keeps it alive.
    CollectThoroughly();
    bool intact = false;
    OnAttachedThread([&] { intact = WeakTargetIsWrapperOf(weak, native); });
    EXPECT_TRUE(intact) << "only the native object's handle holds it";

    // The native object's strong handle is what holds the wrapper: destroying the object frees
    // it. Whether the collector then reclaims the wrapper is its own affair: it scans the stacks
    // and its own roots conservatively, and a stale word can keep an unreachable object for many
    // collections, so the test holds the release, not the reclaim.
    const int64_t strong = native->GetScriptingHandle().GetHandle();
    // A handle of -1 means none is held, so this check has to precede the casts to uint32_t below.
    ASSERT_NE(-1, strong);
    bool heldByIt = false;
    OnAttachedThread([&] { heldByIt = kavrin_gchandle_get_target(uint32_t(strong)) == kavrin_gchandle_get_target(weak); });
    EXPECT_TRUE(heldByIt) << "the native object's handle is the wrapper's";
    OnAttachedThread([&] { Destroy(native); });
    bool released = false;
    OnAttachedThread([&] { released = kavrin_gchandle_get_target(uint32_t(strong)) == nullptr; });
    EXPECT_TRUE(released) << "released with the native object";
    // This handle came straight from the runtime call and has no owning object, so the test frees
    // it itself.
    kavrin_gchandle_free(weak);
}

TEST_F(ScriptingObjectWrapperTest, WeakScriptingHandlesReadNullAfterACollection)
{
    ScriptingGCHandle weak;
    ScriptingGCHandle strong;
    ScriptingGCHandle kept;
    OnAttachedThread([&] {
        // Nothing but the weak handle refers to this first object, while the second one gets a
        // strong and a weak handle.
        weak.Acquire(ScriptingObjectNew(ScriptingTests_Base), kScriptingGCHandleWeak);
        ScriptingObjectPtr held = ScriptingObjectNew(ScriptingTests_Base);
        strong.AcquireStrong(held);
        kept.Acquire(held, kScriptingGCHandleWeak);
    });
    ASSERT_TRUE(weak.HasHandle());
    EXPECT_EQ(kScriptingGCHandleWeak, weak.GetKind());
    CollectThoroughly();
    EXPECT_EQ(nullptr, weak.Resolve());
    EXPECT_EQ(nullptr, ScriptingGCHandle::ResolveTarget(weak.GetHandle()));
    EXPECT_NE(nullptr, kept.Resolve()) << "a strong handle keeps its target for weak ones too";
    EXPECT_EQ(strong.Resolve(), kept.Resolve());
    weak.ReleaseAndClear();
    strong.ReleaseAndClear();
    kept.ReleaseAndClear();
    EXPECT_FALSE(weak.HasHandle());
    EXPECT_EQ(-1, weak.GetHandle());
}

TEST_F(ScriptingObjectWrapperTest, RecordsThatAreNotEngineObjectsGetScriptObjectsToo)
{
    Record record;
    ScriptingObjectPtr first = GetOrCreateScriptObjectForRecord(&record.handle, ScriptingTests_EngineThing);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&record), AsThing(first)->m_CachedPtr);
    EXPECT_EQ(kScriptingGCHandleStrong, record.handle.GetKind());
    // The handle still resolves, so the same script object comes back.
    EXPECT_EQ(first, GetOrCreateScriptObjectForRecord(&record.handle, ScriptingTests_EngineThing));

    AsThing(first)->constructed = 42;
    record.handle.ReleaseAndClear();
    ScriptingObjectPtr second = GetOrCreateScriptObjectForRecord(&record.handle, ScriptingTests_EngineThing);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, AsThing(second)->constructed) << "a new script object";

    // A weak handle whose object was collected is replaced.
    record.handle.ReleaseAndClear();
    OnAttachedThread([&] {
        ScriptingObjectPtr doomed = ScriptingObjectNew(ScriptingTests_EngineThing);
        AsThing(doomed)->constructed = 7;
        record.handle.Acquire(doomed, kScriptingGCHandleWeak);
    });
    // After this the record still has a handle, but it resolves to null. The next call must
    // therefore test the target, not just the handle's presence, and put a strong handle in its
    // place.
    CollectThoroughly();
    ScriptingObjectPtr third = GetOrCreateScriptObjectForRecord(&record.handle, ScriptingTests_EngineThing);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(0, AsThing(third)->constructed);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&record), AsThing(third)->m_CachedPtr);
    EXPECT_EQ(kScriptingGCHandleStrong, record.handle.GetKind());
    record.handle.ReleaseAndClear();
}

TEST_F(ScriptingObjectWrapperTest, NullInputsGiveNullOrZero)
{
    LogCapture log;
    // Null input is an accepted case here, so none of these calls may log anything.
    log.ForbidAll();
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(nullptr));
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(nullptr));
    // The fixture's address serves as any non-null pointer; the call just has to return without
    // touching the null wrapper.
    SetCachedPtr(nullptr, this);
    EXPECT_EQ(nullptr, ConnectScriptingWrapper(nullptr, Make<ScriptingTestObject>()));
    EXPECT_EQ(nullptr, ConnectScriptingWrapper(ScriptingObjectNew(ScriptingTests_EngineThing), nullptr));
    EXPECT_EQ(0u, ScriptingArrayLength(nullptr));
    EXPECT_EQ(nullptr, GetOrCreateScriptObjectForRecord(nullptr, ScriptingTests_EngineThing));
    // A script object that was never connected has a zero m_CachedPtr and gives the same answers
    // as null.
    ScriptingObjectPtr unbound = ScriptingObjectNew(ScriptingTests_EngineThing);
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(unbound));
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(unbound));
}

TEST_F(ScriptingObjectWrapperTest, ArraysOfScriptObjects)
{
    ScriptingObjectPtr objects[3] = {ScriptingObjectNew(ScriptingTests_EngineThing), nullptr,
                                     ScriptingObjectNew(ScriptingTests_EngineThing)};
    ScriptingArrayPtr array = ScriptingArrayFromObjects(objects, 3, EngineObjectClass());
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3u, ScriptingArrayLength(array));
    EXPECT_EQ(ScriptingArrayClassOf(EngineObjectClass(), 1), ScriptingObjectGetClass(ArrayAsObject(array)));
    // Elements start 32 bytes into the array object. With 8-byte references, element 2 would lie
    // at 32 + 2 * 8 = 48.
    EXPECT_EQ(reinterpret_cast<char*>(array) + 32, reinterpret_cast<char*>(ScriptingArrayObjectElementPtr(array, 0)));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(objects[i], *ScriptingArrayObjectElementPtr(array, i));
    ScriptingArraySetObject(array, 1, objects[0]);
    EXPECT_EQ(objects[0], kavrin_array_get_ref(array, 1));

    // A null source is allowed when the count is 0, and the result is an empty array rather than
    // null.
    ScriptingArrayPtr empty = ScriptingArrayFromObjects(nullptr, 0, EngineObjectClass());
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, ScriptingArrayLength(empty));

    // The capture must exist before the failing call, because Expect looks for the message
    // afterwards.
    LogCapture log;
    EXPECT_EQ(nullptr, ScriptingArrayFromObjects(objects, 3, ScriptingTests_Point));
    log.Expect(kLogTypeError, "Failed to create a script array of objects: the element class is not a reference type.");
}

namespace
{
// Gives script code the distance from a native object's address to its instance id. For an object
// at 0x1000 the id is read at 0x1008, so the value must match the native layout.
int32_t InstanceIDOffset()
{
    return 8;
}

// Calls a static one-argument method of the engine base class, hence the null instance. The bool
// comes back boxed and is unboxed here; a missing result reads as false.
bool InvokeBool(const char* name, ScriptingObjectPtr argument)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(EngineObjectClass(), name, 1);
    void* arguments[] = {argument};
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = kavrin_runtime_invoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(nullptr, exception);
    return result != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(result));
}

int32_t InvokeGetInstanceID(ScriptingObjectPtr wrapper)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(EngineObjectClass(), "GetInstanceID", 0);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = kavrin_runtime_invoke(method, wrapper, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    // The fallback is -999 because 0 is a real answer, the one expected for a destroyed object.
    return result != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(result)) : -999;
}
}

TEST_F(ScriptingObjectWrapperTest, TheEngineScriptBaseClassSeesItsNativeObject)
{
    RegisterInternalCall("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                         &InstanceIDOffset);
    // Replaces the mapping from SetUp, and has to run before the object is wrapped, as an existing
    // wrapper keeps its class.
    SetScriptClassForNativeType(TypeOf<ScriptingTestObject>(), EngineObjectClass());
    ScriptingTestObject* native = Make<ScriptingTestObject>();
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(native);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(EngineObjectClass(), ScriptingObjectGetClass(wrapper));

    // Script code reads the id straight out of the native object, at the offset the native gives.
    EXPECT_EQ(native->GetInstanceID(), InvokeGetInstanceID(wrapper));
    EXPECT_TRUE(InvokeBool("op_Implicit", wrapper)) << "alive";

    Destroy(native);
    // Destroying the object zeroed m_CachedPtr, so the script method returns 0 instead of reading
    // at an offset from the old address.
    EXPECT_EQ(0, InvokeGetInstanceID(wrapper));
    EXPECT_FALSE(InvokeBool("op_Implicit", wrapper)) << "a destroyed object compares equal to null";
}
