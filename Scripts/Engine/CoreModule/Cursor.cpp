// ZolvaEngine.Cursor: the pointer's lock state, as the platform reports it.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <cstdint>

namespace ZolvaEngine
{
// The enum is fixed to int32_t because the extern below returns it by value from native code, so
// the numbers are part of that contract: a native result of 2 arrives as Confined.
enum class CursorLockMode : int32_t
{
    None = 0,
    Locked = 1,
    Confined = 2,
};

struct Cursor
{
    kavrin::Object header;
};

namespace
{
// Bound by this signature string and registered below directly as the class's method, so a read
// goes straight to native code.
KAVRIN_EXTERN(Cursor_get_lockState, "ZolvaEngine.Cursor::get_lockState()", CursorLockMode());
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_CursorLockMode, CursorLockMode, kCoreModuleAssembly, "public enum ZolvaEngine.CursorLockMode")
    KAVRIN_ENUM_VALUE(None, CursorLockMode::None)
    KAVRIN_ENUM_VALUE(Locked, CursorLockMode::Locked)
    KAVRIN_ENUM_VALUE(Confined, CursorLockMode::Confined)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Cursor, Cursor, kCoreModuleAssembly, "public class ZolvaEngine.Cursor")
    KAVRIN_METHOD(Cursor_get_lockState, "public static get_lockState()")
KAVRIN_END_CLASS()
