// App.VectorLineCanvas: the finger pen's strips as one UI mesh.

#include "Scripts/App/Viewer/VectorLineCanvas.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/VertexHelper.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/VectorLines/VectorLines.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
// Collects the strips of the vector lines into a single mesh and lets code without a reference to
// the canvas ask for a redraw. OnEnable puts the canvas in this shared pointer and OnDisable takes
// it out again. Refresh only marks the vertices dirty; the mesh itself is filled in
// OnPopulateMesh, which starts from nothing on each call and reads the lines afresh from
// vectorlines, so no line data is kept here.
VectorLineCanvas* s_VectorLineCanvas = nullptr;

ZolvaEngine::UI::Graphic* VectorLineGraphic(VectorLineCanvas* self) { return &self->base.base; }

// NaN and infinities become 0 before the clamp, so the cast always gets a value from 0 to 255. For
// example 0.5 gives 127.5, which rounds to 128, and 1.7 is clamped and gives 255.
uint8_t VectorLineChannel(float value)
{
    const float clamped = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}
}

void VectorLineCanvas_ctor(VectorLineCanvas* self) { ZolvaEngine::UI::MaskableGraphic_ctor(&self->base); }

void VectorLineCanvas_OnEnable(VectorLineCanvas* self)
{
    ZolvaEngine::UI::MaskableGraphic_OnEnable(&self->base);
    s_VectorLineCanvas = self;
}

void VectorLineCanvas_OnDisable(VectorLineCanvas* self)
{
    // If another canvas was enabled in the meantime, the pointer already names that one and must
    // stay.
    if (s_VectorLineCanvas == self)
        s_VectorLineCanvas = nullptr;
    ZolvaEngine::UI::MaskableGraphic_OnDisable(&self->base);
}

void VectorLineCanvas_OnPopulateMesh(VectorLineCanvas* self, ZolvaEngine::UI::VertexHelper* toFill)
{
    ZolvaEngine::UI::VertexHelper_Clear(toFill);
    ZolvaEngine::UI::Graphic* graphic = VectorLineGraphic(self);
    const ZolvaEngine::Rect rect = ZolvaEngine::RectTransform_get_rect(ZolvaEngine::UI::Graphic_get_rectTransform(graphic));
    const float factor = ScreenScale_get_Factor();
    // The factor is a divisor below, so zero, negative and non-finite values are replaced by 1.
    const float scale = factor > 0.0f && std::isfinite(factor) ? factor : 1.0f;
    const ZolvaEngine::Color c = ZolvaEngine::UI::Graphic_get_color(graphic);
    const ZolvaEngine::Color32 colour{VectorLineChannel(c.r), VectorLineChannel(c.g), VectorLineChannel(c.b), VectorLineChannel(c.a)};
    for (int32_t line : vectorlines::Handles())
    {
        const std::vector<vectorlines::StripVertex>* strip = vectorlines::Strip(line);
        // Two vertex pairs are the least that span a quad.
        if (strip == nullptr || strip->size() < 4)
            continue;
        // Triangle indices count over the whole mesh, so each strip is offset by the vertices
        // added before it.
        const int32_t first = ZolvaEngine::UI::VertexHelper_get_currentVertCount(toFill);
        for (const vectorlines::StripVertex& v : *strip)
            ZolvaEngine::UI::VertexHelper_AddVert(toFill, {rect.m_XMin + v.x / scale, rect.m_YMin + v.y / scale, 0}, colour, {v.u, v.v});
        // An odd last vertex is added to the mesh but joins no triangle: 5 vertices give 2 pairs
        // and one quad.
        const int32_t pairs = static_cast<int32_t>(strip->size() / 2);
        for (int32_t i = 0; i + 1 < pairs; ++i)
        {
            // With first = 8 and i = 1, a is 10 and the triangles are 10-11-12 and 11-13-12. They
            // share the edge 11-12 and wind the same way.
            const int32_t a = first + 2 * i;
            ZolvaEngine::UI::VertexHelper_AddTriangle(toFill, a, a + 1, a + 2);
            ZolvaEngine::UI::VertexHelper_AddTriangle(toFill, a + 1, a + 3, a + 2);
        }
    }
}

VectorLineCanvas* VectorLineCanvas_get_Current() { return s_VectorLineCanvas; }

void VectorLineCanvas_Refresh()
{
    if (s_VectorLineCanvas != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(s_VectorLineCanvas)))
        ZolvaEngine::UI::Graphic_SetVerticesDirty(VectorLineGraphic(s_VectorLineCanvas));
}

void VectorLineCanvas_ResetForTests() { s_VectorLineCanvas = nullptr; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_VectorLineCanvas, VectorLineCanvas, kAppScriptAssembly, "public class App.VectorLineCanvas : ZolvaEngine.UI.MaskableGraphic")
    KAVRIN_METHOD(VectorLineCanvas_ctor, "public .ctor()")
    KAVRIN_METHOD(VectorLineCanvas_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(VectorLineCanvas_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(VectorLineCanvas_OnPopulateMesh, "protected override OnPopulateMesh(toFill)")
KAVRIN_END_CLASS()
