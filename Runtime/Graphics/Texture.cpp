/*
 * Ties each texture object to a device texture id taken in the constructor and given back once, in
 * cleanup or in the destructor. Setters store a changed value and then push the state to the
 * device through ApplySettings. Streamed pixels go through two installed hooks:
 * QueueStreamedUpload keeps the handle and command id that IsStreamedUploadDone and
 * AwaitStreamedUpload later pass to the state hook. Changes to the texture limit or anisotropic
 * mode are stored in file-level variables first, then carried to the existing textures by walking
 * them.
 */
#include "Runtime/Graphics/Texture.h"

#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include <map>

ZOLVA_IMPLEMENT_CLASS(Texture, 27, kClassAbstract)

namespace
{
// Process-wide texture state (main thread).
std::map<TextureID, Texture*>& TextureMap()
{
    // Built on first call, so code that runs during static initialisation can use the map whatever
    // the order of source files.
    static std::map<TextureID, Texture*> map;
    return map;
}
int s_MasterTextureLimit = 0;
int s_AnisoMode = 1;
Texture::StreamedUploadQueueFn s_QueueUpload = nullptr;
Texture::StreamedUploadStateFn s_UploadState = nullptr;

// Materials resolve their saved texture references through the live texture objects.
bool ResolveTextureObject(InstanceID id, TextureBindingInfo& out)
{
    // The cast also rejects an id that names some other kind of object; out is left untouched in
    // that case.
    Texture* texture = dynamic_zolva_cast<Texture>(Object::IDToPointer(id));
    if (texture == nullptr)
        return false;
    FillTextureBindingInfo(out, texture, true);
    return true;
}
// The comma expression installs the resolver as a side effect of initialising this constant, so no
// explicit start-up call is needed.
const bool s_ResolverInstalled = (SetSavedTextureResolver(&ResolveTextureObject), true);
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_StreamData()
{
    // The id exists from here on, but FindTextureByID does not find it until RegisterTextureID is
    // called.
    m_TexID = CreateTextureID();
}

Texture::~Texture()
{
    if (m_TexID != 0)
    {
        // The map entry goes before the id is freed. Registration never overwrites, so an entry
        // left behind would win over a later texture given the same id.
        UnregisterTextureID(m_TexID);
        FreeTextureID(m_TexID);
        m_TexID = 0;
    }
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Texture)
INSTANTIATE_TEMPLATE_TRANSFER(Texture)

void Texture::MainThreadCleanup()
{
    if (m_TexID != 0)
    {
        UnregisterTextureID(m_TexID);
        FreeTextureID(m_TexID);
        // Zero marks the id as released, which makes the destructor skip its own release and keeps
        // the id from being freed twice.
        m_TexID = 0;
    }
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

namespace
{
    // Render loops name the pooled textures they take every frame, and a pooled texture often
    // changes hands (and so names) from one frame to the next. The recent names are kept here
    // as shared texts: a rename copies a reference instead of taking a new block each time.
    struct RecentTextureNames
    {
        static constexpr int kCount = 16;
        std::mutex lock;
        ConstantString names[kCount];
        int next = 0;
    };

    RecentTextureNames& GetRecentTextureNames()
    {
        static RecentTextureNames names;
        return names;
    }
}

void Texture::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (strcmp(name, GetName()) == 0)
        return;
    // Done before the cache lookup, since a cache hit returns early and the device would otherwise
    // keep the old name.
    if (m_TexID != 0)
    {
        GfxDevice* device = GetGfxDeviceForResources();
        if (device != nullptr)
            device->SetTextureName(m_TexID, name);
    }
    RecentTextureNames& recent = GetRecentTextureNames();
    // Held to the end of the method, as both the search and the slot replacement touch the shared
    // array and index.
    std::lock_guard<std::mutex> guard(recent.lock);
    for (const ConstantString& known : recent.names)
        if (known == name)
        {
            m_Name = known;
            return;
        }
    Super::SetName(name);
    // Stored after the base call, so the slot shares the text m_Name now holds. The slots form a
    // ring: after slot 15, (15 + 1) % 16 gives 0 and the oldest name is replaced.
    recent.names[recent.next] = m_Name;
    recent.next = (recent.next + 1) % RecentTextureNames::kCount;
}

int Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

static bool IsPowerOfTwoSize(int v)
{
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. The v > 0 test is
    // needed because 0 would pass the bit test.
    return v > 0 && (v & (v - 1)) == 0;
}

void Texture::ApplySettings()
{
    // One odd side is enough: 256 x 100 counts as npot. The GL size is used, which a subclass may
    // make different from the data size.
    const bool npot = !IsPowerOfTwoSize(GetGLWidth()) || !IsPowerOfTwoSize(GetGLHeight());
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplingMode(), npot);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    // All three axes are compared, because a texture with mixed wrap modes still has to be updated
    // when only U matches.
    if (m_TextureSettings.m_WrapU == mode && m_TextureSettings.m_WrapV == mode && m_TextureSettings.m_WrapW == mode)
        return;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

namespace
{
void CollectTextures(dynamic_array<Object*>& out)
{
    FindObjectsOfType(TypeOf<Texture>(), out, true);
}
}

// Without reload only the number changes, and existing textures keep what they have uploaded. With
// it, the mipmapped, reloadable textures are all unloaded before the first one is uploaded again.
void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    dynamic_array<Object*> all(kMemTempAlloc);
    CollectTextures(all);
    dynamic_array<Texture*> kept(kMemTempAlloc);
    for (Object* o : all)
    {
        Texture* t = static_cast<Texture*>(o);
        if (t->HasMipMap() && t->IsReloadable())
        {
            kept.push_back(t);
            t->UnloadFromGfxDevice(false);
        }
    }
    // Waits for the device to pass a fence placed after the last unload, before any upload starts.
    // Without a device the wait is skipped, but the uploads are still called.
    if (GfxDevice* device = GetGfxDeviceForResources())
        device->WaitOnCPUFence(device->InsertCPUFence());
    for (Texture* t : kept)
        t->UploadToGfxDevice();
}

int Texture::GetAnisotropicFilteringMode()
{
    return s_AnisoMode;
}

// With force, the limits and settings are applied again even if the mode is unchanged.
void Texture::SetAnisotropicFilteringMode(int mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    // The limits must be set before the loop below, which sends each texture's settings again. Any
    // mode other than 0 and 2 gets the full 1 to 16 range.
    if (mode == 2)
        TextureSettings::SetAnisoLimits(9, 16);
    else if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else
        TextureSettings::SetAnisoLimits(1, 16);
    dynamic_array<Object*> all(kMemTempAlloc);
    CollectTextures(all);
    for (Object* o : all)
        static_cast<Texture*>(o)->ApplySettings();
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    dynamic_array<Object*> all(kMemTempAlloc);
    CollectTextures(all);
    for (Object* o : all)
    {
        Texture* t = static_cast<Texture*>(o);
        // Each texture is unloaded and loaded in turn, with no filter on mipmaps or reloadability
        // and no fence between, unlike SetMasterTextureLimit.
        if (unload)
            t->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            t->UploadToGfxDevice();
    }
}

Texture* Texture::FindTextureByID(TextureID id)
{
    auto it = TextureMap().find(id);
    return it == TextureMap().end() ? nullptr : it->second;
}

void Texture::RegisterTextureID(TextureID id, Texture* texture)
{
    // If the id is already present, insert leaves the old pointer in place; unregister first to
    // change the owner.
    TextureMap().insert({id, texture});
}

void Texture::UnregisterTextureID(TextureID id)
{
    TextureMap().erase(id);
}

void Texture::ResetStaticStateForTests()
{
    s_MasterTextureLimit = 0;
    s_AnisoMode = 1;
    // The same limits that mode 1 sets, written directly so that no texture is walked.
    gUserMinAniso = 1;
    gUserMaxAniso = 16;
}

void Texture::SetStreamedUploadHooks(StreamedUploadQueueFn queue, StreamedUploadStateFn state)
{
    s_QueueUpload = queue;
    s_UploadState = state;
}

bool Texture::QueueStreamedUpload(int mipSkip)
{
    if (m_StreamData.path.empty())
        return false;
    // Cleared first so that a handle from an earlier upload cannot be taken for this one.
    m_UploadHandle = 0;
    m_UploadCommandId = 0;
    if (s_QueueUpload == nullptr || !s_QueueUpload(*this, mipSkip, &m_UploadHandle, &m_UploadCommandId))
    {
        ErrorStringFormat("Texture '%s': the streamed upload from \"%s\" could not be queued", GetName(), m_StreamData.path.c_str());
        // The hook may have written a handle before failing. Zero makes IsStreamedUploadDone
        // report true and the command id irrelevant.
        m_UploadHandle = 0;
        return false;
    }
    return true;
}

bool Texture::IsStreamedUploadDone() const
{
    // No handle or no state hook counts as done. The final false only asks for the state, without
    // completing the upload.
    return m_UploadHandle == 0 || s_UploadState == nullptr || s_UploadState(m_UploadHandle, m_UploadCommandId, false);
}

void Texture::BuildAsyncUploadCommand(TextureUploadCommand& command, int mipSkip)
{
    // Starts from defaults, so a reused command carries nothing over from another texture.
    command = TextureUploadCommand();
    command.textureId = m_TexID;
    command.name = GetName();
    command.forcedFallbackFormat = m_ForcedFallbackFormat;
    command.downscaleFallback = m_DownscaleFallback;
    command.imageCount = 1;
    command.width = GetDataWidth();
    command.height = GetDataHeight();
    command.mipBias = m_TextureSettings.m_MipBias;
    const TextureSettings& s = m_TextureSettings;
    // The masks keep an oversized value from spilling into its neighbour. Ten mips, aniso 1,
    // dimension 2, filter 1 and the rest 0 give 10 + 256 + 32768 + 4194304 = 4227338. Bit 31 stays
    // clear.
    command.packedSettings = ((uint32_t)GetMipmapCount() & 0xFF) | (((uint32_t)s.m_Aniso & 0x3F) << 8) | (((uint32_t)GetDimension() & 0xF) << 14) |
                             (((uint32_t)m_UsageMode & 0xF) << 18) | (((uint32_t)s.m_FilterMode & 0x7) << 22) | (((uint32_t)s.m_WrapU & 0x3) << 25) |
                             (((uint32_t)s.m_WrapV & 0x3) << 27) | (((uint32_t)s.m_WrapW & 0x3) << 29);
    command.mipSkip = mipSkip;
    command.colorSpace = GetActiveTextureColorSpace() & 0x3;
    // Called last, so the subclass sees the common fields filled in and may replace them.
    FillAsyncUploadCommand(command, mipSkip);
}

bool Texture::AwaitStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID, this);
    if (m_UploadHandle != 0 && s_UploadState != nullptr)
    {
        // Polls first and asks for completion only if the upload is still pending.
        if (!s_UploadState(m_UploadHandle, m_UploadCommandId, false))
            s_UploadState(m_UploadHandle, m_UploadCommandId, true);
        return true;
    }
    LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "No texture data available. Please mark the texture readable or don't instantiate it.");
    return false;
}

bool Texture::CanReloadFromDisk() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* pm = GetPersistentManagerPtr();
    return pm != nullptr && pm->IsObjectAvailable(GetInstanceID());
}

bool Texture::TryReloadFromDisk(bool hasPixelData, bool isReadable)
{
    if (hasPixelData || isReadable || !CanReloadFromDisk())
        return false;
    // The reload may overwrite the sampler settings, so the current ones are copied out, put back
    // and sent to the device again.
    const TextureSettings kept = m_TextureSettings;
    // The manager pointer needs no null check here, as CanReloadFromDisk has already made it.
    if (!GetPersistentManagerPtr()->ReloadFromDisk(this))
        return false;
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}
