// ZolvaEngine.UI.VertexHelper: a graphic's geometry stream, eight pooled vertex channel lists and
// a pooled index list. Bulk conversions go through the canvas renderer's stream natives, and the
// mesh is filled through its own list setters.

#include "Scripts/UI/VertexHelper.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Geometry is held as parallel lists: entry i of the eight channels together describes vertex i,
// and the index list refers to vertices by that position. Construction borrows the nine lists, the
// Add functions grow them, FillMesh hands them to a mesh, and Dispose gives them back and nulls
// the fields. Between those points Clear empties the lists so the helper can be reused. Mesh and
// canvas renderer members are looked up by name and parameter count at run time, so a mismatch
// shows up as a missing-method error at the call.
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Values for vertices added without a normal or tangent; the short AddVert overload reads them.
struct VertexHelperStatics
{
    Vector4 s_DefaultTangent;
    Vector3 s_DefaultNormal;
};

VertexHelperStatics* VertexHelperDefaults() { return kavrin::ClassStatics<VertexHelperStatics>(ZolvaEngine_UI_VertexHelper); }

void VertexHelper_cctor()
{
    // The tangent's xyz runs along +x and the normal along -z, so the two are perpendicular unit
    // vectors.
    VertexHelperDefaults()->s_DefaultTangent = {1.0f, 0.0f, 0.0f, -1.0f};
    VertexHelperDefaults()->s_DefaultNormal = {0.0f, 0.0f, -1.0f};
}

// Turns a failed lookup into an error that names the member, so callers use the result without a
// null test of their own.
kavrin::Method* VertexHelperMember(kavrin::Class* klass, const char* name, int32_t params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// A static script member of another module, called through its typed entry.
template <class... A>
void VertexHelperCallStatic(kavrin::Method* method, A... args)
{
    // A method can be found and still have no call entry, so this is a second check after
    // VertexHelperMember.
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    // One slot per argument plus a closing null, so nine arguments give ten slots; the extra one
    // also keeps the array from having zero length when there are no arguments.
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    // The frame is a named local so that it lives until the call below has returned; an unnamed
    // temporary would end on this line.
    const kavrin::ScriptFrame frame(method, false);
    call(nullptr, slots, nullptr);
}

// Nothing is cached here, so a mesh member is looked up again at each use.
kavrin::Method* MeshMember(const char* name, int32_t params) { return VertexHelperMember(ZolvaEngine_Mesh, name, params); }

// A disposed helper has no lists: every operation raises, as a call on its missing list would.
void RequireLists(VertexHelper* self)
{
    // Testing m_Positions stands for all nine lists, because VertexHelper_TakeLists sets them
    // together and Dispose nulls them together.
    if (self == nullptr || self->m_Positions == nullptr)
        kavrin_raise_null_reference();
}

template <class T>
void AppendArray(kavrin::List<T>* list, kavrin::Array* values)
{
    // A null array counts as an empty channel.
    if (values == nullptr)
        return;
    // AddRange takes its source as a plain object, which is why an array can be passed here and a
    // list in VertexHelper_AddUIVertexStream.
    kavrin::list_detail::AddRange(list, reinterpret_cast<kavrin::Object*>(values));
}

template <class T>
void CheckIndex(kavrin::List<T>* list, int32_t i)
{
    // The unsigned cast covers both ends in one comparison: -1 becomes 4294967295, which is not
    // below any count.
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(kavrin::list_detail::GetCount(list)))
        kavrin_raise_argument_out_of_range("index");
}

// Channels are tested one by one because their lengths can differ in a helper built from a mesh.
// With 4 positions and no colours, index 0 passes the first check and raises at the second.
void CheckAllIndices(VertexHelper* self, int32_t i)
{
    CheckIndex(self->m_Positions, i);
    CheckIndex(self->m_Colors, i);
    CheckIndex(self->m_Uv0S, i);
    CheckIndex(self->m_Uv1S, i);
    CheckIndex(self->m_Uv2S, i);
    CheckIndex(self->m_Uv3S, i);
    CheckIndex(self->m_Normals, i);
    CheckIndex(self->m_Tangents, i);
}

// The lists arrive empty and stay borrowed until Dispose. Run this only on a helper that holds
// none, as it overwrites the fields without releasing what they pointed to.
void VertexHelper_TakeLists(VertexHelper* self)
{
    self->m_Positions = ValueListPool_Get<Vector3>();
    self->m_Colors = ValueListPool_Get<Color32>();
    self->m_Uv0S = ValueListPool_Get<Vector2>();
    self->m_Uv1S = ValueListPool_Get<Vector2>();
    self->m_Uv2S = ValueListPool_Get<Vector2>();
    self->m_Uv3S = ValueListPool_Get<Vector2>();
    self->m_Normals = ValueListPool_Get<Vector3>();
    self->m_Tangents = ValueListPool_Get<Vector4>();
    self->m_Indices = ValueListPool_Get<int32_t>();
}

void VertexHelper_ctor(VertexHelper* self) { VertexHelper_TakeLists(self); }

void VertexHelper_ctorFromMesh(VertexHelper* self, Mesh* m)
{
    // The lists must be in place first, since the reads below append straight into them.
    VertexHelper_TakeLists(self);
    // A channel the mesh lacks comes back empty and adds nothing, so the counts can differ.
    auto read = [m](const char* getter) { return kavrin::CallVirtual<kavrin::Array*>(MeshMember(getter, 0), m); };
    AppendArray(self->m_Positions, read("get_vertices"));
    AppendArray(self->m_Colors, read("get_colors32"));
    // The mesh getters count from one and the fields from zero, so get_uv feeds m_Uv0S and get_uv4
    // feeds m_Uv3S.
    AppendArray(self->m_Uv0S, read("get_uv"));
    AppendArray(self->m_Uv1S, read("get_uv2"));
    AppendArray(self->m_Uv2S, read("get_uv3"));
    AppendArray(self->m_Uv3S, read("get_uv4"));
    AppendArray(self->m_Normals, read("get_normals"));
    AppendArray(self->m_Tangents, read("get_tangents"));
    // Indices are read for argument 0 only, the same number FillMesh passes to SetTriangles when
    // writing them.
    AppendArray(self->m_Indices, kavrin::CallVirtual<kavrin::Array*>(MeshMember("GetIndices", 1), m, int32_t{0}));
}
}

VertexHelper* VertexHelper_New()
{
    // Allocation and construction are separate steps: the constructor call below fills the list
    // fields and has to precede any other use.
    auto* helper = reinterpret_cast<VertexHelper*>(kavrin_object_new(ZolvaEngine_UI_VertexHelper));
    VertexHelper_ctor(helper);
    return helper;
}

VertexHelper* VertexHelper_NewFromMesh(Mesh* m)
{
    auto* helper = reinterpret_cast<VertexHelper*>(kavrin_object_new(ZolvaEngine_UI_VertexHelper));
    VertexHelper_ctorFromMesh(helper, m);
    return helper;
}

// Ends the helper's use of its lists. A second call raises in RequireLists, because the first one
// has nulled m_Positions.
void VertexHelper_Dispose(VertexHelper* self)
{
    RequireLists(self);
    // The element type of the argument selects the pool, so positions and normals go back to one
    // pool and the four texture coordinate lists to another.
    ValueListPool_Release(self->m_Positions);
    ValueListPool_Release(self->m_Colors);
    ValueListPool_Release(self->m_Uv0S);
    ValueListPool_Release(self->m_Uv1S);
    ValueListPool_Release(self->m_Uv2S);
    ValueListPool_Release(self->m_Uv3S);
    ValueListPool_Release(self->m_Normals);
    ValueListPool_Release(self->m_Tangents);
    ValueListPool_Release(self->m_Indices);
    // Without these resets the helper could still write into lists that the pools have since lent
    // to someone else.
    self->m_Positions = nullptr;
    self->m_Colors = nullptr;
    self->m_Uv0S = nullptr;
    self->m_Uv1S = nullptr;
    self->m_Uv2S = nullptr;
    self->m_Uv3S = nullptr;
    self->m_Normals = nullptr;
    self->m_Tangents = nullptr;
    self->m_Indices = nullptr;
}

// The lists remain borrowed, unlike after Dispose, so new geometry can be added straight away.
void VertexHelper_Clear(VertexHelper* self)
{
    RequireLists(self);
    kavrin::list_detail::Clear(self->m_Positions);
    kavrin::list_detail::Clear(self->m_Colors);
    kavrin::list_detail::Clear(self->m_Uv0S);
    kavrin::list_detail::Clear(self->m_Uv1S);
    kavrin::list_detail::Clear(self->m_Uv2S);
    kavrin::list_detail::Clear(self->m_Uv3S);
    kavrin::list_detail::Clear(self->m_Normals);
    kavrin::list_detail::Clear(self->m_Tangents);
    kavrin::list_detail::Clear(self->m_Indices);
}

int32_t VertexHelper_get_currentVertCount(VertexHelper* self)
{
    RequireLists(self);
    // Positions define the vertex count; in a helper built from a mesh, other channels may be
    // shorter.
    return kavrin::list_detail::GetCount(self->m_Positions);
}

int32_t VertexHelper_get_currentIndexCount(VertexHelper* self)
{
    RequireLists(self);
    // This counts index entries, not triangles: one quad adds 6.
    return kavrin::list_detail::GetCount(self->m_Indices);
}

void VertexHelper_PopulateUIVertex(VertexHelper* self, UIVertex& vertex, int32_t i)
{
    RequireLists(self);
    // Every channel is checked first, so a bad index leaves the record as it was.
    CheckAllIndices(self, i);
    vertex.position = kavrin::list_detail::GetItem(self->m_Positions, i);
    vertex.color = kavrin::list_detail::GetItem(self->m_Colors, i);
    vertex.uv0 = kavrin::list_detail::GetItem(self->m_Uv0S, i);
    vertex.uv1 = kavrin::list_detail::GetItem(self->m_Uv1S, i);
    vertex.uv2 = kavrin::list_detail::GetItem(self->m_Uv2S, i);
    vertex.uv3 = kavrin::list_detail::GetItem(self->m_Uv3S, i);
    vertex.normal = kavrin::list_detail::GetItem(self->m_Normals, i);
    vertex.tangent = kavrin::list_detail::GetItem(self->m_Tangents, i);
}

// Overwrites an existing vertex and cannot append: i equal to the count raises. All eight channels
// are written, including the uv2 and uv3 that AddVert fills with zeros.
void VertexHelper_SetUIVertex(VertexHelper* self, UIVertex vertex, int32_t i)
{
    RequireLists(self);
    // Checking before the first write keeps a bad index from leaving a vertex half updated.
    CheckAllIndices(self, i);
    kavrin::list_detail::SetItem(self->m_Positions, i, vertex.position);
    kavrin::list_detail::SetItem(self->m_Colors, i, vertex.color);
    kavrin::list_detail::SetItem(self->m_Uv0S, i, vertex.uv0);
    kavrin::list_detail::SetItem(self->m_Uv1S, i, vertex.uv1);
    kavrin::list_detail::SetItem(self->m_Uv2S, i, vertex.uv2);
    kavrin::list_detail::SetItem(self->m_Uv3S, i, vertex.uv3);
    kavrin::list_detail::SetItem(self->m_Normals, i, vertex.normal);
    kavrin::list_detail::SetItem(self->m_Tangents, i, vertex.tangent);
}

void VertexHelper_FillMesh(VertexHelper* self, Mesh* mesh)
{
    RequireLists(self);
    if (mesh == nullptr)
        kavrin_raise_null_reference();
    // Clearing comes before the size check, so a helper over the limit raises with the mesh
    // already cleared.
    kavrin::CallVirtual<void>(MeshMember("Clear", 0), mesh);
    // The limit itself is allowed: 64999 vertices pass and 65000 raise.
    if (kavrin::list_detail::GetCount(self->m_Positions) > kVertexHelperMaxVertices)
        kavrin_raise_argument("The vertex helper holds more vertices than one mesh can take (64999 at most).", nullptr);
    // Vertices go in ahead of the triangles, whose entries refer to them.
    kavrin::CallVirtual<void>(MeshMember("SetVertices", 1), mesh, self->m_Positions);
    kavrin::CallVirtual<void>(MeshMember("SetColors", 1), mesh, self->m_Colors);
    // One method serves the four texture coordinate channels, so it is looked up once and called
    // with channel numbers 0 to 3.
    kavrin::Method* setUVs = MeshMember("SetUVs", 2);
    kavrin::CallVirtual<void>(setUVs, mesh, int32_t{0}, self->m_Uv0S);
    kavrin::CallVirtual<void>(setUVs, mesh, int32_t{1}, self->m_Uv1S);
    kavrin::CallVirtual<void>(setUVs, mesh, int32_t{2}, self->m_Uv2S);
    kavrin::CallVirtual<void>(setUVs, mesh, int32_t{3}, self->m_Uv3S);
    kavrin::CallVirtual<void>(MeshMember("SetNormals", 1), mesh, self->m_Normals);
    kavrin::CallVirtual<void>(MeshMember("SetTangents", 1), mesh, self->m_Tangents);
    kavrin::CallVirtual<void>(MeshMember("SetTriangles", 2), mesh, self->m_Indices, int32_t{0});
    // Bounds depend on the new positions, so this comes after the data is set.
    kavrin::CallVirtual<void>(MeshMember("RecalculateBounds", 0), mesh);
}

// The other AddVert overloads end up here. One entry goes into each of the eight channels, so
// lists of equal length stay equal and the new vertex's index is the previous count.
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    RequireLists(self);
    kavrin::list_detail::Add(self->m_Positions, position);
    kavrin::list_detail::Add(self->m_Colors, color);
    kavrin::list_detail::Add(self->m_Uv0S, uv0);
    kavrin::list_detail::Add(self->m_Uv1S, uv1);
    // The caller has no way to pass these two channels, but they still need an entry; skipping
    // them would make CheckAllIndices raise for this vertex.
    kavrin::list_detail::Add(self->m_Uv2S, Vector2{0.0f, 0.0f});
    kavrin::list_detail::Add(self->m_Uv3S, Vector2{0.0f, 0.0f});
    kavrin::list_detail::Add(self->m_Normals, normal);
    kavrin::list_detail::Add(self->m_Tangents, tangent);
}

// Fills uv1 with zeros and takes the normal and tangent from the class defaults.
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0)
{
    VertexHelperStatics* defaults = VertexHelperDefaults();
    VertexHelper_AddVert(self, position, color, uv0, Vector2{0.0f, 0.0f}, defaults->s_DefaultNormal, defaults->s_DefaultTangent);
}

// To store a record's uv2 and uv3 as well, call VertexHelper_SetUIVertex on the new index
// afterwards.
void VertexHelper_AddVert(VertexHelper* self, UIVertex v)
{
    // The record's third and fourth texture coordinates are not kept.
    VertexHelper_AddVert(self, v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
}

// Indices are stored as given, without comparison to the vertex count, so the caller keeps them in
// range.
void VertexHelper_AddTriangle(VertexHelper* self, int32_t idx0, int32_t idx1, int32_t idx2)
{
    RequireLists(self);
    kavrin::list_detail::Add(self->m_Indices, idx0);
    kavrin::list_detail::Add(self->m_Indices, idx1);
    kavrin::list_detail::Add(self->m_Indices, idx2);
}

void VertexHelper_AddUIVertexQuad(VertexHelper* self, kavrin::ArrayOf<UIVertex>* verts)
{
    // The count is taken before anything is appended, because it becomes the index of the quad's
    // first corner. The call also raises for a disposed helper before verts is looked at.
    const int32_t start = VertexHelper_get_currentVertCount(self);
    if (verts == nullptr)
        kavrin_raise_null_reference();
    // Exactly four records are used; further entries in a longer array are ignored.
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The records the array has are appended before a short array raises.
        if (i >= verts->length)
            kavrin_raise_index_out_of_range();
        VertexHelper_AddVert(self, (*verts)[i]);
    }
    // The two triangles share the diagonal between corners 0 and 2. With 8 vertices already
    // present they are 8, 9, 10 and 10, 11, 8.
    VertexHelper_AddTriangle(self, start, start + 1, start + 2);
    VertexHelper_AddTriangle(self, start + 2, start + 3, start);
}

// The two inputs are independent, and a null one is skipped.
void VertexHelper_AddUIVertexStream(VertexHelper* self, UIVertexList* verts, IndexList* indices)
{
    RequireLists(self);
    if (verts != nullptr)
    {
        // Being a function-local static, the method is looked up on first use and then kept. The
        // nine parameters are the source list and the eight channels.
        static kavrin::Method* add = VertexHelperMember(ZolvaEngine_CanvasRenderer, "AddUIVertexStream", 9);
        VertexHelperCallStatic(add, verts, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                               self->m_Normals, self->m_Tangents);
    }
    // Index values are appended unchanged, so they must count from the helper's first vertex and
    // not from the first record in verts.
    if (indices != nullptr)
        kavrin::list_detail::AddRange(self->m_Indices, reinterpret_cast<kavrin::Object*>(indices));
}

void VertexHelper_AddUIVertexTriangleStream(VertexHelper* self, UIVertexList* verts)
{
    RequireLists(self);
    if (verts == nullptr)
        return;
    // The ten parameters are the source list, the eight channels and the index list, so here the
    // indices are handled by the native as well.
    static kavrin::Method* split = VertexHelperMember(ZolvaEngine_CanvasRenderer, "SplitUIVertexStreams", 10);
    VertexHelperCallStatic(split, verts, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                           self->m_Normals, self->m_Tangents, self->m_Indices);
}

// The reverse of the triangle stream call: the arguments keep the same order, but stream is now
// the destination. A null stream is ignored, though a disposed helper raises even then.
void VertexHelper_GetUIVertexStream(VertexHelper* self, UIVertexList* stream)
{
    RequireLists(self);
    if (stream == nullptr)
        return;
    static kavrin::Method* create = VertexHelperMember(ZolvaEngine_CanvasRenderer, "CreateUIVertexStream", 10);
    VertexHelperCallStatic(create, stream, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                           self->m_Normals, self->m_Tangents, self->m_Indices);
}

namespace
{
// Overloads need distinct C++ names for their registration.
void VertexHelper_AddVertFull(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    // The argument list picks the overload here, which the bare name VertexHelper_AddVert could
    // not do in the registration below.
    VertexHelper_AddVert(self, position, color, uv0, uv1, normal, tangent);
}
void VertexHelper_AddVertShort(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0) { VertexHelper_AddVert(self, position, color, uv0); }
void VertexHelper_AddVertRecord(VertexHelper* self, UIVertex v) { VertexHelper_AddVert(self, v); }
}
}
}

using namespace ZolvaEngine::UI;

// The three AddVert entries share one script name and differ in parameter count: six, three and
// one. PopulateUIVertex is registered with a ref parameter to match the UIVertex& that it fills
// in.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_VertexHelper, VertexHelper, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.UI.VertexHelper : System.IDisposable")
    KAVRIN_FIELD(m_Positions, "private")
    KAVRIN_FIELD(m_Colors, "private")
    KAVRIN_FIELD(m_Uv0S, "private")
    KAVRIN_FIELD(m_Uv1S, "private")
    KAVRIN_FIELD(m_Uv2S, "private")
    KAVRIN_FIELD(m_Uv3S, "private")
    KAVRIN_FIELD(m_Normals, "private")
    KAVRIN_FIELD(m_Tangents, "private")
    KAVRIN_FIELD(m_Indices, "private")
    KAVRIN_STATICS(VertexHelperStatics)
    KAVRIN_STATIC_FIELD(s_DefaultTangent, "private static readonly")
    KAVRIN_STATIC_FIELD(s_DefaultNormal, "private static readonly")
    KAVRIN_METHOD(VertexHelper_cctor, ".cctor()")
    KAVRIN_METHOD(VertexHelper_ctor, "public .ctor()")
    KAVRIN_METHOD(VertexHelper_ctorFromMesh, "public .ctor(m)")
    KAVRIN_METHOD(VertexHelper_Clear, "public Clear()")
    KAVRIN_METHOD(VertexHelper_get_currentVertCount, "public get_currentVertCount()")
    KAVRIN_METHOD(VertexHelper_get_currentIndexCount, "public get_currentIndexCount()")
    KAVRIN_METHOD(VertexHelper_PopulateUIVertex, "public PopulateUIVertex(ref vertex, i)")
    KAVRIN_METHOD(VertexHelper_SetUIVertex, "public SetUIVertex(vertex, i)")
    KAVRIN_METHOD(VertexHelper_FillMesh, "public FillMesh(mesh)")
    KAVRIN_METHOD(VertexHelper_Dispose, "public virtual Dispose()")
    KAVRIN_METHOD(VertexHelper_AddVertFull, "public AddVert(position, color, uv0, uv1, normal, tangent)")
    KAVRIN_METHOD(VertexHelper_AddVertShort, "public AddVert(position, color, uv0)")
    KAVRIN_METHOD(VertexHelper_AddVertRecord, "public AddVert(v)")
    KAVRIN_METHOD(VertexHelper_AddTriangle, "public AddTriangle(idx0, idx1, idx2)")
    KAVRIN_METHOD(VertexHelper_AddUIVertexQuad, "public AddUIVertexQuad(verts)")
    KAVRIN_METHOD(VertexHelper_AddUIVertexStream, "public AddUIVertexStream(verts, indices)")
    KAVRIN_METHOD(VertexHelper_AddUIVertexTriangleStream, "public AddUIVertexTriangleStream(verts)")
    KAVRIN_METHOD(VertexHelper_GetUIVertexStream, "public GetUIVertexStream(stream)")
KAVRIN_END_CLASS()
