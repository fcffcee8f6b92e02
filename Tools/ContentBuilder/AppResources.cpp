/*
 * Turns the [StartPictures] settings into textures that a resource list can hold.
 * MakeStartPictures reads the size first, then walks the remaining entries in key order, checks
 * each one, fills a texture through StartPictureTexel and appends it under its path. The number
 * and code checks run before a texture is made, so bad text costs no allocation. Pictures go into
 * the caller's list as raw pointers and are not destroyed here once appended.
 */
#include "Tools/ContentBuilder/AppResources.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace ContentBuilder
{
namespace
{
    bool StartPictureHeartInside(float x, float y)
    {
        // On the axis x = 0 the test reduces to |y| <= 1, which is why callers divide by the
        // radius first.
        const float a = x * x + y * y - 1.0f;
        return a * a * a - x * x * y * y * y <= 0.0f;
    }

    // "a,b" or "a,b,c": count finite numbers.
    bool StartPictureNumbers(const std::string& text, float* out, int count)
    {
        // For "256,192" strtof stops at the comma, the comma is stepped over, and the second
        // number must end the string. Spaces after a number are skipped here, and strtof itself
        // skips those before one.
        const char* at = text.c_str();
        for (int i = 0; i < count; ++i)
        {
            char* end = nullptr;
            out[i] = std::strtof(at, &end);
            // strtof also accepts words such as "inf" and "nan", so the finite check is needed as
            // well.
            if (end == at || !std::isfinite(out[i]))
                return false;
            while (*end == ' ')
                ++end;
            if (i + 1 < count)
            {
                if (*end != ',')
                    return false;
                ++end;
            }
            at = end;
        }
        return *at == '\0';
    }

    bool StartPictureCode(const std::string& code)
    {
        if (code.empty())
            return false;
        for (char c : code)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        return true;
    }
}

ColorRGBA32 StartPictureTexel(int width, int height, ColorRGBA32 ground, int x, int y)
{
    // Only the height sets the scale: at 192 rows the radius is 57.6 texels and the inner one
    // 50.688, whatever the width.
    const float radius = kStartPictureHeartRadius * static_cast<float>(height);
    // Texel centres, relative to the picture's centre.
    const float px = (static_cast<float>(x) + 0.5f) - 0.5f * static_cast<float>(width);
    const float py = (static_cast<float>(y) + 0.5f) - 0.5f * static_cast<float>(height);
    const float inner = kStartPictureOutlineInner * radius;
    const bool outline = StartPictureHeartInside(px / radius, py / radius) && !StartPictureHeartInside(px / inner, py / inner);
    return outline ? kStartPictureOutline : ground;
}

bool MakeStartPictures(const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out, std::string* error)
{
    int width = 256, height = 192;
    auto size = section.find("size");
    if (size != section.end())
    {
        float wh[2] = {0, 0};
        // The parse must come first, since wh is only meaningful once it succeeds. Whole numbers
        // up to 4096 are exact in a float, so the casts below lose nothing.
        if (!StartPictureNumbers(size->second, wh, 2) || wh[0] < 1 || wh[1] < 1 || wh[0] > 4096 || wh[1] > 4096 ||
            wh[0] != std::floor(wh[0]) || wh[1] != std::floor(wh[1]))
        {
            *error = "[StartPictures] size: '" + size->second + "' is not <width>,<height> in whole pixels from 1 to 4096";
            return false;
        }
        width = static_cast<int>(wh[0]);
        height = static_cast<int>(wh[1]);
    }
    for (const auto& entry : section)
    {
        if (entry.first == "size")
            continue;
        if (!StartPictureCode(entry.first))
        {
            *error = "[StartPictures] '" + entry.first + "': a language code is letters, digits, '_' and '-'";
            return false;
        }
        float rgb[3] = {0, 0, 0};
        if (!StartPictureNumbers(entry.second, rgb, 3) || rgb[0] < 0 || rgb[0] > 1 || rgb[1] < 0 || rgb[1] > 1 || rgb[2] < 0 || rgb[2] > 1)
        {
            *error = "[StartPictures] " + entry.first + ": '" + entry.second + "' is not a colour r,g,b from 0 to 1";
            return false;
        }
        // The 0..1 check keeps the results within a byte; 0.5 gives 127.5, which lround takes to
        // 128.
        const ColorRGBA32 ground(static_cast<uint8_t>(std::lround(rgb[0] * 255)), static_cast<uint8_t>(std::lround(rgb[1] * 255)),
                                 static_cast<uint8_t>(std::lround(rgb[2] * 255)), 255);
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        ImageRef pixels;
        // Pixels can start uninitialized because the loops below write all four bytes of each
        // texel.
        if (!texture->InitTexture(width, height, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1) ||
            !texture->GetWriteImageReference(&pixels, 0, 0))
        {
            DestroySingleObject(texture);
            *error = "[StartPictures] " + entry.first + ": the picture could not be made";
            return false;
        }
        for (int y = 0; y < height; ++y)
        {
            // Rows are stepped by rowBytes, not 4 * width, so padding at a row's end does no harm.
            uint8_t* row = pixels.data + static_cast<ptrdiff_t>(y) * pixels.rowBytes;
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBA32 c = StartPictureTexel(width, height, ground, x, y);
                row[4 * x + 0] = c.r;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.b;
                row[4 * x + 3] = c.a;
            }
        }
        const std::string path = "StartPictures/" + entry.first;
        texture->SetName(entry.first.c_str());
        out.push_back({path, texture});
    }
    return true;
}
}
