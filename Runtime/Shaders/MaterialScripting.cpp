/*
 * Carries script calls on shaders and materials over to the engine objects, through static binding
 * entries at the end that pair script method names with native functions. A native first turns the
 * script wrappers it receives into engine objects, raising a script exception where a required one
 * is missing, then calls the operation and wraps an object result for the script. Material
 * construction runs the other way: the script wrapper exists first, and a new engine material is
 * created and connected to it. The operations ahead of the natives take references, so null checks
 * must be done before calling them.
 */
#include "Runtime/Shaders/MaterialScripting.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

// Passes on the default shader unchecked, so a caller has to cope with null.
Shader* LoadErrorShader()
{
    return Shader::GetDefault();
}

// Reaches further than the error shader: the default shaders are unloaded together, and the
// remembered global maximum LOD setting goes with them.
void ReleaseErrorShader()
{
    Shader::UnloadDefaultShaders();
    ForgetShaderGlobalMaximumLODSetting();
}

int ShaderScripting::GetDisableBatchingType(const Shader& shader)
{
    const Glimra::RuntimeShader* runtime = shader.GetRuntimeShader();
    // A shader that has no runtime shader reports 0 instead of failing.
    return runtime != nullptr ? runtime->m_DisableBatching : 0;
}

// Gives the integer id that the material natives below expect as their name argument; they don't
// accept the string itself.
int ShaderScripting::PropertyToID(ICallString name)
{
    return FastPropertyNameFromScriptString(name);
}

namespace
{
    // Ties a freshly created material to the wrapper that asked for it. With a null wrapper the
    // material is still returned, just unconnected, so engine code can call the creation functions
    // without a script object.
    Material* Connect(ScriptingObjectPtr self, Material* material)
    {
        if (material != nullptr && self != nullptr)
            ConnectScriptingWrapper(self, material);
        return material;
    }
}

Material* MaterialScripting::CreateWithShader(ScriptingObjectPtr self, Shader& shader)
{
    return Connect(self, Material::CreateMaterial(&shader, 0));
}

Material* MaterialScripting::CreateWithMaterial(ScriptingObjectPtr self, const Material& source)
{
    return Connect(self, Material::CreateMaterialCopy(source, 0));
}

Material* MaterialScripting::CreateWithString(ScriptingObjectPtr self)
{
    ErrorString("Trying to create a material from string - this is no longer supported.");
    // Without the built-in error shader the material still exists and builds nothing.
    return Connect(self, Material::CreateMaterial(LoadErrorShader(), 0));
}

// ---------------------------------------------------------------------------------------------
// The natives: object arguments checked here, before the operations above run.

namespace
{
    // Goes from wrapper to instance ID to live object, then casts with a type check. A null
    // wrapper, an ID that finds no object and an object of the wrong type all end up as null, so
    // callers can't tell these cases apart.
    template<class T>
    T* NativeOf(ScriptingObjectPtr object)
    {
        Object* native = object != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object)) : nullptr;
        return native != nullptr ? dynamic_zolva_cast<T>(native) : nullptr;
    }

    // For the object a method is called on. The dereference after the check relies on the raise
    // call not returning.
    template<class T>
    T& Self(ScriptingObjectPtr self)
    {
        T* native = NativeOf<T>(self);
        if (native == nullptr)
            RaiseNullReferenceException();
        return *native;
    }

    // For required object arguments: like Self, but the exception names the offending parameter so
    // the script author can find it.
    template<class T>
    T& Argument(ScriptingObjectPtr object, const char* name)
    {
        T* native = NativeOf<T>(object);
        if (native == nullptr)
            RaiseArgumentNullException(name);
        return *native;
    }

    // Shader

    int32_t Shader_PropertyToID(ICallString name)
    {
        return ShaderScripting::PropertyToID(name);
    }

    int32_t Shader_get_disableBatching(ScriptingObjectPtr self)
    {
        return ShaderScripting::GetDisableBatchingType(Self<Shader>(self));
    }

    ScriptingObjectPtr Shader_Find(ICallString name)
    {
        // A null name is an error, while a missing script mapper or an unknown name simply yields
        // a null shader.
        if (name == nullptr)
            RaiseArgumentNullException("name");
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(ScriptingStringToCoreString(name, kMemTempAlloc)) : nullptr;
        return ScriptingWrapperFor(shader);
    }

    // Material construction

    void Material_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
    {
        // The source argument is resolved before the creation function runs, so a missing shader
        // raises without leaving a half-made material behind. Self isn't resolved here because its
        // wrapper has no material until Connect runs.
        MaterialScripting::CreateWithShader(self, Argument<Shader>(shader, "shader"));
    }

    void Material_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
    {
        MaterialScripting::CreateWithMaterial(self, Argument<Material>(source, "source"));
    }

    void Material_CreateWithString(ScriptingObjectPtr self)
    {
        MaterialScripting::CreateWithString(self);
    }

    // Material members

    ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
    {
        return ScriptingWrapperFor(Self<Material>(self).GetShader());
    }

    void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
    {
        // Uses NativeOf, not Argument, so null is a permitted value: a null or destroyed shader
        // reaches SetShader as null and raises nothing.
        Self<Material>(self).SetShader(NativeOf<Shader>(shader));
    }

    void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue)
    {
        Self<Material>(self).SetCustomRenderQueue(queue);
    }

    bool Material_HasProperty(ScriptingObjectPtr self, int32_t name)
    {
        return Self<Material>(self).HasProperty(name);
    }

    float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t name)
    {
        return Self<Material>(self).GetFloat(name);
    }

    void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t name, float value)
    {
        Self<Material>(self).SetFloat(name, value);
    }

    // The colour travels through a reference to the caller's storage, not as a return value; if
    // Self raises, that storage is left unwritten.
    void Material_GetColorImpl_Injected(ScriptingObjectPtr self, int32_t name, ColorRGBAf& ret)
    {
        ret = Self<Material>(self).GetColor(name);
    }

    void Material_SetColorImpl_Injected(ScriptingObjectPtr self, int32_t name, ColorRGBAf& value)
    {
        Self<Material>(self).SetColor(name, value);
    }

    ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t name)
    {
        return ScriptingWrapperFor(Self<Material>(self).GetTexture(name));
    }

    void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr texture)
    {
        // As with the shader setter, a null texture is passed on, which lets a script clear the
        // slot.
        Self<Material>(self).SetTexture(name, NativeOf<Texture>(texture));
    }

    void Material_EnableKeyword(ScriptingObjectPtr self, ICallString keyword)
    {
        // The converted string is a temporary that lives until the end of this statement.
        Self<Material>(self).EnableKeyword(ScriptingStringToCoreString(keyword, kMemTempAlloc));
    }

    void Material_DisableKeyword(ScriptingObjectPtr self, ICallString keyword)
    {
        Self<Material>(self).DisableKeyword(ScriptingStringToCoreString(keyword, kMemTempAlloc));
    }

    // These objects are built during static initialisation, each pairing a full script method name
    // with a function. The string must match the script side exactly, including endings such as
    // Impl_Injected, and the function's parameters must match that method's native signature.
    ScriptingBindingNative s_ShaderPropertyToID("ZolvaEngine.Shader::PropertyToID", &Shader_PropertyToID);
    ScriptingBindingNative s_ShaderDisableBatching("ZolvaEngine.Shader::get_disableBatching", &Shader_get_disableBatching);
    ScriptingBindingNative s_ShaderFind("ZolvaEngine.Shader::Find", &Shader_Find);
    ScriptingBindingNative s_MaterialCreateWithShader("ZolvaEngine.Material::CreateWithShader", &Material_CreateWithShader);
    ScriptingBindingNative s_MaterialCreateWithMaterial("ZolvaEngine.Material::CreateWithMaterial", &Material_CreateWithMaterial);
    ScriptingBindingNative s_MaterialCreateWithString("ZolvaEngine.Material::CreateWithString", &Material_CreateWithString);
    ScriptingBindingNative s_MaterialGetShader("ZolvaEngine.Material::get_shader", &Material_get_shader);
    ScriptingBindingNative s_MaterialSetShader("ZolvaEngine.Material::set_shader", &Material_set_shader);
    ScriptingBindingNative s_MaterialSetRenderQueue("ZolvaEngine.Material::set_renderQueue", &Material_set_renderQueue);
    ScriptingBindingNative s_MaterialHasProperty("ZolvaEngine.Material::HasProperty", &Material_HasProperty);
    ScriptingBindingNative s_MaterialGetFloat("ZolvaEngine.Material::GetFloatImpl", &Material_GetFloatImpl);
    ScriptingBindingNative s_MaterialSetFloat("ZolvaEngine.Material::SetFloatImpl", &Material_SetFloatImpl);
    ScriptingBindingNative s_MaterialGetColor("ZolvaEngine.Material::GetColorImpl_Injected", &Material_GetColorImpl_Injected);
    ScriptingBindingNative s_MaterialSetColor("ZolvaEngine.Material::SetColorImpl_Injected", &Material_SetColorImpl_Injected);
    ScriptingBindingNative s_MaterialGetTexture("ZolvaEngine.Material::GetTextureImpl", &Material_GetTextureImpl);
    ScriptingBindingNative s_MaterialSetTexture("ZolvaEngine.Material::SetTextureImpl", &Material_SetTextureImpl);
    ScriptingBindingNative s_MaterialEnableKeyword("ZolvaEngine.Material::EnableKeyword", &Material_EnableKeyword);
    ScriptingBindingNative s_MaterialDisableKeyword("ZolvaEngine.Material::DisableKeyword", &Material_DisableKeyword);
}
