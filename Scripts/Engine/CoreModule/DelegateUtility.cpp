// ZolvaEngine.DelegateUtility: delegates made from reflected methods (the runtime's method
// handles), as the event system and the widget library create them, and a delegate's method.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
using TypeObject = kavrin::corlib::TypeObject;

kavrin::Class* DelegateClassOf(TypeObject* delegateType)
{
    if (delegateType == nullptr)
        kavrin_raise_argument_null("type");
    return kavrin_class_from_system_type(&delegateType->header);
}

// A method that does not fit the delegate type raises ArgumentException (the runtime's check).
kavrin::Object* DelegateUtility_CreateDelegateBound(intptr_t method, TypeObject* delegateType, kavrin::Object* target)
{
    if (method == 0)
        kavrin_raise_argument_null("method");
    return kavrin_delegate_new(DelegateClassOf(delegateType), target, reinterpret_cast<kavrin::Method*>(method));
}

kavrin::Object* DelegateUtility_CreateDelegate(TypeObject* delegateType, intptr_t method)
{
    return DelegateUtility_CreateDelegateBound(method, delegateType, nullptr);
}

intptr_t DelegateUtility_GetMethodInfo(kavrin::corlib::Delegate* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<intptr_t>(self->method);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_DelegateUtility, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.DelegateUtility")
    KAVRIN_METHOD(DelegateUtility_CreateDelegateBound, "public static CreateDelegate(method, type, target)")
    KAVRIN_METHOD(DelegateUtility_CreateDelegate, "public static CreateDelegate(type, method)")
    KAVRIN_METHOD(DelegateUtility_GetMethodInfo, "public static GetMethodInfo(self)")
KAVRIN_END_CLASS()
