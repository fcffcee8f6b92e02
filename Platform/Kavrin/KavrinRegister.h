#pragma once

// Registration of script classes: one block per class, in the .cpp that implements it.
//
//   struct Shape { kavrin::Object header; int32_t sides; kavrin::String* name; };
//   int32_t Shape_GetSides(Shape* self) { return self->sides; }
//
//   KAVRIN_BEGIN_CLASS(Tests_Shape, Shape, "KavrinTests.dll", "public class Tests.Shape")
//       KAVRIN_FIELD(sides, "public int")
//       KAVRIN_FIELD(name, "private string")
//       KAVRIN_METHOD(Shape_GetSides, "public int GetSides()")
//   KAVRIN_END_CLASS()
//
// Declarations are C#-like texts parsed at start-up (see README.md for the grammar); offsets and
// sizes come from the C++ struct, and kavrin_init checks them against the declared types, so a
// member declared as `long` over an `int32_t` is reported instead of corrupting memory. The block
// defines `kavrin::ClassRef Tests_Shape`, which holds the built class after kavrin_init; other
// files reach it through KAVRIN_DECLARE_CLASS(Tests_Shape).
//
// Include this header only in files that register classes: it carries the invoker templates.

#include "Platform/Kavrin/Kavrin.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kavrin
{
// Unpacks `void**` arguments, calls the C++ function and boxes its result.
using InvokerFn = Object* (*)(const Method* method, void* target, void** args);

// How a C++ parameter receives its argument, checked against the declared parameter type.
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
    uint32_t size;      // of the value, or of the referenced variable for ByRef
};

struct MethodBinding
{
    void* function;
    InvokerFn invoker;
    const ParamShape* params;
    uint32_t paramCount;    // without the self parameter
    ParamShape result;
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

// Collects one class's description; kavrin_init turns the descriptions into classes.
class ClassBuilder
{
public:
    explicit ClassBuilder(ClassDesc* desc) : m_Desc(desc) {}

    void Declare(const char* assembly, const char* decl, size_t cppSize, size_t cppAlign, bool hasLayout);
    void AddField(const char* name, const char* decl, size_t offset, size_t size, bool isStatic);
    void AddFieldAt(const char* decl, size_t offset);   // layout-free classes (generic definitions)
    void SetStatics(size_t size, size_t align);
    void AddMethod(const char* decl, const MethodBinding& binding);
    void AddAbstractMethod(const char* decl);          // no body: abstract, interface, open generic
    void AddEnumValue(const char* name, int64_t value);

private:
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
    while (*p && *p != '(')
    {
        if (*p == '"')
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

template <class P>
constexpr ParamShape ShapeOf()
{
    if constexpr (std::is_void_v<P>)
        return {ParamKind::Void, 0};
    else if constexpr (std::is_lvalue_reference_v<P>)
        return {ParamKind::ByRef, static_cast<uint32_t>(sizeof(std::remove_reference_t<P>))};
    else if constexpr (std::is_pointer_v<P>)
        return {ParamKind::Reference, static_cast<uint32_t>(sizeof(void*))};
    else
        return {ParamKind::Value, static_cast<uint32_t>(sizeof(P))};
}

template <class P>
inline P Unpack(void* argument)
{
    if constexpr (std::is_lvalue_reference_v<P>)
        return *static_cast<std::remove_reference_t<P>*>(argument);
    else if constexpr (std::is_pointer_v<P>)
        return static_cast<P>(argument);
    else
        return *static_cast<P*>(argument);
}

// Boxes a returned value with the method's declared return class.
Object* BoxResult(const Method* method, const void* value);

template <class R>
inline Object* ReturnAsObject(const Method* method, R&& result)
{
    using T = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<Object*>(result);
    else
    {
        T value = result;
        return BoxResult(method, &value);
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
        return MethodBinding{reinterpret_cast<void*>(Fn), &Invoke, Shapes(),
                             static_cast<uint32_t>(Static ? sizeof...(A) : sizeof...(A) - 1), ShapeOf<R>(), Static};
    }
};
}

// The static field block of a class, after its static constructor has run.
template <class Statics>
inline Statics* ClassStatics(Class* klass)
{
    return static_cast<Statics*>(kavrin_class_get_static_data(klass));
}

// Calls the implementation of a virtual or interface method for the object's class with the
// C++ signature R(Object*, A...).
template <class R, class Self, class... A>
inline R CallVirtual(Method* method, Self* self, A... args)
{
    Method* target = kavrin_object_get_virtual_method(reinterpret_cast<Object*>(self), method);
    void* function = target ? kavrin_method_get_pointer(target) : nullptr;
    if (!function)
        kavrin_raise_missing_method(method ? kavrin_method_get_name(method) : "(null method)");
    return reinterpret_cast<R (*)(Self*, A...)>(function)(self, args...);
}
}

void kavrin_register_class(kavrin::ClassRegistrar* registrar);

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
        kavrin_builder.Declare(Assembly, Decl, sizeof(KavrinSelf), alignof(KavrinSelf), true);

// An interface or generic type definition: metadata without an instance layout of its own.
#define KAVRIN_BEGIN_DEFINITION(Symbol, Assembly, Decl)                                                            \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        kavrin_builder.Declare(Assembly, Decl, 0, 1, false);

#define KAVRIN_END_CLASS() }

// An instance field; the declaration gives modifiers and type ("public int", "[NonSerialized]
// private float[]"), the name is the C++ member's unless the text ends with another name.
#define KAVRIN_FIELD(Member, Decl)                                                                                 \
    kavrin_builder.AddField(#Member, Decl, offsetof(KavrinSelf, Member), sizeof(KavrinSelf::Member), false);

// The struct holding the class's static fields; then one KAVRIN_STATIC_FIELD per field.
#define KAVRIN_STATICS(StaticsType)                                                                                \
    using KavrinStatics = StaticsType;                                                                             \
    kavrin_builder.SetStatics(sizeof(StaticsType), alignof(StaticsType));

#define KAVRIN_STATIC_FIELD(Member, Decl)                                                                          \
    kavrin_builder.AddField(#Member, Decl, offsetof(KavrinStatics, Member), sizeof(KavrinStatics::Member), true);

// A field of a generic definition, with its full declaration and an offset.
#define KAVRIN_FIELD_AT(Decl, Offset) kavrin_builder.AddFieldAt(Decl, Offset);

// A method implemented by the C++ function Fn: static methods take their parameters, instance
// methods take self first (a pointer to the object, or to the value's data for value types).
#define KAVRIN_METHOD(Fn, Decl)                                                                                    \
    kavrin_builder.AddMethod(Decl, ::kavrin::detail::Binder<&Fn, ::kavrin::detail::DeclIsStatic(Decl)>::Get());

// A method without body: abstract and interface methods, open generic methods.
#define KAVRIN_ABSTRACT(Decl) kavrin_builder.AddAbstractMethod(Decl);

// A member of an enum.
#define KAVRIN_ENUM_VALUE(Name, Value) kavrin_builder.AddEnumValue(#Name, static_cast<int64_t>(Value));
