#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/GI/GIImageProcessing.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <string>

namespace
{
// The built-in vector indices the per-object lightmap scale and offset travel in.
constexpr int kMetaLightmapSTBuiltin = 65;
constexpr int kMetaDynamicLightmapSTBuiltin = 66;
constexpr float kMetaMaxOutputValue = 0.97f;
// The default material's pipeline kind asked for by "GetDefaultMaterial".
constexpr int kMetaPipelineDefaultMaterial = 0;

// The three constant uniforms are resolved once.
struct MetaPassPropertyIDs
{
    int oneOverOutputBoost, maxOutputValue, useLinearSpace;
    MetaPassPropertyIDs()
        : oneOverOutputBoost(PropertyNameToID("zolva_OneOverOutputBoost")), maxOutputValue(PropertyNameToID("zolva_MaxOutputValue")),
          useLinearSpace(PropertyNameToID("zolva_UseLinearSpace"))
    {
    }
};
const MetaPassPropertyIDs& GetMetaPassPropertyIDs()
{
    static const MetaPassPropertyIDs s_IDs;
    return s_IDs;
}

bool IsExactClass(const Object* object, const char* className)
{
    return object != nullptr && object->GetType() != nullptr && object->GetType()->className != nullptr &&
           std::strcmp(object->GetType()->className, className) == 0;
}

int ActiveSubShaderOf(Material* material)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
}

void SetGlobalMetaVector(const char* name, const float value[4])
{
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
        state->sheet.SetVector(PropertyNameToID(name), value, 0);
}
void SetGlobalMetaFloat(int name, float value)
{
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
        state->sheet.SetFloat(name, 0, value);
}

const char* NameOrNA(const char* name)
{
    return name != nullptr && name[0] != '\0' ? name : "N/A";
}
}

void GetMetaVertexControl(int passFlags, float out[4])
{
    const bool first = (passFlags & kGIMetaVertexControlFirst) != 0;
    out[0] = first ? 1.0f : 0.0f;
    out[1] = first ? 0.0f : 1.0f;
    out[2] = out[3] = 0.0f;
}

void GetMetaFragmentControl(int passFlags, int kind, float out[4])
{
    out[0] = ((passFlags & kGIMetaAlbedo) != 0 || kind == kGIMetaOutputAlbedo) ? 1.0f : 0.0f;
    out[1] = (passFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f;
    out[2] = out[3] = 0.0f;
}

bool MetaEmissionKeepsMaterial(int passFlags, uint32_t lightmapFlags)
{
    return ((passFlags & kGIMetaRealtimeEmission) != 0 && IsRealtimeEmissiveFlags(lightmapFlags)) ||
           ((passFlags & kGIMetaBakedEmission) != 0 && IsBakedEmissiveFlags(lightmapFlags));
}

int MetaSubMeshIndex(int materialIndex, const StaticBatchInfo& batch)
{
    const int n = batch.subMeshCount;
    return (n != 0 && materialIndex >= n ? n - 1 : materialIndex) + batch.firstSubMesh;
}

void BuildMetaDrawList(const MeshRenderer& renderer, dynamic_array<std::pair<Material*, int> >& out)
{
    out.clear();
    const int count = renderer.GetMaterialCount();
    for (int i = 0; i < count; ++i)
        out.push_back(std::make_pair(static_cast<Material*>(renderer.GetMaterialPPtr(i)), MetaSubMeshIndex(i, renderer.GetStaticBatchInfo())));
}

int FindMetaPass(Material* material, int subShaderIndex)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    if (subShaderIndex < 0)
        subShaderIndex = shader->GetActiveSubShaderIndex();
    if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return -1;
    const Glimra::SubShader& sub = runtime->GetSubShader(subShaderIndex);
    for (int i = (int)sub.m_Passes.size() - 1; i >= 0; --i)
        if (sub.m_Passes[(size_t)i] != nullptr && sub.m_Passes[(size_t)i]->m_PassType == kShaderLightModeMeta)
            return i;
    return -1;
}

Object* FindObjectByInstanceID(InstanceID id)
{
    return id == kInstanceIDNone ? nullptr : Object::IDToPointer(id);
}

MeshRenderer* GetMetaRenderer(InstanceID id)
{
    Object* object = FindObjectByInstanceID(id);
    return IsExactClass(object, "MeshRenderer") ? static_cast<MeshRenderer*>(object) : nullptr;
}

Object* GetMetaTerrain(InstanceID id)
{
    Object* object = FindObjectByInstanceID(id);
    return IsExactClass(object, "Terrain") ? object : nullptr;
}

Light* GetLightByInstanceID(InstanceID id)
{
    Object* object = FindObjectByInstanceID(id);
    return IsExactClass(object, "Light") ? static_cast<Light*>(object) : nullptr;
}

namespace
{
// One draw of the meta pass, resolved from its entry: the two passes over the same entries (filled
// and wireframe) look the objects, meshes and passes up once.
struct MetaDrawRecord
{
    MeshRenderer* renderer;
    Mesh* mesh;
    Matrix4x4f world;
    Material* material;      // the renderer's, for the message when nothing can draw it
    Material* drawMaterial;  // null when neither it nor the default material has a meta pass
    int pass, subShader, subMesh;
    Vector4f st;
};

void ResolveMetaDraws(int passFlags, const dynamic_array<MetaObjectEntry>& entries, int kind, dynamic_array<MetaDrawRecord>& out)
{
    // The pipeline's default material when it has a meta pass, else the built-in one.
    Material* defaultMaterial = GetDefaultMaterialFromPipeline(kMetaPipelineDefaultMaterial);
    int defaultPass = FindMetaPass(defaultMaterial);
    if (defaultMaterial == nullptr || defaultPass < 0)
    {
        // The built-in one: "Standard", or the default shader, made once.
        defaultMaterial = Material::GetBuiltinStandardMaterial();
        defaultPass = FindMetaPass(defaultMaterial);
    }
    const int defaultSubShader = ActiveSubShaderOf(defaultMaterial);

    // Most of a system's renderers share meshes and materials: the object, sub-shader and meta
    // pass of the last one seen are taken again instead of being looked up per renderer (nothing
    // is created or destroyed while the list is resolved, so the pointers stay valid).
    InstanceID lastMeshID = kInstanceIDNone, lastMaterialID = kInstanceIDNone;
    Mesh* lastMesh = nullptr;
    Material* lastMaterial = nullptr;
    int lastSubShader = -1, lastPass = -1;
    for (const MetaObjectEntry& entry : entries)
    {
        MeshRenderer* renderer = GetMetaRenderer(entry.instanceID);
        // No terrain module exists: terrain objects have nothing to draw them with.
        if (renderer == nullptr)
            continue;
        const int materialCount = renderer->GetMaterialCount();
        const InstanceID meshID = renderer->GetFilterMesh().GetInstanceID();
        if (meshID != lastMeshID || lastMesh == nullptr)
        {
            lastMesh = dynamic_cast<Mesh*>(FindObjectByInstanceID(meshID));
            lastMeshID = meshID;
        }
        Mesh* mesh = lastMesh;
        if (mesh == nullptr || materialCount <= 0)
            continue;
        const Matrix4x4f world = renderer->GetRendererTransformMatrix();

        const Vector4f st(entry.dynamicLightmapST[0], entry.dynamicLightmapST[1], entry.dynamicLightmapST[2], entry.dynamicLightmapST[3]);
        for (int i = 0; i < materialCount; ++i)
        {
            const InstanceID materialID = renderer->GetMaterialPPtr(i).GetInstanceID();
            if (materialID != lastMaterialID || materialID == kInstanceIDNone)
            {
                lastMaterial = static_cast<Material*>(renderer->GetMaterialPPtr(i));
                lastSubShader = ActiveSubShaderOf(lastMaterial);
                lastPass = FindMetaPass(lastMaterial, lastSubShader);
                lastMaterialID = materialID;
            }
            Material* material = lastMaterial;
            const int subShader = lastSubShader;
            MetaDrawRecord record = {renderer, mesh, world, material, material, lastPass, subShader, MetaSubMeshIndex(i, renderer->GetStaticBatchInfo()), st};
            if (record.pass < 0)
            {
                record.drawMaterial = defaultMaterial;
                record.pass = defaultPass;
                record.subShader = defaultSubShader;
            }
            if (record.drawMaterial == nullptr || record.pass < 0)
                record.drawMaterial = nullptr;
            else if (kind == kGIMetaOutputEmission && !MetaEmissionKeepsMaterial(passFlags, record.drawMaterial->GetLightmapFlags()))
                continue;
            out.push_back(record);
        }
    }
}

void DrawMetaRecords(int passFlags, const dynamic_array<MetaDrawRecord>& records, int kind)
{
    GfxDevice* device = GetGfxDevicePtr();
    ShaderRenderState* globalState = GetGlobalShaderRenderStatePtr();
    if (device == nullptr || globalState == nullptr)
        return;

    float vertexControl[4], fragmentControl[4];
    GetMetaVertexControl(passFlags, vertexControl);
    GetMetaFragmentControl(passFlags, kind, fragmentControl);
    SetGlobalMetaVector("zolva_MetaVertexControl", vertexControl);
    SetGlobalMetaVector("zolva_MetaFragmentControl", fragmentControl);
    const MetaPassPropertyIDs& ids = GetMetaPassPropertyIDs();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    SetGlobalMetaFloat(ids.oneOverOutputBoost, 1.0f / boost);
    SetGlobalMetaFloat(ids.maxOutputValue, kMetaMaxOutputValue);
    SetGlobalMetaFloat(ids.useLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    // The pass last set up: a run of draws with the same material and pass (and no per-renderer
    // properties on either side) sets it up once. A pass takes the built-in values when it is set
    // up, so a reused one gets the next renderer's scale and offset as overriding values.
    Material* appliedMaterial = nullptr;
    int appliedPass = -1, appliedSubShader = -1, appliedChannels = -1;
    bool appliedCustom = false;
    ShaderPropertySheet perDraw(kMemTempAlloc);
    static const int lightmapSTName = PropertyNameToID("zolva_LightmapST"), dynamicLightmapSTName = PropertyNameToID("zolva_DynamicLightmapST");
    const Matrix4x4f savedWorld = device->GetWorldMatrix();

    for (const MetaDrawRecord& record : records)
    {
        MeshRenderer* renderer = record.renderer;
        Material* drawMaterial = record.drawMaterial;
        if (drawMaterial == nullptr)
        {
            ConsolePrintf(0, "GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                          record.material != nullptr ? NameOrNA(record.material->GetName()) : "N/A", NameOrNA(renderer->GetName()));
            continue;
        }

        // The per-object scale and offset go in before the pass takes its values.
        device->GetBuiltinParamValues().SetVectorParam(kMetaLightmapSTBuiltin, record.st);
        device->GetBuiltinParamValues().SetVectorParam(kMetaDynamicLightmapSTBuiltin, record.st);
        ShaderPropertySheet* custom = renderer->GetCustomProperties();
        const bool reuse = drawMaterial == appliedMaterial && record.pass == appliedPass && record.subShader == appliedSubShader && !appliedCustom &&
                           custom == nullptr;
        const int channels = reuse ? appliedChannels : drawMaterial->SetPass(record.pass, *globalState, record.subShader);
        appliedMaterial = drawMaterial;
        appliedPass = record.pass;
        appliedSubShader = record.subShader;
        appliedChannels = channels;
        appliedCustom = custom != nullptr;
        if (channels < 0)
        {
            const std::string message = std::string("GI: Setting up material '") + NameOrNA(drawMaterial->GetName()) +
                                        "' failed. Does your shader have compilation errors? Object '" + NameOrNA(renderer->GetName()) +
                                        "' will not be affecting GI.";
            ErrorStringInstance(message, renderer->GetInstanceID());
            continue;
        }
        if (reuse)
        {
            const float values[4] = {record.st.x, record.st.y, record.st.z, record.st.w};
            perDraw.SetVector(lightmapSTName, values, 0);
            perDraw.SetVector(dynamicLightmapSTName, values, 0);
            device->SetShaderPropertiesCopied(perDraw);
        }
        if (custom != nullptr)
            device->SetShaderPropertiesCopied(*custom);
        // Renderers in one place (most of a system's, whose meta pass reads no object matrix) keep
        // the device's world matrix and its derived values as they are.
        if (std::memcmp(&device->GetWorldMatrix(), &record.world, sizeof(Matrix4x4f)) != 0)
            device->SetWorldMatrixAndType(record.world, 0);
        DrawMeshRaw((uint32_t)channels, *record.mesh, record.subMesh);
    }
    device->SetWorldMatrix(savedWorld);

    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetGlobalMetaVector("zolva_MetaVertexControl", zero);
    SetGlobalMetaVector("zolva_MetaFragmentControl", zero);
}
}

void DrawMetaPass(int passFlags, const dynamic_array<MetaObjectEntry>& entries, int kind)
{
    if (GetGfxDevicePtr() == nullptr || GetGlobalShaderRenderStatePtr() == nullptr)
        return;
    dynamic_array<MetaDrawRecord> records(kMemTempAlloc);
    ResolveMetaDraws(passFlags, entries, kind, records);
    DrawMetaRecords(passFlags, records, kind);
}

bool RenderMetaPassToImage(int kind, const dynamic_array<MetaObjectEntry>& entries, int passFlags, ImageRef& image, bool fixByteOrder)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    const bool albedo = kind == kGIMetaOutputAlbedo;
    // Albedo: 8-bit, sRGB; emission: half float, linear. Both are cleared transparent black: a
    // texel no chart covers must read as uncovered, or the dilation never fills it and the halving
    // averages the clear colour into every chart's edge texels (an emissive edge at half its
    // emission).
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(image.width, image.height, 0, albedo ? 0 : 2, albedo ? 2 : 1, 0);
    if (target == nullptr)
        return false;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    const bool savedSRGB = device->GetSRGBWrite();
    device->SetSRGBWrite(albedo);
    RenderTexture::SetActive(target);
    device->SetViewport(RectInt{0, 0, image.width, image.height});
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    const Matrix4x4f savedWorld = device->GetWorldMatrix(), savedView = device->GetViewMatrix(), savedProjection = device->GetProjectionMatrix();
    const bool savedInvert = device->GetInvertProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetInvertProjectionMatrix(false);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    dynamic_array<MetaDrawRecord> records(kMemTempAlloc);
    ResolveMetaDraws(passFlags, entries, kind, records);
    DrawMetaRecords(passFlags, records, kind);
    // A wireframe pass over the same draws covers charts thinner than a texel.
    const bool savedWireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawMetaRecords(passFlags, records, kind);
    device->SetWireframe(savedWireframe);

    const bool read = device->ReadbackImage(image, 0, 0, image.width, image.height, 0, 0);

    device->SetSRGBWrite(savedSRGB);
    device->SetWorldMatrix(savedWorld);
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);
    device->SetInvertProjectionMatrix(savedInvert);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    if (fixByteOrder && read && image.format == (int)TextureFormat::ARGB32)
        ReorderARGBToRGBA(image.data, image.width, image.height);
    RenderTexture::SetActive(nullptr);
    return read;
}

namespace
{
bool RenderGIMetaImage(int kind, int width, int height, const dynamic_array<MetaObjectEntry>& entries, void* output, int halvings, int dilations,
                       int passFlags, bool postProcess, const uint32_t* chartMask)
{
    if (output == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    const bool half = (passFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    // Bytes in the order the kit and the post-process read (R, G, B, A): the read-back fills them
    // as the device returns them, with no reordering pass after.
    OwnedImage image(width, height, half ? TextureFormat::RGBAHalf : TextureFormat::RGBA32);
    if (image.data == nullptr)
        return false;
    if (!RenderMetaPassToImage(kind, entries, passFlags, image, kind == kGIMetaOutputAlbedo))
        return false;
    if (postProcess)
    {
        if (half)
            return PostProcessGIImageHalf(reinterpret_cast<const uint16_t*>(image.data), width, height, halvings, dilations, static_cast<uint16_t*>(output),
                                          chartMask);
        return PostProcessGIImage8(image.data, width, height, halvings, dilations, static_cast<uint8_t*>(output), chartMask);
    }
    // Albedo is four bytes a texel; emission eight, but never more than the image holds (an
    // 8-bit image is not copied as if it held half floats).
    const size_t texelBytes = kind == kGIMetaOutputEmission && half ? 8u : 4u;
    std::memcpy(output, image.data, (size_t)width * (size_t)height * texelBytes);
    return true;
}
}

bool RenderGIAlbedo(int width, int height, const dynamic_array<MetaObjectEntry>& entries, void* output, int halvings, int dilations, int passFlags,
                    bool postProcess, const uint32_t* chartMask)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderGIMetaImage(kGIMetaOutputAlbedo, width, height, entries, output, halvings, dilations, passFlags, postProcess, chartMask);
}

bool RenderGIEmission(int width, int height, const dynamic_array<MetaObjectEntry>& entries, void* output, int halvings, int dilations, int passFlags,
                      bool postProcess, const uint32_t* chartMask)
{
    return RenderGIMetaImage(kGIMetaOutputEmission, width, height, entries, output, halvings, dilations, passFlags, postProcess, chartMask);
}
