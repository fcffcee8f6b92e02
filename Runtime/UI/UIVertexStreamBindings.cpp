// The script canvas renderer's UI vertex-stream natives: a list of UIVertex split into channel
// lists, put back together from them through an index list, and the identity index list. Lists
// arrive as script List`1 objects ({_items, _size, _version}); a target whose storage is too short
// gets new storage of its own element class, then its size is set and its version incremented.

#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/UI/CanvasGeometryJobs.h"

#include <cstring>
#include <vector>

namespace
{
using namespace UI;

// The element size of a list's class (0 for a null list).
int32_t UIStreamListElementSize(kavrin::Object* list)
{
    if (list == nullptr)
        return 0;
    return kavrin_class_value_size(kavrin::list_detail::ElementClass(list));
}

// Checks every list is present and holds elements of the expected size; logs and returns false
// otherwise (a list of another element type would be read or written past its elements).
bool UIStreamListsValid(const char* function, kavrin::Object* const* lists, const int32_t* sizes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (lists[i] == nullptr)
        {
            ErrorStringFormat("%s: list argument %d is null", function, i);
            return false;
        }
        const int32_t size = UIStreamListElementSize(lists[i]);
        if (size != sizes[i])
        {
            ErrorStringFormat("%s: list argument %d holds %d-byte elements, expected %d", function, i, size, sizes[i]);
            return false;
        }
    }
    return true;
}

template<class T> std::vector<T> UIStreamRead(kavrin::Object* list)
{
    kavrin::List<T>* l = reinterpret_cast<kavrin::List<T>*>(list);
    std::vector<T> out;
    if (l->_items != nullptr && l->_size > 0)
    {
        const size_t n = std::min<size_t>((size_t)l->_size, l->_items->length);
        out.resize(n);
        std::memcpy(static_cast<void*>(out.data()), kavrin::ArrayElements<T>(l->_items), n * sizeof(T));
    }
    return out;
}

template<class T> void UIStreamWrite(kavrin::Object* list, const std::vector<T>& values)
{
    kavrin::List<T>* l = reinterpret_cast<kavrin::List<T>*>(list);
    const size_t n = values.size();
    if (l->_items == nullptr || l->_items->length < n)
        l->_items = kavrin_array_new(kavrin::list_detail::ElementClass(list), (uintptr_t)n);
    if (n != 0)
        std::memcpy(static_cast<void*>(kavrin::ArrayElements<T>(l->_items)), values.data(), n * sizeof(T));
    l->_size = (int32_t)n;
    ++l->_version;
}

void CanvasRenderer_SplitUIVertexStreamsInternal(kavrin::Object* verts, kavrin::Object* positions, kavrin::Object* colors, kavrin::Object* uv0S,
                                                 kavrin::Object* uv1S, kavrin::Object* uv2S, kavrin::Object* uv3S, kavrin::Object* normals,
                                                 kavrin::Object* tangents)
{
    kavrin::Object* const lists[9] = {verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    const int32_t sizes[9] = {76, 12, 4, 8, 8, 8, 8, 12, 16};
    if (!UIStreamListsValid("SplitUIVertexStreams", lists, sizes, 9))
        return;
    UIVertexStreams streams;
    SplitUIVertexStreamsInternal(UIStreamRead<UIVertex>(verts), streams);
    UIStreamWrite(positions, streams.positions);
    UIStreamWrite(colors, streams.colors);
    UIStreamWrite(uv0S, streams.uv0S);
    UIStreamWrite(uv1S, streams.uv1S);
    UIStreamWrite(uv2S, streams.uv2S);
    UIStreamWrite(uv3S, streams.uv3S);
    UIStreamWrite(normals, streams.normals);
    UIStreamWrite(tangents, streams.tangents);
}

void CanvasRenderer_CreateUIVertexStreamInternal(kavrin::Object* verts, kavrin::Object* positions, kavrin::Object* colors, kavrin::Object* uv0S,
                                                 kavrin::Object* uv1S, kavrin::Object* uv2S, kavrin::Object* uv3S, kavrin::Object* normals,
                                                 kavrin::Object* tangents, kavrin::Object* indices)
{
    kavrin::Object* const lists[10] = {verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices};
    const int32_t sizes[10] = {76, 12, 4, 8, 8, 8, 8, 12, 16, 4};
    if (!UIStreamListsValid("CreateUIVertexStream", lists, sizes, 10))
        return;
    UIVertexStreams streams;
    streams.positions = UIStreamRead<Vector3f>(positions);
    streams.colors = UIStreamRead<ColorRGBA>(colors);
    streams.uv0S = UIStreamRead<Vector2f>(uv0S);
    streams.uv1S = UIStreamRead<Vector2f>(uv1S);
    streams.uv2S = UIStreamRead<Vector2f>(uv2S);
    streams.uv3S = UIStreamRead<Vector2f>(uv3S);
    streams.normals = UIStreamRead<Vector3f>(normals);
    streams.tangents = UIStreamRead<Vector4f>(tangents);
    std::vector<UIVertex> out;
    if (CreateUIVertexStreamInternal(out, streams, UIStreamRead<int32_t>(indices)))
        UIStreamWrite(verts, out);
}

void CanvasRenderer_SplitIndicesStreamsInternal(kavrin::Object* verts, kavrin::Object* indices)
{
    kavrin::Object* const lists[2] = {verts, indices};
    const int32_t sizes[2] = {76, 4};
    if (!UIStreamListsValid("SplitIndicesStreams", lists, sizes, 2))
        return;
    std::vector<int32_t> out;
    SplitIndicesStreamsInternal(UIStreamRead<UIVertex>(verts), out);
    UIStreamWrite(indices, out);
}

ScriptingBindingNative s_SplitUIVertexStreamsInternal("ZolvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                                                      &CanvasRenderer_SplitUIVertexStreamsInternal);
ScriptingBindingNative s_CreateUIVertexStreamInternal("ZolvaEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                                                      &CanvasRenderer_CreateUIVertexStreamInternal);
ScriptingBindingNative s_SplitIndicesStreamsInternal("ZolvaEngine.CanvasRenderer::SplitIndicesStreamsInternal",
                                                     &CanvasRenderer_SplitIndicesStreamsInternal);
}
