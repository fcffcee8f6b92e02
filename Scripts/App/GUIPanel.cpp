// Sample.GUIPanel: an immediate-mode GUI panel drawn by its OnGUI with the frame's skin: a button
// at a fixed place, under it a label that tells whether the button was pressed, and a slider from
// 0 to 100. Each press is logged ("GUIPanel: clicked <count>") and each new slider value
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

struct GUIPanel
{
    ZolvaEngine::MonoBehaviour base;
    int32_t clicks;
    float value;
};

namespace
{
using namespace ZolvaEngine;

void GUIPanel_ctor(GUIPanel* self)
{
    self->clicks = 0;
    self->value = 0.0f;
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
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_GUIPanel, GUIPanel, kGUIPanelAssembly, "public class Sample.GUIPanel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(clicks, "private")
    KAVRIN_FIELD(value, "private")
    KAVRIN_METHOD(GUIPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIPanel_OnGUI, "private OnGUI()")
KAVRIN_END_CLASS()
