// The plug-in package's preferred-language query: the first of the device's preferred languages
// (the shell's device profile) whose reduced code the application offers, else the fallback.

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>
#include <vector>

namespace
{
kavrin::String* NativeLanguages_GetPreferredLanguage(kavrin::ArrayOf<kavrin::String*>* offered, kavrin::String* fallback)
{
    std::vector<std::string> codes;
    if (offered != nullptr)
        for (uint32_t i = 0; i < offered->length; ++i)
            if ((*offered)[i] != nullptr)
                codes.push_back(ZolvaEngine::ScriptText((*offered)[i]));
    const std::string chosen =
        zplatform::PreferredLanguageAmong(zplatform::GetDeviceProfile().preferredLanguages, codes, ZolvaEngine::ScriptText(fallback));
    return kavrin_string_new(chosen.c_str());
}

// Registered before any script runs; the runtime keeps natives by name from the start.
const bool s_NativeLanguagesRegistered = [] {
    kavrin::AddInternalCall("App.NativeLanguages::GetPreferredLanguage", &NativeLanguages_GetPreferredLanguage);
    return true;
}();
}
