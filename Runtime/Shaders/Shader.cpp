#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"
#include "Runtime/Shaders/SerializedShader.h"

ZOLVA_IMPLEMENT_CLASS(Shader, 48, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Shader)
INSTANTIATE_TEMPLATE_TRANSFER(Shader)

namespace
{
    const int kNullDeviceRenderer = 4;
    const int kNoShaderCompilerPlatform = 21;
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_ParsedForm(ZOLVA_NEW(SerializedShader, kMemShader)()), m_DecompressedBlob(kMemDynamicArray),
      m_Dependencies(kMemShader), m_ShaderIsBaked(false)
{
}

Shader::~Shader()
{
    ReleaseParsedFormAndBlob();
}

void Shader::ReleaseParsedFormAndBlob()
{
    if (m_ParsedForm != nullptr)
        ZOLVA_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_DecompressedBlob.clear_dealloc();
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (m_ParsedForm == nullptr)
    {
        // The parsed form is released once the runtime form exists, so the data to copy is gone.
        if (transfer.IsWriting())
            LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                            "Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, so error shader will be used instead.",
                            GetName());
        if (!transfer.IsRemapPPtrTransfer())
            m_ParsedForm = ZOLVA_NEW(SerializedShader, kMemShader)();
    }
    if (m_ParsedForm != nullptr)
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
    TransferProgramBlob(transfer);
    TRANSFER(m_Dependencies);
    TransferOrderedMap(transfer, m_NonModifiableTextures, "m_NonModifiableTextures");
    // What this program writes is always taken as baked.
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    if (transfer.IsReading())
        m_ShaderIsBaked = baked;
    transfer.Align();
}

template<class TransferFunction>
void Shader::TransferProgramBlob(TransferFunction& transfer)
{
    // The compressed data of every platform lives only during the read; writing stores none.
    dynamic_array<uint32_t> platforms(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
    dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
    dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    if (!transfer.IsReading() || platforms.empty())
        return;

    uint32_t index = FindBlobIndexForCurrentPlatform(platforms);
    if (index >= decompressedLengths.size())
        return;
    if (index >= offsets.size() || index >= compressedLengths.size())
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                        "Shader blob directory of '%s' has no offset or length for entry %u; its programs are dropped", GetName(), index);
        m_DecompressedBlob.clear_dealloc();
        return;
    }
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    DecompressShaderBlob(decompressor, compressedBlob, m_DecompressedBlob, decompressedLengths[index], compressedLengths[index], offsets[index]);
    ZOLVA_DELETE(decompressor, kMemTempAlloc);
}

int GetShaderCompilerPlatform(int renderer)
{
    static const int kPlatforms[24] = {
        21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9,
        10, 11, 12, 21, 14, 15, 4, 16, 21, 18, 19, 20
    };
    if (renderer < 0 || renderer >= 24)
        return kNoShaderCompilerPlatform;
    return kPlatforms[renderer];
}

uint32_t FindBlobIndexForCurrentPlatform(const dynamic_array<uint32_t>& platforms)
{
    GfxDevice* device = GetRealGfxDevicePtr();
    int renderer = device != nullptr ? device->GetRenderer() : kNullDeviceRenderer;
    if (renderer == kNullDeviceRenderer)
        return 0;
    uint32_t platform = (uint32_t)GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return (uint32_t)i;
    }
    ErrorStringFormat("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

void DecompressShaderBlob(IDecompressor* decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                          uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return;
    // The entry's range and sizes come from the file: check them before reading or reserving.
    if ((uint64_t)offset + compressedLength > compressedBlob.size())
    {
        ErrorStringFormat("Shader blob entry at offset %u with %u compressed bytes runs past the %u bytes of compressed data; its programs are dropped",
                          offset, compressedLength, (uint32_t)compressedBlob.size());
        destination.clear_dealloc();
        return;
    }
    if (decompressedLength > GetMaxDecompressedSize(kCompressionLz4HC, compressedLength))
    {
        ErrorStringFormat("Shader blob entry of %u compressed bytes cannot decode to %u bytes; its programs are dropped", compressedLength, decompressedLength);
        destination.clear_dealloc();
        return;
    }
    destination.clear_dealloc();
    destination.resize_uninitialized(decompressedLength, true);
    std::uint64_t sourceSize = compressedLength;
    std::uint64_t destinationSize = decompressedLength;
    bool decoded = decompressor->Decompress(compressedBlob.data() + offset, &sourceSize, destination.data(), &destinationSize);
    if (!decoded || destinationSize != decompressedLength)
    {
        ErrorStringFormat("Shader blob entry decoded to %llu of %u bytes; its programs are dropped", (unsigned long long)(decoded ? destinationSize : 0), decompressedLength);
        destination.clear_dealloc();
    }
}
