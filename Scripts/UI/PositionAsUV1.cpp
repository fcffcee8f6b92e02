// ZolvaEngine.UI.PositionAsUV1: writes each vertex's x, y position into its second texture
// coordinate. It makes no active test: even disabled, it rewrites the coordinates whenever its
// graphic rebuilds.

#include "Scripts/UI/MeshEffects.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
void PositionAsUV1_ctor(PositionAsUV1*) {}

void PositionAsUV1_ModifyMesh(PositionAsUV1*, VertexHelper* vh)
{
    UIVertex vert{};
    for (int32_t i = 0; i < VertexHelper_get_currentVertCount(vh); ++i)
    {
        VertexHelper_PopulateUIVertex(vh, vert, i);
        vert.uv1 = Vector2{vert.position.x, vert.position.y};
        VertexHelper_SetUIVertex(vh, vert, i);
    }
}
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_PositionAsUV1, PositionAsUV1, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Effects/Position As UV1\", 16)] public class ZolvaEngine.UI.PositionAsUV1 : "
                   "ZolvaEngine.UI.BaseMeshEffect")
    KAVRIN_METHOD(PositionAsUV1_ctor, "protected .ctor()")
    KAVRIN_METHOD(PositionAsUV1_ModifyMesh, "public override ModifyMesh(vh)")
KAVRIN_END_CLASS()
