// The native behind ZolvaEngine.TextAsset.text: the asset's bytes as a new script string of the
// full length (zero bytes included).

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
{
    Object* object = self ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
    TextAsset* asset = object ? dynamic_zolva_cast<TextAsset>(object) : nullptr;
    if (!asset)
        RaiseNullReferenceException();
    const core::string& text = asset->GetText();
    return ScriptingStringNewWithLength(text.data(), text.size());
}

ScriptingBindingNative s_TextAssetGetText("ZolvaEngine.TextAsset::get_text", &TextAsset_get_text);
}
