/*
 * Turns a style record, a GUI state and a rectangle into drawn controls. DoButton reads input
 * first, then on a repaint goes through DrawWithControlID, which derives hover, active and focus
 * flags from the control id and passes them to Draw. Draw fixes the rectangle, picks one state and
 * paints the background before the content, so text and image land on top. The paint steps share
 * the GUI state's colours, enabled flag and clip area, and each sets the texture clip rectangle
 * before it draws. Tooltips are written into the GUI state along the way.
 */
#include "Modules/IMGUI/GUIStyle.h"

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleMeasure.h"
#include "Modules/IMGUI/GUITextureClip.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The right and bottom edges are excluded, so two controls that touch never both contain the same
// point: with x 10 and width 20, 10 is inside and 30 is not.
bool GUIStyleContains(const Rectf& rect, float x, float y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

ColorRGBAf GUIStyleMultiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Rounds to the nearest whole number with halves going up: 25 at scale 0.5 is 12.5 and becomes 13.
float GUIStyleScaled(float size, float k) { return std::floor(size * k + 0.5f); }

// Reuses the slot's string: a control hovered every repaint must not allocate every repaint.
void GUIStyleSetTooltip(std::u16string*& slot, const UTF16String& tooltip)
{
    const char16_t* text = reinterpret_cast<const char16_t*>(tooltip.GetText());
    const size_t length = static_cast<size_t>(tooltip.GetLength());
    if (slot == nullptr)
        slot = new std::u16string(text, length);
    else
        slot->assign(text, length);
}

// The id may name an object of another type, so the type is tested before the cast. Id 0 and ids
// that resolve to nothing give null, which callers treat as nothing to draw.
Texture* GUIStyleTextureFromID(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// Edges far beyond any display are pulled in: vertices of that size lose the rectangle to float
// precision on the device, while what is visible stays the same.
constexpr float kGUIStyleMaxEdge = 100000.0f;
// Clamps the four edges rather than the position and size. A rectangle from -1000000 with width
// 2000000 becomes -100000 with width 200000, and one lying wholly past the limit collapses to
// width 0.
Rectf GUIStyleClampHuge(const Rectf& r)
{
    const float left = std::clamp(r.x, -kGUIStyleMaxEdge, kGUIStyleMaxEdge), top = std::clamp(r.y, -kGUIStyleMaxEdge, kGUIStyleMaxEdge);
    const float right = std::clamp(r.x + r.width, -kGUIStyleMaxEdge, kGUIStyleMaxEdge);
    const float bottom = std::clamp(r.y + r.height, -kGUIStyleMaxEdge, kGUIStyleMaxEdge);
    return Rectf(left, top, right - left, bottom - top);
}

// The comparisons are negated so that a NaN size counts as empty as well as zero and negative
// ones.
bool GUIStyleRectIsEmpty(const Rectf& r) { return !(r.width > 0.0f) || !(r.height > 0.0f); }

// Rectangles that do not overlap give a size of 0, never a negative one, which GUIStyleRectIsEmpty
// then reports as empty.
Rectf GUIStyleIntersect(const Rectf& a, const Rectf& b)
{
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}
}

const GUIStyleState* GUIStyleGetState(const GUIStyle& style, int index)
{
    if (index < 0 || index >= GUIStyle::kStateCount)
    {
        ErrorStringFormat("GUIStyle state %d refused: states are 0 to 7", index);
        return nullptr;
    }
    return &style.states[index];
}

// A state that changes only its text colour does not qualify: without a background texture
// GUIStyleSelectState passes it over.
bool GUIStyleStateQualifies(const GUIStyleState& state)
{
    if (state.background == 0)
        return false;
    Object* object = Object::IDToPointer(state.background);
    return object != nullptr && object->Is<Texture>();
}

// Later tests override earlier ones: focus beats hover, and active beats both. A state without a
// background texture is skipped, so the result steps back to a weaker one. For example, with on,
// hover and active set, a missing texture in state 6 leaves state 5 if that has one, else state 4,
// else state 0.
int GUIStyleSelectState(const GUIStyle& style, const GUIState& gui, bool hover, bool active, bool on, bool focused)
{
    const int base = on ? kGUIStyleOnNormal : kGUIStyleNormal;
    auto qualifies = [&](int index) { return GUIStyleStateQualifies(style.states[index]); };
    // Relies on the enum order: the hover, active and focused states follow their normal state in
    // both the plain group (0 to 3) and the on group (4 to 7).
    const int hoverIndex = base + 1, activeIndex = base + 2, focusedIndex = base + 3;
    int candidate = -1;
    if (hover && qualifies(hoverIndex))
        candidate = hoverIndex;
    // A focused control without a focused background borrows the hover one, even when the mouse is
    // elsewhere.
    if (focused)
    {
        if (qualifies(focusedIndex))
            candidate = focusedIndex;
        else if (qualifies(hoverIndex))
            candidate = hoverIndex;
    }
    // Active also needs hover, so a control whose hover flag was cleared never shows its pressed
    // state.
    if (hover && active && qualifies(activeIndex))
        candidate = activeIndex;
    // A disabled control drops whatever was chosen above and shows the normal state of its group.
    if (!on)
    {
        if (!gui.m_Enabled)
            candidate = kGUIStyleNormal;
    }
    else if (!gui.m_Enabled || candidate == -1 || !qualifies(candidate))
    {
        candidate = kGUIStyleOnNormal;
    }
    // State 0 is the last resort and is returned even when it has no texture itself. The result is
    // therefore always a valid index, and the text colour of state 0 still applies.
    return candidate != -1 && qualifies(candidate) ? candidate : kGUIStyleNormal;
}

GUIStyleDrawFlags GUIStyleFlagsForControl(GUIState& gui, const Rectf& rect, const GUIContent& content, int32_t controlID)
{
    const InputEvent& event = gui.GetCurrentEvent();
    const int32_t hot = gui.m_Shared->m_HotControl;
    const bool mouseInRect = GUIStyleContains(rect, event.mousePosition[0], event.mousePosition[1]);
    bool hover = false, mouseOver = false;
    // The rectangle alone is not enough: a control scrolled partly out of its clip must not react
    // where it is hidden.
    if (mouseInRect && gui.m_CanvasGUIState.m_ClipState.IsMouseInsideClip())
    {
        gui.m_CanvasGUIState.m_IsMouseUsed = 1;
        // While another control is hot, this one shows no hover, so dragging from a pressed button
        // across its neighbours does not light them up. mouseOver stays true, so the tooltip still
        // follows the mouse.
        hover = controlID == hot || hot == 0;
        mouseOver = true;
    }
    // Dragging off a pressed control clears active although it stays hot. It looks released, and
    // looks pressed again when the mouse returns.
    const bool active = controlID == hot && mouseInRect && gui.m_Enabled;
    const bool focused = controlID == gui.m_KeyboardFocusID && gui.m_Enabled && gui.m_KeyboardFocusShown;
    if (content.m_Tooltip.GetLength() > 0)
    {
        // The hot control keeps its tooltip even when the mouse has left its rectangle.
        if (controlID == hot || mouseOver)
            GUIStyleSetTooltip(gui.m_HoverTooltip, content.m_Tooltip);
        if (focused)
            GUIStyleSetTooltip(gui.m_FocusTooltip, content.m_Tooltip);
    }
    return {hover, active, focused};
}

// Works in two passes: first shrink the image to the room the text leaves and find the total size,
// then align that total in the rectangle and place both parts. With a 100 by 20 rectangle at the
// origin, a 40 by 40 image, 30 by 10 text, position 0, alignment 4 and no offset, the image scales
// to 20 by 20 and the total is 50 by 20. The image then starts at x 25 and the text at 46, 5.
GUIStyleContentLayout LayoutContent(const Rectf& contentRect, Vector2f image, Vector2f text, int imagePosition,
                                            int alignment, Vector2f contentOffset)
{
    GUIStyleContentLayout layout = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)};
    switch (imagePosition)
    {
        case 0:
            if (image.x > 0.0f)
            {
                // Text keeps its size and the image gives way. The upper bound of 1 means it is
                // never enlarged. When the text alone fills the width, the lower bound gives 0,
                // the image width becomes 0 and no image is placed.
                const float k = std::clamp(std::min(contentRect.height / image.y, (contentRect.width - text.x) / image.x), 0.0f, 1.0f);
                image = Vector2f(GUIStyleScaled(image.x, k), GUIStyleScaled(image.y, k));
            }
            layout.total = Vector2f(image.x + text.x, std::max(image.y, text.y));
            break;
        case 1:
            if (image.x > 0.0f)
            {
                // Same rule with the axes exchanged: the image gets the full width but only the
                // height below which the text still fits. A height of 30 with text 10 high leaves
                // 20, so an 80 by 40 image in a 100 wide rectangle becomes 40 by 20.
                const float k = std::clamp(std::min(contentRect.width / image.x, (contentRect.height - text.y) / image.y), 0.0f, 1.0f);
                image = Vector2f(GUIStyleScaled(image.x, k), GUIStyleScaled(image.y, k));
            }
            layout.total = Vector2f(std::max(image.x, text.x), image.y + text.y);
            break;
        case 2:
            if (image.x > 0.0f)
            {
                const float k = std::min(std::min(contentRect.height / image.y, contentRect.width / image.x), 1.0f);
                image = Vector2f(GUIStyleScaled(image.x, k), GUIStyleScaled(image.y, k));
            }
            layout.total = image;
            break;
        case 3:
            layout.total = text;
            break;
        default:
            // An unknown position returns zero rectangles, which PaintContent reads as nothing to
            // draw.
            return layout;
    }
    float hf = 0.0f, vf = 0.0f;
    if (alignment >= 0 && alignment <= 8)
    {
        // Alignment counts row by row through a three by three grid: 5 gives column 2 and row 1,
        // so factors 1.0 and 0.5, meaning right and vertically centred. Values outside 0 to 8 stay
        // at the top left.
        hf = (alignment % 3) * 0.5f;
        vf = (alignment / 3) * 0.5f;
    }
    // When the content is larger than the rectangle the difference is negative, so centred content
    // spills out evenly on both sides and right-aligned content spills to the left.
    const float x0 = contentRect.x + hf * (contentRect.width - layout.total.x) + contentOffset.x;
    const float y0 = contentRect.y + vf * (contentRect.height - layout.total.y) + contentOffset.y;
    const bool hasImage = image.x > 0.0f, hasText = text.x > 0.0f;
    switch (imagePosition)
    {
        case 0:
            if (hasImage)
                layout.imageRect = Rectf(x0, y0 + (layout.total.y - image.y) * 0.5f, image.x, image.y);
            // Text beside an image starts one unit after it. That unit is not part of the total
            // used for alignment.
            if (hasText)
                layout.textRect = Rectf(hasImage ? x0 + image.x + 1.0f : x0, y0 + (layout.total.y - text.y) * 0.5f, text.x, text.y);
            break;
        case 1:
            // The centred image is rounded to a whole x position here, while PaintContent snaps
            // the text rectangle itself.
            if (hasImage)
                layout.imageRect = Rectf(std::floor(x0 + (layout.total.x - image.x) * 0.5f + 0.5f), y0, image.x, image.y);
            if (hasText)
                layout.textRect = Rectf(x0 + (layout.total.x - text.x) * 0.5f, y0 + image.y, text.x, text.y);
            break;
        case 2:
            if (hasImage)
                layout.imageRect = Rectf(std::floor(x0 + (layout.total.x - image.x) * 0.5f + 0.5f), y0, image.x, image.y);
            break;
        default:
            if (hasText)
                layout.textRect = Rectf(x0, y0, text.x, text.y);
            break;
    }
    return layout;
}

// The state's own colour tints only the text. Image and background take just the GUI colours, so
// they look the same in every state apart from the background texture. Disabling halves the alpha
// and leaves the rest unchanged.
GUIStyleContentColors GUIStyleColors(const GUIState& gui, const GUIStyleState& state)
{
    const ColorRGBAf textColor(state.textColor.r, state.textColor.g, state.textColor.b, state.textColor.a);
    GUIStyleContentColors colors = {GUIStyleMultiply(GUIStyleMultiply(textColor, gui.m_Color), gui.m_ContentColor),
                                    GUIStyleMultiply(gui.m_Color, gui.m_ContentColor),
                                    GUIStyleMultiply(gui.m_Color, gui.m_BackgroundColor)};
    if (!gui.m_Enabled)
    {
        colors.text.a *= 0.5f;
        colors.image.a *= 0.5f;
        colors.background.a *= 0.5f;
    }
    return colors;
}

// A click needs the press and the release inside the rectangle. The press makes the control hot,
// and only the hot control answers the release. The id is written to outControlID before the event
// is looked at, so DoButton can use it whatever the event was.
bool GUIDoButtonInput(GUIState& gui, const Rectf& rect, int32_t& outControlID)
{
    const int32_t id = gui.GetControlID(kGUIButtonHint, kGUIFocusNative, &rect);
    outControlID = id;
    InputEvent& event = gui.GetCurrentEvent();
    const bool inside = GUIStyleContains(rect, event.mousePosition[0], event.mousePosition[1]);
    switch (gui.GetTypeForControl(id))
    {
        case kGUIMouseDown:
            if (inside)
            {
                SetHotControl(id);
                event.type = kGUIUsed;
            }
            return false;
        case kGUIMouseUp:
            if (GetHotControl() != id)
                return false;
            // The hot control is cleared wherever the mouse is released. If this happened only
            // inside, a release elsewhere would leave the button hot and block hover on the
            // others.
            SetHotControl(0);
            event.type = kGUIUsed;
            if (inside)
                gui.m_Changed = 1;
            return inside;
        // Drags are consumed while the button is hot, even outside its rectangle, so controls
        // handled later do not act on them.
        case kGUIMouseDrag:
            if (GetHotControl() == id)
                event.type = kGUIUsed;
            return false;
        case kGUIKeyDown:
            // Character 32 is the space key: it clicks the focused button at once, without a press
            // and release pair.
            if (event.character == 32 && id == gui.m_KeyboardFocusID)
            {
                event.type = kGUIUsed;
                gui.m_Changed = 1;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The record field's offset is looked up by name once per class (-1: none); measuring and
// drawing read it for every control.
GUIStyle* GUIStyleFromScript(ScriptingObjectPtr self)
{
    // The cache holds only the last class seen. A different class replaces it, and a class without
    // the field stores -1, so the failed lookup is not repeated for the next object of that class.
    static ScriptingClassPtr s_Class = nullptr;
    static int s_Offset = -1;
    GUIStyle* style = nullptr;
    if (self != nullptr)
    {
        ScriptingClassPtr klass = ScriptingObjectGetClass(self);
        if (klass != s_Class)
        {
            ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, "nativeStyle");
            s_Offset = field != nullptr ? ScriptingFieldGetOffset(field) : -1;
            s_Class = klass;
        }
        // Copies the pointer value straight out of the object's memory at the field offset. The
        // field must therefore hold a raw pointer to the record.
        if (s_Offset >= 0)
            std::memcpy(&style, reinterpret_cast<const char*>(self) + s_Offset, sizeof(style));
    }
    if (style == nullptr)
        ErrorString("GUIStyle without a native style record: it was destroyed or never created");
    return style;
}

void PaintBackground(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIStyleState& state)
{
    // Set before the texture test, so the clip area is in force even when the state has no
    // background.
    SetGUIClipTextureRect(gui.m_CanvasGUIState.m_ClipState.GetClipArea());
    Texture* background = GUIStyleTextureFromID(state.background);
    if (background == nullptr)
        return;
    ColorRGBAf tint = GUIStyleMultiply(gui.m_Color, gui.m_BackgroundColor);
    if (!gui.m_Enabled)
        tint.a *= 0.5f;
    const ScriptValues::RectOffset& o = style.overflow;
    // Overflow widens only the drawing, not the control: with x 10, width 100, left 3 and right 5,
    // the background covers x 7 with width 108.
    const Rectf grown(rect.x - o.left, rect.y - o.top, rect.width + o.left + o.right, rect.height + o.top + o.bottom);
    DrawGUITextureClipped(grown, background, tint, style.border.left, style.border.right, style.border.top, style.border.bottom);
}

void PaintContent(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyleState& state)
{
    const GUIStyleContentColors colors = GUIStyleColors(gui, state);
    TextRendering::CachedTextMesh* text = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (style.imagePosition != 2 && content.m_Text.GetLength() > 0)
    {
        // The text comes first because the layout needs its measured size. GenerateText takes the
        // padding off itself, so it gets the whole rectangle. The colour goes into the generated
        // mesh, so it must already be tinted and dimmed.
        text = GenerateText(style, gui, rect, content, GUIColorToBytes(colors.text));
        if (text != nullptr)
            textSize = Vector2f(text->bounds.width, text->bounds.height);
    }
    Texture* image = style.imagePosition != 3 ? GUIStyleTextureFromID(content.m_Image) : nullptr;
    const Vector2f imageSize = image != nullptr ? GUIContentImageSize(content) : Vector2f(0.0f, 0.0f);
    const ScriptValues::RectOffset& p = style.padding;
    const Rectf contentRect = SnapGUIRectToPixels(
        Rectf(rect.x + p.left, rect.y + p.top, rect.width - p.left - p.right, rect.height - p.top - p.bottom));
    GUIStyleContentLayout layout = LayoutContent(contentRect, imageSize, textSize, style.imagePosition, style.alignment,
                                                         Vector2f(style.contentOffset.v[0], style.contentOffset.v[1]));
    if (layout.textRect.width != 0.0f)
        layout.textRect = SnapGUIRectToPixels(layout.textRect);

    const Rectf& clipArea = gui.m_CanvasGUIState.m_ClipState.GetClipArea();
    // Narrowing the clip is needed only when the content overflows. Content that fits is drawn
    // under the ordinary clip area.
    const bool narrowed = style.textClipping == 1 && (layout.total.x > contentRect.width || layout.total.y > contentRect.height);
    if (narrowed)
    {
        // The clip moves with the content offset, so shifted content is not cut at the old place.
        // It is then intersected with the clip area, so it can never show more than the
        // surrounding group does.
        const Rectf moved(contentRect.x + style.contentOffset.v[0] + style.clipOffset.v[0], contentRect.y + style.contentOffset.v[1] + style.clipOffset.v[1],
                          contentRect.width, contentRect.height);
        const Rectf clip = GUIStyleIntersect(moved, clipArea);
        if (GUIStyleRectIsEmpty(clip))
            return;
        SetGUIClipTextureRect(clip);
    }
    else
    {
        SetGUIClipTextureRect(clipArea);
    }
    if (text != nullptr && layout.textRect.width != 0.0f)
        DrawGUIText(style, layout.textRect, *text);
    if (image != nullptr && layout.imageRect.width != 0.0f)
        DrawGUITextureClipped(layout.imageRect, image, colors.image, 0, 0, 0, 0);
    // Puts the wider clip back, otherwise whatever is drawn next would be cut at this control's
    // content rectangle.
    if (narrowed)
        SetGUIClipTextureRect(clipArea);
}

void Draw(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
          bool hasKeyboardFocus)
{
    // Must come before the clamping: a NaN fails both comparisons in a clamp and would pass
    // through to the vertices.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
    {
        ErrorString("GUIStyle draw refused: the rectangle is not finite");
        return;
    }
    Rectf r = rect;
    // A fixed size of 0 means not fixed. The replacement happens before the clamp and the snap, so
    // fixed sizes are bounded and aligned to pixels too.
    if (style.fixedWidth != 0.0f)
        r.width = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        r.height = style.fixedHeight;
    r = GUIStyleClampHuge(r);
    r = SnapGUIRectToPixels(r);
    // Clearing hover here also suppresses the active state, since the selection requires both.
    const bool hover = isHover && gui.m_Shared->m_HoverAllowed;
    const GUIStyleState& state = style.states[GUIStyleSelectState(style, gui, hover, isActive, on, hasKeyboardFocus)];
    PaintBackground(style, gui, r, state);
    PaintContent(style, gui, r, content, state);
}

void DrawWithControlID(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on)
{
    const GUIStyleDrawFlags flags = GUIStyleFlagsForControl(gui, rect, content, controlID);
    Draw(style, gui, rect, content, flags.hover, flags.active, on, flags.focused);
}

// All flags are false, so a label always shows state 0. Its tooltip test reads the clip area
// directly and, unlike GUIStyleFlagsForControl, does not mark the mouse as used.
void DoLabel(GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const InputEvent& event = gui.GetCurrentEvent();
    if (event.type != kGUIRepaint)
        return;
    Draw(style, gui, rect, content, false, false, false, false);
    if (content.m_Tooltip.GetLength() > 0 && GUIStyleContains(rect, event.mousePosition[0], event.mousePosition[1]) &&
        GUIStyleContains(gui.m_CanvasGUIState.m_ClipState.GetClipArea(), event.mousePosition[0], event.mousePosition[1]))
        GUIStyleSetTooltip(gui.m_HoverTooltip, content.m_Tooltip);
}

bool DoButton(GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    int32_t id = 0;
    const bool clicked = GUIDoButtonInput(gui, rect, id);
    // The type is asked for again after the input step, because that step may have marked the
    // event as used.
    if (gui.GetTypeForControl(id) == kGUIRepaint)
        DrawWithControlID(style, gui, rect, content, id, false);
    return clicked;
}
