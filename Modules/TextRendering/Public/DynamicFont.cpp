/*
 * Renders glyphs of dynamic fonts with FreeType on demand and packs them into each font's alpha
 * texture. RequestCharacters reduces a text to a set of distinct glyph keys and hands those not
 * yet cached to AddCharacterToTexture, which renders, places, uploads and records one glyph. When
 * no room is left, the texture is grown and emptied, the whole request starts again, and text
 * users and then script are told that old texture coordinates are void. Packing state lives in
 * each font's FontImpl, while the conversion bitmap and the callback list are shared by all fonts.
 */
#include "Modules/TextRendering/Public/FontImpl.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

namespace TextRendering
{
namespace
{
// The device's graphics format of one 8-bit alpha channel, in which glyphs are uploaded.
constexpr int kFontGlyphUploadFormat = 54;
// Index of InvokeTextureRebuilt_Internal in the text rendering module's class table.
constexpr int kFontInvokeTextureRebuiltEntry = 1;
// The largest rendered glyph, in pixels: no texture is larger.
constexpr float kFontMaxGlyphPixels = 4096.0f;

// State shared by all dynamic fonts.
struct DynamicFontState
{
    // Not initialised until conversionCreated is set; that flag must be tested before the bitmap
    // is read or released.
    FT_Bitmap conversion;
    bool conversionCreated = false;
    std::vector<TextUsersRefreshFunction> refreshCallbacks;
};

DynamicFontState& DynamicState()
{
    // Built at first use, so a callback can be registered from another file's static
    // initialisation.
    static DynamicFontState s_State;
    return s_State;
}

int DynamicFontFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// A render scale that is finite and positive (NaN, zero and negative take 1), kept within a
// range where scaled sizes stay meaningful.
float DynamicFontSafeScale(float scale)
{
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return 1.0f;
    return std::clamp(scale, 1.0f / 64.0f, 64.0f);
}

// size x scale in pixels, clamped before it is cast to an integer anywhere.
float DynamicFontPixelSize(int size, float scale)
{
    // Size 20 at scale 1.5 gives 30 pixels. The product is formed in floating point, so a huge
    // size meets the clamp instead of overflowing.
    const float pixels = (float)size * DynamicFontSafeScale(scale);
    if (!(pixels > 0.0f))
        return 0.0f;
    return std::min(pixels, kFontMaxGlyphPixels);
}

// Rounds up: 100 gives 128, and 0 or less gives 1. Stopping at 2^30 keeps the result inside
// int32_t.
int32_t DynamicFontNextPowerOfTwo(int64_t value)
{
    int64_t p = 1;
    while (p < value && p < (int64_t)1 << 30)
        p <<= 1;
    return (int32_t)p;
}

// Tests a rectangle, in coordinates of the current cell, against the cell's edges and every
// rectangle already placed there. Edges may touch: beside a rectangle covering x 0 to 10, one
// starting at x = 10 fits.
bool DynamicFontCandidateFits(const FontImpl& impl, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (x < 0 || y < 0 || (int64_t)x + w > impl.m_CellSide || (int64_t)y + h > impl.m_CellSide)
        return false;
    for (const PackingRect& u : impl.m_UsedRects)
        if (u.x + u.width > x && u.y + u.height > y && u.x < x + w && u.y < y + h)
            return false;
    return true;
}

// The size and style in force at one nesting level of a text's format changes.
struct DynamicFontFormat
{
    int size;
    int style;
};
}

// Has to run while the FreeType library exists, because the bitmap's memory is released through
// it. Clearing the flag lets RenderGlyph set the bitmap up again later.
void ReleaseGlyphConversionBitmap()
{
    DynamicFontState& s = DynamicState();
    if (s.conversionCreated && GetFreeTypeLibrary() != nullptr)
        FT_Bitmap_Done(GetFreeTypeLibrary(), &s.conversion);
    s.conversionCreated = false;
}

void AddTextUsersRefreshCallback(TextUsersRefreshFunction function)
{
    auto& list = DynamicState().refreshCallbacks;
    // Null and repeated registrations are ignored, so a function has one slot and one removal is
    // enough.
    if (function != nullptr && std::find(list.begin(), list.end(), function) == list.end())
        list.push_back(function);
}

void RemoveTextUsersRefreshCallback(TextUsersRefreshFunction function)
{
    auto& list = DynamicState().refreshCallbacks;
    list.erase(std::remove(list.begin(), list.end(), function), list.end());
}

void RefreshTextUsers()
{
    // By index: a callback may register or remove others while the walk runs.
    auto& list = DynamicState().refreshCallbacks;
    // The size is read again on each step, so a callback added during the walk is called in the
    // same walk.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]();
}

// Calls the managed rebuild callback. It does nothing when the font has no script object or the
// method is not in the class table.
void NotifyTextureRebuilt(Font& font)
{
    ScriptingObjectPtr object = font.GetCachedScriptingObject();
    if (object == nullptr)
        return;
    void** classes = GetTextRenderingScriptingClasses();
    ScriptingMethodPtr method = classes != nullptr ? static_cast<ScriptingMethodPtr>(classes[kFontInvokeTextureRebuiltEntry]) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(object);
    // The invocation does not log, since an exception is logged below together with the font's id.
    // It does not reach the caller.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, font.GetInstanceID(), "Exception in Font.textureRebuilt callback: ", true);
}

bool RenderGlyph(Font& font, uint16_t code, int size, int style, float scale, RenderedGlyph& out)
{
    out = RenderedGlyph();
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return false;
    FontImpl& impl = font.GetFontImpl();
    if (size == 0)
        size = font.GetFontSize();
    // The font's own names and fallbacks are tried first, then those of the default font, unless
    // this font is the default one.
    FT_Face face = FindFaceForCharacter(*impl.m_FaceCache, impl.m_FontNames, impl.m_FallbackFonts, style, code);
    if (face == nullptr)
    {
        Font* defaultFont = GetDefaultFont();
        if (defaultFont != nullptr && defaultFont != &font)
        {
            FontImpl& d = defaultFont->GetFontImpl();
            face = FindFaceForCharacter(*d.m_FaceCache, d.m_FontNames, d.m_FallbackFonts, style, code);
        }
    }
    if (face == nullptr)
        return false;

    // Entries are 16.16 fixed point, so 0x10000 is 1 and 0x4000 is a slant of 0.25, used when
    // italic is asked for and the face is not italic itself. The matrix is set for upright text
    // too, because a transform stays on the face and an earlier slant would carry over.
    FT_Matrix matrix;
    matrix.xx = 0x10000;
    matrix.xy = ((style & kStyleFlagItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);
    const float pixels = DynamicFontPixelSize(size, scale);
    // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel: 16 pixels are
    // passed as 1024.
    FT_Set_Char_Size(face, 0, (FT_F26Dot6)(pixels * 64.0f), 72, 72);

    // Index 0 is FreeType's missing glyph, which is treated as a failure and not drawn.
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
    if (glyphIndex == 0)
        return false;
    FT_Int32 loadFlags = FT_LOAD_NO_HINTING;
    FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
    // Modes 0 and 3 render grey without hinting, 1 with the default hinting and 2 in one bit per
    // pixel. Any other value is reported and rendered like 0.
    switch (impl.m_FontRenderingMode)
    {
        case 0: case 3: break;
        case 1: loadFlags = FT_LOAD_DEFAULT; break;
        case 2: loadFlags = FT_LOAD_TARGET_MONO; renderMode = FT_RENDER_MODE_MONO; break;
        default: ErrorString("Unknown font rendering mode."); break;
    }
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A face may supply a ready bitmap for the glyph; only other formats need rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, renderMode) != 0)
        return false;

    int strength = 0;
    if ((style & kStyleFlagBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0)
    {
        // Bold is synthesised when the face has none, by one pixel up to 55 pixels of size and in
        // proportion above: 110 pixels give 2. The strength is added to the glyph's top below,
        // because emboldening the bitmap leaves bitmap_top as it was. The advance is not widened.
        const float s = std::max(pixels / 55.0f, 1.0f);
        strength = (int)s;
        // Emboldening reallocates the bitmap, which the slot must own.
        if (FT_GlyphSlot_Own_Bitmap(slot) == 0)
            FT_Bitmap_Embolden(library, &slot->bitmap, (FT_Pos)(s * 64.0f), (FT_Pos)(s * 64.0f));
    }

    const FT_Bitmap* bitmap = &slot->bitmap;
    // The upload needs one byte per pixel, so other pixel modes are converted first. The target
    // bitmap is kept and reused from glyph to glyph.
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        DynamicFontState& st = DynamicState();
        if (!st.conversionCreated)
        {
            FT_Bitmap_Init(&st.conversion);
            st.conversionCreated = true;
        }
        if (FT_Bitmap_Convert(library, bitmap, &st.conversion, 4) != 0)
            return false;
        // A converted bitmap holds grey levels from 0 to num_grays - 1, which are stretched to
        // 0..255: with two levels 1 becomes 255, with sixteen 8 becomes 136. The test for more
        // than one level keeps the divisor above zero.
        if (st.conversion.num_grays != 256 && st.conversion.num_grays > 1)
        {
            const size_t n = (size_t)st.conversion.rows * (size_t)std::abs(st.conversion.pitch);
            const int grays = st.conversion.num_grays - 1;
            for (size_t i = 0; i < n; ++i)
                st.conversion.buffer[i] = (uint8_t)(255 * st.conversion.buffer[i] / grays);
        }
        bitmap = &st.conversion;
    }
    // Callers step through rows by adding the pitch to the buffer start, which needs a top-down
    // bitmap.
    if (bitmap->pitch < 0)
        return false;

    // Converts pixels back to unscaled units with the same clamped scale used for rendering: at
    // scale 2, a bitmap 40 pixels wide gives 20. The rectangle starts at the glyph's top and has a
    // negative height.
    const float k = 1.0f / DynamicFontSafeScale(scale);
    out.width = (int)bitmap->width;
    out.rows = (int)bitmap->rows;
    out.pitch = bitmap->pitch;
    out.vert = Rectf(k * (float)slot->bitmap_left, k * (float)(strength + slot->bitmap_top), k * (float)out.width, -(k * (float)out.rows));
    out.advance = k * (float)slot->metrics.horiAdvance / 64.0f;
    // A blank glyph such as a space has no pixels but still succeeds, so its advance is used.
    out.pixels = (out.width != 0 && out.rows != 0) ? bitmap->buffer : nullptr;
    return true;
}

// Empties the current cell, leaving its corner as the one free point. The search position must be
// set again because clearing the set invalidates the iterator. The cell index is left to the
// caller.
void ResetPacking(Font& font)
{
    FontImpl& impl = font.GetFontImpl();
    impl.m_UsedRects.clear();
    impl.m_FreePoints.clear();
    impl.m_FreePoints.insert(PackingPoint{0, 0});
    impl.m_SearchPosition = impl.m_FreePoints.begin();
}

// Doubles the smaller side, or the height when both are equal: 256x256 becomes 256x512, then
// 512x512. Only the recorded sizes change; RebuildTexture must follow to apply them to the
// texture.
void GrowTexture(Font& font, int pixelSize)
{
    FontImpl& impl = font.GetFontImpl();
    if (impl.m_TexWidth < impl.m_TexHeight)
        impl.m_TexWidth = impl.m_TexWidth < (1 << 30) ? impl.m_TexWidth * 2 : impl.m_TexWidth;
    else
        impl.m_TexHeight = impl.m_TexHeight < (1 << 30) ? impl.m_TexHeight * 2 : impl.m_TexHeight;
    // A cell must hold several glyphs across: 50 pixels ask for 4 * 50 = 200, rounded up to 256.
    // It cannot be wider than the texture.
    impl.m_CellSide = std::min(impl.m_TexWidth, std::max(impl.m_CellSide, DynamicFontNextPowerOfTwo(4 * (int64_t)std::max(pixelSize, 0))));
}

// Empties the texture at its recorded size and forgets all cached glyphs, whose coordinates no
// longer apply. The caller has to request its characters again. Returns true without work for a
// font that is not dynamic, and false when the size is over the limit or the texture cannot be
// made.
bool RebuildTexture(Font& font)
{
    if (!font.IsDynamic())
        return true;
    FontImpl& impl = font.GetFontImpl();
    // The largest texture is min(device maximum, 4096), on purpose: a device that allows more
    // (16384 is common) still stops at 4096.
    const int maxSize = std::min(GetGraphicsCaps().maxTextureSize, 4096);
    if (impl.m_TexWidth > maxSize || impl.m_TexHeight > maxSize)
    {
        ErrorString(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). Try using less text or a smaller font size.",
                           font.GetName(), maxSize));
        // The size is brought back to the maximum so that a later request can try again at the
        // largest size allowed.
        impl.m_TexWidth = impl.m_TexHeight = maxSize;
        return false;
    }
    impl.m_CharacterRects.clear_dealloc();
    impl.m_CharacterCache.clear();

    Texture2D* texture = dynamic_zolva_cast<Texture2D>(font.GetTexture());
    if (texture == nullptr)
        return false;
    GfxDevice* device = GetGfxDevicePtr();
    const int renderer = device != nullptr ? device->GetRenderer() : 0;
    const bool alwaysInit = renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
    // An uploaded texture of the right size is kept and merely cleared below, except on the listed
    // renderers, where it is initialised each time.
    if (alwaysInit || texture->GetDataWidth() != impl.m_TexWidth || texture->GetDataHeight() != impl.m_TexHeight || !texture->IsUploaded())
    {
        if (!texture->InitTexture(impl.m_TexWidth, impl.m_TexHeight, TextureFormat::Alpha8, 0, 1, -1, nullptr, 2))
            return false;
        texture->Apply(false, false);
    }

    if (device != nullptr)
    {
        // One byte per pixel, all zero. Without this, remains of earlier glyphs would show around
        // new ones when the texture is reused.
        const size_t bytes = (size_t)impl.m_TexWidth * (size_t)impl.m_TexHeight;
        std::vector<uint8_t> zeros(bytes, 0);
        device->UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), bytes, 0, 0, 0, impl.m_TexWidth, impl.m_TexHeight,
                                       kFontGlyphUploadFormat);
    }

    ResetPacking(font);
    impl.m_CellIndex = 0;
    // The starting cell is at least eight times the font size, rounded up: size 16 gives 128.
    impl.m_CellSide = std::min(impl.m_TexWidth, std::max(impl.m_CellSide, DynamicFontNextPowerOfTwo(8 * (int64_t)std::max(font.GetFontSize(), 0))));
    return true;
}

// Returns false only when no cell has room, which tells the caller to grow the texture. A glyph
// that cannot be rendered is recorded with zero size, so later requests find it in the cache and
// do not try again.
bool AddCharacterToTexture(Font& font, uint16_t code, int size, int style, float scale)
{
    FontImpl& impl = font.GetFontImpl();
    RenderedGlyph glyph;
    if (!RenderGlyph(font, code, size, style | (int)impl.m_DefaultStyle, scale, glyph))
        glyph = RenderedGlyph();  // packed as a glyph of zero size, not reported
    if (impl.m_ShouldRoundAdvanceValue)
        glyph.advance = std::floor(glyph.advance + 0.5f);

    // Wider than tall: stored turned.
    std::vector<uint8_t> stored;
    int w = glyph.width, h = glyph.rows;
    const bool flipped = glyph.width > glyph.rows;
    if (glyph.pixels != nullptr)
    {
        // Rows are copied without the pitch's padding. A turned glyph is written with both axes
        // reversed and swapped: in a bitmap 3 wide and 2 tall, the first pixel lands in row 2,
        // column 1 of the stored image, which is 2 wide and 3 tall.
        stored.resize((size_t)glyph.width * (size_t)glyph.rows);
        if (flipped)
        {
            w = glyph.rows;
            h = glyph.width;
            for (int r = 0; r < glyph.rows; ++r)
                for (int c = 0; c < glyph.width; ++c)
                    stored[(size_t)(glyph.width - 1 - c) * w + (size_t)(glyph.rows - 1 - r)] = glyph.pixels[(size_t)r * glyph.pitch + c];
        }
        else
            for (int r = 0; r < glyph.rows; ++r)
                std::memcpy(&stored[(size_t)r * w], glyph.pixels + (size_t)r * glyph.pitch, (size_t)w);
    }
    else if (flipped)
        std::swap(w, h);

    // The drawn quad grows with the padding, converted from pixels to unscaled units. With padding
    // 1 at scale 2, e is 0.5 and (0, 10, 8, -10) becomes (-0.5, 10.5, 9, -11); the height is
    // negative, so subtracting enlarges it.
    const int p = impl.m_CharacterPadding;
    const float e = (float)p / DynamicFontSafeScale(scale);
    Rectf vert = glyph.vert;
    vert.x -= e;
    vert.y += e;
    vert.width += 2.0f * e;
    vert.height -= 2.0f * e;
    // The reserved area also includes the spacing, which stays outside the texture coordinates and
    // keeps neighbouring glyphs apart.
    const int32_t W = w + impl.m_CharacterSpacing + 2 * p;
    const int32_t H = h + impl.m_CharacterSpacing + 2 * p;

    int32_t x = 0, y = 0;
    // Takes the first free point that fits, starting where the last search stopped, then once more
    // from the beginning, then in the next cell. A glyph larger than a cell fails in each one and
    // ends with false.
    for (;;)
    {
        const bool fromFirst = impl.m_SearchPosition == impl.m_FreePoints.begin();
        bool placed = false;
        for (auto it = impl.m_SearchPosition; it != impl.m_FreePoints.end(); ++it)
        {
            x = it->x;
            y = it->y;
            if (!DynamicFontCandidateFits(impl, x, y, W, H))
                continue;
            // Slides the rectangle left and then up until it meets something, closing gaps that
            // the free points leave.
            while (DynamicFontCandidateFits(impl, x - 1, y, W, H))
                --x;
            while (DynamicFontCandidateFits(impl, x, y - 1, W, H))
                --y;
            impl.m_UsedRects.push_back(PackingRect{x, y, W, H});
            // The successor is taken before the erase, which invalidates only the erased iterator.
            // Points inserted before it are reached when the search wraps to the beginning.
            auto next = std::next(it);
            impl.m_FreePoints.erase(it);
            if (x + W < impl.m_CellSide)
                impl.m_FreePoints.insert(PackingPoint{x + W, y});
            if (y + H < impl.m_CellSide)
                impl.m_FreePoints.insert(PackingPoint{x, y + H});
            impl.m_SearchPosition = next;
            placed = true;
            break;
        }
        if (placed)
            break;
        // The whole set was tried, so this cell is full. Moving on forgets its rectangles, and its
        // leftover space stays unused until the next rebuild.
        if (fromFirst)
        {
            // Cells tile the texture in rows: 1024x512 with a cell side of 256 has 2 * 4 = 8.
            const int64_t cells = (int64_t)(impl.m_TexHeight / std::max(impl.m_CellSide, 1)) * (impl.m_TexWidth / std::max(impl.m_CellSide, 1));
            if (impl.m_CellIndex + 1 >= cells)
                return false;
            ++impl.m_CellIndex;
            ResetPacking(font);
        }
        else
            impl.m_SearchPosition = impl.m_FreePoints.begin();
    }

    // Turns the cell index into a texture position. With side 256 and width 1024, cell 5 starts at
    // 1280, which gives x = 256 and the second row, y = 256.
    const int64_t cellStart = (int64_t)impl.m_CellSide * impl.m_CellIndex;
    const int32_t X = x + (int32_t)(cellStart % impl.m_TexWidth);
    const int32_t Y = y + impl.m_CellSide * (int32_t)(cellStart / impl.m_TexWidth);

    if (!stored.empty())
    {
        Texture* texture = font.GetTexture();
        GfxDevice* device = GetGfxDevicePtr();
        if (texture != nullptr && device != nullptr)
            device->UploadTextureSubData2D(texture->GetTextureID(), stored.data(), stored.size(), 0, X + p, Y + p, w, h, kFontGlyphUploadFormat);
    }

    // The texture rectangle covers the glyph and its padding and, like the quad, has a negative
    // height: it starts at the far edge in y. The style recorded is the requested one, without the
    // font's default style, because lookups compare against the request.
    const float tw = (float)impl.m_TexWidth, th = (float)impl.m_TexHeight;
    CharacterInfo info;
    info.index = (uint32_t)((int32_t)code - impl.m_AsciiStartOffset);
    info.uv = Rectf((float)X / tw, (float)(h + Y + 2 * p) / th, (float)(w + 2 * p) / tw, -(float)(h + 2 * p) / th);
    info.vert = vert;
    info.advance = glyph.advance;
    info.size = size == 0 ? font.GetFontSize() : size;
    info.style = style;
    info.scale = scale;
    info.lastUsedInFrame = DynamicFontFrame();
    info.flipped = flipped;
    impl.AddCharacter(info);
    return true;
}

// Makes sure every glyph of a text is in the texture, marking those found as used this frame.
// Format changes must be ordered by position. Returns false when a rebuild fails, in which case
// some glyphs may be absent.
bool RequestCharacters(Font& font, const uint16_t* characters, int count, int size, int style, const FontFormatChange* changes, int changeCount,
                       float scale)
{
    if (!font.IsDynamic())
        return true;
    FontImpl& impl = font.GetFontImpl();
    // A postponed rebuild is done here, before the cache is consulted, since it discards all
    // glyphs.
    if (impl.m_TextureRebuildPending)
    {
        impl.m_TextureRebuildPending = false;
        if (!RebuildTexture(font))
            return false;
    }
    if (font.GetTexture() == nullptr && !RebuildTexture(font))
        return false;
    if (characters == nullptr || count < 0)
        count = 0;
    if (changes == nullptr || changeCount < 0)
        changeCount = 0;

    // Holds each glyph once. The largest size and the sum of squared sizes are updated only for
    // new keys; they later choose the cell side and estimate the area needed.
    std::set<CharacterInfo> request;
    int maxSize = 0;
    double sumSquares = 0.0;
    auto insertKey = [&](const CharacterInfo& key) {
        if (request.insert(key).second)
        {
            maxSize = std::max(maxSize, key.size);
            sumSquares += (double)key.size * key.size;
        }
    };

    // A text repeats a few codes: one below 128 already asked for at the same size and style
    // skips the set's search (the scale is the same for the whole request).
    bool seen[128] = {};
    int seenSize = -1, seenStyle = 0;

    std::vector<DynamicFontFormat> stack(1, DynamicFontFormat{size, style});
    int nextChange = 0;
    for (int i = 0;;)
    {
        // Applies every change at or before this character. A change either closes the latest
        // format or pushes a copy with style bits added and, with flag 8, a new size. Its length
        // is skipped, so those characters are not requested: length 3 at position 0 continues at
        // character 3.
        while (nextChange < changeCount && changes[nextChange].position <= i)
        {
            const FontFormatChange& c = changes[nextChange++];
            if ((c.flags & 0x8000) != 0)
            {
                // The base format stays, so surplus closing changes do no harm.
                if (stack.size() > 1)
                    stack.pop_back();
            }
            else
            {
                DynamicFontFormat f = stack.back();
                f.style |= c.flags & (kStyleFlagBold | kStyleFlagItalic);
                if ((c.flags & 8) != 0)
                    f.size = c.size;
                stack.push_back(f);
            }
            if (c.length > 0)
                i += c.length;
        }
        if (i >= count)
            break;
        CharacterInfo key;
        key.index = impl.CharacterToIndex(characters[i]);
        int s = stack.back().size != 0 ? stack.back().size : font.GetFontSize();
        key.size = std::clamp(s, 0, kMaxFontGlyphSize);
        key.style = stack.back().style;
        key.scale = scale;
        ++i;
        if (key.index < 128)
        {
            // The table describes one size and style at a time and is cleared when either differs.
            // It is only a shortcut; the set still rejects duplicates.
            if (key.size != seenSize || key.style != seenStyle)
            {
                std::fill(std::begin(seen), std::end(seen), false);
                seenSize = key.size;
                seenStyle = key.style;
            }
            else if (seen[key.index])
                continue;
            seen[key.index] = true;
        }
        insertKey(key);
    }

    const int frame = DynamicFontFrame();
    bool rebuilt = false;
    bool grownOnce = false;
    bool restart = true;
    while (restart)
    {
        // A rebuild also throws out glyphs placed earlier in this request, so the walk starts over
        // until it finishes without one.
        restart = false;
        for (const CharacterInfo& key : request)
        {
            // Undoes the offset that was applied when the key was made. Codes below 32 are control
            // characters and get no glyph.
            const uint16_t code = (uint16_t)(key.index + (uint32_t)impl.m_AsciiStartOffset);
            if (code < 32)
                continue;
            // The binary search needs the cache to be sorted by the same operator< that compares
            // keys here.
            auto cached = std::lower_bound(impl.m_CharacterCache.begin(), impl.m_CharacterCache.end(), key);
            if (cached != impl.m_CharacterCache.end() && !(key < *cached))
            {
                cached->lastUsedInFrame = frame;
                continue;
            }
            if (AddCharacterToTexture(font, code, key.size, key.style, key.scale))
                continue;

            // The texture is full. The grow size is taken after the cache walk: glyphs of this
            // frame that the request did not name come back too, and the largest of them decides
            // the cell side.
            auto growSize = [&]() { return (int)std::floor((float)maxSize * DynamicFontSafeScale(scale) + 0.5f); };
            // The first failure estimates the needed size in one go; later ones double one side at
            // a time.
            if (!grownOnce)
            {
                grownOnce = true;
                double total = 0.0;
                for (const CharacterInfo& entry : impl.m_CharacterCache)
                {
                    // Glyphs that other texts used this frame join the request and survive the
                    // rebuild. Older ones are dropped, which alone may free enough room.
                    total += (double)entry.size * entry.size;
                    if (entry.lastUsedInFrame == frame && request.find(entry) == request.end())
                        insertKey(entry);
                }
                // Density is squared glyph size per texture pixel as achieved so far. If 100
                // glyphs of size 16 filled 256x256, it is 25600 / 65536 = 0.39; 200 such glyphs
                // then need 51200 / 0.39 * 1.1, about 144180 pixels, so the texture grows past
                // 256x512 to 512x512.
                const double area = (double)impl.m_TexWidth * impl.m_TexHeight;
                const double density = total > 0.0 ? total / area : 2.0;
                const double needed = std::min(sumSquares / density * 1.1 + 0.5, 1e15);
                // Growth stops once the size is past any texture: the rebuild then reports it.
                while ((double)impl.m_TexWidth * impl.m_TexHeight < needed && impl.m_TexWidth <= 65536 && impl.m_TexHeight <= 65536)
                    GrowTexture(font, growSize());
            }
            else
                GrowTexture(font, growSize());
            if (!RebuildTexture(font))
                return false;
            rebuilt = true;
            restart = true;
            break;
        }
    }

    if (rebuilt)
    {
        // Refreshed texts may request characters and cause another rebuild from inside the
        // callbacks. The counter lets only the outermost call notify script, once the texture has
        // settled.
        ++impl.m_RebuildNesting;
        RefreshTextUsers();
        --impl.m_RebuildNesting;
        if (impl.m_RebuildNesting == 0)
            NotifyTextureRebuilt(font);
    }
    return true;
}

// Empties the texture of every dynamic font and then refreshes the text users once for all of
// them. A font that fails to rebuild does not stop the rest, and script callbacks are not raised
// here.
void RebuildAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Font>(), fonts);
    for (Object* object : fonts)
        RebuildTexture(*static_cast<Font*>(object));
    RefreshTextUsers();
}
}
