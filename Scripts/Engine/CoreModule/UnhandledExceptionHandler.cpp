// ZolvaEngine.UnhandledExceptionHandler: an exception no script code handled is logged with its
// whole inner chain, then handed to the native crash path. Ending the process is the native
// side's, through its replaceable exit (tests install their own).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"

// Carries an exception that nothing caught to the log and then to native code. Registration builds
// a handler delegate and joins it to the subscriber list, both held in the class statics. Raising
// invokes that list with the exception, and the handler logs the chain before passing type name,
// message and stack text on. Registration has to come first: while the list is null, a raise does
// nothing.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UnhandledExceptionHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UnhandledExceptionHandler_Catcher);

namespace ZolvaEngine
{
// (sender, the unhandled exception object)
struct UnhandledExceptionCatcher { kavrin::corlib::Delegate base; };

namespace
{
using kavrin::String;

KAVRIN_EXTERN(NativeUnhandledExceptionHandler,
              "ZolvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)",
              void(String*, String*, String*));

struct UnhandledExceptionHandlerStatics
{
    // The handler delegate, created by the first registration.
    UnhandledExceptionCatcher* s_Catcher;
    // The subscribers of the runtime's unhandled-exception event (the runtime keeps none itself).
    UnhandledExceptionCatcher* s_Subscribers;
};
UnhandledExceptionHandlerStatics* CatcherStatics()
{
    return kavrin::ClassStatics<UnhandledExceptionHandlerStatics>(ZolvaEngine_UnhandledExceptionHandler);
}

void UnhandledExceptionHandler_LogExceptionChain(String*, kavrin::corlib::Exception* exception)
{
    // Runs from the outermost exception inwards: if A wraps B, A is logged first, then B, and the
    // null inner exception of B ends the loop. A null argument logs nothing.
    for (; exception != nullptr; exception = exception->_innerException)
        Debug_LogException(exception);
}

void UnhandledExceptionHandler_OnUnhandledException(kavrin::Object*, kavrin::Object* args)
{
    // The null test has to precede the class lookup. An object that is not an exception is treated
    // just like null, because the fields read below exist only on exceptions.
    kavrin::Object* thrown = args != nullptr && kavrin_class_has_parent(kavrin_object_get_class(args), System_Exception) ? args : nullptr;
    if (thrown == nullptr)
    {
        // Native code is still told that something went unhandled, with three nulls in place of
        // the details.
        NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(thrown);
    // Logging comes before the native call because that call may end the process, and a log
    // written after it could be lost.
    UnhandledExceptionHandler_LogExceptionChain(nullptr, exception);
    // The name is taken from the object's own class, so a derived exception is reported under its
    // own type. Message and stack come from the outermost exception alone; the inner ones appear
    // only in the log.
    NativeUnhandledExceptionHandler(kavrin_string_new(kavrin_class_get_name(kavrin_object_get_class(thrown))), exception->_message,
                                    exception->_stackTraceString);
}

void UnhandledExceptionHandler_RegisterUECatcher()
{
    UnhandledExceptionHandlerStatics* statics = CatcherStatics();
    // This check guards only the creation of the delegate; the combine below it runs on each call.
    if (statics->s_Catcher == nullptr)
    {
        // Finds the handler by its registered name and its count of two parameters, so a change to
        // either in the registration below must be repeated here.
        kavrin::Method* handler = kavrin_class_get_method_from_name(ZolvaEngine_UnhandledExceptionHandler, "OnUnhandledException", 2);
        // The target is null because the handler is a static method.
        statics->s_Catcher = reinterpret_cast<UnhandledExceptionCatcher*>(
            kavrin_delegate_new(ZolvaEngine_UnhandledExceptionHandler_Catcher, nullptr, handler));
    }
    // The joined list comes back as the return value, so it must be stored for the new handler to
    // be seen by a raise.
    statics->s_Subscribers = reinterpret_cast<UnhandledExceptionCatcher*>(kavrin_delegate_combine(
        reinterpret_cast<kavrin::Object*>(statics->s_Subscribers), reinterpret_cast<kavrin::Object*>(statics->s_Catcher)));
}

// Raises the unhandled-exception event: what the runtime's last-chance path calls with an
// exception nothing caught.
void UnhandledExceptionHandler_RaiseUnhandledException(kavrin::Object* exception)
{
    // With no subscribers the exception is dropped here without being logged. The sender is passed
    // as null, which the handler never looks at.
    if (UnhandledExceptionCatcher* subscribers = CatcherStatics()->s_Subscribers)
        kavrin::InvokeDelegate<void>(&subscribers->base, static_cast<kavrin::Object*>(nullptr), exception);
}
}
}

using namespace ZolvaEngine;

// This signature, the handler's parameters and the arguments given to InvokeDelegate must stay in
// step: two object pointers and no result.
KAVRIN_DELEGATE(ZolvaEngine_UnhandledExceptionHandler_Catcher, UnhandledExceptionCatcher, kCoreModuleAssembly,
                "internal sealed class ZolvaEngine.UnhandledExceptionHandler/Catcher", void(kavrin::Object*, kavrin::Object*))

KAVRIN_BEGIN_CLASS(ZolvaEngine_UnhandledExceptionHandler, kavrin::Object, kCoreModuleAssembly,
                   "internal static class ZolvaEngine.UnhandledExceptionHandler")
    KAVRIN_STATICS(UnhandledExceptionHandlerStatics)
    KAVRIN_STATIC_FIELD(s_Catcher, "private static")
    KAVRIN_STATIC_FIELD(s_Subscribers, "private static")
    KAVRIN_METHOD(UnhandledExceptionHandler_RegisterUECatcher, "private static RegisterUECatcher()")
    KAVRIN_METHOD(UnhandledExceptionHandler_OnUnhandledException, "private static OnUnhandledException(sender, args)")
    KAVRIN_METHOD(UnhandledExceptionHandler_LogExceptionChain, "private static LogExceptionChain(title, exception)")
    KAVRIN_METHOD(NativeUnhandledExceptionHandler, "private static NativeUnhandledExceptionHandler(managedExceptionType, managedExceptionMessage, managedExceptionStack)")
    KAVRIN_METHOD(UnhandledExceptionHandler_RaiseUnhandledException, "internal static RaiseUnhandledException(exception)")
KAVRIN_END_CLASS()
