#include "Modules/IMGUI/GUIStyle.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
bool GUIStyleContains(const Rectf& rect, float x, float y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

ColorRGBAf GUIStyleMultiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

float GUIStyleScaled(float size, float k) { return std::floor(size * k + 0.5f); }

void GUIStyleSetTooltip(std::u16string*& slot, const UTF16String& tooltip)
{
    delete slot;
    slot = new std::u16string(reinterpret_cast<const char16_t*>(tooltip.GetText()), static_cast<size_t>(tooltip.GetLength()));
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

bool GUIStyleStateQualifies(const GUIStyleState& state)
{
    if (state.background == 0)
        return false;
    Object* object = Object::IDToPointer(state.background);
    return object != nullptr && object->Is<Texture>();
}

int GUIStyleSelectState(const GUIStyle& style, const GUIState& gui, bool hover, bool active, bool on, bool focused)
{
    const int base = on ? kGUIStyleOnNormal : kGUIStyleNormal;
    auto qualifies = [&](int index) { return GUIStyleStateQualifies(style.states[index]); };
    const int hoverIndex = base + 1, activeIndex = base + 2, focusedIndex = base + 3;
    int candidate = -1;
    if (hover && qualifies(hoverIndex))
        candidate = hoverIndex;
    if (focused)
    {
        if (qualifies(focusedIndex))
            candidate = focusedIndex;
        else if (qualifies(hoverIndex))
            candidate = hoverIndex;
    }
    if (hover && active && qualifies(activeIndex))
        candidate = activeIndex;
    if (!on)
    {
        if (!gui.m_Enabled)
            candidate = kGUIStyleNormal;
    }
    else if (!gui.m_Enabled || candidate == -1 || !qualifies(candidate))
    {
        candidate = kGUIStyleOnNormal;
    }
    return candidate != -1 && qualifies(candidate) ? candidate : kGUIStyleNormal;
}

GUIStyleDrawFlags GUIStyleFlagsForControl(GUIState& gui, const Rectf& rect, const GUIContent& content, int32_t controlID)
{
    const InputEvent& event = gui.GetCurrentEvent();
    const int32_t hot = gui.m_Shared->m_HotControl;
    const bool mouseInRect = GUIStyleContains(rect, event.mousePosition[0], event.mousePosition[1]);
    bool hover = false, mouseOver = false;
    if (mouseInRect && gui.m_CanvasGUIState.m_ClipState.IsMouseInsideClip())
    {
        gui.m_CanvasGUIState.m_IsMouseUsed = 1;
        hover = controlID == hot || hot == 0;
        mouseOver = true;
    }
    const bool active = controlID == hot && mouseInRect && gui.m_Enabled;
    const bool focused = controlID == gui.m_KeyboardFocusID && gui.m_Enabled && gui.m_KeyboardFocusShown;
    if (content.m_Tooltip.GetLength() > 0)
    {
        if (controlID == hot || mouseOver)
            GUIStyleSetTooltip(gui.m_HoverTooltip, content.m_Tooltip);
        if (focused)
            GUIStyleSetTooltip(gui.m_FocusTooltip, content.m_Tooltip);
    }
    return {hover, active, focused};
}

GUIStyleContentLayout GUIStyleLayoutContent(const Rectf& contentRect, Vector2f image, Vector2f text, int imagePosition,
                                            int alignment, Vector2f contentOffset)
{
    GUIStyleContentLayout layout = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)};
    switch (imagePosition)
    {
        case 0:
            if (image.x > 0.0f)
            {
                const float k = std::clamp(std::min(contentRect.height / image.y, (contentRect.width - text.x) / image.x), 0.0f, 1.0f);
                image = Vector2f(GUIStyleScaled(image.x, k), GUIStyleScaled(image.y, k));
            }
            layout.total = Vector2f(image.x + text.x, std::max(image.y, text.y));
            break;
        case 1:
            if (image.x > 0.0f)
            {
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
            return layout;
    }
    float hf = 0.0f, vf = 0.0f;
    if (alignment >= 0 && alignment <= 8)
    {
        hf = (alignment % 3) * 0.5f;
        vf = (alignment / 3) * 0.5f;
    }
    const float x0 = contentRect.x + hf * (contentRect.width - layout.total.x) + contentOffset.x;
    const float y0 = contentRect.y + vf * (contentRect.height - layout.total.y) + contentOffset.y;
    const bool hasImage = image.x > 0.0f, hasText = text.x > 0.0f;
    switch (imagePosition)
    {
        case 0:
            if (hasImage)
                layout.imageRect = Rectf(x0, y0 + (layout.total.y - image.y) * 0.5f, image.x, image.y);
            if (hasText)
                layout.textRect = Rectf(hasImage ? x0 + image.x + 1.0f : x0, y0 + (layout.total.y - text.y) * 0.5f, text.x, text.y);
            break;
        case 1:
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
            SetHotControl(0);
            event.type = kGUIUsed;
            if (inside)
                gui.m_Changed = 1;
            return inside;
        case kGUIMouseDrag:
            if (GetHotControl() == id)
                event.type = kGUIUsed;
            return false;
        case kGUIKeyDown:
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
