#pragma once

// App.VectorLineCanvas: the graphic that shows the finger pen's lines. It sits on the drawing
// overlay, stretched over its screen-space canvas, and fills its mesh with the triangle strip of
// every live vector line (screen pixels divided by the UI scale factor, from the rectangle's lower
// left), in the graphic's colour. The pen marks it dirty whenever a line changes.

#include "Scripts/UI/Masking.h"

namespace App
{
struct VectorLineCanvas
{
    ZolvaEngine::UI::MaskableGraphic base;
};

void VectorLineCanvas_ctor(VectorLineCanvas* self);
void VectorLineCanvas_OnEnable(VectorLineCanvas* self);
void VectorLineCanvas_OnDisable(VectorLineCanvas* self);
void VectorLineCanvas_OnPopulateMesh(VectorLineCanvas* self, ZolvaEngine::UI::VertexHelper* toFill);
// The enabled canvas, or null.
VectorLineCanvas* VectorLineCanvas_get_Current();
// Asks the enabled canvas, if any, to rebuild its mesh.
void VectorLineCanvas_Refresh();
void VectorLineCanvas_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_VectorLineCanvas);
