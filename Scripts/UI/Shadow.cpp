// ZolvaEngine.UI.Shadow: one offset, recoloured copy of the graphic's triangles drawn behind them.

#include "Scripts/UI/MeshEffects.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
bool ShadowAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }

void ShadowDirtyGraphic(Shadow* self)
{
    if (Graphic* graphic = BaseMeshEffect_get_graphic(&self->base); ShadowAlive(graphic))
        Graphic_Virtual_SetVerticesDirty(graphic);
}

// effectColor and useGraphicAlpha mark the graphic's vertices on every write, effectDistance only
// when it changes.
Color Shadow_get_effectColor(Shadow* self) { return self->m_EffectColor; }
void Shadow_set_effectColor(Shadow* self, Color value)
{
    self->m_EffectColor = value;
    ShadowDirtyGraphic(self);
}
Vector2 Shadow_get_effectDistance(Shadow* self) { return self->m_EffectDistance; }
bool Shadow_get_useGraphicAlpha(Shadow* self) { return self->m_UseGraphicAlpha; }
void Shadow_set_useGraphicAlpha(Shadow* self, bool value)
{
    self->m_UseGraphicAlpha = value;
    ShadowDirtyGraphic(self);
}

void Shadow_ApplyShadow(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    Shadow_ApplyShadowZeroAlloc(self, verts, color, start, end, x, y);
}

void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh)
{
    if (!UIBehaviour_IsActive(&self->base.base))
        return;
    UIVertexList* output = ValueListPool_Get<UIVertex>();
    VertexHelper_GetUIVertexStream(vh, output);
    Shadow_ApplyShadow(self, output, ShadowColor32Of(self->m_EffectColor), 0, kavrin::list_detail::GetCount(output), self->m_EffectDistance.x,
                       self->m_EffectDistance.y);
    VertexHelper_Clear(vh);
    VertexHelper_AddUIVertexTriangleStream(vh, output);
    ValueListPool_Release(output);
}

uint8_t ShadowChannel(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(channel, 1.0f) * 255.0f);
}

// NaN keeps the old value's place as no number at all: 0.
float ShadowClampDistance(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -kShadowMaxEffectDistance, kShadowMaxEffectDistance);
}
}

Color32 ShadowColor32Of(Color color)
{
    return Color32{ShadowChannel(color.r), ShadowChannel(color.g), ShadowChannel(color.b), ShadowChannel(color.a)};
}

void Shadow_ctor(Shadow* self)
{
    self->m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
    self->m_EffectDistance = Vector2{1.0f, -1.0f};
    self->m_UseGraphicAlpha = true;
}

void Shadow_set_effectDistance(Shadow* self, Vector2 value)
{
    value.x = ShadowClampDistance(value.x);
    value.y = ShadowClampDistance(value.y);
    // The engine's vector equality: nearly equal distances are the same.
    const float dx = self->m_EffectDistance.x - value.x, dy = self->m_EffectDistance.y - value.y;
    if (dx * dx + dy * dy < 9.99999944e-11f)
        return;
    self->m_EffectDistance = value;
    ShadowDirtyGraphic(self);
}

void Shadow_ApplyShadowZeroAlloc(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    const int32_t count = kavrin::list_detail::GetCount(verts);
    // A range outside the list would read records that do not exist: it is cut to the list.
    start = std::clamp(start, 0, count);
    end = std::clamp(end, start, count);
    kavrin::list_detail::EnsureRoom(verts, static_cast<int64_t>(end) - start);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vt = kavrin::list_detail::GetItem(verts, i);
        kavrin::list_detail::Add(verts, vt);
        vt.position.x += x;
        vt.position.y += y;
        Color32 newColor = color;
        if (self->m_UseGraphicAlpha)
            newColor.a = static_cast<uint8_t>(newColor.a * kavrin::list_detail::GetItem(verts, i).color.a / 255);
        vt.color = newColor;
        kavrin::list_detail::SetItem(verts, i, vt);
    }
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Shadow, Shadow, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Effects/Shadow\", 14)] public class ZolvaEngine.UI.Shadow : ZolvaEngine.UI.BaseMeshEffect")
    KAVRIN_FIELD(m_EffectColor, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_EffectDistance, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_UseGraphicAlpha, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(Shadow_ctor, "protected .ctor()")
    KAVRIN_METHOD(Shadow_get_effectColor, "public get_effectColor()")
    KAVRIN_METHOD(Shadow_set_effectColor, "public set_effectColor(value)")
    KAVRIN_METHOD(Shadow_get_effectDistance, "public get_effectDistance()")
    KAVRIN_METHOD(Shadow_set_effectDistance, "public set_effectDistance(value)")
    KAVRIN_METHOD(Shadow_get_useGraphicAlpha, "public get_useGraphicAlpha()")
    KAVRIN_METHOD(Shadow_set_useGraphicAlpha, "public set_useGraphicAlpha(value)")
    KAVRIN_METHOD(Shadow_ApplyShadowZeroAlloc, "protected ApplyShadowZeroAlloc(verts, color, start, end, x, y)")
    KAVRIN_METHOD(Shadow_ApplyShadow, "protected ApplyShadow(verts, color, start, end, x, y)")
    KAVRIN_METHOD(Shadow_ModifyMesh, "public override ModifyMesh(vh)")
KAVRIN_END_CLASS()
