// The script natives of ZolvaEngine.Canvas, CanvasGroup, CanvasRenderer, UISystemProfilerApi,
// RectTransform and RectTransformUtility. A null or destroyed self raises NullReferenceException
// before anything runs; engine-object arguments that are null or destroyed become null natives.

#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtil.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Each script call lands in a small free function that turns the script wrapper into a native
// object, forwards to one native method and converts the result back. Instance calls go through
// the four Self helpers, while engine-object arguments go through UIBindingNative, which yields
// null instead of raising. The vertex stream calls work on script lists: they check every list,
// copy elements into vectors, run the native routine on those copies and write the results back.
// The static objects at the end pair each function with its script name, so a function and its
// entry there have to change together.
struct UIBindingRect { float x, y, width, height; };
struct UIBindingColor { float r, g, b, a; };
// Script code passes the address of its own struct, and the natives read and write through that
// address as this type. Four 4-byte floats make 16 bytes; a larger native type would write past
// the script's variable, so a layout change has to stop the build here.
static_assert(sizeof(UIBindingRect) == 16, "script Rect is four floats");
static_assert(sizeof(UIBindingColor) == 16, "script Color is four floats");
// Vector2f has no mirror struct of its own: the RectTransform accessors hand the script's Vector2
// straight to native code by reference, which works only while both are two packed floats.
static_assert(sizeof(Vector2f) == 8, "script Vector2 is two floats");

// The result is dereferenced with no null check because ScriptingEngineSelf raises for a bad self
// and doesn't come back. The class given to TypeOf and the one in the static_cast must stay the
// same, since the cast itself verifies nothing.
UI::Canvas& CanvasSelf(ScriptingObjectPtr self) { return *static_cast<UI::Canvas*>(ScriptingEngineSelf(self, *TypeOf<UI::Canvas>())); }
UI::CanvasGroup& GroupSelf(ScriptingObjectPtr self)
{
    return *static_cast<UI::CanvasGroup*>(ScriptingEngineSelf(self, *TypeOf<UI::CanvasGroup>()));
}
UI::CanvasRenderer& RendererSelf(ScriptingObjectPtr self)
{
    return *static_cast<UI::CanvasRenderer*>(ScriptingEngineSelf(self, *TypeOf<UI::CanvasRenderer>()));
}
UI::RectTransform& RectSelf(ScriptingObjectPtr self)
{
    return *static_cast<UI::RectTransform*>(ScriptingEngineSelf(self, *TypeOf<UI::RectTransform>()));
}
// Resolves an optional engine-object argument. The wrapper gives only an instance ID, and the
// object is then looked up by that ID, so a wrapper that outlives its native object leads to null
// and not to a stale pointer. Use this for arguments and the Self helpers for the receiver: this
// one never raises for a null wrapper.
template<class T>
T* UIBindingNative(ScriptingObjectPtr object)
{
    return object != nullptr ? dynamic_zolva_cast<T>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object))) : nullptr;
}

// ---- Canvas ----
int32_t Canvas_get_renderMode(ScriptingObjectPtr self) { return CanvasSelf(self).GetRenderMode(); }
// The mode crosses as a plain int32_t in both directions; no enum conversion or range check
// happens at this level.
void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode) { CanvasSelf(self).SetRenderMode(mode); }
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self) { return CanvasSelf(self).IsRootCanvas(); }
float Canvas_get_scaleFactor(ScriptingObjectPtr self) { return CanvasSelf(self).GetScaleFactor(); }
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value) { CanvasSelf(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasSelf(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { CanvasSelf(self).SetReferencePixelsPerUnit(value); }
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self) { return CanvasSelf(self).GetPixelPerfect(); }
// The receiver is resolved before the manager is fetched, so a bad self raises even when no
// manager exists. Without a manager the order reads as 0.
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    UI::Canvas& canvas = CanvasSelf(self);
    UI::CanvasManager* manager = UI::GetCanvasManager();
    return manager != nullptr ? manager->GetCanvasIndex(&canvas) : 0;
}
bool Canvas_get_overrideSorting(ScriptingObjectPtr self) { return CanvasSelf(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(ScriptingObjectPtr self, bool value) { CanvasSelf(self).SetOverrideSorting(value); }
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingOrder(); }
// The native order is 16 bits wide while the script passes 32, so the value is narrowed on the way
// in. Orders from -32768 to 32767 arrive unchanged; 70000 keeps only its low 16 bits and arrives
// as 4464 (70000 - 65536).
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t order) { CanvasSelf(self).SetSortingOrder((int16_t)order); }
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self) { return CanvasSelf(self).GetTargetDisplay(); }
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { CanvasSelf(self).SetSortingLayerID(id); }
// Engine objects go back to script as wrappers obtained from ScriptingWrapperFor, never as raw
// native pointers. The camera and material getters follow the same route.
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self) { return ScriptingWrapperFor(CanvasSelf(self).GetRootCanvas()); }
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self) { return ScriptingWrapperFor(CanvasSelf(self).GetCamera()); }
// The canvas is given the camera's instance ID, not its pointer. A null or destroyed camera
// becomes ID 0, which is how a script clears the property by assigning null. The self lookup comes
// first so that a bad canvas raises before the camera argument is examined.
void Canvas_set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    UI::Canvas& canvas = CanvasSelf(self);
    Camera* native = UIBindingNative<Camera>(camera);
    canvas.SetCamera(native != nullptr ? native->GetInstanceID() : 0);
}
// The two material natives are static on the script side: there is no self parameter, hence
// nothing here that raises for a missing receiver.
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return ScriptingWrapperFor(UI::Canvas::GetDefaultCanvasMaterial()); }
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial() { return ScriptingWrapperFor(UI::Canvas::GetETC1SupportedCanvasMaterial()); }

// ---- CanvasGroup ----
float CanvasGroup_get_alpha(ScriptingObjectPtr self) { return GroupSelf(self).GetAlpha(); }
// The alpha is forwarded exactly as the script gave it; no clamping takes place at this level.
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value) { GroupSelf(self).SetAlpha(value); }
bool CanvasGroup_get_interactable(ScriptingObjectPtr self) { return GroupSelf(self).GetInteractable(); }
void CanvasGroup_set_interactable(ScriptingObjectPtr self, bool value) { GroupSelf(self).SetInteractable(value); }
bool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self) { return GroupSelf(self).GetBlocksRaycasts(); }
void CanvasGroup_set_blocksRaycasts(ScriptingObjectPtr self, bool value) { GroupSelf(self).SetBlocksRaycasts(value); }
bool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self) { return GroupSelf(self).GetIgnoreParentGroups(); }

// ---- CanvasRenderer ----
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, bool value) { RendererSelf(self).SetHasPopInstruction(value); }
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self) { return RendererSelf(self).GetMaterialCount(); }
// The count and the material slots are set by separate calls, and this one only forwards the
// number. SetMaterial below takes its index in the same unaltered way.
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetMaterialCount(count); }
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetPopMaterialCount(count); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self) { return RendererSelf(self).GetAbsoluteDepth(); }
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self) { return RendererSelf(self).GetHasMoved(); }
bool CanvasRenderer_get_cull(ScriptingObjectPtr self) { return RendererSelf(self).GetCull(); }
void CanvasRenderer_set_cull(ScriptingObjectPtr self, bool value) { RendererSelf(self).SetCull(value); }
// The colour arrives by reference to the script's struct and is rebuilt field by field as a
// ColorRGBAf, so the native type's own layout needn't match the script's.
void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, UIBindingColor& color)
{
    RendererSelf(self).SetColor(ColorRGBAf(color.r, color.g, color.b, color.a));
}
void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, UIBindingColor& out)
{
    // Self is resolved before out is touched, so a raised exception leaves the script's variable
    // as it was.
    const ColorRGBAf& color = RendererSelf(self).GetColor();
    out = UIBindingColor{color.r, color.g, color.b, color.a};
}
void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, UIBindingRect& rect)
{
    // The array holds position and size, not two corners. A rect at (10, 20) that is 100 wide and
    // 50 high is passed as {10, 20, 100, 50}, not {10, 20, 110, 70}; swapping the convention here
    // would change the clipped area without any compile error.
    const float values[4] = {rect.x, rect.y, rect.width, rect.height};
    RendererSelf(self).EnableRectClipping(values);
}
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { RendererSelf(self).DisableRectClipping(); }
// Self gets a statement of its own so that its exception is certain to come before the material
// lookup, whatever order the language version gives to the parts of a single call expression. The
// other setters taking an engine object are written the same way. A null material is passed on as
// null, and the index is forwarded as given.
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetMaterial(UIBindingNative<Material>(material), index);
}
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetPopMaterial(UIBindingNative<Material>(material), index);
}
// Texture is the type asked for in the lookup, so the argument isn't tied to one particular kind
// of texture. The alpha texture setter resolves its argument identically.
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetTexture(UIBindingNative<Texture>(texture));
}
void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetAlphaTexture(UIBindingNative<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetMesh(UIBindingNative<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self) { RendererSelf(self).Clear(); }

// ---- UI vertex streams over script lists ----

// The natives copy raw elements, so each argument must be a script list of exactly its element
// type (a list of ints taken for a list of vectors would be read or written past its elements).
// A null list raises ArgumentNullException with its name, any other object ArgumentException;
// every argument is checked before anything is written.
template<class T>
kavrin::List<T>* UIStreamList(ScriptingObjectPtr object, const char* name, const char* element)
{
    // The next statement reads the object's class, so the null case has to leave through the raise
    // before reaching it.
    if (object == nullptr)
        RaiseArgumentNullException(name);
    kavrin::Class* klass = kavrin_object_get_class(object);
    // The element class stays null unless the object is the core library's own List with one type
    // argument. That way a script class that merely resembles a list fails the test below instead
    // of being reinterpreted.
    kavrin::Class* elementClass = IsCorlibList(klass) && kavrin_class_get_generic_argument_count(klass) == 1 ? kavrin_class_get_generic_argument(klass, 0) : nullptr;
    // The null test must come first because the other two use elementClass. The name and the size
    // are both needed: a list of System.UInt32 has 4-byte elements like System.Int32 yet is
    // refused by name, while a type with the right name but a different size is refused because
    // every copy counts in sizeof(T).
    if (elementClass == nullptr || std::strcmp(kavrin_class_get_full_name(elementClass), element) != 0 ||
        kavrin_class_value_size(elementClass) != (int32_t)sizeof(T))
        RaiseArgumentException("%s must be a System.Collections.Generic.List`1<%s>, not %s", name, element, kavrin_class_get_full_name(klass));
    // No conversion takes place: the returned pointer is the script object itself seen through the
    // native list layout, so writes through it are immediately visible to the script.
    return reinterpret_cast<kavrin::List<T>*>(object);
}

// A script list's elements, copied out.
template<class T>
void UIStreamRead(kavrin::List<T>* list, std::vector<T>& out)
{
    // A list whose backing array is null counts as capacity 0, which makes it read as empty.
    const int32_t capacity = list->_items != nullptr ? (int32_t)list->_items->length : 0;
    // The count never reads past the backing array, whatever the list claims.
    const int32_t count = std::max(0, std::min(list->_size, capacity));
    // The clamp above gives 4 for a list claiming 5 elements over an array of 4, and 0 for a
    // negative size. With a count of 0 both iterators are null, so the array is never dereferenced
    // and out is simply emptied; whatever it held before is discarded in either case.
    out.assign(count != 0 ? kavrin::ArrayElements<T>(list->_items) : nullptr, count != 0 ? kavrin::ArrayElements<T>(list->_items) + count : nullptr);
}

// Writes a script list: its array is reused when long enough, else replaced by one of exactly
// the needed length; the count is set and the version incremented.
template<class T>
void UIStreamWrite(kavrin::List<T>* list, const std::vector<T>& data)
{
    const size_t count = data.size();
    const size_t capacity = list->_items != nullptr ? (size_t)list->_items->length : 0;
    // With an array of length 8, writing 4 elements keeps the array and leaves slots 4 to 7 with
    // their old contents beyond the new size; writing 10 allocates an array of length 10. The new
    // array takes its element class from the list itself, so script code still sees an array of
    // the type it expects.
    if (capacity < count)
        list->_items = kavrin_array_new(kavrin::list_detail::ElementClass(&list->header), (uintptr_t)count);
    // An empty result can meet a null backing array and a vector with no storage, so the copy is
    // skipped then. The array is read again from the list here because the step above may have
    // just replaced it.
    if (count != 0)
        std::memcpy(kavrin::ArrayElements<T>(list->_items), data.data(), count * sizeof(T));
    list->_size = (int32_t)count;
    // List enumerators compare this version, so a script loop running over the list fails at its
    // next step instead of mixing old and new elements. It rises on each write, even if the
    // elements are equal to the previous ones.
    ++list->_version;
}

// These are full class names, namespace included, compared character for character in
// UIStreamList. Each has to be paired with the native type of the same layout at the call, since
// the name constant and the template argument are given separately.
const char kUIStreamVertex[] = "ZolvaEngine.UIVertex";
const char kUIStreamVector2[] = "ZolvaEngine.Vector2";
const char kUIStreamVector3[] = "ZolvaEngine.Vector3";
const char kUIStreamVector4[] = "ZolvaEngine.Vector4";
// This is the 4-byte colour, paired with ColorRGBA. A list of the four-float Color used by
// SetColor is refused by its name.
const char kUIStreamColor32[] = "ZolvaEngine.Color32";
const char kUIStreamIndex[] = "System.Int32";

// The eight stream lists, checked in parameter order.
struct UIStreamLists
{
    // These point at the caller's script lists; the struct owns none of them and is used only
    // within one native call.
    kavrin::List<Vector3f>* positions;
    kavrin::List<ColorRGBA>* colors;
    kavrin::List<Vector2f>* uv0S;
    kavrin::List<Vector2f>* uv1S;
    kavrin::List<Vector2f>* uv2S;
    kavrin::List<Vector2f>* uv3S;
    kavrin::List<Vector3f>* normals;
    kavrin::List<Vector4f>* tangents;
};

// One statement per list fixes the order of the checks, so the first bad argument in parameter
// order is the one reported. If colors and normals are both null, the exception names colors.
UIStreamLists UIStreamListsOf(ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
                              ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
{
    UIStreamLists lists;
    lists.positions = UIStreamList<Vector3f>(positions, "positions", kUIStreamVector3);
    lists.colors = UIStreamList<ColorRGBA>(colors, "colors", kUIStreamColor32);
    lists.uv0S = UIStreamList<Vector2f>(uv0S, "uv0S", kUIStreamVector2);
    lists.uv1S = UIStreamList<Vector2f>(uv1S, "uv1S", kUIStreamVector2);
    lists.uv2S = UIStreamList<Vector2f>(uv2S, "uv2S", kUIStreamVector2);
    lists.uv3S = UIStreamList<Vector2f>(uv3S, "uv3S", kUIStreamVector2);
    lists.normals = UIStreamList<Vector3f>(normals, "normals", kUIStreamVector3);
    lists.tangents = UIStreamList<Vector4f>(tangents, "tangents", kUIStreamVector4);
    return lists;
}

// Derives an index list from the vertices. Both arguments are checked first, then the vertices are
// copied, and the result replaces the whole content of the indices list instead of being appended.
void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    kavrin::List<UIVertex>* vertexList = UIStreamList<UIVertex>(verts, "verts", kUIStreamVertex);
    kavrin::List<int32_t>* indexList = UIStreamList<int32_t>(indices, "indices", kUIStreamIndex);
    std::vector<UIVertex> vertices;
    UIStreamRead(vertexList, vertices);
    std::vector<int32_t> out;
    UI::SplitIndicesStreamsInternal(vertices, out);
    UIStreamWrite(indexList, out);
}

// Takes a vertex list apart into eight parallel lists. The verts list is only read; every output
// list is overwritten and resized to its own stream's length.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                 ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                                 ScriptingObjectPtr tangents)
{
    kavrin::List<UIVertex>* vertexList = UIStreamList<UIVertex>(verts, "verts", kUIStreamVertex);
    const UIStreamLists lists = UIStreamListsOf(positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    std::vector<UIVertex> vertices;
    UIStreamRead(vertexList, vertices);
    UI::UIVertexStreams streams;
    UI::SplitUIVertexStreamsInternal(vertices, streams);
    // All streams are complete before the first write, so no output list can disturb the input.
    // The order matters only if a script passes one list twice: with the same list for positions
    // and normals, the normals are written later and remain.
    UIStreamWrite(lists.positions, streams.positions);
    UIStreamWrite(lists.normals, streams.normals);
    UIStreamWrite(lists.colors, streams.colors);
    UIStreamWrite(lists.uv0S, streams.uv0S);
    UIStreamWrite(lists.uv1S, streams.uv1S);
    UIStreamWrite(lists.uv2S, streams.uv2S);
    UIStreamWrite(lists.uv3S, streams.uv3S);
    UIStreamWrite(lists.tangents, streams.tangents);
}

// Goes the opposite way from the split: verts is the output here although it comes first, and the
// eight streams and indices are the input. It is checked before the others, so a bad verts is
// reported ahead of any stream, and a bad indices list last.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                                 ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                                 ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    kavrin::List<UIVertex>* vertexList = UIStreamList<UIVertex>(verts, "verts", kUIStreamVertex);
    const UIStreamLists lists = UIStreamListsOf(positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    kavrin::List<int32_t>* indexList = UIStreamList<int32_t>(indices, "indices", kUIStreamIndex);
    UI::UIVertexStreams streams;
    // Each stream is copied with its own count, so their lengths may differ at this point; nothing
    // here pads or trims them to match.
    UIStreamRead(lists.positions, streams.positions);
    UIStreamRead(lists.colors, streams.colors);
    UIStreamRead(lists.uv0S, streams.uv0S);
    UIStreamRead(lists.uv1S, streams.uv1S);
    UIStreamRead(lists.uv2S, streams.uv2S);
    UIStreamRead(lists.uv3S, streams.uv3S);
    UIStreamRead(lists.normals, streams.normals);
    UIStreamRead(lists.tangents, streams.tangents);
    std::vector<int32_t> order;
    UIStreamRead(indexList, order);
    // The vertices are built in a separate vector, so on refusal the script list keeps its version
    // as well as its elements, and an enumeration in progress over it can go on. The script gets
    // no exception or return value in that case.
    std::vector<UIVertex> out;
    // An index outside any stream is refused (logged) and the vertex list is left as it was.
    if (UI::CreateUIVertexStreamInternal(out, streams, order))
        UIStreamWrite(vertexList, out);
}

// The sizes are 3 x 4, 4 x 4 and 4 x 1 bytes. UIStreamList compares element sizes at run time too,
// but a mismatch there would make every call raise; this catches it at build time. UIVertex isn't
// covered here and relies on the run-time comparison.
static_assert(sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 && sizeof(ColorRGBA) == 4, "stream elements match the script value types");

// ---- UISystemProfilerApi: no profiler here; the arguments are taken and dropped ----
void UISystemProfilerApi_BeginSample(int32_t) {}
void UISystemProfilerApi_EndSample(int32_t) {}
// Neither argument is examined, so a null name or object is accepted without an exception.
void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr) {}

// ---- RectTransform ----
void RectTransform_get_rect_Injected(ScriptingObjectPtr self, UIBindingRect& out)
{
    // The native rect is copied out by field, so only UIBindingRect has to match the script's
    // layout.
    const RectTransformRect r = RectSelf(self).GetRect();
    out = UIBindingRect{r.x, r.y, r.width, r.height};
}
// The accessors from here to the pivot pass the script's Vector2 directly as a Vector2f, with no
// field-by-field copy as for the rect. In the getters self is resolved before the assignment takes
// effect, so an exception leaves the script's variable alone.
void RectTransform_get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f& out) { out = RectSelf(self).GetAnchorMin(); }
void RectTransform_set_anchorMin_Injected(ScriptingObjectPtr self, Vector2f& value) { RectSelf(self).SetAnchorMin(value); }
void RectTransform_get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f& out) { out = RectSelf(self).GetAnchorMax(); }
void RectTransform_set_anchorMax_Injected(ScriptingObjectPtr self, Vector2f& value) { RectSelf(self).SetAnchorMax(value); }
void RectTransform_get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f& out) { out = RectSelf(self).GetAnchoredPosition(); }
void RectTransform_set_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f& value) { RectSelf(self).SetAnchoredPosition(value); }
void RectTransform_get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f& out) { out = RectSelf(self).GetSizeDelta(); }
void RectTransform_set_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f& value) { RectSelf(self).SetSizeDelta(value); }
void RectTransform_get_pivot_Injected(ScriptingObjectPtr self, Vector2f& out) { out = RectSelf(self).GetPivot(); }
void RectTransform_set_pivot_Injected(ScriptingObjectPtr self, Vector2f& value) { RectSelf(self).SetPivot(value); }

// ---- RectTransformUtility ----
void RectTransformUtility_PixelAdjustPoint_Injected(Vector2f& point, ScriptingObjectPtr element, ScriptingObjectPtr canvas, Vector2f& out)
{
    // There is no self, so a null element or canvas raises nothing here and reaches the utility as
    // null. The call finishes before out is assigned. The element is looked up as a plain
    // Transform, whereas the two rectangle functions below ask for a RectTransform.
    out = RectTransformUtility::PixelAdjustPoint(point, UIBindingNative<Transform>(element), UIBindingNative<UI::Canvas>(canvas));
}
void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, UIBindingRect& out)
{
    const Rectf r = RectTransformUtility::PixelAdjustRect(UIBindingNative<UI::RectTransform>(rect), UIBindingNative<UI::Canvas>(canvas));
    out = UIBindingRect{r.x, r.y, r.width, r.height};
}
bool RectTransformUtility_PointInRectangle_Injected(Vector2f& point, ScriptingObjectPtr rect, ScriptingObjectPtr camera)
{
    // A null camera is passed through as null and isn't treated as an error at this level.
    return RectTransformUtility::PointInRectangle(point, UIBindingNative<UI::RectTransform>(rect), UIBindingNative<Camera>(camera));
}

// Nothing refers to these objects by name; their construction during static initialisation is what
// makes the pairing. Each string is the script class, two colons and the method name, and a
// misspelling still compiles, so a renamed script method needs its string changed here by hand.
ScriptingBindingNative s_CanvasGetRenderMode("ZolvaEngine.Canvas::get_renderMode", &Canvas_get_renderMode);
ScriptingBindingNative s_CanvasSetRenderMode("ZolvaEngine.Canvas::set_renderMode", &Canvas_set_renderMode);
ScriptingBindingNative s_CanvasIsRoot("ZolvaEngine.Canvas::get_isRootCanvas", &Canvas_get_isRootCanvas);
ScriptingBindingNative s_CanvasGetScale("ZolvaEngine.Canvas::get_scaleFactor", &Canvas_get_scaleFactor);
ScriptingBindingNative s_CanvasSetScale("ZolvaEngine.Canvas::set_scaleFactor", &Canvas_set_scaleFactor);
ScriptingBindingNative s_CanvasGetPPU("ZolvaEngine.Canvas::get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit);
ScriptingBindingNative s_CanvasSetPPU("ZolvaEngine.Canvas::set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit);
ScriptingBindingNative s_CanvasPixelPerfect("ZolvaEngine.Canvas::get_pixelPerfect", &Canvas_get_pixelPerfect);
ScriptingBindingNative s_CanvasRenderOrder("ZolvaEngine.Canvas::get_renderOrder", &Canvas_get_renderOrder);
ScriptingBindingNative s_CanvasGetOverride("ZolvaEngine.Canvas::get_overrideSorting", &Canvas_get_overrideSorting);
ScriptingBindingNative s_CanvasSetOverride("ZolvaEngine.Canvas::set_overrideSorting", &Canvas_set_overrideSorting);
ScriptingBindingNative s_CanvasGetOrder("ZolvaEngine.Canvas::get_sortingOrder", &Canvas_get_sortingOrder);
ScriptingBindingNative s_CanvasSetOrder("ZolvaEngine.Canvas::set_sortingOrder", &Canvas_set_sortingOrder);
ScriptingBindingNative s_CanvasTargetDisplay("ZolvaEngine.Canvas::get_targetDisplay", &Canvas_get_targetDisplay);
ScriptingBindingNative s_CanvasGetLayer("ZolvaEngine.Canvas::get_sortingLayerID", &Canvas_get_sortingLayerID);
ScriptingBindingNative s_CanvasSetLayer("ZolvaEngine.Canvas::set_sortingLayerID", &Canvas_set_sortingLayerID);
ScriptingBindingNative s_CanvasRoot("ZolvaEngine.Canvas::get_rootCanvas", &Canvas_get_rootCanvas);
ScriptingBindingNative s_CanvasGetCamera("ZolvaEngine.Canvas::get_worldCamera", &Canvas_get_worldCamera);
ScriptingBindingNative s_CanvasSetCamera("ZolvaEngine.Canvas::set_worldCamera", &Canvas_set_worldCamera);
ScriptingBindingNative s_CanvasDefaultMaterial("ZolvaEngine.Canvas::GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial);
ScriptingBindingNative s_CanvasETC1Material("ZolvaEngine.Canvas::GetETC1SupportedCanvasMaterial", &Canvas_GetETC1SupportedCanvasMaterial);

// The same pairing for CanvasGroup; its instance functions all resolve self through GroupSelf, so
// a string placed under the wrong class would bring in a receiver of another type.
ScriptingBindingNative s_GroupGetAlpha("ZolvaEngine.CanvasGroup::get_alpha", &CanvasGroup_get_alpha);
ScriptingBindingNative s_GroupSetAlpha("ZolvaEngine.CanvasGroup::set_alpha", &CanvasGroup_set_alpha);
ScriptingBindingNative s_GroupGetInteractable("ZolvaEngine.CanvasGroup::get_interactable", &CanvasGroup_get_interactable);
ScriptingBindingNative s_GroupSetInteractable("ZolvaEngine.CanvasGroup::set_interactable", &CanvasGroup_set_interactable);
ScriptingBindingNative s_GroupGetBlocks("ZolvaEngine.CanvasGroup::get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts);
ScriptingBindingNative s_GroupSetBlocks("ZolvaEngine.CanvasGroup::set_blocksRaycasts", &CanvasGroup_set_blocksRaycasts);
ScriptingBindingNative s_GroupIgnoreParents("ZolvaEngine.CanvasGroup::get_ignoreParentGroups", &CanvasGroup_get_ignoreParentGroups);

ScriptingBindingNative s_RendererSetPop("ZolvaEngine.CanvasRenderer::set_hasPopInstruction", &CanvasRenderer_set_hasPopInstruction);
ScriptingBindingNative s_RendererGetCount("ZolvaEngine.CanvasRenderer::get_materialCount", &CanvasRenderer_get_materialCount);
ScriptingBindingNative s_RendererSetCount("ZolvaEngine.CanvasRenderer::set_materialCount", &CanvasRenderer_set_materialCount);
ScriptingBindingNative s_RendererSetPopCount("ZolvaEngine.CanvasRenderer::set_popMaterialCount", &CanvasRenderer_set_popMaterialCount);
ScriptingBindingNative s_RendererDepth("ZolvaEngine.CanvasRenderer::get_absoluteDepth", &CanvasRenderer_get_absoluteDepth);
ScriptingBindingNative s_RendererMoved("ZolvaEngine.CanvasRenderer::get_hasMoved", &CanvasRenderer_get_hasMoved);
ScriptingBindingNative s_RendererGetCull("ZolvaEngine.CanvasRenderer::get_cull", &CanvasRenderer_get_cull);
ScriptingBindingNative s_RendererSetCull("ZolvaEngine.CanvasRenderer::set_cull", &CanvasRenderer_set_cull);
// The _Injected ending marks the natives that exchange a struct by reference, such as the colour
// here, instead of by value. Natives that take only numbers, flags, strings or objects have no
// such ending, and the string must carry it exactly.
ScriptingBindingNative s_RendererSetColor("ZolvaEngine.CanvasRenderer::SetColor_Injected", &CanvasRenderer_SetColor_Injected);
ScriptingBindingNative s_RendererGetColor("ZolvaEngine.CanvasRenderer::GetColor_Injected", &CanvasRenderer_GetColor_Injected);
ScriptingBindingNative s_RendererClipOn("ZolvaEngine.CanvasRenderer::EnableRectClipping_Injected", &CanvasRenderer_EnableRectClipping_Injected);
ScriptingBindingNative s_RendererClipOff("ZolvaEngine.CanvasRenderer::DisableRectClipping", &CanvasRenderer_DisableRectClipping);
ScriptingBindingNative s_RendererSetMaterial("ZolvaEngine.CanvasRenderer::SetMaterial", &CanvasRenderer_SetMaterial);
ScriptingBindingNative s_RendererSetPopMaterial("ZolvaEngine.CanvasRenderer::SetPopMaterial", &CanvasRenderer_SetPopMaterial);
ScriptingBindingNative s_RendererSetTexture("ZolvaEngine.CanvasRenderer::SetTexture", &CanvasRenderer_SetTexture);
ScriptingBindingNative s_RendererSetAlphaTexture("ZolvaEngine.CanvasRenderer::SetAlphaTexture", &CanvasRenderer_SetAlphaTexture);
ScriptingBindingNative s_RendererSetMesh("ZolvaEngine.CanvasRenderer::SetMesh", &CanvasRenderer_SetMesh);
ScriptingBindingNative s_RendererClear("ZolvaEngine.CanvasRenderer::Clear", &CanvasRenderer_Clear);
// The three stream natives are static in script: their parameters begin with verts, not with a
// renderer, and the parameter order of the function has to follow the script declaration.
ScriptingBindingNative s_RendererSplitIndices("ZolvaEngine.CanvasRenderer::SplitIndicesStreamsInternal", &CanvasRenderer_SplitIndicesStreamsInternal);
ScriptingBindingNative s_RendererSplitStreams("ZolvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal", &CanvasRenderer_SplitUIVertexStreamsInternal);
ScriptingBindingNative s_RendererCreateStream("ZolvaEngine.CanvasRenderer::CreateUIVertexStreamInternal", &CanvasRenderer_CreateUIVertexStreamInternal);

// The profiler calls are bound even though their bodies are empty, so that script code calling
// them finds a native and simply gets no effect.
ScriptingBindingNative s_ProfilerBegin("ZolvaEngine.UISystemProfilerApi::BeginSample", &UISystemProfilerApi_BeginSample);
ScriptingBindingNative s_ProfilerEnd("ZolvaEngine.UISystemProfilerApi::EndSample", &UISystemProfilerApi_EndSample);
ScriptingBindingNative s_ProfilerMarker("ZolvaEngine.UISystemProfilerApi::AddMarker", &UISystemProfilerApi_AddMarker);

// Every RectTransform entry moves a struct, so all of them carry the _Injected ending, getters and
// setters alike.
ScriptingBindingNative s_RectGetRect("ZolvaEngine.RectTransform::get_rect_Injected", &RectTransform_get_rect_Injected);
ScriptingBindingNative s_RectGetAnchorMin("ZolvaEngine.RectTransform::get_anchorMin_Injected", &RectTransform_get_anchorMin_Injected);
ScriptingBindingNative s_RectSetAnchorMin("ZolvaEngine.RectTransform::set_anchorMin_Injected", &RectTransform_set_anchorMin_Injected);
ScriptingBindingNative s_RectGetAnchorMax("ZolvaEngine.RectTransform::get_anchorMax_Injected", &RectTransform_get_anchorMax_Injected);
ScriptingBindingNative s_RectSetAnchorMax("ZolvaEngine.RectTransform::set_anchorMax_Injected", &RectTransform_set_anchorMax_Injected);
ScriptingBindingNative s_RectGetAnchored("ZolvaEngine.RectTransform::get_anchoredPosition_Injected", &RectTransform_get_anchoredPosition_Injected);
ScriptingBindingNative s_RectSetAnchored("ZolvaEngine.RectTransform::set_anchoredPosition_Injected", &RectTransform_set_anchoredPosition_Injected);
ScriptingBindingNative s_RectGetSize("ZolvaEngine.RectTransform::get_sizeDelta_Injected", &RectTransform_get_sizeDelta_Injected);
ScriptingBindingNative s_RectSetSize("ZolvaEngine.RectTransform::set_sizeDelta_Injected", &RectTransform_set_sizeDelta_Injected);
ScriptingBindingNative s_RectGetPivot("ZolvaEngine.RectTransform::get_pivot_Injected", &RectTransform_get_pivot_Injected);
ScriptingBindingNative s_RectSetPivot("ZolvaEngine.RectTransform::set_pivot_Injected", &RectTransform_set_pivot_Injected);

// These three are static too: their parameters are a point, a rect or an element, with no receiver
// in front.
ScriptingBindingNative s_UtilAdjustPoint("ZolvaEngine.RectTransformUtility::PixelAdjustPoint_Injected", &RectTransformUtility_PixelAdjustPoint_Injected);
ScriptingBindingNative s_UtilAdjustRect("ZolvaEngine.RectTransformUtility::PixelAdjustRect_Injected", &RectTransformUtility_PixelAdjustRect_Injected);
ScriptingBindingNative s_UtilPointInRect("ZolvaEngine.RectTransformUtility::PointInRectangle_Injected", &RectTransformUtility_PointInRectangle_Injected);
}
