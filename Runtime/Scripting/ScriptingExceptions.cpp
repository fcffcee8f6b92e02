/*
 * Creates managed exception objects for native code and, in the Raise functions, hands them to
 * ScriptingRaiseException. Formatted messages are first written to a fixed-size buffer on the
 * stack; the class is then looked up by name in the core library for System exceptions, or in the
 * engine's core assembly for ZolvaException. The Create functions return the exception object
 * without raising it, so a caller can store it and raise it later.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdio>
#include <cstring>

namespace
{
    const char kEngineCoreAssembly[] = "ZolvaEngine.CoreModule.dll";

    // Formatting into a stack buffer needs no heap allocation for the message. Text that does not
    // fit is cut to the buffer size minus one byte.
    struct MessageBuffer
    {
        char text[kScriptingExceptionMessageBufferSize];

        void Format(const char* format, va_list arguments)
        {
            // Gives a null format an empty message in place of uninitialised bytes.
            text[0] = 0;
            if (format != nullptr)
                std::vsnprintf(text, sizeof(text), format, arguments);
            // Keeps the text terminated even if vsnprintf reports an error, when its output cannot
            // be relied on.
            text[sizeof(text) - 1] = 0;
        }
    };

    // Creating the exception allocates; when that fails, the runtime's out-of-memory exception is
    // the one handed on.
    ScriptingExceptionPtr CreateFromImage(ScriptingImagePtr image, const char* nameSpace, const char* className,
                                          const char* message)
    {
        // A managed exception thrown while the object is being created is caught here and returned
        // as the result, so the caller gets an exception object to raise in either case.
        try
        {
            return kavrin_exception_from_name_msg(image, nameSpace, className, message);
        }
        catch (const kavrin::ManagedException& e)
        {
            return e.exception();
        }
    }

    ScriptingExceptionPtr CreateSystemException(const char* className, const char* message)
    {
        return CreateFromImage(ScriptingGetCoreLibrary(), "System", className, message);
    }

    // The image of the engine's core script assembly, as the scripting manager lists it. Without a
    // manager (or with no such entry) the runtime's registration of that assembly serves.
    ScriptingImagePtr EngineCoreImage()
    {
        // The table and each of the three function pointers used below are tested, so a partly
        // filled table leads to the fallback and not to a call through null.
        const ScriptingManagerQueries* manager = GetScriptingManagerQueries();
        if (manager != nullptr && manager->getAssemblyCount != nullptr && manager->getAssemblyName != nullptr &&
            manager->getAssemblyImage != nullptr)
        {
            const int count = manager->getAssemblyCount();
            for (int i = 0; i < count; ++i)
            {
                core::string name = manager->getAssemblyName(i);
                if (name == kEngineCoreAssembly)
                {
                    if (ScriptingImagePtr image = manager->getAssemblyImage(i))
                        return image;
                    // The name has been found but has no image, so the remaining entries are not
                    // tried and the runtime's own registration is asked.
                    break;
                }
            }
        }
        return kavrin_image_loaded(kEngineCoreAssembly);
    }

    ScriptingExceptionPtr CreateZolvaExceptionV(const char* format, va_list arguments)
    {
        MessageBuffer buffer;
        buffer.Format(format, arguments);
        return CreateFromImage(EngineCoreImage(), "ZolvaEngine", "ZolvaException", buffer.text);
    }

    // Reads the arguments but does not end them: va_start and va_end stay with the variadic
    // caller.
    ScriptingExceptionPtr CreateSystemExceptionV(const char* className, const char* format, va_list arguments)
    {
        MessageBuffer buffer;
        buffer.Format(format, arguments);
        return CreateSystemException(className, buffer.text);
    }
}

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    // This uses a different runtime call from CreateFromImage, so it needs its own handler for a
    // failure during creation.
    try
    {
        return kavrin_get_exception_argument_null(parameterName);
    }
    catch (const kavrin::ManagedException& e)
    {
        return e.exception();
    }
}

// The first argument is a format string. Text from elsewhere that may contain a percent sign has
// to be passed as an argument to "%s".
ScriptingExceptionPtr CreateArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateSystemExceptionV("ArgumentException", format, arguments);
    va_end(arguments);
    return exception;
}

ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateSystemExceptionV("NullReferenceException", format, arguments);
    va_end(arguments);
    return exception;
}

// Chosen by overload when no message is given; it goes past the formatting step.
ScriptingExceptionPtr CreateNullReferenceException()
{
    return CreateSystemException("NullReferenceException", "");
}

ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateSystemExceptionV("InvalidOperationException", format, arguments);
    va_end(arguments);
    return exception;
}

ScriptingExceptionPtr CreateZolvaException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateZolvaExceptionV(format, arguments);
    va_end(arguments);
    return exception;
}

void RaiseArgumentNullException(const char* parameterName)
{
    ScriptingRaiseException(CreateArgumentNullException(parameterName));
}

void RaiseArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The exception is built and va_end is called before the raise, because leaving the function
    // by a raise would skip any cleanup written after it.
    ScriptingExceptionPtr exception = CreateSystemExceptionV("ArgumentException", format, arguments);
    va_end(arguments);
    ScriptingRaiseException(exception);
}

void RaiseNullReferenceException()
{
    ScriptingRaiseException(CreateNullReferenceException());
}

void RaiseZolvaException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateZolvaExceptionV(format, arguments);
    va_end(arguments);
    ScriptingRaiseException(exception);
}

// For callers that already hold a va_list. The list's value is indeterminate after this use, so it
// cannot be read again without a fresh va_start or an earlier va_copy.
void RaiseSystemException(const char* className, const char* format, va_list arguments)
{
    ScriptingRaiseException(CreateSystemExceptionV(className, format, arguments));
}
