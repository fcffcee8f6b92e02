// Whether a compressed format needs CPU decompression, against the process's capability record
// (its own process: the record is process-wide).

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <gtest/gtest.h>

TEST(CompressedFormatSupport, FollowsTheSampleBitOfTheFormatsGraphicsFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (uint32_t& word : caps.formatUsage)
        word = 0;

    // Uncompressed formats never need it, whatever the device says.
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat::RGBA32, 0));
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat::RGBA32, 1));

    for (TextureFormat format : {TextureFormat::ETC2_RGB, TextureFormat::ASTC_RGBA_6x6, TextureFormat::PVRTC_RGB4, TextureFormat::DXT5})
    {
        SCOPED_TRACE((int)format);
        const GraphicsFormat linear = GetGraphicsFormatForTextureFormat(format, false);
        const GraphicsFormat srgb = GetGraphicsFormatForTextureFormat(format, true);
        ASSERT_NE(linear, GraphicsFormat::None);
        EXPECT_TRUE(IsCompressedFormatUnsupported(format, 0));
        caps.formatUsage[(int)linear] = kFormatUsageSample;
        EXPECT_FALSE(IsCompressedFormatUnsupported(format, 0));
        if (srgb != GraphicsFormat::None && srgb != linear)
        {
            // sRGB use asks for the sRGB row's word.
            EXPECT_TRUE(IsCompressedFormatUnsupported(format, 1));
            caps.formatUsage[(int)srgb] = kFormatUsageSample;
            EXPECT_FALSE(IsCompressedFormatUnsupported(format, 1));
        }
        // Other usage bits do not count.
        caps.formatUsage[(int)linear] = ~(uint32_t)kFormatUsageSample;
        EXPECT_TRUE(IsCompressedFormatUnsupported(format, 0));
    }
}
