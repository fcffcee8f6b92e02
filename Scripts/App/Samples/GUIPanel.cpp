// Sample.GUIPanel: an immediate-mode GUI panel drawn by its OnGUI with the frame's skin: a button
// at a fixed place, under it a label that tells whether the button was pressed, and a slider from
// 0 to 100, a scroll view of 30 labels and a window beside them. Each press is logged ("GUIPanel: clicked <count>") and each new slider value
// ("GUIPanel: slider <value>"), so a scripted touch can be followed in the player's log.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include <string>

namespace Sample
{
inline constexpr const char kGUIPanelAssembly[] = "App.dll";

// The panel's places, in GUI points from the top left.
inline constexpr ZolvaEngine::Rect kGUIPanelButton = {20, 16, 96, 28};
inline constexpr ZolvaEngine::Rect kGUIPanelLabel = {20, 52, 120, 22};
inline constexpr ZolvaEngine::Rect kGUIPanelSlider = {20, 84, 120, 12};
inline constexpr ZolvaEngine::Rect kGUIPanelScroll = {20, 108, 120, 80};
inline constexpr int kGUIPanelRows = 30;
inline constexpr float kGUIPanelRowHeight = 20;
inline constexpr ZolvaEngine::Rect kGUIPanelWindow = {150, 16, 40, 60};

struct GUIPanel
{
    ZolvaEngine::MonoBehaviour base;
    int32_t clicks;
    float value;
    ZolvaEngine::Vector2 scroll;
    ZolvaEngine::GUIWindowFunction* windowFunction;
};

}

KAVRIN_DECLARE_CLASS(Sample_GUIPanel);

namespace Sample
{
namespace
{
using namespace ZolvaEngine;

// The window's own content: nothing but its background and title.
void GUIPanel_PanelWindow(int32_t) {}

void GUIPanel_ctor(GUIPanel* self)
{
    self->clicks = 0;
    self->value = 0.0f;
    self->scroll = Vector2{0, 0};
    self->windowFunction = nullptr;
}

void GUIPanel_OnGUI(GUIPanel* self)
{
    GUISkin* skin = GUI_get_currentSkin();
    if (skin == nullptr)
        return;
    if (GUI_PushButton(kGUIPanelButton, GUIContent_Scratch(kavrin_string_new("Press")), skin->buttonStyle))
    {
        ++self->clicks;
        const std::string text = "GUIPanel: clicked " + std::to_string(self->clicks);
        Debug_LogText(LogType::Log, text.c_str(), &self->base.base.base.base);
    }
    GUI_TextLabel(kGUIPanelLabel, GUIContent_Scratch(kavrin_string_new(self->clicks == 0 ? "Waiting" : "Pressed")), skin->labelStyle);
    const float value = GUI_SliderControl(kGUIPanelSlider, self->value, 0.0f, 0.0f, 100.0f, skin->horizontalSliderStyle,
                                          skin->horizontalSliderThumbStyle, true, 0);
    if (value != self->value)
    {
        self->value = value;
        const std::string text = "GUIPanel: slider " + std::to_string(value);
        Debug_LogText(LogType::Log, text.c_str(), &self->base.base.base.base);
    }
    self->scroll = GUI_BeginScrollRegion(kGUIPanelScroll, self->scroll, Rect{0, 0, 100, kGUIPanelRows * kGUIPanelRowHeight}, false, false,
                                         skin->horizontalScrollbarStyle, skin->verticalScrollbarStyle, skin->scrollViewStyle);
    for (int row = 0; row < kGUIPanelRows; ++row)
    {
        const std::string text = "Row " + std::to_string(row + 1);
        GUI_TextLabel(Rect{0, row * kGUIPanelRowHeight, 100, kGUIPanelRowHeight}, GUIContent_Scratch(kavrin_string_new(text.c_str())),
                      skin->labelStyle);
    }
    GUI_EndScrollRegion(true);
    if (self->windowFunction == nullptr)
        self->windowFunction = reinterpret_cast<GUIWindowFunction*>(
            kavrin_delegate_new(ZolvaEngine_GUI_WindowFunction, nullptr, kavrin_class_get_method_from_name(Sample_GUIPanel, "PanelWindow", 1)));
    GUI_ShowWindow(1, kGUIPanelWindow, self->windowFunction, GUIContent_Scratch(kavrin_string_new("W")), skin->windowStyle);
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_GUIPanel, GUIPanel, kGUIPanelAssembly, "public class Sample.GUIPanel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(clicks, "private")
    KAVRIN_FIELD(value, "private")
    KAVRIN_FIELD(scroll, "private")
    KAVRIN_FIELD(windowFunction, "private ZolvaEngine.GUI/WindowFunction")
    KAVRIN_METHOD(GUIPanel_PanelWindow, "private static PanelWindow(id)")
    KAVRIN_METHOD(GUIPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIPanel_OnGUI, "private OnGUI()")
KAVRIN_END_CLASS()
