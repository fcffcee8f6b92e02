// The invoke entry (the boundary where managed exceptions stop), its converting form, virtual and
// interface dispatch, default constructors and the per-thread script call stack.

#include "Platform/Kavrin/KavrinInternal.h"

#include <cstring>
#include <cxxabi.h>
#include <new>

namespace kavrin
{
namespace
{
// Sizes the argument array in kavrin_runtime_invoke_convert_args; a method declaring more
// parameters is refused with ArgumentException before the array is filled.
constexpr int kMaxConvertedParams = 32;



// An exception object for a C++ exception that reached the boundary; never throws.
Object* ExceptionForNative(const char* message)
{
    // Building the exception object can itself raise a managed exception. That one is returned in
    // its place, so the catch blocks of the invoke entry still have an object to hand to their
    // caller.
    try
    {
        return NewException(g_corlib.exception, message);
    }
    catch (const ManagedException& e)
    {
        return e.exception();
    }
}

std::string MethodText(const Method* method)
{
    std::string text = method->klass->fullName + ":" + method->name + "(";
    for (size_t i = 0; i < method->params.size(); ++i)
    {
        if (i)
            text += ',';
        text += TypeName(method->params[i].type);
    }
    return text + ")";
}

// An enum and its underlying integer may stand in for each other in either direction, so a boxed
// System.Int32 fits an enum parameter based on it. Two different enums do not match, even over the
// same integer type.
bool ValueCompatible(Class* actual, Class* wanted)
{
    if (actual == wanted)
        return true;
    if (wanted->Is(kClassEnum) && wanted->enumBaseType && wanted->enumBaseType->klass == actual)
        return true;
    if (actual->Is(kClassEnum) && actual->enumBaseType && actual->enumBaseType->klass == wanted)
        return true;
    return false;
}

[[noreturn]] void RaiseConversion(Object* argument, Type* type)
{
    std::string message = "Object of type '" + argument->klass->fullName + "' cannot be converted to type '" +
                          TypeName(type) + "'.";
    RaiseNew(g_corlib.argumentException, message.c_str());
}
}

CallFrame::CallFrame(const Method* method)
{
    kavrin_frame_push(method, false);
}

CallFrame::~CallFrame()
{
    kavrin_frame_pop();
}

// Calls visit(method) for each frame of the calling thread's script stack, innermost first.
template <class Visit>
void WalkFrames(Visit visit)
{
    // Frames are a method (entered through the invoke entry or a typed call) or the C++ function of
    // a script method that marked its own frame, mapped to its method here.
    const ShadowStack& stack = kavrin_t_shadowStack;
    // If depth is above kMaxShadowFrames it is clamped before it is used as an index. The frames
    // beyond the limit, which are the innermost ones, are then left out of the walk.
    int top = stack.depth < kMaxShadowFrames ? stack.depth : kMaxShadowFrames;
    for (int i = top - 1; i >= 0; --i)
    {
        const ShadowStack::Entry& entry = stack.frames[i];
        if (!entry.isFunction)
        {
            visit(static_cast<const Method*>(entry.key));
            continue;
        }
        const Method* method = MethodOfFunction(entry.key);
        // A method entered through a typed call or the invoke entry that marks its own frame too is
        // one frame.
        if (!method || (i > 0 && !stack.frames[i - 1].isFunction && stack.frames[i - 1].key == method))
            continue;
        visit(method);
    }
}

std::string StackTraceText()
{
    std::string text;
    WalkFrames([&](const Method* method) { text += MethodText(method) + "\n"; });
    return text;
}
}

__thread kavrin::ShadowStack kavrin_t_shadowStack;

using namespace kavrin;

Method* kavrin_object_get_virtual_method(Object* object, Method* method)
{
    if (!object || !method)
        return method;
    Class* klass = object->klass;
    if (method->klass->Is(kClassInterface))
    {
        // Interface methods are not found through the vtable; the pair list built at link time is
        // searched instead. The result can be null, either because the class does not implement
        // the interface or because an abstract class left the method without an implementation.
        for (const auto& entry : klass->interfaceImpls)
            if (entry.first == method)
                return entry.second;
        return nullptr;
    }
    if (!method->IsVirtual() || (method->flags & kMethodAttrFinal) || method->slot < 0)
        return method;
    // A slot number means something only in the vtables of classes derived from the method's own
    // class. For an unrelated object the same index would pick some other method, so null is
    // returned.
    if (!kavrin_class_has_parent(klass, method->klass))
        return nullptr;
    if (static_cast<size_t>(method->slot) < klass->vtable.size())
        return klass->vtable[static_cast<size_t>(method->slot)];
    return method;
}

Object* kavrin_runtime_invoke(Method* method, void* target, void** params, Object** exception)
{
    if (exception)
        *exception = nullptr;
    if (!method)
    {
        Log(kLogError, "kavrin_runtime_invoke: null method");
        return nullptr;
    }
    try
    {
        Method* callee = method;
        if (!callee->IsStatic())
        {
            if (!target)
                RaiseNew(g_corlib.nullReferenceException, "Object reference not set to an instance of an object.");
            // A method with an invoker of its own runs exactly as given, with no virtual dispatch;
            // a caller that wants the override has to resolve it first. Only a method without one
            // is looked up on the target. Value types are left out because their target is the
            // bare data, which has no object header to read a class from.
            if (!callee->invoker && !callee->klass->Is(kClassValueType))
                callee = kavrin_object_get_virtual_method(static_cast<Object*>(target), callee);
        }
        else
            kavrin_runtime_class_init(callee->klass);
        if (!callee || !callee->invoker)
        {
            if (method->isGenericDefinition)
                RaiseNew(g_corlib.invalidOperationException,
                         ("Cannot invoke the open generic method " + MethodText(method) + ".").c_str());
            kavrin_raise_missing_method(MethodText(method).c_str());
        }
        // Pushed only after the checks have passed. Its destructor runs before the catch blocks
        // below are entered, so the script stack is back to the caller's depth when they build an
        // exception.
        CallFrame frame(callee);
        return callee->invoker(callee, target, params);
    }
    catch (const ManagedException& e)
    {
        if (!exception)
            throw;
        *exception = e.exception();
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so this handler has to stand before the
        // general one to keep its own message.
        if (!exception)
            throw;
        *exception = ExceptionForNative("Native code ran out of memory.");
    }
    catch (const abi::__forced_unwind&)
    {
        // Thread cancellation unwinds with this exception and must be allowed to go on, whatever
        // the caller passed. Without this handler the catch-all below could swallow it, which ends
        // the process.
        throw;
    }
    catch (const std::exception& e)
    {
        if (!exception)
            throw;
        std::string message = std::string("Native code threw a C++ exception: ") + e.what();
        *exception = ExceptionForNative(message.c_str());
    }
    catch (...)
    {
        if (!exception)
            throw;
        *exception = ExceptionForNative("Native code threw an unknown C++ exception.");
    }
    return nullptr;
}

Object* kavrin_runtime_invoke_convert_args(Method* method, void* target, Object** params, int paramCount,
                                           Object** exception)
{
    if (exception)
        *exception = nullptr;
    if (!method)
    {
        Log(kLogError, "kavrin_runtime_invoke_convert_args: null method");
        return nullptr;
    }
    void* args[kMaxConvertedParams];
    try
    {
        if (paramCount != static_cast<int>(method->params.size()))
            RaiseNew(g_corlib.argumentException, "Parameter count mismatch.");
        if (paramCount > kMaxConvertedParams)
            RaiseNew(g_corlib.argumentException, "Too many parameters.");
        for (int i = 0; i < paramCount; ++i)
        {
            Type* type = method->params[static_cast<size_t>(i)].type;
            Class* klass = type->klass;
            Object* argument = params ? params[i] : nullptr;
            if (!klass)
                RaiseNew(g_corlib.invalidOperationException, "Cannot convert an argument for a generic parameter.");
            bool reference = !klass->Is(kClassValueType);
            if (reference)
            {
                if (argument && !kavrin_object_isinst(argument, klass))
                    RaiseConversion(argument, type);
                // For a ref parameter of reference type the method gets the address of the
                // caller's own slot, so what it assigns is seen in params afterwards.
                args[i] = type->byref ? static_cast<void*>(&params[i]) : static_cast<void*>(argument);
            }
            else
            {
                if (!argument)
                {
                    // The default value, in a box the method can write through for ref parameters.
                    argument = kavrin_value_box(klass, nullptr);
                    if (type->byref && params)
                        params[i] = argument;
                }
                else if (!ValueCompatible(argument->klass, klass))
                    RaiseConversion(argument, type);
                // Points into the box itself. A ref parameter therefore writes through to the box
                // held in params, without copying back.
                args[i] = ObjectData(argument);
            }
        }
    }
    catch (const ManagedException& e)
    {
        if (!exception)
            throw;
        *exception = e.exception();
        return nullptr;
    }
    return kavrin_runtime_invoke(method, target, args, exception);
}

void kavrin_runtime_object_init_exception(Object* object, Object** exception)
{
    if (exception)
        *exception = nullptr;
    if (!object)
        return;
    // Goes from the object's class towards the root and stops at the first parameterless
    // constructor with an invoker. If the class has none, a base's runs; if no class in the chain
    // has one, nothing happens.
    for (Class* klass = object->klass; klass; klass = klass->parent)
        for (Method* method : klass->methods)
            if (method->name == ".ctor" && method->params.empty() && method->invoker)
            {
                void* target = klass->Is(kClassValueType) ? ObjectData(object) : object;
                kavrin_runtime_invoke(method, target, nullptr, exception);
                return;
            }
}

int kavrin_stack_frames(kavrin::Method** frames, int capacity)
{
    int count = 0;
    WalkFrames([&](const Method* method) {
        if (count < capacity && frames != nullptr)
            frames[count] = const_cast<Method*>(method);
        // Counts past the capacity too, and the return value is cut back to it: with 5 frames and
        // room for 3, the 3 innermost are stored and 3 is returned.
        ++count;
    });
    return count < capacity ? count : capacity;
}

char* kavrin_stack_trace_text()
{
    std::string text = StackTraceText();
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}
