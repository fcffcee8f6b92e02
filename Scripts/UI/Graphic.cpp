// ZolvaEngine.UI.Graphic and the interfaces it looks for on its object (IMaterialModifier,
// IMeshModifier, ICanvasRaycastFilter): dirty marking, the rebuild into the shared vertex helper
// and worker mesh, the raycast acceptance test and colour cross-fades on the canvas renderer.

#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <cstring>
#include <initializer_list>

// Turns a UI element's colour, rect, material and texture into a mesh and material for the
// object's canvas renderer. Setters and engine messages only raise dirty flags and queue the
// graphic with the canvas update registry; Graphic_Rebuild does the work later, at the PreRender
// stage, vertices before material. Where a Graphic_Virtual_ twin exists, the plain function is the
// base body and the twin dispatches through the script slot, so overrides run. One static vertex
// helper and one static worker mesh serve every graphic, so each generation must reach SetMesh
// before another starts. The closing registration block ties the bodies to their script
// signatures.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransformUtility);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// ---- members of other modules, found once by name and parameter names ----

kavrin::Method* GraphicFindMember(kavrin::Class* klass, const char* name, std::initializer_list<const char*> params)
{
    // Walks the methods of the class until both the name and the whole parameter name list agree.
    // Types are not compared, so overloads with equal counts are told apart by parameter names
    // alone, as with OnPopulateMesh(m) and OnPopulateMesh(vh).
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(kavrin_method_get_name(method), name) != 0 || kavrin_method_get_param_count(method) != static_cast<int>(params.size()))
            continue;
        // The count test above has already matched the list length, so the running index stays
        // within the method's parameters.
        int i = 0;
        bool same = true;
        for (const char* param : params)
            same = same && std::strcmp(kavrin_method_get_param_name(method, i++), param) == 0;
        if (same)
            return method;
    }
    // Nothing is returned after this, so the raise must not come back. A parameter renamed in a
    // registration string, but not at the lookup, ends here when that member is first used.
    kavrin_raise_missing_method(name);
}

// Calls a static member through its typed entry.
template <class R, class... A>
R GraphicCallStatic(kavrin::Method* method, A... args)
{
    // A method record can exist without a callable entry. That is checked before the frame is
    // built, so the raise happens with no frame open.
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    // Each slot points at an argument of this function, so the arguments must outlive the call,
    // which they do as by-value parameters. The extra null entry also keeps the array from having
    // zero length when there are no arguments.
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    const kavrin::ScriptFrame frame(method, false);
    // A void member gets a null result pointer, since no object of type void can be declared to
    // receive a value.
    if constexpr (std::is_void_v<R>)
        call(nullptr, slots, nullptr);
    else
    {
        // The callee writes its return value through this pointer; the braces give it a defined
        // zero value beforehand.
        R result{};
        call(nullptr, slots, &result);
        return result;
    }
}

// An instance member; a missing receiver raises as script code would.
template <class R, class Self, class... A>
R GraphicCall(kavrin::Method* method, Self* self, A... args)
{
    // Only a plain null pointer raises here. A reference to a destroyed engine object is not null
    // and passes, so code that may meet one tests IsAlive first, as Graphic_OnDisable does before
    // clearing the renderer.
    if (self == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<R>(method, self, args...);
}

// Each expansion is its own lambda with its own static, so the search runs once per call site, on
// first use rather than at load. Later passes ignore the arguments, so the class and names at one
// site must not vary between calls.
#define GRAPHIC_MEMBER(Klass, Name, ...)                                                    \
    ([]() -> kavrin::Method* {                                                              \
        static kavrin::Method* method = GraphicFindMember(Klass, Name, {__VA_ARGS__});      \
        return method;                                                                      \
    }())

// Searches from the Graphic class record, whatever the receiver's real class is; choosing the
// override is left to the virtual call that uses the record.
kavrin::Method* GraphicSlot(const char* name, std::initializer_list<const char*> params)
{
    return GraphicFindMember(ZolvaEngine_UI_Graphic, name, params);
}

// Caches per call site in the same way as GRAPHIC_MEMBER, with the class fixed to Graphic. The
// names after the first argument pick the overload: CrossFadeColor is looked up once with four
// names and once with five.
#define GRAPHIC_SLOT(Name, ...)                                                             \
    ([]() -> kavrin::Method* {                                                              \
        static kavrin::Method* method = GraphicSlot(Name, {__VA_ARGS__});                   \
        return method;                                                                      \
    }())

// An unchecked cast that also drops const. It is valid only for pointers to objects that derive
// from the engine Object.
Object* AsEngineObject(const void* object) { return reinterpret_cast<Object*>(const_cast<void*>(object)); }
// Uses the engine's own inequality, under which a destroyed object equals null although its
// pointer is still set. Replacing this with a plain pointer test would let dead components and
// canvases through the caches below.
bool IsAlive(const void* object) { return Object_op_Inequality(AsEngineObject(object), nullptr); }

GraphicStatics* Statics() { return kavrin::ClassStatics<GraphicStatics>(ZolvaEngine_UI_Graphic); }

// One base step per level: UIBehaviour, MonoBehaviour, Behaviour, Component, Object. The chains
// written out elsewhere in the code count the same steps, so a level added to the hierarchy means
// changing all of them.
Component* AsComponent(Graphic* self) { return &self->base.base.base.base; }
MonoBehaviour* AsBehaviour(Graphic* self) { return &self->base.base; }
GameObject* GraphicGameObject(Graphic* self) { return Component_get_gameObject(AsComponent(self)); }

// ---- the canvas module's members ----
bool CanvasRenderer_cull(CanvasRenderer* r) { return GraphicCall<bool>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "get_cull"), r); }
// Raises on a null renderer, like the other wrappers here, because they all go through
// GraphicCall.
void CanvasRenderer_clear(CanvasRenderer* r) { GraphicCall<void>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "Clear"), r); }
void CanvasRenderer_setMesh(CanvasRenderer* r, Mesh* mesh) { GraphicCall<void>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "SetMesh", "mesh"), r, mesh); }
void CanvasRenderer_setMaterialCount(CanvasRenderer* r, int32_t count)
{
    GraphicCall<void>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "set_materialCount", "value"), r, count);
}
void CanvasRenderer_setMaterial(CanvasRenderer* r, Material* material, int32_t index)
{
    GraphicCall<void>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "SetMaterial", "material", "index"), r, material, index);
}
void CanvasRenderer_setTexture(CanvasRenderer* r, Texture* texture)
{
    GraphicCall<void>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "SetTexture", "texture"), r, texture);
}
Color CanvasRenderer_getColor(CanvasRenderer* r) { return GraphicCall<Color>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "GetColor"), r); }
int32_t CanvasRenderer_absoluteDepth(CanvasRenderer* r)
{
    return GraphicCall<int32_t>(GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "get_absoluteDepth"), r);
}
// The script enum is read as its 32-bit integer, to be compared with kGraphicWorldSpace below.
int32_t Canvas_renderMode(Canvas* c) { return GraphicCall<int32_t>(GRAPHIC_MEMBER(ZolvaEngine_Canvas, "get_renderMode"), c); }
float Canvas_scaleFactor(Canvas* c) { return GraphicCall<float>(GRAPHIC_MEMBER(ZolvaEngine_Canvas, "get_scaleFactor"), c); }
bool Canvas_pixelPerfect(Canvas* c) { return GraphicCall<bool>(GRAPHIC_MEMBER(ZolvaEngine_Canvas, "get_pixelPerfect"), c); }
bool Canvas_overrideSorting(Canvas* c) { return GraphicCall<bool>(GRAPHIC_MEMBER(ZolvaEngine_Canvas, "get_overrideSorting"), c); }
bool CanvasGroup_ignoreParentGroups(CanvasGroup* g)
{
    return GraphicCall<bool>(GRAPHIC_MEMBER(ZolvaEngine_CanvasGroup, "get_ignoreParentGroups"), g);
}
Rect RectTransform_rect(RectTransform* rt) { return GraphicCall<Rect>(GRAPHIC_MEMBER(ZolvaEngine_RectTransform, "get_rect"), rt); }

// The canvas's render mode of a world-space canvas, which is never pixel-adjusted.
constexpr int32_t kGraphicWorldSpace = 2;
// Hidden, never saved, kept when unreferenced assets are unloaded.
constexpr int32_t kGraphicWorkerMeshHideFlags = 61;

// LayoutRebuilder.MarkLayoutForRebuild, found by name: the layout rebuilder lives with the layout
// classes, which come after the graphic; without it there is no layout to mark.
void GraphicMarkLayoutForRebuild(RectTransform* rect)
{
    // The lookup runs on the first call and its answer is kept even when it is null. From then on
    // a missing rebuilder simply makes every call a no-op.
    static kavrin::Method* mark = [] {
        kavrin::Class* rebuilder = kavrin_class_from_name(kavrin_image_loaded(kUIAssembly), "ZolvaEngine.UI", "LayoutRebuilder");
        // Found by name and a count of one parameter, so unlike GraphicFindMember it does not
        // raise when the method is absent.
        return rebuilder ? kavrin_class_get_method_from_name(rebuilder, "MarkLayoutForRebuild", 1) : nullptr;
    }();
    if (mark != nullptr)
        GraphicCallStatic<void>(mark, rect);
}

// A pooled component list, given back however the scope ends.
struct GraphicBorrowedComponents
{
    // The list is borrowed for the life of this object, so neither the list pointer nor an index
    // into it may be kept beyond the scope.
    GraphicBorrowedComponents() : list(ListPool_Get()) {}
    ~GraphicBorrowedComponents() { ListPool_Release(list); }
    // Copying is barred because two owners would hand the same list back to the pool twice.
    GraphicBorrowedComponents(const GraphicBorrowedComponents&) = delete;
    GraphicBorrowedComponents& operator=(const GraphicBorrowedComponents&) = delete;
    EventSystems::ComponentList* list;
};

// Asking for the Component base class yields every component, and callers then pick out those with
// the interface they want. Graphic_Raycast passes the same list for one ancestor after another, so
// it counts on each fill replacing the earlier contents.
void GraphicComponentsOf(GameObject* gameObject, EventSystems::ComponentList* list)
{
    GameObject_GetComponentsOfIntoList(gameObject, ZolvaEngine_Component, reinterpret_cast<kavrin::Object*>(list));
}

void GraphicInvokeCallback(Events::ZolvaAction* callback)
{
    // A null chain means that nobody has subscribed.
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base);
}

Events::ZolvaAction* GraphicCombine(Events::ZolvaAction* chain, Events::ZolvaAction* action)
{
    // The combined chain is the return value, so callers must store it back into the field. The
    // first registration arrives with a null chain.
    return reinterpret_cast<Events::ZolvaAction*>(
        kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(chain), reinterpret_cast<kavrin::Object*>(action)));
}
Events::ZolvaAction* GraphicRemove(Events::ZolvaAction* chain, Events::ZolvaAction* action)
{
    // As with combining, the shortened chain takes effect only once the caller stores it.
    return reinterpret_cast<Events::ZolvaAction*>(
        kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(chain), reinterpret_cast<kavrin::Object*>(action)));
}

Color32 GraphicToColor32(Color c)
{
    auto channel = [](float v) {
        // Clamped to 0..1 (NaN to 0), scaled and truncated.
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // Truncation, not rounding: 0.5 gives 127.5 and is stored as 127, 0.999 gives 254.745 and
        // is stored as 254, and 1 gives 255. The clamp above matters because converting an
        // out-of-range float to an 8-bit integer is undefined in C++.
        return static_cast<uint8_t>(clamped * 255.0f);
    };
    return Color32{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

bool GraphicCanvasAdjusts(Graphic* self, Canvas*& canvas)
{
    // The canvas is written out whatever the answer, so it may be null or destroyed when the
    // function returns false. Callers use it only after a true result.
    canvas = Graphic_get_canvas(self);
    // The order matters: the liveness test must come first, because the canvas getters raise on a
    // null receiver. A canvas then qualifies only if it is not in world space, has a non-zero
    // scale and asks for pixel-perfect placement.
    return IsAlive(canvas) && Canvas_renderMode(canvas) != kGraphicWorldSpace && Canvas_scaleFactor(canvas) != 0.0f && Canvas_pixelPerfect(canvas);
}

void Graphic_cctor()
{
    // The worker mesh is not set up here, since Graphic_get_workerMesh creates it on demand. The
    // vertex helper is created only here, and the generation code uses it without a null test.
    GraphicStatics* statics = Statics();
    statics->s_DefaultUI = nullptr;
    statics->s_WhiteTexture = nullptr;
    statics->s_VertexHelper = VertexHelper_New();
}

void Graphic_DoMeshGeneration(Graphic* self)
{
    // The helper still holds whatever the last graphic left in it. Every branch below must
    // therefore overwrite or clear it before the modifiers run; an OnPopulateMesh override has to
    // do its own clearing, as the base body does.
    VertexHelper* helper = Statics()->s_VertexHelper;
    RectTransform* rect = Graphic_get_rectTransform(self);
    if (IsAlive(rect))
    {
        // For example, 0 by 30 still calls OnPopulateMesh, while -5 by 30 clears the helper. A NaN
        // width fails the comparison and is cleared as well.
        const Rect r = RectTransform_rect(rect);
        // A zero-size rect still populates; a negative (or NaN) size does not.
        if (r.m_Width >= 0.0f && r.m_Height >= 0.0f)
            Graphic_Virtual_OnPopulateMesh(self, helper);
        else
            VertexHelper_Clear(helper);
    }
    else
        VertexHelper_Clear(helper);
    {
        // The inner block returns the list to the pool before the mesh is filled. The modifiers
        // run even when the helper was just cleared, so they must cope with having no vertices.
        GraphicBorrowedComponents components;
        GraphicComponentsOf(GraphicGameObject(self), components.list);
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
        {
            Component* component = kavrin::list_detail::GetItem(components.list, i);
            // Modifiers run in list order on the same helper, so each sees the vertices left by
            // the one before it.
            if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(component), ZolvaEngine_UI_IMeshModifier) != nullptr)
                IMeshModifier_ModifyMesh(reinterpret_cast<kavrin::Object*>(component), helper);
        }
    }
    // Filling and handing over also happen after a clear, so a graphic whose rect became negative
    // does not keep showing the geometry it sent earlier.
    Mesh* mesh = Graphic_get_workerMesh();
    VertexHelper_FillMesh(helper, mesh);
    CanvasRenderer_setMesh(Graphic_get_canvasRenderer(self), mesh);
}

void Graphic_DoLegacyMeshGeneration(Graphic* self)
{
    // On this path the mesh itself is the working buffer: it is populated, modified in place and
    // handed over, with no final fill from the helper. Being shared, it holds another graphic's
    // data until the populate or clear step below has run.
    Mesh* mesh = Graphic_get_workerMesh();
    RectTransform* rect = Graphic_get_rectTransform(self);
    bool populate = false;
    if (IsAlive(rect))
    {
        const Rect r = RectTransform_rect(rect);
        // The same size rule as in Graphic_DoMeshGeneration: zero is accepted, while negative and
        // NaN sizes are not. The flag stays false when there is no live rect.
        populate = r.m_Width >= 0.0f && r.m_Height >= 0.0f;
    }
    if (populate)
        Graphic_Virtual_OnPopulateMeshLegacy(self, mesh);
    else
        kavrin::CallVirtual<void>(GRAPHIC_MEMBER(ZolvaEngine_Mesh, "Clear"), mesh);
    {
        GraphicBorrowedComponents components;
        GraphicComponentsOf(GraphicGameObject(self), components.list);
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
        {
            Component* component = kavrin::list_detail::GetItem(components.list, i);
            // The legacy interface member receives the mesh, so a modifier has to support this
            // form as well as the vertex helper form.
            if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(component), ZolvaEngine_UI_IMeshModifier) != nullptr)
                IMeshModifier_ModifyMeshLegacy(reinterpret_cast<kavrin::Object*>(component), mesh);
        }
    }
    CanvasRenderer_setMesh(Graphic_get_canvasRenderer(self), mesh);
}

// The interface members' own records.
kavrin::Method* GraphicInterfaceMember(kavrin::Class* klass, const char* name, std::initializer_list<const char*> params)
{
    return GraphicFindMember(klass, name, params);
}
}

// ---- properties ----

Color Graphic_get_color(Graphic* self) { return self->m_Color; }

void Graphic_set_color(Graphic* self, Color value)
{
    const Color old = self->m_Color;
    // Stored before the vertices are marked, because marking runs the dirty callbacks, which may
    // read the colour. Assigning an equal colour queues nothing.
    self->m_Color = value;
    // Plain float comparison per channel: any difference (a NaN included) marks the vertices.
    if (old.r != value.r || old.g != value.g || old.b != value.b || old.a != value.a)
        Graphic_Virtual_SetVerticesDirty(self);
}

bool Graphic_get_raycastTarget(Graphic* self) { return self->m_RaycastTarget; }
// No dirty mark is needed, because the flag plays no part in the mesh or material.
void Graphic_set_raycastTarget(Graphic* self, bool value) { self->m_RaycastTarget = value; }
bool Graphic_get_useLegacyMeshGeneration(Graphic* self) { return self->m_UseLegacyMeshGeneration; }
// Read the next time geometry is updated. Changing it does not queue a rebuild by itself.
void Graphic_set_useLegacyMeshGeneration(Graphic* self, bool value) { self->m_UseLegacyMeshGeneration = value; }

int32_t Graphic_get_depth(Graphic* self) { return CanvasRenderer_absoluteDepth(Graphic_get_canvasRenderer(self)); }

RectTransform* Graphic_get_rectTransform(Graphic* self)
{
    // The cache is filled on first use and again if the cached transform has been destroyed. The
    // lookup may still find nothing, which is why the mesh code tests the result before reading
    // its rect.
    if (!IsAlive(self->m_RectTransform))
        self->m_RectTransform = reinterpret_cast<RectTransform*>(GameObject_GetComponentOf(GraphicGameObject(self), ZolvaEngine_RectTransform));
    return self->m_RectTransform;
}

CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self)
{
    // A renderer destroyed since it was cached reads as none and is looked up again.
    if (!IsAlive(self->m_CanvasRenderer))
        self->m_CanvasRenderer = reinterpret_cast<CanvasRenderer*>(GameObject_GetComponentOf(GraphicGameObject(self), ZolvaEngine_CanvasRenderer));
    return self->m_CanvasRenderer;
}

Canvas* Graphic_get_canvas(Graphic* self)
{
    // Looks for a canvas only when the cached one is missing or destroyed, so a live cached canvas
    // is returned even if it has since been disabled. The parent and hierarchy messages reset the
    // cache when the surroundings change.
    if (!IsAlive(self->m_Canvas))
        Graphic_CacheCanvas(self);
    // The search may not have found a usable canvas, so callers that read its properties test the
    // result with IsAlive.
    return self->m_Canvas;
}

Material* Graphic_get_defaultGraphicMaterial()
{
    GraphicStatics* statics = Statics();
    // Fetched on first need and shared by all graphics through the static. A destroyed material
    // counts as missing and is fetched again.
    if (!IsAlive(statics->s_DefaultUI))
        statics->s_DefaultUI = GraphicCallStatic<Material*>(GRAPHIC_MEMBER(ZolvaEngine_Canvas, "GetDefaultCanvasMaterial"));
    return statics->s_DefaultUI;
}

Material* Graphic_get_defaultMaterial(Graphic*) { return Graphic_get_defaultGraphicMaterial(); }

Material* Graphic_get_material(Graphic* self)
{
    // Falls back through the slot, so a derived class can supply its own default without
    // overriding this getter.
    return IsAlive(self->m_Material) ? self->m_Material : Graphic_Virtual_get_defaultMaterial(self);
}

void Graphic_set_material(Graphic* self, Material* value)
{
    // Engine equality: two destroyed or absent references count as the same.
    if (Object_op_Equality(AsEngineObject(self->m_Material), AsEngineObject(value)))
        return;
    // The field is set before the material is marked, so callbacks that run during marking already
    // read the new one.
    self->m_Material = value;
    Graphic_Virtual_SetMaterialDirty(self);
}

Material* Graphic_get_materialForRendering(Graphic* self)
{
    GraphicBorrowedComponents components;
    GraphicComponentsOf(GraphicGameObject(self), components.list);
    // Starts from the material getter's slot, so an override's choice is what the modifiers
    // receive.
    Material* current = Graphic_Virtual_get_material(self);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        // Each result feeds the next call: with modifiers A and then B the outcome is
        // B(A(material)). The chain ends in a local variable, so m_Material is not changed and the
        // modifiers start afresh on every update.
        if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(component), ZolvaEngine_UI_IMaterialModifier) != nullptr)
            current = IMaterialModifier_GetModifiedMaterial(reinterpret_cast<kavrin::Object*>(component), current);
    }
    return current;
}

// The white texture is fetched in Graphic_OnEnable, so this returns null until some graphic has
// been enabled. Derived classes override the slot to supply their own texture.
Texture* Graphic_get_mainTexture(Graphic*) { return reinterpret_cast<Texture*>(Statics()->s_WhiteTexture); }

Mesh* Graphic_get_workerMesh()
{
    GraphicStatics* statics = Statics();
    // Checked on every call, so a worker mesh destroyed in the meantime is replaced by a new one.
    if (!IsAlive(statics->s_Mesh))
    {
        Mesh* mesh = Mesh_New();
        Object_set_name(&mesh->base, kavrin_string_new("UI worker mesh"));
        Object_set_hideFlags(&mesh->base, static_cast<HideFlags>(kGraphicWorkerMeshHideFlags));
        // Published only after naming and flagging, so a failure in either step leaves no
        // half-prepared mesh in the static.
        statics->s_Mesh = mesh;
    }
    return statics->s_Mesh;
}

VertexHelper* Graphic_get_sharedVertexHelper() { return Statics()->s_VertexHelper; }

// ---- dirty marking ----

void Graphic_SetAllDirty(Graphic* self)
{
    // There is no active test here because each of the three base bodies makes its own. Calling
    // through the slots lets a derived class change one kind of marking and still be reached from
    // here.
    Graphic_Virtual_SetLayoutDirty(self);
    Graphic_Virtual_SetVerticesDirty(self);
    Graphic_Virtual_SetMaterialDirty(self);
}

void Graphic_SetLayoutDirty(Graphic* self)
{
    // Marks on an inactive graphic are dropped rather than remembered. Nothing is lost, because
    // Graphic_OnEnable marks everything again.
    if (!Graphic_Virtual_IsActive(self))
        return;
    // Layout has no flag on the graphic: the request goes straight to the layout rebuilder, and
    // Graphic_Rebuild takes no part in it.
    GraphicMarkLayoutForRebuild(Graphic_get_rectTransform(self));
    GraphicInvokeCallback(self->m_OnDirtyLayoutCallback);
}

void Graphic_SetVerticesDirty(Graphic* self)
{
    if (!Graphic_Virtual_IsActive(self))
        return;
    // Both the flag and the registration are needed. The registry only knows that the graphic is
    // queued, and Graphic_Rebuild skips the geometry unless this flag is set.
    self->m_VertsDirty = true;
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(&self->base.base.base.base.base.header);
    GraphicInvokeCallback(self->m_OnDirtyVertsCallback);
}

void Graphic_SetMaterialDirty(Graphic* self)
{
    if (!Graphic_Virtual_IsActive(self))
        return;
    self->m_MaterialDirty = true;
    // The same queue serves vertices and material; the flags tell Graphic_Rebuild which of the two
    // to redo.
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(&self->base.base.base.base.base.header);
    GraphicInvokeCallback(self->m_OnDirtyMaterialCallback);
}

void Graphic_RegisterDirtyLayoutCallback(Graphic* self, Events::ZolvaAction* action)
{
    // Graphic_OnDisable does not clear the callback chains, so a subscription lasts until the
    // matching unregister call.
    self->m_OnDirtyLayoutCallback = GraphicCombine(self->m_OnDirtyLayoutCallback, action);
}
void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, Events::ZolvaAction* action)
{
    self->m_OnDirtyLayoutCallback = GraphicRemove(self->m_OnDirtyLayoutCallback, action);
}
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, Events::ZolvaAction* action)
{
    self->m_OnDirtyVertsCallback = GraphicCombine(self->m_OnDirtyVertsCallback, action);
}
void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, Events::ZolvaAction* action)
{
    self->m_OnDirtyVertsCallback = GraphicRemove(self->m_OnDirtyVertsCallback, action);
}
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, Events::ZolvaAction* action)
{
    self->m_OnDirtyMaterialCallback = GraphicCombine(self->m_OnDirtyMaterialCallback, action);
}
void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, Events::ZolvaAction* action)
{
    self->m_OnDirtyMaterialCallback = GraphicRemove(self->m_OnDirtyMaterialCallback, action);
}

// ---- rebuild ----

void Graphic_OnCullingChanged(Graphic* self)
{
    // The counterpart of the early return in Graphic_Rebuild. A graphic that was queued while
    // culled has left its flags set, and becoming visible is the moment to queue it again; with
    // neither flag set there is nothing to redo.
    if (!CanvasRenderer_cull(Graphic_get_canvasRenderer(self)) && (self->m_VertsDirty || self->m_MaterialDirty))
        CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(&self->base.base.base.base.base.header);
}

void Graphic_Rebuild(Graphic* self, CanvasUpdate update)
{
    // A culled graphic keeps its flags; unculling queues it again.
    if (CanvasRenderer_cull(Graphic_get_canvasRenderer(self)))
        return;
    // Calls for other stages leave the flags alone, so the work still waits for PreRender.
    if (update != CanvasUpdate::PreRender)
        return;
    // Each flag is cleared only after its update returned: a failed geometry update stays dirty.
    if (self->m_VertsDirty)
    {
        Graphic_Virtual_UpdateGeometry(self);
        self->m_VertsDirty = false;
    }
    if (self->m_MaterialDirty)
    {
        // Reached only if the geometry update returned. If that raised, both flags are still set
        // and the material has not been touched.
        Graphic_Virtual_UpdateMaterial(self);
        self->m_MaterialDirty = false;
    }
}

// Empty here, but registered as virtual so that a derived class can react when the layout or
// graphic pass ends.
void Graphic_LayoutComplete(Graphic*) {}
void Graphic_GraphicUpdateComplete(Graphic*) {}

void Graphic_UpdateMaterial(Graphic* self)
{
    // An inactive graphic leaves its renderer as it is. Graphic_Rebuild still clears the flag
    // afterwards, which is harmless because enabling marks the material again.
    if (!Graphic_Virtual_IsActive(self))
        return;
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    // The renderer is given one material slot before slot 0 is assigned.
    CanvasRenderer_setMaterialCount(renderer, 1);
    // Uses the rendering material, with the modifiers applied, rather than the plain one.
    CanvasRenderer_setMaterial(renderer, Graphic_Virtual_get_materialForRendering(self), 0);
    CanvasRenderer_setTexture(renderer, Graphic_Virtual_get_mainTexture(self));
}

void Graphic_UpdateGeometry(Graphic* self)
{
    // The constructor sets this flag, so the legacy path is the default until a derived class
    // turns it off.
    if (self->m_UseLegacyMeshGeneration)
        Graphic_DoLegacyMeshGeneration(self);
    else
        Graphic_DoMeshGeneration(self);
}

void Graphic_OnFillVBO(Graphic*, UIVertexList*) {}

void Graphic_OnPopulateMeshLegacy(Graphic* self, Mesh* m)
{
    // Bridges the two overloads: the vertices are built by the vertex helper slot and then copied
    // into the given mesh. A class that overrides only the vertex helper form therefore works on
    // the legacy path too. The shared helper's previous contents are lost.
    VertexHelper* helper = Statics()->s_VertexHelper;
    Graphic_Virtual_OnPopulateMesh(self, helper);
    VertexHelper_FillMesh(helper, m);
}

void Graphic_OnPopulateMesh(Graphic* self, VertexHelper* vh)
{
    const Rect r = Graphic_GetPixelAdjustedRect(self);
    // The rect stores its minimum corner and size, so the far corner is their sum. For a minimum
    // of (-50, -20) and a size of 100 by 40, the corners run from (-50, -20) to (50, 20).
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Color32 c = GraphicToColor32(Graphic_Virtual_get_color(self));
    // Required because the helper is shared: without it these four vertices would follow another
    // graphic's, and the indices 0 to 3 below would point at the wrong ones.
    VertexHelper_Clear(vh);
    // The corners go bottom left, top left, top right, bottom right, with texture coordinates from
    // (0, 0) to (1, 1) in step. The triangle indices depend on this order.
    VertexHelper_AddVert(vh, Vector3{x0, y0, 0.0f}, c, Vector2{0.0f, 0.0f});
    VertexHelper_AddVert(vh, Vector3{x0, y1, 0.0f}, c, Vector2{0.0f, 1.0f});
    VertexHelper_AddVert(vh, Vector3{x1, y1, 0.0f}, c, Vector2{1.0f, 1.0f});
    VertexHelper_AddVert(vh, Vector3{x1, y0, 0.0f}, c, Vector2{1.0f, 0.0f});
    // The two triangles share the diagonal between corners 0 and 2 and wind the same way,
    // clockwise with x to the right and y up. Changing the order of one alone would make it face
    // the other way.
    VertexHelper_AddTriangle(vh, 0, 1, 2);
    VertexHelper_AddTriangle(vh, 2, 3, 0);
}

// The base graphic has no natural size to apply, so this is a slot for derived classes to fill.
void Graphic_SetNativeSize(Graphic*) {}

Rect Graphic_GetPixelAdjustedRect(Graphic* self)
{
    Canvas* canvas = nullptr;
    // The adjustment needs a live canvas, which is what a true result guarantees. In every other
    // case the transform's own rect is returned unchanged.
    if (GraphicCanvasAdjusts(self, canvas))
        return GraphicCallStatic<Rect>(GRAPHIC_MEMBER(ZolvaEngine_RectTransformUtility, "PixelAdjustRect", "rectTransform", "canvas"),
                                       Graphic_get_rectTransform(self), canvas);
    RectTransform* rect = Graphic_get_rectTransform(self);
    return RectTransform_rect(rect);
}

Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point)
{
    Canvas* canvas = nullptr;
    // Points follow the same rule as the rect, so both are adjusted or neither is.
    if (!GraphicCanvasAdjusts(self, canvas))
        return point;
    return GraphicCallStatic<Vector2>(GRAPHIC_MEMBER(ZolvaEngine_RectTransformUtility, "PixelAdjustPoint", "point", "elementTransform", "canvas"),
                                      point, Component_get_transform(AsComponent(self)), canvas);
}

// ---- raycast ----

bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera)
{
    // The raycast target flag is not consulted here, so a caller that wants to honour it must test
    // it separately.
    if (!Behaviour_get_isActiveAndEnabled(&self->base.base.base))
        return false;
    // One list serves the whole climb and goes back to the pool on every exit, including the early
    // return when a filter refuses.
    GraphicBorrowedComponents components;
    bool ignoreParentGroups = false;
    bool continueTraversal = true;
    // Starts at the graphic's own object and moves to each parent in turn, until there is no
    // parent left or a canvas ends the climb.
    for (Transform* t = Component_get_transform(AsComponent(self)); t != nullptr;)
    {
        GraphicComponentsOf(Component_get_gameObject(&t->base), components.list);
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
        {
            auto* component = reinterpret_cast<kavrin::Object*>(kavrin::list_detail::GetItem(components.list, i));
            // A canvas that overrides sorting stops the climb only after this object is finished:
            // the remaining components here are still checked, but its parents are not.
            if (kavrin_object_isinst(component, ZolvaEngine_Canvas) != nullptr && Canvas_overrideSorting(reinterpret_cast<Canvas*>(component)))
                continueTraversal = false;
            if (kavrin_object_isinst(component, ZolvaEngine_UI_ICanvasRaycastFilter) == nullptr)
                continue;
            if (kavrin_object_isinst(component, ZolvaEngine_CanvasGroup) != nullptr)
            {
                // After some group has asked to ignore its parents, every later canvas group is
                // skipped. Other kinds of filter are still consulted.
                if (ignoreParentGroups)
                    continue;
                // Set before the group's own test, so the group that asks still counts. With a
                // group on the child that ignores parents and a refusing group on the parent, the
                // child's is tested and the parent's is not.
                ignoreParentGroups = CanvasGroup_ignoreParentGroups(reinterpret_cast<CanvasGroup*>(component));
            }
            // One refusal settles the answer; acceptance needs every consulted filter to agree.
            if (!ICanvasRaycastFilter_IsRaycastLocationValid(component, sp, eventCamera))
                return false;
        }
        t = continueTraversal ? Transform_get_parent(t) : nullptr;
    }
    return true;
}

// ---- cross-fades ----

void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    // Forwards with RGB enabled through the longer overload's slot, so overriding that one form
    // covers both.
    Graphic_Virtual_CrossFadeColor(self, targetColor, duration, ignoreTimeScale, useAlpha, true);
}

void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    // With neither colour nor alpha selected there is nothing to fade, and a tween already running
    // is left to carry on.
    if (!IsAlive(renderer) || (!useRGB && !useAlpha))
        return;
    const Color current = CanvasRenderer_getColor(renderer);
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
    {
        // All four channels are already at the target. A running tween would still move the colour
        // away from it, so it has to be stopped.
        CoroutineTween::TweenRunner_StopTween(self->m_ColorTweenRunner);
        return;
    }
    // The case with both flags false has already returned, so the last branch means alpha only.
    const CoroutineTween::ColorTweenMode mode = useRGB && useAlpha ? CoroutineTween::ColorTweenMode::All
                                                : useRGB           ? CoroutineTween::ColorTweenMode::RGB
                                                                   : CoroutineTween::ColorTweenMode::Alpha;
    CoroutineTween::ColorTween tween{};
    tween.m_Duration = duration;
    // The fade starts from the renderer's present colour, not from m_Color. A fade begun halfway
    // through another therefore continues from what is on screen.
    tween.m_StartColor = CanvasRenderer_getColor(renderer);
    tween.m_TargetColor = targetColor;
    tween.m_TweenMode = mode;
    tween.m_IgnoreTimeScale = ignoreTimeScale;
    // The callback is bound straight to the renderer's SetColor, so the tween changes the
    // renderer's colour while m_Color and the vertex colours stay as they were. No rebuild is
    // queued during a fade.
    kavrin::Method* setColor = GRAPHIC_MEMBER(ZolvaEngine_CanvasRenderer, "SetColor", "color");
    auto* onChange = reinterpret_cast<Events::EventCallback1<Color>*>(
        kavrin_delegate_new(Events::EventCallbackClass<Color>(), reinterpret_cast<kavrin::Object*>(renderer), setColor));
    CoroutineTween::ColorTween_AddOnChangedCallback(&tween, onChange);
    CoroutineTween::TweenRunner_StartTween(self->m_ColorTweenRunner, tween);
}

// The black channels are only placeholders: Graphic_CrossFadeAlpha passes false for RGB, which
// selects the alpha-only mode.
Color Graphic_CreateColorFromAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }

void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
{
    Graphic_Virtual_CrossFadeColor(self, Graphic_CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
}

// ---- engine messages ----

void Graphic_ctor(Graphic* self)
{
    self->m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->m_RaycastTarget = true;
    // A runner that is already there is kept, so running the constructor again does not replace
    // it. It is still initialised with this behaviour below.
    if (self->m_ColorTweenRunner == nullptr)
        self->m_ColorTweenRunner =
            reinterpret_cast<CoroutineTween::ColorTweenRunner*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_TweenRunner_ColorTween));
    CoroutineTween::TweenRunner_Init(self->m_ColorTweenRunner, AsBehaviour(self));
    // Derived classes that build through the vertex helper alone are expected to turn this off
    // through the setter.
    self->m_UseLegacyMeshGeneration = true;
}

void Graphic_CacheCanvas(Graphic* self)
{
    GraphicBorrowedComponents canvases;
    // Nearest first, inactive objects skipped.
    GameObject_GetComponentsInParentOfIntoList(GraphicGameObject(self), ZolvaEngine_Canvas, false, reinterpret_cast<kavrin::Object*>(canvases.list));
    const int32_t count = kavrin::list_detail::GetCount(canvases.list);
    // No canvas among the object and its parents clears the cache. This differs from finding only
    // disabled ones, where the loop below ends without touching the field.
    if (count == 0)
    {
        self->m_Canvas = nullptr;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        auto* candidate = reinterpret_cast<Behaviour*>(kavrin::list_detail::GetItem(canvases.list, i));
        // The first enabled canvas wins. If the nearest is disabled and the next one up is
        // enabled, the second is cached.
        if (Behaviour_get_isActiveAndEnabled(candidate))
        {
            self->m_Canvas = reinterpret_cast<Canvas*>(candidate);
            return;
        }
    }
    // None active and enabled: the previous canvas stays.
}

void Graphic_OnEnable(Graphic* self)
{
    // The canvas has to be resolved before registering, because the registry entry is made under
    // that canvas.
    Graphic_CacheCanvas(self);
    GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    GraphicStatics* statics = Statics();
    // Fetched before the marking below, so the texture is there by the time a rebuild asks for the
    // main texture.
    if (!IsAlive(statics->s_WhiteTexture))
        statics->s_WhiteTexture = GraphicCallStatic<Texture2D*>(GRAPHIC_MEMBER(ZolvaEngine_Texture2D, "get_whiteTexture"));
    // Comes last because marks made while inactive were dropped: this queues the first full
    // rebuild after every enable.
    Graphic_Virtual_SetAllDirty(self);
}

void Graphic_OnDisable(Graphic* self)
{
    // A cached canvas destroyed meanwhile is left too: the canvas getter would look up another one
    // and the destroyed canvas's entry would outlive it.
    if (self->m_Canvas != nullptr && !IsAlive(self->m_Canvas))
        GraphicRegistry_UnregisterGraphicForCanvas(self->m_Canvas, self);
    // In the usual case the cached canvas is alive and this is the only removal. It must name the
    // canvas used at registration, or the entry would remain.
    GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    // Takes the graphic out of the pending queue, so it is not rebuilt while disabled.
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(&self->base.base.base.base.base.header);
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    // The renderer may already be gone when the whole object is being torn down, so it is tested
    // before clearing.
    if (IsAlive(renderer))
        CanvasRenderer_clear(renderer);
    // Calls the helper directly, because Graphic_SetLayoutDirty does nothing for an inactive
    // graphic and would also run the callback. The surrounding layout has to close the gap that
    // this element leaves.
    GraphicMarkLayoutForRebuild(Graphic_get_rectTransform(self));
}

void Graphic_OnRectTransformDimensionsChange(Graphic* self)
{
    if (!GameObject_get_activeInHierarchy(GraphicGameObject(self)))
        return;
    Graphic_Virtual_SetVerticesDirty(self);
    // A size change during a layout rebuild comes from the layout itself, and marking it again
    // would ask for another pass over the same result. The vertices are marked either way, because
    // the quad follows the rect.
    if (!CanvasUpdateRegistry_IsRebuildingLayout())
        Graphic_Virtual_SetLayoutDirty(self);
}

void Graphic_OnBeforeTransformParentChanged(Graphic* self)
{
    // Must happen before the move, while the canvas getter and the parent chain still describe the
    // old place; afterwards the old canvas could not be reached from here.
    GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    GraphicMarkLayoutForRebuild(Graphic_get_rectTransform(self));
}

void Graphic_OnTransformParentChanged(Graphic* self)
{
    // Cleared even for an inactive graphic, so that a later use looks the canvas up under the new
    // parent.
    self->m_Canvas = nullptr;
    if (!Graphic_Virtual_IsActive(self))
        return;
    Graphic_CacheCanvas(self);
    GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    Graphic_Virtual_SetAllDirty(self);
}

// Animation can write the serialized fields directly, without going through the setters. Which
// field changed is not known here, so everything is marked.
void Graphic_OnDidApplyAnimationProperties(Graphic* self) { Graphic_Virtual_SetAllDirty(self); }

void Graphic_OnCanvasHierarchyChanged(Graphic* self)
{
    Canvas* old = self->m_Canvas;
    // Cleared first because Graphic_CacheCanvas leaves the field alone when it finds only disabled
    // canvases; otherwise the old canvas would pass for the new one.
    self->m_Canvas = nullptr;
    if (!Graphic_Virtual_IsActive(self))
        return;
    Graphic_CacheCanvas(self);
    // The nearest enabled canvas is the same, so the existing registration still holds.
    if (Object_op_Equality(AsEngineObject(old), AsEngineObject(self->m_Canvas)))
        return;
    // Uses the saved pointer, since the field already refers to the new canvas.
    GraphicRegistry_UnregisterGraphicForCanvas(old, self);
    if (Graphic_Virtual_IsActive(self))
        GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
}

// ---- calls through the slots ----

Color Graphic_Virtual_get_color(Graphic* self) { return GraphicCall<Color>(GRAPHIC_SLOT("get_color"), self); }
void Graphic_Virtual_set_color(Graphic* self, Color value) { GraphicCall<void>(GRAPHIC_SLOT("set_color", "value"), self, value); }
bool Graphic_Virtual_get_raycastTarget(Graphic* self) { return GraphicCall<bool>(GRAPHIC_SLOT("get_raycastTarget"), self); }
void Graphic_Virtual_set_raycastTarget(Graphic* self, bool value) { GraphicCall<void>(GRAPHIC_SLOT("set_raycastTarget", "value"), self, value); }
void Graphic_Virtual_SetAllDirty(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("SetAllDirty"), self); }
void Graphic_Virtual_SetLayoutDirty(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("SetLayoutDirty"), self); }
void Graphic_Virtual_SetVerticesDirty(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("SetVerticesDirty"), self); }
void Graphic_Virtual_SetMaterialDirty(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("SetMaterialDirty"), self); }
Material* Graphic_Virtual_get_defaultMaterial(Graphic* self) { return GraphicCall<Material*>(GRAPHIC_SLOT("get_defaultMaterial"), self); }
Material* Graphic_Virtual_get_material(Graphic* self) { return GraphicCall<Material*>(GRAPHIC_SLOT("get_material"), self); }
void Graphic_Virtual_set_material(Graphic* self, Material* value) { GraphicCall<void>(GRAPHIC_SLOT("set_material", "value"), self, value); }
Material* Graphic_Virtual_get_materialForRendering(Graphic* self)
{
    return GraphicCall<Material*>(GRAPHIC_SLOT("get_materialForRendering"), self);
}
Texture* Graphic_Virtual_get_mainTexture(Graphic* self) { return GraphicCall<Texture*>(GRAPHIC_SLOT("get_mainTexture"), self); }
void Graphic_Virtual_OnCullingChanged(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("OnCullingChanged"), self); }
void Graphic_Virtual_Rebuild(Graphic* self, CanvasUpdate update) { GraphicCall<void>(GRAPHIC_SLOT("Rebuild", "update"), self, update); }
void Graphic_Virtual_UpdateMaterial(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("UpdateMaterial"), self); }
void Graphic_Virtual_UpdateGeometry(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("UpdateGeometry"), self); }
// Shares the script name OnPopulateMesh with the next wrapper. The parameter name, m here and vh
// there, decides which slot is called, so the two must not be confused in the registration.
void Graphic_Virtual_OnPopulateMeshLegacy(Graphic* self, Mesh* m) { GraphicCall<void>(GRAPHIC_SLOT("OnPopulateMesh", "m"), self, m); }
void Graphic_Virtual_OnPopulateMesh(Graphic* self, VertexHelper* vh) { GraphicCall<void>(GRAPHIC_SLOT("OnPopulateMesh", "vh"), self, vh); }
void Graphic_Virtual_SetNativeSize(Graphic* self) { GraphicCall<void>(GRAPHIC_SLOT("SetNativeSize"), self); }
bool Graphic_Virtual_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera)
{
    return GraphicCall<bool>(GRAPHIC_SLOT("Raycast", "sp", "eventCamera"), self, sp, eventCamera);
}
// The four names select the shorter overload; the wrapper after it names five.
void Graphic_Virtual_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    GraphicCall<void>(GRAPHIC_SLOT("CrossFadeColor", "targetColor", "duration", "ignoreTimeScale", "useAlpha"), self, targetColor, duration,
                      ignoreTimeScale, useAlpha);
}
void Graphic_Virtual_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    GraphicCall<void>(GRAPHIC_SLOT("CrossFadeColor", "targetColor", "duration", "ignoreTimeScale", "useAlpha", "useRGB"), self, targetColor,
                      duration, ignoreTimeScale, useAlpha, useRGB);
}
void Graphic_Virtual_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
{
    GraphicCall<void>(GRAPHIC_SLOT("CrossFadeAlpha", "alpha", "duration", "ignoreTimeScale"), self, alpha, duration, ignoreTimeScale);
}
bool Graphic_Virtual_IsActive(Graphic* self)
{
    // IsActive is looked up on UIBehaviour, which declares it, because Graphic registers no member
    // of that name. The call is still virtual on the graphic.
    return GraphicCall<bool>(GRAPHIC_MEMBER(ZolvaEngine_EventSystems_UIBehaviour, "IsActive"), self);
}

void Graphic_ResetStaticsForTests()
{
    // The helper is emptied but kept, because only the class constructor creates one. The other
    // references are just forgotten: the mesh and default material come back on next use, the
    // white texture when a graphic is next enabled.
    GraphicStatics* statics = Statics();
    VertexHelper_Clear(statics->s_VertexHelper);
    statics->s_DefaultUI = nullptr;
    statics->s_WhiteTexture = nullptr;
    statics->s_Mesh = nullptr;
}

// ---- the interfaces ----

Material* IMaterialModifier_GetModifiedMaterial(kavrin::Object* modifier, Material* baseMaterial)
{
    // Interface members are cached once per function. The record belongs to the interface, and the
    // virtual call finds the implementing method on each modifier.
    static kavrin::Method* method = GraphicInterfaceMember(ZolvaEngine_UI_IMaterialModifier, "GetModifiedMaterial", {"baseMaterial"});
    return GraphicCall<Material*>(method, modifier, baseMaterial);
}

void IMeshModifier_ModifyMeshLegacy(kavrin::Object* modifier, Mesh* mesh)
{
    // The interface has two ModifyMesh members with one parameter each, so the name mesh is what
    // separates this one from the verts form.
    static kavrin::Method* method = GraphicInterfaceMember(ZolvaEngine_UI_IMeshModifier, "ModifyMesh", {"mesh"});
    GraphicCall<void>(method, modifier, mesh);
}

void IMeshModifier_ModifyMesh(kavrin::Object* modifier, VertexHelper* verts)
{
    static kavrin::Method* method = GraphicInterfaceMember(ZolvaEngine_UI_IMeshModifier, "ModifyMesh", {"verts"});
    GraphicCall<void>(method, modifier, verts);
}

bool ICanvasRaycastFilter_IsRaycastLocationValid(kavrin::Object* filter, Vector2 sp, Camera* eventCamera)
{
    static kavrin::Method* method = GraphicInterfaceMember(ZolvaEngine_UI_ICanvasRaycastFilter, "IsRaycastLocationValid", {"sp", "eventCamera"});
    return GraphicCall<bool>(method, filter, sp, eventCamera);
}

namespace
{
// Overloads and interface members need distinct C++ names for their registration.
void Graphic_CrossFadeColor4(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    Graphic_CrossFadeColor(self, targetColor, duration, ignoreTimeScale, useAlpha);
}
void Graphic_CrossFadeColor5(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    Graphic_CrossFadeColor(self, targetColor, duration, ignoreTimeScale, useAlpha, useRGB);
}
Transform* Graphic_get_transformForElement(Graphic* self) { return Component_get_transform(AsComponent(self)); }
// Passes the embedded UIBehaviour part, so the answer is the one the behaviour itself gives.
bool Graphic_IsDestroyedForElement(Graphic* self) { return EventSystems::UIBehaviour_IsDestroyed(&self->base); }
}
}
}

using namespace ZolvaEngine::UI;

// The parameter names in these signatures are matched as text by GraphicFindMember. Renaming
// baseMaterial, mesh, verts, sp or eventCamera here without changing the lookups makes the call
// raise a missing method at run time; the compiler does not notice.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_IMaterialModifier, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.IMaterialModifier")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Material GetModifiedMaterial(ZolvaEngine.Material baseMaterial)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_IMeshModifier, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.IMeshModifier")
    KAVRIN_ABSTRACT("[System.Obsolete(\"Modify the vertex helper form instead.\", false)] public abstract void ModifyMesh(ZolvaEngine.Mesh mesh)")
    KAVRIN_ABSTRACT("public abstract void ModifyMesh(ZolvaEngine.UI.VertexHelper verts)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ICanvasRaycastFilter, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_ABSTRACT("public abstract bool IsRaycastLocationValid(ZolvaEngine.Vector2 sp, ZolvaEngine.Camera eventCamera)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Graphic, Graphic, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.DisallowMultipleComponent] [ZolvaEngine.RequireComponent(\"ZolvaEngine.RectTransform\")] "
                   "[ZolvaEngine.RequireComponent(\"ZolvaEngine.CanvasRenderer\")] "
                   "public abstract class ZolvaEngine.UI.Graphic : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(m_Material, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Mat\")] [ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Color, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_RaycastTarget, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_RectTransform, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_CanvasRenderer, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Canvas, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_VertsDirty, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_MaterialDirty, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_OnDirtyLayoutCallback, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_OnDirtyVertsCallback, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_OnDirtyMaterialCallback, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_ColorTweenRunner, "[System.NonSerialized] private readonly")
    KAVRIN_FIELD(m_UseLegacyMeshGeneration, "[System.NonSerialized] private")
    KAVRIN_STATICS(GraphicStatics)
    KAVRIN_STATIC_FIELD(s_DefaultUI, "protected static")
    KAVRIN_STATIC_FIELD(s_WhiteTexture, "protected static")
    KAVRIN_STATIC_FIELD(s_Mesh, "protected static")
    KAVRIN_STATIC_FIELD(s_VertexHelper, "private static readonly")
    KAVRIN_METHOD(Graphic_cctor, ".cctor()")
    KAVRIN_METHOD(Graphic_ctor, "protected .ctor()")
    // The virtual slots, in slot order.
    KAVRIN_METHOD(Graphic_get_color, "public virtual get_color()")
    KAVRIN_METHOD(Graphic_set_color, "public virtual set_color(value)")
    KAVRIN_METHOD(Graphic_get_raycastTarget, "public virtual get_raycastTarget()")
    KAVRIN_METHOD(Graphic_set_raycastTarget, "public virtual set_raycastTarget(value)")
    KAVRIN_METHOD(Graphic_SetAllDirty, "public virtual SetAllDirty()")
    KAVRIN_METHOD(Graphic_SetLayoutDirty, "public virtual SetLayoutDirty()")
    KAVRIN_METHOD(Graphic_SetVerticesDirty, "public virtual SetVerticesDirty()")
    KAVRIN_METHOD(Graphic_SetMaterialDirty, "public virtual SetMaterialDirty()")
    KAVRIN_METHOD(Graphic_get_defaultMaterial, "public virtual get_defaultMaterial()")
    KAVRIN_METHOD(Graphic_get_material, "public virtual get_material()")
    KAVRIN_METHOD(Graphic_set_material, "public virtual set_material(value)")
    KAVRIN_METHOD(Graphic_get_materialForRendering, "public virtual get_materialForRendering()")
    KAVRIN_METHOD(Graphic_get_mainTexture, "public virtual get_mainTexture()")
    KAVRIN_METHOD(Graphic_OnCullingChanged, "public virtual OnCullingChanged()")
    KAVRIN_METHOD(Graphic_Rebuild, "public virtual Rebuild(update)")
    KAVRIN_METHOD(Graphic_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(Graphic_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(Graphic_UpdateMaterial, "protected virtual UpdateMaterial()")
    KAVRIN_METHOD(Graphic_UpdateGeometry, "protected virtual UpdateGeometry()")
    KAVRIN_METHOD(Graphic_OnFillVBO, "[System.Obsolete(\"Use OnPopulateMesh instead.\", true)] protected virtual OnFillVBO(vbo)")
    KAVRIN_METHOD(Graphic_OnPopulateMeshLegacy, "[System.Obsolete(\"Use OnPopulateMesh(VertexHelper vh) instead.\", false)] protected virtual OnPopulateMesh(m)")
    KAVRIN_METHOD(Graphic_OnPopulateMesh, "protected virtual OnPopulateMesh(vh)")
    KAVRIN_METHOD(Graphic_SetNativeSize, "public virtual SetNativeSize()")
    KAVRIN_METHOD(Graphic_Raycast, "public virtual Raycast(sp, eventCamera)")
    KAVRIN_METHOD(Graphic_CrossFadeColor4, "public virtual CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha)")
    KAVRIN_METHOD(Graphic_CrossFadeColor5, "public virtual CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, useRGB)")
    KAVRIN_METHOD(Graphic_CrossFadeAlpha, "public virtual CrossFadeAlpha(alpha, duration, ignoreTimeScale)")
    // The behaviour's messages.
    KAVRIN_METHOD(Graphic_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Graphic_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Graphic_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(Graphic_OnBeforeTransformParentChanged, "protected override OnBeforeTransformParentChanged()")
    KAVRIN_METHOD(Graphic_OnTransformParentChanged, "protected override OnTransformParentChanged()")
    KAVRIN_METHOD(Graphic_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(Graphic_OnCanvasHierarchyChanged, "protected override OnCanvasHierarchyChanged()")
    // The rest.
    KAVRIN_METHOD(Graphic_get_useLegacyMeshGeneration, "protected get_useLegacyMeshGeneration()")
    KAVRIN_METHOD(Graphic_set_useLegacyMeshGeneration, "protected set_useLegacyMeshGeneration(value)")
    KAVRIN_METHOD(Graphic_get_defaultGraphicMaterial, "public static get_defaultGraphicMaterial()")
    KAVRIN_METHOD(Graphic_get_depth, "public get_depth()")
    KAVRIN_METHOD(Graphic_get_rectTransform, "public get_rectTransform()")
    KAVRIN_METHOD(Graphic_get_canvas, "public get_canvas()")
    KAVRIN_METHOD(Graphic_get_canvasRenderer, "public get_canvasRenderer()")
    KAVRIN_METHOD(Graphic_get_workerMesh, "protected static get_workerMesh()")
    KAVRIN_METHOD(Graphic_RegisterDirtyLayoutCallback, "public RegisterDirtyLayoutCallback(action)")
    KAVRIN_METHOD(Graphic_UnregisterDirtyLayoutCallback, "public UnregisterDirtyLayoutCallback(action)")
    KAVRIN_METHOD(Graphic_RegisterDirtyVerticesCallback, "public RegisterDirtyVerticesCallback(action)")
    KAVRIN_METHOD(Graphic_UnregisterDirtyVerticesCallback, "public UnregisterDirtyVerticesCallback(action)")
    KAVRIN_METHOD(Graphic_RegisterDirtyMaterialCallback, "public RegisterDirtyMaterialCallback(action)")
    KAVRIN_METHOD(Graphic_UnregisterDirtyMaterialCallback, "public UnregisterDirtyMaterialCallback(action)")
    KAVRIN_METHOD(Graphic_CacheCanvas, "private CacheCanvas()")
    KAVRIN_METHOD(Graphic_DoMeshGeneration, "private DoMeshGeneration()")
    KAVRIN_METHOD(Graphic_DoLegacyMeshGeneration, "private DoLegacyMeshGeneration()")
    KAVRIN_METHOD(Graphic_GetPixelAdjustedRect, "public GetPixelAdjustedRect()")
    KAVRIN_METHOD(Graphic_PixelAdjustPoint, "public PixelAdjustPoint(point)")
    KAVRIN_METHOD(Graphic_CreateColorFromAlpha, "private static CreateColorFromAlpha(alpha)")
    // The element interface's transform and destroyed test are the component's own.
    KAVRIN_METHOD(Graphic_get_transformForElement, "public new get_transform()")
    KAVRIN_METHOD(Graphic_IsDestroyedForElement, "public new IsDestroyed()")
KAVRIN_END_CLASS()
