// App.ModelRegistry: the part tables and lookups, the configuration readers, loading and
// unloading of the main model, one model scene and one prefab, and the set-up pass.

#include "Scripts/App/Viewer/ModelRegistry.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Boot/StartScreen.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/MeshSubsetCombineUtility.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Texture.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Keeps the lookup tables for a main model and for one additional model or prefab laid over it.
// Awake creates the tables, InitialLoad fills the base layer, and LoadModel or LoadPrefab pushes a
// layer that the matching unload pops again. The set-up pass walks an object tree, registers named
// parts and prepares their pick and fade materials; the configuration readers supply entries,
// groups and pairs. Objects must be in the scene before the configuration that names them is
// applied. The tables, the colour picker and the ready flag are shared by these steps.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Shader);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Resources);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ResourceRequest);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Application);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_StaticBatchingUtility);
KAVRIN_DECLARE_CLASS(App_LayeredList_GameObjectGroup);
KAVRIN_DECLARE_CLASS(App_LayeredList_Renderer);
KAVRIN_DECLARE_CLASS(List_AppGameObjectGroup);
KAVRIN_DECLARE_CLASS(List_AppRenderer);
KAVRIN_DECLARE_CLASS(List_AppStringList);
KAVRIN_DECLARE_CLASS(List_AppString);
KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_String);

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Material;
using ZolvaEngine::Renderer;
using ZolvaEngine::Transform;

// ---- texts and logging --------------------------------------------------------------------------

std::u16string RegistryChars(kavrin::String* text)
{
    if (text == nullptr)
        return std::u16string();
    return std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

kavrin::String* RegistryString(const std::u16string& text) { return kavrin_string_new_utf16(text.data(), text.size()); }
kavrin::String* RegistryString(const char* text) { return kavrin_string_new(text); }
// Widens each byte as it is, which is correct for ASCII constants; other encodings are not
// decoded.
std::u16string RegistryWide(const char* text)
{
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<char16_t>(*c));
    return wide;
}
std::string RegistryUtf8(kavrin::String* text) { return text == nullptr ? std::string() : ZolvaEngine::ScriptText(text); }

void RegistryLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }
void RegistryError(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, line.c_str(), nullptr); }

// A null text equals nothing, not even an empty constant, so a missing attribute or name does not
// match by accident.
bool RegistrySame(kavrin::String* text, const char* ascii) { return text != nullptr && RegistryChars(text) == RegistryWide(ascii); }

// Asks the engine's own comparison instead of testing the pointer, because a reference can still
// be set after its engine object has been destroyed. Use it for references that are held across
// frames or returned by lookups.
bool RegistryAlive(ZolvaEngine::Object* object) { return ZolvaEngine::Object_op_Inequality(object, nullptr); }
// Null-tolerant conversion to the base object: taking the address of a member through a null
// pointer is avoided, so the result can go straight to RegistryAlive.
ZolvaEngine::Object* RegistryObj(GameObject* object) { return object == nullptr ? nullptr : &object->base; }
ZolvaEngine::Object* RegistryObj(Transform* transform) { return transform == nullptr ? nullptr : &transform->base.base; }

kavrin::String* RegistryNameOf(GameObject* object) { return ZolvaEngine::Object_get_name(&object->base); }
kavrin::String* RegistryNameOf(Transform* transform)
{
    return ZolvaEngine::Object_get_name(&ZolvaEngine::Component_get_gameObject(&transform->base)->base);
}

// ---- calls by name --------------------------------------------------------------------------------

kavrin::Method* RegistryMember(kavrin::Class* klass, const char* name, int params)
{
    // A null class gives a null method, so the result of a failed class lookup can be passed on
    // without a test in between.
    return klass == nullptr ? nullptr : kavrin_class_get_method_from_name(klass, name, params);
}

// Calls `method` with argument slots: a value's address, a reference itself, and for an out
// argument the caller's variable.
template <class R>
R RegistryInvoke(kavrin::Method* method, void* self, void** slots)
{
    // A null method and a method without a callable body both end in the missing-method error, so
    // the call below runs with a valid function. Callers that treat a member as optional must test
    // for null before they come here.
    kavrin::CallFn call = method ? kavrin_method_get_call(method) : nullptr;
    if (call == nullptr)
        kavrin_raise_missing_method(method ? kavrin_method_get_name(method) : "(missing method)");
    const kavrin::ScriptFrame frame(method, false);
    // A void method gets no result address; for other types the result is zero-initialised before
    // the call writes to it.
    if constexpr (std::is_void_v<R>)
        call(self, slots, nullptr);
    else
    {
        R result{};
        call(self, slots, &result);
        return result;
    }
}

// Calls an instance method found by name and number of arguments. The lookup uses the given class,
// then the virtual lookup replaces the method with the one that self's actual class provides.
// Overloads with the same number of parameters cannot be told apart here; RegistryOverload serves
// those.
template <class R, class... A>
R RegistryCall(kavrin::Class* klass, const char* name, void* self, A... args)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    kavrin::Method* method = RegistryMember(klass, name, static_cast<int>(sizeof...(A)));
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    method = kavrin_object_get_virtual_method(static_cast<kavrin::Object*>(self), method);
    // The extra null slot also keeps the array from having zero length when there are no
    // arguments.
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    return RegistryInvoke<R>(method, self, slots);
}

// The static counterpart of RegistryCall: no object, hence no null test and no virtual lookup.
template <class R, class... A>
R RegistryCallStatic(kavrin::Class* klass, const char* name, A... args)
{
    kavrin::Method* method = RegistryMember(klass, name, static_cast<int>(sizeof...(A)));
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    return RegistryInvoke<R>(method, nullptr, slots);
}

kavrin::Class* RegistryClassOf(kavrin::Object* object) { return kavrin_object_get_class(object); }

// The colour picker's member `name` with `params` parameters, or null without one.
kavrin::Method* RegistryPickerMember(ModelRegistry* self, const char* name, int params)
{
    // Having no picker is a normal state, since the class may be absent from the build. The
    // helpers built on this one therefore fall back or do nothing instead of raising.
    if (self->colorPicker == nullptr)
        return nullptr;
    return RegistryMember(RegistryClassOf(self->colorPicker), name, params);
}

// Tries the first name and then the alias, so pickers that use either set of member names work.
kavrin::Method* RegistryPickerMemberEither(ModelRegistry* self, const char* name, const char* alias, int params)
{
    kavrin::Method* method = RegistryPickerMember(self, name, params);
    return method != nullptr ? method : RegistryPickerMember(self, alias, params);
}

// ---- engine members reached by name ---------------------------------------------------------------

Renderer* RegistryRendererOf(GameObject* object)
{
    // Gives null both for a dead object and for an object without a renderer, so one null test at
    // the caller covers both.
    if (!RegistryAlive(RegistryObj(object)))
        return nullptr;
    auto* renderer = reinterpret_cast<Renderer*>(ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_Renderer));
    return RegistryAlive(reinterpret_cast<ZolvaEngine::Object*>(renderer)) ? renderer : nullptr;
}

Material* RegistrySharedMaterial(Renderer* renderer) { return RegistryCall<Material*>(ZolvaEngine_Renderer, "get_sharedMaterial", renderer); }
// Reading the renderer's own material, unlike the shared one, leaves the renderer with a separate
// instance. SetupRenderer relies on that for the pick copy and puts the shared material back at
// the end.
Material* RegistryOwnMaterial(Renderer* renderer) { return RegistryCall<Material*>(ZolvaEngine_Renderer, "get_material", renderer); }
void RegistrySetMaterial(Renderer* renderer, Material* material) { RegistryCall<void>(ZolvaEngine_Renderer, "set_material", renderer, material); }
ZolvaEngine::Shader* RegistryShaderOf(Material* material) { return RegistryCall<ZolvaEngine::Shader*>(ZolvaEngine_Material, "get_shader", material); }
void RegistrySetShader(Material* material, ZolvaEngine::Shader* shader) { RegistryCall<void>(ZolvaEngine_Material, "set_shader", material, shader); }
// The one-parameter overload of `name` whose parameter is called `param`.
kavrin::Method* RegistryOverload(kavrin::Class* klass, const char* name, const char* param)
{
    // Walks the methods of the class and compares the parameter's name, because name and parameter
    // count alone do not single out the overload that is wanted.
    void* iterator = nullptr;
    for (kavrin::Method* m = kavrin_class_get_methods(klass, &iterator); m != nullptr; m = kavrin_class_get_methods(klass, &iterator))
        if (std::string(kavrin_method_get_name(m)) == name && kavrin_method_get_param_count(m) == 1 &&
            std::string(kavrin_method_get_param_name(m, 0)) == param)
            return m;
    kavrin_raise_missing_method(name);
    return nullptr;
}
bool RegistryHasProperty(Material* material, const char* name)
{
    static kavrin::Method* byName = RegistryOverload(ZolvaEngine_Material, "HasProperty", "name");
    kavrin::String* text = RegistryString(name);
    void* slots[2] = {text, nullptr};
    return RegistryInvoke<bool>(byName, material, slots);
}
Material* RegistryCopyMaterial(Material* source)
{
    // The new object is still unconstructed; the constructor overload that takes a source material
    // fills it, so it must run before the material is used.
    auto* made = reinterpret_cast<Material*>(kavrin_object_new(ZolvaEngine_Material));
    static kavrin::Method* ctor = RegistryOverload(ZolvaEngine_Material, ".ctor", "source");
    void* slots[2] = {source, nullptr};
    RegistryInvoke<void>(ctor, made, slots);
    return made;
}
// The pick and fade copies a part's handle holds are referenced from script fields alone, which the
// unused-asset scan does not follow: a list that unloads unused assets (the topic list does on every
// show) would destroy them, and the pick's second render would then read black under every part.
// They are kept out of that scan and destroyed with their model's tables instead.
constexpr int32_t kRegistryKeepAcrossUnload = 32;
void RegistryKeepMaterial(Material* material)
{
    if (material != nullptr)
        ZolvaEngine::Object_set_hideFlags(&material->base, static_cast<ZolvaEngine::HideFlags>(kRegistryKeepAcrossUnload));
}
// Tolerates null and a material that is already destroyed, so ResetTables can call it for handles
// that never received copies.
void RegistryDestroyMaterial(Material* material)
{
    if (material != nullptr && ZolvaEngine::Object_op_Implicit(&material->base))
        ZolvaEngine::Object_Destroy(&material->base);
}
void RegistrySetLayer(GameObject* object, int32_t layer) { RegistryCall<void>(ZolvaEngine_GameObject, "set_layer", object, layer); }
void RegistrySetTag(GameObject* object, const char* tag) { ZolvaEngine::GameObject_set_tag(object, RegistryString(tag)); }

// A null name finds nothing and does not reach the engine, which lets callers pass an optional
// attribute such as a missing root name.
GameObject* RegistryFind(kavrin::String* name) { return name == nullptr ? nullptr : ZolvaEngine::GameObject_Find(name); }
GameObject* RegistryFind(const char* name) { return RegistryFind(RegistryString(name)); }

void RegistryUnloadUnusedAssets() { RegistryCallStatic<ZolvaEngine::AsyncOperation*>(ZolvaEngine_Resources, "UnloadUnusedAssets"); }
void RegistrySetHighLoadingPriority()
{
    const int32_t high = 4;
    RegistryCallStatic<void>(ZolvaEngine_Application, "set_backgroundLoadingPriority", high);
}

// The engine's collection pass at the end of the start-up configuration.
void RegistryCollectGarbage()
{
    // The collector is reached by name; where it has no such method the pass is left out without
    // an error.
    kavrin::Class* gc = kavrin_class_from_name(kavrin_get_corlib(), "System", "GC");
    kavrin::Method* collect = RegistryMember(gc, "Collect", 0);
    if (collect != nullptr)
        RegistryInvoke<void>(collect, nullptr, nullptr);
}

// ---- lists ---------------------------------------------------------------------------------------

using StringList = kavrin::List<kavrin::String*>;
using GameObjectList = kavrin::List<GameObject*>;

StringList* RegistryNewStringList() { return reinterpret_cast<StringList*>(kavrin_object_new(List_AppString)); }

// The layered list needs its constructor after creation; it builds the list of the base layer from
// the element list class given here.
LayeredRendererList* RegistryNewRendererList()
{
    auto* made = reinterpret_cast<LayeredRendererList*>(kavrin_object_new(App_LayeredList_Renderer));
    LayeredCollection_ctor(made, List_AppRenderer);
    return made;
}

template <class T>
int32_t RegistryCount(kavrin::List<T>* list)
{
    return kavrin::list_detail::GetCount(list);
}
template <class T>
T RegistryItem(kavrin::List<T>* list, int32_t i)
{
    return kavrin::list_detail::GetItem(list, i);
}

// ---- statics ---------------------------------------------------------------------------------------

struct RegistryStatics
{
    ModelRegistry* instance;
};
RegistryStatics s_Registry = {};

// Adds the renderers to the open layer, so for a loaded model or prefab the new layer must have
// been pushed before this runs.
void RegistryAddRenderersUnder(ModelRegistry* self, GameObject* root)
{
    kavrin::Array* renderers = ZolvaEngine::GameObject_GetComponentsInChildrenOf(root, ZolvaEngine_Renderer, false);
    if (renderers == nullptr)
        return;
    auto* typed = reinterpret_cast<kavrin::ArrayOf<Renderer*>*>(renderers);
    for (uint32_t i = 0; i < typed->length; ++i)
        LayeredList_Add(self->rendererList, (*typed)[i]);
}

// Each parent name gives one group made of that object's children, and each listed group gives one
// made of the named objects. The names are looked up in the live scene and the groups land in the
// open layer, so the objects must be loaded and the layer pushed first.
void RegistryApplyGrouping(ModelRegistry* self, GroupingEntry* entry)
{
    for (int32_t i = 0; i < RegistryCount(entry->parentNames); ++i)
        ModelLoader_LoadNamedRoot(self->groupList, RegistryItem(entry->parentNames, i));
    for (int32_t i = 0; i < RegistryCount(entry->groups); ++i)
        ModelLoader_LoadParts(self->groupList, RegistryItem(entry->groups, i));
}

// Entries are created without running a constructor, so both lists must be made here before a
// reader appends to them.
void RegistryGroupingInit(GroupingEntry* entry)
{
    entry->parentNames = RegistryNewStringList();
    entry->groups = reinterpret_cast<kavrin::List<StringList*>*>(kavrin_object_new(List_AppStringList));
}

ModelEntry* RegistryNewModelEntry()
{
    auto* entry = reinterpret_cast<ModelEntry*>(kavrin_object_new(App_ModelEntry));
    RegistryGroupingInit(&entry->base);
    entry->rootName = nullptr;
    return entry;
}

PrefabEntry* RegistryNewPrefabEntry()
{
    auto* entry = reinterpret_cast<PrefabEntry*>(kavrin_object_new(App_PrefabEntry));
    RegistryGroupingInit(&entry->base);
    // Axes that the document leaves out keep the factor 1, so a prefab without scale attributes
    // keeps unit scale.
    entry->scaleX = entry->scaleY = entry->scaleZ = 1.0f;
    return entry;
}

// A null key is answered with false and leaves the value untouched; callers start with a null
// value and can test it afterwards.
bool RegistryTryGet(ObjectTable* table, kavrin::String* key, kavrin::Object*& value)
{
    return key != nullptr && kavrin::dictionary_detail::TryGetValue(table, &key->header, value);
}

// ---- configuration readers -----------------------------------------------------------------------

// The reading state of one configuration document.
struct RegistryReadState
{
    // The model or prefab entry that later child elements belong to; null until the first valid
    // one, and what comes before it is dropped. The table owns the entry.
    GroupingEntry* current = nullptr;
    // Collects the items of the group being read. It is replaced by a new list at each closing
    // group element.
    StringList* pendingGroup = nullptr;
    // Holds the first element of each pair until its partner turns up; the two need not be
    // adjacent in the document.
    std::vector<std::pair<std::u16string, kavrin::String*>> pairTexts;    // first text per pair key
    std::string fault;                                                     // set: the read stops
};

// The text of the element the reader is on: the next node's value; false when the reader ends.
bool RegistryElementText(bcl::XmlReader* reader, kavrin::String*& text)
{
    if (!bcl::XmlReader_Read(reader))
        return false;
    text = bcl::XmlReader_get_Value(reader);
    return true;
}

kavrin::String* RegistryAttribute(bcl::XmlReader* reader, const char* name) { return bcl::XmlReader_GetAttribute(reader, RegistryString(name)); }

// Reading the text moves the reader on to the next node, so attributes of the element have to be
// fetched before this is called. Items go to the pending group, parent names to the current entry.
void RegistryAppendText(RegistryReadState& state, bcl::XmlReader* reader, bool toGroup)
{
    kavrin::String* text = nullptr;
    if (!RegistryElementText(reader, text))
        return;
    if (toGroup)
        kavrin::list_detail::Add(state.pendingGroup, text);
    else if (state.current != nullptr)
        kavrin::list_detail::Add(state.current->parentNames, text);
}

// Runs at each closing element and acts on groups alone. The finished list now belongs to the
// entry, so a fresh one must replace it; otherwise the next group's items would be added to the
// previous group as well.
void RegistryEndGroup(RegistryReadState& state, bcl::XmlReader* reader)
{
    if (!RegistrySame(bcl::XmlReader_get_Name(reader), "group"))
        return;
    if (state.current != nullptr)
        kavrin::list_detail::Add(state.current->groups, state.pendingGroup);
    state.pendingGroup = RegistryNewStringList();
}

void RegistryAddPair(ModelRegistry* self, RegistryReadState& state, kavrin::String* key, kavrin::String* first, kavrin::String* second)
{
    struct Side
    {
        kavrin::String* key;
        kavrin::String* object;
    };
    // Each element's stripped name leads to the object of the other element. For a pair of A and B
    // the map gets A's key with object B and B's key with object A.
    const Side sides[2] = {{NameUtil_StripQualifier(first), second}, {NameUtil_StripQualifier(second), first}};
    for (const Side& side : sides)
    {
        // A taken key ends the whole read through the fault text. The sides are handled in order,
        // so the first may already be in the map when the second one fails.
        if (kavrin::dictionary_detail::ContainsKey(self->pairMap, &side.key->header))
        {
            state.fault = "the pair key '" + RegistryUtf8(side.key) + "' of the pair '" + RegistryUtf8(key) +
                          "' is taken already (a pair has two elements)";
            return;
        }
        // The object is searched by its full name while the key is the stripped one. The search
        // needs the scene in place, which is why InitialLoad waits for the main scene before it
        // reads the configuration.
        GameObject* object = RegistryFind(side.object);
        if (!RegistryAlive(RegistryObj(object)))
        {
            // A pair whose stand-in is not in the scene is left out: selecting through it would
            // have no object to show.
            RegistryError("ModelRegistry: the pair '" + RegistryUtf8(key) + "' names '" + RegistryUtf8(side.object) +
                          "', which is not in the scene; that side is left out");
            continue;
        }
        kavrin::dictionary_detail::Add(self->pairMap, &side.key->header, &object->base.header);
    }
}

// The first element with a pair name is stored and the second completes the pair. The stored text
// stays, so a third element C after A and B is paired with A again, and A's key, if it was
// entered, is then reported as taken. An element without a name or a following node is ignored.
void RegistryOnPairElement(ModelRegistry* self, RegistryReadState& state, bcl::XmlReader* reader)
{
    kavrin::String* key = RegistryAttribute(reader, "name");
    kavrin::String* text = nullptr;
    if (key == nullptr || !RegistryElementText(reader, text))
        return;
    const std::u16string keyChars = RegistryChars(key);
    for (const auto& stored : state.pairTexts)
        if (stored.first == keyChars)
        {
            RegistryAddPair(self, state, key, stored.second, text);
            return;
        }
    state.pairTexts.emplace_back(keyChars, text);
}

// Adds `entry` under `name` to `table`; a repeated name is the document's fault.
bool RegistryAddEntry(ObjectTable* table, RegistryReadState& state, kavrin::String* name, kavrin::Object* entry, const char* kind)
{
    // Tested before adding, so that a repeated name becomes a fault with a clear text and the
    // first entry stays in the table.
    if (kavrin::dictionary_detail::ContainsKey(table, &name->header))
    {
        state.fault = std::string("the ") + kind + " '" + RegistryUtf8(name) + "' is listed twice";
        return false;
    }
    kavrin::dictionary_detail::Add(table, &name->header, entry);
    return true;
}

// The empty name is allowed because it stands for the base model and, in load requests, for having
// nothing loaded.
bool RegistryIsContentNameOrEmpty(kavrin::String* name)
{
    const std::u16string chars = RegistryChars(name);
    return chars.empty() || ModelRegistry_IsContentName(chars);
}

// Walks one document; the first fault stops the walk and is logged with `what`.
bool RegistryWalk(kavrin::String* text, const char* what, RegistryReadState& state,
                  const std::function<void(bcl::XmlReader*)>& onElement)
{
    // A private type thrown to leave the nested reader callbacks at the first fault. It carries
    // nothing, since the reason is already in state.fault, and it is caught in this function.
    struct RegistryStop
    {
    };
    try
    {
        ResourceUtil_ReadXml(text, [&](bcl::XmlReader* reader) {
            ResourceUtil_WalkElements(
                reader,
                [&](bcl::XmlReader* r) {
                    // The fault is tested after each element, so a handler reports a problem by
                    // setting the text and returning. What earlier elements added to the tables
                    // remains there.
                    onElement(r);
                    if (!state.fault.empty())
                        throw RegistryStop{};
                },
                [&](bcl::XmlReader* r) { RegistryEndGroup(state, r); });
        });
    }
    catch (const RegistryStop&)
    {
    }
    catch (const kavrin::ManagedException& raised)
    {
        // A reader exception is turned into an ordinary fault, so malformed documents and rejected
        // contents are reported along the same path. The exception's own message is appended when
        // there is one.
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        state.fault = "the document is malformed" + (exception ? ": " + RegistryUtf8(exception->_message) : std::string());
    }
    if (state.fault.empty())
        return true;
    RegistryError(std::string("ModelRegistry: ") + what + ": " + state.fault + "; the read stops there");
    return false;
}

kavrin::String* RegistryResourceText(const char* path)
{
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(RegistryString(path), ZolvaEngine_TextAsset);
    if (!RegistryAlive(asset))
        return nullptr;
    return RegistryCall<kavrin::String*>(ZolvaEngine_TextAsset, "get_text", asset);
}

// Separates a missing resource, which is logged here, from a document with a fault, which the
// reader has logged itself; both come back as false.
bool RegistryReadResource(const char* path, const std::function<bool(kavrin::String*)>& read)
{
    kavrin::String* text = RegistryResourceText(path);
    if (text == nullptr)
    {
        RegistryError(std::string("ModelRegistry: the resource '") + path + "' is missing");
        return false;
    }
    return read(text);
}

// ---- the set-up pass -----------------------------------------------------------------------------

int32_t RegistryLayerNamed(const char* name)
{
    const int32_t layer = ZolvaEngine::LayerMask_NameToLayer(RegistryString(name));
    return layer < 0 ? 0 : layer;    // a player without the layer draws its parts on the default one
}

// Looks the key up through the layered table rather than in one layer. A null or unknown key gives
// null, which SetupRenderer accepts for objects that were not registered as parts.
PartRef* RegistryHandleOf(ModelRegistry* self, kavrin::String* key)
{
    kavrin::Object* found = nullptr;
    if (key == nullptr || !LayeredDictionary_TryGetValue(self->partTable, &key->header, found))
        return nullptr;
    return reinterpret_cast<PartRef*>(found);
}

// The pick colour of the object's renderer: the picker decides whether the shared material takes
// `colour` (a new colour) or keeps the colour another part already gave it.
bool RegistryAssignColor(ModelRegistry* self, GameObject* go, ZolvaEngine::Color shared)
{
    // Without a picker, or without this member, the answer is false and the shared material keeps
    // its colour.
    kavrin::Method* assign = RegistryPickerMember(self, "AssignColor", 5);
    if (assign == nullptr)
        return false;
    ZolvaEngine::Vector3 key{};
    // The three colour channels travel as separate arguments, each by address, and alpha is not
    // passed. The local key only supplies a slot and is not read after the call.
    void* slots[6] = {go, &key, &shared.r, &shared.g, &shared.b, nullptr};    // a reference travels as itself
    return RegistryInvoke<bool>(assign, self->colorPicker, slots);
}

// Each call asks the picker for another colour; without a picker the fallback is opaque black for
// each part.
ZolvaEngine::Color RegistryNextColor(ModelRegistry* self)
{
    kavrin::Method* next = RegistryPickerMember(self, "NextColor", 0);
    if (next == nullptr)
        return {0, 0, 0, 1};
    return RegistryInvoke<ZolvaEngine::Color>(next, self->colorPicker, nullptr);
}

// Reads a picker property by its getter name and gives the caller's fallback when the picker or
// the getter is absent.
template <class R>
R RegistryPickerGet(ModelRegistry* self, const char* name, R fallback)
{
    kavrin::Method* getter = RegistryPickerMember(self, name, 0);
    return getter == nullptr ? fallback : RegistryInvoke<R>(getter, self->colorPicker, nullptr);
}

void RegistryPickerCall(ModelRegistry* self, const char* name, const char* alias)
{
    kavrin::Method* method = RegistryPickerMemberEither(self, name, alias, 0);
    if (method != nullptr)
        RegistryInvoke<void>(method, self->colorPicker, nullptr);
}

// A picker that was already assigned is kept and merely initialised. Otherwise the class is looked
// up by name, created and constructed; if the build lacks it, the field stays null and the picker
// helpers fall back.
void RegistryMakePicker(ModelRegistry* self)
{
    if (self->colorPicker == nullptr)
    {
        kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kAppScriptAssembly), "App", "ColorPicker");
        if (klass == nullptr)
        {
            RegistryLog("ModelRegistry: no colour picker in this build; parts get no pick colours");
            return;
        }
        self->colorPicker = kavrin_object_new(klass);
        if (kavrin::Method* ctor = RegistryMember(klass, ".ctor", 0))
            RegistryInvoke<void>(ctor, self->colorPicker, nullptr);
    }
    RegistryPickerCall(self, "Init", "Init");
}

// Called once at the end of each InitialLoad when set. ResetForTests leaves it in place.
static void (*s_MainModelReadyHook)() = nullptr;

// ---- loads ----------------------------------------------------------------------------------------

void RegistryDone(ModelRegistry* self, kavrin::corlib::Delegate* onDone)
{
    // The flag is set before the delegate runs, so the callback already sees the registry as
    // ready. The loaders come here after failed, refused and unchanged requests too, so a waiting
    // caller is always notified.
    self->isReady = true;
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(onDone);
}

// Load requests and configuration entries obey the same character rule; a refused name is logged
// here and the loader changes nothing.
bool RegistryCheckName(kavrin::String* name, const char* kind)
{
    if (RegistryIsContentNameOrEmpty(name))
        return true;
    RegistryError(std::string("ModelRegistry: the ") + kind + " name '" + RegistryUtf8(name) +
                  "' is refused: names use only A-Z, a-z, 0-9, '_' and '-'");
    return false;
}

// One cached component. The class name is the search key, and the handle keeps the object
// reachable while the raw pointer sits in native memory. Whoever removes an entry must free its
// handle.
struct RegistryFoundComponent
{
    std::string className;
    kavrin::Object* component;
    uint32_t handle;
};
std::vector<RegistryFoundComponent> s_RegistryFound;

void RegistryCameraLights(bool on)
{
    // The camera controller is a class of its own that the registry does not link against.
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kAppScriptAssembly), "App", "CameraController");
    // Called as a static method, without an object. If the class or the method is missing, the
    // lights are left alone.
    if (kavrin::Method* lights = RegistryMember(klass, "SetLightsEnabled", 1))
    {
        void* slots[2] = {&on, nullptr};
        RegistryInvoke<void>(lights, nullptr, slots);
    }
}

void RegistryCameraCullingReset()
{
    kavrin::Object* camera = ModelRegistry_FindAppComponent("CameraController");
    // Needs a live controller with a method of three parameters under this name; otherwise nothing
    // happens. The arguments are passed by address and therefore need local variables.
    if (kavrin::Method* mask = camera ? RegistryMember(RegistryClassOf(camera), "SetCullingMask", 3) : nullptr)
    {
        int32_t layers = 0;
        int32_t extra = -1;
        bool remember = true;
        void* slots[4] = {&layers, &extra, &remember, nullptr};
        RegistryInvoke<void>(mask, camera, slots);
    }
}

bool RegistryHasName(kavrin::String* name) { return name != nullptr && kavrin_string_length(name) > 0; }

// The start screen waits for this once the main scene is in.
kavrin::IEnumerator* RegistryInitialLoadForStartScreen(StartScreen*)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    // The start screen's callback has no other way to reach the registry, so a missing instance is
    // raised at once instead of leaving the screen waiting.
    if (registry == nullptr)
        kavrin_raise_null_reference();
    return ModelRegistry_InitialLoad(registry);
}
}

// Finds a component of the application by class name and caches it. A live cached entry is
// returned directly; otherwise the class's own instance getter is asked first and a scene search
// follows if that gives nothing. Failures are not cached, so a component that appears later is
// still found.
kavrin::Object* ModelRegistry_FindAppComponent(const char* className)
{
    for (auto it = s_RegistryFound.begin(); it != s_RegistryFound.end(); ++it)
    {
        if (it->className != className)
            continue;
        if (RegistryAlive(reinterpret_cast<ZolvaEngine::Object*>(it->component)))
            return it->component;
        // A dead entry gives up its handle before it is erased. The erase invalidates the
        // iterator, so the loop has to be left straight away.
        kavrin_gchandle_free(it->handle);
        s_RegistryFound.erase(it);
        break;
    }
    kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
    kavrin::Class* klass = image ? kavrin_class_from_name(image, "App", className) : nullptr;
    if (klass == nullptr)
        return nullptr;
    kavrin::Object* found = nullptr;
    if (kavrin::Method* instance = RegistryMember(klass, "get_Instance", 0))
        found = RegistryInvoke<kavrin::Object*>(instance, nullptr, nullptr);
    // Reached when the class has no instance getter or when the getter answers null.
    if (found == nullptr)
        found = reinterpret_cast<kavrin::Object*>(ZolvaEngine::Object_FindObjectOfType(
            reinterpret_cast<kavrin::corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(klass)))));
    if (!RegistryAlive(reinterpret_cast<ZolvaEngine::Object*>(found)))
        return nullptr;
    s_RegistryFound.push_back({className, found, kavrin_gchandle_new(found, false)});
    return found;
}

// ---- names ------------------------------------------------------------------------------------------

bool ModelRegistry_IsContentName(const std::u16string& name)
{
    if (name.empty())
        return false;
    for (char16_t c : name)
    {
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !digit && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

// The key is what follows the first separator: "Arm~Bone" gives "Bone", "A~B~C" gives "B~C", and a
// name without a separator gives an empty key. If the marker stands before the separator only, it
// is put in front of the key; with M for the marker, "MArm~Bone" gives "MBone". Marked and
// unmarked parts of the same name thus keep different keys.
kavrin::String* ModelRegistry_PartKey(kavrin::String* name)
{
    const std::u16string whole = RegistryChars(name);
    const size_t at = whole.find(kPartKeySeparator);
    if (at == std::u16string::npos)
        return RegistryString(std::u16string());
    std::u16string key = whole.substr(at + 1);
    const std::u16string marker = RegistryWide(kPartKeyMarker);
    if (whole.find(marker) != std::u16string::npos && key.find(marker) == std::u16string::npos)
        key = marker + key;
    return RegistryString(key);
}

// Compares fragments anywhere in the name after lowering ASCII letters. The order decides when
// several match: "Skin_Rib" contains both "rib" and "skin" and goes to the bones layer, because
// that test comes first.
int32_t ModelRegistry_LayerForName(kavrin::String* name)
{
    std::u16string lower = RegistryChars(name);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    const auto has = [&](const char* fragment) { return lower.find(RegistryWide(fragment)) != std::u16string::npos; };
    if (has("rib") || has("bone"))
        return RegistryLayerNamed(kLayerBones);
    if (has("skin") || has("fat"))
        return RegistryLayerNamed(kLayerSkin);
    return RegistryLayerNamed(kLayerNormal);
}

// ---- lookups ----------------------------------------------------------------------------------------

ModelRegistry* ModelRegistry_get_Instance() { return SingletonBehaviour_get_Instance<ModelRegistry>(); }

// A null key raises a null reference. The result is the component form of the handle, which
// SetupPart creates only for objects with a renderer, so test it for null before use.
ComponentPartRef* ModelRegistry_FindPart(ModelRegistry* self, kavrin::String* key)
{
    if (key == nullptr)
        kavrin_raise_null_reference();
    auto* handle = reinterpret_cast<PartRef*>(LayeredDictionary_get_Item(self->partTable, &key->header));
    return PartRef_AsSelectable(handle);
}

LayeredObjectDictionary* ModelRegistry_get_PartTable(ModelRegistry* self) { return self->partTable; }
kavrin::Object* ModelRegistry_get_ColorPicker(ModelRegistry* self) { return self->colorPicker; }
void ModelRegistry_set_ColorPicker(ModelRegistry* self, kavrin::Object* picker) { self->colorPicker = picker; }
Transform* ModelRegistry_get_ModelRoot(ModelRegistry* self) { return self->modelRoot; }
kavrin::String* ModelRegistry_get_CurrentModel(ModelRegistry* self) { return self->currentModel; }
kavrin::String* ModelRegistry_get_CurrentPrefab(ModelRegistry* self) { return self->currentPrefab; }
StringTable* ModelRegistry_get_AliasTable(ModelRegistry* self) { return self->aliasTable; }
bool ModelRegistry_get_IsReady(ModelRegistry* self) { return self->isReady; }
void ModelRegistry_set_IsReady(ModelRegistry* self, bool ready) { self->isReady = ready; }
bool ModelRegistry_get_Flag(ModelRegistry* self) { return self->flag; }
void ModelRegistry_set_Flag(ModelRegistry* self, bool value) { self->flag = value; }

// The object is written in both cases: null when the key is null or unknown, otherwise the partner
// object of the pair.
bool ModelRegistry_TryGetPair(ModelRegistry* self, kavrin::String* key, GameObject*& object)
{
    kavrin::Object* found = nullptr;
    const bool has = RegistryTryGet(self->pairMap, key, found);
    object = reinterpret_cast<GameObject*>(found);
    return has;
}

// For callers that know the pair exists; TryGetPair is the form that accepts null and unknown
// keys.
GameObject* ModelRegistry_GetPair(ModelRegistry* self, kavrin::String* key)
{
    if (key == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<GameObject*>(kavrin::dictionary_detail::GetItem(self->pairMap, &key->header));
}

// Searches the open layer's groups and not the root below an overlay. The action runs for each
// member of a matching group, the given part included. If two groups hold the part, members that
// are in both are visited twice.
void ModelRegistry_ForEachInGroupOf(ModelRegistry* self, GameObject* part, const std::function<void(GameObject*)>& action)
{
    kavrin::List<GameObjectGroup*>* groups = self->groupList->base.current;
    for (int32_t g = 0; g < RegistryCount(groups); ++g)
    {
        GameObjectList* group = RegistryItem(groups, g);
        bool holds = false;
        for (int32_t i = 0; i < RegistryCount(group) && !holds; ++i)
            holds = ZolvaEngine::Object_op_Equality(RegistryObj(RegistryItem(group, i)), RegistryObj(part));
        if (!holds)
            continue;
        for (int32_t i = 0; i < RegistryCount(group); ++i)
            action(RegistryItem(group, i));
    }
}

void ModelRegistry_ForEachRenderer(ModelRegistry* self, const std::function<void(Renderer*)>& action)
{
    LayeredList_ForEach(self->rendererList, [&](Renderer* item) { action(item); });
}

// Visits the open layer alone: the loaded model or prefab while there is one, otherwise the base.
void ModelRegistry_ForEachTopRenderer(ModelRegistry* self, const std::function<void(Renderer*)>& action)
{
    kavrin::List<Renderer*>* top = self->rendererList->current;
    for (int32_t i = 0; i < RegistryCount(top); ++i)
        action(RegistryItem(top, i));
}

// Undoes what SetupModel opened. The material copies must be destroyed before the layers are
// popped, since the handles in the part table are the way to reach them.
void ModelRegistry_ResetTables(ModelRegistry* self)
{
    // The copies the layer's parts made go with them (they are kept out of the unused-asset scan).
    if (self->partTable != nullptr && self->partTable->current != self->partTable->root)
    {
        kavrin::Dictionary<kavrin::Object*, kavrin::Object*>* layer = self->partTable->current;
        const int32_t version = layer->_version;
        int32_t index = 0;
        // A negative entry number ends the walk. The version taken before the loop goes into each
        // step, so the table must not be changed while it is being walked.
        for (int32_t i = kavrin::dictionary_detail::NextEntry(layer, version, index); i >= 0; i = kavrin::dictionary_detail::NextEntry(layer, version, index))
            if (ComponentPartRef* handle = PartRef_AsSelectable(reinterpret_cast<PartRef*>((*layer->_values)[i])))
            {
                RegistryDestroyMaterial(handle->pickMaterial);
                RegistryDestroyMaterial(handle->fadedMaterial);
            }
    }
    // These four steps match the four pushes in SetupModel. If the tables were not popped
    // together, keys, renderers, groups and pick colours would refer to different models.
    LayeredList_PopLayer(self->rendererList);
    LayeredDictionary_PopLayer(self->partTable);
    ModelLoader_PopLayer(self->groupList);
    RegistryPickerCall(self, "EndOverlay", "EndModel");
}

bool ModelRegistry_PickerContains(ModelRegistry* self, ZolvaEngine::Vector3 key)
{
    kavrin::Method* contains = RegistryPickerMember(self, "Contains", 1);
    if (contains == nullptr)
        return false;
    void* slots[2] = {&key, nullptr};
    return RegistryInvoke<bool>(contains, self->colorPicker, slots);
}

// The entry is cleared first, so it is null whenever there is no picker to ask.
bool ModelRegistry_PickerTryFind(ModelRegistry* self, ZolvaEngine::Vector3 key, kavrin::Object*& entry)
{
    entry = nullptr;
    kavrin::Method* find = RegistryPickerMemberEither(self, "TryFind", "TryGetEntry", 2);
    if (find == nullptr)
        return false;
    void* slots[3] = {&key, &entry, nullptr};
    return RegistryInvoke<bool>(find, self->colorPicker, slots);
}

ZolvaEngine::Shader* ModelRegistry_PickerPickShader(ModelRegistry* self)
{
    return RegistryPickerGet<ZolvaEngine::Shader*>(self, "get_PickShader", nullptr);
}

GameObject* ModelRegistry_ColorSetTarget(kavrin::Object* entry)
{
    if (entry == nullptr)
        return nullptr;
    // The entry's class is not linked in, so the field is found by name; a class without the field
    // gives null like a null entry.
    kavrin::Field* field = kavrin_class_get_field_from_name(RegistryClassOf(entry), "target");
    if (field == nullptr)
        return nullptr;
    GameObject* target = nullptr;
    kavrin_field_get_value(entry, field, &target);
    return target;
}

// ---- configuration -----------------------------------------------------------------------------------

bool ModelRegistry_ReadAliases(ModelRegistry* self, kavrin::String* text)
{
    // The table is replaced before the read starts, so a faulty document leaves the aliases read
    // up to the fault and not those of an earlier read.
    self->aliasTable = reinterpret_cast<StringTable*>(kavrin_object_new(Dictionary_AppString_String));
    RegistryReadState state;
    return RegistryWalk(text, "alias table", state, [&](bcl::XmlReader* reader) {
        kavrin::String* value = RegistryAttribute(reader, "value");
        kavrin::String* names = RegistryAttribute(reader, "names");
        if (names == nullptr)
            return;
        const std::u16string all = RegistryChars(names);
        size_t start = 0;
        while (true)
        {
            // Splits the names at each bar: names="a|b" with value="v" stores a = v and b = v. A
            // name that occurs again takes the later value, because the item is set rather than
            // added.
            const size_t bar = all.find(u'|', start);
            const std::u16string piece = all.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
            kavrin::dictionary_detail::SetItem(self->aliasTable, RegistryString(piece), value);
            if (bar == std::u16string::npos)
                break;
            start = bar + 1;
        }
    });
}

bool ModelRegistry_ReadModelConfig(ModelRegistry* self, kavrin::String* text)
{
    RegistryReadState state;
    // The first group's items need a list to go to; RegistryEndGroup makes the following ones.
    state.pendingGroup = RegistryNewStringList();
    return RegistryWalk(text, "model configuration", state, [&](bcl::XmlReader* reader) {
        kavrin::String* element = bcl::XmlReader_get_Name(reader);
        if (RegistrySame(element, "model"))
        {
            kavrin::String* name = RegistryAttribute(reader, "name");
            // A model without a name is the base model, stored under the empty key that
            // ApplyModelConfig looks for.
            if (name == nullptr)
                name = RegistryString("");
            if (!RegistryIsContentNameOrEmpty(name))
            {
                state.fault = "the model name '" + RegistryUtf8(name) + "' uses characters other than A-Z, a-z, 0-9, '_' and '-'";
                return;
            }
            ModelEntry* entry = RegistryNewModelEntry();
            if (!RegistryAddEntry(self->modelEntries, state, name, &entry->base.header, "model"))
                return;
            // Named models need the root so that the loader can find and later destroy their
            // object. The base entry keeps a null root, as it is not loaded through LoadModel.
            if (RegistryHasName(name))
                entry->rootName = RegistryAttribute(reader, "root");
            // Set after the entry has been accepted, so that the child elements that follow are
            // added to an entry the table holds.
            state.current = &entry->base;
        }
        else if (RegistrySame(element, "parent"))
            RegistryAppendText(state, reader, false);
        else if (RegistrySame(element, "item"))
            RegistryAppendText(state, reader, true);
        else if (RegistrySame(element, "pair"))
            RegistryOnPairElement(self, state, reader);
    });
}

bool ModelRegistry_ReadPrefabConfig(ModelRegistry* self, kavrin::String* text)
{
    RegistryReadState state;
    state.pendingGroup = RegistryNewStringList();
    return RegistryWalk(text, "prefab configuration", state, [&](bcl::XmlReader* reader) {
        kavrin::String* element = bcl::XmlReader_get_Name(reader);
        if (RegistrySame(element, "prefab"))
        {
            kavrin::String* name = RegistryAttribute(reader, "name");
            // Unlike a model, a prefab must have a name, since there is no base prefab.
            if (name == nullptr || !ModelRegistry_IsContentName(RegistryChars(name)))
            {
                state.fault = "the prefab name '" + RegistryUtf8(name) + "' is empty or uses characters other than A-Z, a-z, 0-9, '_' and '-'";
                return;
            }
            PrefabEntry* entry = RegistryNewPrefabEntry();
            float* scale[3] = {&entry->scaleX, &entry->scaleY, &entry->scaleZ};
            const char* axes[3] = {"x", "y", "z"};
            for (int axis = 0; axis < 3; ++axis)
            {
                kavrin::String* given = RegistryAttribute(reader, axes[axis]);
                if (given == nullptr)
                    continue;
                // A value that does not parse, or parses to infinity or not-a-number, stops the
                // read. The entry is not in the table yet at this point, so a prefab with a bad
                // scale is not stored half filled.
                double value = 0;
                if (!bcl::Double_TryParse(given, value) || !std::isfinite(value))
                {
                    state.fault = "the prefab '" + RegistryUtf8(name) + "' has the scale " + axes[axis] + " '" + RegistryUtf8(given) +
                                  "', which is not a number";
                    return;
                }
                *scale[axis] = static_cast<float>(value);
            }
            if (!RegistryAddEntry(self->prefabEntries, state, name, &entry->base.header, "prefab"))
                return;
            state.current = &entry->base;
        }
        else if (RegistrySame(element, "parent"))
            RegistryAppendText(state, reader, false);
        else if (RegistrySame(element, "item"))
            RegistryAppendText(state, reader, true);
    });
}

// The empty name does the start-up work: it reads both documents and then applies the base entry.
// A real name uses the entries already read, so the base call must have come first. Returns false
// when there is no entry, and no groups are added then.
bool ModelRegistry_ApplyModelConfig(ModelRegistry* self, kavrin::String* name)
{
    const bool base = !RegistryHasName(name);
    if (base)
    {
        // The results are not tested: a read that stopped at a fault still leaves usable entries,
        // and a missing base entry is reported below.
        RegistryReadResource(kModelConfigResource, [&](kavrin::String* text) { return ModelRegistry_ReadModelConfig(self, text); });
        RegistryReadResource(kPrefabConfigResource, [&](kavrin::String* text) { return ModelRegistry_ReadPrefabConfig(self, text); });
        name = RegistryString("");
    }
    kavrin::Object* entry = nullptr;
    if (!RegistryTryGet(self->modelEntries, name, entry))
    {
        RegistryError("ModelRegistry: the model configuration has no model '" + RegistryUtf8(name) + "'");
        return false;
    }
    RegistryApplyGrouping(self, reinterpret_cast<GroupingEntry*>(entry));
    if (base)
    {
        // The base entry is needed once, so it is removed after use; a second base call reads the
        // documents again.
        kavrin::dictionary_detail::Remove(self->modelEntries, &name->header);
        RegistryCollectGarbage();
    }
    return true;
}

// ---- the set-up pass ---------------------------------------------------------------------------------

void ModelRegistry_SetupPart(ModelRegistry* self, Transform* t)
{
    Transform* parent = ZolvaEngine::Transform_get_parent(t);
    if (!RegistryAlive(RegistryObj(parent)) || RegistrySame(RegistryNameOf(parent), kSkipParentName))
        return;
    kavrin::String* name = RegistryNameOf(t);
    GameObject* object = ZolvaEngine::Component_get_gameObject(&t->base);
    if (RegistryChars(name).find(kPartKeySeparator) != std::u16string::npos)
    {
        kavrin::String* key = ModelRegistry_PartKey(name);
        // Objects with a renderer get the component form of the handle, which can carry materials;
        // the others get the plain form. Both are stored through their common base.
        PartRef* handle = RegistryRendererOf(object) != nullptr ? &ComponentPartRef_New(object)->base : PartRef_New(object);
        // Into the current level; a second node with a key that level holds replaces the first
        // (the newest node answers), and a loaded model's key hides the base's while it is loaded.
        kavrin::dictionary_detail::SetItem(self->partTable->current, &key->header, &handle->header);
    }
    RegistrySetLayer(object, ModelRegistry_LayerForName(name));
}

void ModelRegistry_RegisterPart(ModelRegistry* self, Transform* t) { ModelRegistry_SetupPart(self, t); }

// Visits the parent before its children and sends objects without children to the leaf set-up.
// Renderers on inner nodes get no pick colour here, since SetupRenderer is reached through leaves
// only.
void ModelRegistry_SetupTree(ModelRegistry* self, Transform* t)
{
    const int32_t children = ZolvaEngine::Transform_get_childCount(t);
    if (children == 0)
    {
        ModelRegistry_SetupLeaf(self, t);
        return;
    }
    ModelRegistry_SetupPart(self, t);
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
        ModelRegistry_SetupTree(self, ZolvaEngine::Transform_GetChild(t, i));
}

// The part must be registered before its renderer is prepared, because SetupRenderer looks the
// handle up to store the materials in it. The leaf tag is replaced later if the object turns out
// to have a renderer with a material.
void ModelRegistry_SetupLeaf(ModelRegistry* self, Transform* t)
{
    ModelRegistry_SetupPart(self, t);
    GameObject* object = ZolvaEngine::Component_get_gameObject(&t->base);
    RegistrySetTag(object, kLeafTag);
    ModelRegistry_SetupRenderer(self, object);
}

void ModelRegistry_SetupRenderer(ModelRegistry* self, GameObject* go)
{
    // Taken before the renderer is tested, so a leaf without a renderer uses up a colour too.
    // Moving this line changes which colours the later parts get.
    const ZolvaEngine::Color colour = RegistryNextColor(self);
    Renderer* renderer = RegistryRendererOf(go);
    if (renderer == nullptr)
        return;
    Material* orig = RegistrySharedMaterial(renderer);
    if (!RegistryAlive(reinterpret_cast<ZolvaEngine::Object*>(orig)))
    {
        RegistryError("ModelRegistry: the part '" + RegistryUtf8(RegistryNameOf(go)) + "' has no material; it gets no pick colour");
        return;
    }
    kavrin::String* property = RegistryString(kPickColorProperty);
    // A material without the property has no pick colour yet (black is never a key).
    const ZolvaEngine::Color shared =
        RegistryHasProperty(orig, kPickColorProperty) ? ZolvaEngine::Material_GetColor(orig, property) : ZolvaEngine::Color{0, 0, 0, 0};
    // The shared material is changed only if the picker accepts the new colour. Other renderers
    // using the same material see that change as well.
    if (RegistryAssignColor(self, go, shared))
        ZolvaEngine::Material_SetColor(orig, property, colour);

    kavrin::String* key = NameUtil_PartName(&go->base);
    ComponentPartRef* handle = PartRef_AsSelectable(RegistryHandleOf(self, key));
    // This own instance is taken after the shared material was coloured. It becomes the pick copy:
    // the pick shader and the part's colour go on it, and the original stays as the part is
    // normally drawn.
    Material* pick = RegistryOwnMaterial(renderer);
    if (ZolvaEngine::Shader* pickShader = RegistryPickerGet<ZolvaEngine::Shader*>(self, "get_PickShader", nullptr))
        RegistrySetShader(pick, pickShader);
    ZolvaEngine::Material_SetColor(pick, property, colour);
    RegistryKeepMaterial(pick);
    if (handle != nullptr)
        handle->pickMaterial = pick;

    Material* faded = nullptr;
    ZolvaEngine::Shader* origShader = RegistryShaderOf(orig);
    const std::u16string shaderName =
        RegistryAlive(reinterpret_cast<ZolvaEngine::Object*>(origShader)) ? RegistryChars(ZolvaEngine::Object_get_name(&origShader->base)) : std::u16string();
    // A part whose shader name marks it as transparent gets no faded copy; its handle then stores
    // null in fadedMaterial, and users of that field must expect it.
    if (shaderName.find(RegistryWide(kTransparentShaderText)) == std::u16string::npos)
    {
        faded = RegistryCopyMaterial(orig);
        // Read while the copy still has the original shader's properties and applied after the
        // fade shader is set. A value of 0 means that there is no queue to carry over.
        const int32_t queue = RegistryHasProperty(faded, kRenderQueueProperty) ? ZolvaEngine::Material_GetInt(faded, RegistryString(kRenderQueueProperty)) : 0;
        // The main colour is read before the shader changes: a shader without the property would
        // otherwise answer black.
        ZolvaEngine::Color main = ZolvaEngine::Material_get_color(faded);
        if (ZolvaEngine::Shader* fadeShader = RegistryPickerGet<ZolvaEngine::Shader*>(self, "get_FadeShader", nullptr))
            RegistrySetShader(faded, fadeShader);
        // Only the alpha is replaced, by the picker's value or 0.5 without a picker; red, green
        // and blue stay those of the original.
        main.a = RegistryPickerGet<float>(self, "get_FadeAlpha", 0.5f);
        ZolvaEngine::Material_set_color(faded, main);
        // The fade shader multiplies its colour by the main texture, and a copy of an untextured
        // material has none: the texture slot would read black and draw the part as a dark veil.
        if (RegistryHasProperty(faded, kFadeTextureProperty) && ZolvaEngine::Material_GetTexture(faded, RegistryString(kFadeTextureProperty)) == nullptr)
            ZolvaEngine::Material_SetTexture(faded, RegistryString(kFadeTextureProperty),
                                             RegistryCallStatic<ZolvaEngine::Texture*>(ZolvaEngine_Texture2D, "get_whiteTexture"));
        if (queue != 0)
            ZolvaEngine::Material_set_renderQueue(faded, queue);
        RegistryKeepMaterial(faded);
    }
    handle = PartRef_AsSelectable(RegistryHandleOf(self, key));
    if (handle != nullptr)
    {
        // Stored together, so that code holding the handle can switch the part between its
        // original and faded look and ResetTables can find the copy.
        handle->fadedMaterial = faded;
        handle->originalMaterial = orig;
    }
    // Reading the own material above left the pick copy on the renderer; this puts the shared
    // original back, so the part looks normal after set-up.
    RegistrySetMaterial(renderer, orig);
    RegistrySetTag(go, kRendererTag);
}

// Opens a layer for a loaded model or prefab and fills it from the object tree. A missing root
// returns false before anything is pushed, so the caller can tell that no layer was opened. Groups
// are not added here; the loaders do that after a true result.
bool ModelRegistry_SetupModel(ModelRegistry* self, GameObject* root)
{
    if (!RegistryAlive(RegistryObj(root)))
        return false;
    Transform* t = ZolvaEngine::GameObject_get_transform(root);
    // Attached before the set-up, because SetupPart ignores an object without a parent. Without
    // the common parent object, the root keeps the place it has.
    GameObject* parent = RegistryFind(kModelParentName);
    if (RegistryAlive(RegistryObj(parent)))
        ZolvaEngine::Transform_SetParent(t, ZolvaEngine::GameObject_get_transform(parent), true);
    // The pushes come before the walk, so that parts and renderers go into the new layer and the
    // base entries survive the later unload.
    LayeredCollection_PushLayer(self->rendererList);
    LayeredCollection_PushLayer(self->partTable);
    ModelLoader_PushLayer(self->groupList);
    RegistryPickerCall(self, "BeginOverlay", "BeginModel");
    // The root is set up as a part and its children as trees, so a root without children is not
    // treated as a leaf.
    ModelRegistry_SetupPart(self, t);
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
        ModelRegistry_SetupTree(self, ZolvaEngine::Transform_GetChild(t, i));
    RegistryAddRenderersUnder(self, root);
    RegistryCameraLights(true);
    return true;
}

// ---- loading -------------------------------------------------------------------------------------------

void ModelRegistry_Awake(ModelRegistry* self)
{
    // False means that this object is not to act as the registry; it gets no tables and does not
    // register the start-screen callback.
    if (!SingletonBehaviour_Awake(self))
        return;
    s_Registry.instance = self;
    // The reader creates the table itself, so the replacement is needed when the resource was
    // missing. After a faulty document the partly filled table is kept.
    if (!RegistryReadResource(kAliasResource, [&](kavrin::String* text) { return ModelRegistry_ReadAliases(self, text); }) &&
        self->aliasTable == nullptr)
        self->aliasTable = reinterpret_cast<StringTable*>(kavrin_object_new(Dictionary_AppString_String));
    self->currentModel = RegistryString("");
    self->currentPrefab = RegistryString("");
    // The tables must exist before the first load: the walkers and readers use them without null
    // tests.
    self->groupList = ModelLoader_New();
    self->pairMap = reinterpret_cast<ObjectTable*>(kavrin_object_new(Dictionary_AppObject_Object));
    self->partTable = LayeredObjectDictionary_New();
    self->rendererList = RegistryNewRendererList();
    self->modelEntries = reinterpret_cast<ObjectTable*>(kavrin_object_new(Dictionary_AppObject_Object));
    self->prefabEntries = reinterpret_cast<ObjectTable*>(kavrin_object_new(Dictionary_AppObject_Object));
    RegistryMakePicker(self);
    // Registered last, after the tables are made, as InitialLoad works on them.
    StartScreen_SetInitialLoad(&RegistryInitialLoadForStartScreen);
}

// Loads the main scene and fills the base layer, with no push, so its entries remain when models
// and prefabs come and go. Input is blocked from here until the end, and the ready flag is down
// for the same time. A scene that cannot be loaded is logged and the remaining steps still run, so
// input is released again.
kavrin::IEnumerator* ModelRegistry_InitialLoad(ModelRegistry* self)
{
    InputLock_set_InputAllowed(false);
    self->isReady = false;
    RegistryLog(std::string("ModelRegistry: loading the main model scene '") + kMainModelScene + "'");
    self->sceneLoad = ZolvaEngine::LoadSceneByNameOrIndex(RegistryString(kMainModelScene), -1, true, false);
    if (self->sceneLoad != nullptr)
        co_yield self->sceneLoad;
    else
        RegistryError(std::string("ModelRegistry: the main model scene '") + kMainModelScene + "' could not be loaded");
    RegistryLog("ModelRegistry: applying the model configuration");
    // The groups and pairs name scene objects, so this has to follow the wait above.
    ModelRegistry_ApplyModelConfig(self, RegistryString(""));

    Transform** anchors[5] = {&self->anchor1, &self->anchor2, &self->anchor3, &self->anchor4, &self->anchor5};
    // The anchor with index 1 decides for the whole set: if it is absent, none of the fields is
    // touched. If it is present, the fields for indexes 1 to 4 are overwritten, with null where an
    // object is missing, while index 0 is changed only when its object exists.
    if (RegistryAlive(RegistryObj(RegistryFind(kAnchorNames[1]))))
    {
        for (int i = 1; i < 5; ++i)
        {
            GameObject* anchor = RegistryFind(kAnchorNames[i]);
            *anchors[i] = RegistryAlive(RegistryObj(anchor)) ? ZolvaEngine::GameObject_get_transform(anchor) : nullptr;
        }
        if (GameObject* first = RegistryFind(kAnchorNames[0]); RegistryAlive(RegistryObj(first)))
            *anchors[0] = ZolvaEngine::GameObject_get_transform(first);
    }

    GameObject* modelParent = RegistryFind(kModelParentName);
    if (RegistryAlive(RegistryObj(modelParent)) && RegistryAlive(RegistryObj(self->modelRoot)))
    {
        // The loaded parts hang below the model root before the walk starts, so a single walk from
        // the root reaches them.
        ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(modelParent), self->modelRoot, true);
        ModelRegistry_SetupPart(self, self->modelRoot);
        for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(self->modelRoot); ++i)
            ModelRegistry_SetupTree(self, ZolvaEngine::Transform_GetChild(self->modelRoot, i));
    }
    // Runs even if the scene's parent object was missing: the renderer list then holds what is
    // under the root already.
    if (RegistryAlive(RegistryObj(self->modelRoot)))
        RegistryAddRenderersUnder(self, ZolvaEngine::Component_get_gameObject(&self->modelRoot->base));
    RegistryCameraLights(false);
    // Ready and input come before the hook, so the hook can start loads or rely on input being
    // allowed.
    self->isReady = true;
    InputLock_set_InputAllowed(true);
    RegistryLog("ModelRegistry: the main model is ready");
    if (s_MainModelReadyHook != nullptr)
        s_MainModelReadyHook();
}

void ModelRegistry_SetMainModelReadyHook(void (*hook)()) { s_MainModelReadyHook = hook; }

// Replaces the loaded model by the named one; an empty or null name just unloads. A name that is
// already current or is refused skips the work, yet the callback still runs. The body is a
// coroutine, so it advances only while something drives it; StartLoadModel does that.
kavrin::IEnumerator* ModelRegistry_LoadModel(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone)
{
    if (name == nullptr)
        name = RegistryString("");
    if (RegistryChars(name) != RegistryChars(self->currentModel) && RegistryCheckName(name, "model"))
    {
        // The old model goes before the new name is stored, because UnloadModel finds the old root
        // through currentModel.
        ModelRegistry_UnloadModel(self);
        self->currentModel = name;
        if (RegistryHasName(name))
        {
            ModelRegistry_UnloadPrefab(self);    // it would share the model's level
            self->isReady = false;
            RegistrySetHighLoadingPriority();
            self->sceneLoad = ZolvaEngine::LoadSceneByNameOrIndex(name, -1, true, false);
            // A failed load is logged and the steps below still run; they log what else is
            // missing, and the coroutine reaches its callback.
            if (self->sceneLoad == nullptr)
                RegistryError("ModelRegistry: the model scene '" + RegistryUtf8(name) + "' could not be loaded");
            else
                co_yield self->sceneLoad;
            kavrin::Object* entry = nullptr;
            if (!RegistryTryGet(self->modelEntries, name, entry))
                RegistryError("ModelRegistry: the model configuration has no model '" + RegistryUtf8(name) + "'");
            else if (ModelRegistry_SetupModel(self, RegistryFind(reinterpret_cast<ModelEntry*>(entry)->rootName)))
                ModelRegistry_ApplyModelConfig(self, name);
            else
                RegistryError("ModelRegistry: the model '" + RegistryUtf8(name) + "' has no root object '" +
                              RegistryUtf8(reinterpret_cast<ModelEntry*>(entry)->rootName) + "'");
        }
    }
    RegistryDone(self, onDone);
}

ZolvaEngine::Coroutine* ModelRegistry_StartLoadModel(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone)
{
    return ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, ModelRegistry_LoadModel(self, name, onDone));
}

// The counterpart of LoadModel for a prefab resource: it loads asynchronously, makes an instance
// and sets it up as the layer above the base. A missing resource is logged and leaves no instance.
// As in LoadModel, the callback runs at the end whatever the outcome.
kavrin::IEnumerator* ModelRegistry_LoadPrefab(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone)
{
    if (name == nullptr)
        name = RegistryString("");
    if (RegistryChars(name) != RegistryChars(self->currentPrefab) && RegistryCheckName(name, "prefab"))
    {
        ModelRegistry_UnloadPrefab(self);
        self->currentPrefab = name;
        if (RegistryHasName(name))
        {
            // The model and the prefab share the one level above the base: the other goes first.
            ModelRegistry_UnloadModel(self);
            self->isReady = false;
            // The marked object is kept across scene loads from here on; if it is not in the
            // scene, nothing is done.
            if (GameObject* keep = RegistryFind(kKeepAliveName); RegistryAlive(RegistryObj(keep)))
                ZolvaEngine::Object_DontDestroyOnLoad(&keep->base);
            RegistrySetHighLoadingPriority();
            const std::u16string path = RegistryWide(kPrefabPathPrefix) + RegistryChars(name);
            auto* type = reinterpret_cast<kavrin::corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_GameObject)));
            kavrin::Object* request = RegistryCallStatic<kavrin::Object*>(ZolvaEngine_Resources, "LoadAsync", RegistryString(path), type);
            ZolvaEngine::Object* loaded = nullptr;
            if (request != nullptr)
            {
                // The request's asset is read after the yield, when the asynchronous load has
                // finished.
                co_yield reinterpret_cast<ZolvaEngine::AsyncOperation*>(request);
                loaded = RegistryCall<ZolvaEngine::Object*>(ZolvaEngine_ResourceRequest, "get_asset", request);
            }
            if (!RegistryAlive(loaded))
                RegistryError("ModelRegistry: the prefab resource '" + RegistryUtf8(RegistryString(path)) + "' is missing");
            else
            {
                auto* instance = reinterpret_cast<GameObject*>(ZolvaEngine::Object_Instantiate(loaded));
                // Stored before the set-up, since UnloadPrefab decides by this field whether there
                // is something to remove.
                self->prefabInstance = instance;
                kavrin::Object* entry = nullptr;
                if (ModelRegistry_SetupModel(self, instance))
                {
                    Transform* t = ZolvaEngine::GameObject_get_transform(instance);
                    // A prefab without an entry is still shown, at the scale its resource has and
                    // without groups.
                    if (RegistryTryGet(self->prefabEntries, name, entry))
                    {
                        auto* prefab = reinterpret_cast<PrefabEntry*>(entry);
                        ZolvaEngine::Transform_set_localScale(t, {prefab->scaleX, prefab->scaleY, prefab->scaleZ});
                    }
                    else
                        RegistryError("ModelRegistry: the prefab configuration has no prefab '" + RegistryUtf8(name) + "'");
                    ZolvaEngine::Transform_set_localRotation(t, {0, 0, 0, 1});
                    // Static batching follows the scale and rotation, so that the combined
                    // geometry is built from the final placement. Later moves should go to the
                    // root instance and not to its batched children.
                    ZolvaEngine::StaticBatchingUtility_Combine(instance);
                    if (entry != nullptr)
                        RegistryApplyGrouping(self, reinterpret_cast<GroupingEntry*>(entry));
                }
            }
        }
    }
    RegistryDone(self, onDone);
}

ZolvaEngine::Coroutine* ModelRegistry_StartLoadPrefab(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone)
{
    return ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, ModelRegistry_LoadPrefab(self, name, onDone));
}

// Does nothing when no model is current. The tables are popped first, so no lookup answers with
// parts of an object about to be destroyed.
void ModelRegistry_UnloadModel(ModelRegistry* self)
{
    if (!RegistryHasName(self->currentModel))
        return;
    ModelRegistry_ResetTables(self);
    kavrin::Object* entry = nullptr;
    // The root is found again by its configured name; if the entry or the object is missing, the
    // tables have been popped all the same.
    if (RegistryTryGet(self->modelEntries, self->currentModel, entry))
        if (GameObject* root = RegistryFind(reinterpret_cast<ModelEntry*>(entry)->rootName); RegistryAlive(RegistryObj(root)))
            ZolvaEngine::Object_Destroy(&root->base);
    RegistryUnloadUnusedAssets();
    // Cleared last, because the lookup above needs the name.
    self->currentModel = RegistryString("");
}

// Decides by the instance and not by the name. The instance may have been destroyed by other code,
// so the layer is popped in either case and the destroy call depends on the alive test.
void ModelRegistry_UnloadPrefab(ModelRegistry* self)
{
    if (self->prefabInstance == nullptr)
        return;
    ModelRegistry_ResetTables(self);
    if (RegistryAlive(RegistryObj(self->prefabInstance)))
        ZolvaEngine::Object_Destroy(&self->prefabInstance->base);
    self->prefabInstance = nullptr;
    RegistryUnloadUnusedAssets();
    self->currentPrefab = RegistryString("");
}

// At most one of the two unloads normally finds something, since each loader removes the other
// kind first. The camera mask and lights are reset even when nothing was loaded.
void ModelRegistry_UnloadAll(ModelRegistry* self)
{
    ModelRegistry_UnloadModel(self);
    ModelRegistry_UnloadPrefab(self);
    RegistryCameraCullingReset();
    RegistryCameraLights(false);
}

// The handles are freed before the cache is cleared, as the cache holds the only record of them.
// The start-screen callback is withdrawn only if it is still this registry's, so one set by
// somebody else stays.
void ModelRegistry_ResetForTests()
{
    SingletonBehaviour_ResetForTests<ModelRegistry>();
    s_Registry = {};
    for (const RegistryFoundComponent& found : s_RegistryFound)
        kavrin_gchandle_free(found.handle);
    s_RegistryFound.clear();
    if (StartScreen_GetInitialLoad() == &RegistryInitialLoadForStartScreen)
        StartScreen_SetInitialLoad(nullptr);
}
}

using namespace App;

namespace
{
// The script entries of the members whose C++ forms take std::function or templates.
void ModelRegistry_UnloadAllScript(ModelRegistry* self) { ModelRegistry_UnloadAll(self); }
}

// The collection types used by the tables, followed by the classes with their script-visible
// members. Two functions are registered under two script names each: the part table getter also as
// get_Parts, and the pair lookup also as TryGetReplacement. A changed signature affects both
// names.
KAVRIN_LIST_INSTANCE(List_AppString, kavrin::String*, "string", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppStringList, kavrin::List<kavrin::String*>*, "System.Collections.Generic.List`1<string>", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppRenderer, ZolvaEngine::Renderer*, "ZolvaEngine.Renderer", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppGameObjectGroup, kavrin::List<ZolvaEngine::GameObject*>*, "System.Collections.Generic.List`1<ZolvaEngine.GameObject>",
                     App::kAppScriptAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_String, kavrin::String*, kavrin::String*, "string", "string", App::kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_LayeredList_GameObjectGroup, LayeredGroupList, kAppScriptAssembly,
                   "public class App.LayeredList`1<System.Collections.Generic.List`1<ZolvaEngine.GameObject>>")
    KAVRIN_FIELD(current, "private")
    KAVRIN_FIELD(root, "private readonly")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LayeredList_Renderer, LayeredRendererList, kAppScriptAssembly, "public class App.LayeredList`1<ZolvaEngine.Renderer>")
    KAVRIN_FIELD(current, "private")
    KAVRIN_FIELD(root, "private readonly")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_GroupingEntry, GroupingEntry, kAppScriptAssembly, "public class App.GroupingEntry")
    KAVRIN_FIELD(parentNames, "public")
    KAVRIN_FIELD(groups, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ModelEntry, ModelEntry, kAppScriptAssembly, "public class App.ModelEntry : App.GroupingEntry")
    KAVRIN_FIELD(rootName, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PrefabEntry, PrefabEntry, kAppScriptAssembly, "public class App.PrefabEntry : App.GroupingEntry")
    KAVRIN_FIELD(scaleX, "public")
    KAVRIN_FIELD(scaleY, "public")
    KAVRIN_FIELD(scaleZ, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ModelRegistry, ModelRegistry, kAppScriptAssembly, "public class App.ModelRegistry : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(flag, "private")
    KAVRIN_FIELD(anchor1, "public")
    KAVRIN_FIELD(anchor2, "public")
    KAVRIN_FIELD(anchor3, "public")
    KAVRIN_FIELD(anchor4, "public")
    KAVRIN_FIELD(anchor5, "public")
    KAVRIN_FIELD(modelRoot, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(colorPicker, "[ZolvaEngine.SerializeField] private object")
    KAVRIN_FIELD(partTable, "private")
    KAVRIN_FIELD(currentModel, "private")
    KAVRIN_FIELD(currentPrefab, "private")
    KAVRIN_FIELD(prefabInstance, "private")
    KAVRIN_FIELD(pairMap, "private")
    KAVRIN_FIELD(groupList, "private")
    KAVRIN_FIELD(modelEntries, "private")
    KAVRIN_FIELD(prefabEntries, "private")
    KAVRIN_FIELD(rendererList, "private")
    KAVRIN_FIELD(sceneLoad, "private")
    KAVRIN_FIELD(isReady, "private")
    KAVRIN_FIELD(aliasTable, "private")
    KAVRIN_METHOD(ModelRegistry_Awake, "private Awake()")
    KAVRIN_METHOD(ModelRegistry_InitialLoad, "public InitialLoad()")
    KAVRIN_METHOD(ModelRegistry_LoadModel, "public LoadModel(name, onDone)")
    KAVRIN_METHOD(ModelRegistry_StartLoadModel, "public StartLoadModel(name, onDone)")
    KAVRIN_METHOD(ModelRegistry_LoadPrefab, "public LoadPrefab(name, onDone)")
    KAVRIN_METHOD(ModelRegistry_StartLoadPrefab, "public StartLoadPrefab(name, onDone)")
    KAVRIN_METHOD(ModelRegistry_UnloadModel, "public UnloadModel()")
    KAVRIN_METHOD(ModelRegistry_UnloadPrefab, "public UnloadPrefab()")
    KAVRIN_METHOD(ModelRegistry_UnloadAllScript, "public UnloadAll()")
    KAVRIN_METHOD(ModelRegistry_ApplyModelConfig, "public ApplyModelConfig(name)")
    KAVRIN_METHOD(ModelRegistry_SetupModel, "public SetupModel(root)")
    KAVRIN_METHOD(ModelRegistry_SetupPart, "public SetupPart(t)")
    KAVRIN_METHOD(ModelRegistry_RegisterPart, "public RegisterPart(t)")
    KAVRIN_METHOD(ModelRegistry_SetupTree, "public SetupTree(t)")
    KAVRIN_METHOD(ModelRegistry_SetupLeaf, "public SetupLeaf(t)")
    KAVRIN_METHOD(ModelRegistry_SetupRenderer, "public SetupRenderer(go)")
    KAVRIN_METHOD(ModelRegistry_LayerForName, "public static LayerForName(name)")
    KAVRIN_METHOD(ModelRegistry_FindPart, "public FindPart(key)")
    KAVRIN_METHOD(ModelRegistry_get_PartTable, "public get_PartTable()")
    KAVRIN_METHOD(ModelRegistry_get_PartTable, "public get_Parts()")
    KAVRIN_METHOD(ModelRegistry_get_ColorPicker, "public get_ColorPicker()")
    KAVRIN_METHOD(ModelRegistry_get_ModelRoot, "public get_ModelRoot()")
    KAVRIN_METHOD(ModelRegistry_get_CurrentModel, "public get_CurrentModel()")
    KAVRIN_METHOD(ModelRegistry_get_CurrentPrefab, "public get_CurrentPrefab()")
    KAVRIN_METHOD(ModelRegistry_get_AliasTable, "public get_AliasTable()")
    KAVRIN_METHOD(ModelRegistry_get_IsReady, "public get_IsReady()")
    KAVRIN_METHOD(ModelRegistry_set_IsReady, "public set_IsReady(value)")
    KAVRIN_METHOD(ModelRegistry_get_Flag, "public get_Flag()")
    KAVRIN_METHOD(ModelRegistry_set_Flag, "public set_Flag(value)")
    KAVRIN_METHOD(ModelRegistry_TryGetPair, "public TryGetPair(key, out value)")
    // The part visibility documents' name of the pair lookup: a part key's replacement object.
    KAVRIN_METHOD(ModelRegistry_TryGetPair, "public TryGetReplacement(key, out value)")
    KAVRIN_METHOD(ModelRegistry_GetPair, "public GetPair(key)")
    KAVRIN_METHOD(ModelRegistry_ResetTables, "public ResetTables()")
    KAVRIN_METHOD(ModelRegistry_get_DefaultTextName, "public static get_DefaultTextName()")
    KAVRIN_METHOD(ModelRegistry_LoadPartText, "public static LoadPartText(name)")
KAVRIN_END_CLASS()
