// Managed exceptions: creation by class and name, raising into script code, and the C++ exception
// that carries them.

#include "Platform/Kavrin/KavrinInternal.h"

#include <cstring>

namespace kavrin
{
namespace
{
// Builds managed exception objects and throws them through native code inside the C++ type
// ManagedException. The raise functions for particular errors build their object through
// NewException, which fills in the message field itself, and all of them end in
// kavrin_raise_exception, which adds a missing stack trace and throws. Callers who bring their own
// class go through its string constructor instead. While a ManagedException exists, its object is
// held by a small collector-allocated cell, one per copy, which the destructor frees.
Object** NewCell(Object* exception)
{
    // The collector must know this thread before it allocates, so a thread that is not attached
    // gets attached here.
    EnsureThreadAttached();
    Object** cell;
    {
        CollectorEntry entry;
        // The collector does not scan the memory where C++ keeps a thrown object. An uncollectable
        // block is scanned as a root, so the managed object stays alive until GC_FREE.
        cell = static_cast<Object**>(GC_MALLOC_UNCOLLECTABLE(sizeof(Object*)));
    }
    // The cell is null when memory runs out; the assignment operator and the destructor both test
    // for that.
    if (cell)
        *cell = exception;
    return cell;
}

// Guards the casts to ExceptionObject. Gives false for null, and for every object while
// g_corlib.exception is not set.
bool IsException(Object* object)
{
    return object && g_corlib.exception && kavrin_class_has_parent(object->klass, g_corlib.exception);
}

Method* StringConstructor(Class* klass)
{
    // Looks only at the class's own methods. The size test must come before params[0] is read, and
    // a constructor taking a string plus anything else does not match.
    for (Method* method : klass->methods)
        if (method->name == ".ctor" && method->params.size() == 1 && method->invoker &&
            method->params[0].type == &g_corlib.string->byvalType)
            return method;
    return nullptr;
}
}

ManagedException::ManagedException(Object* exception) : m_Cell(NewCell(exception)) {}

// A copy gets a cell of its own, since sharing one would free it twice.
ManagedException::ManagedException(const ManagedException& other) : m_Cell(NewCell(other.exception())) {}

ManagedException& ManagedException::operator=(const ManagedException& other)
{
    if (this != &other)
    {
        Object* exception = other.exception();
        // An existing cell is overwritten in place, which needs no allocation and drops the hold
        // on the previous exception.
        if (m_Cell)
            *m_Cell = exception;
        else
            m_Cell = NewCell(exception);
    }
    return *this;
}

ManagedException::~ManagedException()
{
    if (m_Cell)
    {
        CollectorEntry entry;
        GC_FREE(m_Cell);
    }
}

// Stores the message straight into the field without invoking a string constructor. A null class
// becomes the base exception class, and a null message leaves the field as it was created.
Object* NewException(Class* klass, const char* message)
{
    if (!klass)
        klass = g_corlib.exception;
    Object* object = kavrin_object_new(klass);
    if (IsException(object) && message)
        reinterpret_cast<ExceptionObject*>(object)->_message = kavrin_string_new(message);
    return object;
}

void RaiseNew(Class* klass, const char* message)
{
    kavrin_raise_exception(NewException(klass, message));
}
}

using namespace kavrin;

Object* kavrin_exception_from_class_msg(Class* klass, const char* message)
{
    // A bad class still yields an exception, of the base class. With message "bad" and class
    // Game.Foo its text is "bad (Game.Foo is not an exception class)".
    if (!klass || !g_corlib.exception || !kavrin_class_has_parent(klass, g_corlib.exception))
    {
        std::string text = std::string(message ? message : "") + " (" +
                           (klass ? klass->fullName + " is not an exception class" : "no exception class") + ")";
        Log(kLogError, "kavrin_exception_from_class_msg: %s", text.c_str());
        return NewException(g_corlib.exception, text.c_str());
    }
    Object* object = kavrin_object_new(klass);
    String* text = message ? kavrin_string_new(message) : nullptr;
    Method* constructor = StringConstructor(klass);
    if (constructor)
    {
        void* args[1] = {text};
        // Receives whatever the constructor throws, so that a failing constructor is logged and
        // the object is still returned.
        Object* thrown = nullptr;
        kavrin_runtime_invoke(constructor, object, args, &thrown);
        if (thrown)
            Log(kLogError, "the constructor of %s threw while building an exception", klass->fullName.c_str());
    }
    ExceptionObject* exception = reinterpret_cast<ExceptionObject*>(object);
    // Covers a class without a string constructor and a constructor that threw early or ignored
    // its argument. A message the constructor did set is kept.
    if (!exception->_message && text)
        exception->_message = text;
    return object;
}

Object* kavrin_exception_from_name_msg(Image* image, const char* nameSpace, const char* name, const char* message)
{
    Class* klass = kavrin_class_from_name(image, nameSpace, name);
    if (!klass)
    {
        // For example, message "x", namespace "Game", name "Oops" and image file "a.dll" give "x
        // (exception class Game.Oops not found in a.dll)".
        std::string text = std::string(message ? message : "") + " (exception class " +
                           (nameSpace && *nameSpace ? std::string(nameSpace) + "." : std::string()) +
                           (name ? name : "(null)") + " not found in " +
                           (image ? image->fileName : std::string("(no image)")) + ")";
        Log(kLogError, "kavrin_exception_from_name_msg: %s", text.c_str());
        return NewException(g_corlib.exception, text.c_str());
    }
    return kavrin_exception_from_class_msg(klass, message);
}

Object* kavrin_get_exception_argument_null(const char* paramName)
{
    Object* object = NewException(g_corlib.argumentNullException, nullptr);
    if (paramName)
        reinterpret_cast<ArgumentExceptionObject*>(object)->_paramName = kavrin_string_new(paramName);
    return object;
}

String* kavrin_exception_get_message(Object* exception)
{
    return IsException(exception) ? reinterpret_cast<ExceptionObject*>(exception)->_message : nullptr;
}

String* kavrin_exception_get_stack_trace(Object* exception)
{
    return IsException(exception) ? reinterpret_cast<ExceptionObject*>(exception)->_stackTraceString : nullptr;
}

String* kavrin_exception_get_param_name(Object* exception)
{
    // Stricter than IsException, because _paramName exists only in the layout of argument
    // exceptions; other exceptions give null.
    if (!exception || !g_corlib.argumentException ||
        !kavrin_class_has_parent(exception->klass, g_corlib.argumentException))
        return nullptr;
    return reinterpret_cast<ArgumentExceptionObject*>(exception)->_paramName;
}

Object* kavrin_exception_get_inner(Object* exception)
{
    return IsException(exception) ? reinterpret_cast<Object*>(reinterpret_cast<ExceptionObject*>(exception)->_innerException)
                                  : nullptr;
}

Object* kavrin_exception_unwrap_invocation(Object* exception)
{
    // Each wrapper owns its inner exception, so the chain ends.
    Object* e = exception;
    // Compares the exact class, so a subclass of the wrapper is not opened. A wrapper around a
    // wrapper around E gives E.
    while (e != nullptr && g_corlib.targetInvocationException != nullptr && e->klass == g_corlib.targetInvocationException)
    {
        Object* inner = kavrin_exception_get_inner(e);
        // A wrapper with nothing inside is returned itself, so only a null argument gives null.
        if (inner == nullptr)
            break;
        e = inner;
    }
    return e;
}

void kavrin_raise_exception(Object* exception)
{
    if (!exception)
        exception = NewException(g_corlib.nullReferenceException,
                                 "Object reference not set to an instance of an object.");
    // An object that is not an exception has no trace field to fill, but is still thrown.
    if (IsException(exception))
    {
        ExceptionObject* record = reinterpret_cast<ExceptionObject*>(exception);
        // An exception raised again keeps the trace of its first raise.
        if (!record->_stackTraceString)
        {
            std::string trace = StackTraceText();
            if (!trace.empty())
            {
                try
                {
                    record->_stackTraceString = kavrin_string_new(trace.c_str());
                }
                catch (const ManagedException&)
                {
                    // No memory for the trace: raise the exception without one.
                }
            }
        }
    }
    throw ManagedException(exception);
}

void kavrin_raise_null_reference()
{
    RaiseNew(g_corlib.nullReferenceException, "Object reference not set to an instance of an object.");
}

void kavrin_raise_argument_null(const char* paramName)
{
    kavrin_raise_exception(kavrin_get_exception_argument_null(paramName));
}

void kavrin_raise_argument(const char* message, const char* paramName)
{
    Object* object = NewException(g_corlib.argumentException, message);
    if (paramName)
        reinterpret_cast<ArgumentExceptionObject*>(object)->_paramName = kavrin_string_new(paramName);
    kavrin_raise_exception(object);
}

void kavrin_raise_argument_out_of_range(const char* paramName)
{
    Object* object =
        NewException(g_corlib.argumentOutOfRangeException, "Specified argument was out of the range of valid values.");
    if (paramName)
        reinterpret_cast<ArgumentExceptionObject*>(object)->_paramName = kavrin_string_new(paramName);
    kavrin_raise_exception(object);
}

void kavrin_raise_invalid_operation(const char* message)
{
    RaiseNew(g_corlib.invalidOperationException, message);
}

// Either class may be null and is then printed as 'null', as in "Unable to cast object of type
// 'null' to type 'Game.Enemy'."
void kavrin_raise_invalid_cast(Class* from, Class* to)
{
    std::string message = "Unable to cast object of type '" + (from ? from->fullName : std::string("null")) +
                          "' to type '" + (to ? to->fullName : std::string("null")) + "'.";
    RaiseNew(g_corlib.invalidCastException, message.c_str());
}

void kavrin_raise_index_out_of_range()
{
    RaiseNew(g_corlib.indexOutOfRangeException, "Index was outside the bounds of the array.");
}

void kavrin_raise_missing_method(const char* text)
{
    RaiseNew(g_corlib.missingMethodException, text);
}
