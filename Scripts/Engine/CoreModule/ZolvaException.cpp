#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::corlib::Exception;

constexpr const char kDefaultMessage[] = "An engine error occurred.";

void ZolvaException_ctor(Exception* self)
{
    self->_message = kavrin_string_new(kDefaultMessage);
    self->_HResult = kZolvaExceptionHResult;
}

void ZolvaException_ctor_message(Exception* self, kavrin::String* message)
{
    self->_message = message;
    self->_HResult = kZolvaExceptionHResult;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ZolvaException, kavrin::corlib::Exception, kCoreModuleAssembly,
                   "[System.Serializable] public class ZolvaEngine.ZolvaException : System.Exception")
    KAVRIN_METHOD(ZolvaException_ctor, "public .ctor()")
    KAVRIN_METHOD(ZolvaException_ctor_message, "public .ctor(string message)")
KAVRIN_END_CLASS()
