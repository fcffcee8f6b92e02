#pragma once

// Script exceptions that binding functions raise to report misuse to the calling script code: a
// null self object or argument, an argument out of range, an operation not allowed now. The
// Create family returns the exception object, so a binding can release its own resources and
// then raise it with ScriptingRaiseException; the Raise family throws at once and never returns.
// Messages are printf-style and cut to fit a 5120-byte buffer (5119 bytes of text).

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdarg>

enum { kScriptingExceptionMessageBufferSize = 5120 };

// The hidden self argument of instance bindings, named when it is null or its object is gone.
#define SCRIPTING_SELF_PARAMETER_NAME "_zolva_self"

// System.ArgumentNullException with the parameter name and no message.
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// With an empty message.
ScriptingExceptionPtr CreateNullReferenceException();
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ZolvaEngine.ZolvaException from the assembly "ZolvaEngine.CoreModule.dll".
ScriptingExceptionPtr CreateZolvaException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same function under the name the transform bindings use.
inline constexpr auto& CreateScriptException = CreateZolvaException;

[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// With an empty message.
[[noreturn]] void RaiseNullReferenceException();
[[noreturn]] void RaiseZolvaException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An exception of the named class of namespace "System".
[[noreturn]] void RaiseSystemException(const char* className, const char* format, va_list arguments);
