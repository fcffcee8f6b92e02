/*
 * Pools temporary render textures and GPU buffers, so that a released one can serve a later
 * request with the same key. Free entries sit in a map from key to a circular list in release
 * order; a request takes the newest, and garbage collection trims from the oldest end. Textures
 * are also tracked while in use, through a taken list and a pointer from the texture to its entry,
 * whereas a buffer has an entry just while it is free. The init function creates the one manager
 * and installs the engine callbacks, and the cleanup function undoes both.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <bit>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Null before InitRenderBufferManager and after CleanupRenderBufferManager; the callbacks and
// RenderBufferManagerForgetTexture test for that.
RenderBufferManager* g_RenderBufferManager = nullptr;
// Optional hook that supplies the size for camera-relative requests. While it is null,
// GetTempBufferDesc returns null for them.
CurrentCameraPixelRectQuery g_CameraPixelRect = nullptr;

// Engine-made objects: not saved, not shown, not unloaded with the scene.
const int kTempBufferHideFlags = 61;

// Entries hold an instance ID instead of a pointer, so a texture that was destroyed elsewhere
// shows up as null. Callers have to handle that result.
RenderTexture* TextureOfEntry(const RenderBufferTextureEntry* entry)
{
    return dynamic_zolva_cast<RenderTexture>(Object::IDToPointer(entry->m_TextureID));
}

// Unlinks entry from the circular list whose newest entry is head; returns the new head (null
// when the list is now empty).
template<class TEntry>
TEntry* UnlinkFromRing(TEntry* head, TEntry* entry)
{
    // From the head, m_Next leads to older entries and m_Prev of the head is the oldest. With C,
    // B, A from newest to oldest, unlinking C returns B and unlinking A returns C. The caller must
    // store the returned head or erase the key when it is null.
    TEntry* next = entry->m_Next;
    if (next == entry)
        next = nullptr;
    else
    {
        entry->m_Prev->m_Next = entry->m_Next;
        entry->m_Next->m_Prev = entry->m_Prev;
    }
    entry->m_Prev = entry->m_Next = nullptr;
    return head == entry ? next : head;
}

// Makes entry the newest of the ring whose newest entry is head (null: a new ring).
template<class TEntry>
void InsertNewestIntoRing(TEntry* head, TEntry* entry)
{
    // The head is passed by value, so the caller has to store entry as the new head afterwards.
    // The order matters: storing it first would lose the old ring.
    if (head == nullptr)
    {
        entry->m_Prev = entry->m_Next = entry;
        return;
    }
    TEntry* oldest = head->m_Prev;
    entry->m_Next = head;
    entry->m_Prev = oldest;
    oldest->m_Next = entry;
    head->m_Prev = entry;
}

// Ages the free lists of map: entries older than maxAge (or from a wrapped counter) go to
// destroy, which also returns them to their pool.
template<class TMap, class TDestroy>
void AgeFreeLists(TMap& map, int currentFrame, int maxAge, TDestroy destroy)
{
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        auto* newest = it->value;
        // Entries are stamped on release and inserted as newest, so frames do not decrease from
        // oldest to newest and the scan can stop at the first one young enough. With maxAge 2 at
        // frame 10, an entry from frame 7 has age 3 and goes, while one from frame 8 stays. A
        // negative age means the counter wrapped.
        while (newest != nullptr)
        {
            auto* oldest = newest->m_Prev;
            const int age = currentFrame - oldest->m_Frame;
            if (age >= 0 && age <= maxAge)
                break;
            newest = UnlinkFromRing(newest, oldest);
            destroy(oldest);
        }
        if (newest == nullptr)
            map.erase(it); // marks the bucket deleted; the iteration goes on undisturbed
        else
            it->value = newest;
    }
}

// Installed as a callback by InitRenderBufferManager; without a manager it does nothing.
void GarbageCollectRenderBuffersStep(int maxAge)
{
    if (g_RenderBufferManager != nullptr)
        g_RenderBufferManager->GarbageCollect(maxAge);
}

// A finished scene load keeps no free buffer.
void ReleaseAllFreeRenderBuffers()
{
    // Age 0 is enough to empty the free lists: GarbageCollect advances the frame counter before it
    // compares, so even an entry released just now has age 1. Textures in use are not touched.
    if (g_RenderBufferManager != nullptr)
        g_RenderBufferManager->GarbageCollect(0);
}
}

// ---- textures ----

RenderBufferManager::Textures::Textures() : m_TakenTextures(nullptr), m_TempBufferCounter(0), m_CurrentFrame(0)
{
    m_EntryPool = new MemoryPool(kMemRenderer, false, "RenderBufferManager::Textures::TextureEntry", sizeof(TextureEntry), 4096);
}

// Cleanup returns entries to the pool, so the pool has to be deleted last. After an explicit
// Cleanup this second call finds nothing left to free.
RenderBufferManager::Textures::~Textures()
{
    Cleanup();
    delete m_EntryPool;
}

// The taken list is a plain null-terminated list, unlike the free rings. A null m_Prev identifies
// its first entry, and UnlinkTaken relies on that to know when to move m_TakenTextures.
void RenderBufferManager::Textures::LinkTaken(TextureEntry* entry)
{
    entry->m_Prev = nullptr;
    entry->m_Next = m_TakenTextures;
    if (m_TakenTextures != nullptr)
        m_TakenTextures->m_Prev = entry;
    m_TakenTextures = entry;
    entry->m_State = kRenderBufferEntryTaken;
}

// Leaves m_State unchanged; the caller follows up with InsertFree or returns the entry to the
// pool.
void RenderBufferManager::Textures::UnlinkTaken(TextureEntry* entry)
{
    if (entry->m_Prev != nullptr)
        entry->m_Prev->m_Next = entry->m_Next;
    else
        m_TakenTextures = entry->m_Next;
    if (entry->m_Next != nullptr)
        entry->m_Next->m_Prev = entry->m_Prev;
    entry->m_Prev = entry->m_Next = nullptr;
}

// A key without a ring gives a null head, which starts a new ring. Because head is a reference
// into the map, the assignment after the insertion is what makes the entry reachable.
void RenderBufferManager::Textures::InsertFree(const RenderTextureDescriptor& key, TextureEntry* entry)
{
    TextureEntry*& head = m_FreeTextures[key];
    InsertNewestIntoRing(head, entry);
    head = entry;
    entry->m_State = kRenderBufferEntryFree;
}

// Taking the newest entry lets the older ones go on ageing towards collection. The entry comes
// back unlinked but still marked free, so the caller must pass it to LinkTaken. A key whose ring
// runs empty is erased, which keeps null heads out of the map.
RenderBufferManager::Textures::TextureEntry* RenderBufferManager::Textures::TakeFreeEntry(const RenderTextureDescriptor& desc)
{
    auto it = m_FreeTextures.find(desc);
    while (it != m_FreeTextures.end())
    {
        TextureEntry* entry = it->value;
        TextureEntry* rest = UnlinkFromRing(entry, entry);
        if (rest == nullptr)
            m_FreeTextures.erase(it);
        else
            it->value = rest;
        if (TextureOfEntry(entry) != nullptr)
            return entry;
        // Destroyed by other code while free: the entry goes, the next older one is tried.
        m_EntryPool->Deallocate(entry);
        if (rest == nullptr)
            break;
    }
    return nullptr;
}

// Returns a texture in the taken state, or null when the request cannot be met. desc is changed in
// place and serves both as the lookup key and as the description of a new texture, so its
// adjustments have to be finished before TakeFreeEntry.
RenderTexture* RenderBufferManager::Textures::GetTempBufferDesc(RenderTextureDescriptor& desc)
{
    GfxDevice* device = GetGfxDevicePtr();
    const GraphicsCaps& caps = GetGraphicsCaps();

    // The sRGB decision sees the device's formats behind 7 and 9; the key keeps 7 or 9.
    const int defaultHDR = device != nullptr ? device->GetDefaultHDRRTFormat() : 2;
    int resolved = desc.colorFormat;
    if (resolved == 7)
        resolved = device != nullptr ? device->GetDefaultRTFormat() : 0;
    else if (resolved == 9)
        resolved = defaultHDR;
    // The sRGB flag survives just in color space 1 and for a format other than the default HDR
    // one. Clearing it before the lookup lets requests that differ in this flag alone share
    // textures.
    if (GetActiveColorSpace() != 1 || resolved == defaultHDR)
        desc.flags &= ~RenderTextureCreationFlags::SRGB;

    // One dimension below 1 makes both relative to the camera. For a camera of 1920x1080, (-2, -4)
    // gives 960x270, and (100, 0) gives 1920x1080, because a width that is not negative is
    // replaced too. Dimension 4, the cube, has no camera-relative size.
    if (desc.width < 1 || desc.height < 1)
    {
        RectInt camera = {};
        if (desc.dimension == 4 || !GetCurrentCameraPixelRect(&camera))
            return nullptr;
        // -n divides the camera's size by n (in 64 bits: -INT_MIN does not fit an int).
        desc.width = desc.width < 0 ? int(camera.width / -int64_t(desc.width)) : camera.width;
        desc.height = desc.height < 0 ? int(camera.height / -int64_t(desc.height)) : camera.height;
    }
    // A large divisor can take the size to 0: 1080 / 2000 becomes 0 and is raised to 1.
    desc.width = std::max(1, desc.width);
    desc.height = std::max(1, desc.height);
    // A cube needs equal sides that are a power of two: 256x256 passes, 300x300 returns null.
    if (desc.dimension == 4 && (desc.width != desc.height || !std::has_single_bit(static_cast<unsigned>(desc.width))))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    RenderTexture::SanitizeDescriptor(desc);
    // A failed check still gives a texture, without GPU resources (the check logged why).
    const bool mayCreate = device != nullptr && RenderTexture::ValidateDescriptor(desc, *device, caps, nullptr);

    if (TextureEntry* entry = TakeFreeEntry(desc))
    {
        LinkTaken(entry);
        RenderTexture* texture = TextureOfEntry(entry);
        // The previous user may have changed the sampler settings, which are not part of the
        // lookup here, so they are put back to fixed values before the texture is handed out
        // again.
        TextureSettings& settings = texture->GetSettings();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        texture->ApplySettings();
        // For requests without the script flag, this path does not discard what the texture held
        // before.
        if (desc.flags & RenderTextureCreationFlags::CreatedFromScript)
            texture->DiscardContents(true, true);
        texture->CorrectVerticalTexelSize(true);
        return texture;
    }

    ++m_TempBufferCounter;
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_TempBufferCounter, desc.width, desc.height);
    texture->SetName(name);
    texture->SetRenderTextureDesc(desc);
    if (desc.flags & RenderTextureCreationFlags::DynamicallyScalable)
        texture->SetDynamicScaling(caps.hasDynamicResolution);
    texture->AwakeFromLoad(kAwakeFromLoadAfterClone);
    // Script-requested textures are returned without Create having been called here, and so are
    // those that failed validation.
    if (!(desc.flags & RenderTextureCreationFlags::CreatedFromScript) && mayCreate)
        texture->Create();

    TextureEntry* entry = static_cast<TextureEntry*>(m_EntryPool->AllocateBlock());
    if (entry == nullptr)
    {
        // Without an entry the texture could not be released to the pool later, so it is destroyed
        // instead of handed out.
        DestroySingleObject(texture);
        return nullptr;
    }
    entry->m_Prev = entry->m_Next = nullptr;
    entry->m_Frame = m_CurrentFrame;
    entry->m_TextureID = texture->GetInstanceID();
    // This back pointer is how ReleaseTempBuffer and ForgetDestroyedTexture find the entry; a
    // texture without one counts as non-temporary.
    texture->SetTempBufferEntry(entry);
    LinkTaken(entry);
    return texture;
}

// Puts the texture back into the free lists without destroying it; the same object may be returned
// by the next matching request, so the caller must stop using it.
void RenderBufferManager::Textures::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TextureEntry* entry = texture->GetTempBufferEntry();
    if (entry == nullptr)
    {
        ErrorStringInstance("Attempting to release a non-temporary RenderTexture as a temporary texture.", texture->GetInstanceID());
        return;
    }
    // A second release would link the entry into a free list twice and corrupt it.
    if (entry->m_State != kRenderBufferEntryTaken)
    {
        ErrorStringInstance("Attempting to release a temporary RenderTexture that was already released.", texture->GetInstanceID());
        return;
    }
    // Age counts from the release, however long the texture was in use.
    entry->m_Frame = m_CurrentFrame;
    UnlinkTaken(entry);
    // The key is the descriptor the texture has now, so a change made while it was in use files it
    // under a different key.
    InsertFree(texture->GetDescriptor(), entry);
}

void RenderBufferManager::Textures::GarbageCollect(int maxAge)
{
    // Each call counts as one frame, so maxAge is measured in calls to this method.
    ++m_CurrentFrame;
    AgeFreeLists(m_FreeTextures, m_CurrentFrame, maxAge, [this](TextureEntry* entry) {
        if (RenderTexture* texture = TextureOfEntry(entry))
        {
            // Clearing the back pointer first makes ForgetDestroyedTexture return early for this
            // texture; otherwise the entry would be unlinked and returned to the pool twice.
            texture->SetTempBufferEntry(nullptr);
            DestroySingleObject(texture);
        }
        m_EntryPool->Deallocate(entry);
    });
}

// Drops the entry of a texture that is going away by other means than the pool, whether it is in
// use or free. Does nothing more for a texture without an entry.
void RenderBufferManager::Textures::ForgetDestroyedTexture(RenderTexture& texture)
{
    TextureEntry* entry = texture.GetTempBufferEntry();
    texture.SetTempBufferEntry(nullptr);
    if (entry == nullptr)
        return;
    if (entry->m_State == kRenderBufferEntryTaken)
        UnlinkTaken(entry);
    else
    {
        // Under the descriptor it was released with, which a texture without GPU resources may
        // have changed since: then every key is searched.
        auto it = m_FreeTextures.find(texture.GetDescriptor());
        bool found = false;
        // Pass 0 looks at just the ring of the current descriptor and leaves through the break;
        // when that ring is absent or lacks the entry, pass 1 walks the whole map.
        for (int pass = 0; pass < 2 && !found; ++pass)
        {
            for (auto i = pass == 0 ? it : m_FreeTextures.begin(); i != m_FreeTextures.end() && !found; ++i)
            {
                TextureEntry* e = i->value;
                // The do-while visits the head before testing for it, since in a ring the head
                // also marks the end. Rings in the map have at least one entry.
                do
                {
                    found = e == entry;
                    e = e->m_Next;
                } while (!found && e != i->value);
                if (found)
                {
                    TextureEntry* rest = UnlinkFromRing(i->value, entry);
                    if (rest == nullptr)
                        m_FreeTextures.erase(i);
                    else
                        i->value = rest;
                }
                if (pass == 0)
                    break;
            }
        }
    }
    m_EntryPool->Deallocate(entry);
}

// Destroys textures in use as well as free ones, so pointers obtained from GetTempBufferDesc must
// not be used afterwards.
void RenderBufferManager::Textures::Cleanup()
{
    for (auto it = m_FreeTextures.begin(); it != m_FreeTextures.end(); ++it)
    {
        TextureEntry* entry = it->value;
        do
        {
            // Read before the entry goes back to the pool, after which its links may no longer be
            // followed.
            TextureEntry* next = entry->m_Next;
            if (RenderTexture* texture = TextureOfEntry(entry))
            {
                texture->SetTempBufferEntry(nullptr);
                DestroySingleObject(texture);
            }
            m_EntryPool->Deallocate(entry);
            entry = next;
        } while (entry != it->value);
    }
    // Until this point the map still holds the addresses of entries already returned to the pool.
    m_FreeTextures.clear_dealloc();
    while (m_TakenTextures != nullptr)
    {
        TextureEntry* entry = m_TakenTextures;
        UnlinkTaken(entry);
        if (RenderTexture* texture = TextureOfEntry(entry))
        {
            texture->SetTempBufferEntry(nullptr);
            DestroySingleObject(texture);
        }
        m_EntryPool->Deallocate(entry);
    }
}

int RenderBufferManager::Textures::CountFreeTextures() const
{
    int count = 0;
    for (auto it = m_FreeTextures.begin(); it != m_FreeTextures.end(); ++it)
    {
        const TextureEntry* e = it->value;
        do
        {
            ++count;
            e = e->m_Next;
        } while (e != it->value);
    }
    return count;
}

int RenderBufferManager::Textures::CountTakenTextures() const
{
    int count = 0;
    for (const TextureEntry* e = m_TakenTextures; e != nullptr; e = e->m_Next)
        ++count;
    return count;
}

// ---- buffers ----

RenderBufferManager::Buffers::Buffers() : m_CurrentFrame(0)
{
    m_EntryPool = new MemoryPool(kMemRenderer, false, "RenderBufferManager::Buffers::BufferEntry", sizeof(BufferEntry), 4096);
}

RenderBufferManager::Buffers::~Buffers()
{
    Cleanup();
    delete m_EntryPool;
}

// Reuse needs an exact match: a request for 1000 bytes does not get a free buffer of 1024. A
// reused buffer is returned without any update of its contents. Its entry goes back to the pool,
// so buffers in use are unknown to Cleanup and stay the caller's responsibility.
GfxBuffer* RenderBufferManager::Buffers::GetTempBuffer(uint64_t size, uint32_t target, uint32_t flags)
{
    const RenderBufferKey key = {size, target, flags};
    auto it = m_FreeBuffers.find(key);
    if (it != m_FreeBuffers.end())
    {
        BufferEntry* entry = it->value;
        BufferEntry* rest = UnlinkFromRing(entry, entry);
        if (rest == nullptr)
            m_FreeBuffers.erase(it);
        else
            it->value = rest;
        GfxBuffer* buffer = entry->m_Buffer;
        m_EntryPool->Deallocate(entry);
        return buffer;
    }
    GfxDevice* device = GetGfxDevicePtr();
    // The descriptor's size has 32 bits; a larger request returns null instead of being cut off by
    // the cast.
    if (device == nullptr || size > UINT32_MAX)
        return nullptr;
    GfxBufferDesc desc = {};
    desc.size = static_cast<uint32_t>(size);
    desc.target = target;
    desc.usage = 1;
    // Carries the flags along with the buffer, because ReleaseTempBuffer rebuilds the key from the
    // descriptor. Without it, a buffer requested with nonzero flags would be filed under another
    // key.
    desc.unused = flags;
    GfxBuffer* buffer = device->CreateBuffer(desc);
    if (buffer != nullptr)
        device->UpdateBuffer(buffer, nullptr, 0);
    return buffer;
}

// The caller gives up the buffer here and may release it once per GetTempBuffer call.
void RenderBufferManager::Buffers::ReleaseTempBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    BufferEntry* entry = static_cast<BufferEntry*>(m_EntryPool->AllocateBlock());
    // With no entry to track it, the buffer is deleted rather than lost.
    if (entry == nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteBuffer(buffer);
        return;
    }
    entry->m_Frame = m_CurrentFrame;
    entry->m_Buffer = buffer;
    const RenderBufferKey key = {buffer->desc.size, buffer->desc.target, buffer->desc.unused};
    BufferEntry*& head = m_FreeBuffers[key];
    InsertNewestIntoRing(head, entry);
    head = entry;
}

void RenderBufferManager::Buffers::GarbageCollect(int maxAge)
{
    // Separate from the texture counter, but the manager's GarbageCollect advances both together.
    ++m_CurrentFrame;
    AgeFreeLists(m_FreeBuffers, m_CurrentFrame, maxAge, [this](BufferEntry* entry) {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteBuffer(entry->m_Buffer);
        m_EntryPool->Deallocate(entry);
    });
}

// Frees just the pooled buffers. The links are read before each entry is deallocated, and the map
// is emptied last.
void RenderBufferManager::Buffers::Cleanup()
{
    GfxDevice* device = GetGfxDevicePtr();
    for (auto it = m_FreeBuffers.begin(); it != m_FreeBuffers.end(); ++it)
    {
        BufferEntry* entry = it->value;
        do
        {
            BufferEntry* next = entry->m_Next;
            if (device != nullptr)
                device->DeleteBuffer(entry->m_Buffer);
            m_EntryPool->Deallocate(entry);
            entry = next;
        } while (entry != it->value);
    }
    m_FreeBuffers.clear_dealloc();
}

int RenderBufferManager::Buffers::CountFreeBuffers() const
{
    int count = 0;
    for (auto it = m_FreeBuffers.begin(); it != m_FreeBuffers.end(); ++it)
    {
        const BufferEntry* e = it->value;
        do
        {
            ++count;
            e = e->m_Next;
        } while (e != it->value);
    }
    return count;
}

// ---- the manager ----

RenderTextureDescriptor RenderBufferManager::MakeTempBufferDesc(int width, int height, int volumeDepth, int depthFormat, int colorFormat, int readWrite,
                                                                uint32_t flags, int antiAliasing, uint32_t memoryless)
{
    RenderTextureDescriptor desc;
    // Clearing the whole object also sets padding bytes to zero, which a raw-byte hash would
    // otherwise pick up, making equal requests look different.
    std::memset(static_cast<void*>(&desc), 0, sizeof(desc)); // hashed as raw bytes
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthBufferFormat = depthFormat;
    // The cube flag wins when both the cube and the array flag are set.
    desc.dimension = (flags & TempBufferFlags::kCube) ? 4 : (flags & TempBufferFlags::kTextureArray) ? 5 : 2;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    // Translates the request flags into creation flags one by one. Mip generation is inverted: it
    // is on unless kNoAutoGenerateMips is given. The sRGB flag set here is provisional, since
    // GetTempBufferDesc may clear it.
    uint32_t f = RenderTextureCreationFlags::AllowVerticalFlip;
    if (!(flags & TempBufferFlags::kNoAutoGenerateMips))
        f |= RenderTextureCreationFlags::AutoGenerateMips;
    if (readWrite != 1)
        f |= RenderTextureCreationFlags::SRGB;
    if (flags & TempBufferFlags::kCreatedFromScript)
        f |= RenderTextureCreationFlags::CreatedFromScript;
    if (flags & TempBufferFlags::kForwardToDepthSurface)
        f |= RenderTextureCreationFlags::ForwardToDepthSurface;
    if (flags & TempBufferFlags::kRandomWrite)
        f |= RenderTextureCreationFlags::EnableRandomWrite;
    if (flags & TempBufferFlags::kDynamicScale)
        f |= RenderTextureCreationFlags::DynamicallyScalable;
    if (flags & TempBufferFlags::kBindMS)
        f |= RenderTextureCreationFlags::BindMS;
    if (flags & TempBufferFlags::kMipMap)
        f |= RenderTextureCreationFlags::MipMap;
    desc.flags = f;
    desc.memoryless = memoryless;
    return desc;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags, int antiAliasing,
                                                  uint32_t memoryless)
{
    // The overload without a depth asks for a volumeDepth of 1.
    return GetTempBuffer(width, height, 1, depthFormat, colorFormat, readWrite, flags, antiAliasing, memoryless);
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int volumeDepth, int depthFormat, int colorFormat, int readWrite, uint32_t flags,
                                                  int antiAliasing, uint32_t memoryless)
{
    RenderTextureDescriptor desc = MakeTempBufferDesc(width, height, volumeDepth, depthFormat, colorFormat, readWrite, flags, antiAliasing, memoryless);
    return GetTempBufferDesc(desc);
}

void RenderBufferManager::GarbageCollect(int maxAge)
{
    m_Textures.GarbageCollect(maxAge);
    m_Buffers.GarbageCollect(maxAge);
}

void RenderBufferManager::Cleanup()
{
    m_Textures.Cleanup();
    m_Buffers.Cleanup();
}

void InitRenderBufferManager()
{
    // A repeated call keeps the existing manager and its pooled objects.
    if (g_RenderBufferManager != nullptr)
        return;
    g_RenderBufferManager = new RenderBufferManager();
    GetPlayerGraphicsServices().garbageCollectRenderBuffers = &GarbageCollectRenderBuffersStep;
    GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers = &ReleaseAllFreeRenderBuffers;
}

void CleanupRenderBufferManager()
{
    if (g_RenderBufferManager == nullptr)
        return;
    // Runs while the global pointer is still set, so that textures destroyed on the way can still
    // reach the manager through RenderBufferManagerForgetTexture.
    g_RenderBufferManager->Cleanup();
    delete g_RenderBufferManager;
    g_RenderBufferManager = nullptr;
    // A callback that someone else has installed in the meantime is left in place.
    if (GetPlayerGraphicsServices().garbageCollectRenderBuffers == &GarbageCollectRenderBuffersStep)
        GetPlayerGraphicsServices().garbageCollectRenderBuffers = nullptr;
    if (GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers == &ReleaseAllFreeRenderBuffers)
        GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers = nullptr;
}

// Valid just between init and cleanup, because it dereferences the pointer unchecked; code that
// may run outside that span uses GetRenderBufferManagerPtr and tests for null.
RenderBufferManager& GetRenderBufferManager() { return *g_RenderBufferManager; }
RenderBufferManager* GetRenderBufferManagerPtr() { return g_RenderBufferManager; }

void SetCurrentCameraPixelRectQuery(CurrentCameraPixelRectQuery query) { g_CameraPixelRect = query; }
bool GetCurrentCameraPixelRect(RectInt* rect) { return g_CameraPixelRect != nullptr && g_CameraPixelRect(rect); }

// Without a manager the entry's pool is gone too, so the texture merely drops its pointer.
void RenderBufferManagerForgetTexture(RenderTexture& texture)
{
    if (g_RenderBufferManager != nullptr)
        g_RenderBufferManager->GetTextures().ForgetDestroyedTexture(texture);
    else
        texture.SetTempBufferEntry(nullptr);
}
