/*
 * Measures how much room a style needs for its content and builds the text meshes that both
 * measuring and painting use. Requests pass through GUIMeasureGenerate, which removes the padding
 * and resolves the font, to GenerateGUIText, which works out the wrap width and asks the text
 * module for a cached mesh. The size calculations read the bounds of that mesh, combine them with
 * the image size according to the image position, and add the padding last. A fixed width or
 * height in the style takes precedence over the measured value.
 */
#include "Modules/IMGUI/GUIStyleMeasure.h"

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUITextureClip.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
// The module's fixed generator settings: the anchor gives the horizontal alignment, pixel-correct
// layout, tab size 16, line spacing 1, and the frames an unused entry is kept.
constexpr int kGUITextAlignmentFromAnchor = 3;
constexpr bool kGUITextPixelCorrect = true;
constexpr float kGUITextTabSize = 16.0f;
constexpr float kGUITextLineSpacing = 1.0f;
constexpr int kGUITextKeepFrames = 5;
// Font sizes are measured at most at this size.
constexpr int kGUIMaxMeasuredFontSize = 500;

// Rounds the edges, not the size, so the width depends on where the rectangle lies: x 10.3, width
// 50 and padding 2 on both sides give edges 12 and 58, so width 46.
Rectf GUIMeasurePaddedRect(const GUIStyle& style, const Rectf& rect)
{
    const float left = std::floor(rect.x + style.padding.left + 0.5f);
    const float top = std::floor(rect.y + style.padding.top + 0.5f);
    const float right = std::floor(rect.x + rect.width - style.padding.right + 0.5f);
    const float bottom = std::floor(rect.y + rect.height - style.padding.bottom + 0.5f);
    return Rectf(left, top, right - left, bottom - top);
}

// A missing mesh measures as zero, so callers need no test of their own when no text could be
// generated.
Vector2f GUIMeasureTextSize(TextRendering::CachedTextMesh* mesh)
{
    return mesh != nullptr ? Vector2f(mesh->GetBounds().width, mesh->GetBounds().height) : Vector2f(0, 0);
}

TextRendering::CachedTextMesh* GUIMeasureGenerate(const GUIStyle& style, const GUIState& gui, const Rectf& rect,
                                                  const GUIContent& content, ColorRGBA color, float scale, bool wordWrap)
{
    return GenerateGUIText(GUIMeasurePaddedRect(style, rect), content, ResolveFont(style.font), style.alignment, wordWrap,
                           style.richText, color, style.fontSize, scale, style.imagePosition, style.fontStyle);
}
}

// The size is that of the texture's data, before any scaling. Zero stands for no usable image, and
// the layout code relies on this by testing only for a width above 0.
Vector2f GUIContentImageSize(const GUIContent& content)
{
    if (content.m_Image == 0)
        return Vector2f(0, 0);
    Object* object = Object::IDToPointer(content.m_Image);
    if (object == nullptr || !object->Is<Texture>())
        return Vector2f(0, 0);
    const Texture* texture = static_cast<const Texture*>(object);
    return Vector2f(static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
}

TextRendering::CachedTextMesh* GenerateGUIText(const Rectf& rect, const GUIContent& content, TextRendering::Font* font,
                                               int alignment, bool wordWrap, bool richText, ColorRGBA color, int fontSize,
                                               float scale, int imagePosition, int fontStyle)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    if (text == nullptr)
        return nullptr;
    // A wrap width of 0 is what the text module gets when wrapping is off.
    float wrapWidth = 0.0f;
    if (wordWrap)
    {
        // With wrapping on, an image-only style needs no text, so no mesh is requested.
        if (imagePosition == 2)
            return nullptr;
        wrapWidth = rect.width;
        const Vector2f image = GUIContentImageSize(content);
        if (imagePosition == 0 && image.x > 0.0f && image.y > 0.0f)
        {
            // The text height is not known yet, so the image is fitted to the whole rectangle and
            // the text gets the width that remains. In a 200 by 20 rectangle a 40 by 40 image
            // scales by 0.5 and takes 20, leaving 180. An image above the text takes no width
            // away.
            const float k = std::clamp(std::min(rect.width / image.x, rect.height / image.y), 0.0f, 1.0f);
            wrapWidth -= std::floor(k * image.x + 0.5f);
        }
    }
    TextRendering::FontImpl* impl = font != nullptr ? &font->GetFontImpl() : nullptr;
    return text->GetCachedTextMesh(content.m_Text, impl, alignment, kGUITextAlignmentFromAnchor, richText, kGUITextPixelCorrect,
                                   color, fontSize, wrapWidth, kGUITextTabSize, kGUITextLineSpacing, scale, fontStyle,
                                   kGUITextKeepFrames);
}

// The scale combines the display's pixel density with the scale of the current GUI matrix, so the
// mesh is built for the size at which it appears on screen.
TextRendering::CachedTextMesh* GenerateText(const GUIStyle& style, const GUIState& gui, const Rectf& rect,
                                                    const GUIContent& content, ColorRGBA color)
{
    const float scale = gui.m_PixelsPerPoint * gui.m_CanvasGUIState.m_ClipState.GetMatrixScale();
    return GUIMeasureGenerate(style, gui, rect, content, color, scale, style.wordWrap);
}

// Repeats the tint and the halved alpha that GUIStyleColors gives for state 0, so measuring
// requests the same text colour as drawing a control in its normal state.
TextRendering::CachedTextMesh* GenerateTextForMeasure(const GUIStyle& style, const GUIState& gui, const Rectf& rect,
                                                              const GUIContent& content)
{
    const ScriptValues::ColorRGBAf& n = style.states[0].textColor;
    ColorRGBAf color(n.r * gui.m_Color.r * gui.m_ContentColor.r, n.g * gui.m_Color.g * gui.m_ContentColor.g,
                     n.b * gui.m_Color.b * gui.m_ContentColor.b, n.a * gui.m_Color.a * gui.m_ContentColor.a);
    if (!gui.m_Enabled)
        color.a *= 0.5f;
    return GenerateText(style, gui, rect, content, GUIColorToBytes(color));
}

// Line spacing belongs to the font's own size and is scaled in proportion: spacing 18 at size 16
// becomes 36 at style size 32. A style size or own size of 0 leaves it unscaled, which also avoids
// a division by zero.
float FontLineHeight(const GUIStyle& style)
{
    TextRendering::Font* font = ResolveFont(style.font);
    if (font == nullptr)
        return 0.0f;
    const int own = font->GetFontSize();
    if (style.fontSize != 0 && own != 0)
        return font->GetLineSpacing() * static_cast<float>(std::min(style.fontSize, kGUIMaxMeasuredFontSize)) / static_cast<float>(own);
    return font->GetLineSpacing();
}

// A constraint of 0 leaves that axis free. Only the image shrinks to meet a constraint, since the
// text is measured before the constraints are looked at. With width 100, no height limit, text 40
// wide and an 80 by 40 image, the image gets 60 by 30 and the total is 100 wide before padding.
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIState& gui, const GUIContent& content, Vector2f constraints)
{
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    const bool hasText = content.m_Text.GetLength() > 0;
    Vector2f text(0, 0);
    if (hasText && style.imagePosition != 2)
        text = GUIMeasureTextSize(GenerateTextForMeasure(style, gui, Rectf(0, 0, 0, 0), content));
    Vector2f image = style.imagePosition != 3 ? GUIContentImageSize(content) : Vector2f(0, 0);
    const float cw = constraints.x, ch = constraints.y;
    Vector2f total(0, 0);
    switch (style.imagePosition)
    {
        case 0:
            if (image.x > 0.0f)
            {
                if (ch > 0.0f && image.y > ch)
                {
                    // When both axes are exceeded, the smaller ratio decides, so that the image is
                    // scaled by the tighter limit.
                    if (cw > 0.0f && text.x + image.x > cw && ch / image.y >= cw / image.x)
                    {
                        const float w = cw - text.x;
                        // The height is scaled first because the ratio needs the old width.
                        // Swapping these two lines would make the ratio 1 and distort the image.
                        image.y *= w / image.x;
                        image.x = w;
                    }
                    else
                    {
                        image.x = image.x * ch / image.y;
                        image.y = ch;
                    }
                }
                else if (cw > 0.0f && text.x + image.x > cw)
                {
                    const float w = cw - text.x;
                    image.y *= w / image.x;
                    image.x = w;
                }
            }
            total = Vector2f(text.x + image.x, std::max(text.y, image.y));
            break;
        case 1:
            if (image.y > 0.0f)
            {
                if (ch > 0.0f && text.y + image.y > ch)
                {
                    if (cw > 0.0f && image.x > cw && ch / image.y >= cw / image.x)
                    {
                        image.y *= cw / image.x;
                        image.x = cw;
                    }
                    else
                    {
                        // Stacked content shares the height: with a limit of 50 and text 10 high,
                        // a 60 by 80 image is reduced to 30 by 40.
                        const float h = ch - text.y;
                        image.x *= h / image.y;
                        image.y = h;
                    }
                }
                else if (cw > 0.0f && image.x > cw)
                {
                    image.y *= cw / image.x;
                    image.x = cw;
                }
            }
            total = Vector2f(std::max(text.x, image.x), text.y + image.y);
            break;
        case 2:
            total = image;
            break;
        case 3:
            total = text;
            break;
        default:
            break;
    }
    // Empty content still gets the height of one line, so an empty control does not shrink to its
    // padding. Image-only styles are exempt because they never show text.
    if (style.imagePosition != 2 && image.x <= 0.0f && !hasText)
        total.y = FontLineHeight(style);
    total.x += static_cast<float>(style.padding.left + style.padding.right);
    total.y += static_cast<float>(style.padding.top + style.padding.bottom);
    // Applied after the padding, because a fixed size already describes the whole control.
    if (style.fixedWidth != 0.0f)
        total.x = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        total.y = style.fixedHeight;
    return total;
}

float CalcHeight(const GUIStyle& style, const GUIState& gui, const GUIContent& content, float width)
{
    if (style.fixedHeight != 0.0f)
        return style.fixedHeight;
    const float image = GUIContentImageSize(content).y;
    // The width decides where lines break. The height of 1000 matters only in GenerateGUIText,
    // where it keeps the height from limiting the scale of ordinary images beside wrapped text.
    const float text = GUIMeasureTextSize(GenerateTextForMeasure(style, gui, Rectf(0, 0, width, 1000), content)).y;
    float height = 0.0f;
    switch (style.imagePosition)
    {
        // Side by side the taller part counts, stacked the two add up: text 30 and image 20 give
        // 30 or 50, plus padding.
        case 0: height = std::max(text, image); break;
        case 1: height = image + text; break;
        case 2: height = image; break;
        case 3: height = text; break;
        default: break;
    }
    return height + static_cast<float>(style.padding.top + style.padding.bottom);
}

// The maximum is the width of the unwrapped text, the minimum what the control can shrink to. When
// the text module is absent and no width is fixed, both references keep the values the caller gave
// them.
void CalcMinMaxWidth(const GUIStyle& style, const GUIState& gui, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.fixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.fixedWidth;
        return;
    }
    if (GetTextRenderingInterface() == nullptr)
        return;
    // Wrapping is turned off whatever the style says, because the natural line width is wanted.
    // The scale leaves out the GUI matrix.
    const Vector2f text = GUIMeasureTextSize(
        GUIMeasureGenerate(style, gui, Rectf(0, 0, 0, 0), content, ColorRGBA(255, 255, 255, 255), gui.m_PixelsPerPoint, false));
    float maxW = text.x;
    // Wrapped text may shrink to 32 but no further. Text 120 wide with padding 5 on both sides
    // gives a minimum of 42 and a maximum of 130, while text narrower than 32 keeps its own width.
    float minW = style.wordWrap ? std::min(text.x, 32.0f) : text.x;
    const float iw = GUIContentImageSize(content).x;
    if (iw > 0.0f)
    {
        switch (style.imagePosition)
        {
            case 2: minW = maxW = iw; break;
            case 1: minW = std::max(minW, iw); maxW = std::max(maxW, iw); break;
            // Beside the text an image adds its full width to both limits, whereas above the text
            // it only raises them to at least its own width.
            case 0: minW += iw; maxW += iw; break;
            default: break;
        }
    }
    const float padding = static_cast<float>(style.padding.left + style.padding.right);
    minWidth = minW + padding;
    maxWidth = maxW + padding;
}
