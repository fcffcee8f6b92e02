#include "Modules/IMGUI/GUIContent.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"

#include <cstring>

namespace
{
GUIContent s_GUITempContents[kGUITempContentCount];
int s_GUITempContentIndex = 0;

InstanceID s_GUIDefaultFontID = kInstanceIDNone;
InstanceID s_GUIBuiltinFontID = kInstanceIDNone;
InstanceID s_GUIDefaultSkinID = kInstanceIDNone;

// A reference field of the script object by name, or null when the class has no such field.
ScriptingObjectPtr GUIContentReadReference(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
    if (field == nullptr)
        return nullptr;
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

void GUIContentCopyText(UTF16String& out, ScriptingObjectPtr text)
{
    if (text == nullptr)
    {
        out.CopyString(nullptr, 0);
        return;
    }
    const ScriptingStringChars chars = ScriptingStringGetChars(reinterpret_cast<ScriptingStringPtr>(text));
    out.CopyString(chars.chars, chars.length);
}

TextRendering::Font* GUIFontFromID(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<TextRendering::Font>() ? static_cast<TextRendering::Font*>(object) : nullptr;
}
}

GUIContent& GetTempNativeGUIContent(ScriptingObjectPtr content)
{
    GUIContent& record = s_GUITempContents[s_GUITempContentIndex];
    s_GUITempContentIndex = (s_GUITempContentIndex + 1) % kGUITempContentCount;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        record.m_Text.CopyString(nullptr, 0);
        record.m_Tooltip.CopyString(nullptr, 0);
        record.m_Image = 0;
        return record;
    }
    GUIContentCopyText(record.m_Text, GUIContentReadReference(content, "m_Text"));
    GUIContentCopyText(record.m_Tooltip, GUIContentReadReference(content, "m_Tooltip"));
    ScriptingObjectPtr image = GUIContentReadReference(content, "m_Image");
    record.m_Image = image != nullptr ? GetInstanceIDFromScriptingWrapper(image) : 0;
    return record;
}

namespace
{
// Loads a built-in resource that the file holds and nothing has loaded yet; quiet otherwise.
void GUILoadBuiltinPart(const BuiltinResourceManager::Resource& entry)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent == nullptr || entry.instanceID == kInstanceIDNone || Object::IDToPointer(entry.instanceID) != nullptr)
        return;
    if (persistent->IsObjectAvailable(entry.instanceID))
        PPtrDereference(entry.instanceID);
}

// The skin's script object must be loaded before the skin (a load does not load another object
// in its middle), and its textures must be in memory when styles draw (drawing only looks ids up).
void GUILoadBuiltinSkinParts(BuiltinResourceManager& resources, bool textures)
{
    for (const BuiltinResourceManager::Resource& entry : resources.GetResources())
    {
        const bool script = entry.type == TypeOf<MonoScript>() && std::strcmp(entry.name, "GUISkin") == 0;
        const bool texture = entry.type == TypeOf<Texture2D>() && std::strncmp(entry.name, "GameSkin/", 9) == 0;
        if (textures ? texture : script)
            GUILoadBuiltinPart(entry);
    }
}
}

ScriptingObjectPtr GetDefaultSkin(int /*skinMode*/)
{
    Object* skin = Object::IDToPointer(s_GUIDefaultSkinID);
    if (skin == nullptr)
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        if (resources.AreLookupsAllowed())
            GUILoadBuiltinSkinParts(resources, false);
        skin = resources.AreLookupsAllowed() ? resources.GetResource(TypeOf<MonoBehaviour>(), "GameSkin/GameSkin.guiskin") : nullptr;
        if (skin != nullptr)
            GUILoadBuiltinSkinParts(resources, true);
        s_GUIDefaultSkinID = skin != nullptr ? skin->GetInstanceID() : kInstanceIDNone;
    }
    if (skin == nullptr)
    {
        ErrorString("Failed to find default skin in editor resources!");
        return nullptr;
    }
    return ScriptingWrapperFor(skin);
}

void GUIStyleSetDefaultFont(TextRendering::Font* font)
{
    s_GUIDefaultFontID = font != nullptr ? font->GetInstanceID() : kInstanceIDNone;
}

TextRendering::Font* GetBuiltinGUIFont()
{
    if (TextRendering::Font* cached = GUIFontFromID(s_GUIBuiltinFontID))
        return cached;
    TextRendering::Font* font = TextRendering::GetDefaultFont();
    s_GUIBuiltinFontID = font != nullptr ? font->GetInstanceID() : kInstanceIDNone;
    if (font == nullptr)
        ErrorString("Couldn't load default font or font material!");
    return font;
}

TextRendering::Font* ResolveFont(int32_t styleFontInstanceID)
{
    if (TextRendering::Font* own = GUIFontFromID(styleFontInstanceID))
        return own;
    if (TextRendering::Font* scriptDefault = GUIFontFromID(s_GUIDefaultFontID))
        return scriptDefault;
    return GetBuiltinGUIFont();
}
