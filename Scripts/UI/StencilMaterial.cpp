// ZolvaEngine.UI.StencilMaterial and Misc: the cache of stencil variants of materials, one
// variant per base material and stencil state, shared by all its holders and destroyed when the
// last one gives it back.

#include "Scripts/UI/Masking.h"
#include "Scripts/UI/StencilShaderNames.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Add hands out a variant of a base material for a given stencil state, looking first through one
// static list for an entry with the same base and settings and raising its count, and building a
// new variant only when none matches. Each variant obtained from Add needs one Remove, since the
// count alone decides when it is destroyed. When no variant is needed or the shader cannot support
// one, Add returns the base material itself, so callers can use the result either way. The Misc
// functions hold the destruction rules that Remove and ClearAll rely on.
KAVRIN_EXTERN(StencilMaterial_PropertyToID, "ZolvaEngine.Shader::PropertyToID(System.String)", int32_t(kavrin::String*));
KAVRIN_EXTERN(StencilMaterial_HasProperty, "ZolvaEngine.Material::HasProperty(System.Int32)", bool(Material*, int32_t));
KAVRIN_EXTERN(StencilMaterial_CreateWithMaterial, "ZolvaEngine.Material::CreateWithMaterial(ZolvaEngine.Material,ZolvaEngine.Material)",
              void(Material*, Material*));
KAVRIN_EXTERN(StencilMaterial_EnableKeyword, "ZolvaEngine.Material::EnableKeyword(System.String)", void(Material*, kavrin::String*));
KAVRIN_EXTERN(StencilMaterial_DisableKeyword, "ZolvaEngine.Material::DisableKeyword(System.String)", void(Material*, kavrin::String*));
KAVRIN_EXTERN(Misc_Application_get_isPlaying, "ZolvaEngine.Application::get_isPlaying()", bool());

// Hidden in the hierarchy and the inspector, never saved: the variants are made at run time.
constexpr HideFlags kStencilVariantHideFlags = static_cast<HideFlags>(61);

// The list lives in the class statics, so all callers share one cache.
StencilMaterialStatics* StencilMaterialState() { return kavrin::ClassStatics<StencilMaterialStatics>(ZolvaEngine_UI_StencilMaterial); }

// Creates the list, so it has to run before Add, Remove or ClearAll, all of which use the list
// without a null check.
void StencilMaterial_cctor()
{
    StencilMaterialState()->m_List = reinterpret_cast<StencilEntryList*>(kavrin_object_new(List_UIStencilEntry));
}

// These defaults describe a stencil state that always passes and changes nothing. Add overwrites
// both for every entry it makes.
void StencilEntry_ctor(StencilEntry* self)
{
    self->operation = kStencilOpKeep;
    self->compareFunction = kCompareAlways;
}

// Uses the engine's own equality with null, not a plain pointer test, as the engine decides what
// counts as a missing object.
bool StencilMaterialAlive(Material* material) { return !Object_op_Equality(reinterpret_cast<Object*>(material), nullptr); }

bool StencilMaterialHas(Material* material, const char* property)
{
    return StencilMaterial_HasProperty(material, StencilMaterial_PropertyToID(kavrin_string_new(property)));
}

void StencilMaterialSetInt(Material* material, const char* property, int32_t value)
{
    Material_SetInt(material, kavrin_string_new(property), value);
}

// The oldest form: kept so that old callers compile; it makes nothing.
Material* StencilMaterial_AddObsolete(Material*, int32_t) { return nullptr; }
}


StencilEntryList* StencilMaterial_Entries() { return StencilMaterialState()->m_List; }

Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask,
                              int32_t readMask, int32_t writeMask)
{
    // Nothing would differ from the base when no stencil ID is set and all colour channels are
    // written. ID 0 with a restricted colour mask still gets a variant, because there the colour
    // mask alone has to change.
    if ((stencilID <= 0 && colorWriteMask == kColorWriteAll) || !StencilMaterialAlive(baseMat))
        return baseMat;

    struct Required
    {
        const char* property;
        const char* meaning;
    };
    // Every property that Add sets without a further check must be listed here. The alpha clip
    // property is left out on purpose of this test, since it is optional and checked on its own
    // later.
    static const Required kRequired[] = {
        {kStencilRefProperty, "the stencil reference"},       {kStencilOpProperty, "the stencil operation"},
        {kStencilCompProperty, "the stencil comparison"},     {kStencilReadMaskProperty, "the stencil read mask"},
        {kStencilWriteMaskProperty, "the stencil write mask"}, {kColorMaskProperty, "the colour write mask"},
    };
    // Stops at the first missing property, so an unsuitable material gives one warning per call
    // and comes back unchanged and uncounted.
    for (const Required& required : kRequired)
    {
        if (StencilMaterialHas(baseMat, required.property))
            continue;
        const std::string text = std::string("Material \"") + ScriptText(Object_get_name(reinterpret_cast<Object*>(baseMat))) +
                                 "\" cannot be used for masking: its shader has no " + required.property + " property (" + required.meaning + ").";
        Debug_LogText(LogType::Warning, text.c_str(), reinterpret_cast<Object*>(baseMat));
        return baseMat;
    }

    StencilEntryList* list = StencilMaterial_Entries();
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
    {
        StencilEntry* entry = kavrin::list_detail::GetItem(list, i);
        // The base and all six settings must match, because a variant shared between different
        // states would change the drawing of its other holders. The alpha clip flag needs no
        // comparison, as it follows from the operation and the write mask. A new setting in Add
        // has to be added here too.
        if (Object_op_Equality(reinterpret_cast<Object*>(entry->baseMaterial), reinterpret_cast<Object*>(baseMat)) && entry->stencilId == stencilID &&
            entry->operation == operation && entry->compareFunction == compareFunction && entry->readMask == readMask &&
            entry->writeMask == writeMask && entry->colorMask == colorWriteMask)
        {
            // One more holder: two calls with the same arguments return the same material with a
            // count of 2, and it then takes two Removes to destroy it.
            ++entry->count;
            return entry->customMaterial;
        }
    }

    auto* entry = reinterpret_cast<StencilEntry*>(kavrin_object_new(ZolvaEngine_UI_StencilMaterial_StencilEntry));
    StencilEntry_ctor(entry);
    // The caller of this Add is the first holder, so the count starts at 1 and not 0.
    entry->count = 1;
    entry->baseMaterial = baseMat;
    auto* custom = reinterpret_cast<Material*>(kavrin_object_new(ZolvaEngine_Material));
    StencilMaterial_CreateWithMaterial(custom, baseMat);
    entry->customMaterial = custom;
    Object_set_hideFlags(reinterpret_cast<Object*>(custom), kStencilVariantHideFlags);
    entry->stencilId = stencilID;
    entry->operation = operation;
    entry->compareFunction = compareFunction;
    entry->readMask = readMask;
    entry->writeMask = writeMask;
    entry->colorMask = colorWriteMask;
    // True only for a variant that can change the stencil buffer. The keep operation or a write
    // mask of 0 leaves the buffer as it is, so no clipping is needed. When it does write,
    // discarding transparent pixels keeps them out of the mask, as a discarded pixel writes no
    // stencil value.
    entry->useAlphaClip = operation != kStencilOpKeep && writeMask > 0;

    // Spells out the whole state, so that variants of one base can be told apart by name.
    // WriteMask comes before ReadMask here, the reverse of the argument order.
    const std::string name = "Stencil Id " + std::to_string(stencilID) + ", Op " + std::to_string(operation) + ", Comp " +
                             std::to_string(compareFunction) + ", WriteMask " + std::to_string(writeMask) + ", ReadMask " +
                             std::to_string(readMask) + ", ColorMask " + std::to_string(colorWriteMask) + ", AlphaClip " +
                             (entry->useAlphaClip ? "True" : "False") + " (" +
                             ScriptText(Object_get_name(reinterpret_cast<Object*>(baseMat))) + ")";
    Object_set_name(reinterpret_cast<Object*>(custom), kavrin_string_new(name.c_str()));

    // These six can be set without another test because the loop above found them on the base
    // material.
    StencilMaterialSetInt(custom, kStencilRefProperty, stencilID);
    StencilMaterialSetInt(custom, kStencilOpProperty, operation);
    StencilMaterialSetInt(custom, kStencilCompProperty, compareFunction);
    StencilMaterialSetInt(custom, kStencilReadMaskProperty, readMask);
    StencilMaterialSetInt(custom, kStencilWriteMaskProperty, writeMask);
    StencilMaterialSetInt(custom, kColorMaskProperty, colorWriteMask);
    if (StencilMaterialHas(custom, kUseAlphaClipProperty))
        StencilMaterialSetInt(custom, kUseAlphaClipProperty, entry->useAlphaClip ? 1 : 0);
    // The keyword is set in both directions, because the base material may already have it enabled
    // and the variant would otherwise keep it against its own state.
    if (entry->useAlphaClip)
        StencilMaterial_EnableKeyword(custom, kavrin_string_new(kAlphaClipKeyword));
    else
        StencilMaterial_DisableKeyword(custom, kavrin_string_new(kAlphaClipKeyword));

    kavrin::list_detail::Add(list, entry);
    return custom;
}

// Masks of 255 cover all eight bits of a stencil value, so the full value is compared and written.
Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask)
{
    return StencilMaterial_Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
}

// Gives back one hold. A material that is not in the list, such as a base material that Add
// returned unchanged, passes through the loop without effect, so callers need not know which kind
// they hold.
void StencilMaterial_Remove(Material* customMat)
{
    if (!StencilMaterialAlive(customMat))
        return;
    StencilEntryList* list = StencilMaterial_Entries();
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
    {
        StencilEntry* entry = kavrin::list_detail::GetItem(list, i);
        // Each variant was created for one entry, so comparing pointers is enough and at most one
        // entry can match.
        if (entry->customMaterial != customMat)
            continue;
        // With a count of 2, the first Remove leaves 1 and the variant lives on; the second
        // reaches 0 and destroys it.
        if (--entry->count == 0)
        {
            Misc_DestroyImmediate(reinterpret_cast<Object*>(entry->customMaterial));
            entry->baseMaterial = nullptr;
            // Removing inside the loop shifts the later entries down by one, which does no harm
            // here because the function returns straight after.
            kavrin::list_detail::RemoveAt(list, i);
        }
        return;
    }
}

// Destroys every variant whatever its count, so materials handed out earlier must no longer be
// used. A later Remove for one of them finds no entry and does nothing.
void StencilMaterial_ClearAll()
{
    StencilEntryList* list = StencilMaterial_Entries();
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
    {
        StencilEntry* entry = kavrin::list_detail::GetItem(list, i);
        Misc_DestroyImmediate(reinterpret_cast<Object*>(entry->customMaterial));
        entry->baseMaterial = nullptr;
    }
    kavrin::list_detail::Clear(list);
}

namespace
{
// Add is overloaded, so these two wrappers give the registration below a separate name for each
// form.
Material* StencilMaterial_AddFullMasks(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask)
{
    return StencilMaterial_Add(baseMat, stencilID, operation, compareFunction, colorWriteMask);
}
Material* StencilMaterial_AddWithMasks(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask,
                                       int32_t readMask, int32_t writeMask)
{
    return StencilMaterial_Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, readMask, writeMask);
}
}

// Chooses the way of destruction by whether the application is playing: the ordinary Destroy while
// it plays, the immediate one otherwise. Null is ignored.
void Misc_Destroy(Object* obj)
{
    if (Object_op_Equality(obj, nullptr))
        return;
    if (Misc_Application_get_isPlaying())
    {
        // Destroy is deferred, so a game object is first taken out of its parent; otherwise code
        // that walks the parent's children later in the frame would still find it.
        if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(obj), ZolvaEngine_GameObject))
            Transform_set_parent(GameObject_get_transform(reinterpret_cast<GameObject*>(obj)), nullptr);
        Object_Destroy(obj);
    }
    else
        Object_DestroyImmediate(obj);
}

// Deferred even here: a variant may still be bound to a renderer for the frame being built.
void Misc_DestroyImmediate(Object* obj)
{
    if (Object_op_Equality(obj, nullptr))
        return;
    Object_Destroy(obj);
}
}
}

using namespace ZolvaEngine::UI;

// A static class, registered without instance fields: its one piece of state is m_List. The three
// forms of Add are bound from functions with different names.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_StencilMaterial, kavrin::Object, ZolvaEngine::kUIAssembly, "public static class ZolvaEngine.UI.StencilMaterial")
    KAVRIN_STATICS(StencilMaterialStatics)
    KAVRIN_STATIC_FIELD(m_List, "private static")
    KAVRIN_METHOD(StencilMaterial_cctor, "private static .cctor()")
    KAVRIN_METHOD(StencilMaterial_AddObsolete, "[System.Obsolete(\"Use Material.Add instead.\")] public static Add(baseMat, stencilID)")
    KAVRIN_METHOD(StencilMaterial_AddFullMasks, "public static Add(baseMat, stencilID, operation, compareFunction, colorWriteMask)")
    KAVRIN_METHOD(StencilMaterial_AddWithMasks,
                  "public static Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, readMask, writeMask)")
    KAVRIN_METHOD(StencilMaterial_Remove, "public static Remove(customMat)")
    KAVRIN_METHOD(StencilMaterial_ClearAll, "public static ClearAll()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_StencilMaterial_StencilEntry, StencilEntry, ZolvaEngine::kUIAssembly,
                   "private class ZolvaEngine.UI.StencilMaterial/StencilEntry")
    KAVRIN_FIELD(baseMaterial, "public")
    KAVRIN_FIELD(customMaterial, "public")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(stencilId, "public")
    KAVRIN_FIELD(operation, "public")
    KAVRIN_FIELD(compareFunction, "public")
    KAVRIN_FIELD(readMask, "public")
    KAVRIN_FIELD(writeMask, "public")
    KAVRIN_FIELD(useAlphaClip, "public")
    KAVRIN_FIELD(colorMask, "public")
    KAVRIN_METHOD(StencilEntry_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Misc, kavrin::Object, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.Misc")
    KAVRIN_METHOD(Misc_Destroy, "public static Destroy(obj)")
    KAVRIN_METHOD(Misc_DestroyImmediate, "public static DestroyImmediate(obj)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIStencilEntry, StencilEntry*, "ZolvaEngine.UI.StencilMaterial/StencilEntry", ZolvaEngine::kUIAssembly)
