/*
 * Moves text between scripts and the general pasteboard: the two natives bound at the end convert
 * script strings to and from core::string and go through the plain getter and setter, which talk
 * to UIPasteboard.
 */
#include "PlatformDependent/iPhonePlayer/SystemCopyBuffer.h"
#include "Platform/UIKit/Pasteboard.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

core::string GetSystemCopyBuffer()
{
    const std::string text = uikit::UIPasteboard::generalPasteboard().string();
    // Built from pointer and length, so a zero byte inside the text does not cut it short.
    return core::string(text.data(), text.size());
}

void SetSystemCopyBuffer(const core::string& text)
{
    uikit::UIPasteboard::generalPasteboard().setString(std::string(text.data(), text.size()));
}

kavrin::String* GUIUtility_get_systemCopyBuffer_Native()
{
    const core::string text = GetSystemCopyBuffer();
    return reinterpret_cast<kavrin::String*>(ScriptingStringNewWithLength(text.c_str(), text.size()));
}

void GUIUtility_set_systemCopyBuffer_Native(kavrin::String* value)
{
    // Null is turned into empty text here, before any string conversion is tried.
    SetSystemCopyBuffer(value ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(value)) : core::string());
}

namespace
{
ScriptingBindingNative s_GUIUtilityGetSystemCopyBuffer("ZolvaEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer_Native);
ScriptingBindingNative s_GUIUtilitySetSystemCopyBuffer("ZolvaEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer_Native);
}
