/*
 * Registers C++ functions under the names of script bindings, so that script code gets answers
 * chosen by the tests. Names, texts, formats, textures and instance lookups go through small
 * forwarding natives, which call a replaceable std::function on every use. A test assigns to the
 * reference an answer function returns, before or after installing, and the next script call uses
 * it. Those answers are shared by the whole process and nothing here restores the defaults, so a
 * replacement lasts until the next assignment.
 */
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

namespace scripttest
{
void InstallLogSink()
{
    // The initializer of a local static runs once, even with concurrent callers, so each test may
    // call this without registering again.
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_Log", &SinkInternalLog);
        kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_LogException", &SinkInternalLogException);
        return true;
    }();
    (void)installed;
}

void InstallPlatformStandIn()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Application::get_platform", &StandInPlatformNative);
        return true;
    }();
    (void)installed;
}

std::function<kavrin::String*(kavrin::Object*)>& ObjectNameAnswer()
{
    static std::function<kavrin::String*(kavrin::Object*)> answer = [](kavrin::Object*) { return kavrin_string_new("stand-in name"); };
    return answer;
}

std::function<kavrin::String*(kavrin::Object*)>& ObjectTextAnswer()
{
    static std::function<kavrin::String*(kavrin::Object*)> answer = [](kavrin::Object*) { return kavrin_string_new("stand-in text"); };
    return answer;
}

namespace
{
// The registered native must be a plain function with a fixed address. It looks the answer up on
// each call, so replacing the answer needs no new registration.
kavrin::String* StandInObjectName(kavrin::Object* object) { return ObjectNameAnswer()(object); }
kavrin::String* StandInObjectText(kavrin::Object* object) { return ObjectTextAnswer()(object); }
}

void InstallObjectTextStandIns()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Object::GetName", &StandInObjectName);
        kavrin::AddInternalCall("ZolvaEngine.Object::ToString", &StandInObjectText);
        return true;
    }();
    (void)installed;
}

std::function<bool(int32_t, int32_t)>& FormatSupportAnswer()
{
    // The usage is ignored: format 4 is supported for any usage, format 5 for none.
    static std::function<bool(int32_t, int32_t)> answer = [](int32_t format, int32_t) { return format == 4; };
    return answer;
}

namespace
{
bool StandInFormatSupported(int32_t format, int32_t usage) { return FormatSupportAnswer()(format, usage); }
}

void InstallFormatSupportStandIn()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.SystemInfo::IsFormatSupported", &StandInFormatSupported);
        return true;
    }();
    (void)installed;
}

std::function<int32_t(int32_t, bool)>& GraphicsFormatAnswer()
{
    // Format 4 stays 4 whether or not sRGB is asked for.
    static std::function<int32_t(int32_t, bool)> answer = [](int32_t format, bool) { return format; };
    return answer;
}

std::function<bool(kavrin::Object*, int32_t, int32_t, int32_t, int32_t, intptr_t)>& Texture2DCreateAnswer()
{
    static std::function<bool(kavrin::Object*, int32_t, int32_t, int32_t, int32_t, intptr_t)> answer =
        [](kavrin::Object*, int32_t, int32_t, int32_t, int32_t, intptr_t) { return true; };
    return answer;
}

namespace
{
int32_t StandInGraphicsFormatOf(int32_t format, bool srgb) { return GraphicsFormatAnswer()(format, srgb); }
// The parameters follow the script binding's order and types, because the runtime calls this
// function through its bare address.
bool StandInCreateTexture2D(kavrin::Object* texture, int32_t width, int32_t height, int32_t format, int32_t flags, intptr_t nativeTexture)
{
    return Texture2DCreateAnswer()(texture, width, height, format, flags, nativeTexture);
}
}

void InstallTexture2DCreationStandIns()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", &StandInGraphicsFormatOf);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::Internal_CreateImpl", &StandInCreateTexture2D);
        return true;
    }();
    (void)installed;
}

std::function<kavrin::Object*(int32_t)>& InstanceLookupAnswer()
{
    // Every id resolves to null by default, so a test that needs an object must supply a lookup.
    static std::function<kavrin::Object*(int32_t)> answer = [](int32_t) -> kavrin::Object* { return nullptr; };
    return answer;
}

namespace
{
kavrin::Object* StandInFindObjectFromInstanceID(int32_t id) { return InstanceLookupAnswer()(id); }
}

void InstallInstanceLookupStandIn()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Object::FindObjectFromInstanceID", &StandInFindObjectFromInstanceID);
        return true;
    }();
    (void)installed;
}
}
