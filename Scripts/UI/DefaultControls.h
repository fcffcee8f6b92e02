#pragma once

// The factory of the widget library's default control hierarchies: new root game objects with rect
// transforms, components, sprites, colours, sizes and anchors set, ready to be put under a canvas.

#include "Scripts/UI/Dropdown.h"

namespace ZolvaEngine
{
namespace UI
{
// The sprites the default controls are drawn with; any may be none.
struct DefaultControlsResources
{
    Sprite* standard;
    Sprite* background;
    Sprite* inputField;
    Sprite* knob;
    Sprite* checkmark;
    Sprite* dropdown;
    Sprite* mask;
};

GameObject* DefaultControls_CreatePanel(DefaultControlsResources resources);
GameObject* DefaultControls_CreateButton(DefaultControlsResources resources);
GameObject* DefaultControls_CreateText(DefaultControlsResources resources);
GameObject* DefaultControls_CreateImage(DefaultControlsResources resources);
GameObject* DefaultControls_CreateRawImage(DefaultControlsResources resources);
GameObject* DefaultControls_CreateSlider(DefaultControlsResources resources);
GameObject* DefaultControls_CreateScrollbar(DefaultControlsResources resources);
GameObject* DefaultControls_CreateToggle(DefaultControlsResources resources);
GameObject* DefaultControls_CreateInputField(DefaultControlsResources resources);
GameObject* DefaultControls_CreateDropdown(DefaultControlsResources resources);
GameObject* DefaultControls_CreateScrollView(DefaultControlsResources resources);
void DefaultControls_SetParentAndAlign(GameObject* child, GameObject* parent);
void DefaultControls_SetLayerRecursively(GameObject* gameObject, int32_t layer);

}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_DefaultControls);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_DefaultControls_Resources);
