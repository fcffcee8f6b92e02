#pragma once

// A shader asset. Loading keeps its parsed form and the program blob of the running platform
// only; the runtime form is built from them later and then both are released.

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

class Shader : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    // Null once the runtime form was built and the parsed form released.
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    // Frees the parsed form and the program blob (the runtime form no longer needs them).
    void ReleaseParsedFormAndBlob();

    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    dynamic_array<PPtr<Shader> >& GetDependencies() { return m_Dependencies; }
    std::map<core::string, PPtr<Texture> >& GetNonModifiableTextures() { return m_NonModifiableTextures; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

private:
    template<class TransferFunction> void TransferProgramBlob(TransferFunction& transfer);

    SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t> m_DecompressedBlob;
    dynamic_array<PPtr<Shader> > m_Dependencies;
    std::map<core::string, PPtr<Texture> > m_NonModifiableTextures;
    bool m_ShaderIsBaked;
};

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
