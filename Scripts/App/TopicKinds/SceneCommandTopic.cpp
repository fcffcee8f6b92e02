// App.SceneCommandTopic and App.SceneViewTopic with their rows: the scene topics.

#include "Scripts/App/TopicKinds/SceneCommandTopic.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Viewer/PartPickMode.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Turns the XML pages of scene topics into article text, 3D view commands and selectable rows. A
// page is read in two ways: the coroutine walk goes from HandleElement through the virtual
// HandleSceneElement to the layer-move and fade routines, while the synchronous ParseElement sets
// the article text and adds the rows. The two meet in one static string, the current target: a
// layer move writes it and a row's MoveToCurrent reads it. The selection manager must exist before
// a scene view is opened, and the topic screen before article text is set, or a null reference is
// raised.
SceneCommandTopicStatics* SceneCommandStatics() { return kavrin::ClassStatics<SceneCommandTopicStatics>(App_SceneCommandTopic); }
SceneViewTopicStatics* SceneViewStatics() { return kavrin::ClassStatics<SceneViewTopicStatics>(App_SceneViewTopic); }

void SceneCommandSetArticle(kavrin::String* text)
{
    TopicScreen* screen = TopicScreen_get_Instance();
    // A missing screen raises instead of dropping the text, so both parse paths need the topic
    // screen to be up first.
    if (screen == nullptr)
        kavrin_raise_null_reference();
    TopicScreen_SetArticleText(screen, text);
}

void ObjectPair_ctor(ObjectPair*) {}

// Both attributes are read before TopicXml_NextText, because that call takes the text from the
// following node and the reader is then no longer relied on to stand on the row element.
void SceneViewRow_ctor(SceneViewRow* self, bcl::XmlReader* reader)
{
    // The attribute name is built from the language, so with a current language of "en" the label
    // comes from "label_en". The label is fixed at this moment; a language change needs new rows.
    self->label = TopicXml_Attribute(reader, (std::string(kSceneRowLabelPrefix) + ZolvaEngine::ScriptText(Localizer_GetCurrentLanguage())).c_str());
    self->flagged = TopicXml_Has(reader, kSceneFlagAttribute);
    kavrin::String* text = nullptr;
    // A row without text gets no target assigned here, yet it is still built with its label and
    // flag.
    if (TopicXml_NextText(reader, text))
        self->target = text;
    self->attachment = nullptr;
}

// Finds a parameterless method by its registered name, which has no C++ prefix: "MoveToTarget",
// not "SceneViewRow_MoveToTarget". A name that is not registered raises here, before a null method
// could reach the virtual call.
kavrin::Method* SceneViewRowMember(const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_SceneViewRow, name, 0);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}
}

ObjectPair* ObjectPair_New() { return reinterpret_cast<ObjectPair*>(kavrin_object_new(App_ObjectPair)); }
kavrin::Object* ObjectPair_get_First(ObjectPair* self) { return self->first; }
void ObjectPair_set_First(ObjectPair* self, kavrin::Object* value) { self->first = value; }
kavrin::Object* ObjectPair_get_Second(ObjectPair* self) { return self->second; }
void ObjectPair_set_Second(ObjectPair* self, kavrin::Object* value) { self->second = value; }

SceneViewRow* SceneViewRow_New(bcl::XmlReader* reader)
{
    auto* made = reinterpret_cast<SceneViewRow*>(kavrin_object_new(App_SceneViewRow));
    SceneViewRow_ctor(made, reader);
    return made;
}

kavrin::String* SceneViewRow_get_Label(SceneViewRow* self) { return self->label; }
bool SceneViewRow_get_Flagged(SceneViewRow* self) { return self->flagged; }
void SceneViewRow_set_Flagged(SceneViewRow* self, bool value) { self->flagged = value; }
kavrin::String* SceneViewRow_get_Target(SceneViewRow* self) { return self->target; }
void SceneViewRow_set_Target(SceneViewRow* self, kavrin::String* value) { self->target = value; }

// Returns the started coroutine so that a caller can wait for the flight. It may be null: the move
// hook in SceneRoutines returns null when there is no live camera rig. That hook ignores the two
// trailing numbers.
ZolvaEngine::Coroutine* SceneViewRow_MoveToTarget(SceneViewRow* self) { return TopicKinds_StartMoveTo(self->target, 1, 1); }
// The target is read when the call is made, not when the row is built, so a row goes back to the
// target of the latest layer move even if that move came after the row.
ZolvaEngine::Coroutine* SceneViewRow_MoveToCurrent(SceneViewRow*) { return TopicKinds_StartMoveTo(SceneCommandTopic_get_CurrentTarget(), 1, 1); }

// Dispatches through the object's own method slot, so an override in a derived row runs. The
// lookup is done once and kept in a function static.
ZolvaEngine::Coroutine* SceneViewRow_Virtual_MoveToTarget(SceneViewRow* self)
{
    static kavrin::Method* method = SceneViewRowMember("MoveToTarget");
    return kavrin::CallVirtual<ZolvaEngine::Coroutine*>(method, self);
}

ZolvaEngine::Coroutine* SceneViewRow_Virtual_MoveToCurrent(SceneViewRow* self)
{
    static kavrin::Method* method = SceneViewRowMember("MoveToCurrent");
    return kavrin::CallVirtual<ZolvaEngine::Coroutine*>(method, self);
}

// One value shared by all scene topics, not one per topic. Neither Open in these kinds clears it,
// so a target can outlast the topic that set it.
kavrin::String* SceneCommandTopic_get_CurrentTarget() { return SceneCommandStatics()->currentTarget; }
void SceneCommandTopic_set_CurrentTarget(kavrin::String* value) { SceneCommandStatics()->currentTarget = value; }

// The synchronous twin of the text branch in HandleElement. Elements with another name are left
// untouched for the caller to test, and an element without text leaves the article as it was.
void SceneCommandTopic_ParseLanguageText(bcl::XmlReader* reader)
{
    if (!TopicXml_NameIs(reader, Localizer_GetCurrentLanguage()))
        return;
    kavrin::String* text = nullptr;
    if (TopicXml_NextText(reader, text))
        SceneCommandSetArticle(text);
}

kavrin::IEnumerator* SceneCommandTopic_LayerMoveRoutine(bcl::XmlReader* reader)
{
    // The flag is read while the reader still stands on the element. With it the layer is
    // "ModelBones", without it "Model".
    kavrin::String* layer = kavrin_string_new(TopicXml_Has(reader, kSceneFlagAttribute) ? kSceneFlaggedLayer : kSceneDefaultLayer);
    CameraController* camera = CameraController_get_Instance();
    // A missing camera controller is only logged, and the routine goes on to record the target and
    // ask for the move.
    if (camera != nullptr)
        CameraController_ShowLayerOnly(camera, layer);
    else
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   ("SceneCommandTopic: no camera controller to show the layer " + ZolvaEngine::ScriptText(layer)).c_str(), nullptr);
    kavrin::String* text = nullptr;
    // An element without text changes the layer only: the view stays put and the earlier current
    // target is kept.
    if (!TopicXml_NextText(reader, text))
        co_return;
    // Stored before the flight starts, so a row deselected while the view is still moving already
    // returns to the new target.
    SceneCommandTopic_set_CurrentTarget(text);
    co_yield TopicKinds_StartMoveTo(text, 1, 1);
}

kavrin::IEnumerator* SceneCommandTopic_FadeRoutine(bcl::XmlReader* reader)
{
    kavrin::String* name = TopicXml_Attribute(reader, kSceneNameAttribute);
    // An element without a name attribute still sends a string object, not null, because the fade
    // routine measures the name's length before it does anything else.
    co_yield TopicKinds_StartFade(name != nullptr ? name : kavrin_string_new(""), 0);
}

kavrin::String* SceneCommandTopic_get_KindName(SceneCommandTopic*) { return kavrin_string_new(kTopicKindSceneCommand); }
int32_t SceneCommandTopic_get_IconIndex(SceneCommandTopic*) { return kSceneCommandIconIndex; }
kavrin::String* SceneCommandTopic_get_KindText(SceneCommandTopic*) { return kavrin_string_new(kSceneCommandKindText); }

// This is a plain function that returns the base's enumerator, not a coroutine. The input lock and
// page preparation therefore take effect at the call itself, before the enumerator is first
// stepped.
kavrin::IEnumerator* SceneCommandTopic_Open(SceneCommandTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    InputLock_set_InputAllowed(false);
    TopicKinds_PreparePage(false);
    return TopicEntry_Open(&self->base, onDone);
}

// With a current language of "en", an "en" element becomes the article and a "fade" element goes
// to the kind's own routine. Text elements of other languages take that second path too, and
// SceneViewTopic ignores them because they match none of its names.
kavrin::IEnumerator* SceneCommandTopic_HandleElement(SceneCommandTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>*)
{
    if (!TopicXml_NameIs(reader, Localizer_GetCurrentLanguage()))
    {
        // The walk waits here for the scene routine. Both read from the same reader, so going on
        // early would let them advance it against each other and would break the order of the
        // page's commands.
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_CallHandleSceneElement(self, reader));
        co_return;
    }
    kavrin::String* text = nullptr;
    if (TopicXml_NextText(reader, text))
        SceneCommandSetArticle(text);
}

// The method is abstract on this class, so the lookup by name and one parameter only identifies
// the slot; the object's class supplies the body.
kavrin::IEnumerator* SceneCommandTopic_CallHandleSceneElement(SceneCommandTopic* self, bcl::XmlReader* reader)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_SceneCommandTopic, "HandleSceneElement", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, reader);
}

void SceneCommandTopic_LogUse(SceneCommandTopic* self)
{
    TopicEntry_LogEvent(CatalogItem_CallGetName(&self->base.base.base.base), kavrin_string_new(kSceneCommandUsage));
}

// Calls the TopicEntry constructor directly, since SceneCommandTopic adds no fields and has no
// constructor of its own.
void SceneViewTopic_ctor(SceneViewTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                         kavrin::String* topicId, kavrin::String* file)
{
    TopicEntry_ctor(&self->base.base, id, title, section, number, topicId, file);
}

SceneViewTopic* SceneViewTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                                   kavrin::String* file)
{
    auto* made = reinterpret_cast<SceneViewTopic*>(kavrin_object_new(App_SceneViewTopic));
    SceneViewTopic_ctor(made, id, title, section, number, topicId, file);
    return made;
}

kavrin::String* SceneViewTopic_get_KindName(SceneViewTopic*) { return kavrin_string_new(kTopicKindSceneView); }
bool SceneViewTopic_get_InteractionFlag(SceneViewTopic*) { return true; }

// Goes through the virtual slot, so a derived topic can answer differently from the fixed true
// above and change what Open passes to the expand hook.
bool SceneViewTopic_CallGetInteractionFlag(SceneViewTopic* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_SceneViewTopic, "get_InteractionFlag", 0);
    return kavrin::CallVirtual<bool>(method, self);
}

kavrin::Object* SceneViewTopic_get_PickMode() { return SceneViewStatics()->pickMode; }

kavrin::IEnumerator* SceneViewTopic_Open(SceneViewTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    SceneViewTopicStatics* statics = SceneViewStatics();
    // The pick mode is made once and reused by every later open of any scene view, until the test
    // reset clears it.
    if (statics->pickMode == nullptr)
        statics->pickMode = reinterpret_cast<kavrin::Object*>(PartPickMode_New());
    // The picking camera reads its pick handler from the selection manager.
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr)
        kavrin_raise_null_reference();
    // Set on every open, not just the first, so the shared pick mode is in place again even if
    // another handler was set in between.
    SelectionManager_set_PickHandler(selection, statics->pickMode);
    // The hook is optional. The one SceneRoutines installs passes the flag to the part information
    // panel, and does nothing if no panel is found.
    if (TopicKinds_Hooks().OnExpandChanged != nullptr)
        TopicKinds_Hooks().OnExpandChanged(SceneViewTopic_CallGetInteractionFlag(self));
    // These steps repeat SceneCommandTopic_Open instead of calling it, so a change to the shared
    // opening sequence has to be made in both places.
    InputLock_set_InputAllowed(false);
    TopicKinds_PreparePage(false);
    return TopicEntry_Open(&self->base.base, onDone);
}

kavrin::IEnumerator* SceneViewTopic_HandleSceneElement(SceneViewTopic*, bcl::XmlReader* reader)
{
    if (TopicXml_NameIs(reader, kSceneViewTypeName))
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_LayerMoveRoutine(reader));
    else if (TopicXml_NameIs(reader, kSceneFadeElement))
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_FadeRoutine(reader));
    // Row elements end at once: the rows come from the synchronous parse, which runs after this walk
    // in every open and after a language change, so each row shows once.
}

// Runs no view commands, so parsing the page again refreshes the article and rows without moving
// the camera or fading parts.
void SceneViewTopic_ParseElement(SceneViewTopic*, bcl::XmlReader* reader)
{
    SceneCommandTopic_ParseLanguageText(reader);
    // Each matching element makes a new row object; rows from an earlier parse are neither looked
    // up nor updated here.
    if (TopicXml_NameIs(reader, kSceneRowElement))
        TopicKinds_AddRow(&SceneViewRow_New(reader)->header);
}

// These statics outlive any topic, so without the reset one test's target and pick mode would
// carry over into the next.
void SceneCommandTopic_ResetForTests()
{
    SceneCommandStatics()->currentTarget = nullptr;
    SceneViewStatics()->pickMode = nullptr;
}
}

using namespace App;

// The names and parameter counts in these tables are what the lookups above search for:
// MoveToTarget and MoveToCurrent with none, HandleSceneElement with one, get_InteractionFlag with
// none. Rename or change a signature here only together with its lookup.
KAVRIN_BEGIN_CLASS(App_ObjectPair, ObjectPair, kAppScriptAssembly, "public class App.ObjectPair")
    KAVRIN_FIELD(first, "private")
    KAVRIN_FIELD(second, "private")
    KAVRIN_METHOD(ObjectPair_ctor, "public .ctor()")
    KAVRIN_METHOD(ObjectPair_get_First, "public get_First()")
    KAVRIN_METHOD(ObjectPair_set_First, "public set_First(value)")
    KAVRIN_METHOD(ObjectPair_get_Second, "public get_Second()")
    KAVRIN_METHOD(ObjectPair_set_Second, "public set_Second(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SceneViewRow, SceneViewRow, kAppScriptAssembly, "public class App.SceneViewRow")
    KAVRIN_FIELD(label, "public")
    KAVRIN_FIELD(attachment, "public")
    KAVRIN_FIELD(flagged, "private")
    KAVRIN_FIELD(target, "private")
    KAVRIN_METHOD(SceneViewRow_ctor, "public .ctor(reader)")
    KAVRIN_METHOD(SceneViewRow_get_Flagged, "public get_Flagged()")
    KAVRIN_METHOD(SceneViewRow_set_Flagged, "public set_Flagged(value)")
    KAVRIN_METHOD(SceneViewRow_get_Target, "public get_Target()")
    KAVRIN_METHOD(SceneViewRow_set_Target, "public set_Target(value)")
    KAVRIN_METHOD(SceneViewRow_MoveToTarget, "public virtual MoveToTarget()")
    KAVRIN_METHOD(SceneViewRow_MoveToCurrent, "public virtual MoveToCurrent()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SceneCommandTopic, SceneCommandTopic, kAppScriptAssembly, "public abstract class App.SceneCommandTopic : App.TopicEntry")
    KAVRIN_STATICS(SceneCommandTopicStatics)
    KAVRIN_STATIC_FIELD(currentTarget, "private static string")
    KAVRIN_METHOD(SceneCommandTopic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(SceneCommandTopic_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(SceneCommandTopic_get_KindText, "public virtual get_KindText()")
    KAVRIN_METHOD(SceneCommandTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(SceneCommandTopic_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator HandleSceneElement(System.Xml.XmlReader reader)")
    KAVRIN_METHOD(SceneCommandTopic_get_CurrentTarget, "public static get_CurrentTarget()")
    KAVRIN_METHOD(SceneCommandTopic_set_CurrentTarget, "public static set_CurrentTarget(value)")
    KAVRIN_METHOD(SceneCommandTopic_ParseLanguageText, "public static ParseLanguageText(reader)")
    KAVRIN_METHOD(SceneCommandTopic_LayerMoveRoutine, "public static LayerMoveRoutine(reader)")
    KAVRIN_METHOD(SceneCommandTopic_FadeRoutine, "public static FadeRoutine(reader)")
    KAVRIN_METHOD(SceneCommandTopic_LogUse, "public LogUse()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SceneViewTopic, SceneViewTopic, kAppScriptAssembly, "public class App.SceneViewTopic : App.SceneCommandTopic")
    KAVRIN_STATICS(SceneViewTopicStatics)
    KAVRIN_STATIC_FIELD(pickMode, "private static App.PartPickMode")
    KAVRIN_METHOD(SceneViewTopic_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(SceneViewTopic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(SceneViewTopic_get_InteractionFlag, "public virtual get_InteractionFlag()")
    KAVRIN_METHOD(SceneViewTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(SceneViewTopic_HandleSceneElement, "public override HandleSceneElement(reader)")
    KAVRIN_METHOD(SceneViewTopic_ParseElement, "public override ParseElement(reader)")
KAVRIN_END_CLASS()
