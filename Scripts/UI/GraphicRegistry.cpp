// ZolvaEngine.UI.GraphicRegistry: for every canvas, the set of enabled graphics that belong to it,
// read by the graphic raycaster.

#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"

// A lazily created singleton holds a dictionary from canvas to an indexed set, and the public
// functions work through it. Registering creates a canvas's set on first use, unregistering drops
// the entry once its set is empty, and a lookup that finds no entry falls back on one shared empty
// set. The class statics keep both the singleton and that empty set.
KAVRIN_DECLARE_CLASS(Dictionary_UICanvas_Graphics);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
struct GraphicRegistryStatics
{
    GraphicRegistry* s_Instance;
    IndexedSet* s_EmptyList;
};

GraphicRegistryStatics* RegistryOfGraphicsStatics()
{
    return kavrin::ClassStatics<GraphicRegistryStatics>(ZolvaEngine_UI_GraphicRegistry);
}

// Made with the class statics, so a lookup can return it without allocating.
void GraphicRegistry_cctor() { RegistryOfGraphicsStatics()->s_EmptyList = IndexedSet_New(); }

void GraphicRegistry_ctor(GraphicRegistry* self)
{
    self->m_Graphics = reinterpret_cast<GraphicsByCanvas*>(kavrin_object_new(Dictionary_UICanvas_Graphics));
}

// Keys and items pass as plain objects because the dictionary instance is declared over
// kavrin::Object*; the casts change only the pointer type.
kavrin::Object* CanvasKey(Canvas* c) { return reinterpret_cast<kavrin::Object*>(c); }
kavrin::Object* GraphicItem(Graphic* g) { return reinterpret_cast<kavrin::Object*>(g); }
}

GraphicRegistry* GraphicRegistry_get_instance()
{
    GraphicRegistryStatics* statics = RegistryOfGraphicsStatics();
    if (statics->s_Instance == nullptr)
    {
        auto* registry = reinterpret_cast<GraphicRegistry*>(kavrin_object_new(ZolvaEngine_UI_GraphicRegistry));
        GraphicRegistry_ctor(registry);
        // Stored after the constructor has created m_Graphics, so the static does not refer to an
        // instance without its dictionary.
        statics->s_Instance = registry;
    }
    return statics->s_Instance;
}

void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    // Goes through the engine's equality, whereas unregistering tests the bare pointer.
    if (Object_op_Equality(reinterpret_cast<Object*>(c), nullptr))
        return;
    GraphicsByCanvas* graphics = GraphicRegistry_get_instance()->m_Graphics;
    IndexedSet* set = nullptr;
    if (kavrin::dictionary_detail::TryGetValue(graphics, CanvasKey(c), set))
    {
        // Registering the same graphic twice leaves a single entry.
        IndexedSet_AddUnique(set, GraphicItem(graphic));
        return;
    }
    set = IndexedSet_New();
    // A plain add is enough here, since the set was created one line earlier and cannot hold the
    // graphic yet.
    IndexedSet_Add(set, GraphicItem(graphic));
    kavrin::dictionary_detail::Add(graphics, CanvasKey(c), set);
}

void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    // A destroyed canvas is still looked up by its reference: its graphics leave it as they are
    // disabled, so its entry goes with the last one instead of outliving the canvas.
    if (c == nullptr)
        return;
    GraphicsByCanvas* graphics = GraphicRegistry_get_instance()->m_Graphics;
    IndexedSet* set = nullptr;
    if (!kavrin::dictionary_detail::TryGetValue(graphics, CanvasKey(c), set))
        return;
    IndexedSet_Remove(set, GraphicItem(graphic));
    // After the entry is dropped, the next registration builds a new set, so a set obtained
    // earlier from GetGraphicsForCanvas is then no longer the registered one.
    if (IndexedSet_get_Count(set) == 0)
        kavrin::dictionary_detail::Remove(graphics, CanvasKey(c));
}

// Returns the live set, not a copy. The fallback is shared by all canvases without an entry, so
// callers must treat it as read-only: an item added to it would show up for each of them.
IndexedSet* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas)
{
    IndexedSet* set = nullptr;
    if (kavrin::dictionary_detail::TryGetValue(GraphicRegistry_get_instance()->m_Graphics, CanvasKey(canvas), set))
        return set;
    return RegistryOfGraphicsStatics()->s_EmptyList;
}

// Keeps the singleton and the empty set as objects and clears their contents.
void GraphicRegistry_ResetForTests()
{
    kavrin::dictionary_detail::Clear(GraphicRegistry_get_instance()->m_Graphics);
    IndexedSet_Clear(RegistryOfGraphicsStatics()->s_EmptyList);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GraphicRegistry, GraphicRegistry, ZolvaEngine::kUIAssembly, "public class ZolvaEngine.UI.GraphicRegistry")
    KAVRIN_FIELD(m_Graphics, "private readonly")
    KAVRIN_STATICS(GraphicRegistryStatics)
    KAVRIN_STATIC_FIELD(s_Instance, "private static")
    KAVRIN_STATIC_FIELD(s_EmptyList, "private static readonly")
    KAVRIN_METHOD(GraphicRegistry_cctor, ".cctor()")
    KAVRIN_METHOD(GraphicRegistry_ctor, "protected .ctor()")
    KAVRIN_METHOD(GraphicRegistry_get_instance, "public static get_instance()")
    KAVRIN_METHOD(GraphicRegistry_RegisterGraphicForCanvas, "public static RegisterGraphicForCanvas(c, graphic)")
    KAVRIN_METHOD(GraphicRegistry_UnregisterGraphicForCanvas, "public static UnregisterGraphicForCanvas(c, graphic)")
    KAVRIN_METHOD(GraphicRegistry_GetGraphicsForCanvas, "public static GetGraphicsForCanvas(canvas)")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_UICanvas_Graphics, kavrin::Object*, IndexedSet*, "ZolvaEngine.Canvas",
                           "ZolvaEngine.UI.Collections.IndexedSet`1<object>", ZolvaEngine::kUIAssembly)
