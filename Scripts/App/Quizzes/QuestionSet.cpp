// App.Question, App.ChoiceQuestion and the question sets of the quizzes.

#include "Scripts/App/Quizzes/QuestionSet.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

// Builds the in-memory questions of a quiz from its XML. Parsing handles one question per call: it
// finds the question element, then treats each following element as an answer until a separator,
// leaving the reader there for the caller's next read. Both steps are dispatched virtually, so the
// choice and tap sets differ only in how they read an element. Answers attach to the last question
// in the list, which is why a question has to be added before its answers are met. The reader's
// position is the state all of these routines share, so the order of reads matters throughout.
KAVRIN_DECLARE_CLASS(List_AppString);

namespace App
{
namespace
{
// Null becomes an empty string, so the callers need no null test. The length is passed explicitly
// instead of relying on a terminator.
std::u16string QuestionChars(kavrin::String* text)
{
    return text == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

// Null parts add nothing, and the result is a new string even for a single part.
kavrin::String* QuestionJoin(std::initializer_list<kavrin::String*> parts)
{
    std::u16string out;
    for (kavrin::String* part : parts)
        out += QuestionChars(part);
    return kavrin_string_new_utf16(out.data(), out.size());
}

bool QuestionNameIs(bcl::XmlReader* reader, const char* name)
{
    return kavrin_string_equal(bcl::XmlReader_get_Name(reader), kavrin_string_new(name));
}

// False for closing tags, text and whitespace, so an element is seen once, at its opening tag.
bool QuestionIsElement(bcl::XmlReader* reader) { return bcl::XmlReader_get_NodeType(reader) == bcl::XmlNodeType::Element; }

StringList* QuestionNewStringList() { return reinterpret_cast<StringList*>(kavrin_object_new(List_AppString)); }

// The text of the node after the current one (the content of a text element).
bool QuestionReadNodeText(bcl::XmlReader* reader, kavrin::String*& text)
{
    // Moves the reader one node on. For <a>Paris</a> it goes from the element to the text node,
    // giving "Paris"; for <a></a> it lands on the closing tag, whose value is empty. False means
    // that the text has ended, and the argument is left untouched.
    if (!bcl::XmlReader_Read(reader))
        return false;
    text = bcl::XmlReader_get_Value(reader);
    // An answer without a value is still kept as empty text, so the positions of the answers after
    // it do not shift.
    if (text == nullptr)
        text = kavrin_string_empty();
    return true;
}

// Whether the question may take one more answer; the first answer past the limit is logged.
bool QuestionHasRoom(Question* question)
{
    // The limit itself is allowed: with one answer fewer than the maximum, one more fits, and the
    // next is refused.
    if (kavrin::list_detail::GetCount(question->answers) < kQuestionMaxAnswers)
        return true;
    // The flag sits on the question, so each overfull question gives one warning however many
    // answers are cut.
    if (!question->answersCut)
    {
        question->answersCut = true;
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                   ("Quiz: the question \"" + ZolvaEngine::ScriptText(question->text) + "\" has more than " +
                                    std::to_string(kQuestionMaxAnswers) + " answers; those past the " + std::to_string(kQuestionMaxAnswers) +
                                    "th are left out")
                                       .c_str(),
                                   nullptr);
    }
    return false;
}
}

Question* Question_New(kavrin::String* text)
{
    auto* question = reinterpret_cast<Question*>(kavrin_object_new(App_Question));
    Question_ctor(question, text);
    return question;
}

// Also runs as the base part of a choice question, so each kind starts with an empty answer list,
// a prompt and an empty log.
void Question_ctor(Question* self, kavrin::String* text)
{
    self->answers = QuestionNewStringList();
    // Translated once, when the question is made; a later change of language does not reach
    // questions that already exist.
    self->prompt = QuestionJoin({kavrin_string_new(kQuizPromptPrefix), Localizer_Translate(kavrin_string_new(kQuizPromptKey)),
                                 kavrin_string_new(kQuizPromptSuffix)});
    // Has to be a real string, since Question_LogAnswer takes its length without a null test.
    self->answerLog = kavrin_string_empty();
    self->text = text;
}

kavrin::String* Question_get_Text(Question* self) { return self->text; }
void Question_set_Text(Question* self, kavrin::String* value) { self->text = value; }
StringList* Question_get_Answers(Question* self) { return self->answers; }
// Stores the pointer itself, so the caller and the question share one list, and later additions
// show on both sides.
void Question_set_Answers(Question* self, StringList* value) { self->answers = value; }
// Plain questions, which the tap set makes, have no solution text; choice questions override this.
kavrin::String* Question_get_Solution(Question*) { return kavrin_string_empty(); }

// Dispatches on the object's actual class. Calling Question_get_Solution directly would give the
// empty text even for a choice question.
kavrin::String* Question_CallSolution(Question* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_Question, "get_Solution", 0);
    return kavrin::CallVirtual<kavrin::String*>(method, self);
}

// Builds a comma-separated log: "A" and then "B" gives "A, B". An empty log means that nothing was
// logged yet, so the first answer gets no separator. Joining even a single answer turns null into
// an empty string and keeps the log non-null.
void Question_LogAnswer(Question* self, kavrin::String* answer)
{
    if (kavrin_string_length(self->answerLog) == 0)
        self->answerLog = QuestionJoin({answer});
    else
        self->answerLog = QuestionJoin({self->answerLog, kavrin_string_new(", "), answer});
}

ChoiceQuestion* ChoiceQuestion_New(kavrin::String* text)
{
    auto* question = reinterpret_cast<ChoiceQuestion*>(kavrin_object_new(App_ChoiceQuestion));
    ChoiceQuestion_ctor(question, text);
    return question;
}

void ChoiceQuestion_ctor(ChoiceQuestion* self, kavrin::String* text)
{
    // If no answer is marked in the page, index 0 stays and the first answer counts as the right
    // one.
    self->correctIndex = 0;
    Question_ctor(&self->base, text);
}

kavrin::String* ChoiceQuestion_get_Solution(ChoiceQuestion* self)
{
    StringList* answers = self->base.answers;
    // A missing list counts as no answers, which sends the next test to the empty text.
    const int32_t count = answers ? kavrin::list_detail::GetCount(answers) : 0;
    // The index is checked because it can be -1, when the right answer was cut, or lie past the
    // list. With four answers, index 2 gives the third; with two, it gives the empty text and only
    // the label remains.
    kavrin::String* answer = self->correctIndex >= 0 && self->correctIndex < count ? kavrin::list_detail::GetItem(answers, self->correctIndex)
                                                                                   : kavrin_string_empty();
    return QuestionJoin({kavrin_string_new(kQuizSolutionPrefix), Localizer_Translate(kavrin_string_new(kQuizSolutionKey)),
                         kavrin_string_new(kQuizSolutionSeparator), answer});
}

// The set constructors call this so that the list exists before parsing adds to it.
void QuestionSet_ctor(QuestionSet* self) { self->questions = reinterpret_cast<QuestionList*>(kavrin_object_new(List_AppQuestion)); }

QuestionList* QuestionSet_get_Questions(QuestionSet* self) { return self->questions; }
void QuestionSet_set_Questions(QuestionSet* self, QuestionList* value) { self->questions = value; }

Question* QuestionSet_Last(QuestionSet* self)
{
    const int32_t count = self->questions ? kavrin::list_detail::GetCount(self->questions) : 0;
    // Raises instead of returning null, like indexing an empty list. A missing list is treated the
    // same way.
    if (count == 0)
        kavrin_raise_argument_out_of_range("index");
    return kavrin::list_detail::GetItem(self->questions, count - 1);
}

// Reads one question with its answers. The reader may start on the question element or anywhere
// before it, and ends on the next separator or at the end of the text.
void QuestionSet_Parse(QuestionSet* self, bcl::XmlReader* reader)
{
    // The first element that is not the container starts the question (the current node counts).
    while (!(QuestionIsElement(reader) && !QuestionNameIs(reader, kQuizContainerElement)))
    {
        // If the text ends before a question is found, the set stays as it was.
        if (!bcl::XmlReader_Read(reader))
            return;
    }
    // May move the reader, depending on the kind: the choice set goes on to the text node, while
    // the tap set stays on the element.
    QuestionSet_CallHandleQuestion(self, reader);
    // Needed before the loop: when the handler has not moved the reader, the question element
    // would otherwise be taken for the first answer.
    if (!bcl::XmlReader_Read(reader))
        return;
    for (;;)
    {
        if (QuestionIsElement(reader))
        {
            // Returns without reading past the separator, so the caller's next read steps off it
            // towards the following question.
            if (QuestionNameIs(reader, kQuizSeparatorElement))
                return;
            // Any other element is an answer, whatever its name.
            QuestionSet_CallHandleAnswer(self, reader);
        }
        if (!bcl::XmlReader_Read(reader))
            return;
    }
}

void QuestionSet_HandleAnswer(QuestionSet* self, bcl::XmlReader* reader)
{
    kavrin::String* text = nullptr;
    // The text is read before the limit is checked, so a refused answer still moves the reader on
    // as an accepted one does.
    if (!QuestionReadNodeText(reader, text))
        return;
    Question* last = QuestionSet_Last(self);
    if (!QuestionHasRoom(last))
        return;
    // The answer's index is the count before this line, the number that
    // ChoiceQuestionSet_HandleAnswer has noted for a right answer.
    kavrin::list_detail::Add(last->answers, text);
}

// Asks the callback once per question, in list order; an empty reason keeps the question and any
// other removes it from the set. Returns how many were removed, which is 0 for a missing set or
// list.
int32_t QuestionSet_SkipQuestions(QuestionSet* self, const std::function<std::string(Question*)>& reason)
{
    if (self == nullptr || self->questions == nullptr)
        return 0;
    std::vector<std::string> skipped;
    // The index advances only when a question is kept, and the count is read afresh each round. In
    // A, B, C with B removed at index 1, C moves to index 1 and is tested next; a plain increment
    // would pass over it.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->questions);)
    {
        Question* question = kavrin::list_detail::GetItem(self->questions, i);
        const std::string why = reason(question);
        if (why.empty())
        {
            ++i;
            continue;
        }
        // The line is composed while the question is still in the list, and the reason is kept
        // with its text.
        std::string line;
        line.append("\"").append(ZolvaEngine::ScriptText(question->text)).append("\" (").append(why).append(")");
        skipped.push_back(std::move(line));
        kavrin::list_detail::RemoveAt(self->questions, i);
    }
    if (skipped.empty())
        return 0;
    // All removals go into one warning, joined with semicolons, instead of one line per question.
    std::string text = "Quiz: " + std::to_string(skipped.size()) + " question(s) cannot be asked and are skipped, not scored: ";
    for (size_t i = 0; i < skipped.size(); ++i)
        text.append(i == 0 ? "" : "; ").append(skipped[i]);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, text.c_str(), nullptr);
    return static_cast<int32_t>(skipped.size());
}

// Calls through the class's virtual method, so a set that overrides Parse is honoured. The base
// method is looked up once; the target is chosen per object.
void QuestionSet_CallParse(QuestionSet* self, bcl::XmlReader* reader)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_QuestionSet, "Parse", 1);
    kavrin::CallVirtual<void>(method, self, reader);
}

void QuestionSet_CallHandleQuestion(QuestionSet* self, bcl::XmlReader* reader)
{
    // HandleQuestion is abstract on the base set, so this only resolves for a set of a concrete
    // kind.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_QuestionSet, "HandleQuestion", 1);
    kavrin::CallVirtual<void>(method, self, reader);
}

void QuestionSet_CallHandleAnswer(QuestionSet* self, bcl::XmlReader* reader)
{
    // Going through the virtual method lets the choice set see the right-answer mark before the
    // base routine moves the reader.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_QuestionSet, "HandleAnswer", 1);
    kavrin::CallVirtual<void>(method, self, reader);
}

ChoiceQuestionSet* ChoiceQuestionSet_New()
{
    auto* set = reinterpret_cast<ChoiceQuestionSet*>(kavrin_object_new(App_ChoiceQuestionSet));
    QuestionSet_ctor(&set->base);
    return set;
}

void ChoiceQuestionSet_HandleQuestion(ChoiceQuestionSet* self, bcl::XmlReader* reader)
{
    // The attribute belongs to the element, so it is read before the reader moves to its text.
    kavrin::String* picture = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kQuizPictureAttribute));
    kavrin::String* text = nullptr;
    // When the text ends right after the element, no question is added.
    if (!QuestionReadNodeText(reader, text))
        return;
    ChoiceQuestion* question = ChoiceQuestion_New(text);
    // Null when the element has no such attribute, which stands for a question without a picture.
    question->picture = picture;
    // From here on this is the last question, the one that the following answers are added to.
    kavrin::list_detail::Add(self->base.questions, &question->base);
}

void ChoiceQuestionSet_HandleAnswer(ChoiceQuestionSet* self, bcl::XmlReader* reader)
{
    // Only the attribute's presence counts, not its value. It has to be tested first, because the
    // base routine moves the reader off the element that carries it.
    if (bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kQuizCorrectAttribute)) != nullptr)
    {
        Question* last = QuestionSet_Last(&self->base);
        // An answer past the limit is left out, so it cannot become the right one either.
        if (last != nullptr && kavrin::list_detail::GetCount(last->answers) >= kQuestionMaxAnswers)
        {
            // The right answer is among those left out: the question has none (the view skips it).
            if (auto* cut = reinterpret_cast<ChoiceQuestion*>(kavrin_object_isinst(&last->header, App_ChoiceQuestion)))
                cut->correctIndex = -1;
            // Still called for the cut answer: it moves the reader past the text and logs the
            // limit, but adds nothing.
            QuestionSet_HandleAnswer(&self->base, reader);
            return;
        }
        // Answers before the first question are no choice question's: the class test fails then.
        auto* choice = reinterpret_cast<ChoiceQuestion*>(kavrin_object_castclass(&last->header, App_ChoiceQuestion));
        // The count before the answer is added is the index it will get: with two answers present,
        // the marked one becomes index 2. Taken after the addition, it would be one too high. If
        // several answers are marked, the last one decides.
        choice->correctIndex = kavrin::list_detail::GetCount(choice->base.answers);
    }
    // Unmarked answers come straight here and leave the index alone.
    QuestionSet_HandleAnswer(&self->base, reader);
}

TapQuestionSet* TapQuestionSet_New()
{
    auto* set = reinterpret_cast<TapQuestionSet*>(kavrin_object_new(App_TapQuestionSet));
    TapQuestionSet_ctor(set);
    return set;
}

void TapQuestionSet_ctor(TapQuestionSet* self)
{
    // Both texts start empty instead of null, so the getters return a string even before a page
    // has set them.
    self->sceneName = kavrin_string_empty();
    self->partsText = kavrin_string_empty();
    QuestionSet_ctor(&self->base);
}

void TapQuestionSet_HandleQuestion(TapQuestionSet* self, bcl::XmlReader* reader)
{
    // The text comes from the attribute named after the current language, so one page can serve
    // several languages. The reader stays on the element, and the read in QuestionSet_Parse moves
    // it on.
    kavrin::String* text = bcl::XmlReader_GetAttribute(reader, Localizer_GetCurrentLanguage());
    // A question lacking the current language is still added, with empty text. Leaving it out
    // would attach its answers to the question before it.
    kavrin::list_detail::Add(self->base.questions, Question_New(text != nullptr ? text : kavrin_string_empty()));
}

kavrin::String* TapQuestionSet_get_SceneName(TapQuestionSet* self) { return self->sceneName; }
void TapQuestionSet_set_SceneName(TapQuestionSet* self, kavrin::String* value) { self->sceneName = value; }
kavrin::String* TapQuestionSet_get_PartsText(TapQuestionSet* self) { return self->partsText; }
void TapQuestionSet_set_PartsText(TapQuestionSet* self, kavrin::String* value) { self->partsText = value; }
bool TapQuestionSet_get_AltLayers(TapQuestionSet* self) { return self->altLayers; }
void TapQuestionSet_set_AltLayers(TapQuestionSet* self, bool value) { self->altLayers = value; }

// Reads a whole text in one go, without yielding between questions. It catches nothing itself,
// unlike the parse used when a quiz is opened.
void QuestionSet_ReadAll(QuestionSet* self, kavrin::String* text, QuizReaderCallback before)
{
    // Captures the parameters by reference, so the reader callback has to run before this function
    // returns.
    ResourceUtil_ReadXml(text, [&](bcl::XmlReader* reader) {
        // Runs before the first read of the loop and gets the set too, so it can take values from
        // the head of the page and store them there.
        if (before != nullptr)
            before(reader, self);
        // Each parse stops on a separator, and this read steps off it, so the next element found
        // begins the next question. If the parse has used up the text, the read fails and the loop
        // ends.
        while (bcl::XmlReader_Read(reader))
        {
            if (QuestionIsElement(reader))
                QuestionSet_CallParse(self, reader);
        }
    });
}
}

using namespace App;

// The list holds base question pointers, so choice questions are stored through their base part
// and need a class check before their own fields are used.
KAVRIN_LIST_INSTANCE(List_AppQuestion, App::Question*, "App.Question", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_Question, Question, kAppScriptAssembly, "public class App.Question")
    KAVRIN_FIELD(text, "private")
    KAVRIN_FIELD(answers, "private System.Collections.Generic.List`1<string>")
    KAVRIN_FIELD(prompt, "public")
    KAVRIN_FIELD(answerLog, "public")
    KAVRIN_FIELD(answersCut, "private")
    KAVRIN_METHOD(Question_ctor, "public .ctor(text)")
    KAVRIN_METHOD(Question_get_Text, "public get_Text()")
    KAVRIN_METHOD(Question_set_Text, "public set_Text(value)")
    KAVRIN_METHOD(Question_get_Answers, "public get_Answers()")
    KAVRIN_METHOD(Question_set_Answers, "public set_Answers(value)")
    KAVRIN_METHOD(Question_get_Solution, "public virtual get_Solution()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ChoiceQuestion, ChoiceQuestion, kAppScriptAssembly, "public class App.ChoiceQuestion : App.Question")
    KAVRIN_FIELD(correctIndex, "public")
    KAVRIN_FIELD(picture, "public")
    KAVRIN_METHOD(ChoiceQuestion_ctor, "public .ctor(text)")
    KAVRIN_METHOD(ChoiceQuestion_get_Solution, "public override get_Solution()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_QuestionSet, QuestionSet, kAppScriptAssembly, "public abstract class App.QuestionSet")
    KAVRIN_FIELD(questions, "private System.Collections.Generic.List`1<App.Question>")
    KAVRIN_METHOD(QuestionSet_ctor, "public .ctor()")
    KAVRIN_METHOD(QuestionSet_Parse, "public virtual Parse(reader)")
    KAVRIN_ABSTRACT("public abstract void HandleQuestion(System.Xml.XmlReader reader)")
    KAVRIN_METHOD(QuestionSet_HandleAnswer, "public virtual HandleAnswer(reader)")
    KAVRIN_METHOD(QuestionSet_get_Questions, "public get_Questions()")
    KAVRIN_METHOD(QuestionSet_set_Questions, "public set_Questions(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ChoiceQuestionSet, ChoiceQuestionSet, kAppScriptAssembly, "public class App.ChoiceQuestionSet : App.QuestionSet")
    KAVRIN_METHOD(ChoiceQuestionSet_HandleQuestion, "public override HandleQuestion(reader)")
    KAVRIN_METHOD(ChoiceQuestionSet_HandleAnswer, "public override HandleAnswer(reader)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TapQuestionSet, TapQuestionSet, kAppScriptAssembly, "public class App.TapQuestionSet : App.QuestionSet")
    KAVRIN_FIELD(sceneName, "private")
    KAVRIN_FIELD(partsText, "private")
    KAVRIN_FIELD(altLayers, "private")
    KAVRIN_METHOD(TapQuestionSet_ctor, "public .ctor()")
    KAVRIN_METHOD(TapQuestionSet_HandleQuestion, "public override HandleQuestion(reader)")
    KAVRIN_METHOD(TapQuestionSet_get_SceneName, "public get_SceneName()")
    KAVRIN_METHOD(TapQuestionSet_set_SceneName, "public set_SceneName(value)")
    KAVRIN_METHOD(TapQuestionSet_get_PartsText, "public get_PartsText()")
    KAVRIN_METHOD(TapQuestionSet_set_PartsText, "public set_PartsText(value)")
    KAVRIN_METHOD(TapQuestionSet_get_AltLayers, "public get_AltLayers()")
    KAVRIN_METHOD(TapQuestionSet_set_AltLayers, "public set_AltLayers(value)")
KAVRIN_END_CLASS()
