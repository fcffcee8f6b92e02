#pragma once

// The storage behind a drawable layer and its present. The display surface draws into its own
// colour buffer (optionally multisampled, optionally at a lower resolution), resolves it into
// the layer storage and presents. CpuLayerStorage keeps the pixels in memory and counts presents
// (headless); an OpenGL ES renderbuffer or a window implements the same interface.

#include <cstdint>
#include <string>
#include <vector>

namespace uikit
{
    // RGBA8 pixels, top row first; `samples` values per pixel (1: not multisampled).
    struct PixelBuffer
    {
        int width = 0;
        int height = 0;
        int samples = 1;
        std::vector<uint8_t> rgba;

        bool Allocate(int w, int h, int sampleCount);
        void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
        uint8_t* Sample(int x, int y, int s) { return &rgba[(((size_t)y * width + x) * samples + s) * 4]; }
        const uint8_t* Sample(int x, int y, int s) const { return &rgba[(((size_t)y * width + x) * samples + s) * 4]; }
    };

    // Averages the samples of each pixel of `source` and scales the result to `target`'s size
    // (bilinear). `target` must be single-sampled.
    void ResolvePixels(const PixelBuffer& source, PixelBuffer& target);

    class LayerStorage
    {
    public:
        virtual ~LayerStorage() = default;
        virtual const char* Kind() const = 0;
        // Storage for width x height pixels; false with the reason (0 or too large a size).
        virtual bool Allocate(int width, int height, std::string& error) = 0;
        virtual int GetWidth() const = 0;
        virtual int GetHeight() const = 0;
        // Takes the resolved frame.
        virtual void Store(const PixelBuffer& frame) = 0;
        // The stored pixels, RGBA8, top row first.
        virtual bool ReadPixels(std::vector<uint8_t>& out) = 0;
        // Shows the stored frame.
        virtual bool Present() = 0;
        uint64_t GetPresentCount() const { return m_Presents; }

    protected:
        uint64_t m_Presents = 0;
    };

    class CpuLayerStorage : public LayerStorage
    {
    public:
        const char* Kind() const override { return "cpu"; }
        bool Allocate(int width, int height, std::string& error) override;
        int GetWidth() const override { return m_Pixels.width; }
        int GetHeight() const override { return m_Pixels.height; }
        void Store(const PixelBuffer& frame) override;
        bool ReadPixels(std::vector<uint8_t>& out) override;
        bool Present() override;
        const PixelBuffer& GetPixels() const { return m_Pixels; }

    private:
        PixelBuffer m_Pixels;
    };

    // The largest surface side accepted (beyond any real display).
    enum { kMaxSurfaceSide = 16384 };

    // Writes RGBA8 pixels (top row first) as a PNG file through libpng. False with the reason.
    bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);
    // Reads a PNG into RGBA8 (tests and tools).
    bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error);
}
