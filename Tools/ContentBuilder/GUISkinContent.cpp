/*
 * Builds the default GUI skin from two constant tables: one describes small solid-colour textures,
 * the other describes styles that name those textures by path id. AddBuiltinGUISkin makes the
 * textures, then the script and the skin object, and fills the style slots with the textures'
 * instance ids. Only when all of that has worked does it register anything with the resource file,
 * so a failure adds nothing there. Engine objects go into the caller's list as soon as they exist,
 * so those made before a failure can still be freed. The colour lookup reads the texture table
 * alone and needs no objects.
 */
#include "Tools/ContentBuilder/GUISkinContent.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <cstring>

namespace ContentBuilder
{
namespace
{
struct GUISkinTextureRow
{
    // Serves twice: as the object's id in the resource file and as the key by which the style
    // table names a background. A changed id must change in both tables.
    int64_t pathID;
    const char* name;
    // Bytes in R, G, B, A order, copied unchanged into each RGBA32 texel.
    uint8_t rgba[4];
};

// Our default skin's look: dark panels, blue-grey buttons, light thumbs.
constexpr GUISkinTextureRow kGUISkinTextures[] = {
    {11001, "box", {58, 58, 62, 255}},
    {11002, "button active", {40, 58, 96, 255}},
    {11003, "button hover", {92, 112, 150, 255}},
    {11004, "button on hover", {84, 140, 100, 255}},
    {11005, "button on", {62, 118, 80, 255}},
    {11006, "button", {70, 90, 128, 255}},
    {11007, "horizontal scrollbar thumb", {124, 124, 134, 255}},
    {11008, "horizontal scrollbar", {34, 34, 38, 255}},
    {11009, "horizontalslider", {40, 40, 44, 255}},
    {11010, "slider thumb active", {150, 150, 162, 255}},
    {11011, "slider thumb", {182, 182, 192, 255}},
    {11012, "slidert humb hover", {204, 204, 214, 255}},
    {11013, "toggle active", {52, 52, 56, 255}},
    {11014, "toggle hover", {86, 86, 92, 255}},
    {11015, "toggle on hover", {92, 150, 108, 255}},
    {11016, "toggle on", {70, 128, 88, 255}},
    {11017, "toggle on active", {56, 108, 72, 255}},
    {11018, "toggle", {72, 72, 78, 255}},
    {11019, "vertical scrollbar thumb", {124, 124, 134, 255}},
    {11020, "vertical scrollbar", {34, 34, 38, 255}},
    {11021, "verticalslider", {40, 40, 44, 255}},
    {11022, "window on", {54, 54, 62, 255}},
    {11023, "window", {46, 46, 52, 255}},
    {11024, "textfield", {26, 26, 28, 255}},
    {11025, "textfield on", {22, 22, 40, 255}},
    {11026, "textfield hover", {36, 36, 40, 255}},
};
// Side length in texels. The picture is one flat colour, so the size does not affect its look.
constexpr int kGUISkinTexturePixels = 4;

// One style: its name, the textures of its states (path ids, 0 for none: normal, hover, active,
// focused, on-normal, on-hover, on-active, on-focused), offsets, text and size settings.
struct GUISkinStyleRow
{
    const char* name;
    // The index is the state's index in the native style record. For "button", normal is 11006,
    // hover 11003, active 11002, focused has none, on-normal is 11005, on-hover 11004 and
    // on-active 11002 again.
    int64_t states[8];
    ScriptValues::RectOffset margin, padding;
    int32_t alignment;
    bool wordWrap;
    int32_t textClipping;
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
};

// In the skin's slot order; names are the skin's own (distinct without regard to case).
constexpr GUISkinStyleRow kGUISkinStyles[ZolvaEngine::kGUISkinBuiltinStyleCount] = {
    {"box", {11001, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4}, {4, 4, 4, 4}, 1, false, 0, 0, 0, true, false},
    {"button", {11006, 11003, 11002, 0, 11005, 11004, 11002, 0}, {4, 4, 4, 4}, {6, 6, 3, 3}, 4, false, 0, 0, 0, true, false},
    {"toggle", {11018, 11014, 11013, 0, 11016, 11015, 11017, 0}, {4, 4, 4, 4}, {15, 0, 3, 0}, 0, false, 0, 0, 0, true, false},
    {"label", {0, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4}, {2, 2, 3, 3}, 0, false, 0, 0, 0, true, false},
    {"textfield", {11024, 11026, 0, 11025, 11025, 0, 0, 0}, {4, 4, 4, 4}, {3, 3, 3, 3}, 0, false, 1, 0, 0, true, false},
    {"textarea", {11024, 11026, 0, 11025, 11025, 0, 0, 0}, {4, 4, 4, 4}, {3, 3, 3, 3}, 0, true, 1, 0, 0, true, false},
    {"window", {11023, 0, 0, 0, 11022, 0, 0, 0}, {0, 0, 0, 0}, {8, 8, 20, 8}, 1, false, 0, 0, 0, true, false},
    {"horizontalslider", {11009, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4}, {0, 0, 0, 0}, 0, false, 0, 0, 12, true, false},
    {"horizontalsliderthumb", {11011, 11012, 11010, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 10, 12, false, false},
    {"verticalslider", {11021, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4}, {0, 0, 0, 0}, 0, false, 0, 12, 0, false, true},
    {"verticalsliderthumb", {11011, 11012, 11010, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 12, 10, false, false},
    {"horizontalscrollbar", {11008, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 1, 4}, {0, 0, 0, 0}, 0, false, 0, 0, 15, true, false},
    {"horizontalscrollbarthumb", {11007, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 15, true, false},
    {"horizontalscrollbarleftbutton", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 0, true, false},
    {"horizontalscrollbarrightbutton", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 0, true, false},
    {"verticalscrollbar", {11020, 0, 0, 0, 0, 0, 0, 0}, {1, 4, 4, 4}, {0, 0, 0, 0}, 0, false, 0, 15, 0, false, true},
    {"verticalscrollbarthumb", {11019, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 15, 0, false, true},
    {"verticalscrollbarupbutton", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 0, true, false},
    {"verticalscrollbardownbutton", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 0, true, false},
    {"scrollview", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, false, 0, 0, 0, true, true},
};

// Text colours: light on the dark panels, white on buttons and in windows.
constexpr ScriptValues::ColorRGBAf kGUISkinText = {0.9f, 0.9f, 0.9f, 1.0f};

// Returns null on failure and leaves no texture behind; on success the caller has to take charge
// of the texture.
Texture2D* MakeGUISkinTexture(const GUISkinTextureRow& row)
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    ImageRef pixels;
    // The flag leaves the pixels unset, so the loop below has to write every texel. The write
    // reference is asked for only after the texture has been set up.
    if (!texture->InitTexture(kGUISkinTexturePixels, kGUISkinTexturePixels, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1) ||
        !texture->GetWriteImageReference(&pixels, 0, 0))
    {
        // No list holds this texture yet, so it must be destroyed here.
        DestroySingleObject(texture);
        return nullptr;
    }
    // Rows are stepped by rowBytes rather than by 16, because a row may be stored wider than its
    // texels. Texel (2, 1) lies at rowBytes + 8.
    for (int y = 0; y < kGUISkinTexturePixels; ++y)
        for (int x = 0; x < kGUISkinTexturePixels; ++x)
            std::memcpy(pixels.data + (ptrdiff_t)y * pixels.rowBytes + (ptrdiff_t)x * 4, row.rgba, 4);
    texture->SetName(row.name);
    return texture;
}
}

// On an unknown path id the output array is left untouched.
bool GUISkinTextureColor(int64_t pathID, uint8_t rgba[4])
{
    for (const GUISkinTextureRow& row : kGUISkinTextures)
        if (row.pathID == pathID)
        {
            std::memcpy(rgba, row.rgba, 4);
            return true;
        }
    return false;
}

bool AddBuiltinGUISkin(ObjectFileBuilder& resources, MonoManager& mono, TextRendering::Font* font, std::vector<Object*>& made,
                       std::string* error)
{
    ScriptingClassPtr klass = nullptr;
    // The assignment sits inside the condition: the first assembly that holds the class wins, and
    // klass is null after the loop if none does.
    for (const core::string& assembly : mono.GetAssemblyNames())
        if ((klass = mono.GetScriptingClass(assembly.c_str(), "ZolvaEngine", "GUISkin")) != nullptr)
            break;
    // A build without the GUI classes is a valid build, so this counts as success.
    if (klass == nullptr)
        return true;

    // Kept in table order, which is also the order in which the textures are added to the file.
    std::vector<std::pair<int64_t, Texture2D*>> textures;
    for (const GUISkinTextureRow& row : kGUISkinTextures)
    {
        Texture2D* texture = MakeGUISkinTexture(row);
        // Textures made in earlier rounds are already in made, so the caller frees them.
        if (texture == nullptr)
        {
            if (error != nullptr)
                *error = std::string("the default GUI skin's texture ") + row.name + " could not be made";
            return false;
        }
        made.push_back(texture);
        textures.push_back({row.pathID, texture});
    }
    // Gives the texture's instance id for a path id, or the "none" id when the path id is not in
    // the table.
    auto textureID = [&](int64_t pathID) -> InstanceID {
        for (const auto& t : textures)
            if (t.first == pathID)
                return t.second->GetInstanceID();
        return kInstanceIDNone;
    };

    // A run-time script this call makes is the caller's to free with the rest; one that existed
    // already stays.
    Object* script = FindRuntimeScript(klass);
    // If this fails too, script stays null and the check further down reports it, after the skin
    // object has been handed over.
    if (script == nullptr && (script = FindOrCreateRuntimeScript(klass)) != nullptr)
        made.push_back(script);
    MonoBehaviour* skinObject = CreateObjectFromCode<MonoBehaviour>();
    made.push_back(skinObject);
    // The class must be set before the instance is fetched. The cast on the next line relies on
    // klass being GUISkin.
    skinObject->SetScriptFromClass(klass);
    auto* skin = reinterpret_cast<ZolvaEngine::GUISkin*>(skinObject->GetInstance());
    // Both failures are tested after the skin object is in made, so returning here loses nothing.
    if (script == nullptr || skin == nullptr)
    {
        if (error != nullptr)
            *error = "the default GUI skin could not be made (the script layer is not installed)";
        return false;
    }
    skinObject->SetName("GameSkin");
    // A null font is accepted and leaves the skin without one.
    skin->font = font != nullptr ? reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font)) : nullptr;
    // Slots count from 1 and the table from 0: slot 1 takes row 0, "box", and the last slot takes
    // "scrollview".
    for (int slot = 1; slot <= ZolvaEngine::kGUISkinBuiltinStyleCount; ++slot)
    {
        const GUISkinStyleRow& row = kGUISkinStyles[slot - 1];
        // The scripting object only wraps a native record; the settings are written straight into
        // that record through nativeStyle.
        ZolvaEngine::GUIStyle* style = ZolvaEngine::GUIStyle_New();
        ::GUIStyle& record = *reinterpret_cast<::GUIStyle*>(style->nativeStyle);
        record.name = row.name;
        for (int state = 0; state < ::GUIStyle::kStateCount; ++state)
        {
            record.states[state].background = row.states[state] != 0 ? textureID(row.states[state]) : kInstanceIDNone;
            // States without a background get the text colour as well.
            record.states[state].textColor = kGUISkinText;
        }
        record.margin = row.margin;
        record.padding = row.padding;
        record.alignment = row.alignment;
        record.wordWrap = row.wordWrap;
        record.textClipping = row.textClipping;
        record.fixedWidth = row.fixedWidth;
        record.fixedHeight = row.fixedHeight;
        record.stretchWidth = row.stretchWidth;
        record.stretchHeight = row.stretchHeight;
        // GUISkin_Slot yields the skin's own field for that slot, so the assignment stores the
        // style in the skin.
        ZolvaEngine::GUISkin_Slot(skin, slot) = style;
    }

    // Nothing after this point can return false, so the file gets the whole set or none of it.
    resources.AddObject(skinObject, 11000);
    for (const auto& t : textures)
        resources.AddObject(t.second, t.first);
    // Added even when the script existed before this call and is therefore not in made.
    resources.AddObject(script, 12001);
    return true;
}
}
