// ZolvaEngine.UIVertex: one vertex of generated UI geometry, with the default vertex that UI code
// starts each new vertex from (white, facing the viewer, tangent along x).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

namespace ZolvaEngine
{
namespace
{
// Builds the template vertex that new UI vertices are copied from, and registers the vertex,
// character and line records with the script runtime. The class constructor fills one block of
// statics, which holds the two default values and the finished vertex made from them. The file has
// no other logic, so changing a default here changes what every reader of simpleVert starts with.
struct UIVertexStatics
{
    Color32 s_DefaultColor;
    Vector4 s_DefaultTangent;
    UIVertex simpleVert;
};

// Writes straight into the class's static storage, so simpleVert is assembled in place.
void UIVertex_cctor()
{
    UIVertexStatics* statics = kavrin::ClassStatics<UIVertexStatics>(ZolvaEngine_UIVertex);
    // Both defaults have to be stored before the vertex is filled, because its tangent and colour
    // are read back from these statics.
    statics->s_DefaultColor = {255, 255, 255, 255};
    statics->s_DefaultTangent = {1.0f, 0.0f, 0.0f, -1.0f};
    UIVertex& vertex = statics->simpleVert;
    vertex.position = {0.0f, 0.0f, 0.0f};
    vertex.normal = {0.0f, 0.0f, -1.0f};
    vertex.tangent = statics->s_DefaultTangent;
    vertex.color = statics->s_DefaultColor;
    // The chained assignment runs from right to left, so uv3 is zeroed first and its value is
    // copied on to uv0.
    vertex.uv0 = vertex.uv1 = vertex.uv2 = vertex.uv3 = {0.0f, 0.0f};
}
}
}

using namespace ZolvaEngine;

// The member names here must match the struct fields.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UIVertex, UIVertex, kTextRenderingModuleAssembly, "public struct ZolvaEngine.UIVertex")
    KAVRIN_FIELD(position, "public")
    KAVRIN_FIELD(normal, "public")
    KAVRIN_FIELD(tangent, "public")
    KAVRIN_FIELD(color, "public")
    KAVRIN_FIELD(uv0, "public")
    KAVRIN_FIELD(uv1, "public")
    KAVRIN_FIELD(uv2, "public")
    KAVRIN_FIELD(uv3, "public")
    KAVRIN_STATICS(UIVertexStatics)
    KAVRIN_STATIC_FIELD(s_DefaultColor, "private static")
    KAVRIN_STATIC_FIELD(s_DefaultTangent, "private static")
    KAVRIN_STATIC_FIELD(simpleVert, "public static")
    KAVRIN_METHOD(UIVertex_cctor, "private static .cctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UICharInfo, UICharInfo, kTextRenderingModuleAssembly, "public struct ZolvaEngine.UICharInfo")
    KAVRIN_FIELD(cursorPos, "public")
    KAVRIN_FIELD(charWidth, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UILineInfo, UILineInfo, kTextRenderingModuleAssembly, "public struct ZolvaEngine.UILineInfo")
    KAVRIN_FIELD(startCharIdx, "public")
    KAVRIN_FIELD(height, "public")
    KAVRIN_FIELD(topY, "public")
    KAVRIN_FIELD(leading, "public")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIVertex, UIVertex, "ZolvaEngine.UIVertex", kTextRenderingModuleAssembly)
KAVRIN_LIST_INSTANCE(List_UICharInfo, UICharInfo, "ZolvaEngine.UICharInfo", kTextRenderingModuleAssembly)
KAVRIN_LIST_INSTANCE(List_UILineInfo, UILineInfo, "ZolvaEngine.UILineInfo", kTextRenderingModuleAssembly)
