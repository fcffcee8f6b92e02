#pragma once

// The image meshes written into a graphic's vertex helper.

#include "Scripts/UI/ImageMesh.h"
#include "Scripts/UI/VertexHelper.h"

namespace ZolvaEngine
{
namespace UI
{
namespace ImageMesh
{
// The generators' output into a graphic's vertex helper.
struct VertexHelperOutput final : Output
{
    explicit VertexHelperOutput(VertexHelper* helper) : vh(helper) {}
    void Clear() override { VertexHelper_Clear(vh); }
    int32_t VertexCount() override { return VertexHelper_get_currentVertCount(vh); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv0) override { VertexHelper_AddVert(vh, position, color, uv0); }
    void AddTriangle(int32_t a, int32_t b, int32_t c) override { VertexHelper_AddTriangle(vh, a, b, c); }
    VertexHelper* vh;
};
}
}
}
