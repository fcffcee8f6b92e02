// App.TopicGuide: the guide text of the topic screen in a panel.

#include "Scripts/App/TopicScreen/TopicGuide.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/AnnouncementPopup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Shows, hides and refreshes a panel holding one entry of the guide text, chosen by name and by
// the current language. Toggle picks Show or Hide from the panel's active state; Show gets the
// language's chunks from the reader, loading them if needed, and flattens the matching entry into
// one string. The field shownLanguage links the calls: Show sets it, Hide clears it, and
// LateUpdate compares it with the current language to decide whether to run Show again.
bool GuideAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// A null string reads as empty, so callers can compare and test for emptiness without a null check
// of their own.
std::string GuidePlain(kavrin::String* text) { return text != nullptr ? ZolvaEngine::ScriptText(text) : std::string(); }

kavrin::String* GuideString(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

void GuideLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

std::string GuideLanguage()
{
    const std::string code = GuidePlain(Localizer_GetCurrentLanguage());
    // With no language code the guide falls back to "en", so the resource asked for ends in
    // "topics_en".
    return code.empty() ? std::string("en") : code;
}

// The steps of the entry as paragraphs; -1 steps when the list has no such entry.
int32_t GuideEntryText(kavrin::List<TextChunk*>* chunks, const std::string& name, std::string& out)
{
    if (chunks == nullptr)
        return -1;
    // The first chunk with the wanted name wins; later duplicates are never reached. Steps "A",
    // "B" and then "C" give "A B\n\nC" and a return value of 2.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(chunks); ++i)
    {
        TextChunk* chunk = kavrin::list_detail::GetItem(chunks, i);
        if (chunk == nullptr || GuidePlain(chunk->name) != name)
            continue;
        // An entry without a step list returns 0, not -1, so Show treats it as found and displays
        // an empty body.
        const int32_t steps = chunk->steps != nullptr ? kavrin::list_detail::GetCount(chunk->steps) : 0;
        for (int32_t s = 0; s < steps; ++s)
        {
            TextStep* step = kavrin::list_detail::GetItem(chunk->steps, s);
            // The break depends on the step's index, not its content, so an empty step between two
            // others leaves four newlines in a row.
            if (s > 0)
                out += "\n\n";
            const int32_t count = step != nullptr && step->segments != nullptr ? kavrin::list_detail::GetCount(step->segments) : 0;
            for (int32_t k = 0; k < count; ++k)
            {
                auto* segment = reinterpret_cast<OnboardEntry*>(kavrin::list_detail::GetItem(step->segments, k));
                const std::string part = segment != nullptr ? GuidePlain(segment->second) : std::string();
                if (part.empty())
                    continue;
                // No space goes in at the very start or right after a newline, which keeps
                // paragraphs from starting with a blank.
                if (!out.empty() && out.back() != '\n')
                    out += ' ';
                out += part;
            }
        }
        return steps;
    }
    return -1;
}
}

bool TopicGuide_get_IsShown(TopicGuide* self) { return GuideAlive(self->panel) && ZolvaEngine::GameObject_get_activeSelf(self->panel); }

void TopicGuide_Hide(TopicGuide* self)
{
    // Cleared before the early return, so the field is reset even when the panel is already
    // inactive or gone.
    self->shownLanguage = nullptr;
    if (!TopicGuide_get_IsShown(self))
        return;
    ZolvaEngine::GameObject_SetActive(self->panel, false);
    GuideLog(ZolvaEngine::LogType::Log, kTopicGuideClosedLine);
}

bool TopicGuide_Show(TopicGuide* self)
{
    const std::string language = GuideLanguage();
    // Both a null and a zero-length entryName select the default entry.
    const std::string name = self->entryName != nullptr && self->entryName->length > 0 ? GuidePlain(self->entryName) : std::string(kTopicGuideDefaultEntry);
    if (self->reader == nullptr)
    {
        self->reader = reinterpret_cast<GuideTextReader*>(kavrin_object_new(App_GuideTextReader));
    }
    kavrin::String* key = GuideString(language);
    kavrin::List<TextChunk*>* chunks = GuideTextReader_GetLoaded(self->reader, key);
    // The load runs only when the reader holds nothing under this key. The second lookup fetches
    // its result; if that is still null, GuideEntryText returns -1 and the error path below
    // handles it.
    if (chunks == nullptr)
    {
        GuideTextReader_Load(self->reader, GuideString(std::string(kTopicGuideTextPrefix) + language), key);
        chunks = GuideTextReader_GetLoaded(self->reader, key);
    }
    std::string body;
    const int32_t steps = GuideEntryText(chunks, name, body);
    if (steps < 0)
    {
        GuideLog(ZolvaEngine::LogType::Error, std::string(kTopicGuideMissingLine) + "\"" + name + "\" in " + kGuideTextPathPrefix + kTopicGuideTextPrefix + language + ".");
        // Hiding also clears shownLanguage, so after a failed language change LateUpdate stops at
        // its first test instead of logging the same error each frame.
        TopicGuide_Hide(self);
        return false;
    }
    // The text is filled before the panel is activated, so the old body is not what appears on
    // opening.
    if (GuideAlive(self->text))
        ZolvaEngine::UI::Text_Virtual_set_text(self->text, GuideString(body));
    if (GuideAlive(self->panel))
        ZolvaEngine::GameObject_SetActive(self->panel, true);
    self->shownLanguage = key;
    GuideLog(ZolvaEngine::LogType::Log, std::string(kTopicGuideShowLine) + std::to_string(steps) + " steps of " + name + " (" + language + ")");
    return true;
}

void TopicGuide_Toggle(TopicGuide* self)
{
    if (TopicGuide_get_IsShown(self))
        TopicGuide_Hide(self);
    else
        TopicGuide_Show(self);
}

void TopicGuide_LateUpdate(TopicGuide* self)
{
    if (self->shownLanguage == nullptr || !TopicGuide_get_IsShown(self))
        return;
    // Compares the characters, not the pointers, since equal codes may sit in different string
    // objects.
    if (GuidePlain(self->shownLanguage) != GuideLanguage())
        TopicGuide_Show(self);
}
}

KAVRIN_BEGIN_CLASS(App_TopicGuide, TopicGuide, kAppScriptAssembly, "public class App.TopicGuide : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(panel, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(text, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(entryName, "public string")
    KAVRIN_FIELD(reader, "private App.GuideTextReader")
    KAVRIN_FIELD(shownLanguage, "private string")
    KAVRIN_METHOD(TopicGuide_Toggle, "public Toggle()")
    KAVRIN_METHOD(TopicGuide_Show, "public Show()")
    KAVRIN_METHOD(TopicGuide_Hide, "public Hide()")
    KAVRIN_METHOD(TopicGuide_get_IsShown, "public get_IsShown()")
    KAVRIN_METHOD(TopicGuide_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()
