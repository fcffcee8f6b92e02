// ZolvaEngine.Object as script code and native code see it: layout, binding calls, null
// semantics of destroyed objects, the instance id read from native memory, cloning, destruction
// and lookup forwarders. Natives are stand-ins registered with the runtime by the tests.

#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZolvaEngine::Object;

namespace
{
// Starts the runtime before the first test of the whole program, since creating objects and
// looking up classes depend on it. The object is handed to gtest at static initialization, and
// gtest owns and deletes it.
class RuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { kavrin_init("KAVRIN Root Domain"); }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

// A native object as the engine lays it out: virtual-table pointer at byte 0, instance id at 8.
struct FakeNative
{
    // Unused by the tests and left null; on a 64-bit platform it pushes instanceID to byte 8, the
    // offset that g_Offset reports.
    void* vtable;
    int32_t instanceID;
};

using scripttest::Utf8;

std::string ClassName(kavrin::Object* object)
{
    // The "<null>" text makes a comparison fail readably when an expected exception was not
    // raised.
    return object != nullptr ? kavrin_class_get_full_name(kavrin_object_get_class(object)) : "<null>";
}

std::string Message(kavrin::Object* exception)
{
    return Utf8(kavrin_exception_get_message(exception));
}

// Without an argument the object has a null native pointer, which is how a destroyed or unbound
// object looks. No constructor is invoked. The object only borrows the FakeNative, which must
// outlive its use.
Object* NewObject(FakeNative* native = nullptr)
{
    Object* object = reinterpret_cast<Object*>(kavrin_object_new(ZolvaEngine_Object));
    object->m_CachedPtr = reinterpret_cast<intptr_t>(native);
    return object;
}

kavrin::Object* AsObject(Object* object)
{
    return reinterpret_cast<kavrin::Object*>(object);
}

kavrin::Method* Method(const char* name, int count)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Object, name, count);
    // A non-fatal check, because gtest's ASSERT macros can only be used in functions returning
    // void.
    EXPECT_NE(nullptr, method) << name << "/" << count;
    return method;
}

// Calls a member through the runtime, as native code or compiled script code would.
struct Call
{
    kavrin::Object* result = nullptr;
    kavrin::Object* exception = nullptr;

    // A call that raised has no result and reads as false here, so a test expecting false should
    // look at the exception as well.
    bool Bool() const { return result != nullptr && *static_cast<bool*>(kavrin::ObjectData(result)); }
    // -999 stands for a missing result; no test expects it as an id or a hash.
    int32_t Int() const { return result != nullptr ? *static_cast<int32_t*>(kavrin::ObjectData(result)) : -999; }
};

Call Invoke(const char* name, void* target, std::vector<void*> arguments)
{
    // The number of arguments selects the overload. References go into the vector as the object
    // pointers themselves, value types as the address of the value, and static methods take a null
    // target.
    Call call;
    call.result = kavrin_runtime_invoke(Method(name, (int)arguments.size()), target, arguments.data(), &call.exception);
    return call;
}

// ---- stand-in natives ----

int g_OffsetCalls = 0;
int32_t g_Offset = 8;
int32_t NativeGetOffset()
{
    ++g_OffsetCalls;
    return g_Offset;
}

// The instance id offset is cached in a static of the class for the whole process: a test that
// counts the questions starts from the state the class initializer leaves, whichever test ran
// first.
void ForgetInstanceIDOffset()
{
    // -1 means the offset has not been asked for yet. Without this reset, an earlier test would
    // leave 8 cached and the native would not be called again.
    kavrin::ClassStatics<ZolvaEngine::ObjectStatics>(ZolvaEngine_Object)->OffsetOfInstanceIDInCPlusPlusObject = -1;
    g_OffsetCalls = 0;
    g_Offset = 8;
}

std::vector<std::string> g_NativeCalls;
kavrin::Object* g_LastObject = nullptr;
kavrin::Object* g_CloneResult = nullptr;
bool g_CloneRaises = false;
kavrin::Array* g_FoundObjects = nullptr;

void NativeDontDestroyA(Object* target)
{
    g_LastObject = AsObject(target);
    g_NativeCalls.push_back("A");
}

void NativeDontDestroyB(Object*)
{
    g_NativeCalls.push_back("B");
}

Object* NativeClone(Object* source)
{
    g_LastObject = AsObject(source);
    g_NativeCalls.push_back("clone");
    // Recorded before raising, so that a test can tell a refusal inside the native from one made
    // before the native was reached.
    if (g_CloneRaises)
        kavrin_raise_exception(kavrin_get_exception_argument_null("_zolva_self"));
    return reinterpret_cast<Object*>(g_CloneResult);
}

void NativeDestroy(Object* target, float delay)
{
    g_LastObject = AsObject(target);
    // std::to_string prints six decimals, so 2.5 becomes "2.500000"; the test builds its expected
    // text the same way.
    g_NativeCalls.push_back("Destroy " + std::to_string(delay));
}

void NativeDestroyImmediate(Object* target, bool allowAssets)
{
    g_LastObject = AsObject(target);
    g_NativeCalls.push_back(std::string("DestroyImmediate ") + (allowAssets ? "true" : "false"));
}

kavrin::Array* NativeFindObjectsOfType(kavrin::Object* type)
{
    g_LastObject = type;
    return g_FoundObjects;
}

kavrin::String* NativeGetName(Object* target)
{
    g_LastObject = AsObject(target);
    return kavrin_string_new("native name");
}

void NativeSetName(Object* target, kavrin::String* name)
{
    g_LastObject = AsObject(target);
    g_NativeCalls.push_back("SetName " + Utf8(name));
}

kavrin::String* NativeToString(Object* target)
{
    g_LastObject = AsObject(target);
    return kavrin_string_new("as text");
}

void NativeSetHideFlags(Object* target, int32_t flags)
{
    g_LastObject = AsObject(target);
    g_NativeCalls.push_back("hideFlags " + std::to_string(flags));
}

Object* NativeFindFromID(int32_t id)
{
    g_NativeCalls.push_back("find " + std::to_string(id));
    return reinterpret_cast<Object*>(g_CloneResult);
}

template <class Function>
void Register(const char* name, Function* function)
{
    kavrin::AddInternalCall(name, function);
}

class ScriptObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the recordings are reset. Registered natives, resolved binding slots and the cached
        // id offset last for the whole process, so tests that depend on those must handle them
        // themselves.
        g_NativeCalls.clear();
        g_LastObject = nullptr;
        g_CloneResult = nullptr;
        g_CloneRaises = false;
        g_FoundObjects = nullptr;
    }
};
}

TEST_F(ScriptObjectTest, TheClassAsTheNativeSideFindsIt)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    kavrin::Image* image = kavrin_image_loaded("ZolvaEngine.CoreModule.dll");
    ASSERT_NE(nullptr, image);
    kavrin::Class* klass = kavrin_class_from_name(image, "ZolvaEngine", "Object");
    ASSERT_EQ(ZolvaEngine_Object.get(), klass);
    EXPECT_EQ(System_Object.get(), kavrin_class_get_parent(klass));
    // The pointer field starts at 16 and takes 8 bytes, which makes 24; a further instance field
    // would change this size. The static offset field takes no space in the instance.
    EXPECT_EQ(24, kavrin_class_instance_size(klass));

    kavrin::Field* cachedPtr = kavrin_class_get_field_from_name(klass, "m_CachedPtr");
    ASSERT_NE(nullptr, cachedPtr);
    EXPECT_EQ(16, kavrin_field_get_offset(cachedPtr));
    EXPECT_EQ(kavrin::kTypeI, kavrin_type_get_type(kavrin_field_get_type(cachedPtr)));
    EXPECT_EQ(0u, kavrin_field_get_flags(cachedPtr) & kavrin::kFieldAttrStatic);

    kavrin::Field* offset = kavrin_class_get_field_from_name(klass, "OffsetOfInstanceIDInCPlusPlusObject");
    ASSERT_NE(nullptr, offset);
    EXPECT_NE(0u, kavrin_field_get_flags(offset) & kavrin::kFieldAttrStatic);
    EXPECT_EQ(kavrin::kTypeI4, kavrin_type_get_type(kavrin_field_get_type(offset)));

    // Only these two fields.
    void* iterator = nullptr;
    // The iterator starts null and moves on with each call until null is returned. The count of 2
    // includes the static field.
    int fields = 0;
    while (kavrin_class_get_fields(klass, &iterator))
        ++fields;
    EXPECT_EQ(2, fields);

    kavrin::Class* exception = ZolvaEngine_ZolvaException;
    EXPECT_EQ(exception, kavrin_class_from_name(image, "ZolvaEngine", "ZolvaException"));
    EXPECT_EQ(System_Exception.get(), kavrin_class_get_parent(exception));
}

// Signatures are written once, in C++: the script types the runtime reports come from it.
TEST_F(ScriptObjectTest, SignaturesComeFromTheCppFunctions)
{
    struct Case
    {
        const char* method;
        int paramCount;
        // Destroy with two parameters, for example, is assembled as "System.Void(", then
        // "ZolvaEngine.Object obj", then ", System.Single t", then ")".
        const char* signature;     // return type, then parameter types and names
    };
    const Case cases[] = {
        {"Equals", 1, "System.Boolean(System.Object other)"},
        {"GetCachedPtr", 0, "System.IntPtr()"},
        {"FindObjectsOfType", 1, "ZolvaEngine.Object[](System.Type type)"},
        {"Destroy", 2, "System.Void(ZolvaEngine.Object obj, System.Single t)"},
        {"set_hideFlags", 1, "System.Void(ZolvaEngine.HideFlags value)"},
        {"FindObjectFromInstanceID", 1, "ZolvaEngine.Object(System.Int32 instanceID)"},
        {"CheckNullArgument", 2, "System.Void(System.Object arg, System.String message)"},
    };
    for (const Case& c : cases)
    {
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Object, c.method, c.paramCount);
        ASSERT_NE(nullptr, method) << c.method;
        auto name = [](kavrin::Type* type) {
            char* text = kavrin_type_get_name(type);
            // The returned text belongs to the caller, so it is copied into a string before being
            // freed.
            std::string result = text;
            kavrin_free(text);
            return result;
        };
        std::string signature = name(kavrin_method_get_return_type(method)) + "(";
        for (int i = 0; i < c.paramCount; ++i)
            signature += std::string(i ? ", " : "") + name(kavrin_method_get_param(method, i)) + " " +
                         kavrin_method_get_param_name(method, i);
        EXPECT_EQ(c.signature, signature + ")") << c.method;
    }
    kavrin::Method* equals = kavrin_class_get_method_from_name(ZolvaEngine_Object, "Equals", 1);
    EXPECT_TRUE(kavrin_method_is_virtual(equals)) << "modifiers still come from the text";
    EXPECT_FALSE(kavrin_method_is_instance(kavrin_class_get_method_from_name(ZolvaEngine_Object, "op_Equality", 2)));
}

TEST_F(ScriptObjectTest, GetInstanceIDReadsNativeMemoryAtTheOffsetAskedOnce)
{
    ForgetInstanceIDOffset();
    // Unbound: 0, and the native side is not asked.
    Object* unbound = NewObject();
    Call call = Invoke("GetInstanceID", unbound, {});
    ASSERT_EQ(nullptr, call.exception) << Message(call.exception);
    EXPECT_EQ(0, call.Int());
    // The counter, not the result, proves that the native pointer is tested before the offset is
    // fetched.
    EXPECT_EQ(0, g_OffsetCalls);

    Register("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", &NativeGetOffset);
    // Two natives with different ids, one of them negative, show that each object reads its own
    // memory and that the sign survives.
    FakeNative first = {nullptr, 1234};
    FakeNative second = {nullptr, -12};
    Object* a = NewObject(&first);
    Object* b = NewObject(&second);
    // The cached offset is -1, so the native is asked and answers 8; the int at byte 8 of first is
    // then 1234.
    EXPECT_EQ(1234, Invoke("GetInstanceID", a, {}).Int());
    EXPECT_EQ(1, g_OffsetCalls) << "asked on the first use";
    EXPECT_EQ(-12, Invoke("GetInstanceID", b, {}).Int());
    // Only the offset is cached and not the id, so a change in native memory must show at the next
    // call.
    first.instanceID = 5678;
    EXPECT_EQ(5678, ZolvaEngine::Object_GetInstanceID(a)) << "read from native memory every time";
    EXPECT_EQ(1, g_OffsetCalls) << "asked once per process";

    int32_t cached = 0;
    // Reads the static through the runtime's field access, to show that it sees the same storage
    // as the C++ statics structure.
    kavrin_field_static_get_value(kavrin_class_get_field_from_name(ZolvaEngine_Object, "OffsetOfInstanceIDInCPlusPlusObject"), &cached);
    EXPECT_EQ(8, cached);

    // Destroyed: the native side cleared m_CachedPtr.
    a->m_CachedPtr = 0;
    // The offset is already cached as 8, so this 0 comes from the cleared pointer alone.
    EXPECT_EQ(0, Invoke("GetInstanceID", a, {}).Int());

    // Through a null reference the call raises instead of reading memory.
    EXPECT_EQ("System.NullReferenceException", ClassName(Invoke("GetInstanceID", nullptr, {}).exception));
}

TEST_F(ScriptObjectTest, AnInstanceIDOffsetThatWouldReadOutsideTheHeaderIsRefused)
{
    ForgetInstanceIDOffset();
    Register("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", &NativeGetOffset);
    auto* statics = kavrin::ClassStatics<ZolvaEngine::ObjectStatics>(ZolvaEngine_Object);
    FakeNative native = {nullptr, 77};
    Object* live = NewObject(&native);
    // One value for each way to be wrong: negative, on top of the virtual-table pointer, not a
    // multiple of four, and far beyond the header.
    for (int32_t bad : {-8, 0, 6, 4096})
    {
        // Reset in every round, so that the native is asked again and each bad offset is judged on
        // its own.
        statics->OffsetOfInstanceIDInCPlusPlusObject = -1;
        g_Offset = bad;
        EXPECT_EQ("System.InvalidOperationException", ClassName(Invoke("GetInstanceID", live, {}).exception)) << bad;
        EXPECT_EQ(-1, statics->OffsetOfInstanceIDInCPlusPlusObject) << "not cached: " << bad;
    }
    g_Offset = 8;
    // The refusals leave nothing behind: once the native answers 8, the same object reads its id
    // and the offset is cached.
    EXPECT_EQ(77, Invoke("GetInstanceID", live, {}).Int());
    EXPECT_EQ(8, statics->OffsetOfInstanceIDInCPlusPlusObject);
    // A misaligned native address is refused too.
    live->m_CachedPtr += 1;
    // The cached offset is valid by now, so the refusal comes from the address: native + 1 + 8 is
    // not aligned for an int32.
    EXPECT_EQ("System.InvalidOperationException", ClassName(Invoke("GetInstanceID", live, {}).exception));
}

TEST_F(ScriptObjectTest, DestroyedObjectsCompareEqualToNull)
{
    FakeNative native = {nullptr, 2};
    Object* live = NewObject(&native);
    // Shares its native with live, so a comparison by native pointer or instance id would wrongly
    // call the two equal.
    Object* otherLive = NewObject(&native);
    Object* dead = NewObject();
    Object* otherDead = NewObject();
    struct Case
    {
        const char* what;
        Object* x;
        Object* y;
        bool equal;
    };
    // When one side is a null reference, the other side's liveness decides; otherwise only
    // reference identity counts. Two distinct dead objects are therefore unequal, although each of
    // them equals null.
    const Case cases[] = {
        {"two null references", nullptr, nullptr, true},
        {"live and null", live, nullptr, false},
        {"null and live", nullptr, live, false},
        {"dead and null", dead, nullptr, true},
        {"null and dead", nullptr, dead, true},
        {"dead and itself", dead, dead, true},
        {"two distinct dead objects", dead, otherDead, false},
        {"live and itself", live, live, true},
        {"two live objects of one native", live, otherLive, false},
        {"live and dead", live, dead, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row is checked by a direct C++ call and again through the runtime, which also
        // covers the argument passing and the boxed bool result.
        EXPECT_EQ(c.equal, ZolvaEngine::Object_op_Equality(c.x, c.y));
        EXPECT_EQ(!c.equal, ZolvaEngine::Object_op_Inequality(c.x, c.y));
        Call equality = Invoke("op_Equality", nullptr, {c.x, c.y});
        // Asserted before Bool(), which would turn a raised call into a false that looks like an
        // answer.
        ASSERT_EQ(nullptr, equality.exception);
        EXPECT_EQ(c.equal, equality.Bool());
        EXPECT_EQ(!c.equal, Invoke("op_Inequality", nullptr, {c.x, c.y}).Bool());
    }
    // The conversion to bool answers whether the object is alive, and a null reference counts as
    // false. IsNativeObjectAlive below raises for null instead.
    EXPECT_TRUE(Invoke("op_Implicit", nullptr, {live}).Bool());
    EXPECT_FALSE(Invoke("op_Implicit", nullptr, {dead}).Bool());
    EXPECT_FALSE(Invoke("op_Implicit", nullptr, {nullptr}).Bool());

    // Liveness is the pointer field alone; a null reference is a null-reference error.
    EXPECT_TRUE(Invoke("IsNativeObjectAlive", nullptr, {live}).Bool());
    EXPECT_FALSE(Invoke("IsNativeObjectAlive", nullptr, {dead}).Bool());
    EXPECT_EQ("System.NullReferenceException", ClassName(Invoke("IsNativeObjectAlive", nullptr, {nullptr}).exception));
    EXPECT_TRUE(Invoke("CompareBaseObjects", nullptr, {dead, nullptr}).Bool());
    EXPECT_EQ(reinterpret_cast<intptr_t>(&native), ZolvaEngine::Object_GetCachedPtr(live));
}

TEST_F(ScriptObjectTest, EqualsFollowsTheNullSemantics)
{
    FakeNative native = {nullptr, 2};
    Object* live = NewObject(&native);
    Object* otherLive = NewObject(&native);
    Object* dead = NewObject();
    Object* otherDead = NewObject();
    kavrin::Object* text = reinterpret_cast<kavrin::Object*>(kavrin_string_new("text"));
    int32_t seven = 7;
    // Equals takes a System.Object, so the int has to be boxed first.
    kavrin::Object* number = kavrin_value_box(System_Int32, &seven);
    struct Case
    {
        const char* what;
        Object* self;
        kavrin::Object* other;
        bool equal;
    };
    // The rows with a dead object and a string or number matter most: if a failed cast to Object
    // were treated as null, the dead object would compare equal to them. Only a real null
    // reference may match it.
    const Case cases[] = {
        {"live, a string", live, text, false},
        {"live, a number", live, number, false},
        {"dead, a string", dead, text, false},
        {"dead, a number", dead, number, false},
        {"dead, null", dead, nullptr, true},
        {"live, null", live, nullptr, false},
        {"dead, itself", dead, AsObject(dead), true},
        {"live, itself", live, AsObject(live), true},
        {"live, another live", live, AsObject(otherLive), false},
        {"dead, another dead", dead, AsObject(otherDead), false},
    };
    // Looked up on System.Object on purpose: the virtual lookup below must turn the base method
    // into the override of ZolvaEngine.Object, and the class check confirms that it did.
    kavrin::Method* equals = kavrin_class_get_method_from_name(System_Object, "Equals", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.equal, ZolvaEngine::Object_Equals(c.self, c.other));
        // Through the override of the base class's virtual method, as any caller of object.Equals
        // reaches it.
        kavrin::Method* method = kavrin_object_get_virtual_method(AsObject(c.self), equals);
        ASSERT_EQ(ZolvaEngine_Object.get(), kavrin_method_get_class(method));
        void* arguments[] = {c.other};
        kavrin::Object* exception = nullptr;
        kavrin::Object* result = kavrin_runtime_invoke(method, c.self, arguments, &exception);
        ASSERT_EQ(nullptr, exception) << Message(exception);
        EXPECT_EQ(c.equal, *static_cast<bool*>(kavrin::ObjectData(result)));
    }
}

TEST_F(ScriptObjectTest, HashCodeIsTheReferenceIdentityAndSurvivesDestruction)
{
    FakeNative native = {nullptr, 2};
    Object* object = NewObject(&native);
    const int32_t hash = Invoke("GetHashCode", object, {}).Int();
    EXPECT_EQ(kavrin_object_get_hash_code(AsObject(object)), hash);
    // Both things a hash might wrongly depend on, the instance id and the native pointer, are
    // changed. The hash must stay the same, or an object used as a key could not be found again
    // after its destruction.
    native.instanceID = 77;
    object->m_CachedPtr = 0;
    EXPECT_EQ(hash, Invoke("GetHashCode", object, {}).Int());
}

TEST_F(ScriptObjectTest, BindingCallsResolveOnceFromTheTextBeforeTheParameters)
{
    Object* target = NewObject();
    // The slot is process state: only the first run sees it empty.
    static bool s_FirstRun = true;
    // When the test is repeated in one process, the slot is already resolved and the
    // missing-method case can no longer occur, so it is skipped.
    if (s_FirstRun)
    {
        // Not registered yet: MissingMethodException with the whole binding text; nothing cached.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // The second attempt raises the same exception, which shows that the failed lookup
            // left the slot unresolved.
            Call missing = Invoke("DontDestroyOnLoad", nullptr, {target});
            ASSERT_NE(nullptr, missing.exception);
            EXPECT_EQ("System.MissingMethodException", ClassName(missing.exception));
            EXPECT_EQ("ZolvaEngine.Object::DontDestroyOnLoad(ZolvaEngine.Object)", Message(missing.exception));
        }
    }
    s_FirstRun = false;

    // Registered without a parameter list, while the binding text ends in "(ZolvaEngine.Object)";
    // the lookup has to drop that part to find the function.
    Register("ZolvaEngine.Object::DontDestroyOnLoad", &NativeDontDestroyA);
    g_NativeCalls.clear();
    Call found = Invoke("DontDestroyOnLoad", nullptr, {target});
    EXPECT_EQ(nullptr, found.exception);
    EXPECT_EQ(AsObject(target), g_LastObject);

    // The slot keeps the first resolution: a later registration of the name is not seen.
    Register("ZolvaEngine.Object::DontDestroyOnLoad", &NativeDontDestroyB);
    Invoke("DontDestroyOnLoad", nullptr, {target});
    // Had the second call resolved the name again, the list would read A, B.
    EXPECT_EQ((std::vector<std::string>{"A", "A"}), g_NativeCalls);

    // A text without a parameter list that nothing registered.
    try
    {
        // Called directly from C++, so the error arrives as a C++ ManagedException instead of
        // through the exception slot of kavrin_runtime_invoke.
        KAVRIN_BINDING("ScriptLayerTests.Missing::NoParameters", void())();
        ADD_FAILURE() << "no exception";
    }
    catch (const kavrin::ManagedException& e)
    {
        EXPECT_EQ("System.MissingMethodException", ClassName(e.exception()));
        EXPECT_EQ("ScriptLayerTests.Missing::NoParameters", Message(e.exception()));
    }
}

TEST_F(ScriptObjectTest, InstantiateChecksTheSourceAndTheClone)
{
    Register("ZolvaEngine.Object::Internal_CloneSingle", &NativeClone);
    FakeNative native = {nullptr, 2};
    Object* source = NewObject(&native);

    Call nullSource = Invoke("Instantiate", nullptr, {nullptr});
    EXPECT_EQ("System.ArgumentException", ClassName(nullSource.exception));
    EXPECT_EQ("The Object you want to instantiate is null.", Message(nullSource.exception));
    EXPECT_TRUE(g_NativeCalls.empty()) << "the native is not reached";

    // Given a native so that it counts as alive; otherwise the check of the result would reject
    // it.
    Object* clone = NewObject(&native);
    g_CloneResult = AsObject(clone);
    Call cloned = Invoke("Instantiate", nullptr, {source});
    EXPECT_EQ(nullptr, cloned.exception);
    EXPECT_EQ(AsObject(clone), cloned.result);
    EXPECT_EQ(AsObject(source), g_LastObject);

    // A clone that comes back dead or null.
    for (kavrin::Object* result : {AsObject(NewObject()), static_cast<kavrin::Object*>(nullptr)})
    {
        // The check on the result follows the null semantics of destroyed objects, so a clone
        // without a native fails just like a null reference.
        g_CloneResult = result;
        Call failed = Invoke("Instantiate", nullptr, {source});
        EXPECT_EQ("ZolvaEngine.ZolvaException", ClassName(failed.exception));
        EXPECT_EQ(nullptr, failed.result);
    }

    // A destroyed source passes the reference test and fails in the native's self check.
    g_NativeCalls.clear();
    g_CloneRaises = true;
    Object* dead = NewObject();
    // The exception class tells the two checks apart: a null source gave ArgumentException before
    // the native ran, while this ArgumentNullException comes from the native after "clone" was
    // recorded.
    Call deadSource = Invoke("Instantiate", nullptr, {dead});
    EXPECT_EQ((std::vector<std::string>{"clone"}), g_NativeCalls);
    EXPECT_EQ(AsObject(dead), g_LastObject);
    EXPECT_EQ("System.ArgumentNullException", ClassName(deadSource.exception));
}

TEST_F(ScriptObjectTest, InstantiateAsCastsTheClone)
{
    Register("ZolvaEngine.Object::Internal_CloneSingle", &NativeClone);
    FakeNative native = {nullptr, 2};
    Object* source = NewObject(&native);
    Object* clone = NewObject(&native);
    g_CloneResult = AsObject(clone);
    // The class argument is the type the clone must have; a match returns the same reference.
    EXPECT_EQ(clone, ZolvaEngine::Object_InstantiateAs(source, ZolvaEngine_Object));
    try
    {
        ZolvaEngine::Object_InstantiateAs(source, System_String);
        ADD_FAILURE() << "no exception";
    }
    catch (const kavrin::ManagedException& e)
    {
        EXPECT_EQ("System.InvalidCastException", ClassName(e.exception()));
        // The message must name both sides of the failed cast: the class the clone has and the
        // class that was requested.
        EXPECT_NE(std::string::npos, Message(e.exception()).find("ZolvaEngine.Object"));
        EXPECT_NE(std::string::npos, Message(e.exception()).find("System.String"));
    }
    try
    {
        // The null source is refused with the same exception class as in Instantiate.
        // g_CloneResult still holds a live clone, so the refusal cannot come from the result.
        ZolvaEngine::Object_InstantiateAs(nullptr, ZolvaEngine_Object);
        ADD_FAILURE() << "no exception";
    }
    catch (const kavrin::ManagedException& e)
    {
        EXPECT_EQ("System.ArgumentException", ClassName(e.exception()));
    }
}

TEST_F(ScriptObjectTest, OverloadsFillTheirDefaults)
{
    Register("ZolvaEngine.Object::Destroy", &NativeDestroy);
    Register("ZolvaEngine.Object::DestroyImmediate", &NativeDestroyImmediate);
    // Has no native pointer, yet every overload still reaches its native: these methods pass the
    // object on without checking whether it is alive.
    Object* target = NewObject();
    float delay = 2.5f;
    bool allowAssets = true;
    // The one-argument overload must supply a delay of 0, and DestroyImmediate must supply false.
    // The two-argument calls pass 2.5 and true, so a default that replaced a given value would
    // show.
    Invoke("Destroy", nullptr, {target});
    Invoke("Destroy", nullptr, {target, &delay});
    Invoke("DestroyImmediate", nullptr, {target});
    Invoke("DestroyImmediate", nullptr, {target, &allowAssets});
    EXPECT_EQ((std::vector<std::string>{"Destroy " + std::to_string(0.0f), "Destroy " + std::to_string(2.5f),
                                        "DestroyImmediate false", "DestroyImmediate true"}),
              g_NativeCalls);
    EXPECT_EQ(AsObject(target), g_LastObject);
}

TEST_F(ScriptObjectTest, FindObjectOfTypeTakesTheFirstFound)
{
    Register("ZolvaEngine.Object::FindObjectsOfType", &NativeFindObjectsOfType);
    // The methods take a System.Type, so the class is turned into its type object first.
    kavrin::Object* type = kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_Object));

    g_FoundObjects = kavrin_array_new(ZolvaEngine_Object, 0);
    // An empty array must give null instead of an index error.
    EXPECT_EQ(nullptr, Invoke("FindObjectOfType", nullptr, {type}).result);
    EXPECT_EQ(type, g_LastObject);

    Object* first = NewObject();
    Object* second = NewObject();
    g_FoundObjects = kavrin_array_new(ZolvaEngine_Object, 2);
    kavrin_array_set_ref(g_FoundObjects, 0, AsObject(first));
    kavrin_array_set_ref(g_FoundObjects, 1, AsObject(second));
    EXPECT_EQ(AsObject(first), Invoke("FindObjectOfType", nullptr, {type}).result);
    // The array from the native is returned as it is, not as a copy, so the references are equal.
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(g_FoundObjects), Invoke("FindObjectsOfType", nullptr, {type}).result);

    g_FoundObjects = nullptr;
    // A null array from the native is treated like an empty one: null comes back and nothing is
    // raised.
    Call none = Invoke("FindObjectOfType", nullptr, {type});
    EXPECT_EQ(nullptr, none.exception);
    EXPECT_EQ(nullptr, none.result);
}

TEST_F(ScriptObjectTest, ForwardersPassTheirArgumentsInBindingOrder)
{
    scripttest::InstallObjectTextStandIns();
    scripttest::ObjectNameAnswer() = [](kavrin::Object* target) { return NativeGetName(reinterpret_cast<Object*>(target)); };
    scripttest::ObjectTextAnswer() = [](kavrin::Object* target) { return NativeToString(reinterpret_cast<Object*>(target)); };
    Register("ZolvaEngine.Object::SetName", &NativeSetName);
    Register("ZolvaEngine.Object::set_hideFlags", &NativeSetHideFlags);
    scripttest::InstallInstanceLookupStandIn();
    scripttest::InstanceLookupAnswer() = [](int32_t id) { return reinterpret_cast<kavrin::Object*>(NativeFindFromID(id)); };
    Object* target = NewObject();

    EXPECT_EQ("native name", Utf8(reinterpret_cast<kavrin::String*>(Invoke("get_name", target, {}).result)));
    EXPECT_EQ(AsObject(target), g_LastObject);
    // Cleared because the call to get_name already left the same target there. GetName is static
    // and takes the object as its argument.
    g_LastObject = nullptr;
    EXPECT_EQ("native name", Utf8(reinterpret_cast<kavrin::String*>(Invoke("GetName", nullptr, {target}).result)));
    EXPECT_EQ(AsObject(target), g_LastObject);

    kavrin::String* name = kavrin_string_new("renamed");
    Invoke("set_name", target, {name});
    g_LastObject = nullptr;
    EXPECT_EQ("as text", Utf8(reinterpret_cast<kavrin::String*>(Invoke("ToString", target, {}).result)));
    EXPECT_EQ(AsObject(target), g_LastObject);
    kavrin::Method* toString =
        kavrin_object_get_virtual_method(AsObject(target), kavrin_class_get_method_from_name(System_Object, "ToString", 0));
    kavrin::Object* exception = nullptr;
    // ToString takes no arguments, so the parameter array may be null.
    EXPECT_EQ("as text", Utf8(reinterpret_cast<kavrin::String*>(kavrin_runtime_invoke(toString, target, nullptr, &exception))))
        << "the override of object.ToString";

    // Value types travel by address: the enum parameter is read from this int32, and so is the id
    // below.
    int32_t flags = 61;
    Invoke("set_hideFlags", target, {&flags});
    int32_t id = 42;
    g_CloneResult = AsObject(target);
    EXPECT_EQ(AsObject(target), Invoke("FindObjectFromInstanceID", nullptr, {&id}).result);
    // The name and text getters do not record themselves, so only the setters and the lookup
    // appear, in call order.
    EXPECT_EQ((std::vector<std::string>{"SetName renamed", "hideFlags 61", "find 42"}), g_NativeCalls);
}
