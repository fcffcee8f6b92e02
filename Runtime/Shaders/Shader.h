#pragma once

// A shader asset. Loading keeps its parsed form and the program blob of the running platform
// only; the parse builds the runtime form from them and then releases both. A shader that
// cannot run on the device draws with the error shader's runtime form, so a shader always has
// something to draw with.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <map>

struct SerializedShader;
class IDecompressor;
class Texture;
namespace Glimra { class RuntimeShader; class Pass; }

class Shader : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The post-load step that may run on the loading thread (before AwakeFromLoad).
    void AwakeFromLoadThreaded();
    const char* GetName() const override { return GetNameString().c_str(); }
    void SetName(const char* name) override { m_ShaderName = name != nullptr ? name : ""; }
    // The parsed form's name while it exists and is not empty, else the shader's own name.
    const core::string& GetNameString() const;

    // Parses when the runtime form is missing or marked stale.
    void ParseIfNeeded();
    void Parse();
    void LinkRuntimeShader();
    static Glimra::RuntimeShader* CreateRuntimeShader(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, bool baked, Shader* shader);

    Glimra::RuntimeShader* GetRuntimeShader() const { return m_Shader; }
    bool IsSupported() const;
    bool NeedsParsing() const { return m_NeedsParsing; }
    int GetActiveSubShaderIndex() const;
    int GetSubShaderWithTagValue(int tagNameId, int tagValueId) const;
    Glimra::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const;
    Glimra::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    // The entry's bytes when the decompressed blob holds entry index (inside the blob).
    bool GetBlobEntry(uint32_t index, const uint8_t*& data, uint32_t& size) const;

    // The error shader ("Internal-ErrorShader.shader"), loaded on first use; its runtime form
    // becomes the default runtime shader.
    static Shader* GetDefault();
    static void LoadDefaultShader();
    static Shader* GetDefaultIfLoaded();
    static Shader* GetClearShader();
    static void UnloadDefaultShaders();
    static Glimra::RuntimeShader* GetDefaultRuntimeShader();
    // Variant failures found while rendering: handled at the next drain, not mid-frame.
    static void QueueForErrorShader(Shader* shader);
    static void QueueForSubShaderCheck(Shader* shader);
    static void ProcessPendingSupportChanges();
    static int GetGlobalMaximumLOD();

    // Null once the runtime form was built and the parsed form released.
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    // For the builder of decompressed blobs in tests and tools.
    dynamic_array<uint8_t>& GetWritableDecompressedBlob() { return m_DecompressedBlob; }
    // Frees the parsed form and the program blob (the runtime form no longer needs them).
    void ReleaseParsedFormAndBlob();

    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    dynamic_array<PPtr<Shader> >& GetDependencies() { return m_Dependencies; }
    std::map<core::string, PPtr<Texture> >& GetNonModifiableTextures() { return m_NonModifiableTextures; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

private:
    template<class TransferFunction> void TransferProgramBlob(TransferFunction& transfer);

    void FindShadowCasterPass();

    Glimra::RuntimeShader* m_Shader;
    Glimra::Pass* m_ShadowCasterPass;
    int32_t m_ShadowCasterPassIndex;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_DecompressedBlob;
    bool m_NeedsParsing;
    SerializedShader* m_ParsedForm;
    dynamic_array<PPtr<Shader> > m_Dependencies;
    std::map<core::string, PPtr<Texture> > m_NonModifiableTextures;
    bool m_ShaderIsBaked;
};

// Every loaded material's shared data made private to it; data pointing to shader (any shader
// without one when shader is null) gets the error shader when it is loaded. The materials install
// it (SetResetMaterialsUsingShaderHook); until then nothing happens.
void ResetMaterialsUsingShader(Shader* shader);
void SetResetMaterialsUsingShaderHook(void (*hook)(Shader* shader));

// The shader compiler platform whose programs a renderer runs (21 for renderers without one).
int GetShaderCompilerPlatform(int renderer);

// The entry of platforms to decompress for the running device: 0 on the null device (renderer 4)
// or when the device's platform is missing (logged).
uint32_t FindBlobIndexForCurrentPlatform(const dynamic_array<uint32_t>& platforms);

// Decodes one platform's entry of the compressed blob into destination. An entry whose range
// lies outside the blob, whose sizes the format cannot hold, or whose decode comes out short is
// logged and leaves destination empty.
void DecompressShaderBlob(IDecompressor* decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                          uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);
