// ZolvaEngine.Events.ListenerCall and its generic forms: one bound listener delegate, called when
// its target is alive. The no-argument and one-argument calls combine into their delegate field
// (compare-and-swap, so concurrent additions lose nothing); the two- to four-argument calls assign
// it once. BoundArgumentCall<T> always passes the argument it was built with.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <atomic>
#include <string>

// Wraps a delegate in a runtime object that can be called with a boxed argument array or with
// typed values, and asked whether it matches a target and method. The New functions allocate the
// object by class symbol and run a constructor, which either validates and binds a target and
// method or takes a ready callback. Invoking checks any arguments first, then whether the delegate
// can still be called, and only then runs it. Instance and InstanceN map a C++ type or an argument
// count to its runtime classes, and the registrations and instantiations at the end have to cover
// the same types.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Boolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_NullableBoolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Color);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Vector2);
// The O2, O3 and O4 symbols are the instances with two, three and four object parameters;
// InstanceN selects among them by count.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_O2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_O3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_O4);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Boolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_NullableBoolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Color);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Vector2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_O2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_O3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_O4);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_BoundArgumentCall_Boolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_BoundArgumentCall_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_BoundArgumentCall_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_BoundArgumentCall_Object);

namespace ZolvaEngine
{
namespace Events
{
// The classes of each registered instance.
template <class T>
struct Instance;
// Call, Callback and Bound read their class symbols each time they run, not during static
// initialization. Argument is only declared here and is defined near the end of the file.
// BoundSymbol is a separate parameter because some types pass nullptr for it.
#define ZOLVA_INSTANCE_TRAITS(CppT, Tag, BoundSymbol)                                                               \
    template <>                                                                                                     \
    struct Instance<CppT>                                                                                           \
    {                                                                                                               \
        static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_##Tag; }                              \
        static kavrin::Class* Callback() { return ZolvaEngine_Events_EventCallback_##Tag; }                         \
        static kavrin::Class* Bound() { return BoundSymbol; }                                                       \
        static kavrin::Class* Argument();                                                                           \
    };
// A new argument type needs an entry here, class declarations above, a ZOLVA_LISTENER_INSTANCE
// block, an Argument definition and an explicit instantiation. One with a bound form also needs
// ZOLVA_BOUND_INSTANCE and the instantiation macro that includes BoundArgumentCall_New.
ZOLVA_INSTANCE_TRAITS(bool, Boolean, ZolvaEngine_Events_BoundArgumentCall_Boolean)
ZOLVA_INSTANCE_TRAITS(int32_t, Int32, ZolvaEngine_Events_BoundArgumentCall_Int32)
ZOLVA_INSTANCE_TRAITS(float, Single, ZolvaEngine_Events_BoundArgumentCall_Single)
ZOLVA_INSTANCE_TRAITS(kavrin::Object*, Object, ZolvaEngine_Events_BoundArgumentCall_Object)
// Instances without a bound-argument form (no stored listener mode carries these values).
ZOLVA_INSTANCE_TRAITS(NullableBool, NullableBoolean, nullptr)
ZOLVA_INSTANCE_TRAITS(Color, Color, nullptr)
ZOLVA_INSTANCE_TRAITS(Vector2, Vector2, nullptr)

template <int N>
struct InstanceN
{
    static kavrin::Class* Call();
    static kavrin::Class* Callback();
};
// These specializations have to be declared before the registrations below, which name
// ListenerCallN_ctor<2> and its siblings and so instantiate code that calls them. The bodies come
// at the end of the file.
template <> kavrin::Class* InstanceN<2>::Call();
template <> kavrin::Class* InstanceN<2>::Callback();
template <> kavrin::Class* InstanceN<3>::Call();
template <> kavrin::Class* InstanceN<3>::Callback();
template <> kavrin::Class* InstanceN<4>::Call();
template <> kavrin::Class* InstanceN<4>::Callback();
}
}

namespace ZolvaEngine
{
namespace Events
{
namespace
{
// Adds a delegate to the field without a lock. Example: the field holds A and this thread adds B,
// but another thread stores A+C first. The exchange then fails, current becomes A+C, and the next
// pass stores A+C+B.
template <class D>
void CombineInto(D*& field, kavrin::Object* added)
{
    // The atomic view lets the field stay a plain pointer in the object layout that is registered
    // with the runtime.
    std::atomic_ref<D*> slot(field);
    D* current = slot.load();
    for (;;)
    {
        // The combined delegate is rebuilt on every pass, because one made from a stale current
        // would drop what another thread has just added.
        D* combined = reinterpret_cast<D*>(kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(current), added));
        // A failed exchange writes the field's present value into current, so no separate reload
        // is needed. The weak form may also fail without a competing write, which the loop
        // absorbs.
        if (slot.compare_exchange_weak(current, combined))
            return;
    }
}

// The method travels through script constructors as an integer handle and becomes a Method pointer
// again here. The result is a plain Object, so callers combine it or cast it to their own delegate
// type.
kavrin::Object* BindDelegate(kavrin::Class* delegateClass, kavrin::Object* target, intptr_t method)
{
    // A method that does not fit the delegate type raises ArgumentException here.
    return kavrin_delegate_new(delegateClass, target, reinterpret_cast<kavrin::Method*>(method));
}

// Guards the element reads in the array-taking Invoke methods, which index args without further
// bounds checks of their own.
void CheckCount(kavrin::Array* args, uint32_t count)
{
    // The null test has to precede the length read. A null array is a null reference error, not a
    // count error.
    if (args == nullptr)
        kavrin_raise_null_reference();
    // For count 1 and an array of two elements the message reads "The listener takes 1
    // argument(s), 2 were given." and names the parameter args.
    if (args->length != count)
        kavrin_raise_argument(("The listener takes " + std::to_string(count) + " argument(s), " +
                               std::to_string(args->length) + " were given.").c_str(),
                              "args");
}

// ListenerCall (no argument)
void ListenerCall_ctor(ListenerCall* self, kavrin::Object* target, intptr_t method)
{
    // Validation comes first, so nothing is bound or stored until target and method have been
    // looked at.
    ListenerCallBase_Validate(target, method);
    // CombineInto reads the field before writing it, so the field of a newly allocated call has to
    // start as null.
    CombineInto(self->m_Delegate, BindDelegate(ZolvaEngine_Events_EventCallback, target, method));
}
void ListenerCall_ctorCallback(ListenerCall* self, EventCallback* callback)
{
    // The callback is already a built delegate, so this constructor skips both the validation and
    // the binding.
    CombineInto(self->m_Delegate, reinterpret_cast<kavrin::Object*>(callback));
}
// The argument array is ignored, not checked: a null array or one with extra elements still calls
// the listener.
void ListenerCall_Invoke(ListenerCall* self, kavrin::ArrayOf<kavrin::Object*>*) { ListenerCall_InvokeNow(self); }
bool ListenerCall_Matches(ListenerCall* self, kavrin::Object* target, intptr_t method)
{
    return ListenerCallBase_DelegateMatches(&self->m_Delegate->base, target, method);
}
}

// Script code reaches the constructor through its registration; native code allocates the object
// and calls the same constructor body directly.
ListenerCall* ListenerCall_New(kavrin::Object* target, intptr_t method)
{
    auto* call = reinterpret_cast<ListenerCall*>(kavrin_object_new(ZolvaEngine_Events_ListenerCall));
    ListenerCall_ctor(call, target, method);
    return call;
}

ListenerCall* ListenerCall_NewFor(EventCallback* callback)
{
    auto* call = reinterpret_cast<ListenerCall*>(kavrin_object_new(ZolvaEngine_Events_ListenerCall));
    ListenerCall_ctorCallback(call, callback);
    return call;
}

// A missing delegate is an error and raises, whereas a delegate that CanInvoke turns down is
// skipped silently, so one dead listener does not disturb its caller.
void ListenerCall_InvokeNow(ListenerCall* self)
{
    if (self->m_Delegate == nullptr)
        kavrin_raise_null_reference();
    if (ListenerCallBase_CanInvoke(&self->m_Delegate->base))
        kavrin::InvokeDelegate<void>(&self->m_Delegate->base);
}

// Gives the class a boxed element must have, which is not always the class of the declared
// parameter. For NullableBool the two differ: Instance<NullableBool>::Argument() is the nullable
// class, and InvokeValueSlot needs that one to match a signature.
template <class T>
kavrin::Class* CheckedArgumentClass()
{
    // A boxed optional value is a boxed bool (or null).
    if constexpr (std::is_same_v<T, NullableBool>)
        return System_Boolean;
    else
        return Instance<T>::Argument();
}

namespace
{
// Turns one element of the argument array into the typed value the delegate takes. It relies on
// ListenerCallBase_CheckArgument having run on the element, since the unboxing below reads raw
// memory as T.
template <class T>
T ConvertArgument(kavrin::Object* element)
{
    // References pass through unchanged, null included.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(element);
    else if constexpr (std::is_same_v<T, NullableBool>)
    {
        // null is the empty value; anything else passed the check as a boxed bool.
        if (element == nullptr)
            return NullableBool{false, false};
        // The first member says that a value is present, the second holds it: a boxed false gives
        // {true, false}, while null gives {false, false}.
        return NullableBool{true, *static_cast<bool*>(kavrin_object_unbox(element))};
    }
    else
    {
        // A plain value type has no way to express null, so a null element raises here instead of
        // being unboxed.
        if (element == nullptr)
            kavrin_raise_null_reference();
        return *static_cast<T*>(kavrin_object_unbox(element));
    }
}

// Finds the typed Invoke on the ListenerCall class itself, not on a derived class. CallVirtual
// then takes this method together with the object, which is how a BoundArgumentCall gets to run
// its own version.
template <class T>
kavrin::Method* InvokeValueSlot()
{
    // The static local runs the search once for each T and keeps the result; C++ makes its
    // initialization thread-safe.
    static kavrin::Method* method = [] {
        void* iterator = nullptr;
        // Name and count are not enough, because the Invoke that takes the argument array also has
        // one parameter. Comparing the parameter's class with Argument() picks the typed one, for
        // object as well, since an object array is a different class from object.
        while (kavrin::Method* m = kavrin_class_get_methods(Instance<T>::Call(), &iterator))
            if (std::string(kavrin_method_get_name(m)) == "Invoke" && kavrin_method_get_param_count(m) == 1 &&
                kavrin_class_from_type(kavrin_method_get_param(m, 0)) == Instance<T>::Argument())
                return m;
        return static_cast<kavrin::Method*>(nullptr);
    }();
    return method;
}

// The shared reference instance binds a method taking any one reference type (as each reference
// instance would); the value is then checked against that parameter's class before every call, so
// a method never receives an object of another class.
kavrin::Object* BindShared(kavrin::Class* delegateClass, kavrin::Object* target, intptr_t handle)
{
    // From here on the handle is used as a Method pointer, so this must run after
    // ListenerCallBase_Validate, as it does in ListenerCall1_ctor.
    auto* method = reinterpret_cast<kavrin::Method*>(handle);
    kavrin::Type* param = kavrin_method_get_param(method, 0);
    kavrin::Type* result = kavrin_method_get_return_type(method);
    // A method fits when it is an instance method with one reference parameter not passed by ref,
    // returns nothing, and belongs to a class the target is an instance of. A void method taking a
    // string fits; one that returns int, or takes an int or a ref string, does not.
    const bool fits = kavrin_method_is_instance(method) && kavrin_method_get_param_count(method) == 1 && param != nullptr &&
                      kavrin_type_is_reference(param) && !kavrin_type_is_byref(param) &&
                      (result == nullptr || kavrin_class_from_type(result) == System_Void) &&
                      kavrin_object_isinst(target, kavrin_method_get_class(method)) != nullptr;
    if (!fits)
        return BindDelegate(delegateClass, target, handle);  // raises ArgumentException as any other binding
    // A delegate stores a direct call address, so a virtual method is resolved against the target
    // now. Otherwise the base version would run even where the target's class overrides it.
    if (kavrin_method_is_virtual(method))
        method = kavrin_object_get_virtual_method(target, method);
    // The delegate is filled in by hand because its declared parameter is object while the method
    // may take a narrower class. CheckSharedArgument makes up for that at each call.
    auto* d = reinterpret_cast<kavrin::corlib::Delegate*>(kavrin_object_new(delegateClass));
    d->m_target = target;
    d->method = method;
    // The address has to come from the resolved method, so that method and method_ptr describe the
    // same code.
    d->method_ptr = reinterpret_cast<intptr_t>(kavrin_method_get_call(method));
    return &d->header;
}

// Compares the value with the real parameter class of each method behind the delegate. For value
// types the body is empty, as their delegates are bound with the exact type.
template <class T>
void CheckSharedArgument(kavrin::corlib::Delegate* callback, T value)
{
    if constexpr (std::is_pointer_v<T>)
    {
        // Null suits any reference parameter, and a missing callback has no methods to compare
        // with.
        if (value == nullptr || callback == nullptr)
            return;
        // The class is read from the entry's own method, not from the delegate type, which says
        // only object.
        auto check = [&](kavrin::corlib::Delegate* entry) {
            kavrin::Type* param = kavrin_method_get_param(entry->method, 0);
            if (param != nullptr)
                ListenerCallBase_CheckArgument(value, kavrin_class_from_type(param));
        };
        // A combined delegate lists its entries in delegates; a single one leaves that null and is
        // checked itself. With one listener taking string and another taking object, the value has
        // to suit both, and all entries are looked at before the delegate is invoked.
        if (callback->delegates != nullptr)
            for (uint32_t i = 0; i < callback->delegates->length; ++i)
                check((*callback->delegates)[i]);
        else
            check(callback);
    }
}

template <class T>
void ListenerCall1_ctor(ListenerCall1<T>* self, kavrin::Object* target, intptr_t method)
{
    ListenerCallBase_Validate(target, method);
    // Reference types share the one object instance, so they need the looser binding. Value types
    // have an instance each and take the ordinary exact binding.
    if constexpr (std::is_pointer_v<T>)
        CombineInto(self->m_Delegate, BindShared(Instance<T>::Callback(), target, method));
    else
        CombineInto(self->m_Delegate, BindDelegate(Instance<T>::Callback(), target, method));
}
template <class T>
void ListenerCall1_ctorCallback(ListenerCall1<T>* self, EventCallback1<T>* callback)
{
    CombineInto(self->m_Delegate, reinterpret_cast<kavrin::Object*>(callback));
}
template <class T>
void ListenerCall1_Invoke(ListenerCall1<T>* self, kavrin::ArrayOf<kavrin::Object*>* args)
{
    // The count check must come before the element read on the next line.
    CheckCount(args, 1);
    kavrin::Object* element = (*args)[0];
    ListenerCallBase_CheckArgument(element, CheckedArgumentClass<T>());
    // The class check above tests only against object for reference types, so the narrower test
    // against the bound methods is still needed.
    if constexpr (std::is_pointer_v<T>)
        CheckSharedArgument<T>(&self->m_Delegate->base, element);
    // Arguments are checked before this test, so a wrong argument is reported even when the
    // listener would have been skipped.
    if (!ListenerCallBase_CanInvoke(&self->m_Delegate->base))
        return;
    // Conversion is left until the call is certain, so a null element for a bool, int or float
    // raises only when the listener can be invoked.
    kavrin::InvokeDelegate<void>(&self->m_Delegate->base, ConvertArgument<T>(element));
}
// Inlined into the typed invoke, which an event makes once per listener.
template <class T>
[[gnu::always_inline]] inline void ListenerCall1_InvokeValueScript(ListenerCall1<T>* self, T value)
{
    if (self->m_Delegate == nullptr)
        kavrin_raise_null_reference();
    // This path gets no boxed array, so the count and class checks fall away; the shared reference
    // check stays, because T says only that the value is an object.
    CheckSharedArgument<T>(&self->m_Delegate->base, value);
    if (ListenerCallBase_CanInvoke(&self->m_Delegate->base))
        kavrin::InvokeDelegate<void>(&self->m_Delegate->base, value);
}
template <class T>
bool ListenerCall1_Matches(ListenerCall1<T>* self, kavrin::Object* target, intptr_t method)
{
    return ListenerCallBase_DelegateMatches(self->m_Delegate ? &self->m_Delegate->base : nullptr, target, method);
}

// Builds the call in two steps: the embedded base gets its delegate from the one-argument
// constructor, then the argument is stored. An exception from the binding leaves m_Argument unset.
template <class T>
void BoundArgumentCall_ctor(BoundArgumentCall<T>* self, kavrin::Object* target, intptr_t method, T argument)
{
    ListenerCall1_ctor<T>(&self->base, target, method);
    self->m_Argument = argument;
}
template <class T>
void BoundArgumentCall_Invoke(BoundArgumentCall<T>* self, kavrin::ArrayOf<kavrin::Object*>*)
{
    // The array is not even checked for null, since the stored argument is used in its place.
    ListenerCall1_InvokeValueScript<T>(&self->base, self->m_Argument);
}
// The unnamed parameter is the caller's value, which is dropped. With a stored argument of 3, an
// event raised with 5 still passes 3 to the listener.
template <class T>
void BoundArgumentCall_InvokeValue(BoundArgumentCall<T>* self, T)
{
    ListenerCall1_InvokeValueScript<T>(&self->base, self->m_Argument);
}
}

// Gives callers the runtime class by C++ type without their needing Instance, which is defined in
// this file. EventCallbackClass does the same for the delegate.
template <class T>
kavrin::Class* ListenerCallClass()
{
    return Instance<T>::Call();
}

template <class T>
kavrin::Class* EventCallbackClass()
{
    return Instance<T>::Callback();
}

template <class T>
ListenerCall1<T>* ListenerCall1_New(kavrin::Object* target, intptr_t method)
{
    auto* call = reinterpret_cast<ListenerCall1<T>*>(kavrin_object_new(Instance<T>::Call()));
    ListenerCall1_ctor<T>(call, target, method);
    return call;
}

// Wraps an existing callback, so unlike ListenerCall1_New it neither validates nor binds a method.
template <class T>
ListenerCall1<T>* ListenerCall1_NewFor(EventCallback1<T>* callback)
{
    auto* call = reinterpret_cast<ListenerCall1<T>*>(kavrin_object_new(Instance<T>::Call()));
    ListenerCall1_ctorCallback<T>(call, callback);
    return call;
}

// The exact class comparison keeps derived calls out of the fast path: running the plain body on a
// BoundArgumentCall would pass the caller's value instead of the stored one. A null self takes the
// dispatch path too.
template <class T>
void ListenerCall1_InvokeValue(ListenerCall1<T>* self, T value)
{
    // The plain call needs no dispatch; a derived one (a bound-argument call) may override.
    if (self != nullptr && self->base.header.klass == Instance<T>::Call())
        ListenerCall1_InvokeValueScript<T>(self, value);
    else
        kavrin::CallVirtual<void>(InvokeValueSlot<T>(), self, value);
}

// Usable only for types whose Bound() is not nullptr, which is why ZOLVA_INSTANTIATE_UNBOUND
// leaves this function out.
template <class T>
BoundArgumentCall<T>* BoundArgumentCall_New(kavrin::Object* target, intptr_t method, T argument)
{
    auto* call = reinterpret_cast<BoundArgumentCall<T>*>(kavrin_object_new(Instance<T>::Bound()));
    BoundArgumentCall_ctor<T>(call, target, method, argument);
    return call;
}

// n-argument calls over reference types.

namespace
{
template <int N>
void ListenerCallN_ctor(ListenerCallN<N>* self, kavrin::Object* target, intptr_t method)
{
    ListenerCallBase_Validate(target, method);
    // A plain store is enough: this constructor is the one place that sets the field, and there is
    // no callback form that would add to it.
    self->m_Delegate = reinterpret_cast<kavrin::corlib::Delegate*>(BindDelegate(InstanceN<N>::Callback(), target, method));
}
template <int N>
void ListenerCallN_Invoke(ListenerCallN<N>* self, kavrin::ArrayOf<kavrin::Object*>* args)
{
    // Every index below N is valid once this returns, both in the loop and in the invoke.
    CheckCount(args, N);
    auto* elements = args;
    for (int i = 0; i < N; ++i)
        ListenerCallBase_CheckArgument((*elements)[i], System_Object);
    if (!ListenerCallBase_CanInvoke(self->m_Delegate))
        return;
    // The element count has to be spelled out for the delegate call, so each N gets its own branch
    // at compile time. The last branch serves N == 4 and passes exactly four elements.
    if constexpr (N == 2)
        kavrin::InvokeDelegate<void>(self->m_Delegate, (*elements)[0], (*elements)[1]);
    else if constexpr (N == 3)
        kavrin::InvokeDelegate<void>(self->m_Delegate, (*elements)[0], (*elements)[1], (*elements)[2]);
    else
        kavrin::InvokeDelegate<void>(self->m_Delegate, (*elements)[0], (*elements)[1], (*elements)[2], (*elements)[3]);
}
template <int N>
bool ListenerCallN_Matches(ListenerCallN<N>* self, kavrin::Object* target, intptr_t method)
{
    return ListenerCallBase_DelegateMatches(self->m_Delegate, target, method);
}
}

template <int N>
ListenerCallN<N>* ListenerCallN_New(kavrin::Object* target, intptr_t method)
{
    auto* call = reinterpret_cast<ListenerCallN<N>*>(kavrin_object_new(InstanceN<N>::Call()));
    ListenerCallN_ctor<N>(call, target, method);
    return call;
}
}
}

using namespace ZolvaEngine::Events;
using ZolvaEngine::kCoreModuleAssembly;

// These types serve the delegate registrations below. The n-argument calls keep a plain corlib
// Delegate pointer instead, so one ListenerCallN template covers all three.
struct EventCallback2 { kavrin::corlib::Delegate base; };
struct EventCallback3 { kavrin::corlib::Delegate base; };
struct EventCallback4 { kavrin::corlib::Delegate base; };

// The signature has to agree with the InvokeDelegate call in ListenerCall_InvokeNow, which passes
// no arguments.
KAVRIN_DELEGATE(ZolvaEngine_Events_EventCallback, EventCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Events.EventCallback", void())

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_EventCallback_1, kCoreModuleAssembly,
                        "public sealed class ZolvaEngine.Events.EventCallback<T0> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual void Invoke(T0 arg0)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_EventCallback_2, kCoreModuleAssembly,
                        "public sealed class ZolvaEngine.Events.EventCallback<T0, T1> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual void Invoke(T0 arg0, T1 arg1)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_EventCallback_3, kCoreModuleAssembly,
                        "public sealed class ZolvaEngine.Events.EventCallback<T0, T1, T2> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual void Invoke(T0 arg0, T1 arg1, T2 arg2)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_EventCallback_4, kCoreModuleAssembly,
                        "public sealed class ZolvaEngine.Events.EventCallback<T0, T1, T2, T3> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual void Invoke(T0 arg0, T1 arg1, T2 arg2, T3 arg3)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCall, ListenerCall, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Events.ListenerCall : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD(m_Delegate, "private")
    KAVRIN_METHOD(ListenerCall_ctor, "public .ctor(target, method)")
    KAVRIN_METHOD(ListenerCall_ctorCallback, "public .ctor(callback)")
    KAVRIN_METHOD(ListenerCall_Invoke, "public override Invoke(args)")
    KAVRIN_METHOD(ListenerCall_InvokeNow, "public Invoke()")
    KAVRIN_METHOD(ListenerCall_Matches, "public override Matches(targetObj, method)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_ListenerCall_1, kCoreModuleAssembly,
                        "internal class ZolvaEngine.Events.ListenerCall<T1> : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD_AT("private ZolvaEngine.Events.EventCallback<T1> m_Delegate", 16)
    KAVRIN_ABSTRACT("public virtual void Invoke(T1 args0)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_BoundArgumentCall_1, kCoreModuleAssembly,
                        "internal class ZolvaEngine.Events.BoundArgumentCall<T> : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD_AT("private readonly T m_Argument", 24)
KAVRIN_END_CLASS()

// One block of classes per one-argument instance: delegate, call, bound call (when it exists).
#define ZOLVA_LISTENER_INSTANCE(Tag, CppT, ScriptT)                                                                 \
    using EventCallback_##Tag = EventCallback1<CppT>;                                                               \
    using ListenerCall_##Tag = ListenerCall1<CppT>;                                                                 \
    KAVRIN_DELEGATE(ZolvaEngine_Events_EventCallback_##Tag, EventCallback_##Tag, kCoreModuleAssembly,               \
                    "public sealed class ZolvaEngine.Events.EventCallback`1<" ScriptT ">", void(CppT))              \
    KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCall_##Tag, ListenerCall_##Tag, kCoreModuleAssembly,              \
                       "internal class ZolvaEngine.Events.ListenerCall`1<" ScriptT ">")                             \
        KAVRIN_FIELD(m_Delegate, "private")                                                                         \
        KAVRIN_METHOD(ListenerCall1_ctor<CppT>, "public .ctor(target, method)")                                     \
        KAVRIN_METHOD(ListenerCall1_ctorCallback<CppT>, "public .ctor(callback)")                                   \
        KAVRIN_METHOD(ListenerCall1_Invoke<CppT>, "public override Invoke(args)")                                   \
        KAVRIN_METHOD(ListenerCall1_InvokeValueScript<CppT>, "public virtual Invoke(args0)")                        \
        KAVRIN_METHOD(ListenerCall1_Matches<CppT>, "public override Matches(targetObj, method)")                    \
    KAVRIN_END_CLASS()

#define ZOLVA_BOUND_INSTANCE(Tag, CppT, ScriptT)                                                                    \
    using BoundArgumentCall_##Tag = BoundArgumentCall<CppT>;                                                        \
    KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_BoundArgumentCall_##Tag, BoundArgumentCall_##Tag, kCoreModuleAssembly,    \
                       "internal class ZolvaEngine.Events.BoundArgumentCall`1<" ScriptT "> : ZolvaEngine.Events.ListenerCall`1<" ScriptT ">")                        \
        KAVRIN_FIELD(m_Argument, "private readonly")                                                                \
        KAVRIN_METHOD(BoundArgumentCall_ctor<CppT>, "public .ctor(target, method, argument)")                       \
        KAVRIN_METHOD(BoundArgumentCall_Invoke<CppT>, "public override Invoke(args)")                               \
        KAVRIN_METHOD(BoundArgumentCall_InvokeValue<CppT>, "public override Invoke(args0)")                         \
    KAVRIN_END_CLASS()

ZOLVA_LISTENER_INSTANCE(Boolean, bool, "bool")
ZOLVA_LISTENER_INSTANCE(Int32, int32_t, "int")
ZOLVA_LISTENER_INSTANCE(Single, float, "float")
ZOLVA_LISTENER_INSTANCE(Object, kavrin::Object*, "object")
ZOLVA_BOUND_INSTANCE(Boolean, bool, "bool")
ZOLVA_BOUND_INSTANCE(Int32, int32_t, "int")
ZOLVA_BOUND_INSTANCE(Single, float, "float")
ZOLVA_BOUND_INSTANCE(Object, kavrin::Object*, "object")
ZOLVA_LISTENER_INSTANCE(NullableBoolean, NullableBool, "System.Nullable`1<bool>")
ZOLVA_LISTENER_INSTANCE(Color, ZolvaEngine::Color, "ZolvaEngine.Color")
ZOLVA_LISTENER_INSTANCE(Vector2, ZolvaEngine::Vector2, "ZolvaEngine.Vector2")

using EventCallback_O2 = EventCallback2;
using EventCallback_O3 = EventCallback3;
using EventCallback_O4 = EventCallback4;
// The number of object parameters in each signature must match what the branch for the same N in
// ListenerCallN_Invoke passes.
KAVRIN_DELEGATE(ZolvaEngine_Events_EventCallback_O2, EventCallback2, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Events.EventCallback`2<object, object>", void(kavrin::Object*, kavrin::Object*))
KAVRIN_DELEGATE(ZolvaEngine_Events_EventCallback_O3, EventCallback3, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Events.EventCallback`3<object, object, object>",
                void(kavrin::Object*, kavrin::Object*, kavrin::Object*))
KAVRIN_DELEGATE(ZolvaEngine_Events_EventCallback_O4, EventCallback4, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Events.EventCallback`4<object, object, object, object>",
                void(kavrin::Object*, kavrin::Object*, kavrin::Object*, kavrin::Object*))

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_ListenerCall_2, kCoreModuleAssembly,
                        "internal class ZolvaEngine.Events.ListenerCall<T1, T2> : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD_AT("private ZolvaEngine.Events.EventCallback<T1, T2> m_Delegate", 16)
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_ListenerCall_3, kCoreModuleAssembly,
                        "internal class ZolvaEngine.Events.ListenerCall<T1, T2, T3> : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD_AT("private ZolvaEngine.Events.EventCallback<T1, T2, T3> m_Delegate", 16)
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_ListenerCall_4, kCoreModuleAssembly,
                        "internal class ZolvaEngine.Events.ListenerCall<T1, T2, T3, T4> : ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_FIELD_AT("private ZolvaEngine.Events.EventCallback<T1, T2, T3, T4> m_Delegate", 16)
KAVRIN_END_CLASS()

using ListenerCall_O2 = ListenerCallN<2>;
using ListenerCall_O3 = ListenerCallN<3>;
using ListenerCall_O4 = ListenerCallN<4>;
// The type of m_Delegate is spelled out as System.Delegate because the C++ field is an untyped
// corlib Delegate pointer, not one of the EventCallback types.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCall_O2, ListenerCall_O2, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Events.ListenerCall`2<object, object>")
    KAVRIN_FIELD(m_Delegate, "private System.Delegate")
    KAVRIN_METHOD(ListenerCallN_ctor<2>, "public .ctor(target, method)")
    KAVRIN_METHOD(ListenerCallN_Invoke<2>, "public override Invoke(args)")
    KAVRIN_METHOD(ListenerCallN_Matches<2>, "public override Matches(targetObj, method)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCall_O3, ListenerCall_O3, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Events.ListenerCall`3<object, object, object>")
    KAVRIN_FIELD(m_Delegate, "private System.Delegate")
    KAVRIN_METHOD(ListenerCallN_ctor<3>, "public .ctor(target, method)")
    KAVRIN_METHOD(ListenerCallN_Invoke<3>, "public override Invoke(args)")
    KAVRIN_METHOD(ListenerCallN_Matches<3>, "public override Matches(targetObj, method)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCall_O4, ListenerCall_O4, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Events.ListenerCall`4<object, object, object, object>")
    KAVRIN_FIELD(m_Delegate, "private System.Delegate")
    KAVRIN_METHOD(ListenerCallN_ctor<4>, "public .ctor(target, method)")
    KAVRIN_METHOD(ListenerCallN_Invoke<4>, "public override Invoke(args)")
    KAVRIN_METHOD(ListenerCallN_Matches<4>, "public override Matches(targetObj, method)")
KAVRIN_END_CLASS()

namespace ZolvaEngine
{
namespace Events
{
// The Instance types are full specializations, so their members are defined without a template
// prefix; those of InstanceN specialize members of a primary template and need it.
kavrin::Class* Instance<bool>::Argument() { return System_Boolean; }
kavrin::Class* Instance<int32_t>::Argument() { return System_Int32; }
kavrin::Class* Instance<float>::Argument() { return System_Single; }
kavrin::Class* Instance<kavrin::Object*>::Argument() { return System_Object; }
// This is the class of the declared parameter, used to find the typed Invoke. Checks on boxed
// elements use System_Boolean instead, through CheckedArgumentClass.
kavrin::Class* Instance<NullableBool>::Argument() { return System_Nullable_Boolean; }
kavrin::Class* Instance<Color>::Argument() { return ZolvaEngine_Color; }
kavrin::Class* Instance<Vector2>::Argument() { return ZolvaEngine_Vector2; }

template <> kavrin::Class* InstanceN<2>::Call() { return ZolvaEngine_Events_ListenerCall_O2; }
template <> kavrin::Class* InstanceN<2>::Callback() { return ZolvaEngine_Events_EventCallback_O2; }
template <> kavrin::Class* InstanceN<3>::Call() { return ZolvaEngine_Events_ListenerCall_O3; }
template <> kavrin::Class* InstanceN<3>::Callback() { return ZolvaEngine_Events_EventCallback_O3; }
template <> kavrin::Class* InstanceN<4>::Call() { return ZolvaEngine_Events_ListenerCall_O4; }
template <> kavrin::Class* InstanceN<4>::Callback() { return ZolvaEngine_Events_EventCallback_O4; }

// The template bodies are in this source file, so code elsewhere can link only to what is
// instantiated explicitly. A type left out shows up as an unresolved symbol.
#define ZOLVA_INSTANTIATE(CppT)                                                                                     \
    template kavrin::Class* ListenerCallClass<CppT>();                                                              \
    template kavrin::Class* EventCallbackClass<CppT>();                                                              \
    template ListenerCall1<CppT>* ListenerCall1_New<CppT>(kavrin::Object*, intptr_t);                               \
    template ListenerCall1<CppT>* ListenerCall1_NewFor<CppT>(EventCallback1<CppT>*);                                \
    template void ListenerCall1_InvokeValue<CppT>(ListenerCall1<CppT>*, CppT);                                      \
    template BoundArgumentCall<CppT>* BoundArgumentCall_New<CppT>(kavrin::Object*, intptr_t, CppT);
// These are the four types with a bound-argument class; the unbound macro below covers the rest.
ZOLVA_INSTANTIATE(bool)
ZOLVA_INSTANTIATE(int32_t)
ZOLVA_INSTANTIATE(float)
ZOLVA_INSTANTIATE(kavrin::Object*)
#define ZOLVA_INSTANTIATE_UNBOUND(CppT)                                                                             \
    template kavrin::Class* ListenerCallClass<CppT>();                                                              \
    template kavrin::Class* EventCallbackClass<CppT>();                                                              \
    template ListenerCall1<CppT>* ListenerCall1_New<CppT>(kavrin::Object*, intptr_t);                               \
    template ListenerCall1<CppT>* ListenerCall1_NewFor<CppT>(EventCallback1<CppT>*);                                \
    template void ListenerCall1_InvokeValue<CppT>(ListenerCall1<CppT>*, CppT);
ZOLVA_INSTANTIATE_UNBOUND(NullableBool)
ZOLVA_INSTANTIATE_UNBOUND(Color)
ZOLVA_INSTANTIATE_UNBOUND(Vector2)
template ListenerCallN<2>* ListenerCallN_New<2>(kavrin::Object*, intptr_t);
template ListenerCallN<3>* ListenerCallN_New<3>(kavrin::Object*, intptr_t);
// A further argument count needs its own InstanceN specializations, delegate and class
// registrations, and a new branch in ListenerCallN_Invoke, whose final branch would otherwise pass
// four elements.
template ListenerCallN<4>* ListenerCallN_New<4>(kavrin::Object*, intptr_t);
}
}
