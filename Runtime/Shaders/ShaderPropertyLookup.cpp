/*
 * Turns a property id into a pointer to live storage: ids with built-in kind bits go to the
 * device's builtins block, others to the local and then the global sheet. Float, vector and matrix
 * lookups share LookupTyped, while buffers and textures have their own loops because an entry
 * found in a sheet may still be passed over. Results are pointers into the sheets, the builtins
 * block or fixed defaults, not copies, so they must not outlive that storage. The time functions
 * write vectors into the same block that the lookups read.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/InstancedPropertyRecords.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cmath>
#include <cstring>

namespace
{
    // Zero values of every type for not-found results (a matrix is the largest).
    alignas(16) const uint8_t kZeroValue[64] = {};

    // FindBuiltinTexture hands these records out as TextureProperty pointers, so a field added
    // here or there must keep the shared six in the same order in both structs.
    static_assert(sizeof(BuiltinTextureProperty) == 6 * sizeof(int32_t), "the device keeps the first six fields of a texture value");

    // The value pointer is never null, so a caller may read up to a whole matrix of zeros without
    // testing the source first.
    const PropertyLookupResult kNotFound = {kZeroValue, -1, 1, kPropertySourceNotFound};

    // The not-found id -1 has all its bits set and would pass the mask test, so it is excluded
    // first.
    bool IsBuiltinName(int name) { return name != -1 && ((uint32_t)name & kBuiltinPropertyKindMask) != 0; }

    int BuiltinVectorIndex(const char* name)
    {
        int index = 0;
        LookupBuiltinVector(name, &index);
        return index;
    }

    // The requested type matters for the sheets alone. A built-in id is settled inside its own
    // branch and never falls through to them, even when its index is out of range.
    PropertyLookupResult LookupTyped(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, int type,
                                     const BuiltinShaderParamValues& builtins)
    {
        if (name == -1)
            return kNotFound;
        if (IsBuiltinName(name))
        {
            const uint32_t index = (uint32_t)name & kBuiltinPropertyIndexMask;
            switch ((uint32_t)name & kBuiltinPropertyKindMask)
            {
            case kBuiltinPropertyVectorBits:
                if (index < (uint32_t)kShaderBuiltinVectorCount)
                    return {&builtins.vectors[index], (int32_t)index, GetBuiltinVectorArraySize((int)index), kPropertySourceBuiltin};
                break;
            case kBuiltinPropertyMatrixBits:
                if (index < (uint32_t)kShaderBuiltinMatrixCount)
                    return {&builtins.matrices[index], (int32_t)index, GetBuiltinMatrixArraySize((int)index), kPropertySourceBuiltin};
                break;
            default:
                if (index < (uint32_t)kShaderBuiltinTextureCount)
                    return {&builtins.textures[index], (int32_t)index, 1, kPropertySourceBuiltin};
                break;
            }
            // An index past its table names no value.
            return kNotFound;
        }
        // The position in this array doubles as the reported source: 0 is kPropertySourceLocal and
        // 1 is kPropertySourceGlobal, so the order must follow the enum.
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int s = 0; s < 2; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            const int index = sheets[s]->FindPropertyIndex(name, type);
            if (index >= 0)
            {
                const uint32_t desc = sheets[s]->GetDescriptor(index);
                // The sheet's index runs over properties of all types, so the start of the type's
                // range is taken off: a property found at 7 in a range starting at 5 is reported
                // as 2.
                return {sheets[s]->GetValueAt(ShaderPropertySheet::DescriptorOffset(desc)), index - sheets[s]->GetRangeStart(type),
                        ShaderPropertySheet::DescriptorArraySize(desc), s};
            }
        }
        return kNotFound;
    }

    // On success index is relative to the sheet's texture range. When null is returned it holds
    // the negative search result and must not be used.
    const TextureProperty* SheetTexture(const ShaderPropertySheet& sheet, int name, int& index)
    {
        index = sheet.FindPropertyIndex(name, ShaderPropertySheet::kTexture);
        if (index < 0)
            return nullptr;
        const uint32_t desc = sheet.GetDescriptor(index);
        index -= sheet.GetRangeStart(ShaderPropertySheet::kTexture);
        return reinterpret_cast<const TextureProperty*>(sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(desc)));
    }

    // Keeps the reciprocals in SetShaderTimeValues finite: a delta of 0 becomes 0.005, whose
    // inverse is 200, and a delta of 1 becomes 0.2, whose inverse is 5.
    float ClampDeltaTime(float dt) { return dt < 0.005f ? 0.005f : dt > 0.2f ? 0.2f : dt; }

    int gGlobalMaximumShaderLOD = 2147483647;
    // Tells a limit chosen by a caller from the initial one, which the number alone cannot do,
    // since a caller may also choose the largest int.
    bool gGlobalMaximumShaderLODSet = false;

    void CreateShaderRuntime(void*) { InitializeShaderRuntime(); }
    void DestroyShaderRuntime(void*) { CleanupShaderRuntime(); }
    StaticInitRegistration s_ShaderRuntimeInit(&CreateShaderRuntime, &DestroyShaderRuntime, 0);
}

PropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins)
{
    return LookupTyped(local, global, name, ShaderPropertySheet::kFloat, builtins);
}

PropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins)
{
    return LookupTyped(local, global, name, ShaderPropertySheet::kVector, builtins);
}

PropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, const BuiltinShaderParamValues& builtins)
{
    return LookupTyped(local, global, name, ShaderPropertySheet::kMatrix, builtins);
}

// The device's block is fetched before the id is looked at, so a device is needed even for ids
// that live in a sheet. The vector and matrix forms work the same way.
PropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name)
{
    return LookupFloatProperty(local, global, name, GetGfxDevice().GetBuiltinParamValues());
}

PropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name)
{
    return LookupVectorProperty(local, global, name, GetGfxDevice().GetBuiltinParamValues());
}

PropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name)
{
    return LookupMatrixProperty(local, global, name, GetGfxDevice().GetBuiltinParamValues());
}

PropertyLookupResult LookupBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name)
{
    if (name == -1 || IsBuiltinName(name))
        return kNotFound;
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int index = sheets[s]->FindPropertyIndex(name, ShaderPropertySheet::kBuffer);
        if (index < 0)
            continue;
        const uint32_t desc = sheets[s]->GetDescriptor(index);
        const uint8_t* value = sheets[s]->GetValueAt(ShaderPropertySheet::DescriptorOffset(desc));
        uint32_t handle;
        // The sheet gives plain bytes, so the handle is copied out rather than read through a cast
        // pointer, which would assume alignment and type.
        memcpy(&handle, value, sizeof(handle));
        if (handle == 0)
            continue;
        return {value, index - sheets[s]->GetRangeStart(ShaderPropertySheet::kBuffer), ShaderPropertySheet::DescriptorArraySize(desc), s};
    }
    return kNotFound;
}

// Uses only the index bits of the id, so callers establish with IsBuiltinName beforehand that it
// is a built-in one.
const TextureProperty* FindBuiltinTexture(const BuiltinShaderParamValues& builtins, int name, int dimension)
{
    const uint32_t index = (uint32_t)name & kBuiltinPropertyIndexMask;
    if (index >= (uint32_t)kShaderBuiltinTextureCount)
        return nullptr;
    const BuiltinTextureProperty& record = builtins.textures[index];
    if (record.textureID == 0 || (dimension != 1 && dimension != record.dimension))
        return nullptr;
    return reinterpret_cast<const TextureProperty*>(&record);
}

TexturePropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, int dimension,
                                                  bool defaultTexture, const BuiltinShaderParamValues& builtins)
{
    // Unlike in LookupTyped, a built-in id whose record is empty or of another dimension does not
    // end the search; it goes on to the sheets and at last to the dimension's default.
    if (IsBuiltinName(name))
        if (const TextureProperty* builtin = FindBuiltinTexture(builtins, name, dimension))
            return {builtin, (int32_t)((uint32_t)name & kBuiltinPropertyIndexMask), kPropertySourceBuiltin};
    const ShaderPropertySheet* sheets[2] = {local, global};
    if (name != -1)
        for (int s = 0; s < 2; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            int index = -1;
            const TextureProperty* value = SheetTexture(*sheets[s], name, index);
            if (value == nullptr)
                continue;
            // A bound texture of the wrong dimension is treated like no texture at all, so the
            // declared default gets its turn next.
            if (value->textureID != 0 && (dimension == 1 || dimension == value->dimension))
                return {value, index, s};
            // This runs inside the loop, so a local property without a usable texture but with a
            // matching built-in default wins over a texture bound in the global sheet. The global
            // sheet is reached only if that default fails too.
            if (IsBuiltinName(value->defaultTextureName))
                if (const TextureProperty* builtin = FindBuiltinTexture(builtins, value->defaultTextureName, dimension))
                    return {builtin, (int32_t)((uint32_t)value->defaultTextureName & kBuiltinPropertyIndexMask), kPropertySourceBuiltin};
        }
    (void)defaultTexture;
    // The pointer is valid here as well, so a caller that must know whether the property was found
    // has to test source.
    return {&GetDefaultTextureForDimension(dimension), -1, kPropertySourceNotFound};
}

TexturePropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int name, int dimension, bool defaultTexture)
{
    return LookupTextureProperty(local, global, name, dimension, defaultTexture, GetGfxDevice().GetBuiltinParamValues());
}

// Writes four fields and leaves the others, dimension among them, as the caller had them.
void InitTexturePropertyDefault(TextureProperty& value, int declaredDimension, const char* defaultName)
{
    value.textureID = 0;
    value.declaredDimension = declaredDimension;
    value.bindingFlag = 0;
    FastPropertyName name;
    name.Init(defaultName != nullptr ? defaultName : "");
    // The id is stored instead of the text so that LookupTextureProperty can test it with
    // IsBuiltinName and index the device's table directly.
    value.defaultTextureName = name.index;
}

void SetShaderTimeValues(BuiltinShaderParamValues& builtins, float t, float deltaTime, float smoothDeltaTime)
{
    // The names are resolved on the first call only; later calls index the vectors directly.
    static const int kTime = BuiltinVectorIndex("_Time");
    static const int kLastTime = BuiltinVectorIndex("_LastTime");
    static const int kSinTime = BuiltinVectorIndex("_SinTime");
    static const int kCosTime = BuiltinVectorIndex("_CosTime");
    static const int kPiTime = BuiltinVectorIndex("_PiTime");
    static const int kDeltaTime = BuiltinVectorIndex("zolva_DeltaTime");
    const float pi = 3.1415927f;
    // Uses the raw delta, not the clamped one: with t = 10 and a delta of 0.001, last is 9.999
    // although dt becomes 0.005.
    const float last = t - deltaTime;
    const float dt = ClampDeltaTime(deltaTime);
    const float sdt = ClampDeltaTime(smoothDeltaTime);
    // For t = 10 this gives (0.5, 10, 20, 30).
    builtins.vectors[kTime] = Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t);
    builtins.vectors[kLastTime] = Vector4f(last / 20.0f, last, 2.0f * last, 3.0f * last);
    builtins.vectors[kSinTime] = Vector4f(sinf(t / 8.0f), sinf(t / 4.0f), sinf(t / 2.0f), sinf(t));
    builtins.vectors[kCosTime] = Vector4f(cosf(t / 8.0f), cosf(t / 4.0f), cosf(t / 2.0f), cosf(t));
    // Each multiple is wrapped separately after scaling. For t = 4 the values 4, 8, 12 and 16
    // become about 0.858, 1.717, 2.575 and 0.292.
    builtins.vectors[kPiTime] = Vector4f(fmodf(t, pi), fmodf(2.0f * t, pi), fmodf(3.0f * t, pi), fmodf(4.0f * t, pi));
    builtins.vectors[kDeltaTime] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
    // The vectors above are written in place, so the block has to be marked as changed by hand.
    builtins.dirty = true;
}

void SetShaderTimeValues(float time)
{
    if (!IsGfxDevice())
        return;
    // Before the time manager is loaded time stands at 0 with no delta (clamped like any other).
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float now = timeManager != nullptr ? (float)timeManager->GetCurTime() : 0.0f;
    // Zero counts as an explicit time. With the clock at 12.5, passing -1 gives 12.5 and passing 0
    // gives 0. The deltas come from the time manager in both cases.
    const float t = time < 0.0f ? now : time;
    SetShaderTimeValues(GetGfxDevice().GetBuiltinParamValues(), t, timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f,
                        timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f);
}

uint32_t PrepareTextureBinding(const TextureProperty& value, int bindIndex, int samplerIndex, bool samplerMultisampled, TextureBinding& out)
{
    out.bindIndex = (uint32_t)bindIndex;
    out.samplerIndex = (uint32_t)samplerIndex;
    const bool multisampled = value.bindingFlag != 0;
    // The check comes before the texture id is examined, so a property with no texture is also
    // reported when its flag differs from the sampler's.
    if (multisampled != samplerMultisampled)
    {
        ErrorString(multisampled ? "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader."
                                 : "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture.");
        out.multisampled = multisampled ? 1 : 0;
        out.textureID = GetDefaultTextureIDForDimension(value.dimension);
        return out.textureID;
    }
    out.multisampled = samplerMultisampled ? 1 : 0;
    // The fallback follows the value's current dimension, not its declaredDimension.
    out.textureID = value.textureID != 0 ? value.textureID : GetDefaultTextureIDForDimension(value.dimension);
    return out.textureID;
}

void InitializeShaderRuntime()
{
    // Both registries are set up before the functions that read them are handed to the parsed
    // shader form.
    InitializeShaderKeywords();
    InitShaderTags();
    // The parsed shader form converts its keyword and tag names through these registries.
    SerializedShaderNameRegistries registries = {&GetShaderKeywordIndex, &GetShaderKeywordName, &GetShaderTagId, &FindShaderTagText};
    SetSerializedShaderNameRegistries(registries);
}

core::string& GetCurrentRenderPipelineName()
{
    // Made on first use, so static initialisers of any unit may read it.
    static core::string* name = ZOLVA_NEW(core::string, kMemShader)(kMemShader);
    return *name;
}

int GetGlobalMaximumShaderLOD()
{
    return gGlobalMaximumShaderLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    gGlobalMaximumShaderLOD = lod;
    gGlobalMaximumShaderLODSet = true;
}

// A limit of 300 set before start-up survives this call; after ForgetShaderGlobalMaximumLODSetting
// the next call puts back 2147483647.
void InitShaderGlobalMaximumLOD()
{
    if (!gGlobalMaximumShaderLODSet)
        gGlobalMaximumShaderLOD = 2147483647;
}

void ForgetShaderGlobalMaximumLODSetting()
{
    // Only the flag is cleared, so the old limit stays in force until the next
    // InitShaderGlobalMaximumLOD.
    gGlobalMaximumShaderLODSet = false;
}

void CleanupShaderRuntime()
{
    // Reverses the start-up order: the lookup functions are withdrawn first, so the parsed shader
    // form no longer reaches the registries while they are torn down.
    SetSerializedShaderNameRegistries(SerializedShaderNameRegistries{});
    CleanupShaderTags();
    CleanupShaderKeywords();
    ResetInstancedPropertyRecords();
}
