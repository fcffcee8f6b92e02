// App.PickRegistry: colour-key regions of a part, picked by the colour under the finger.

#include "Scripts/App/Viewer/PickRegistry.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Viewer/TouchCameraInput.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <cstring>
#include <string>

// Lets the user pick a region of a part by colour: a key texture paints each region in its own
// colour, and the picked colour is matched to a named entry. ShowPart puts the display shader and
// key texture on the part's materials, TryPick stores the colour read under the finger, and
// Highlight then tints the part and raises the selection events. TryPick has to run before
// Highlight, because the two share CurrentColour and NothingHighlighted. The hooks at the top
// replace the input sources, and a null hook means the live source is used.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Shader);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2D);

namespace App
{
namespace
{
KAVRIN_EXTERN(KeyResourcesLoad, "ZolvaEngine.Resources::Load(System.String,System.Type)", ZolvaEngine::Object*(kavrin::String*, ZolvaEngine::TypeObject*));
// GetMaterial is used when a part is set up, to change the renderer's own copy; GetSharedMaterial
// is used for tinting and for reading the tint back.
KAVRIN_EXTERN(KeyRendererMaterial, "ZolvaEngine.Renderer::GetMaterial()", ZolvaEngine::Material*(ZolvaEngine::Renderer*));
KAVRIN_EXTERN(KeyRendererSharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", ZolvaEngine::Material*(ZolvaEngine::Renderer*));
KAVRIN_EXTERN(KeyMaterialSetShader, "ZolvaEngine.Material::set_shader(ZolvaEngine.Shader)", void(ZolvaEngine::Material*, ZolvaEngine::Shader*));
KAVRIN_EXTERN(KeyTouchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());

// The materials of the key-carrying parts and the key textures made for them, in index order.
const char* const kKeyMaterialNames[kKeyTextureCount] = {
    "HeartSurface", "HeartSection", "LungLeftSurface", "LungRightSurface", "LiverSurface", "KidneySection",
    "BrainSurface", "BrainSection", "SkullSurface", "SpineSection", "MuscleArm", "MuscleLeg"};
// Paired with kKeyMaterialNames by index, so an entry added, removed or moved in one table needs
// the same change in the other.
const char* const kKeyTextureNames[kKeyTextureCount] = {
    "HeartRegions", "HeartSectionRegions", "LungLeftLobes", "LungRightLobes", "LiverSegments", "KidneyRegions",
    "BrainLobes", "BrainSectionRegions", "SkullBones", "SpineRegions", "ArmMuscles", "LegMuscles"};

// Each member may be null on its own. inputBlocked and maxTouches then fall back to the scene's
// objects, while a null longSwipe simply skips that check.
PickRegistryHooks s_KeyHooks;
// A data-segment root: the collector finds the registry through it.
PickRegistry* s_KeyInstance = nullptr;

bool KeyInputBlocked()
{
    if (s_KeyHooks.inputBlocked != nullptr)
        return s_KeyHooks.inputBlocked();
    // Without a stored event system (no input lock in the scene) nothing blocks the view.
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(InputLock_get_EventSystem()), nullptr))
        return false;
    return InputLock_IsInputBlocked();
}

// Without a touch input in the scene the answer is 1, which passes the single-touch check in
// PickRegistry_OnPicked.
int32_t KeyMaxTouches()
{
    if (s_KeyHooks.maxTouches != nullptr)
        return s_KeyHooks.maxTouches();
    TouchCameraInput* input = TouchCameraInput_get_Instance();
    if (input == nullptr || ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(input), nullptr))
        return 1;
    return TouchCameraInput_get_MaxTouches(input);
}

kavrin::Method* KeyEntryMethod(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(App_IColorKeyEntry, name, parameters);
}

// Black and white are reserved to mean "no region". Alpha is part of the comparison, so a colour
// has to have alpha 1 to match either of them.
const ZolvaEngine::Color kKeyBlack{0, 0, 0, 1};
const ZolvaEngine::Color kKeyWhite{1, 1, 1, 1};

bool KeyIsBlackOrWhite(ZolvaEngine::Color c) { return PickRegistry_ColoursEqual(c, kKeyBlack) || PickRegistry_ColoursEqual(c, kKeyWhite); }

ZolvaEngine::Shader* KeyLoadShader(const char* name)
{
    return reinterpret_cast<ZolvaEngine::Shader*>(KeyResourcesLoad(kavrin_string_new(name), ZolvaEngine::TypeOf(ZolvaEngine_Shader)));
}

bool KeyLive(ZolvaEngine::Object* object) { return ZolvaEngine::Object_op_Inequality(object, nullptr); }

// The topic screen sits above this folder; it subscribes a registry to its page turns.
void (*s_PickRegistryPageTurnHook)(PickRegistry* registry) = nullptr;

// Looks at the object itself only; null tells callers to handle the children instead.
ZolvaEngine::Renderer* KeyOwnRenderer(ZolvaEngine::GameObject* object)
{
    ZolvaEngine::Component* found = ZolvaEngine::GameObject_GetComponent(object, ZolvaEngine::TypeOf(ZolvaEngine_Renderer));
    return KeyLive(reinterpret_cast<ZolvaEngine::Object*>(found)) ? reinterpret_cast<ZolvaEngine::Renderer*>(found) : nullptr;
}

// The game object of the part's entry in the model registry's part table, or null.
ZolvaEngine::GameObject* KeyPartObject(kavrin::String* partName)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    // Every step that can be absent, from the name to the table, gives null, so callers need only
    // one test. An unknown part name is not logged.
    if (partName == nullptr || registry == nullptr || !KeyLive(SingletonBehaviour_AsObject(registry)) || registry->partTable == nullptr)
        return nullptr;
    kavrin::Object* handle = nullptr;
    if (!LayeredDictionary_TryGetValue(registry->partTable, &partName->header, handle) || handle == nullptr)
        return nullptr;
    ZolvaEngine::GameObject* target = PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(handle));
    return KeyLive(reinterpret_cast<ZolvaEngine::Object*>(target)) ? target : nullptr;
}

// The colour property on target's own renderer's shared material, else on every renderer's below.
void KeySetColour(ZolvaEngine::GameObject* target, ZolvaEngine::Color colour)
{
    kavrin::String* property = kavrin_string_new(kKeyColourProperty);
    // A renderer on the target itself ends the work there, and its children keep their colour.
    if (ZolvaEngine::Renderer* own = KeyOwnRenderer(target))
    {
        ZolvaEngine::Material_SetColor(KeyRendererSharedMaterial(own), property, colour);
        return;
    }
    kavrin::Array* all = ZolvaEngine::GameObject_GetComponentsInChildrenOf(target, ZolvaEngine_Renderer, false);
    // The array may be null and a renderer may have no shared material; both are passed over.
    for (uint32_t i = 0; all != nullptr && i < all->length; ++i)
    {
        auto* renderer = kavrin::ArrayElements<ZolvaEngine::Renderer*>(all)[i];
        if (ZolvaEngine::Material* shared = KeyRendererSharedMaterial(renderer))
            ZolvaEngine::Material_SetColor(shared, property, colour);
    }
}

// The has-selection event goes out before the name event, and only if raiseHas is set; the name
// event goes out every time. The name must not be null, since its header address is passed on.
void KeyRaiseEvents(bool hasSelection, bool raiseHas, kavrin::String* name)
{
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || !KeyLive(SingletonBehaviour_AsObject(selection)))
        return;
    if (raiseHas && selection->hasSelectionEvent != nullptr)
        ZolvaEngine::Events::ZolvaEvent1_Invoke<bool>(&selection->hasSelectionEvent->base, hasSelection);
    if (selection->nameEvent != nullptr)
        ZolvaEngine::Events::ZolvaEvent1_Invoke<kavrin::Object*>(&selection->nameEvent->base, &name->header);
}
}

// The three entry callers resolve their interface method on first use and keep it for later calls.
kavrin::String* IColorKeyEntry_GetTitle(kavrin::Object* entry)
{
    static kavrin::Method* method = KeyEntryMethod("GetTitle", 0);
    return kavrin::CallVirtual<kavrin::String*>(method, entry);
}

void IColorKeyEntry_SetLabel(kavrin::Object* entry, kavrin::Object* label)
{
    static kavrin::Method* method = KeyEntryMethod("SetLabel", 1);
    kavrin::CallVirtual<void>(method, entry, label);
}

ZolvaEngine::Color IColorKeyEntry_GetColor(kavrin::Object* entry)
{
    static kavrin::Method* method = KeyEntryMethod("GetColor", 0);
    return kavrin::CallVirtual<ZolvaEngine::Color>(method, entry);
}

bool PickRegistry_ColoursEqual(ZolvaEngine::Color a, ZolvaEngine::Color b)
{
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    // Squared distance over all four channels against about 1e-10, so colours match only within
    // about 0.00001. One step of an 8-bit channel (1/255, squared about 0.000015) already counts
    // as different.
    return dr * dr + dg * dg + db * db + da * da < 9.99999944e-11f;
}

const char* PickRegistry_KeyMaterialName(int32_t index) { return index >= 0 && index < kKeyTextureCount ? kKeyMaterialNames[index] : nullptr; }
const char* PickRegistry_KeyTextureName(int32_t index) { return index >= 0 && index < kKeyTextureCount ? kKeyTextureNames[index] : nullptr; }

PickRegistry* PickRegistry_New()
{
    auto* made = reinterpret_cast<PickRegistry*>(kavrin_object_new(App_PickRegistry));
    PickRegistry_ctor(made);
    return made;
}

// Loads both shaders once for the registry's lifetime; only the display shader's name depends on
// the variant setting.
void PickRegistry_ctor(PickRegistry* self)
{
    self->DisplayShader = KeyLoadShader(ScreenScale_get_UseVariantNames() ? kKeyDisplayShaderName : kKeyDisplayShaderLegacyName);
    self->PickShader = KeyLoadShader(kKeyPickShaderName);
    self->Keys = reinterpret_cast<KeyEntryTable*>(kavrin_object_new(Dictionary_AppString_KeyEntry));
}

ZolvaEngine::Shader* PickRegistry_get_PickShader(PickRegistry* self) { return self->PickShader; }
kavrin::String* PickRegistry_get_PartName(PickRegistry* self) { return self->PartName; }
void PickRegistry_set_PartName(PickRegistry* self, kavrin::String* value) { self->PartName = value; }

void PickRegistry_ShowPart(PickRegistry* self, kavrin::String* partName)
{
    // Turning the topic screen's page clears the tint.
    if (s_PickRegistryPageTurnHook != nullptr)
        s_PickRegistryPageTurnHook(self);
    // The name is stored even if the part has no live object. Highlight then finds no target and
    // returns without raising events.
    self->PartName = partName;
    ZolvaEngine::GameObject* target = KeyPartObject(partName);
    if (target != nullptr)
        PickRegistry_ApplyDisplayShader(self, target);
}

// Drops the part name and the entries but leaves CurrentColour and the materials as they are. With
// no part name, Highlight does nothing until a part is set again.
void PickRegistry_Clear(PickRegistry* self)
{
    self->PartName = nullptr;
    kavrin::dictionary_detail::Clear(self->Keys);
}

void PickRegistry_AddEntry(PickRegistry* self, kavrin::String* name, kavrin::Object* entry) { kavrin::dictionary_detail::Add(self->Keys, name, entry); }

kavrin::Object* PickRegistry_GetEntry(PickRegistry* self, kavrin::String* name) { return kavrin::dictionary_detail::GetItem(self->Keys, name); }

// Selects by name what a tap selects by colour: the entry's colour goes through TryPick, and
// Highlight gets the name directly, so it need not search the entries.
void PickRegistry_SelectKey(PickRegistry* self, kavrin::String* name)
{
    kavrin::Object* entry = PickRegistry_GetEntry(self, name);
    ZolvaEngine::Vector3 ignored{};
    PickRegistry_TryPick(self, ignored, IColorKeyEntry_GetColor(entry));
    PickRegistry_Highlight(self, name);
}

void PickRegistry_ClearHighlight(PickRegistry* self)
{
    // A pick of black means "no region", which leads Highlight to its clearing branch. If nothing
    // was highlighted, no event is raised.
    ZolvaEngine::Vector3 ignored{};
    PickRegistry_TryPick(self, ignored, kKeyBlack);
    PickRegistry_Highlight(self, nullptr);
}

ZolvaEngine::Shader* PickRegistry_GetReplacementShader(PickRegistry* self) { return self->PickShader; }

// The handler's reaction to a finished pick. Blocked input, a long swipe or more than one touch
// leaves the tint alone; otherwise Highlight gets no name and finds it from the picked colour.
void PickRegistry_OnPicked(PickRegistry* self)
{
    if (KeyInputBlocked())
        return;
    if (s_KeyHooks.longSwipe != nullptr && s_KeyHooks.longSwipe())
        return;
    if (KeyMaxTouches() > 1)
        return;
    PickRegistry_Highlight(self, nullptr);
}

// Stores the pick for a later Highlight and returns whether a region was hit. The key carries no
// information here, as it is set to (-1, -1, -1) every time. With more than one touch the earlier
// pick stays in place.
bool PickRegistry_TryPickWithTouches(PickRegistry* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour, int32_t touchCount)
{
    key = ZolvaEngine::Vector3{-1, -1, -1};
    if (touchCount > 1)
        return false;
    // Has to be read before CurrentColour is overwritten: it records whether the previous pick was
    // black or white, in other words whether nothing was highlighted until now.
    self->NothingHighlighted = KeyIsBlackOrWhite(self->CurrentColour);
    // Alpha is forced to 1 so that later comparisons with kKeyBlack and kKeyWhite depend on red,
    // green and blue alone.
    self->CurrentColour = ZolvaEngine::Color{colour.r, colour.g, colour.b, 1};
    return !PickRegistry_ColoursEqual(colour, kKeyBlack) && !PickRegistry_ColoursEqual(colour, kKeyWhite);
}

bool PickRegistry_TryPick(PickRegistry* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    return PickRegistry_TryPickWithTouches(self, key, colour, KeyTouchCount());
}

// Compares the tint on the material with the picked colour. A new region colour is shown and
// announced; the same colour again, or black or white after a region, clears the tint. Tapping
// red, red gives tint, then clear; red, blue gives two tints with no clearing between them.
void PickRegistry_Highlight(PickRegistry* self, kavrin::String* keyName)
{
    ZolvaEngine::GameObject* target = KeyPartObject(self->PartName);
    if (target == nullptr)
        return;
    // The first renderer found in the part stands for all of them, as KeySetColour gives every
    // renderer it reaches the same colour.
    ZolvaEngine::Component* first = ZolvaEngine::GameObject_GetComponentInChildrenOf(target, ZolvaEngine_Renderer, false);
    if (!KeyLive(reinterpret_cast<ZolvaEngine::Object*>(first)))
        return;
    ZolvaEngine::Material* shared = KeyRendererSharedMaterial(reinterpret_cast<ZolvaEngine::Renderer*>(first));
    if (!KeyLive(reinterpret_cast<ZolvaEngine::Object*>(shared)))
        return;
    const ZolvaEngine::Color cur = ZolvaEngine::Material_GetColor(shared, kavrin_string_new(kKeyColourProperty));
    const bool colourShown = !KeyIsBlackOrWhite(self->CurrentColour);
    if (!PickRegistry_ColoursEqual(cur, self->CurrentColour) && colourShown)
    {
        KeySetColour(target, self->CurrentColour);
        if (keyName == nullptr)
        {
            const ZolvaEngine::Color want = self->CurrentColour;
            KeyEntryTable* keys = self->Keys;
            // The version is taken before the loop and handed to each step, so the enumeration is
            // tied to the dictionary as it was at the start.
            const int32_t version = keys->_version;
            int32_t index = 0;
            for (int32_t i = kavrin::dictionary_detail::NextEntry(keys, version, index); i >= 0 && keyName == nullptr;
                 i = kavrin::dictionary_detail::NextEntry(keys, version, index))
            {
                const ZolvaEngine::Color c = IColorKeyEntry_GetColor((*keys->_values)[i]);
                // The three channel differences are added up and compared with one tolerance;
                // alpha is ignored. The first entry within it wins, so entries need colours
                // further apart than that.
                if (std::fabs(c.r - want.r) + std::fabs(c.g - want.g) + std::fabs(c.b - want.b) <= kKeyColourTolerance)
                    keyName = (*keys->_keys)[i];
            }
            if (keyName == nullptr)
                return;    // tinted, but no entry explains the colour
        }
        // The has-selection event is raised only when going from nothing to a region. Black then
        // red raises both events; red then blue raises just the name event.
        KeyRaiseEvents(true, self->NothingHighlighted, keyName);
        return;
    }
    // Reached for a repeated region colour, or for black or white. With black or white and nothing
    // highlighted before, both conditions are false and no event goes out.
    if (!self->NothingHighlighted || colourShown)
    {
        KeySetColour(target, kKeyBlack);
        KeyRaiseEvents(false, true, kavrin_string_new(""));
        self->NothingHighlighted = true;
        // The part shows no colour now: the next pick must not read the cleared region's colour
        // as a tint still shown (a white or black tap would clear again and announce "" twice).
        self->CurrentColour = kKeyBlack;
    }
}

// Maps a material name to its key texture name. "LiverSurface (Instance) (Instance)" is cut to
// "LiverSurface" and gives "LiverSegments". If there is no match, textureName is an empty string,
// the untrimmed name is logged and the result is false.
bool PickRegistry_MapTextureName(kavrin::String* materialName, kavrin::String*& textureName)
{
    textureName = kavrin_string_new("");
    std::string name;
    if (materialName != nullptr)
    {
        char* bytes = kavrin_string_to_utf8(materialName, nullptr);
        name = bytes != nullptr ? bytes : "";
        // The UTF-8 buffer belongs to this function, so it is copied into name and then freed.
        kavrin_free(bytes);
        // The renderer's own material copy is named after its source with " (Instance)" added
        // (once per copy): the table names the authored materials.
        std::string authored = name;
        static constexpr char kInstanceSuffix[] = " (Instance)";
        const size_t suffix = sizeof(kInstanceSuffix) - 1;
        // The strict comparison keeps a name that consists of the suffix alone, so the result is
        // never empty through trimming.
        while (authored.size() > suffix && authored.compare(authored.size() - suffix, suffix, kInstanceSuffix) == 0)
            authored.erase(authored.size() - suffix);
        for (int32_t i = 0; i < kKeyTextureCount; ++i)
            if (authored == kKeyMaterialNames[i])
            {
                textureName = kavrin_string_new(kKeyTextureNames[i]);
                return true;
            }
    }
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, (std::string(kKeyTextureMissingPrefix) + (materialName != nullptr ? name : "(none)")).c_str(),
                               nullptr);
    return false;
}

// Prepares an object with a renderer, or else goes down through its children until it meets
// renderers. Nothing below an object with its own renderer is touched.
void PickRegistry_ApplyDisplayShader(PickRegistry* self, ZolvaEngine::GameObject* object)
{
    if (ZolvaEngine::Renderer* renderer = KeyOwnRenderer(object))
    {
        ZolvaEngine::Material* material = KeyRendererMaterial(renderer);
        if (!KeyLive(reinterpret_cast<ZolvaEngine::Object*>(material)))
            return;
        // The shader is changed before the texture and colour are set, so both are set on the
        // display shader's properties. A material without a mapped texture still gets the shader
        // and the black colour.
        KeyMaterialSetShader(material, self->DisplayShader);
        kavrin::String* textureName = nullptr;
        if (PickRegistry_MapTextureName(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(material)), textureName))
        {
            char* mapped = kavrin_string_to_utf8(textureName, nullptr);
            const std::string path = std::string(kKeyTexturePathPrefix) + (mapped != nullptr ? mapped : "");
            kavrin_free(mapped);
            auto* texture = reinterpret_cast<ZolvaEngine::Texture*>(KeyResourcesLoad(kavrin_string_new(path.c_str()), ZolvaEngine::TypeOf(ZolvaEngine_Texture2D)));
            ZolvaEngine::Material_SetTexture(material, kavrin_string_new(kKeyTextureProperty), texture);
        }
        ZolvaEngine::Material_SetColor(KeyRendererMaterial(renderer), kavrin_string_new(kKeyColourProperty), kKeyBlack);
        // Kept in step with the black just written to the material, so the first pick afterwards
        // counts as coming from "nothing highlighted".
        self->CurrentColour = kKeyBlack;
        return;
    }
    ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(object);
    const int32_t children = ZolvaEngine::Transform_get_childCount(transform);
    for (int32_t i = 0; i < children; ++i)
        PickRegistry_ApplyDisplayShader(self, ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(transform, i)->base));
}

void PickRegistry_SetHooks(const PickRegistryHooks& hooks) { s_KeyHooks = hooks; }
PickRegistry* PickRegistry_get_Instance() { return s_KeyInstance; }
void PickRegistry_set_Instance(PickRegistry* value) { s_KeyInstance = value; }

// Clearing the hooks sends KeyInputBlocked and KeyMaxTouches back to the scene's own objects.
void PickRegistry_ResetForTests()
{
    s_KeyHooks = {};
    s_KeyInstance = nullptr;
}
}

namespace App
{
// The function given here is called at the start of every ShowPart, before the new part name is
// stored, so it still sees the previous one. Null turns it off.
void PickRegistry_SetPageTurnHook(void (*subscribe)(PickRegistry* registry)) { s_PickRegistryPageTurnHook = subscribe; }
}

using namespace App;

// The method names and parameter counts must agree with the strings passed to KeyEntryMethod.
KAVRIN_BEGIN_DEFINITION(App_IColorKeyEntry, kAppScriptAssembly, "public interface App.IColorKeyEntry")
    KAVRIN_ABSTRACT("public abstract string GetTitle()")
    KAVRIN_ABSTRACT("public abstract void SetLabel(object label)")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Color GetColor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PickRegistry, PickRegistry, kAppScriptAssembly, "public class App.PickRegistry : App.IPickHandler")
    KAVRIN_FIELD(PartName, "private string")
    KAVRIN_METHOD(PickRegistry_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(PickRegistry_set_Instance, "public static set_Instance(value)")
    KAVRIN_FIELD(DisplayShader, "private ZolvaEngine.Shader")
    KAVRIN_FIELD(PickShader, "private ZolvaEngine.Shader")
    KAVRIN_FIELD(CurrentColour, "private ZolvaEngine.Color")
    KAVRIN_FIELD(NothingHighlighted, "private bool")
    KAVRIN_FIELD(Keys, "private System.Collections.Generic.Dictionary`2<string, object>")
    KAVRIN_METHOD(PickRegistry_ctor, "public .ctor()")
    KAVRIN_METHOD(PickRegistry_get_PickShader, "public get_PickShader()")
    KAVRIN_METHOD(PickRegistry_get_PartName, "public get_PartName()")
    KAVRIN_METHOD(PickRegistry_set_PartName, "public set_PartName(value)")
    KAVRIN_METHOD(PickRegistry_ShowPart, "public ShowPart(partName)")
    KAVRIN_METHOD(PickRegistry_Clear, "public Clear()")
    KAVRIN_METHOD(PickRegistry_AddEntry, "public AddEntry(name, entry)")
    KAVRIN_METHOD(PickRegistry_GetEntry, "public GetEntry(name)")
    KAVRIN_METHOD(PickRegistry_SelectKey, "public SelectKey(name)")
    KAVRIN_METHOD(PickRegistry_ClearHighlight, "public ClearHighlight()")
    KAVRIN_METHOD(PickRegistry_GetReplacementShader, "public GetReplacementShader()")
    KAVRIN_METHOD(PickRegistry_OnPicked, "public OnPicked()")
    KAVRIN_METHOD(PickRegistry_TryPick, "public TryPick(out key, colour)")
    KAVRIN_METHOD(PickRegistry_Highlight, "public Highlight(keyName)")
    KAVRIN_METHOD(PickRegistry_MapTextureName, "public static MapTextureName(materialName, out textureName)")
    KAVRIN_METHOD(PickRegistry_ApplyDisplayShader, "public ApplyDisplayShader(obj)")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_KeyEntry, kavrin::String*, kavrin::Object*, "string", "object", App::kAppScriptAssembly)
