// ZolvaEngine.PlayerPrefs: the persistent key-value preferences. The store is native; the script
// side fills the defaults and turns a refused write into PlayerPrefsException.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

// Gives scripts typed reads and writes of preferences by passing each call to a native function.
// Writes go through natives that return a bool, and a false result becomes a raised
// PlayerPrefsException. Reads exist with and without a default, the shorter form calling the
// longer one with 0, 0.0f or an empty string. No value is cached here, so all state lives behind
// the natives.
KAVRIN_DECLARE_CLASS(ZolvaEngine_PlayerPrefs);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PlayerPrefsException);

namespace ZolvaEngine
{
using kavrin::String;
namespace
{
// The three TrySet natives report refusal by returning false. They are registered as private, so
// scripts reach them only through the setters that check the result.
KAVRIN_EXTERN(PlayerPrefs_TrySetInt, "ZolvaEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", bool(String*, int32_t));
KAVRIN_EXTERN(PlayerPrefs_TrySetFloat, "ZolvaEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", bool(String*, float));
// The doubled Set belongs to the bound name and appears again in the class table, so the spellings
// have to change together.
KAVRIN_EXTERN(PlayerPrefs_TrySetSetString, "ZolvaEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", bool(String*, String*));
KAVRIN_EXTERN(PlayerPrefsNative_GetIntDefault, "ZolvaEngine.PlayerPrefs::GetInt(System.String,System.Int32)", int32_t(String*, int32_t));
KAVRIN_EXTERN(PlayerPrefsNative_GetFloatDefault, "ZolvaEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float(String*, float));
KAVRIN_EXTERN(PlayerPrefsNative_GetStringDefault, "ZolvaEngine.PlayerPrefs::GetString(System.String,System.String)", String*(String*, String*));
KAVRIN_EXTERN(PlayerPrefsNative_HasKey, "ZolvaEngine.PlayerPrefs::HasKey(System.String)", bool(String*));
KAVRIN_EXTERN(PlayerPrefsNative_DeleteKey, "ZolvaEngine.PlayerPrefs::DeleteKey(System.String)", void(String*));
KAVRIN_EXTERN(PlayerPrefsNative_Save, "ZolvaEngine.PlayerPrefs::Save()", void());

constexpr const char kWriteFailed[] = "Could not store preference value";

// Returns quietly when the value was stored; otherwise it builds the exception and raises it, so a
// setter returns normally only after success.
void RaiseIfRefused(bool stored)
{
    if (stored)
        return;
    kavrin::Object* exception = kavrin_object_new(ZolvaEngine_PlayerPrefsException);
    // Selects the constructor by its parameter count of one, the message. kavrin_object_new only
    // allocates, so the constructor has to be invoked separately.
    kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_PlayerPrefsException, ".ctor", 1);
    kavrin::Object* message = reinterpret_cast<kavrin::Object*>(kavrin_string_new(kWriteFailed));
    kavrin::Object* failure = nullptr;
    kavrin_runtime_invoke_convert_args(ctor, exception, &message, 1, &failure);
    // If the constructor itself raised, its exception ended up in failure and is raised instead of
    // the half-built one.
    kavrin_raise_exception(failure ? failure : exception);
}
}

void PlayerPrefs_SetInt(String* key, int32_t value) { RaiseIfRefused(PlayerPrefs_TrySetInt(key, value)); }
void PlayerPrefs_SetFloat(String* key, float value) { RaiseIfRefused(PlayerPrefs_TrySetFloat(key, value)); }
void PlayerPrefs_SetString(String* key, String* value) { RaiseIfRefused(PlayerPrefs_TrySetSetString(key, value)); }
int32_t PlayerPrefs_GetIntDefault(String* key, int32_t defaultValue) { return PlayerPrefsNative_GetIntDefault(key, defaultValue); }
float PlayerPrefs_GetFloatDefault(String* key, float defaultValue) { return PlayerPrefsNative_GetFloatDefault(key, defaultValue); }
String* PlayerPrefs_GetStringDefault(String* key, String* defaultValue) { return PlayerPrefsNative_GetStringDefault(key, defaultValue); }
// A result of 0 can be a stored 0 or the default; HasKey tells the two apart.
int32_t PlayerPrefs_GetInt(String* key) { return PlayerPrefs_GetIntDefault(key, 0); }
float PlayerPrefs_GetFloat(String* key) { return PlayerPrefs_GetFloatDefault(key, 0.0f); }
// The empty default is created on every call, even when the key has a value.
String* PlayerPrefs_GetString(String* key) { return PlayerPrefs_GetStringDefault(key, kavrin_string_new("")); }
bool PlayerPrefs_HasKey(String* key) { return PlayerPrefsNative_HasKey(key); }
void PlayerPrefs_DeleteKey(String* key) { PlayerPrefsNative_DeleteKey(key); }
// None of the setters calls this; saving is a separate request by the script.
void PlayerPrefs_Save() { PlayerPrefsNative_Save(); }
}

using namespace ZolvaEngine;

// Overloads such as GetInt(key) and GetInt(key, defaultValue) share a script name and differ in
// parameter count, while the C++ names carry the Default suffix.
KAVRIN_BEGIN_CLASS(ZolvaEngine_PlayerPrefs, kavrin::Object, kCoreModuleAssembly, "public class ZolvaEngine.PlayerPrefs")
    KAVRIN_METHOD(PlayerPrefs_TrySetInt, "private static TrySetInt(key, value)")
    KAVRIN_METHOD(PlayerPrefs_TrySetFloat, "private static TrySetFloat(key, value)")
    KAVRIN_METHOD(PlayerPrefs_TrySetSetString, "private static TrySetSetString(key, value)")
    KAVRIN_METHOD(PlayerPrefs_SetInt, "public static SetInt(key, value)")
    KAVRIN_METHOD(PlayerPrefs_GetIntDefault, "public static GetInt(key, defaultValue)")
    KAVRIN_METHOD(PlayerPrefs_GetInt, "public static GetInt(key)")
    KAVRIN_METHOD(PlayerPrefs_SetFloat, "public static SetFloat(key, value)")
    KAVRIN_METHOD(PlayerPrefs_GetFloatDefault, "public static GetFloat(key, defaultValue)")
    KAVRIN_METHOD(PlayerPrefs_GetFloat, "public static GetFloat(key)")
    KAVRIN_METHOD(PlayerPrefs_SetString, "public static SetString(key, value)")
    KAVRIN_METHOD(PlayerPrefs_GetStringDefault, "public static GetString(key, defaultValue)")
    KAVRIN_METHOD(PlayerPrefs_GetString, "public static GetString(key)")
    KAVRIN_METHOD(PlayerPrefs_HasKey, "public static HasKey(key)")
    KAVRIN_METHOD(PlayerPrefs_DeleteKey, "public static DeleteKey(key)")
    KAVRIN_METHOD(PlayerPrefs_Save, "public static Save()")
KAVRIN_END_CLASS()
