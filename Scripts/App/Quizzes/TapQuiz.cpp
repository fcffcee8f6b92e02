// App.TapQuiz: the quiz of taps on the model.

#include "Scripts/App/Quizzes/TapQuiz.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/PartPickMode.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// One picking mode serves all tap quizzes; it lives in the class's static block and is made at the
// first request.
struct TapQuizStatics
{
    PartPickMode* pickMode;
};

namespace
{
TapQuizStatics* TapQuizStaticBlock() { return kavrin::ClassStatics<TapQuizStatics>(App_TapQuiz); }

bool TapQuizIsElement(bcl::XmlReader* reader) { return bcl::XmlReader_get_NodeType(reader) == bcl::XmlNodeType::Element; }

bool TapQuizNameIs(bcl::XmlReader* reader, const char* name) { return kavrin_string_equal(bcl::XmlReader_get_Name(reader), kavrin_string_new(name)); }

// Reads on until the current node is an element (named `name` when given); false at the end.
bool TapQuizReadToElement(bcl::XmlReader* reader, const char* name)
{
    // The reader moves before the first test, so an element it already stands on is passed over.
    // TapQuiz_ReadHeader has to allow for that.
    while (bcl::XmlReader_Read(reader))
    {
        if (TapQuizIsElement(reader) && (name == nullptr || TapQuizNameIs(reader, name)))
            return true;
    }
    return false;
}

// The picking mode goes where the picking camera reads it: the selection manager's pick handler.
void TapQuizInstallPickMode()
{
    PartPickMode* mode = TapQuiz_get_PickMode();
    SelectionManager* selection = SelectionManager_get_Instance();
    // Without a living selection manager the mode is still created, but nothing is installed.
    if (selection != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(selection)))
        SelectionManager_set_PickHandler(selection, reinterpret_cast<kavrin::Object*>(mode));
}
}

void TapQuiz_ctor(TapQuiz* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                  kavrin::String* file, kavrin::String* id, kavrin::String* maxScore)
{
    ScoredEntry_ctorFromText(&self->base, title, section, letter, topicId, file, id, maxScore);
}

kavrin::String* TapQuiz_get_KindName(TapQuiz*) { return kavrin_string_new(kTapQuizKind); }

int32_t TapQuiz_get_IconIndex(TapQuiz*) { return kTapQuizIcon; }

PartPickMode* TapQuiz_get_PickMode()
{
    TapQuizStatics* statics = TapQuizStaticBlock();
    if (statics->pickMode == nullptr)
        statics->pickMode = PartPickMode_New();
    return statics->pickMode;
}

// The reader only moves forward, so the order is fixed: the root's attributes, the parts text,
// then the separator, where the reader is left. If the root or the parts element is not found, the
// remaining fields of the set keep the values they had.
void TapQuiz_ReadHeader(TapQuestionSet* set, bcl::XmlReader* reader)
{
    if (!TapQuizReadToElement(reader, nullptr))
        return;
    kavrin::String* scene = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kQuizSceneAttribute));
    set->sceneName = scene != nullptr ? scene : kavrin_string_empty();
    // Presence alone counts; an attribute with the value "false" still sets the flag.
    set->altLayers = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kQuizAltLayersAttribute)) != nullptr;
    if (!TapQuizReadToElement(reader, kQuizPartsElement))
        return;
    // One step leads from the parts element's start tag to its content, whose value is the text
    // wanted.
    if (bcl::XmlReader_Read(reader))
    {
        kavrin::String* parts = bcl::XmlReader_get_Value(reader);
        set->partsText = parts != nullptr ? parts : kavrin_string_empty();
    }
    // With an empty parts element, that step can already land on the separator. Searching on from
    // there would skip it and run to a later one or to the end.
    if (TapQuizIsElement(reader) && TapQuizNameIs(reader, kQuizSeparatorElement))
        return;
    TapQuizReadToElement(reader, kQuizSeparatorElement);
}

void TapQuizHeaderReader_Read(TapQuizHeaderReader* self, bcl::XmlReader* reader) { TapQuiz_ReadHeader(self->set, reader); }

// The handler receives only a reader, so a closure object carries the set to it. The same set goes
// to QuizEntry_Open, which puts header and questions into one object. The pick mode installer is
// passed as a function and does not run here.
kavrin::IEnumerator* TapQuiz_Open(TapQuiz* self, ZolvaEngine::Events::EventCallback* onDone)
{
    TapQuestionSet* set = TapQuestionSet_New();
    auto* closure = reinterpret_cast<TapQuizHeaderReader*>(kavrin_object_new(App_TapQuizHeaderReader));
    closure->set = set;
    static kavrin::Method* read = kavrin_class_get_method_from_name(App_TapQuizHeaderReader, "Read", 1);
    auto* before = reinterpret_cast<XmlReaderHandler*>(kavrin_delegate_new(App_XmlReaderHandler, &closure->header, read));
    return QuizEntry_Open(&self->base, &set->base, before, kTapQuizPanelMode, TapQuizInstallPickMode, onDone);
}

kavrin::IEnumerator* TapQuiz_HandleElement(TapQuiz*, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // The set comes from the arguments, not from the entry, so the entry itself keeps no parsing
    // state.
    QuizEntry_ParseQuestion(QuizEntry_SetOf(arguments, App_TapQuestionSet), reader, arguments);
    // Yields once per element, which lets whoever steps the coroutine spread a long question file
    // over several steps.
    co_yield nullptr;
}

// Drops the shared mode, so the next request makes a new one; a handler already given to the
// selection manager is not taken back.
void TapQuiz_ResetForTests() { TapQuizStaticBlock()->pickMode = nullptr; }
}

using namespace App;

// TapQuiz_Open finds the handler by the name "Read" and one argument, so this string and that
// lookup must agree.
KAVRIN_BEGIN_CLASS(App_TapQuizHeaderReader, TapQuizHeaderReader, kAppScriptAssembly, "private sealed class App.TapQuiz/HeaderReader")
    KAVRIN_FIELD(set, "public")
    KAVRIN_METHOD(TapQuizHeaderReader_Read, "public Read(reader)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TapQuiz, TapQuiz, kAppScriptAssembly, "public class App.TapQuiz : App.ScoredEntry")
    KAVRIN_STATICS(TapQuizStatics)
    KAVRIN_STATIC_FIELD(pickMode, "private static App.PartPickMode")
    KAVRIN_METHOD(TapQuiz_ctor, "public .ctor(title, section, letter, topicId, file, id, maxScoreText)")
    KAVRIN_METHOD(TapQuiz_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(TapQuiz_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(TapQuiz_Open, "public override Open(onDone)")
    KAVRIN_METHOD(TapQuiz_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(TapQuiz_get_PickMode, "private static get_PickMode()")
KAVRIN_END_CLASS()
