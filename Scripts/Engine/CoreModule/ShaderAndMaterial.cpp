// ZolvaEngine.Shader and ZolvaEngine.Material: property ids, shader lookup and the material's
// constructors and property accessors, each a call of its engine binding. Property names are
// turned into ids once here, so the bindings take ids.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Shader { Object base; };

namespace
{
KAVRIN_EXTERN(Shader_PropertyToID_Native, "ZolvaEngine.Shader::PropertyToID(System.String)", int32_t(kavrin::String*));
KAVRIN_EXTERN(Shader_Find_Native, "ZolvaEngine.Shader::Find(System.String)", Shader*(kavrin::String*));
KAVRIN_EXTERN(Shader_get_disableBatching_Native, "ZolvaEngine.Shader::get_disableBatching()", int32_t(Shader*));

KAVRIN_EXTERN(Material_CreateWithShader_Native, "ZolvaEngine.Material::CreateWithShader", void(Material*, Shader*));
KAVRIN_EXTERN(Material_CreateWithMaterial_Native, "ZolvaEngine.Material::CreateWithMaterial", void(Material*, Material*));
KAVRIN_EXTERN(Material_CreateWithString_Native, "ZolvaEngine.Material::CreateWithString", void(Material*));
KAVRIN_EXTERN(Material_get_shader_Native, "ZolvaEngine.Material::get_shader()", Shader*(Material*));
KAVRIN_EXTERN(Material_set_shader_Native, "ZolvaEngine.Material::set_shader", void(Material*, Shader*));
KAVRIN_EXTERN(Material_set_renderQueue_Native, "ZolvaEngine.Material::set_renderQueue(System.Int32)", void(Material*, int32_t));
KAVRIN_EXTERN(Material_HasProperty_Native, "ZolvaEngine.Material::HasProperty(System.Int32)", bool(Material*, int32_t));
KAVRIN_EXTERN(Material_GetFloatImpl_Native, "ZolvaEngine.Material::GetFloatImpl(System.Int32)", float(Material*, int32_t));
KAVRIN_EXTERN(Material_SetFloatImpl_Native, "ZolvaEngine.Material::SetFloatImpl(System.Int32,System.Single)", void(Material*, int32_t, float));
KAVRIN_EXTERN(Material_GetColorImpl_Native, "ZolvaEngine.Material::GetColorImpl_Injected", void(Material*, int32_t, Color&));
KAVRIN_EXTERN(Material_SetColorImpl_Native, "ZolvaEngine.Material::SetColorImpl_Injected", void(Material*, int32_t, Color&));
KAVRIN_EXTERN(Material_GetTextureImpl_Native, "ZolvaEngine.Material::GetTextureImpl", Object*(Material*, int32_t));
KAVRIN_EXTERN(Material_SetTextureImpl_Native, "ZolvaEngine.Material::SetTextureImpl", void(Material*, int32_t, Object*));
KAVRIN_EXTERN(Material_EnableKeyword_Native, "ZolvaEngine.Material::EnableKeyword(System.String)", void(Material*, kavrin::String*));
KAVRIN_EXTERN(Material_DisableKeyword_Native, "ZolvaEngine.Material::DisableKeyword(System.String)", void(Material*, kavrin::String*));

void Material_ctor_Shader(Material* self, Shader* shader) { Material_CreateWithShader_Native(self, shader); }
void Material_ctor_Material(Material* self, Material* source) { Material_CreateWithMaterial_Native(self, source); }
// Materials from shader text are gone: the binding logs and makes an error-shader material.
void Material_ctor_String(Material* self, kavrin::String*) { Material_CreateWithString_Native(self); }

bool Material_HasPropertyNamed(Material* self, kavrin::String* name) { return Material_HasProperty_Native(self, Shader_PropertyToID_Native(name)); }
float Material_GetFloat(Material* self, kavrin::String* name) { return Material_GetFloatImpl_Native(self, Shader_PropertyToID_Native(name)); }
void Material_SetFloat(Material* self, kavrin::String* name, float value) { Material_SetFloatImpl_Native(self, Shader_PropertyToID_Native(name), value); }
Color Material_GetColor(Material* self, kavrin::String* name)
{
    Color color = {};
    Material_GetColorImpl_Native(self, Shader_PropertyToID_Native(name), color);
    return color;
}
void Material_SetColor(Material* self, kavrin::String* name, Color value) { Material_SetColorImpl_Native(self, Shader_PropertyToID_Native(name), value); }
Object* Material_GetTexture(Material* self, kavrin::String* name) { return Material_GetTextureImpl_Native(self, Shader_PropertyToID_Native(name)); }
void Material_SetTexture(Material* self, kavrin::String* name, Object* value) { Material_SetTextureImpl_Native(self, Shader_PropertyToID_Native(name), value); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Shader, ZolvaEngine::Shader, kCoreModuleAssembly, "public sealed class ZolvaEngine.Shader : ZolvaEngine.Object")
    KAVRIN_METHOD(Shader_PropertyToID_Native, "public static PropertyToID(name)")
    KAVRIN_METHOD(Shader_Find_Native, "public static Find(name)")
    KAVRIN_METHOD(Shader_get_disableBatching_Native, "public get_disableBatching()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Material, ZolvaEngine::Material, kCoreModuleAssembly, "public class ZolvaEngine.Material : ZolvaEngine.Object")
    KAVRIN_METHOD(Material_ctor_Shader, "public .ctor(shader)")
    KAVRIN_METHOD(Material_ctor_Material, "public .ctor(source)")
    KAVRIN_METHOD(Material_ctor_String, "public .ctor(contents)")
    KAVRIN_METHOD(Material_CreateWithShader_Native, "private static CreateWithShader(self, shader)")
    KAVRIN_METHOD(Material_CreateWithMaterial_Native, "private static CreateWithMaterial(self, source)")
    KAVRIN_METHOD(Material_CreateWithString_Native, "private static CreateWithString(self)")
    KAVRIN_METHOD(Material_get_shader_Native, "public get_shader()")
    KAVRIN_METHOD(Material_set_shader_Native, "public set_shader(value)")
    KAVRIN_METHOD(Material_set_renderQueue_Native, "public set_renderQueue(value)")
    KAVRIN_METHOD(Material_HasProperty_Native, "public HasProperty(nameID)")
    KAVRIN_METHOD(Material_HasPropertyNamed, "public HasProperty(name)")
    KAVRIN_METHOD(Material_GetFloatImpl_Native, "private GetFloatImpl(name)")
    KAVRIN_METHOD(Material_SetFloatImpl_Native, "private SetFloatImpl(name, value)")
    KAVRIN_METHOD(Material_GetColorImpl_Native, "private GetColorImpl_Injected(name, out ret)")
    KAVRIN_METHOD(Material_SetColorImpl_Native, "private SetColorImpl_Injected(name, ref value)")
    KAVRIN_METHOD(Material_GetTextureImpl_Native, "private ZolvaEngine.Texture GetTextureImpl(name)")
    KAVRIN_METHOD(Material_SetTextureImpl_Native, "private SetTextureImpl(int name, ZolvaEngine.Texture value)")
    KAVRIN_METHOD(Material_EnableKeyword_Native, "public EnableKeyword(keyword)")
    KAVRIN_METHOD(Material_DisableKeyword_Native, "public DisableKeyword(keyword)")
    KAVRIN_METHOD(Material_GetFloat, "public GetFloat(name)")
    KAVRIN_METHOD(Material_SetFloat, "public SetFloat(name, value)")
    KAVRIN_METHOD(Material_GetColor, "public GetColor(name)")
    KAVRIN_METHOD(Material_SetColor, "public SetColor(name, value)")
    KAVRIN_METHOD(Material_GetTexture, "public ZolvaEngine.Texture GetTexture(string name)")
    KAVRIN_METHOD(Material_SetTexture, "public SetTexture(string name, ZolvaEngine.Texture value)")
KAVRIN_END_CLASS()
