/*
 * Keeps device-layer state that lives for the whole process and turns a feature mask into a shader
 * model. The id table splits an id into a page number and an entry number; a write creates the
 * page when needed, and a lookup that meets no page answers null. Writers share one lock, while
 * lookups rely on the release stores of pages and entries. The shader model starts from complete
 * feature sets and is then raised by individual bits.
 */
#include "Runtime/GfxDevice/GraphicsOptions.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>

namespace GfxBootOptions
{
    BootConfig::Parameter<bool> gfxEnableGfxJobs("gfx-enable-gfx-jobs", false);
    BootConfig::Parameter<bool> gfxEnableNativeGfxJobs("gfx-enable-native-gfx-jobs", false);
    BootConfig::Parameter<bool> gfxDisableMTRendering("gfx-disable-mt-rendering", false);
    BootConfig::Parameter<const char*> forceGfxJobs("force-gfx-jobs", "");
    BootConfig::Parameter<bool> forceGfxDirect("force-gfx-direct", false);
    BootConfig::Parameter<bool> forceGfxST("force-gfx-st", false);
    BootConfig::Parameter<bool> forceGfxMT("force-gfx-mt", false);
}

namespace
{
    FrameTimingManager* g_FrameTimingManager = nullptr;
}

void CreateFrameTimingManager()
{
    if (g_FrameTimingManager == nullptr)
        g_FrameTimingManager = new FrameTimingManager();
}

void DestroyFrameTimingManager()
{
    // Clearing the pointer lets a later create build a new manager.
    delete g_FrameTimingManager;
    g_FrameTimingManager = nullptr;
}

FrameTimingManager* GetFrameTimingManager() { return g_FrameTimingManager; }

ResourceIdTable::ResourceIdTable(int flags) : m_Flags(flags)
{
    // No other thread can know the table yet, so relaxed stores are enough.
    for (auto& page : m_Pages)
        page.store(nullptr, std::memory_order_relaxed);
}

ResourceIdTable::~ResourceIdTable()
{
    // With the flag set, the pages stay allocated after the table object is gone.
    if (!(m_Flags & kDoNotFreePages))
        Clear();
}

// The upper bits pick the page and the low ten the entry: id 5000 goes to page 4, entry 904.
// Storing null empties an entry but keeps its page.
void ResourceIdTable::UpdateResource(uint32_t id, void* value)
{
    if (id > kMaxId)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", "UpdateResource", id, (unsigned)kMaxId);
        return;
    }
    m_WriterLock.Lock();
    // Relaxed is enough here because page pointers change only under this lock, which also stops
    // two writers from creating the same page.
    void** page = m_Pages[id >> 10].load(std::memory_order_relaxed);
    if (page == nullptr)
    {
        page = static_cast<void**>(calloc(kPageSize, sizeof(void*)));
        // Published with release: a reader that sees the page sees it zeroed.
        m_Pages[id >> 10].store(page, std::memory_order_release);
    }
    // Entries are read without a lock: store them atomically.
    reinterpret_cast<std::atomic<void*>*>(page)[id & 1023].store(value, std::memory_order_release);
    m_WriterLock.Unlock();
}

void* ResourceIdTable::GetResource(uint32_t id) const
{
    if (id > kMaxId)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", "GetResource", id, (unsigned)kMaxId);
        return nullptr;
    }
    void** page = m_Pages[id >> 10].load(std::memory_order_acquire);
    if (page == nullptr)
        return nullptr;
    return reinterpret_cast<std::atomic<void*>*>(page)[id & 1023].load(std::memory_order_acquire);
}

// No lookup may run at the same time: it takes no lock and could still hold a page pointer that is
// freed here.
void ResourceIdTable::Clear()
{
    m_WriterLock.Lock();
    for (auto& page : m_Pages)
    {
        free(page.load(std::memory_order_relaxed));
        page.store(nullptr, std::memory_order_release);
    }
    m_WriterLock.Unlock();
}

int ResourceIdTable::GetAllocatedPageCount() const
{
    int count = 0;
    for (const auto& page : m_Pages)
        count += page.load(std::memory_order_acquire) != nullptr;
    return count;
}

ResourceIdTable& GetTextureIdTable()
{
    static ResourceIdTable table(ResourceIdTable::kDoNotFreePages);
    return table;
}

int GetShaderModelFromFeatureMask(uint32_t mask)
{
    // Indexed by level, so level 3 means 35.
    static const int kModels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    auto all = [mask](uint32_t m) { return (mask & m) == m; };
    int level = (mask & 1) ? 0 : -1;
    if (all(0x21)) level = 1;
    if (all(0xE3)) level = 2;
    if (all(0xEEB)) level = 3;
    if (all(0x1EEB)) level = 4;
    if (all(0x13DEEB)) level = 7;
    if (level <= 3 && all(0x10CEEB)) level = 5;
    if (level <= 6 && all(0x131EEB)) level = 6;
    if (level <= 6)
    {
        // Below the top level, single bits count even without the complete sets: 0x8 alone gives
        // 30 and 0x4000 alone 45, but 0x4000 together with 0x20000 gives 50.
        if (all(0x24000))
            level = 7;
        else
        {
            auto atLeast = [&level](int l) { if (level < l) level = l; };
            if (mask & 0x8) atLeast(2);
            if (mask & 0xC00) atLeast(3);
            if (mask & 0x1000) atLeast(4);
            if (mask & 0x104000) atLeast(5);
            if (mask & 0x20000) atLeast(6);
            if (mask & 0x40000) level = 7;
        }
    }
    // None of the deciding bits was set: an empty mask gives 30, while bit 0 alone gives 20.
    if (level == -1)
        level = 2;
    return kModels[level];
}
