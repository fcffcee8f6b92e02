#pragma once

// Tell the GI kit where one output of a system lives inside the engine's atlas texture data.
// The engine uploads its atlas textures itself; an update (BeginUpdate to EndUpdate or
// CancelUpdate) holds the atlas's pixel lock, which the upload takes too, so an upload never
// reads a rectangle the kit is writing.

#include "Platform/Enlighten/GpuTexture.h"

#include <mutex>

class ZolvaGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Kit texture format codes of the outputs.
    static constexpr int32_t kFormatRGB9E5 = 11;
    static constexpr int32_t kFormatRGBA8 = 3;

    // pixelsLock: the lock of the memory pixels lies in (null: none to take).
    static ZolvaGPUTextureUpdater* Create(int32_t format, int32_t rowBytes, void* pixels, int32_t width, int32_t height, int32_t colorSpace, int32_t outputIndex,
                                          std::mutex* pixelsLock = nullptr);

    void Release() override;
    ~ZolvaGPUTextureUpdater() override {}
    void* GetPixels() override { return m_Pixels; }
    int32_t GetRowBytes() override { return m_RowBytes; }
    int32_t GetFlags() override { return 0; }
    int32_t GetLayerCount() override { return 1; }
    void BeginUpdate() override;
    void EndUpdate() override;
    void CommitUpdate() override {}
    void CancelUpdate() override { EndUpdate(); }
    bool HasFormat(int32_t format) override { return m_Format == format; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }

private:
    ZolvaGPUTextureUpdater() {}
    friend ZolvaGPUTextureUpdater* GeoNewZolvaGPUTextureUpdater();

    int32_t m_Format = 0;
    int32_t m_RowBytes = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Pixels = nullptr;
    int32_t m_ColorSpace = -1;
    int32_t m_OutputIndex = 0;
    std::mutex* m_PixelsLock = nullptr;
    bool m_Updating = false; // BeginUpdate took the lock and no end has given it back yet
};

class ZolvaGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Null for a null updater; the texture owns the updater from here on.
    static ZolvaGPUTexture* Create(ZolvaGPUTextureUpdater* updater);

    void Release() override;
    ~ZolvaGPUTexture() override {}
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    explicit ZolvaGPUTexture(ZolvaGPUTextureUpdater* updater) : m_Updater(updater) {}
    friend ZolvaGPUTexture* GeoNewZolvaGPUTexture(ZolvaGPUTextureUpdater* updater);

    ZolvaGPUTextureUpdater* m_Updater;
};
