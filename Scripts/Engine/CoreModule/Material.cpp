// ZolvaEngine.Material: creation, shader, render queue, keywords, and float, integer, colour and
// texture properties by name or by property id. Material state lives in the native material: the
// script side turns names into ids (asked on every call, nothing cached here), supplies the names
// of the main colour and main texture, and passes colours by address.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// The property names the native renderer also uses for these roles.
constexpr const char kMainColorProperty[] = "_Color";
// Resolved through Material_IdOf by both the getter and the setter of mainTexture, so the two
// always address the same property. Another spelling would address a different one.
constexpr const char kMainTextureProperty[] = "_MainTex";

// No material is passed, so an id does not depend on the material it is used with. The quoted
// signature names the native function, and the C++ type beside it must describe the same
// parameters and result.
KAVRIN_EXTERN(Material_PropertyToID_Native, "ZolvaEngine.Shader::PropertyToID(System.String)", int32_t(kavrin::String*));

// The creation calls return nothing: they are given the script object, already allocated, and set
// up the native material for it. That is why the constructors below only forward.
KAVRIN_EXTERN(Material_CreateWithShader_Native, "ZolvaEngine.Material::CreateWithShader(ZolvaEngine.Material,ZolvaEngine.Shader)",
              void(Material*, Shader*));
KAVRIN_EXTERN(Material_CreateWithMaterial_Native, "ZolvaEngine.Material::CreateWithMaterial(ZolvaEngine.Material,ZolvaEngine.Material)",
              void(Material*, Material*));
KAVRIN_EXTERN(Material_CreateWithString_Native, "ZolvaEngine.Material::CreateWithString(ZolvaEngine.Material)", void(Material*));
// Registered directly as the script property's getter, with no wrapper between; the shader setter
// and the keyword calls are bound the same way.
KAVRIN_EXTERN(Material_get_shader_Native, "ZolvaEngine.Material::get_shader()", Shader*(Material*));
KAVRIN_EXTERN(Material_set_shader_Native, "ZolvaEngine.Material::set_shader(ZolvaEngine.Shader)", void(Material*, Shader*));
KAVRIN_EXTERN(Material_set_renderQueue_Native, "ZolvaEngine.Material::set_renderQueue(System.Int32)", void(Material*, int32_t));
// Takes an id. Callers holding a name go through Material_HasPropertyNamed, which resolves it
// first.
KAVRIN_EXTERN(Material_HasProperty_Native, "ZolvaEngine.Material::HasProperty(System.Int32)", bool(Material*, int32_t));
// Keywords are passed as strings and are not turned into property ids.
KAVRIN_EXTERN(Material_EnableKeyword_Native, "ZolvaEngine.Material::EnableKeyword(System.String)", void(Material*, kavrin::String*));
KAVRIN_EXTERN(Material_DisableKeyword_Native, "ZolvaEngine.Material::DisableKeyword(System.String)", void(Material*, kavrin::String*));
KAVRIN_EXTERN(Material_SetFloatImpl_Native, "ZolvaEngine.Material::SetFloatImpl(System.Int32,System.Single)", void(Material*, int32_t, float));
// The colour crosses as an address, so this cannot be called with a temporary;
// Material_SetColorImpl provides the variable it needs.
KAVRIN_EXTERN(Material_SetColorImpl_Injected_Native, "ZolvaEngine.Material::SetColorImpl_Injected(System.Int32,ZolvaEngine.Color&)",
              void(Material*, int32_t, Color&));
KAVRIN_EXTERN(Material_SetTextureImpl_Native, "ZolvaEngine.Material::SetTextureImpl(System.Int32,ZolvaEngine.Texture)", void(Material*, int32_t, Texture*));
KAVRIN_EXTERN(Material_GetFloatImpl_Native, "ZolvaEngine.Material::GetFloatImpl(System.Int32)", float(Material*, int32_t));
// Here the reference is the result: the native writes the colour into the caller's variable.
KAVRIN_EXTERN(Material_GetColorImpl_Injected_Native, "ZolvaEngine.Material::GetColorImpl_Injected(System.Int32,ZolvaEngine.Color&)",
              void(Material*, int32_t, Color&));
KAVRIN_EXTERN(Material_GetTextureImpl_Native, "ZolvaEngine.Material::GetTextureImpl(System.Int32)", Texture*(Material*, int32_t));

// Makes a new script string on each call before asking for the id, so every use of color or
// mainTexture costs an allocation as well as a lookup.
int32_t Material_IdOf(const char* name) { return Material_PropertyToID_Native(kavrin_string_new(name)); }

void Material_ctor_Shader(Material* self, Shader* shader) { Material_CreateWithShader_Native(self, shader); }
void Material_ctor_Material(Material* self, Material* source) { Material_CreateWithMaterial_Native(self, source); }
// Creating materials from shader source string is no longer supported: the contents are not
// passed on; the native makes a material as it does without a shader source and says so.
void Material_ctor_String(Material* self, kavrin::String*) { Material_CreateWithString_Native(self); }

bool Material_HasPropertyNamed(Material* self, kavrin::String* name) { return Material_HasProperty_Native(self, Material_PropertyToID_Native(name)); }
}

// In the Impl functions name is a property id, not a string. Floats and integers both end up here.
void Material_SetFloatImpl(Material* self, int32_t name, float value) { Material_SetFloatImpl_Native(self, name, value); }
float Material_GetFloatImpl(Material* self, int32_t name) { return Material_GetFloatImpl_Native(self, name); }

void Material_SetColorImpl(Material* self, int32_t name, Color value)
{
    // The native receives the address of a variable in this frame, valid only until the call
    // returns. Nothing it did to that variable would reach the caller's colour.
    Color local = value;
    Material_SetColorImpl_Injected_Native(self, name, local);
}

Color Material_GetColorImpl(Material* self, int32_t name)
{
    // Initialised first, so the function returns a defined value even if the native writes
    // nothing.
    Color color = {};
    Material_GetColorImpl_Injected_Native(self, name, color);
    return color;
}

// The pointer is handed on as it is, null included.
void Material_SetTextureImpl(Material* self, int32_t name, Texture* value) { Material_SetTextureImpl_Native(self, name, value); }
Texture* Material_GetTextureImpl(Material* self, int32_t name) { return Material_GetTextureImpl_Native(self, name); }

// The accessors by name share one path: the name becomes an id, and the matching Impl function
// does the rest. A change in an Impl function thus reaches the named accessor and, for colours and
// textures, the color and mainTexture properties too.
void Material_SetFloat(Material* self, kavrin::String* name, float value) { Material_SetFloatImpl(self, Material_PropertyToID_Native(name), value); }
float Material_GetFloat(Material* self, kavrin::String* name) { return Material_GetFloatImpl(self, Material_PropertyToID_Native(name)); }
void Material_SetInt(Material* self, kavrin::String* name, int32_t value)
{
    // Integers are stored as floats, which hold whole numbers exactly only up to 16777216 in
    // magnitude. Beyond that they may be rounded: 16777217 is stored as 16777216 and reads back as
    // that.
    Material_SetFloatImpl(self, Material_PropertyToID_Native(name), static_cast<float>(value));
}
// Truncated toward zero; values outside the int range give the range's end, not undefined bits.
int32_t Material_GetInt(Material* self, kavrin::String* name)
{
    const float value = Material_GetFloatImpl(self, Material_PropertyToID_Native(name));
    // Only NaN differs from itself. It has to be caught first, since both range tests are false
    // for it and the cast would then be undefined.
    if (!(value == value))
        return 0;
    // The limit is 2^31, because INT32_MAX has no exact float; the largest float below the limit
    // is 2147483520. SetInt with INT32_MAX stores 2^31, and this branch turns it back into
    // INT32_MAX.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    // -2^31 is exact both as a float and as an int, so the limit itself yields INT32_MIN, just as
    // the cast would.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // Only values inside the int range arrive here: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(value);
}
void Material_SetColor(Material* self, kavrin::String* name, Color value) { Material_SetColorImpl(self, Material_PropertyToID_Native(name), value); }
Color Material_GetColor(Material* self, kavrin::String* name) { return Material_GetColorImpl(self, Material_PropertyToID_Native(name)); }
void Material_SetTexture(Material* self, kavrin::String* name, Texture* value) { Material_SetTextureImpl(self, Material_PropertyToID_Native(name), value); }
Texture* Material_GetTexture(Material* self, kavrin::String* name) { return Material_GetTextureImpl(self, Material_PropertyToID_Native(name)); }

// Equivalent to GetColor with the name "_Color"; whether the shader has such a property is not
// asked here.
Color Material_get_color(Material* self) { return Material_GetColorImpl(self, Material_IdOf(kMainColorProperty)); }
void Material_set_color(Material* self, Color value) { Material_SetColorImpl(self, Material_IdOf(kMainColorProperty), value); }
Texture* Material_get_mainTexture(Material* self) { return Material_GetTextureImpl(self, Material_IdOf(kMainTextureProperty)); }
// Setting null passes null to the native, as SetTexture does.
void Material_set_mainTexture(Material* self, Texture* value) { Material_SetTextureImpl(self, Material_IdOf(kMainTextureProperty), value); }

// The render queue is written only; the property keeps its script name.
void Material_set_renderQueue(Material* self, int32_t renderQueue) { Material_set_renderQueue_Native(self, renderQueue); }
}

using namespace ZolvaEngine;

// Wrappers and native functions are registered side by side. The colour calls appear in both
// forms: the Impl form takes or returns a Color by value, the Injected form works through a
// reference. HasProperty has two entries, one by id and one by name, told apart by their
// parameter.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Material, ZolvaEngine::Material, kCoreModuleAssembly, "public class ZolvaEngine.Material : ZolvaEngine.Object")
    KAVRIN_METHOD(Material_ctor_Shader, "public .ctor(shader)")
    KAVRIN_METHOD(Material_ctor_Material, "public .ctor(source)")
    KAVRIN_METHOD(Material_ctor_String,
                  "[System.Obsolete(\"Creating materials from shader source string is no longer supported. Use Shader assets instead.\", false)] "
                  "public .ctor(contents)")
    KAVRIN_METHOD(Material_CreateWithShader_Native, "private static CreateWithShader(self, shader)")
    KAVRIN_METHOD(Material_CreateWithMaterial_Native, "private static CreateWithMaterial(self, source)")
    KAVRIN_METHOD(Material_CreateWithString_Native, "private static CreateWithString(self)")
    KAVRIN_METHOD(Material_get_shader_Native, "public get_shader()")
    KAVRIN_METHOD(Material_set_shader_Native, "public set_shader(value)")
    KAVRIN_METHOD(Material_get_color, "public get_color()")
    KAVRIN_METHOD(Material_set_color, "public set_color(value)")
    KAVRIN_METHOD(Material_get_mainTexture, "public get_mainTexture()")
    KAVRIN_METHOD(Material_set_mainTexture, "public set_mainTexture(value)")
    KAVRIN_METHOD(Material_HasProperty_Native, "public HasProperty(nameID)")
    KAVRIN_METHOD(Material_HasPropertyNamed, "public HasProperty(name)")
    KAVRIN_METHOD(Material_set_renderQueue, "public set_renderQueue(value)")
    KAVRIN_METHOD(Material_EnableKeyword_Native, "public EnableKeyword(keyword)")
    KAVRIN_METHOD(Material_DisableKeyword_Native, "public DisableKeyword(keyword)")
    KAVRIN_METHOD(Material_SetFloatImpl, "private SetFloatImpl(name, value)")
    KAVRIN_METHOD(Material_SetColorImpl, "private SetColorImpl(name, value)")
    KAVRIN_METHOD(Material_SetColorImpl_Injected_Native, "private SetColorImpl_Injected(name, ref value)")
    KAVRIN_METHOD(Material_SetTextureImpl, "private SetTextureImpl(name, value)")
    KAVRIN_METHOD(Material_GetFloatImpl, "private GetFloatImpl(name)")
    KAVRIN_METHOD(Material_GetColorImpl, "private GetColorImpl(name)")
    KAVRIN_METHOD(Material_GetColorImpl_Injected_Native, "private GetColorImpl_Injected(name, out ret)")
    KAVRIN_METHOD(Material_GetTextureImpl, "private GetTextureImpl(name)")
    KAVRIN_METHOD(Material_SetFloat, "public SetFloat(name, value)")
    KAVRIN_METHOD(Material_GetFloat, "public GetFloat(name)")
    KAVRIN_METHOD(Material_SetInt, "public SetInt(name, value)")
    KAVRIN_METHOD(Material_SetColor, "public SetColor(name, value)")
    KAVRIN_METHOD(Material_SetTexture, "public SetTexture(name, value)")
    KAVRIN_METHOD(Material_GetInt, "public GetInt(name)")
    KAVRIN_METHOD(Material_GetColor, "public GetColor(name)")
    KAVRIN_METHOD(Material_GetTexture, "public GetTexture(name)")
KAVRIN_END_CLASS()
