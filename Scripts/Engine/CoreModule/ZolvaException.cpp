/*
 * Fills in the script-side exception object: both constructors store the same result code and
 * differ only in the message, which is either a fixed default text or the string the caller
 * passes. The registration block then exposes them to the script runtime as two .ctor overloads.
 */
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{

constexpr const char kDefaultMessage[] = "An engine error occurred.";

void ZolvaException_ctor(ZolvaException* self)
{
    self->base._message = kavrin_string_new(kDefaultMessage);
    self->base._HResult = kZolvaExceptionHResult;
}

void ZolvaException_ctor_message(ZolvaException* self, kavrin::String* message)
{
    self->base._message = message;
    self->base._HResult = kZolvaExceptionHResult;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ZolvaException, ZolvaException, kCoreModuleAssembly,
                   "[System.Serializable] public class ZolvaEngine.ZolvaException : System.Exception")
    KAVRIN_METHOD(ZolvaException_ctor, "public .ctor()")
    KAVRIN_METHOD(ZolvaException_ctor_message, "public .ctor(message)")
KAVRIN_END_CLASS()
