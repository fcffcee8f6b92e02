#pragma once

// The engine's one lender of temporary render textures and GPU buffers. A borrower asks by full
// description, uses the object and gives it back; returned objects wait in free lists keyed by
// that description and go out again newest first, and those not asked for within a number of
// collections are destroyed. Main thread only, no locks.
//
// Free lists are circular and doubly linked with no separate head: the map value is the newest
// entry, m_Next walks towards older ones, so the newest entry's m_Prev is the oldest.

#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"

#include <cstdint>

class MemoryPool;

// The request flags of GetTempBuffer and the descriptor bits they give.
namespace TempBufferFlags
{
    enum : uint32_t
    {
        kCube = 0x1,                // dimension 4
        kCreatedFromScript = 0x2,     // descriptor bit 5: GPU resources made on first use, contents discarded on reuse
        kForwardToDepthSurface = 0x4, // descriptor bit 6
        kRandomWrite = 0x10,        // descriptor bit 4
        kTextureArray = 0x20,       // dimension 5 (when kCube is clear)
        kDynamicScale = 0x40,       // descriptor bit 10
        kBindMS = 0x80,             // descriptor bit 11
        kMipMap = 0x100,            // descriptor bit 0
        kNoAutoGenerateMips = 0x200 // clears descriptor bit 1
    };
}

// The state of a pooled texture's entry: lent out, or waiting in a free list.
enum RenderBufferEntryState : int32_t
{
    kRenderBufferEntryTaken = 1,
    kRenderBufferEntryFree = 2
};

// One pooled texture. The texture is reached through its id, so one destroyed elsewhere is seen
// as missing rather than touched.
struct RenderBufferTextureEntry
{
    RenderBufferTextureEntry* m_Prev;
    RenderBufferTextureEntry* m_Next;
    int32_t m_Frame;
    int32_t m_TextureID;
    int32_t m_State;
};

// The free-buffer key, hashed as raw bytes.
struct RenderBufferKey
{
    uint64_t size;
    uint32_t target;
    uint32_t flags;
};
static_assert(sizeof(RenderBufferKey) == 16, "the buffer key is hashed as 16 raw bytes");

class RenderBufferManager
{
public:
    class Textures
    {
    public:
        typedef RenderBufferTextureEntry TextureEntry;
        typedef PlainKeyHashMap<RenderTextureDescriptor, TextureEntry*> FreeTextureMap;

        Textures();
        ~Textures();

        RenderTexture* GetTempBufferDesc(RenderTextureDescriptor& desc);
        void ReleaseTempBuffer(RenderTexture* texture);
        void GarbageCollect(int maxAge);
        void Cleanup();
        // A pooled texture being destroyed by other code: its entry leaves the lists.
        void ForgetDestroyedTexture(RenderTexture& texture);

        int GetTempBufferCounter() const { return m_TempBufferCounter; }
        int GetCurrentFrame() const { return m_CurrentFrame; }
        // Free textures of all keys, and lent ones (walks the lists).
        int CountFreeTextures() const;
        int CountTakenTextures() const;
        const FreeTextureMap& GetFreeTextures() const { return m_FreeTextures; }

    private:
        friend class RenderBufferManager;
        TextureEntry* TakeFreeEntry(const RenderTextureDescriptor& desc);
        void LinkTaken(TextureEntry* entry);
        void UnlinkTaken(TextureEntry* entry);
        void InsertFree(const RenderTextureDescriptor& key, TextureEntry* entry);

        FreeTextureMap m_FreeTextures;
        TextureEntry* m_TakenTextures;
        int m_TempBufferCounter;
        int m_CurrentFrame;
        MemoryPool* m_EntryPool;
    };

    class Buffers
    {
    public:
        struct BufferEntry
        {
            BufferEntry* m_Prev;
            BufferEntry* m_Next;
            int32_t m_Frame;
            GfxBuffer* m_Buffer;
        };
        typedef PlainKeyHashMap<RenderBufferKey, BufferEntry*> FreeBufferMap;

        Buffers();
        ~Buffers();

        GfxBuffer* GetTempBuffer(uint64_t size, uint32_t target, uint32_t flags);
        void ReleaseTempBuffer(GfxBuffer* buffer);
        void GarbageCollect(int maxAge);
        void Cleanup();

        int GetCurrentFrame() const { return m_CurrentFrame; }
        int CountFreeBuffers() const;

    private:
        FreeBufferMap m_FreeBuffers;
        int m_CurrentFrame;
        MemoryPool* m_EntryPool;
    };

    RenderBufferManager() = default;
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // readWrite 1 is linear, anything else sRGB; flags are TempBufferFlags; colorFormat 7 and 9
    // are the device's default and default HDR formats. Null when the request cannot be met.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags, int antiAliasing = 1,
                                 uint32_t memoryless = 0);
    RenderTexture* GetTempBuffer(int width, int height, int volumeDepth, int depthFormat, int colorFormat, int readWrite, uint32_t flags,
                                 int antiAliasing, uint32_t memoryless);
    // The general request; desc is normalised in place.
    RenderTexture* GetTempBufferDesc(RenderTextureDescriptor& desc) { return m_Textures.GetTempBufferDesc(desc); }
    // Gives a texture back (null is ignored).
    void ReleaseTempBuffer(RenderTexture* texture) { m_Textures.ReleaseTempBuffer(texture); }
    // Ages both halves, textures first.
    void GarbageCollect(int maxAge);
    void Cleanup();

    Textures& GetTextures() { return m_Textures; }
    Buffers& GetBuffers() { return m_Buffers; }

    // The descriptor GetTempBuffer builds from its arguments.
    static RenderTextureDescriptor MakeTempBufferDesc(int width, int height, int volumeDepth, int depthFormat, int colorFormat, int readWrite,
                                                      uint32_t flags, int antiAliasing, uint32_t memoryless);

    // The stereo mode of the camera being set up (0 none, 1 one eye at a time, 2 single pass);
    // the manager itself never reads it.
    int m_StereoRenderMode = 0;

private:
    Textures m_Textures;
    Buffers m_Buffers;
};

void InitRenderBufferManager();
void CleanupRenderBufferManager();
RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();

// The pixel rectangle of the camera being rendered (requests of size 0 or -n take its size, blits
// from the current target grab it); false when no camera is current. The camera code installs
// the query; without one no camera is current.
typedef bool (*CurrentCameraPixelRectQuery)(RectInt* rect);
void SetCurrentCameraPixelRectQuery(CurrentCameraPixelRectQuery query);
bool GetCurrentCameraPixelRect(RectInt* rect);

// Called by a pooled texture's clean-up, so the pool never reaches a texture that is gone.
void RenderBufferManagerForgetTexture(RenderTexture& texture);
