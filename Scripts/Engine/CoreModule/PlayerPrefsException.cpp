// ZolvaEngine.PlayerPrefsException: raised when the preference store refuses a write.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_PlayerPrefsException);

namespace ZolvaEngine
{
struct PlayerPrefsException { kavrin::corlib::Exception base; };

namespace
{
// The base exception type's own result code: this type adds nothing to it.
constexpr int32_t kBaseExceptionHResult = static_cast<int32_t>(0x80131500u);

void PlayerPrefsException_ctor(PlayerPrefsException* self, kavrin::String* error)
{
    self->base._message = error;
    self->base._HResult = kBaseExceptionHResult;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_PlayerPrefsException, PlayerPrefsException, kCoreModuleAssembly,
                   "public class ZolvaEngine.PlayerPrefsException : System.Exception")
    KAVRIN_METHOD(PlayerPrefsException_ctor, "public .ctor(error)")
KAVRIN_END_CLASS()
