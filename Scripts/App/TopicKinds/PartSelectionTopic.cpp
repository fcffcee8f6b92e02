// App.PartSelectionTopic and App.PartViewPoint: rows that highlight and frame model parts.

#include "Scripts/App/TopicKinds/PartSelectionTopic.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicKinds/PartColorLabel.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

// Turns a page's item elements into records in one shared picker, and a row's selection into a lit
// model part framed by the camera. Opening installs the picker before the page's walk; the walk
// registers the records, and the later synchronous parse finds them by name, renews their labels
// and adds the rows of view points. A row's callback runs PartViewPoint_Focus, which updates the
// picker, lights the part and calls the camera. The lit part is kept outside the picker, in one
// native state written by PartSelection_Light alone.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace App
{
namespace
{
PartSelectionTopicStatics* PartSelectionStatics() { return kavrin::ClassStatics<PartSelectionTopicStatics>(App_PartSelectionTopic); }

PickRegistry* PartSelectionPicker()
{
    // The picker exists once a topic of this kind was opened or one was set by hand; before that,
    // callers get a null-reference exception here rather than a null to check.
    PickRegistry* picker = PartSelectionStatics()->picker;
    if (picker == nullptr)
        kavrin_raise_null_reference();
    return picker;
}

bool PartSelectionIsViewPoint(bcl::XmlReader* reader)
{
    kavrin::String* type = TopicXml_Attribute(reader, kPartSelectionTypeAttribute);
    // The comparison is exact, and an item without the attribute, or with another value, counts as
    // a plain label.
    return type != nullptr && kavrin_string_equal(type, kavrin_string_new(kPartSelectionViewPointType));
}

// A record registered again (the topic opened once more) replaces the earlier one: the registry's
// own add refuses a name it holds, which would end the page's walk on every second open.
void PartSelectionRegister(kavrin::String* name, kavrin::Object* record)
{
    // The picker is fetched before the name is checked, so a missing picker is reported ahead of a
    // missing name. Two items of the same name on one page end as one record, the later one.
    PickRegistry* picker = PartSelectionPicker();
    if (name == nullptr)
        kavrin_raise_argument_null("name");
    if (kavrin::dictionary_detail::ContainsKey(picker->Keys, name))
        kavrin::dictionary_detail::SetItem(picker->Keys, name, record);
    else
        PickRegistry_AddEntry(picker, name, record);
}

void PartViewPoint_ctor(PartViewPoint* self, bcl::XmlReader* reader)
{
    // The label goes into the pair's first slot, which is typed as a plain object;
    // PartViewPoint_GetTitle checks the type again when reading it.
    self->base.first = reinterpret_cast<kavrin::Object*>(PartViewPoint_ReadLabel(reader));
    self->color = PartViewPoint_ReadColor(reader);
    self->partName = TopicXml_Attribute(reader, kPartSelectionNameAttribute);
    // The pointers follow the order of the attribute names, not of the fields: yaw goes to
    // focusValue2, pitch to focusValue3 and lift to focusValue1. With yaw="30" alone, focusValue2
    // becomes 30 and the other two keep the value they had at allocation. Reordering either array
    // alone would swap the camera values.
    float* focus[3] = {&self->focusValue2, &self->focusValue3, &self->focusValue1};
    for (int i = 0; i < 3; ++i)
        if (TopicXml_Has(reader, kPartSelectionFocusAttributes[i]))
            *focus[i] = TopicXml_Float(reader, kPartSelectionFocusAttributes[i]);
    self->bounds.m_Center = {TopicXml_Float(reader, kPartSelectionCentreAttributes[0]), TopicXml_Float(reader, kPartSelectionCentreAttributes[1]),
                             TopicXml_Float(reader, kPartSelectionCentreAttributes[2])};
    // Twice the half sizes as the size: the half sizes are the extents.
    self->bounds.m_Extents = {TopicXml_Float(reader, kPartSelectionHalfSizeAttributes[0]), TopicXml_Float(reader, kPartSelectionHalfSizeAttributes[1]),
                              TopicXml_Float(reader, kPartSelectionHalfSizeAttributes[2])};
    // The callback is bound to this record, so a row can run it without arguments. The method is
    // looked up by name and parameter count, so "Focus" with 0 parameters must stay in step with
    // the class registration below.
    self->base.second = reinterpret_cast<kavrin::Object*>(kavrin_delegate_new(App_PartViewPointCallback, &self->base.header,
                                                                              kavrin_class_get_method_from_name(App_PartViewPoint, "Focus", 0)));
}

void PartSelectionTopicSetTarget(kavrin::String* name)
{
    const TopicKindHooks& hooks = TopicKinds_Hooks();
    // A hook, when installed, decides which entry takes the name, and the shared picker is then
    // not needed at all. A hook that returns null raises, and so does one whose entry is not a
    // PickRegistry, through the cast below.
    kavrin::Object* entry = hooks.pickingEntry != nullptr ? hooks.pickingEntry() : &PartSelectionPicker()->header;
    if (entry == nullptr)
        kavrin_raise_null_reference();
    PickRegistry_set_PartName(reinterpret_cast<PickRegistry*>(kavrin_object_castclass(entry, App_PickRegistry)), name);
}
}

namespace
{
KAVRIN_EXTERN(PartSelectionOwnMaterial, "ZolvaEngine.Renderer::GetMaterial()", ZolvaEngine::Material*(ZolvaEngine::Renderer*));

// A non-null reference is not enough, as it can outlive the engine object behind it; the engine's
// own conversion to bool settles that. The null test has to come first.
bool PartSelectionAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(object)); }

// The lit part: its key and the colours its renderers' materials had, in the order the renderers
// are found (the collector does not see native lists, so the part is found again by its key).
struct PartSelectionLitPart
{
    std::string key;
    std::vector<ZolvaEngine::Color> colours;
};
PartSelectionLitPart& PartSelectionLitState()
{
    // One instance serves all topics and rows, which is why lighting a part from one row can
    // restore the part lit by another.
    static PartSelectionLitPart lit;
    return lit;
}

// The drawn renderers of the part under `key` (its own, or every one below a group); none for a
// key the model does not hold.
std::vector<ZolvaEngine::Renderer*> PartSelectionRenderers(const std::string& key)
{
    std::vector<ZolvaEngine::Renderer*> out;
    ModelRegistry* registry = ModelRegistry_get_Instance();
    // The cases without a usable model end here with an empty list, so callers need only test for
    // emptiness. The empty key is the usual one: it means that nothing is lit.
    if (key.empty() || registry == nullptr || !PartSelectionAlive(SingletonBehaviour_AsObject(registry)) || registry->partTable == nullptr)
        return out;
    kavrin::Object* handle = nullptr;
    kavrin::String* name = kavrin_string_new(key.c_str());
    // The lookup gives a part reference rather than the object itself, so the target is resolved
    // anew on each call and may be gone although the key is still known.
    if (!LayeredDictionary_TryGetValue(registry->partTable, &name->header, handle) || handle == nullptr)
        return out;
    ZolvaEngine::GameObject* part = PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(handle));
    if (!PartSelectionAlive(part))
        return out;
    kavrin::Array* all = ZolvaEngine::GameObject_GetComponentsInChildrenOf(part, ZolvaEngine_Renderer, false);
    for (uint32_t i = 0; all != nullptr && i < all->length; ++i)
        if (auto* renderer = kavrin::ArrayElements<ZolvaEngine::Renderer*>(all)[i]; PartSelectionAlive(renderer))
            out.push_back(renderer);
    return out;
}
}

void PartSelection_Light(kavrin::String* partName, ZolvaEngine::Color colour)
{
    // Restoring comes before anything is read from the new part. If a grey part is lit red and its
    // row is chosen again, grey is put back first, then recorded, then replaced by red; without
    // that order red would be recorded as the part's own colour.
    kavrin::String* property = kavrin_string_new(kPartSelectionColourProperty);
    PartSelectionLitPart& lit = PartSelectionLitState();
    const std::vector<ZolvaEngine::Renderer*> before = PartSelectionRenderers(lit.key);
    // Colours and renderers are paired by position. The loop stops at the shorter list, so a part
    // that is gone, or has fewer renderers than before, is not an error.
    for (size_t i = 0; i < before.size() && i < lit.colours.size(); ++i)
        ZolvaEngine::Material_SetColor(PartSelectionOwnMaterial(before[i]), property, lit.colours[i]);
    // The state is emptied before the early returns below, so after a null name or an unknown part
    // the next call has nothing to restore.
    lit = {};
    const std::string key = partName != nullptr ? ZolvaEngine::ScriptText(partName) : std::string();
    if (key.empty())
        return;
    const std::vector<ZolvaEngine::Renderer*> renderers = PartSelectionRenderers(key);
    // This also covers a part that exists but has no renderer, and the log line is the same. The
    // previous part has already been restored by now.
    if (renderers.empty())
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, (kPartSelectionNoPartLine + key + "\"").c_str(), nullptr);
        return;
    }
    // The key is stored only once there is something to light, so a non-empty key goes with at
    // least one recorded colour.
    lit.key = key;
    // Each renderer's own material (made from the shared one on first use), so that the parts
    // sharing a material stay as they are.
    for (ZolvaEngine::Renderer* renderer : renderers)
    {
        ZolvaEngine::Material* own = PartSelectionOwnMaterial(renderer);
        // The colour must be read before the next line overwrites it, and exactly one is added per
        // renderer to keep the positions aligned.
        lit.colours.push_back(ZolvaEngine::Material_GetColor(own, property));
        ZolvaEngine::Material_SetColor(own, property, colour);
    }
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (kPartSelectionLitLine + key + "\"").c_str(), nullptr);
}

kavrin::String* PartSelection_LitPart()
{
    // Answers from the native state, not from the picker, so it can differ from the picker's part
    // name, for instance when the model lacks the selected part.
    const std::string& key = PartSelectionLitState().key;
    return key.empty() ? nullptr : kavrin_string_new(key.c_str());
}

kavrin::String* PartViewPoint_ReadLabel(bcl::XmlReader* reader)
{
    // The attribute name is built from the language text: for "en" it is label_en. There is no
    // fallback to another language here, so an item without that attribute gets whatever the
    // attribute reader returns for a missing one.
    return TopicXml_Attribute(reader, (std::string(kPartSelectionLabelPrefix) + ZolvaEngine::ScriptText(Localizer_GetCurrentLanguage())).c_str());
}

ZolvaEngine::Color PartViewPoint_ReadColor(bcl::XmlReader* reader)
{
    // The channels are taken as written, with no scaling or clamping here: r="0.5" gives a red of
    // 0.5.
    return {TopicXml_Float(reader, kPartSelectionRedAttribute), TopicXml_Float(reader, kPartSelectionGreenAttribute),
            TopicXml_Float(reader, kPartSelectionBlueAttribute), 1.0f};
}

PartViewPoint* PartViewPoint_New(bcl::XmlReader* reader)
{
    auto* made = reinterpret_cast<PartViewPoint*>(kavrin_object_new(App_PartViewPoint));
    PartViewPoint_ctor(made, reader);
    return made;
}

float PartViewPoint_get_FocusValue1(PartViewPoint* self) { return self->focusValue1; }
void PartViewPoint_set_FocusValue1(PartViewPoint* self, float value) { self->focusValue1 = value; }
float PartViewPoint_get_FocusValue2(PartViewPoint* self) { return self->focusValue2; }
void PartViewPoint_set_FocusValue2(PartViewPoint* self, float value) { self->focusValue2 = value; }
float PartViewPoint_get_FocusValue3(PartViewPoint* self) { return self->focusValue3; }
void PartViewPoint_set_FocusValue3(PartViewPoint* self, float value) { self->focusValue3 = value; }
kavrin::String* PartViewPoint_get_PartName(PartViewPoint* self) { return self->partName; }
void PartViewPoint_set_PartName(PartViewPoint* self, kavrin::String* value) { self->partName = value; }
ZolvaEngine::Color PartViewPoint_get_Color(PartViewPoint* self) { return self->color; }
void PartViewPoint_set_Color(PartViewPoint* self, ZolvaEngine::Color value) { self->color = value; }
ZolvaEngine::Bounds PartViewPoint_get_Bounds(PartViewPoint* self) { return self->bounds; }
void PartViewPoint_set_Bounds(PartViewPoint* self, ZolvaEngine::Bounds value) { self->bounds = value; }

kavrin::String* PartViewPoint_GetTitle(PartViewPoint* self)
{
    // PartViewPoint_SetLabel stores any object as it is, so the type is checked here; a label that
    // is not a text stays stored but gives a null title.
    return self->base.first != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(self->base.first, System_String)) : nullptr;
}

void PartViewPoint_SetLabel(PartViewPoint* self, kavrin::Object* label) { self->base.first = label; }
ZolvaEngine::Color PartViewPoint_GetColor(PartViewPoint* self) { return self->color; }

// The row's select: the picker takes the record's colour and part as its selection, the record's
// own part is lit in that colour, then the camera controller's PickAndFocus (its FocusOnKeyPart)
// flies to that part, the view point's bounds its frame. The picker's own tint (SelectKey) lights a region of a part whose key
// texture divides it; a model part has no such texture, and the tint would go to every part
// sharing the target's materials, so the row lights its part itself.
void PartViewPoint_Focus(PartViewPoint* self)
{
    // Fetched first, so that a missing picker raises before the selection or the model has
    // changed.
    PickRegistry* picker = PartSelectionPicker();
    ZolvaEngine::Vector3 ignored{};
    PickRegistry_TryPick(picker, ignored, self->color);
    PickRegistry_set_PartName(picker, self->partName);
    // Lighting does not depend on the camera: without a controller the part is still selected and
    // lit, and only the flight is left out and logged.
    PartSelection_Light(self->partName, self->color);
    CameraController* camera = CameraController_get_Instance();
    if (camera == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, (kPartSelectionNoCameraLine + ZolvaEngine::ScriptText(self->partName)).c_str(), nullptr);
        return;
    }
    // The focus values go in the order 2, 3, 1, the same order in which the constructor reads yaw,
    // pitch and lift.
    CameraController_FocusOnKeyPart(camera, picker, self->bounds, self->focusValue2, self->focusValue3, self->focusValue1);
}

// HandleCenter of the picker (no record selected): its colour black, the lit part back to its own
// colours.
void PartViewPoint_ClearSelection(PartViewPoint*)
{
    ZolvaEngine::Vector3 ignored{};
    PickRegistry_TryPick(PartSelectionPicker(), ignored, ZolvaEngine::Color{0, 0, 0, 1});
    // The record is not consulted: whichever part is lit is restored, even one lit by another row.
    // A row's deselect must therefore run before the next row's select, or the new part would lose
    // its colour at once.
    PartSelection_Light(nullptr, ZolvaEngine::Color{});
}

void PartViewPoint_SyncToggle(PartViewPoint* self, kavrin::String* name, ToggleBase* toggle)
{
    // A null on either side counts as a different name, so two nulls do not match and the toggle
    // goes off.
    const bool own = name != nullptr && self->partName != nullptr && kavrin_string_equal(name, self->partName);
    const bool on = ToggleBase_get_isOn(toggle);
    // The toggle is written only when its state differs. For the part "pump", the name "valve"
    // turns a lit toggle off and leaves one that is off untouched.
    if (own && !on)
        ToggleBase_SetIsOnSilently(toggle, true);
    else if (!own && on)
        ToggleBase_SetIsOnSilently(toggle, false);
}

// Unlike PartSelectionPicker this hands back a null picker without raising, so callers have to
// check it.
PickRegistry* PartSelectionTopic_get_Picker() { return PartSelectionStatics()->picker; }
void PartSelectionTopic_set_Picker(PickRegistry* value) { PartSelectionStatics()->picker = value; }

void PartSelectionTopic_ctor(PartSelectionTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                             kavrin::String* topicId, kavrin::String* file)
{
    // targetName is not set here; it is filled when the page's target element is walked.
    TopicEntry_ctor(&self->base, id, title, section, number, topicId, file);
}

PartSelectionTopic* PartSelectionTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                                           kavrin::String* topicId, kavrin::String* file)
{
    auto* made = reinterpret_cast<PartSelectionTopic*>(kavrin_object_new(App_PartSelectionTopic));
    PartSelectionTopic_ctor(made, id, title, section, number, topicId, file);
    return made;
}

// The scene-command kind's name: the topic's screen view is the scene topics' one.
kavrin::String* PartSelectionTopic_get_TypeName(PartSelectionTopic*) { return kavrin_string_new(kTopicKindSceneCommand); }

kavrin::IEnumerator* PartSelectionTopic_Open(PartSelectionTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    // This is a plain function, not a coroutine, so the set-up below happens at the call itself,
    // before the returned enumerator is first advanced. The walk's handlers rely on that, since
    // they raise without a picker.
    PartSelectionTopicStatics* statics = PartSelectionStatics();
    // The picker is made once and reused by later opens and other topics of the kind, so records
    // of earlier pages are still in it; PartSelectionRegister is written for that.
    if (statics->picker == nullptr)
        statics->picker = PickRegistry_New();
    PickRegistry_set_Instance(statics->picker);
    InputLock_set_InputAllowed(false);
    TopicKinds_PreparePage(false);
    return TopicEntry_Open(&self->base, onDone);
}

kavrin::IEnumerator* PartSelectionTopic_HandleElementRoutine(PartSelectionTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>*)
{
    if (TopicXml_NameIs(reader, kPartSelectionTargetElement))
    {
        // Kept on the topic because a later fade element needs it. A page should therefore have
        // its target element before its fade elements; otherwise they show the name left from an
        // earlier open, or none.
        self->targetName = TopicXml_Attribute(reader, kPartSelectionTargetAttribute);
        // The name is handed over before the move starts, so the entry already knows its target
        // while the routine runs.
        PartSelectionTopicSetTarget(self->targetName);
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_LayerMoveRoutine(reader));
    }
    else if (TopicXml_NameIs(reader, kPartSelectionFadeElement))
    {
        // The fade is yielded first and the part shown when this routine resumes; swapping the two
        // would show the part ahead of the fade.
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_FadeRoutine(reader));
        PickRegistry_ShowPart(PartSelectionPicker(), self->targetName);
    }
    else if (TopicXml_NameIs(reader, kPartSelectionItemElement))
    {
        // Rows come from the synchronous parse alone (it runs after this walk in every open and
        // again after a language change), so each view point has one row.
        if (PartSelectionIsViewPoint(reader))
        {
            PartViewPoint* point = PartViewPoint_New(reader);
            // The record is stored under its part name, so that name serves both as the picker's
            // key and as the key of the part in the model. An item without a name raises in
            // PartSelectionRegister.
            PartSelectionRegister(point->partName, &point->base.header);
        }
        else
            PartSelectionRegister(TopicXml_Attribute(reader, kPartSelectionNameAttribute), &PartColorLabel_NewFromElement(reader)->header);
    }
}

void PartSelectionTopic_ParseElement(PartSelectionTopic*, bcl::XmlReader* reader)
{
    // Runs for every element, ahead of the item test, so that language text outside the items is
    // handled too.
    SceneCommandTopic_ParseLanguageText(reader);
    if (!TopicXml_NameIs(reader, kPartSelectionItemElement))
        return;
    kavrin::String* name = TopicXml_Attribute(reader, kPartSelectionNameAttribute);
    kavrin::Object* record = nullptr;
    // Only records the walk has registered are handled. An item with no name or no record is
    // passed over silently here, whereas the walk raises for a missing name.
    if (name == nullptr || !kavrin::dictionary_detail::TryGetValue(PartSelectionPicker()->Keys, name, record) || record == nullptr)
        return;
    // Comes before the view-point test so that plain labels are renewed as well. After a change
    // from "en" to "de", a record made with label_en takes the text of label_de while its colour,
    // bounds and identity stay the same.
    IColorKeyEntry_SetLabel(record, reinterpret_cast<kavrin::Object*>(PartViewPoint_ReadLabel(reader)));
    if (PartSelectionIsViewPoint(reader))
        TopicKinds_AddRow(kavrin_object_isinst(record, App_PartViewPoint));
}

// Only the static reference is dropped, and with it the records reached through it; the next open
// makes a new picker and installs it.
void PartSelectionTopic_ResetForTests() { PartSelectionStatics()->picker = nullptr; }
}

using namespace App;

// The signature has no parameters and no result, matching PartViewPoint_Focus apart from the
// record it is bound to.
KAVRIN_DELEGATE(App_PartViewPointCallback, PartViewPointCallback, kAppScriptAssembly, "public sealed class App.PartViewPointCallback", void())

KAVRIN_BEGIN_CLASS(App_PartViewPoint, PartViewPoint, kAppScriptAssembly, "public class App.PartViewPoint : App.ObjectPair, App.IColorKeyEntry")
    KAVRIN_FIELD(focusValue1, "private")
    KAVRIN_FIELD(focusValue2, "private")
    KAVRIN_FIELD(focusValue3, "private")
    KAVRIN_FIELD(partName, "private")
    KAVRIN_FIELD(color, "private")
    KAVRIN_FIELD(bounds, "private")
    KAVRIN_METHOD(PartViewPoint_ctor, "public .ctor(reader)")
    KAVRIN_METHOD(PartViewPoint_get_FocusValue1, "public get_FocusValue1()")
    KAVRIN_METHOD(PartViewPoint_set_FocusValue1, "public set_FocusValue1(value)")
    KAVRIN_METHOD(PartViewPoint_get_FocusValue2, "public get_FocusValue2()")
    KAVRIN_METHOD(PartViewPoint_set_FocusValue2, "public set_FocusValue2(value)")
    KAVRIN_METHOD(PartViewPoint_get_FocusValue3, "public get_FocusValue3()")
    KAVRIN_METHOD(PartViewPoint_set_FocusValue3, "public set_FocusValue3(value)")
    KAVRIN_METHOD(PartViewPoint_get_PartName, "public get_PartName()")
    KAVRIN_METHOD(PartViewPoint_set_PartName, "public set_PartName(value)")
    KAVRIN_METHOD(PartViewPoint_get_Color, "public get_Color()")
    KAVRIN_METHOD(PartViewPoint_set_Color, "public set_Color(value)")
    KAVRIN_METHOD(PartViewPoint_get_Bounds, "public get_Bounds()")
    KAVRIN_METHOD(PartViewPoint_set_Bounds, "public set_Bounds(value)")
    KAVRIN_METHOD(PartViewPoint_GetTitle, "public GetTitle()")
    KAVRIN_METHOD(PartViewPoint_SetLabel, "public SetLabel(label)")
    KAVRIN_METHOD(PartViewPoint_GetColor, "public GetColor()")
    KAVRIN_METHOD(PartViewPoint_Focus, "public virtual Focus()")
    KAVRIN_METHOD(PartViewPoint_ClearSelection, "public virtual ClearSelection()")
    KAVRIN_METHOD(PartViewPoint_SyncToggle, "public SyncToggle(name, toggle)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PartSelectionTopic, PartSelectionTopic, kAppScriptAssembly, "public class App.PartSelectionTopic : App.TopicEntry")
    KAVRIN_STATICS(PartSelectionTopicStatics)
    KAVRIN_STATIC_FIELD(picker, "private static App.PickRegistry")
    KAVRIN_FIELD(targetName, "private")
    KAVRIN_METHOD(PartSelectionTopic_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(PartSelectionTopic_get_TypeName, "public override get_KindName()")
    KAVRIN_METHOD(PartSelectionTopic_get_TypeName, "public get_TypeName()")
    KAVRIN_METHOD(PartSelectionTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(PartSelectionTopic_HandleElementRoutine, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(PartSelectionTopic_HandleElementRoutine, "public HandleElementRoutine(reader, arguments)")
    KAVRIN_METHOD(PartSelectionTopic_ParseElement, "public override ParseElement(reader)")
    KAVRIN_METHOD(PartSelectionTopic_get_Picker, "public static get_Picker()")
    KAVRIN_METHOD(PartSelectionTopic_set_Picker, "public static set_Picker(value)")
KAVRIN_END_CLASS()
