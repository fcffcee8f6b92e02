// The script natives of ZolvaEngine.Renderer (materials, bounds, enabled state, visibility,
// sorting, static batching, lightmaps) and of ZolvaEngine.SortingLayer. "material" hands out the
// renderer's own instance of a material (made from the shared one on first use); "sharedMaterial"
// the material as assigned. Material ids of null script objects are stored as 0.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <vector>

namespace
{
    // Entry step of the natives that take a renderer. The result is dereferenced without a check,
    // so they rely on ScriptingEngineSelf to yield a renderer or not return at all.
    Renderer& RendererSelf(ScriptingObjectPtr self) { return *static_cast<Renderer*>(ScriptingEngineSelf(self, *TypeOf<Renderer>())); }

    // Tests for a null script object before asking for its id, so both material setters can pass
    // on null to empty a slot.
    InstanceID MaterialIDOf(ScriptingObjectPtr material) { return material != nullptr ? GetInstanceIDFromScriptingWrapper(material) : kInstanceIDNone; }

    // The renderer's own material at index: the list grows to index + 1; the shared material (or
    // the default one where there is none) is copied once and the copy stored in its place.
    Material* MaterialInstanceAt(Renderer& renderer, int index)
    {
        // A read can therefore change the renderer: asking for material 0 of one that has no slots
        // leaves it with one.
        if (renderer.GetMaterialCount() <= index)
            renderer.SetMaterialCount(index + 1);
        Material* shared = renderer.GetMaterialPPtr(index);
        Material* instance = Material::GetInstantiatedMaterial(shared, renderer, false);
        // Getting the same material back means the slot already holds this renderer's own
        // instance, so it is not written again. A null result leaves the slot alone as well.
        if (instance != nullptr && instance != shared)
            renderer.SetMaterial(PPtr<Material>(instance), index);
        return instance;
    }

    // Element class for the material arrays given to scripts. The base object class stands in when
    // Material has no scripting class, and an exception is raised when that is missing too, since
    // an array cannot be made without an element class.
    ScriptingClassPtr MaterialArrayClass()
    {
        if (ScriptingClassPtr klass = GetScriptingClassForNativeType(TypeOf<Material>()))
            return klass;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingClassPtr objectClass = classes != nullptr ? classes->Class(kCoreObject) : nullptr;
        if (objectClass == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        return objectClass;
    }

    // Works on slot 0 and may create the instance, so even a plain read can replace the shared
    // material in that slot.
    ScriptingObjectPtr Renderer_GetMaterial(ScriptingObjectPtr self) { return ScriptingWrapperFor(MaterialInstanceAt(RendererSelf(self), 0)); }

    ScriptingObjectPtr Renderer_GetSharedMaterial(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        // Unlike Renderer_GetMaterial, this does not grow the list: no slots means null, and the
        // renderer is left unchanged.
        if (renderer.GetMaterialCount() == 0)
            return nullptr;
        return ScriptingWrapperFor(static_cast<Material*>(renderer.GetMaterialPPtr(0)));
    }

    void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = RendererSelf(self);
        // Makes sure slot 0 exists without dropping others: a count of 0 becomes 1, while a count
        // of 3 stays 3 and only the first slot is replaced.
        renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
        renderer.SetMaterial(PPtr<Material>(MaterialIDOf(material)), 0);
    }

    ScriptingArrayPtr Renderer_GetMaterialArray(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        // Kept from going below zero because the count is turned into a size_t next, where a
        // negative number would become a huge one.
        const int count = std::max(renderer.GetMaterialCount(), 0);
        std::vector<ScriptingObjectPtr> instances(size_t(count), nullptr);
        // Each slot goes through MaterialInstanceAt, so one read of the array can copy every
        // material of the renderer. The list does not grow here, as i stays below the count.
        for (int i = 0; i < count; ++i)
            instances[size_t(i)] = ScriptingWrapperFor(MaterialInstanceAt(renderer, i));
        return ScriptingArrayFromObjects(instances.data(), instances.size(), MaterialArrayClass());
    }

    void Renderer_SetMaterialArray(ScriptingObjectPtr self, ScriptingArrayPtr materials)
    {
        Renderer& renderer = RendererSelf(self);
        // Must come before the length is taken. The renderer is resolved first, so a bad self is
        // dealt with ahead of a null array.
        if (materials == nullptr)
            RaiseArgumentNullException("m");
        const uint32_t count = ScriptingArrayLength(materials);
        // The list takes the exact length of the array. Three slots given an array of two end up
        // as two, and an empty array removes them all. A null element still takes up its slot,
        // stored with the none id.
        renderer.SetMaterialCount(int(count));
        for (uint32_t i = 0; i < count; ++i)
            renderer.SetMaterial(PPtr<Material>(MaterialIDOf(*ScriptingArrayObjectElementPtr(materials, i))), int(i));
    }

    // The world box of the first renderer of the renderer's game object (normally itself); zero
    // when the game object has none.
    void Renderer_get_bounds_Injected(ScriptingObjectPtr self, AABB& ret)
    {
        Renderer& renderer = RendererSelf(self);
        GameObject* gameObject = renderer.GetGameObject();
        // The game object is tested first because the next call dereferences it. Either failure
        // writes the zero box, so the script does not see a leftover value in ret.
        if (gameObject == nullptr || !GetRendererWorldBox(*gameObject, ret))
            ret = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }

    // Same shape as Renderer_GetMaterialArray, but it hands out the materials as assigned: nothing
    // is copied and no slot is written.
    ScriptingArrayPtr Renderer_GetSharedMaterialArray(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        const int count = std::max(renderer.GetMaterialCount(), 0);
        std::vector<ScriptingObjectPtr> shared(size_t(count), nullptr);
        for (int i = 0; i < count; ++i)
            shared[size_t(i)] = ScriptingWrapperFor(static_cast<Material*>(renderer.GetMaterialPPtr(i)));
        return ScriptingArrayFromObjects(shared.data(), shared.size(), MaterialArrayClass());
    }

    bool Renderer_get_enabled(ScriptingObjectPtr self) { return RendererSelf(self).GetEnabled(); }
    void Renderer_set_enabled(ScriptingObjectPtr self, bool enabled) { RendererSelf(self).SetEnabled(enabled); }

    bool Renderer_get_isVisible(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        // The flag alone is not enough: a renderer that is not in a scene reports false even while
        // its flag is still set.
        return renderer.IsVisibleFlagSet() && renderer.IsInScene();
    }

    int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self) { return RendererSelf(self).GetSortingLayerID(); }
    int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self) { return RendererSelf(self).GetSortingOrder(); }

    void Renderer_set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
    {
        Renderer& renderer = RendererSelf(self);
        // Only the transform's id is handed to the renderer, not a pointer to it. Passing null
        // clears the root.
        renderer.SetStaticBatchRootID(transform != nullptr ? GetInstanceIDFromScriptingWrapper(transform) : kInstanceIDNone);
    }

    int32_t Renderer_get_staticBatchIndex(ScriptingObjectPtr self) { return (int32_t)RendererSelf(self).GetStaticBatchIndex(); }

    // Both values keep their low 16 bits. A mesh renderer's bounds follow its new range.
    void Renderer_SetStaticBatchInfo(ScriptingObjectPtr self, int32_t firstSubMesh, int32_t subMeshCount)
    {
        Renderer& renderer = RendererSelf(self);
        // The object's real type picks the call, so a mesh renderer goes through the function of
        // its own class. The casts wrap rather than clamp: 65537 arrives as 1 and -1 as 65535.
        if (MeshRenderer* meshRenderer = dynamic_zolva_cast<MeshRenderer>(&renderer))
            meshRenderer->SetStaticBatchInfo((uint16_t)firstSubMesh, (uint16_t)subMeshCount);
        else
            renderer.SetStaticBatchInfo((uint16_t)firstSubMesh, (uint16_t)subMeshCount);
    }

    // Lightmap type 1 is the realtime lightmap, every other the baked one.
    int32_t Renderer_GetLightmapIndex(ScriptingObjectPtr self, int32_t type)
    {
        Renderer& renderer = RendererSelf(self);
        // The index is held in 16 bits without a sign, so scripts get -1 in place of 0xFFFF. Other
        // values pass unchanged, and 0xFFFE is seen as 65534.
        const uint16_t index = type == 1 ? renderer.GetLightmapIndexDynamic() : renderer.GetLightmapIndex();
        return index == 0xFFFF ? -1 : (int32_t)index;
    }

    void Renderer_GetLightmapST_Injected(ScriptingObjectPtr self, int32_t type, Vector4f& ret)
    {
        Renderer& renderer = RendererSelf(self);
        // Must choose by type in the same way as Renderer_GetLightmapIndex, or a script would pair
        // the index of one lightmap with the scale and offset of the other.
        ret = type == 1 ? renderer.GetLightmapSTDynamic() : renderer.GetLightmapST();
    }

    int32_t SortingLayer_GetLayerValueFromID(int32_t id)
    {
        TagManager* tags = GetTagManager();
        // The id is signed on the script side and unsigned in the tag manager; the cast keeps its
        // bits, so negative ids still match. Without a tag manager the value is 0.
        return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID((uint32_t)id) : 0;
    }

    // Each object from here on ties a script method name to its native while static objects are
    // being initialised. Nothing else in these lines calls the natives, so a name that differs
    // from the script side leaves its function unreached, and a changed signature has to be
    // changed there too.
    ScriptingBindingNative s_RendererGetSharedMaterialArray("ZolvaEngine.Renderer::GetSharedMaterialArray", &Renderer_GetSharedMaterialArray);
    ScriptingBindingNative s_RendererGetEnabled("ZolvaEngine.Renderer::get_enabled", &Renderer_get_enabled);
    ScriptingBindingNative s_RendererSetEnabled("ZolvaEngine.Renderer::set_enabled", &Renderer_set_enabled);
    ScriptingBindingNative s_RendererIsVisible("ZolvaEngine.Renderer::get_isVisible", &Renderer_get_isVisible);
    ScriptingBindingNative s_RendererSortingLayerID("ZolvaEngine.Renderer::get_sortingLayerID", &Renderer_get_sortingLayerID);
    ScriptingBindingNative s_RendererSortingOrder("ZolvaEngine.Renderer::get_sortingOrder", &Renderer_get_sortingOrder);
    ScriptingBindingNative s_RendererStaticBatchRoot("ZolvaEngine.Renderer::set_staticBatchRootTransform", &Renderer_set_staticBatchRootTransform);
    ScriptingBindingNative s_RendererStaticBatchIndex("ZolvaEngine.Renderer::get_staticBatchIndex", &Renderer_get_staticBatchIndex);
    ScriptingBindingNative s_RendererSetStaticBatchInfo("ZolvaEngine.Renderer::SetStaticBatchInfo", &Renderer_SetStaticBatchInfo);
    ScriptingBindingNative s_RendererGetLightmapIndex("ZolvaEngine.Renderer::GetLightmapIndex", &Renderer_GetLightmapIndex);
    // The names ending in _Injected belong to natives that return void and write their struct
    // result through the last reference parameter.
    ScriptingBindingNative s_RendererGetLightmapST("ZolvaEngine.Renderer::GetLightmapST_Injected", &Renderer_GetLightmapST_Injected);
    ScriptingBindingNative s_SortingLayerValueFromID("ZolvaEngine.SortingLayer::GetLayerValueFromID", &SortingLayer_GetLayerValueFromID);
    ScriptingBindingNative s_RendererGetMaterial("ZolvaEngine.Renderer::GetMaterial", &Renderer_GetMaterial);
    ScriptingBindingNative s_RendererGetSharedMaterial("ZolvaEngine.Renderer::GetSharedMaterial", &Renderer_GetSharedMaterial);
    ScriptingBindingNative s_RendererSetMaterial("ZolvaEngine.Renderer::SetMaterial", &Renderer_SetMaterial);
    ScriptingBindingNative s_RendererGetMaterialArray("ZolvaEngine.Renderer::GetMaterialArray", &Renderer_GetMaterialArray);
    ScriptingBindingNative s_RendererSetMaterialArray("ZolvaEngine.Renderer::SetMaterialArray", &Renderer_SetMaterialArray);
    ScriptingBindingNative s_RendererGetBounds("ZolvaEngine.Renderer::get_bounds_Injected", &Renderer_get_bounds_Injected);
}
