/*
 * Creates and frees the kit-facing texture and updater objects, and brackets the kit's writes with
 * the pixel lock. Both are built by placement new in kit memory, so Release must destroy and free
 * them, never delete. The texture owns its updater and releases it with itself.
 */
#include "Runtime/GI/Enlighten/ZolvaGPUTexture.h"

#include "Platform/Enlighten/GeoBase.h"

ZolvaGPUTextureUpdater* GeoNewZolvaGPUTextureUpdater()
{
    void* memory = Geo::AlignedMalloc(sizeof(ZolvaGPUTextureUpdater), 8, "ZolvaGPUTextureUpdater");
    return memory == nullptr ? nullptr : new (memory) ZolvaGPUTextureUpdater();
}

ZolvaGPUTexture* GeoNewZolvaGPUTexture(ZolvaGPUTextureUpdater* updater)
{
    void* memory = Geo::AlignedMalloc(sizeof(ZolvaGPUTexture), 8, "ZolvaGPUTexture");
    return memory == nullptr ? nullptr : new (memory) ZolvaGPUTexture(updater);
}

ZolvaGPUTextureUpdater* ZolvaGPUTextureUpdater::Create(int32_t format, int32_t rowBytes, void* pixels, int32_t width, int32_t height, int32_t colorSpace,
                                                       int32_t outputIndex, std::mutex* pixelsLock)
{
    ZolvaGPUTextureUpdater* updater = GeoNewZolvaGPUTextureUpdater();
    if (updater == nullptr)
        return nullptr;
    updater->m_Format = format;
    updater->m_RowBytes = rowBytes;
    updater->m_Pixels = pixels;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_ColorSpace = colorSpace;
    updater->m_OutputIndex = outputIndex;
    updater->m_PixelsLock = pixelsLock;
    return updater;
}

void ZolvaGPUTextureUpdater::BeginUpdate()
{
    // A repeated begin is ignored, since std::mutex must not be locked twice by one thread.
    if (m_PixelsLock == nullptr || m_Updating)
        return;
    m_PixelsLock->lock();
    m_Updating = true;
}

void ZolvaGPUTextureUpdater::EndUpdate()
{
    // Without a begun update there is no lock to give back, so cancelling after an end does
    // nothing.
    if (!m_Updating)
        return;
    m_Updating = false;
    m_PixelsLock->unlock();
}

void ZolvaGPUTextureUpdater::Release()
{
    this->~ZolvaGPUTextureUpdater();
    Geo::AlignedFree(this, "ZolvaGPUTextureUpdater this");
}

ZolvaGPUTexture* ZolvaGPUTexture::Create(ZolvaGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    // If this allocation fails, the result is null and the updater still belongs to the caller.
    return GeoNewZolvaGPUTexture(updater);
}

void ZolvaGPUTexture::Release()
{
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    this->~ZolvaGPUTexture();
    Geo::AlignedFree(this, "ZolvaGPUTexture this");
}
