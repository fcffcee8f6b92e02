// ZolvaEngine.UI.Outline: a shadow drawn four times, offset diagonally in the four directions.

#include "Scripts/UI/MeshEffects.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
void Outline_ctor(Outline* self) { Shadow_ctor(&self->base); }

void Outline_ModifyMesh(Outline* self, VertexHelper* vh)
{
    if (!UIBehaviour_IsActive(&self->base.base.base))
        return;
    Shadow* shadow = &self->base;
    UIVertexList* verts = ValueListPool_Get<UIVertex>();
    VertexHelper_GetUIVertexStream(vh, verts);
    const int32_t count = kavrin::list_detail::GetCount(verts);
    // Room for all five blocks up front: no pass reallocates.
    kavrin::list_detail::EnsureRoom(verts, static_cast<int64_t>(count) * 4);
    const Color32 color = ShadowColor32Of(shadow->m_EffectColor);
    const float dx = shadow->m_EffectDistance.x, dy = shadow->m_EffectDistance.y;
    // Each pass works on the block the pass before moved to the end.
    Shadow_ApplyShadowZeroAlloc(shadow, verts, color, 0, count, dx, dy);
    Shadow_ApplyShadowZeroAlloc(shadow, verts, color, count, count * 2, dx, -dy);
    Shadow_ApplyShadowZeroAlloc(shadow, verts, color, count * 2, count * 3, -dx, dy);
    Shadow_ApplyShadowZeroAlloc(shadow, verts, color, count * 3, count * 4, -dx, -dy);
    VertexHelper_Clear(vh);
    VertexHelper_AddUIVertexTriangleStream(vh, verts);
    ValueListPool_Release(verts);
}
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Outline, Outline, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Effects/Outline\", 15)] public class ZolvaEngine.UI.Outline : ZolvaEngine.UI.Shadow")
    KAVRIN_METHOD(Outline_ctor, "protected .ctor()")
    KAVRIN_METHOD(Outline_ModifyMesh, "public override ModifyMesh(vh)")
KAVRIN_END_CLASS()
