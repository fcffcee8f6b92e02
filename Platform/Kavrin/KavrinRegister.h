#pragma once

// Registration of script classes: one block per class, in the .cpp that implements it.
//
//   struct Shape { kavrin::Object header; int32_t sides; kavrin::String* name; };
//   int32_t Shape_GetSides(Shape* self) { return self->sides; }
//
//   KAVRIN_BEGIN_CLASS(Tests_Shape, Shape, "KavrinTests.dll", "public class Tests.Shape")
//       KAVRIN_FIELD(sides, "public")                    // int, from int32_t
//       KAVRIN_FIELD(name, "private")                    // string, from kavrin::String*
//       KAVRIN_METHOD(Shape_GetSides, "public GetSides()")   // int GetSides()
//   KAVRIN_END_CLASS()
//
// Types come from the C++ members and functions; the texts give modifiers, attributes and names
// (see README.md). A type that is written anyway is checked against the C++ type at start-up, as
// is the coverage of the struct by registered fields, so the collector's view of where references
// are always matches the C++ struct. The block defines `kavrin::ClassRef Tests_Shape`, which holds
// the built class after kavrin_init; other files reach it through KAVRIN_DECLARE_CLASS(Tests_Shape).
//
// Include this header only in files that register classes: it carries the invoker templates.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kavrin
{
// Unpacks `void**` arguments, calls the C++ function and boxes its result.
using InvokerFn = Object* (*)(const Method* method, void* target, void** args);
// The script type a C++ type stands for, when the C++ type alone decides it. Registered classes
// are found through the layout type of their registration block instead.
template <class T>
struct CppName
{
    static constexpr const char* value = nullptr;
};

#define KAVRIN_CPP_NAME(CppType, ManagedName)                                                                      \
    template <>                                                                                                    \
    struct kavrin::CppName<CppType>                                                                                \
    {                                                                                                              \
        static constexpr const char* value = ManagedName;                                                          \
    }

// One address per C++ type: identifies a registration block's layout type across files.
template <class T>
inline constexpr char kTypeKey = 0;

// How a C++ parameter, result or field holds its value; the metadata builder derives the declared
// type from it and checks explicit declarations against it.
enum class ParamKind : uint8_t
{
    Reference,  // T*: a managed reference, passed as is
    ByRef,      // T&: ref/out parameter, the argument is the variable's address
    Value,      // anything else: the argument points at the value
    Void,       // return type only
};

struct ParamShape
{
    ParamKind kind;
    uint32_t size;                  // of the value, or of the referenced variable for ByRef
    uint32_t align = 1;
    bool isFloat = false;
    const char* name = nullptr;     // the script type when the C++ type decides it
    const void* key = nullptr;      // else the C++ layout type (the pointee for references)
    const ParamShape* element = nullptr;    // ArrayOf<T>*: the element
};

struct MethodBinding
{
    void* function;         // identity only (stack frames, queries); never called through
    InvokerFn invoker;
    CallFn call;
    const ParamShape* params;
    uint32_t paramCount;    // without the self parameter
    // The shapes are the program's constants, as the parameters' are: a binding is copied into the
    // description of each of the thousands of bound methods.
    const ParamShape* result;
    const ParamShape* self; // instance methods: the C++ type of self (static ones: a void shape)
    bool isStatic;
};

class ClassBuilder;

struct ClassRegistrar
{
    using Describe = void (*)(ClassBuilder&);
    ClassRegistrar(Describe describe, ClassRef* ref) noexcept;

    Describe describe;
    ClassRef* ref;
    ClassRegistrar* next = nullptr;
};

struct ClassDesc;

// A text that lasts as long as the program (a string literal): the builder keeps a view of it
// instead of a copy. The registration macros pass their texts this way.
struct StaticText
{
    const char* text;
};

// Collects one class's description; kavrin_init turns the descriptions into classes.
class ClassBuilder
{
public:
    explicit ClassBuilder(ClassDesc* desc) : m_Desc(desc) {}

    void Declare(const char* assembly, const char* decl, size_t cppSize, size_t cppAlign, bool hasLayout,
                 const void* cppKey = nullptr);
    void AddField(const char* name, const char* decl, size_t offset, const ParamShape& shape, bool isStatic);
    void AddFieldAt(const char* decl, size_t offset);   // layout-free classes (generic definitions)
    void SetStatics(size_t size, size_t align);
    void AddMethod(const char* decl, const MethodBinding& binding);
    void AddAbstractMethod(const char* decl);          // no body: abstract, interface, open generic
    void AddEnumValue(const char* name, int64_t value);
    // The same with the member's name and texts kept as views.
    void AddField(StaticText name, StaticText decl, size_t offset, const ParamShape& shape, bool isStatic);
    void AddMethod(StaticText decl, const MethodBinding& binding);
    void AddAbstractMethod(StaticText decl);
    void AddEnumValue(StaticText name, int64_t value);

private:
    std::string_view Keep(const char* text);
    ClassDesc* m_Desc;
};

namespace detail
{
// True when the declaration text has the word `static` before its parameter list, or declares
// the static constructor. Evaluated at compile time so each method gets one invoker.
consteval bool DeclIsStatic(const char* decl)
{
    auto isWordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '`';
    };
    const char* p = decl;
    // Attribute arguments have parentheses of their own: only a '(' outside the brackets opens
    // the parameter list.
    int attributeDepth = 0;
    while (*p && (*p != '(' || attributeDepth > 0))
    {
        if (*p == '[' || *p == ']')
        {
            attributeDepth += *p == '[' ? 1 : -1;
            ++p;
        }
        else if (*p == '"')
        {
            // Skip attribute argument texts.
            for (++p; *p && *p != '"'; ++p)
                if (*p == '\\' && p[1])
                    ++p;
            if (*p)
                ++p;
        }
        else if (isWordChar(*p))
        {
            const char* start = p;
            while (*p && isWordChar(*p))
                ++p;
            size_t length = static_cast<size_t>(p - start);
            if (length == 6 && start[0] == 's' && start[1] == 't' && start[2] == 'a' && start[3] == 't' &&
                start[4] == 'i' && start[5] == 'c')
                return true;
            if (length == 6 && start[0] == '.' && start[1] == 'c' && start[2] == 'c' && start[3] == 't' &&
                start[4] == 'o' && start[5] == 'r')
                return true;
        }
        else
            ++p;
    }
    return false;
}

template <class T>
struct IsArrayOf : std::false_type
{
};
template <class T>
struct IsArrayOf<ArrayOf<T>> : std::true_type
{
    using Element = T;
};

// The runtime's own records (metadata handles) held by script structs: native addresses, not
// managed references; the collector neither needs nor may follow them.
template <class T>
struct IsNativeHandle
    : std::bool_constant<std::is_same_v<T, Class> || std::is_same_v<T, Method> || std::is_same_v<T, Field> ||
                         std::is_same_v<T, Type> || std::is_same_v<T, Image> || std::is_same_v<T, Assembly> ||
                         std::is_same_v<T, Domain> || std::is_same_v<T, Thread>>
{
};

// A C++ type that travels as a managed reference (the pointer itself is the argument).
template <class P>
inline constexpr bool kIsReference =
    std::is_pointer_v<P> && !IsNativeHandle<std::remove_cv_t<std::remove_pointer_t<P>>>::value;

template <class P>
constexpr ParamShape ShapeOf();

template <class P>
inline constexpr ParamShape kShape = ShapeOf<P>();

template <class P>
constexpr ParamShape ShapeOf()
{
    using T = std::remove_cv_t<P>;
    if constexpr (std::is_void_v<T>)
        return {ParamKind::Void, 0, 1, false, "System.Void"};
    else if constexpr (std::is_lvalue_reference_v<T>)
    {
        ParamShape shape = ShapeOf<std::remove_reference_t<T>>();
        shape.kind = ParamKind::ByRef;
        return shape;
    }
    else if constexpr (std::is_pointer_v<T>)
    {
        using U = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (IsNativeHandle<U>::value)
            return {ParamKind::Value, sizeof(void*), alignof(void*), false, "System.IntPtr"};
        else
        {
            static_assert(std::is_class_v<U>, "a managed reference points at a script struct (raw pointers to "
                                              "other types are not managed references; use intptr_t for native "
                                              "addresses)");
            ParamShape shape{ParamKind::Reference, sizeof(void*), alignof(void*)};
            if constexpr (IsArrayOf<U>::value)
                shape.element = &kShape<typename IsArrayOf<U>::Element>;
            else if constexpr (CppName<U>::value != nullptr)
                shape.name = CppName<U>::value;
            else
                shape.key = &kTypeKey<U>;
            return shape;
        }
    }
    else
    {
        if constexpr (std::is_array_v<T>)
        {
            // A fixed buffer: its element type, over the whole buffer. Buffers of references are not
            // allowed, the collector would not learn of them.
            static_assert(!std::is_pointer_v<std::remove_all_extents_t<T>>, "no C++ arrays of references");
            ParamShape shape = ShapeOf<std::remove_all_extents_t<T>>();
            shape.size = sizeof(T);
            return shape;
        }
        else
        {
        static_assert(std::is_trivially_copyable_v<T>, "script values are trivially copyable");
        ParamShape shape{ParamKind::Value, sizeof(T), alignof(T), std::is_floating_point_v<T>};
        if constexpr (CppName<T>::value != nullptr)
            shape.name = CppName<T>::value;
        else
            shape.key = &kTypeKey<T>;
        return shape;
        }
    }
}

// The argument slot for one C++ argument: references travel as themselves, everything else as the
// address of the value (or of the variable, for T&).
template <class P>
inline void* ArgumentSlot(P& argument)
{
    if constexpr (kIsReference<std::remove_cv_t<std::remove_reference_t<P>>>)
        return const_cast<void*>(static_cast<const void*>(argument));
    else
        return const_cast<void*>(static_cast<const void*>(&argument));
}

template <class P>
inline P Unpack(void* argument)
{
    if constexpr (std::is_lvalue_reference_v<P>)
        return *static_cast<std::remove_reference_t<P>*>(argument);
    else if constexpr (kIsReference<P>)
        return static_cast<P>(argument);
    else
    {
        // Copied out byte-wise: the caller's value may be of another C++ type of the same shape
        // (an enum for its underlying integer).
        std::remove_cv_t<P> value;
        std::memcpy(&value, argument, sizeof(value));
        return value;
    }
}

template <class R>
inline void StoreResult(void* result, const R& value)
{
    std::memcpy(result, &value, sizeof(R));
}

// Boxes a returned value of `size` bytes with the method's declared return class.
Object* BoxResult(const Method* method, const void* value, size_t size);

template <class R>
inline Object* ReturnAsObject(const Method* method, R&& result)
{
    using T = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (kIsReference<T>)
        return reinterpret_cast<Object*>(result);
    else
    {
        T value = result;
        return BoxResult(method, &value, sizeof(T));
    }
}

template <auto Fn, bool Static>
struct Binder;

template <class R, class... A, R (*Fn)(A...), bool Static>
struct Binder<Fn, Static>
{
    static_assert(Static || sizeof...(A) >= 1, "an instance method's C++ function takes self first");

    template <size_t... I>
    static Object* CallStatic(const Method* method, void** args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
        {
            Fn(Unpack<A>(args[I])...);
            return nullptr;
        }
        else
            return ReturnAsObject(method, Fn(Unpack<A>(args[I])...));
    }

    template <class Self, class... Rest>
    struct Instance
    {
        static_assert(std::is_pointer_v<Self>, "self must be a pointer to the object (or to a value's data)");
        template <size_t... I>
        static Object* Call(const Method* method, void* target, void** args, std::index_sequence<I...>)
        {
            if constexpr (std::is_void_v<R>)
            {
                Fn(static_cast<Self>(target), Unpack<Rest>(args[I])...);
                return nullptr;
            }
            else
                return ReturnAsObject(method, Fn(static_cast<Self>(target), Unpack<Rest>(args[I])...));
        }
        static constexpr std::array<ParamShape, sizeof...(Rest)> shapes{ShapeOf<Rest>()...};
    };

    template <size_t... I>
    static void CallStaticInto(void** args, void* result, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
            Fn(Unpack<A>(args[I])...);
        else
            StoreResult<R>(result, Fn(Unpack<A>(args[I])...));
    }

    template <class Self, class... Rest>
    struct InstanceInto
    {
        template <size_t... I>
        static void Call(void* target, void** args, void* result, std::index_sequence<I...>)
        {
            if constexpr (std::is_void_v<R>)
                Fn(static_cast<Self>(target), Unpack<Rest>(args[I])...);
            else
                StoreResult<R>(result, Fn(static_cast<Self>(target), Unpack<Rest>(args[I])...));
        }
    };

    static void CallInto(void* target, void** args, void* result)
    {
        if constexpr (Static)
            CallStaticInto(args, result, std::index_sequence_for<A...>{});
        else
            InstanceInto<A...>::Call(target, args, result, std::make_index_sequence<sizeof...(A) - 1>{});
    }

    static constexpr const ParamShape* SelfShape()
    {
        if constexpr (Static || sizeof...(A) == 0)
            return &kShape<void>;
        else
            return &kShape<std::tuple_element_t<0, std::tuple<A...>>>;
    }

    static Object* Invoke(const Method* method, void* target, void** args)
    {
        if constexpr (Static)
            return CallStatic(method, args, std::index_sequence_for<A...>{});
        else
            return Instance<A...>::Call(method, target, args, std::make_index_sequence<sizeof...(A) - 1>{});
    }

    static const ParamShape* Shapes()
    {
        if constexpr (Static)
        {
            static constexpr std::array<ParamShape, sizeof...(A)> shapes{ShapeOf<A>()...};
            return shapes.data();
        }
        else
            return Instance<A...>::shapes.data();
    }

    static MethodBinding Get()
    {
        return MethodBinding{reinterpret_cast<void*>(Fn), &Invoke, &CallInto, Shapes(),
                             static_cast<uint32_t>(Static ? sizeof...(A) : sizeof...(A) - 1), &kShape<R>, SelfShape(),
                             Static};
    }
};
}

// The static field block of a class, after its static constructor has run.
template <class Statics>
inline Statics* ClassStatics(Class* klass)
{
    return static_cast<Statics*>(kavrin_class_get_static_data(klass));
}

// Calls the implementation of a virtual or interface method for the object's class. The C++
// types are the caller's: arguments travel through the method's own typed entry, so an override
// whose self or parameters are of another (compatible) C++ type is called with its own types.
template <class R, class Self, class... A>
inline R CallVirtual(Method* method, Self* self, A... args)
{
    Method* target = kavrin_object_get_virtual_method(reinterpret_cast<Object*>(self), method);
    CallFn call = target ? kavrin_method_get_call(target) : nullptr;
    if (!call)
        kavrin_raise_missing_method(method ? kavrin_method_get_name(method) : "(null method)");
    if (kavrin_method_get_param_count(target) != static_cast<int>(sizeof...(A)))
        kavrin_raise_missing_method(kavrin_method_get_name(target));
    void* slots[sizeof...(A) + 1] = {detail::ArgumentSlot(args)..., nullptr};
    const ScriptFrame frame(target, false);
    if constexpr (std::is_void_v<R>)
        call(self, slots, nullptr);
    else
    {
        R result{};
        call(self, slots, &result);
        return result;
    }
}
}

namespace kavrin
{
namespace detail
{
template <class R>
inline void CallEntry(corlib::Delegate* entry, void** slots, R* result)
{
    const ScriptFrame frame(entry->method, false);
    reinterpret_cast<CallFn>(entry->method_ptr)(entry->m_target, slots, result);
}
}

// Invokes a delegate from script code with the caller's C++ types: each entry of the invocation list
// in order through its method's typed entry; an exception propagates and ends the walk. The result
// is the last entry's.
template <class R, class... A>
inline R InvokeDelegate(corlib::Delegate* d, A... args)
{
    if (!d)
        kavrin_raise_null_reference();
    void* slots[sizeof...(A) + 1] = {detail::ArgumentSlot(args)..., nullptr};
    using Result = std::conditional_t<std::is_void_v<R>, char, R>;
    Result result{};
    if (d->delegates)
    {
        ArrayOf<corlib::Delegate*>* list = d->delegates;
        uint32_t last = list->length - 1;
        for (uint32_t i = 0; i < last; ++i)
            detail::CallEntry((*list)[i], slots, &result);
        d = (*list)[last];
    }
    detail::CallEntry(d, slots, &result);
    if constexpr (!std::is_void_v<R>)
        return result;
}

namespace detail
{
template <class Struct, class Signature>
struct DelegateInvoker;

template <class Struct, class R, class... A>
struct DelegateInvoker<Struct, R(A...)>
{
    static_assert(std::is_same_v<decltype(Struct::base), corlib::Delegate>,
                  "a delegate type's struct holds only its System.Delegate base");
    static R Invoke(Struct* self, A... args) { return InvokeDelegate<R>(&self->base, args...); }
};
}
}

void kavrin_register_class(kavrin::ClassRegistrar* registrar);

KAVRIN_CPP_NAME(bool, "System.Boolean");
KAVRIN_CPP_NAME(char16_t, "System.Char");
KAVRIN_CPP_NAME(int8_t, "System.SByte");
KAVRIN_CPP_NAME(uint8_t, "System.Byte");
KAVRIN_CPP_NAME(int16_t, "System.Int16");
KAVRIN_CPP_NAME(uint16_t, "System.UInt16");
KAVRIN_CPP_NAME(int32_t, "System.Int32");
KAVRIN_CPP_NAME(uint32_t, "System.UInt32");
// intptr_t and int64_t are one C++ type here: it stands for System.IntPtr, the far commoner of the
// two in script signatures; System.Int64 is `long long` (kavrin::Int64).
KAVRIN_CPP_NAME(long, "System.IntPtr");
KAVRIN_CPP_NAME(unsigned long, "System.UIntPtr");
KAVRIN_CPP_NAME(long long, "System.Int64");
KAVRIN_CPP_NAME(unsigned long long, "System.UInt64");
KAVRIN_CPP_NAME(float, "System.Single");
KAVRIN_CPP_NAME(double, "System.Double");
KAVRIN_CPP_NAME(kavrin::Object, "System.Object");
KAVRIN_CPP_NAME(kavrin::String, "System.String");
KAVRIN_CPP_NAME(kavrin::Array, "System.Array");
KAVRIN_CPP_NAME(kavrin::corlib::TypeObject, "System.Type");
KAVRIN_CPP_NAME(kavrin::corlib::Exception, "System.Exception");
KAVRIN_CPP_NAME(kavrin::corlib::ArgumentException, "System.ArgumentException");
KAVRIN_CPP_NAME(kavrin::corlib::Delegate, "System.Delegate");

#define KAVRIN_DETAIL_BEGIN(Symbol)                                                                                \
    ::kavrin::ClassRef Symbol;                                                                                     \
    static void kavrin_describe_##Symbol(::kavrin::ClassBuilder&);                                                 \
    static ::kavrin::ClassRegistrar kavrin_registrar_##Symbol(&kavrin_describe_##Symbol, &Symbol);                 \
    static void kavrin_describe_##Symbol(::kavrin::ClassBuilder& kavrin_builder)

// A class, struct or enum whose instances (or, for value types, whose values) are the C++ type.
#define KAVRIN_BEGIN_CLASS(Symbol, CppType, Assembly, Decl)                                                        \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        using KavrinSelf = CppType;                                                                                \
        static_assert(std::is_standard_layout_v<KavrinSelf>, "script classes are standard-layout structs");       \
        static_assert(std::is_trivially_destructible_v<KavrinSelf>,                                                \
                      "script structs are trivially destructible: the collector runs no destructors");            \
        kavrin_builder.Declare(Assembly, Decl, sizeof(KavrinSelf), alignof(KavrinSelf), true,                      \
                               &::kavrin::kTypeKey<KavrinSelf>);

// An interface or generic type definition: metadata without an instance layout of its own.
#define KAVRIN_BEGIN_DEFINITION(Symbol, Assembly, Decl)                                                            \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        kavrin_builder.Declare(Assembly, Decl, 0, 1, false);

#define KAVRIN_END_CLASS() }

// An instance field; the declaration gives modifiers and type ("public int", "[NonSerialized]
// private float[]"), the name is the C++ member's unless the text ends with another name.
#define KAVRIN_FIELD(Member, Decl)                                                                                 \
    kavrin_builder.AddField(::kavrin::StaticText{#Member}, ::kavrin::StaticText{"" Decl}, offsetof(KavrinSelf, Member), \
                            ::kavrin::detail::ShapeOf<decltype(KavrinSelf::Member)>(), false);

// The struct holding the class's static fields; then one KAVRIN_STATIC_FIELD per field.
#define KAVRIN_STATICS(StaticsType)                                                                                \
    using KavrinStatics = StaticsType;                                                                             \
    static_assert(std::is_trivially_destructible_v<KavrinStatics>, "static blocks are trivially destructible");  \
    kavrin_builder.SetStatics(sizeof(StaticsType), alignof(StaticsType));

#define KAVRIN_STATIC_FIELD(Member, Decl)                                                                          \
    kavrin_builder.AddField(::kavrin::StaticText{#Member}, ::kavrin::StaticText{"" Decl},                         \
                            offsetof(KavrinStatics, Member),                                                       \
                            ::kavrin::detail::ShapeOf<decltype(KavrinStatics::Member)>(), true);

// A field of a generic definition, with its full declaration and an offset.
#define KAVRIN_FIELD_AT(Decl, Offset) kavrin_builder.AddFieldAt(Decl, Offset);

// A method implemented by the C++ function Fn: static methods take their parameters, instance
// methods take self first (a pointer to the object, or to the value's data for value types).
#define KAVRIN_METHOD(Fn, Decl)                                                                                    \
    kavrin_builder.AddMethod(::kavrin::StaticText{"" Decl},                                                        \
                             ::kavrin::detail::Binder<&Fn, ::kavrin::detail::DeclIsStatic(Decl)>::Get());

// A method without body: abstract and interface methods, open generic methods.
#define KAVRIN_ABSTRACT(Decl) kavrin_builder.AddAbstractMethod(::kavrin::StaticText{"" Decl});

// A member of an enum.
#define KAVRIN_ENUM_VALUE(Name, Value) kavrin_builder.AddEnumValue(::kavrin::StaticText{#Name}, static_cast<int64_t>(Value));

// A delegate type: `struct Callback { kavrin::corlib::Delegate base; };` and
// KAVRIN_DELEGATE(Game_Callback, Callback, "Game.dll", "public sealed class Game.Callback", void(int32_t))
// registers the class with its Invoke (script code calls kavrin::InvokeDelegate<void>(&cb->base, 5)).
#define KAVRIN_DELEGATE(Symbol, CppType, Assembly, Decl, Signature)                                               \
    KAVRIN_BEGIN_CLASS(Symbol, CppType, Assembly, Decl " : System.MulticastDelegate")                              \
        kavrin_builder.AddMethod(                                                                                  \
            "public virtual Invoke()",                                                                             \
            ::kavrin::detail::Binder<&::kavrin::detail::DelegateInvoker<CppType, Signature>::Invoke, false>::Get()); \
    KAVRIN_END_CLASS()
