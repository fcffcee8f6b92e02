#pragma once

// Where a pass finds a property value: the local sheet (usually the material's), then the
// global sheet of the render state, and for built-in names the device's built-in values. Also
// the per-frame time values, the multisampling check between a texture and its sampler, and the
// shader runtime's start-up (keyword and tag registries).

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

struct BuiltinShaderParamValues;

enum PropertySource
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNotFound = 4,
};

struct PropertyLookupResult
{
    // The value; a zero value of the looked-up type when not found.
    const void* value;
    // Within the sheet's typed range, or the built-in index; -1 when not found.
    int32_t index;
    // Array size; 1 for single values.
    int32_t count;
    int32_t source;
};

// For texture lookups. From a sheet the record is a whole TextureProperty; from the device or the
// per-dimension defaults only its first six fields (id to default name) are meaningful.
struct TexturePropertyLookupResult
{
    const TextureProperty* value;
    int32_t index;
    int32_t source;
};

// Float, vector and matrix lookups: dynamic ids local then global; built-in ids from the device
// whatever the type asked for (a float lookup of a built-in vector reads its first component).
PropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins);
PropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins);
PropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins);
// Buffers: a null buffer counts as absent, so a null local buffer lets the global one through.
PropertyLookupResult LookupBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name);
// Textures of a requested dimension (1: any): built-in ids, then each sheet's bound texture or
// its built-in default, then the default texture of the dimension.
TexturePropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, int dimension,
                                                  bool defaultTexture, const BuiltinShaderParamValues& builtins);
// The device's record of a built-in texture id when it holds a texture of the dimension.
const TextureProperty* FindBuiltinTexture(const BuiltinShaderParamValues& builtins, int name, int dimension);

// The forms on the main device (the one pass application uses).
PropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name);
PropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name);
PropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name);
TexturePropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, int dimension, bool defaultTexture);

// A texture property added from a shader's declaration: no texture, the declared dimension and
// the default texture's name id ("white" gives a built-in texture id).
void InitTexturePropertyDefault(TextureProperty& value, int declaredDimension, const char* defaultName);

// "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime" and "zolva_DeltaTime" from a time and
// the frame's delta and smoothed delta (both clamped to [0.005, 0.2] where divided by).
void SetShaderTimeValues(BuiltinShaderParamValues& builtins, float time, float deltaTime, float smoothDeltaTime);
// On the main device from the time manager; a negative time means its current time.
void SetShaderTimeValues(float time);

// Fills the device's binding record of a texture value to a sampler and returns the texture id bound: the
// property's texture, or the default of its dimension when there is none or when the texture's
// multisampling disagrees with the sampler (logged at every such bind).
uint32_t PrepareTextureBinding(const TextureProperty& value, int bindIndex, int samplerIndex, bool samplerMultisampled, TextureBinding& out);

// The shader runtime's start-up and shut-down: the keyword and the tag registries.
void InitializeShaderRuntime();
void CleanupShaderRuntime();

// The name of the render pipeline in use, which subshaders may require with their
// "RenderPipeline" tag; empty for the built-in pipeline.
core::string& GetCurrentRenderPipelineName();
// The highest shader LOD any shader may use (all of them until lowered).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
// Graphics start-up: the limit becomes the largest int unless it was set since the process
// started or since the last graphics clean-up (a limit chosen before the device existed stays).
void InitShaderGlobalMaximumLOD();
// Graphics clean-up: the next start-up resets the limit again.
void ForgetShaderGlobalMaximumLODSetting();
