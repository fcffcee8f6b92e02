/*
 * Holds RGBA8 pixels in memory, reduces a multisampled frame to a layer's size, and moves pixels
 * to and from PNG files. A frame drawn into one PixelBuffer goes through CpuLayerStorage::Store,
 * where ResolvePixels averages its samples and scales it into the layer's own buffer; ReadPixels
 * then copies that out. Allocate has to succeed before Store, since an empty buffer makes the
 * resolve do nothing. The PNG writer encodes to a descriptor supplied by ReplaceFile, and libpng
 * errors come back as text.
 */
#include "Platform/UIKit/LayerStorage.h"

#include "Platform/Files/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace uikit
{
    bool PixelBuffer::Allocate(int w, int h, int sampleCount)
    {
        // A refused size leaves the old dimensions and pixels untouched.
        if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide || sampleCount < 1 || sampleCount > 16)
            return false;
        width = w;
        height = h;
        samples = sampleCount;
        // The cast on the first factor makes the whole product size_t. The largest accepted
        // buffer, 16384 x 16384 x 16 x 4, is 2^34 bytes and would overflow a 32-bit int.
        rgba.assign((size_t)w * h * sampleCount * 4, 0);
        return true;
    }

    void PixelBuffer::Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        // Red goes in the lowest byte, which a little-endian machine stores first: 1, 2, 3, 4
        // becomes 0x04030201 and lands in memory as 01 02 03 04. Filling by whole pixels covers
        // every sample too.
        const uint32_t pixel = (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24);
        uint32_t* p = reinterpret_cast<uint32_t*>(rgba.data());
        std::fill(p, p + rgba.size() / 4, pixel);
    }

    void ResolvePixels(const PixelBuffer& source, PixelBuffer& target)
    {
        if (source.width <= 0 || target.width <= 0)
            return;
        // First the sample average at the source size.
        std::vector<uint8_t> resolved;
        // Points at the source itself when there is one sample per pixel, else at the averaged
        // copy. That copy is declared outside the branch so it outlives the scaling below.
        const uint8_t* flat = source.rgba.data();
        if (source.samples > 1)
        {
            resolved.resize((size_t)source.width * source.height * 4);
            for (size_t p = 0; p < (size_t)source.width * source.height; ++p)
                for (int c = 0; c < 4; ++c)
                {
                    unsigned sum = 0;
                    for (int s = 0; s < source.samples; ++s)
                        sum += source.rgba[(p * source.samples + s) * 4 + c];
                    // Adding half the sample count rounds to nearest: four samples summing to 10
                    // give (10 + 2) / 4 = 3, where plain division would give 2.
                    resolved[p * 4 + c] = (uint8_t)((sum + source.samples / 2) / source.samples);
                }
            flat = resolved.data();
        }
        if (source.width == target.width && source.height == target.height)
        {
            std::memcpy(target.rgba.data(), flat, (size_t)target.width * target.height * 4);
            return;
        }
        // Then a bilinear scale, sampling at pixel centres.
        const double sx = (double)source.width / target.width, sy = (double)source.height / target.height;
        for (int y = 0; y < target.height; ++y)
        {
            // Going from 2 rows to 4, sy is 0.5. Row 0 maps to -0.25 and is clamped to 0; row 1
            // maps to 0.25, a quarter of the way from source row 0 to row 1; row 3 maps to 1.25
            // and is clamped to 1. The clamp and the min below keep both rows inside the source.
            const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, (double)(source.height - 1));
            const int y0 = (int)fy, y1 = std::min(y0 + 1, source.height - 1);
            const double wy = fy - y0;
            for (int x = 0; x < target.width; ++x)
            {
                const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, (double)(source.width - 1));
                const int x0 = (int)fx, x1 = std::min(x0 + 1, source.width - 1);
                const double wx = fx - x0;
                uint8_t* out = &target.rgba[((size_t)y * target.width + x) * 4];
                for (int c = 0; c < 4; ++c)
                {
                    auto at = [&](int px, int py) { return (double)flat[((size_t)py * source.width + px) * 4 + c]; };
                    const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
                    const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
                    // The weights are between 0 and 1 and add up to 1, so the blend stays within 0
                    // to 255 and the cast loses nothing.
                    out[c] = (uint8_t)std::lround(top * (1 - wy) + bottom * wy);
                }
            }
        }
    }

    bool CpuLayerStorage::Allocate(int width, int height, std::string& error)
    {
        // One sample per pixel, because ResolvePixels writes a single value for each target pixel.
        if (!m_Pixels.Allocate(width, height, 1))
        {
            error = "a layer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be allocated";
            return false;
        }
        return true;
    }

    void CpuLayerStorage::Store(const PixelBuffer& frame)
    {
        ResolvePixels(frame, m_Pixels);
    }

    bool CpuLayerStorage::ReadPixels(std::vector<uint8_t>& out)
    {
        out = m_Pixels.rgba;
        // False when nothing has been allocated yet.
        return !out.empty();
    }

    bool CpuLayerStorage::Present()
    {
        ++m_Presents;
        return true;
    }

    namespace
    {
        struct PngSink
        {
            int fd;
        };

        // libpng requires that an error handler does not return. The message is saved in the
        // caller's string first, then the jump lands at the setjmp in EncodePng.
        void PngError(png_structp png, png_const_charp message)
        {
            std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
            if (error != nullptr)
                *error = message;
            png_longjmp(png, 1);
        }
        void PngWarning(png_structp, png_const_charp) {}

        void PngWrite(png_structp png, png_bytep data, png_size_t size)
        {
            // errno is read straight after the failed write, and png_error leaves through
            // PngError, so this does not return on failure.
            if (!zplatform::WriteAllToFile(static_cast<PngSink*>(png_get_io_ptr(png))->fd, data, size))
                png_error(png, std::strerror(errno));
        }
        void PngFlush(png_structp) {}

        // The encoder jumps back here on an error: nothing with a destructor lives in this frame.
        bool EncodePng(int fd, const uint8_t* rgba, int width, int height, std::string& pngError)
        {
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, &PngError, &PngWarning);
            png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
            if (png == nullptr || info == nullptr)
            {
                // libpng accepts a null struct here, so one path serves both failed allocations.
                png_destroy_write_struct(&png, nullptr);
                pngError = "libpng could not start";
                return false;
            }
            PngSink sink{fd};
            // Zero on the first pass, non-zero after a jump from PngError. It has to be set before
            // the calls below, since any of them may report an error.
            if (setjmp(png_jmpbuf(png)))
            {
                png_destroy_write_struct(&png, &info);
                return false;
            }
            png_set_write_fn(png, &sink, &PngWrite, &PngFlush);
            // Captures are written often: fast compression, and no per-row filter search (trying
            // the five filters on every row cost more than the compression itself; a rendered
            // frame's files come out about the same size without it).
            png_set_compression_level(png, 1);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < height; ++y)
                png_write_row(png, const_cast<png_bytep>(rgba + (size_t)y * width * 4));
            png_write_end(png, nullptr);
            png_destroy_write_struct(&png, &info);
            return true;
        }
    }

    // A temporary file of a unique name in the folder, renamed over the frame's name: a link
    // planted under that name is replaced, never written through.
    bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error)
    {
        if (rgba == nullptr || width <= 0 || height <= 0)
        {
            error = "no pixels to write";
            return false;
        }
        return zplatform::ReplaceFile(path, [&](int fd, std::string& problem) {
            // Lives here rather than in EncodePng, so the jump does not skip its destructor.
            std::string pngError;
            if (EncodePng(fd, rgba, width, height, pngError))
                return true;
            problem = path + ": " + pngError;
            return false;
        }, zplatform::kReplaceFileNoSync, 0644, error);
    }

    bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error)
    {
        png_image image;
        // The simplified libpng API needs a zeroed struct with the version set before the first
        // call.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
        {
            error = path + ": " + image.message;
            return false;
        }
        // Only the header has been read so far, so the size is checked before any pixel memory is
        // reserved. At the limit the buffer is 16384 x 16384 x 4 bytes, or 1 GiB.
        if (image.width > kMaxSurfaceSide || image.height > kMaxSurfaceSide)
        {
            png_image_free(&image);
            error = path + ": image too large";
            return false;
        }
        image.format = PNG_FORMAT_RGBA;
        // The format must be set first, because PNG_IMAGE_SIZE derives the bytes per pixel from
        // it.
        rgba.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        {
            error = path + ": " + image.message;
            png_image_free(&image);
            return false;
        }
        // Written only on success; after a failed read the caller's width and height are
        // unchanged, though rgba may already have been resized.
        width = (int)image.width;
        height = (int)image.height;
        return true;
    }
}
