/*
 * Turns a serialized shader into its runtime form and manages what a Shader falls back to when
 * that form cannot be used. Reading fills m_ParsedForm and decompresses one platform's program
 * blob; AwakeFromLoad marks the shader for parsing, Parse builds the runtime shader and then
 * releases both, and linking finds the shadow caster pass. A shader that cannot be built borrows
 * the default runtime shader, which is the error shader's own, so code that deletes a shader's
 * m_Shader first compares it with that default. Later changes in support are queued by instance id
 * and applied in ProcessPendingSupportChanges.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StaticInitialize.h"

ZOLVA_IMPLEMENT_CLASS(Shader, 48, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Shader)
INSTANTIATE_TEMPLATE_TRANSFER(Shader)

namespace
{
    const int kNullDeviceRenderer = 4;
    const int kNoShaderCompilerPlatform = 21;

    // Process-wide state of shader assets; main thread only.
    struct ShaderGlobals
    {
        Shader* errorShader = nullptr;
        Shader* clearShader = nullptr;
        // The runtime form built for errorShader and borrowed by other shaders. Null until
        // GetDefault has loaded it, and freed in UnloadDefaultShaders rather than by a Shader.
        Glimra::RuntimeShader* defaultRuntimeShader = nullptr;
        dynamic_array<int32_t>* errorShaderList = nullptr;
        dynamic_array<int32_t>* subShaderCheckList = nullptr;
        void (*resetMaterialsHook)(Shader*) = nullptr;
    };
    ShaderGlobals g_Shaders;

    void CreatePendingLists(void*)
    {
        // Each list is created only if missing, because this runs at static initialisation and
        // again from QueueShader and ProcessPendingSupportChanges.
        if (g_Shaders.errorShaderList == nullptr)
            g_Shaders.errorShaderList = ZOLVA_NEW(dynamic_array<int32_t>, kMemShader)(kMemShader);
        if (g_Shaders.subShaderCheckList == nullptr)
            g_Shaders.subShaderCheckList = ZOLVA_NEW(dynamic_array<int32_t>, kMemShader)(kMemShader);
    }
    void DestroyPendingLists(void*)
    {
        if (g_Shaders.errorShaderList != nullptr)
            ZOLVA_DELETE(g_Shaders.errorShaderList, kMemShader);
        if (g_Shaders.subShaderCheckList != nullptr)
            ZOLVA_DELETE(g_Shaders.subShaderCheckList, kMemShader);
        g_Shaders.errorShaderList = nullptr;
        g_Shaders.subShaderCheckList = nullptr;
    }
    StaticInitRegistration s_ShaderPendingLists(&CreatePendingLists, &DestroyPendingLists, 0);

    // Takes the list pointer by reference: CreatePendingLists may set it inside g_Shaders, and a
    // copy taken at the call would still be null. A null shader is queued as id 0, which the
    // processing skips.
    void QueueShader(dynamic_array<int32_t>*& list, Shader* shader)
    {
        CreatePendingLists(nullptr);
        list->push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    }

    Shader* FindShaderObject(int32_t id)
    {
        return id != 0 ? PPtr<Shader>(id).Get() : nullptr;
    }
}

void SetResetMaterialsUsingShaderHook(void (*hook)(Shader* shader))
{
    g_Shaders.resetMaterialsHook = hook;
}

void ResetMaterialsUsingShader(Shader* shader)
{
    if (g_Shaders.resetMaterialsHook != nullptr)
        g_Shaders.resetMaterialsHook(shader);
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Shader(g_Shaders.defaultRuntimeShader), m_ShadowCasterPass(nullptr), m_ShadowCasterPassIndex(0), m_ShaderName(kMemString),
      m_DecompressedBlob(kMemDynamicArray), m_NeedsParsing(false), m_ParsedForm(ZOLVA_NEW(SerializedShader, kMemShader)()), m_Dependencies(kMemShader),
      m_ShaderIsBaked(false)
{
    // Linking calls into the runtime shader and is left out for objects created off the main
    // thread; those are linked later, once ParseIfNeeded has parsed them.
    if (mode != kCreateObjectFromNonMainThread)
        LinkRuntimeShader();
}

Shader::~Shader()
{
    // Clears the cached pointers so that the next GetDefault or GetClearShader loads the resource
    // again instead of returning a destroyed object.
    if (g_Shaders.errorShader == this)
        g_Shaders.errorShader = nullptr;
    if (g_Shaders.clearShader == this)
        g_Shaders.clearShader = nullptr;
    ReleaseParsedFormAndBlob();
}

void Shader::MainThreadCleanup()
{
    // The default is shared by other shaders, so only a runtime shader of this object's own is
    // deleted.
    if (m_Shader != nullptr && m_Shader != g_Shaders.defaultRuntimeShader)
        ZOLVA_DELETE(m_Shader, kMemShader);
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedForm != nullptr)
        ZOLVA_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    ResetMaterialsUsingShader(this);
    Super::MainThreadCleanup();
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The loader here runs no separate loading-thread step: take it now for a freshly read shader.
    if (!m_NeedsParsing && m_ParsedForm != nullptr)
        AwakeFromLoadThreaded();
    ParseIfNeeded();
}

void Shader::AwakeFromLoadThreaded()
{
    // Continues when the shader still holds the default, as it does after construction. While the
    // error shader itself is first loaded, the default is null and so is m_Shader, so the two
    // compare equal and it continues too. A shader with a runtime form of its own keeps it.
    if (m_Shader != g_Shaders.defaultRuntimeShader)
        return;
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsParsing = true;
}

const core::string& Shader::GetNameString() const
{
    // The parsed name comes first while the form exists; afterwards the copy that Parse took is
    // returned.
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        return m_ParsedForm->m_Name;
    return m_ShaderName;
}

void Shader::ParseIfNeeded()
{
    // A null m_Shader leads to another Parse even when the flag is clear. If the form has already
    // been released, that Parse hands out the default.
    if (!m_NeedsParsing && m_Shader != nullptr)
        return;
    Parse();
    LinkRuntimeShader();
}

void Shader::Parse()
{
    m_NeedsParsing = false;
    if (m_Shader != nullptr && m_Shader != g_Shaders.defaultRuntimeShader)
        ZOLVA_DELETE(m_Shader, kMemShader);
    m_Shader = nullptr;
    if (m_ParsedForm == nullptr)
    {
        // Already parsed once (the form is gone): the shader keeps drawing with the default.
        m_Shader = g_Shaders.defaultRuntimeShader;
        return;
    }
    // Has to precede the release of the form, and the warning below prints this copy.
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    // The shader passes itself along, which gives the builder access to GetBlobEntry, so the form
    // and the blob are released only after this call.
    m_Shader = CreateRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    ReleaseParsedFormAndBlob();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_Shader == nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_Shader = g_Shaders.defaultRuntimeShader;
    }
}

// Returns null both when the build fails and when it yields no subshader; in the second case the
// runtime shader is deleted here. Otherwise the caller owns the result. The parsed form can
// silence the message but does not change the outcome.
Glimra::RuntimeShader* Shader::CreateRuntimeShader(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, bool baked, Shader* shader)
{
    Glimra::RuntimeShader* runtime = Glimra::RuntimeShader::CreateFromParsedForm(parsed, dependencies, baked, shader);
    if (runtime == nullptr || runtime->GetSubShaderCount() > 0)
        return runtime;
    if (!parsed.m_DisableNoSubshadersMessage)
    {
        PrintfConsole("ERROR: Shader ");
        PrintfConsole("%s", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    }
    ZOLVA_DELETE(runtime, kMemShader);
    return nullptr;
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_Shader == nullptr)
        return;
    for (int s = 0; s < m_Shader->GetSubShaderCount(); ++s)
    {
        Glimra::SubShader& subShader = m_Shader->GetSubShader(s);
        // The first subshader with such a pass wins, and the index counts passes within that
        // subshader.
        int index = subShader.FindFirstShadowCasterPass();
        if (index >= 0)
        {
            m_ShadowCasterPass = subShader.m_Passes[(size_t)index];
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

void Shader::LinkRuntimeShader()
{
    // Parse can leave null here when no default exists yet.
    if (m_Shader == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        return;
    }
    m_Shader->PostLoad(this);
    FindShadowCasterPass();
}

bool Shader::IsSupported() const
{
    // Support is judged by pointer identity: a shader whose build failed, or that
    // ProcessPendingSupportChanges replaced, holds the shared default. The error shader holds that
    // same pointer and so answers false.
    return m_Shader != g_Shaders.defaultRuntimeShader;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_Shader != nullptr ? m_Shader->m_ActiveSubShader : 0;
}

int Shader::GetSubShaderWithTagValue(int tagNameId, int tagValueId) const
{
    if (m_Shader == nullptr)
        return -1;
    for (int s = 0; s < m_Shader->GetSubShaderCount(); ++s)
    {
        if (m_Shader->GetSubShader(s).GetTag(tagNameId) == tagValueId)
            return s;
    }
    return -1;
}

Glimra::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_Shader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Shader->GetSubShaderCount())
        return nullptr;
    Glimra::SubShader& subShader = m_Shader->GetSubShader(subShaderIndex);
    if (!subShader.m_CastsShadows)
        return nullptr;
    // A negative index means the subshader names no caster pass of its own although it casts
    // shadows. The shader-wide pass is used, and passIndex then counts within the subshader that
    // FindShadowCasterPass took it from, which need not be subShaderIndex.
    if (subShader.m_ShadowCasterPass < 0)
    {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    passIndex = subShader.m_ShadowCasterPass;
    return subShader.m_Passes[(size_t)subShader.m_ShadowCasterPass];
}

// Looks up one entry in the blob's directory: a little-endian 32-bit count, then an offset and a
// length of 4 bytes each per entry. The returned data points into m_DecompressedBlob and is valid
// only until ReleaseParsedFormAndBlob. On failure data is null and size is 0.
bool Shader::GetBlobEntry(uint32_t index, const uint8_t*& data, uint32_t& size) const
{
    data = nullptr;
    size = 0;
    const size_t blobSize = m_DecompressedBlob.size();
    if (blobSize < 4)
        return false;
    const uint8_t* blob = m_DecompressedBlob.data();
    auto word = [blob](size_t at) {
        return (uint32_t)blob[at] | (uint32_t)blob[at + 1] << 8 | (uint32_t)blob[at + 2] << 16 | (uint32_t)blob[at + 3] << 24;
    };
    const uint32_t count = word(0);
    // The directory has to reach the end of the wanted entry. For index 2 the offset is at byte 20
    // and the length at 24, so the blob needs at least 12 + 16 = 28 bytes. The 64-bit cast keeps a
    // large index from wrapping.
    if (index >= count || 12 + (uint64_t)index * 8 > blobSize)
        return false;
    const uint32_t offset = word(4 + (size_t)index * 8), length = word(8 + (size_t)index * 8);
    // An entry outside the blob is treated as missing rather than read.
    if ((uint64_t)offset + length > blobSize)
        return false;
    data = blob + offset;
    size = length;
    return true;
}

Shader* Shader::GetDefault()
{
    if (g_Shaders.errorShader == nullptr)
    {
        g_Shaders.errorShader = GetBuiltinResource<Shader>("Internal-ErrorShader.shader");
        if (g_Shaders.errorShader != nullptr)
        {
            // The error shader has to be parsed before its runtime form is published as the
            // default; until then other shaders see a null default. If the resource is not found,
            // the next call tries again.
            g_Shaders.errorShader->ParseIfNeeded();
            g_Shaders.defaultRuntimeShader = g_Shaders.errorShader->m_Shader;
        }
    }
    return g_Shaders.errorShader;
}

void Shader::LoadDefaultShader()
{
    GetDefault();
}

Shader* Shader::GetDefaultIfLoaded()
{
    return g_Shaders.errorShader;
}

Shader* Shader::GetClearShader()
{
    if (g_Shaders.clearShader == nullptr)
    {
        g_Shaders.clearShader = GetBuiltinResource<Shader>("Internal-Clear.shader");
        if (g_Shaders.clearShader != nullptr)
            g_Shaders.clearShader->ParseIfNeeded();
    }
    return g_Shaders.clearShader;
}

Glimra::RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return g_Shaders.defaultRuntimeShader;
}

void Shader::UnloadDefaultShaders()
{
    if (g_Shaders.defaultRuntimeShader != nullptr)
    {
        // Shaders still drawing with the default let go of it first: their clean-up must not
        // see a freed runtime shader that no longer compares equal to the default.
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Shader>(), ids);
        for (InstanceID id : ids)
        {
            Shader* shader = static_cast<Shader*>(Object::IDToPointer(id));
            if (shader != nullptr && shader->m_Shader == g_Shaders.defaultRuntimeShader)
            {
                shader->m_Shader = nullptr;
                shader->m_ShadowCasterPass = nullptr;
                shader->m_ShadowCasterPassIndex = 0;
            }
        }
        ZOLVA_DELETE(g_Shaders.defaultRuntimeShader, kMemShader);
    }
    if (g_Shaders.errorShader != nullptr)
        g_Shaders.errorShader->m_Shader = nullptr;
    g_Shaders.defaultRuntimeShader = nullptr;
    g_Shaders.clearShader = nullptr;
}

void Shader::QueueForErrorShader(Shader* shader)
{
    QueueShader(g_Shaders.errorShaderList, shader);
}

void Shader::QueueForSubShaderCheck(Shader* shader)
{
    QueueShader(g_Shaders.subShaderCheckList, shader);
}

void Shader::ProcessPendingSupportChanges()
{
    CreatePendingLists(nullptr);
    dynamic_array<int32_t>& errorList = *g_Shaders.errorShaderList;
    dynamic_array<int32_t>& checkList = *g_Shaders.subShaderCheckList;
    if (errorList.empty() && checkList.empty())
        return;
    // Checks come before replacements, because a shader left without subshaders is appended to
    // errorList and then handled by the second loop of the same call.
    for (size_t i = 0; i < checkList.size(); ++i)
    {
        Shader* shader = FindShaderObject(checkList[i]);
        if (shader == nullptr || shader->m_Shader == nullptr || shader->m_Shader == g_Shaders.defaultRuntimeShader)
            continue;
        shader->m_Shader->RemoveUnsupportedSubShaders();
        // Removing subshaders can take away the cached caster pass, so it is searched again; a
        // shader that had none is left alone.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCasterPass();
        if (shader->m_Shader->GetSubShaderCount() == 0)
            errorList.push_back(checkList[i]);
    }
    checkList.clear();
    for (size_t i = 0; i < errorList.size(); ++i)
    {
        Shader* shader = FindShaderObject(errorList[i]);
        // Also covers duplicates: a shader queued twice already holds the default on the second
        // visit and is not deleted again.
        if (shader == nullptr || shader->m_Shader == g_Shaders.defaultRuntimeShader)
            continue;
        if (shader->m_Shader != nullptr)
            ZOLVA_DELETE(shader->m_Shader, kMemShader);
        shader->m_Shader = g_Shaders.defaultRuntimeShader;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    errorList.clear();
    ResetMaterialsUsingShader(nullptr);
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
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
        // An empty form stands in so that the transfer below still has a record to walk. Remapping
        // of object references goes without one and skips that field.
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
    // A local is passed because writing stores true without changing this shader's own flag; only
    // reading copies the value back.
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
    // The arrays before the blob run in parallel. With platforms {4, 9} and offsets {0, 100}, a
    // device on platform 9 gets index 1 and reads from byte 100 of compressedBlob.
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    if (!transfer.IsReading() || platforms.empty())
        return;

    uint32_t index = FindBlobIndexForCurrentPlatform(platforms);
    // An entry without a decompressed length is passed over silently; one that has it but lacks an
    // offset or compressed length is reported, and its blob is dropped.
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
    // Indexed by renderer id; 21 marks ids with no compiler platform. Ids can share a platform: 2
    // and 18 both give 4. The array size and the bound below have to change together.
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
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    int renderer = device != nullptr ? device->GetRenderer() : kNullDeviceRenderer;
    // Without a real device there is no platform to look for, so the first entry is used.
    if (renderer == kNullDeviceRenderer)
        return 0;
    uint32_t platform = (uint32_t)GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return (uint32_t)i;
    }
    // After the error the caller still gets index 0, and so the first platform's entry.
    ErrorStringFormat("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

void DecompressShaderBlob(IDecompressor* decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                          uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    // Nothing to decode: the destination keeps what it held, whereas the failures below empty it.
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
    // Limits the allocation: a length that no data of this compressed size could reach is turned
    // down before memory is reserved.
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
    // A result of the wrong length counts as a failure just like a decoder error, so a partly
    // filled blob is not kept.
    if (!decoded || destinationSize != decompressedLength)
    {
        ErrorStringFormat("Shader blob entry decoded to %llu of %u bytes; its programs are dropped", (unsigned long long)(decoded ? destinationSize : 0), decompressedLength);
        destination.clear_dealloc();
    }
}
