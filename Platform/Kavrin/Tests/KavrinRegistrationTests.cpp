/*
 * Registers script classes with the metadata builder while the tests run and checks what the build
 * logs, counts and makes available. Each describing function passes a declaration text together
 * with the size, alignment and function types of a real C++ struct, so most of the mistakes are
 * disagreements between the two. A test wraps such a function in a ClassRegistrar with a ClassRef,
 * opens a KavrinLog, calls kavrin_metadata_update and then inspects the returned error count, the
 * log and the ClassRef. The fixture must run first, because it starts the runtime and picks the
 * image name that nearly all of the describing functions read. The last test stands apart and
 * checks the constexpr search for the word static in method texts.
 */
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kavrin;

// Registrations made while the tests run (after start-up), each into an assembly of its own so that
// repeated runs do not collide. Each describes one mistake a script class author can make.
namespace
{
// Name of the image the current test registers into. The describing functions read it when they
// are called, so SetUp must have assigned it before the metadata update runs.
std::string g_image;

// Object layout shared by most of the mistake table. With a 16-byte header, value occupies bytes
// 16 to 20, and these 4 bytes are what the size messages in kCases compare with the declared type.
struct IntHolder
{
    Object header;
    int32_t value;
};

// Meant to be declared as deriving from Tests.Shape although it does not begin with a
// Tests::Shape. Its extra sits directly after the header, where the base class has its own
// members, and that is the overlap reported.
struct NotStartingWithShape
{
    Object header;
    int32_t extra;
};

// One 4-byte value in and one out. Several table entries bind this function to texts with a wrong
// parameter type, count or ref marker; its body is irrelevant to them because they test the
// signature.
int32_t TakesInt(int32_t v)
{
    return v;
}

// The pointer parameter counts as a managed reference, so declaring it as int is a mismatch of
// kind and not merely of size.
void TakesObject(Object*)
{
}

// Bound to a text that promises an int, so the void return is what the builder must notice.
void ReturnsNothing()
{
}

// The leading self pointer makes this an instance method for IntHolder. It is not counted among
// the declared parameters, which is why the texts using it have empty parentheses.
int32_t InstanceGet(IntHolder* self)
{
    return self->value;
}

// Opens a describing function and leaves its body open, so KAVRIN_FIELD, KAVRIN_METHOD and
// KAVRIN_ABSTRACT lines can follow until BAD_END. The parameter name kavrin_builder and the alias
// KavrinSelf are fixed because those macros rely on them. The alias is maybe_unused because some
// classes register no members. No type key is passed to Declare here, unlike in LAYOUT_CLASS.
#define BAD_CLASS(Name, CppType, Decl)                                                                             \
    void Name(ClassBuilder& kavrin_builder)                                                                        \
    {                                                                                                              \
        using KavrinSelf [[maybe_unused]] = CppType;                                                               \
        kavrin_builder.Declare(g_image.c_str(), Decl, sizeof(CppType), alignof(CppType), true);
// Supplies the closing brace that BAD_CLASS and LAYOUT_CLASS leave out, so each use of either
// macro needs one.
#define BAD_END }

// The text says long, which is 8 bytes, while IntHolder::value is an int32_t of 4 bytes. Accepting
// it would let a write through the metadata run past the member.
BAD_CLASS(FieldTooSmall, IntHolder, "public class Bad.FieldTooSmall")
    KAVRIN_FIELD(value, "public long")
BAD_END
BAD_CLASS(ParamSize, IntHolder, "public class Bad.ParamSize")
    KAVRIN_METHOD(TakesInt, "public static int F(long x)")
BAD_END
BAD_CLASS(ParamCount, IntHolder, "public class Bad.ParamCount")
    KAVRIN_METHOD(TakesInt, "public static int G()")
BAD_END
// Parameters named without a type take theirs from the C++ function, one by one.
BAD_CLASS(ParamBeyondCpp, IntHolder, "public class Bad.ParamBeyondCpp")
    KAVRIN_METHOD(TakesInt, "public static int J(first, second)")
BAD_END
BAD_CLASS(RefBeyondCpp, IntHolder, "public class Bad.RefBeyondCpp")
    KAVRIN_METHOD(TakesInt, "public static int K(ref first)")
BAD_END
BAD_CLASS(UnknownParamType, IntHolder, "public class Bad.UnknownParamType")
    KAVRIN_METHOD(TakesInt, "public static int L(Nowhere.Thing thing)")
BAD_END
BAD_CLASS(RefForValue, IntHolder, "public class Bad.RefForValue")
    KAVRIN_METHOD(TakesObject, "public static void H(int x)")
BAD_END
BAD_CLASS(ReturnMismatch, IntHolder, "public class Bad.ReturnMismatch")
    KAVRIN_METHOD(ReturnsNothing, "public static int I()")
BAD_END
BAD_CLASS(UnknownType, IntHolder, "public class Bad.UnknownType")
    KAVRIN_FIELD(value, "public Nowhere.Thing")
BAD_END
BAD_CLASS(SyntaxError, IntHolder, "public klass Bad.SyntaxError")
BAD_END
BAD_CLASS(BadFieldText, IntHolder, "public class Bad.BadFieldText")
    KAVRIN_FIELD(value, "public int (")
BAD_END
BAD_CLASS(OverrideWithoutBase, IntHolder, "public class Bad.OverrideWithoutBase")
    KAVRIN_METHOD(InstanceGet, "public override int Nothing()")
BAD_END
BAD_CLASS(InterfaceNotImplemented, IntHolder, "public class Bad.InterfaceNotImplemented : Tests.IResizable")
BAD_END
void Duplicate(ClassBuilder& builder)
{
    // Uses the fixed image name and not g_image, because the clash needs the same full name in the
    // same image. Tests.Shape already exists in KavrinTests.dll from start-up.
    builder.Declare("KavrinTests.dll", "public class Tests.Shape", sizeof(IntHolder), alignof(IntHolder), true);
}
// The slash separates an enclosing class from a nested one. No Bad.Ghost is registered, so Child
// has nothing to be nested in.
BAD_CLASS(MissingOuter, IntHolder, "public class Bad.Ghost/Child")
BAD_END
BAD_CLASS(AbstractWithBody, IntHolder, "public abstract class Bad.AbstractWithBody")
    KAVRIN_METHOD(InstanceGet, "public abstract int Get()")
BAD_END
BAD_CLASS(NoBody, IntHolder, "public class Bad.NoBody")
    KAVRIN_ABSTRACT("public int Get()")
BAD_END
BAD_CLASS(PointerType, IntHolder, "public class Bad.PointerType")
    KAVRIN_FIELD(value, "public int* p")
BAD_END
BAD_CLASS(StaticMismatch, IntHolder, "public class Bad.StaticMismatch")
    KAVRIN_FIELD(value, "public static int")
BAD_END
BAD_CLASS(OverlapsBase, NotStartingWithShape, "public class Bad.OverlapsBase : Tests.Shape")
    KAVRIN_FIELD(extra, "public int")
BAD_END
BAD_CLASS(UnregisteredInstance, IntHolder, "public class Bad.UnregisteredInstance")
    KAVRIN_FIELD(value, "public System.Collections.Generic.List`1<System.Double>")
BAD_END
BAD_CLASS(FloatEnum, float, "public enum Bad.FloatEnum : float")
BAD_END
BAD_CLASS(NotGeneric, IntHolder, "public class Tests.Shape`1<int>")
BAD_END
BAD_CLASS(SealedBase, IntHolder, "public class Bad.SealedBase : Tests.Square")
BAD_END
BAD_CLASS(NotAnAttribute, IntHolder, "[Tests.Shape] public class Bad.NotAnAttribute")
BAD_END

// The collector's two holes: a reference member left out of the registration, and one declared as
// a number. Either way the collector would not learn of the reference.
struct HidesReference
{
    // Layout behind the byte ranges in the messages: header 0 to 16, count 16 to 20, padding 20 to
    // 24, hidden 24 to 32. With count alone declared, the uncovered stretch is reported as bytes
    // 20 to 32, padding included.
    Object header;
    int32_t count;
    Tests::Shape* hidden;
};
// The bare text "public" names no type, so the field takes it from the C++ member. Count is
// therefore correct, and the missing hidden is the mistake under test.
BAD_CLASS(UndeclaredReference, HidesReference, "public class Bad.UndeclaredReference")
    KAVRIN_FIELD(count, "public")
BAD_END
BAD_CLASS(ReferenceDeclaredAsLong, HidesReference, "public class Bad.ReferenceDeclaredAsLong")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(hidden, "public long")
BAD_END
BAD_CLASS(ReferenceOfAnotherClass, HidesReference, "public class Bad.ReferenceOfAnotherClass")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(hidden, "public string")
BAD_END
int32_t SidesOf(Tests::Shape*)
{
    // The result does not matter. What the builder compares is the self parameter, a
    // Tests::Shape*, with the struct of the class that registers the function.
    return 0;
}
// The text omits the return type, which then comes from SidesOf. That isolates the mistake to the
// self pointer: the class is described with IntHolder but the function expects a Tests::Shape.
BAD_CLASS(SelfOfAnotherClass, IntHolder, "public class Bad.SelfOfAnotherClass")
    KAVRIN_FIELD(value, "public")
    KAVRIN_METHOD(SidesOf, "public Count()")
BAD_END
BAD_CLASS(TypeNeededWithoutFunction, IntHolder, "public abstract class Bad.TypeNeeded")
    KAVRIN_FIELD(value, "public")
    KAVRIN_ABSTRACT("public abstract Get(value)")
BAD_END

void StaticInvokerForInstance(ClassBuilder& builder)
{
    // Written without the macros so that the text and the invoker can be made to disagree. The
    // text has no static, while the second argument of Binder says the function takes no self;
    // with such an invoker, the object and the arguments would not line up.
    builder.Declare(g_image.c_str(), "public class Bad.StaticInvoker", sizeof(IntHolder), alignof(IntHolder), true);
    builder.AddMethod("public int Get(int v)", detail::Binder<&TakesInt, true>::Get());
}

// A struct that hides a reference, and the classes built on it: derived from it, holding it as a
// value, holding an array of it. None may be registered; a correct class next to them still is.
struct HidingValue
{
    // As a value type it has no header, so count is at 0 to 4 and hidden at 8 to 16. The builder
    // reports offsets as if a 16-byte header came first, which turns the uncovered range 4 to 16
    // into 20 to 32, the same text as for HidesReference.
    int32_t count;
    Tests::Shape* hidden;
};
// The field itself is declared, so no bytes are uncovered here. The error has to carry over from
// the field's type, whose hidden pointer lies inside this object too.
struct HoldsHidingValue
{
    Object header;
    HidingValue value;
};
// The array reference is declared and visible, but the elements would each carry a hidden pointer.
// The error must therefore also pass through the element type of an array.
struct HoldsHidingValues
{
    Object header;
    ArrayOf<HidingValue>* values;
};
// Begins with the base struct, as derivation requires, and declares its own member correctly. It
// is refused solely because the inherited part holds the undeclared pointer.
struct DerivedFromHiding
{
    HidesReference base;
    int32_t more;
};
struct HoldsHidingReference
{
    Object header;
    HidesReference* other;
};
// As BAD_CLASS, with the struct known by its C++ type (so fields of it name the class).
#define LAYOUT_CLASS(Name, CppType, Decl)                                                                          \
    void Name(ClassBuilder& kavrin_builder)                                                                        \
    {                                                                                                              \
        using KavrinSelf [[maybe_unused]] = CppType;                                                               \
        kavrin_builder.Declare(g_image.c_str(), Decl, sizeof(CppType), alignof(CppType), true, &kTypeKey<CppType>);
// Declares count and leaves hidden out, so this class and HidingStruct are the two sources of
// error. The three classes that embed, hold an array of or derive from them fail as a consequence.
LAYOUT_CLASS(HidingClass, HidesReference, "public class Bad.Hiding")
    KAVRIN_FIELD(count, "public")
BAD_END
LAYOUT_CLASS(HidingStruct, HidingValue, "public struct Bad.HidingValue")
    KAVRIN_FIELD(count, "public")
BAD_END
LAYOUT_CLASS(HoldsValue, HoldsHidingValue, "public class Bad.HoldsValue")
    KAVRIN_FIELD(value, "public")
BAD_END
LAYOUT_CLASS(HoldsValues, HoldsHidingValues, "public class Bad.HoldsValues")
    KAVRIN_FIELD(values, "public")
BAD_END
LAYOUT_CLASS(Derived, DerivedFromHiding, "public class Bad.Derived : Bad.Hiding")
    KAVRIN_FIELD(more, "public")
BAD_END
LAYOUT_CLASS(HoldsReference, HoldsHidingReference, "public class Good.HoldsReference")
    KAVRIN_FIELD(other, "public")
BAD_END
// A struct of its own: were it IntHolder, the classes of the mistake table that use IntHolder would
// be reported against Good.Unrelated whenever this test ran first.
struct UnrelatedHolder
{
    Object header;
    int32_t value;
};
LAYOUT_CLASS(Unrelated, UnrelatedHolder, "public class Good.Unrelated")
    KAVRIN_FIELD(value, "public")
BAD_END

struct Case
{
    // The describing function that makes the mistake, paired with a part of the message it must
    // cause.
    ClassRegistrar::Describe describe;
    const char* expected;
};

// Each text is matched as a substring and must occur in exactly one message, so it has to be
// specific enough not to fit a second one. Columns count from 1: in "public klass" the seven
// characters of "public " put klass at column 8, and in "public int (" the parenthesis is at
// column 12.
const Case kCases[] = {
    {&FieldTooSmall, "field 'value' is declared as System.Int64, which disagrees with its C++ member: expects a "
                     "value of 8 bytes but the C++ type is a value of 4 bytes"},
    {&ParamSize, "parameter 1 is declared as System.Int64, which disagrees with the C++ function: expects a value of "
                 "8 bytes but the C++ type is a value of 4 bytes"},
    {&ParamCount, "method 'G' declares 0 parameters but its C++ function takes 1"},
    {&ParamBeyondCpp, "method 'J': parameter 'second' has no C++ parameter to take its type from"},
    {&RefBeyondCpp, "method 'K': parameter 'first' is ref/out but its C++ parameter is a value of 4 bytes"},
    {&UnknownParamType, "method 'L': parameter 'thing': unknown type 'Nowhere.Thing'"},
    {&RefForValue, "parameter 1 is declared as System.Int32, which disagrees with the C++ function: expects a value "
                   "of 4 bytes but the C++ type is a managed reference (T*)"},
    {&ReturnMismatch, "method 'I': returns System.Int32, which disagrees with the C++ function: expects a value of 4 "
                      "bytes but the C++ type is nothing (void)"},
    {&UnknownType, "field 'value': unknown type 'Nowhere.Thing'"},
    {&SyntaxError, "expected class, struct, interface or enum at column 8"},
    {&BadFieldText, "field 'value' \"public int (\": expected a method name at column 12"},
    {&OverrideWithoutBase, "'Nothing' overrides no virtual method of a base class"},
    {&InterfaceNotImplemented, "does not implement Tests.IResizable.Resize"},
    {&Duplicate, "a class named Tests.Shape is already registered in KavrinTests.dll"},
    {&MissingOuter, "the enclosing class Bad.Ghost is not registered"},
    {&AbstractWithBody, "method 'Get' is abstract but has a C++ function"},
    {&NoBody, "method 'Get' has no C++ function"},
    {&PointerType, "unmanaged pointer types are not supported"},
    {&StaticMismatch, "field 'value' is declared static but registered as an instance field"},
    {&OverlapsBase, "overlaps the base class Tests.Shape"},
    {&UnregisteredInstance, "generic instance 'System.Collections.Generic.List`1<System.Double>' is not registered"},
    {&FloatEnum, "the underlying type of an enum must be an integer type"},
    {&NotGeneric, "unknown generic definition 'Tests.Shape`1'"},
    {&SealedBase, "derives from the sealed class Tests.Square"},
    {&NotAnAttribute, "'Tests.Shape' is not an attribute class"},
    {&StaticInvokerForInstance, "method 'Get' is an instance method but its invoker was made for a static method"},
    {&UndeclaredReference, "bytes 20 to 32 of the C++ struct belong to no declared field"},
    {&ReferenceDeclaredAsLong, "field 'hidden' is declared as System.Int64, which disagrees with its C++ member: "
                               "expects a value of 8 bytes but the C++ type is a managed reference (T*)"},
    {&ReferenceOfAnotherClass, "field 'hidden' is declared as System.String, which disagrees with its C++ member: is "
                               "System.String but the C++ pointer is to the struct of Tests.Shape"},
    {&SelfOfAnotherClass, "method 'Count': the C++ function's self is the struct of Tests.Shape, not of "
                          "Bad.SelfOfAnotherClass or a base"},
    {&TypeNeededWithoutFunction, "method 'Get' has no C++ function, so its types must be written"},
};

// A correct class registered late: it builds and its symbol is filled.
struct Late
{
    // A fully declared layout: value at 16 to 20 and shape at 24 to 32. The 4 bytes of padding
    // between them belong to no field and must not be reported, since the test expects zero
    // errors.
    Object header;
    int32_t value;
    Tests::Shape* shape;
};

// Registered twice by DescribeLate, under the names Get and GetMarked. One C++ function may stand
// behind several script methods.
int32_t Late_Get(Late* self)
{
    return self->value;
}

void DescribeLate(ClassBuilder& kavrin_builder)
{
    using KavrinSelf = Late;
    // Spells out System.Object as the base, which the other classes here leave implicit, so the
    // explicit form is covered as well.
    kavrin_builder.Declare(g_image.c_str(), "public class Late.Good : System.Object", sizeof(Late), alignof(Late), true);
    KAVRIN_FIELD(value, "public int")
    KAVRIN_FIELD(shape, "public Tests.Shape")
    KAVRIN_METHOD(Late_Get, "public int Get()")
    // The word inside the attribute text does not make the method static.
    KAVRIN_METHOD(Late_Get, "[Tests.Marker(\"static\")] public int GetMarked()")
}

// Texts the describing code makes as it goes (generic instances build theirs) are the builder's to
// keep: each is overwritten right after the call that passed it.
void DescribeFromBuffer(ClassBuilder& builder)
{
    // Both buffers are reused for every member, so a builder that kept the pointers would find
    // later contents in them by the time the class is built.
    char name[32], decl[64];
    // Fills each buffer with X up to its last byte and terminates it. A retained pointer would
    // then yield a valid but wrong string, 31 or 63 characters long, and the test fails on a name
    // or type and not on an unterminated read.
    auto overwrite = [&] {
        std::memset(name, 'X', sizeof(name) - 1);
        std::memset(decl, 'X', sizeof(decl) - 1);
        name[sizeof(name) - 1] = decl[sizeof(decl) - 1] = '\0';
    };
    builder.Declare(g_image.c_str(), "public class Late.FromBuffer", sizeof(Late), alignof(Late), true);
    std::snprintf(name, sizeof(name), "value");
    std::snprintf(decl, sizeof(decl), "public int");
    // Does by hand what KAVRIN_FIELD does elsewhere, because here the name and the text must come
    // from the buffers.
    builder.AddField(name, decl, offsetof(Late, value), detail::ShapeOf<int32_t>(), false);
    overwrite();
    std::snprintf(name, sizeof(name), "shape");
    std::snprintf(decl, sizeof(decl), "public Tests.Shape");
    builder.AddField(name, decl, offsetof(Late, shape), detail::ShapeOf<Tests::Shape*>(), false);
    overwrite();
    // A method passes no separate name, since Get is taken from the text itself. Only decl needs
    // refilling, and name still holds X from the previous overwrite.
    std::snprintf(decl, sizeof(decl), "public int Get()");
    builder.AddMethod(decl, detail::Binder<&Late_Get, false>::Get());
    overwrite();
}

// A class of a later build that derives from one built at start-up: its base's members are
// already linked, so the later build needs nothing of the base's registration texts.
struct LateShape
{
    // Must stay the first member: the inherited fields and methods of Tests.Shape use the same
    // offsets in a derived object.
    Tests::Shape base;
    float scale;
};

// Reads one inherited and one own member, so a correct product shows that both parts of the layout
// are in place.
float LateShape_Area(LateShape* self)
{
    return self->base.area * self->scale;
}

void DescribeLateShape(ClassBuilder& kavrin_builder)
{
    using KavrinSelf = LateShape;
    // Names a base from another image, KavrinTests.dll, while the class itself goes into g_image.
    // The base has to be found across images as well as across builds.
    kavrin_builder.Declare(g_image.c_str(), "public class Late.Scaled : Tests.Shape", sizeof(LateShape),
                           alignof(LateShape), true);
    KAVRIN_FIELD(scale, "public float")
    KAVRIN_METHOD(LateShape_Area, "public override float Area()")
}

// Walks the methods with an opaque iterator that must start as null; a null method ends the loop.
// The names are copied into strings, so a list taken before a metadata update can be compared with
// one taken after it.
std::vector<std::string> MethodNames(Class* klass)
{
    std::vector<std::string> names;
    void* iterator = nullptr;
    while (Method* method = kavrin_class_get_methods(klass, &iterator))
        names.push_back(kavrin_method_get_name(method));
    return names;
}

class KavrinRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test of the fixture, so it is called repeatedly in one process.
        Tests::InitRuntime();
        static int run = 0;
        // The counter is static and outlives the fixture object, giving KavrinBadTests1.dll,
        // KavrinBadTests2.dll and so on. Reusing a name would make classes such as Late.Good clash
        // with those of an earlier test run, because registered classes stay in the process.
        g_image = "KavrinBadTests" + std::to_string(++run) + ".dll";
    }
};

TEST_F(KavrinRegistration, EachMistakeIsReportedWithAClearMessage)
{
    // Every case gets its own update and its own log, so a message can be attributed to the
    // mistake that caused it. The log must exist before the update in order to capture its
    // messages.
    for (const Case& c : kCases)
    {
        ClassRef* ref = new ClassRef();     // registrars stay reachable for the process
        new ClassRegistrar(c.describe, ref);
        Tests::KavrinLog log;
        int errors = kavrin_metadata_update();
        // At least one and not exactly one, because a single mistake may lead to further messages
        // about the same class. The next check still requires the expected message to appear
        // exactly once.
        EXPECT_GE(errors, 1) << c.expected;
        EXPECT_EQ(log.CountContaining(c.expected), 1u) << "expected: " << c.expected << "\ngot:\n" << log.All();
        // Comparing the two counts shows that every captured message carries the prefix, without
        // fixing how many there are.
        EXPECT_EQ(log.CountContaining("Kavrin metadata:"), log.Messages().size()) << log.All();
    }
    // The classes that did build are usable; the start-up count is not affected.
    EXPECT_EQ(kavrin_startup_error_count(), 0);
}

TEST_F(KavrinRegistration, ClassesWhoseLayoutDisagreesWithTheirStructAreNotRegistered)
{
    // The expected outcome for one class, with the namespace and name needed to look it up in the
    // image as a script would.
    struct Registered
    {
        ClassRegistrar::Describe describe;
        const char* nameSpace;
        const char* name;
        bool registered;
    };
    const Registered classes[] = {
        {&HidingClass, "Bad", "Hiding", false},        {&HidingStruct, "Bad", "HidingValue", false},
        {&HoldsValue, "Bad", "HoldsValue", false},      {&HoldsValues, "Bad", "HoldsValues", false},
        {&Derived, "Bad", "Derived", false},
        // A reference to a class that is not registered holds nothing the collector misses.
        {&HoldsReference, "Good", "HoldsReference", true}, {&Unrelated, "Good", "Unrelated", true},
    };
    // Filled in the order of classes, so index i means the same class in both. The lookup loop and
    // the use of refs.back() for Good.Unrelated depend on that order.
    std::vector<ClassRef*> refs;
    // All registrars are created before the single update, so the classes are built together and
    // the errors have to spread between classes of the same build.
    for (const Registered& c : classes)
    {
        refs.push_back(new ClassRef());
        new ClassRegistrar(c.describe, refs.back());
    }
    Tests::KavrinLog log;
    int errors = kavrin_metadata_update();
    // Five refusals: two for undeclared bytes, and one each for the value field, the array field
    // and the base class. The checks below account for each of these causes.
    EXPECT_EQ(log.CountContaining("not registered: its layout disagrees with its C++ struct"), 5u) << log.All();
    // The class's hidden pointer, and the struct's (its value starts after the 16-byte header too).
    EXPECT_EQ(log.CountContaining("bytes 20 to 32 of the C++ struct belong to no declared field"), 2u) << log.All();
    EXPECT_EQ(log.CountContaining("field 'value' of type Bad.HidingValue holds a layout"), 1u) << log.All();
    EXPECT_EQ(log.CountContaining("field 'values' of type Bad.HidingValue[] holds a layout"), 1u) << log.All();
    EXPECT_EQ(log.CountContaining("its base class Bad.Hiding holds a layout"), 1u) << log.All();
    EXPECT_GE(errors, 5);
    Image* image = kavrin_image_loaded(g_image.c_str());
    ASSERT_NE(image, nullptr);
    for (size_t i = 0; i < refs.size(); ++i)
    {
        const Registered& c = classes[i];
        // Checks both ways to reach a class. A refused class must leave its ClassRef null and must
        // also be absent from the lookup by name.
        EXPECT_EQ(c.registered, refs[i]->get() != nullptr) << c.name;
        EXPECT_EQ(c.registered, kavrin_class_from_name(image, c.nameSpace, c.name) != nullptr) << c.name;
    }
    // The array class that the field of Bad.HoldsValues would need must not be left behind when
    // its element type is refused.
    EXPECT_EQ(kavrin_class_from_name(image, "Bad", "HidingValue[]"), nullptr);
    // Being listed is not enough: creating an instance shows that a correct class is usable even
    // though others in the same build failed.
    Object* unrelated = kavrin_object_new(*refs.back());
    ASSERT_NE(unrelated, nullptr);
}

TEST_F(KavrinRegistration, CorrectLateRegistrationBuilds)
{
    ClassRef* ref = new ClassRef();
    new ClassRegistrar(&DescribeLate, ref);
    Tests::KavrinLog log;
    EXPECT_EQ(kavrin_metadata_update(), 0) << log.All();
    ASSERT_NE(ref->get(), nullptr);
    EXPECT_STREQ(kavrin_class_get_full_name(*ref), "Late.Good");
    EXPECT_STREQ(kavrin_image_get_filename(kavrin_class_get_image(*ref)), g_image.c_str());
    Object* late = kavrin_object_new(*ref);
    // The script object is the C++ struct itself, so a member can be set directly and then read
    // back through the invoked method.
    reinterpret_cast<Late*>(late)->value = 11;
    Object* exception = nullptr;
    // Get takes no arguments, so the argument array may be null. An exception would be handed back
    // through the last parameter, which is therefore checked before the result is used.
    Object* result = kavrin_runtime_invoke(kavrin_class_get_method_from_name(*ref, "Get", 0), late, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    // An int result comes back boxed and has to be unboxed before it is read.
    EXPECT_EQ(*static_cast<int32_t*>(kavrin_object_unbox(result)), 11);
    Method* marked = kavrin_class_get_method_from_name(*ref, "GetMarked", 0);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(kavrin_method_is_instance(marked));
    // The marker was written on GetMarked. Asking the class for it must find nothing, while the
    // method query below must succeed.
    EXPECT_STREQ(kavrin_class_get_attribute_argument(*ref, Tests_MarkerAttribute, 0), nullptr);
    EXPECT_TRUE(kavrin_method_has_attribute(marked, Tests_MarkerAttribute));
    EXPECT_EQ(kavrin_class_from_type(kavrin_field_get_type(kavrin_class_get_field_from_name(*ref, "shape"))), Tests_Shape.get());
}

TEST_F(KavrinRegistration, TextsPassedWhileDescribingAreCopied)
{
    ClassRef* ref = new ClassRef();
    new ClassRegistrar(&DescribeFromBuffer, ref);
    Tests::KavrinLog log;
    EXPECT_EQ(kavrin_metadata_update(), 0) << log.All();
    ASSERT_NE(ref->get(), nullptr) << log.All();
    // Compares the whole list, so a name spoiled by the overwritten buffer or an extra method
    // would both fail.
    EXPECT_EQ(MethodNames(*ref), std::vector<std::string>{"Get"});
    Field* value = kavrin_class_get_field_from_name(*ref, "value");
    Field* shape = kavrin_class_get_field_from_name(*ref, "shape");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(shape, nullptr);
    // The offset is that of the C++ struct, header included, and not one counted from the first
    // field.
    EXPECT_EQ(kavrin_field_get_offset(value), (int32_t)offsetof(Late, value));
    EXPECT_EQ(kavrin_class_from_type(kavrin_field_get_type(shape)), Tests_Shape.get());
}

TEST_F(KavrinRegistration, LateClassDerivesFromAClassOfAnEarlierBuild)
{
    // Taken before the new class is registered. The list must not be empty, or the comparison
    // after the update would hold even if the base had lost all its methods.
    const std::vector<std::string> baseMethods = MethodNames(Tests_Shape);
    ASSERT_FALSE(baseMethods.empty());
    ClassRef* ref = new ClassRef();
    new ClassRegistrar(&DescribeLateShape, ref);
    Tests::KavrinLog log;
    EXPECT_EQ(kavrin_metadata_update(), 0) << log.All();
    ASSERT_NE(ref->get(), nullptr);
    EXPECT_EQ(kavrin_class_get_parent(*ref), Tests_Shape.get());
    EXPECT_EQ(kavrin_field_get_offset(kavrin_class_get_field_from_name(*ref, "scale")), (int32_t)offsetof(LateShape, scale));
    // The size is that of the whole struct, including the part inherited from Tests::Shape.
    EXPECT_EQ(kavrin_class_instance_size(*ref), (int32_t)sizeof(LateShape));
    // The base keeps every member it was built with; the override dispatches through its slot.
    EXPECT_EQ(MethodNames(Tests_Shape), baseMethods);
    Object* late = kavrin_object_new(*ref);
    reinterpret_cast<LateShape*>(late)->base.area = 2.0f;
    reinterpret_cast<LateShape*>(late)->scale = 3.0f;
    // Starts from the method declared on the base and lets the object's class choose the
    // implementation. With area 2 and scale 3, LateShape_Area yields 6, which shows that the
    // override was picked.
    Method* area = kavrin_object_get_virtual_method(late, kavrin_class_get_method_from_name(Tests_Shape, "Area", 0));
    ASSERT_NE(area, nullptr);
    Object* exception = nullptr;
    Object* result = kavrin_runtime_invoke(area, late, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<float*>(kavrin_object_unbox(result)), 6.0f);
    // Late.Scaled does not declare GetSides, so finding it shows that the lookup by name continues
    // into the base class.
    EXPECT_NE(kavrin_class_get_method_from_name(*ref, "GetSides", 0), nullptr);
}

// Whether a method text declares a static method decides whether its C++ function takes a self:
// parentheses of an attribute's arguments do not end the modifiers.
TEST(KavrinDeclarations, StaticIsFoundPastAttributesWithArguments)
{
    struct Case
    {
        // The texts place the word static, parentheses and square brackets in misleading spots:
        // inside quoted attribute arguments, in a parameter type and in a return type.
        const char* decl;
        bool isStatic;
    };
    static constexpr Case cases[] = {
        {"public static Add(a, b)", true},
        {"public Add(a, b)", false},
        {"[System.Obsolete(\"Use another.\")] public static Add(a, b)", true},
        {"[System.Obsolete(\"Use (another).\")] [Marker(2)] public static Add(a)", true},
        {"[System.Obsolete(\"static\")] public Add(a)", false},
        {"[Marker(1)] public Get(int[] values)", false},
        {"public static int[] Make()", true},
    };
    // Storing the results in a constexpr array forces each call to be evaluated at compile time.
    // The elements are written out because a loop variable is not a constant expression.
    constexpr bool found[] = {detail::DeclIsStatic(cases[0].decl), detail::DeclIsStatic(cases[1].decl), detail::DeclIsStatic(cases[2].decl),
                              detail::DeclIsStatic(cases[3].decl), detail::DeclIsStatic(cases[4].decl), detail::DeclIsStatic(cases[5].decl),
                              detail::DeclIsStatic(cases[6].decl)};
    // Stops the build if a case is added without its result here, which would otherwise make the
    // loop below read past the end of found.
    static_assert(sizeof(found) / sizeof(found[0]) == sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].isStatic, found[i]) << cases[i].decl;
}
}
