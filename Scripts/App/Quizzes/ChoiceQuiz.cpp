// App.ChoiceQuiz and the opening both quiz kinds share.

#include "Scripts/App/Quizzes/ChoiceQuiz.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Quizzes/TapQuiz.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
// Turns a catalogue quiz entry into a played quiz. Opening locks input, then steps the page walk
// by hand; for a choice quiz that walk hands elements to the element routine, which parses one
// question at a time into a fresh question set. The set and the first fault text travel together
// in a two-slot argument array, so a broken page still leaves the questions read so far. The
// filled set then goes to the quiz controller, or to a hook that replaces it, with a score
// callback bound to the entry. The done callback and the onboarding topic follow in that order.
struct ChoiceQuizStatics
{
    // Built on first use by ChoiceQuiz_SkipDelegate and then shared by each later opening.
    XmlReaderHandler* skipToFirstQuestion;
};

namespace
{
// Shared by both quiz kinds. A null member means the default route, so the hooks can be set one at
// a time.
QuizEntryHooks s_QuizEntryHooks;
// Limits the missing-onboarding log to one line, since the lookup is repeated after each quiz.
bool s_QuizEntryOnboardMissingLogged = false;

ChoiceQuizStatics* ChoiceQuizStaticBlock() { return kavrin::ClassStatics<ChoiceQuizStatics>(App_ChoiceQuiz); }

bool ChoiceQuizNameIs(bcl::XmlReader* reader, const char* name)
{
    return kavrin_string_equal(bcl::XmlReader_get_Name(reader), kavrin_string_new(name));
}

// The quiz controller's run: StartQuiz with the kind's mode as the part flag and the chapter end
// as the last-quiz flag (the next-quiz button leads nowhere after a chapter's last quiz).
kavrin::IEnumerator* QuizEntryDefaultRun(kavrin::String*, int32_t index, kavrin::String* name, int32_t mode, bool endsChapter,
                                         QuizScoreCallback* onScore, QuestionSet* set)
{
    // The null test comes first because the engine's own object test needs the controller
    // converted to an object; a non-null controller can still fail that second test.
    QuizController* controller = QuizController_get_Instance();
    if (controller == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(controller)))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, "Quiz: there is no quiz controller in the scene; the quiz is not shown", nullptr);
        // Null tells QuizEntry_Open that there is nothing to wait for; it still goes on to the
        // done callback and the onboarding.
        return nullptr;
    }
    // Only mode 1, the tap quiz, sets the part flag; mode 0 passes false. The name fills two
    // separate parameters.
    return QuizController_StartQuiz(controller, index, set, name, mode == 1, name, onScore, endsChapter);
}

// A missing exception or message gives the empty string rather than null, because callers store
// the result in the fault slot, where non-null means that a fault happened.
kavrin::String* QuizEntryFaultText(kavrin::Object* raised)
{
    auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised);
    return exception != nullptr && exception->_message != nullptr ? exception->_message : kavrin_string_empty();
}

// One MoveNext of the page walk: false at its end or at a fault, whose text goes to the argument
// array's second slot (where a question's reading leaves its own fault first).
bool QuizEntryStep(kavrin::IEnumerator* walk, kavrin::Object*& yielded, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // A missing walk counts as one that has already ended, so the quiz goes on with whatever the
    // set holds.
    if (walk == nullptr)
        return false;
    // The walk is known only as an enumerator, so both methods are looked up on its actual class
    // at each step.
    kavrin::Class* klass = kavrin_object_get_class(&walk->header);
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(klass, "MoveNext", 0);
    kavrin::Method* current = kavrin_class_get_method_from_name(klass, "get_Current", 0);
    if (moveNext == nullptr || current == nullptr)
        kavrin_raise_missing_method("MoveNext");
    // With an exception slot passed, a throwing MoveNext reports here instead of unwinding through
    // the opening coroutine.
    kavrin::Object* raised = nullptr;
    kavrin::Object* more = kavrin_runtime_invoke(moveNext, walk, nullptr, &raised);
    if (raised != nullptr)
    {
        // The first fault wins: once a question's parsing has stored its text, the walk's own
        // failure on the same broken page must not replace it.
        if (arguments->data()[1] == nullptr)
            arguments->data()[1] = &QuizEntryFaultText(raised)->header;
        return false;
    }
    // MoveNext's result comes back as a boxed bool and has to be unboxed; testing the pointer
    // alone would take a boxed false for true.
    if (more == nullptr || !*static_cast<bool*>(kavrin_object_unbox(more)))
        return false;
    yielded = kavrin_runtime_invoke(current, walk, nullptr, nullptr);
    return true;
}

// Goes through the hook when one is set; otherwise the controller is found by class name at run
// time, so this code needs no header of it.
void QuizEntryOpenOnboarding(kavrin::String* id)
{
    if (s_QuizEntryHooks.openOnboarding != nullptr)
    {
        s_QuizEntryHooks.openOnboarding(id);
        return;
    }
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "OnboardController");
    kavrin::Method* instance = klass ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    kavrin::Method* open = klass ? kavrin_class_get_method_from_name(klass, "OpenTopic", 1) : nullptr;
    // OpenTopic is preferred and Open is the fallback. Both are looked up with one parameter, so
    // the same argument array serves either.
    if (open == nullptr && klass != nullptr)
        open = kavrin_class_get_method_from_name(klass, "Open", 1);
    // get_Instance is static, hence the null target; its result is the object that the open method
    // is invoked on.
    kavrin::Object* target = instance ? kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr) : nullptr;
    if (target == nullptr || open == nullptr)
    {
        // The flag is set even when the line was already logged, so later quizzes pass through
        // here silently.
        if (!s_QuizEntryOnboardMissingLogged)
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, "Quiz: no onboarding controller opens the quiz onboarding", nullptr);
        s_QuizEntryOnboardMissingLogged = true;
        return;
    }
    void* args[] = {id};
    kavrin_runtime_invoke(open, target, args, nullptr);
}
}

// Replaces the whole set of hooks: a member left null in the argument returns to its default, even
// if an earlier call had set it.
void QuizEntry_SetHooks(const QuizEntryHooks& hooks) { s_QuizEntryHooks = hooks; }

ScoredEntry* QuizEntry_NewForType(kavrin::String* type, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                                  kavrin::String* file, kavrin::String* id, kavrin::String* maxScore)
{
    // The type literal decides the class, and the matching constructor runs here, so callers get a
    // finished entry through its base part.
    if (kavrin_string_equal(type, kavrin_string_new(kChoiceQuizType)))
    {
        auto* quiz = reinterpret_cast<ChoiceQuiz*>(kavrin_object_new(App_ChoiceQuiz));
        ChoiceQuiz_ctor(quiz, title, section, letter, topicId, file, id, maxScore);
        return &quiz->base;
    }
    if (kavrin_string_equal(type, kavrin_string_new(kTapQuizType)))
    {
        auto* quiz = reinterpret_cast<TapQuiz*>(kavrin_object_new(App_TapQuiz));
        TapQuiz_ctor(quiz, title, section, letter, topicId, file, id, maxScore);
        return &quiz->base;
    }
    // An unknown type is not logged here; the caller has to handle the null.
    return nullptr;
}

// Clearing the flag as well lets the missing-onboarding line be logged again in the next test.
void QuizEntry_ResetForTests()
{
    s_QuizEntryHooks = {};
    s_QuizEntryOnboardMissingLogged = false;
}

// Catches each managed exception of the parse, not only XML errors, so an answer that meets an
// empty set also ends up as fault text. Questions added before the throw stay in the set. An array
// with no second slot loses the text.
void QuizEntry_ParseQuestion(QuestionSet* set, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    try
    {
        QuestionSet_CallParse(set, reader);
    }
    catch (const kavrin::ManagedException& raised)
    {
        // Kept for the walk, which stops at its next read of the broken text.
        if (arguments->length > 1 && arguments->data()[1] == nullptr)
            arguments->data()[1] = &QuizEntryFaultText(raised.exception())->header;
    }
}

QuestionSet* QuizEntry_SetOf(kavrin::ArrayOf<kavrin::Object*>* arguments, kavrin::Class* type)
{
    // A null array, an empty array and a null first element all collapse to null and raise the
    // same exception.
    kavrin::Object* first = arguments != nullptr && arguments->length > 0 ? arguments->data()[0] : nullptr;
    // The class is compared for identity, so even a class derived from the expected one is
    // refused; this is what makes the cast below valid.
    if (first == nullptr || kavrin_object_get_class(first) != type)
        kavrin_raise_null_reference();
    return reinterpret_cast<QuestionSet*>(first);
}

kavrin::IEnumerator* QuizEntry_Open(ScoredEntry* entry, QuestionSet* set, XmlReaderHandler* before, int32_t mode, void (*prepare)(),
                                    ZolvaEngine::Events::EventCallback* onDone)
{
    // Locking comes before the preparation and the page read, since the read is spread over many
    // yields during which the user could otherwise act.
    InputLock_set_InputAllowed(false);
    // A quiz opened is a use of the content for the rating prompt.
    RatePrompt_CountUse();
    if (prepare != nullptr)
        prepare();
    // The set, and the text of a fault met while reading the page (none so far).
    auto* arguments = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 2));
    // QuizEntry_SetOf reads the set back from this slot inside the element routine, so the order
    // of the two slots is fixed.
    arguments->data()[0] = &set->header;
    // The page walk is stepped here so that a malformed page ends it with a log line rather than
    // leaving the quiz unopened (and input locked); what was read before the fault is kept.
    kavrin::IEnumerator* walk = ContentEntry_CallParse(&entry->base, before, arguments);
    for (;;)
    {
        // Whatever the page walk yields is passed on unchanged, so the host paces the reading as
        // if it ran the walk itself. A choice question yields once, giving at most one question
        // per resume.
        kavrin::Object* yielded = nullptr;
        // False means either the end or a fault; the second slot tells them apart after the loop.
        if (!QuizEntryStep(walk, yielded, arguments))
            break;
        co_yield yielded;
    }
    if (kavrin::Object* fault = arguments->data()[1])
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   ("Quiz: the page of \"" + ZolvaEngine::ScriptText(entry->base.id) + "\" is malformed (" +
                                    ZolvaEngine::ScriptText(reinterpret_cast<kavrin::String*>(fault)) + "); the questions read before the fault are kept")
                                       .c_str(),
                                   nullptr);
    // Chosen only after the page has been read, so a hook set during the reading still takes
    // effect.
    auto* run = s_QuizEntryHooks.run != nullptr ? s_QuizEntryHooks.run : QuizEntryDefaultRun;
    // The run gets the set as it stands, possibly cut short or empty after a fault. The callback
    // carries the entry, so the controller can report a score without knowing the catalogue.
    kavrin::IEnumerator* quiz = run(entry->base.id, CatalogItem_CallGetIndex(&entry->base.base.base), CatalogItem_CallGetName(&entry->base.base.base), mode,
                                    entry->endsChapter, QuizScoreSetter_CallbackFor(entry), set);
    if (quiz != nullptr)
        co_yield CatalogEntry_StartOnHost(quiz);
    // Reached also when no quiz could be run. It comes before the onboarding, so the caller's
    // follow-up is done when the topic opens.
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(&onDone->base);
    QuizEntryOpenOnboarding(kavrin_string_new(kQuizOnboardingId));
}

// The delegate made below calls this as a method named Set with one argument; the registration has
// to keep that name and count.
void QuizScoreSetter_Set(QuizScoreSetter* self, float value) { ScoredEntry_set_Score(self->entry, value); }

QuizScoreCallback* QuizScoreSetter_CallbackFor(ScoredEntry* entry)
{
    // The setter object stands in for a closure: it is the delegate's target and remembers which
    // entry the score belongs to. Each opening makes its own, so two quizzes cannot write to each
    // other's entry.
    auto* setter = reinterpret_cast<QuizScoreSetter*>(kavrin_object_new(App_QuizScoreSetter));
    setter->entry = entry;
    // Looked up once and kept, as the method is the same for each setter; only the target differs.
    static kavrin::Method* set = kavrin_class_get_method_from_name(App_QuizScoreSetter, "Set", 1);
    return reinterpret_cast<QuizScoreCallback*>(kavrin_delegate_new(App_QuizScoreCallback, &setter->header, set));
}

void ChoiceQuiz_ctor(ChoiceQuiz* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                     kavrin::String* file, kavrin::String* id, kavrin::String* maxScore)
{
    ScoredEntry_ctorFromText(&self->base, title, section, letter, topicId, file, id, maxScore);
}

kavrin::String* ChoiceQuiz_get_KindName(ChoiceQuiz*) { return kavrin_string_new(kChoiceQuizKind); }

int32_t ChoiceQuiz_get_IconIndex(ChoiceQuiz*) { return kChoiceQuizIcon; }

// The page holds its texts in one language, so the folder has to be the localized one.
kavrin::String* ChoiceQuiz_get_ResourceFolder(ChoiceQuiz* self) { return ContentEntry_LocalizedFolder(&self->base.base); }

// Leaves the reader on the separator itself, with everything after it unread. If there is none,
// the text is used up and no question follows.
void ChoiceQuiz_SkipToFirstQuestion(bcl::XmlReader* reader)
{
    while (bcl::XmlReader_Read(reader))
    {
        // The node type is tested as well because a closing tag carries the same name and would
        // otherwise match.
        if (bcl::XmlReader_get_NodeType(reader) == bcl::XmlNodeType::Element && ChoiceQuizNameIs(reader, kQuizSeparatorElement))
            return;
    }
}

XmlReaderHandler* ChoiceQuiz_SkipDelegate()
{
    ChoiceQuizStatics* statics = ChoiceQuizStaticBlock();
    if (statics->skipToFirstQuestion == nullptr)
    {
        static kavrin::Method* skip = kavrin_class_get_method_from_name(App_ChoiceQuiz, "SkipToFirstQuestion", 1);
        // The target is null because SkipToFirstQuestion is static, which is also why one delegate
        // can serve all entries.
        statics->skipToFirstQuestion = reinterpret_cast<XmlReaderHandler*>(kavrin_delegate_new(App_XmlReaderHandler, nullptr, skip));
    }
    return statics->skipToFirstQuestion;
}

// A new set is made for each opening, because playing changes it: questions can be removed from it
// and answers are logged on them. No preparation step is needed for this kind.
kavrin::IEnumerator* ChoiceQuiz_Open(ChoiceQuiz* self, ZolvaEngine::Events::EventCallback* onDone)
{
    return QuizEntry_Open(&self->base, &ChoiceQuestionSet_New()->base, ChoiceQuiz_SkipDelegate(), kChoiceQuizPanelMode, nullptr, onDone);
}

kavrin::IEnumerator* ChoiceQuiz_HandleElement(ChoiceQuiz*, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // One call reads a question with all its answers, up to the next separator. The set is checked
    // before the parse starts, so a wrong set raises outside the parse's own catch.
    QuizEntry_ParseQuestion(QuizEntry_SetOf(arguments, App_ChoiceQuestionSet), reader, arguments);
    // The single yield hands control back after each question, which spreads a long page over
    // several resumes.
    co_yield nullptr;
}
}

using namespace App;

// Method lookups by name in the code above, such as Set and SkipToFirstQuestion, depend on these
// registrations; a rename has to be made in both places.
KAVRIN_BEGIN_CLASS(App_QuizScoreSetter, QuizScoreSetter, kAppScriptAssembly, "private sealed class App.QuizScoreSetter")
    KAVRIN_FIELD(entry, "public")
    KAVRIN_METHOD(QuizScoreSetter_Set, "public Set(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ChoiceQuiz, ChoiceQuiz, kAppScriptAssembly, "public class App.ChoiceQuiz : App.ScoredEntry")
    KAVRIN_STATICS(ChoiceQuizStatics)
    KAVRIN_STATIC_FIELD(skipToFirstQuestion, "private static App.XmlReaderHandler")
    KAVRIN_METHOD(ChoiceQuiz_ctor, "public .ctor(title, section, letter, topicId, file, id, maxScoreText)")
    KAVRIN_METHOD(ChoiceQuiz_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(ChoiceQuiz_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(ChoiceQuiz_get_ResourceFolder, "public override get_ResourceFolder()")
    KAVRIN_METHOD(ChoiceQuiz_Open, "public override Open(onDone)")
    KAVRIN_METHOD(ChoiceQuiz_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(ChoiceQuiz_SkipToFirstQuestion, "public static SkipToFirstQuestion(reader)")
KAVRIN_END_CLASS()
