// The script natives of ZolvaEngine.Renderer's materials and bounds. "material" hands out the
// renderer's own instance of a material (made from the shared one on first use); "sharedMaterial"
// the material as assigned. Material ids of null script objects are stored as 0.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Graphics/Renderer.h"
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
    Renderer& RendererSelf(ScriptingObjectPtr self) { return *static_cast<Renderer*>(ScriptingEngineSelf(self, *TypeOf<Renderer>())); }

    InstanceID MaterialIDOf(ScriptingObjectPtr material) { return material != nullptr ? GetInstanceIDFromScriptingWrapper(material) : kInstanceIDNone; }

    // The renderer's own material at index: the list grows to index + 1; the shared material (or
    // the default one where there is none) is copied once and the copy stored in its place.
    Material* MaterialInstanceAt(Renderer& renderer, int index)
    {
        if (renderer.GetMaterialCount() <= index)
            renderer.SetMaterialCount(index + 1);
        Material* shared = renderer.GetMaterialPPtr(index);
        Material* instance = Material::GetInstantiatedMaterial(shared, renderer, false);
        if (instance != nullptr && instance != shared)
            renderer.SetMaterial(PPtr<Material>(instance), index);
        return instance;
    }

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

    ScriptingObjectPtr Renderer_GetMaterial(ScriptingObjectPtr self) { return ScriptingWrapperFor(MaterialInstanceAt(RendererSelf(self), 0)); }

    ScriptingObjectPtr Renderer_GetSharedMaterial(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        if (renderer.GetMaterialCount() == 0)
            return nullptr;
        return ScriptingWrapperFor(static_cast<Material*>(renderer.GetMaterialPPtr(0)));
    }

    void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = RendererSelf(self);
        renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
        renderer.SetMaterial(PPtr<Material>(MaterialIDOf(material)), 0);
    }

    ScriptingArrayPtr Renderer_GetMaterialArray(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        const int count = std::max(renderer.GetMaterialCount(), 0);
        std::vector<ScriptingObjectPtr> instances(size_t(count), nullptr);
        for (int i = 0; i < count; ++i)
            instances[size_t(i)] = ScriptingWrapperFor(MaterialInstanceAt(renderer, i));
        return ScriptingArrayFromObjects(instances.data(), instances.size(), MaterialArrayClass());
    }

    void Renderer_SetMaterialArray(ScriptingObjectPtr self, ScriptingArrayPtr materials)
    {
        Renderer& renderer = RendererSelf(self);
        const uint32_t count = ScriptingArrayLength(materials);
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
        if (gameObject == nullptr || !GetRendererWorldBox(*gameObject, ret))
            ret = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }

    ScriptingBindingNative s_RendererGetMaterial("ZolvaEngine.Renderer::GetMaterial", &Renderer_GetMaterial);
    ScriptingBindingNative s_RendererGetSharedMaterial("ZolvaEngine.Renderer::GetSharedMaterial", &Renderer_GetSharedMaterial);
    ScriptingBindingNative s_RendererSetMaterial("ZolvaEngine.Renderer::SetMaterial", &Renderer_SetMaterial);
    ScriptingBindingNative s_RendererGetMaterialArray("ZolvaEngine.Renderer::GetMaterialArray", &Renderer_GetMaterialArray);
    ScriptingBindingNative s_RendererSetMaterialArray("ZolvaEngine.Renderer::SetMaterialArray", &Renderer_SetMaterialArray);
    ScriptingBindingNative s_RendererGetBounds("ZolvaEngine.Renderer::get_bounds_Injected", &Renderer_get_bounds_Injected);
}
