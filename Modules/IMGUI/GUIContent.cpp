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

// The block each record's text and tooltip owns, with its room in units: a conversion that fits
// copies into it instead of freeing it and allocating another (every control converts its content
// to measure it and again to draw it). A text whose block is not this one (someone else set it)
// is not written into.
struct GUITempTextBlock
{
    const uint16_t* units = nullptr;
    int32_t capacity = 0;
};
GUITempTextBlock s_GUITempTextBlocks[kGUITempContentCount][2];

InstanceID s_GUIDefaultFontID = kInstanceIDNone;
InstanceID s_GUIBuiltinFontID = kInstanceIDNone;
InstanceID s_GUIDefaultSkinID = kInstanceIDNone;

// The offsets of a content class's text, tooltip and image fields (-1: the class has no such
// field), looked up by name once per class: every control reads a content, so a look-up by name
// on each read would be paid hundreds of times a frame. The last class seen is kept; the GUI runs
// on the main thread only.
struct GUIContentFieldOffsets
{
    ScriptingClassPtr klass = nullptr;
    int text = -1, tooltip = -1, image = -1;
};
GUIContentFieldOffsets s_GUIContentOffsets;

int GUIContentFieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

const GUIContentFieldOffsets& GUIContentOffsetsOf(ScriptingObjectPtr object)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    if (klass != s_GUIContentOffsets.klass)
    {
        s_GUIContentOffsets.text = GUIContentFieldOffset(klass, "m_Text");
        s_GUIContentOffsets.tooltip = GUIContentFieldOffset(klass, "m_Tooltip");
        s_GUIContentOffsets.image = GUIContentFieldOffset(klass, "m_Image");
        s_GUIContentOffsets.klass = klass;
    }
    return s_GUIContentOffsets;
}

// A reference field of the script object at its offset, or null when the class has no such field.
ScriptingObjectPtr GUIContentReadReference(ScriptingObjectPtr object, int offset)
{
    if (offset < 0)
        return nullptr;
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void GUIContentCopyText(UTF16String& out, GUITempTextBlock& block, ScriptingObjectPtr text)
{
    ScriptingStringChars chars{};
    if (text != nullptr)
        chars = ScriptingStringGetChars(reinterpret_cast<ScriptingStringPtr>(text));
    const int32_t count = chars.chars != nullptr && chars.length > 0 ? chars.length : 0;
    if (out.owns && out.text != nullptr && out.text == block.units && count <= block.capacity)
    {
        if (count > 0)
            std::memcpy(out.text, chars.chars, static_cast<size_t>(count) * 2);
        out.length = count;
        return;
    }
    out.CopyString(chars.chars, count);
    block.units = out.text;
    block.capacity = out.owns ? count : 0;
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
    const int slot = s_GUITempContentIndex;
    GUIContent& record = s_GUITempContents[slot];
    s_GUITempContentIndex = (s_GUITempContentIndex + 1) % kGUITempContentCount;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        GUIContentCopyText(record.m_Text, s_GUITempTextBlocks[slot][0], nullptr);
        GUIContentCopyText(record.m_Tooltip, s_GUITempTextBlocks[slot][1], nullptr);
        record.m_Image = 0;
        return record;
    }
    const GUIContentFieldOffsets& offsets = GUIContentOffsetsOf(content);
    GUIContentCopyText(record.m_Text, s_GUITempTextBlocks[slot][0], GUIContentReadReference(content, offsets.text));
    GUIContentCopyText(record.m_Tooltip, s_GUITempTextBlocks[slot][1], GUIContentReadReference(content, offsets.tooltip));
    ScriptingObjectPtr image = GUIContentReadReference(content, offsets.image);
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
