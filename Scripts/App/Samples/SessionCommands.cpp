// Sample.SessionCommands: lets a scripted session of the player reach the main screen's code that no
// control of this build reaches yet. It does nothing unless the preferences hold "sample.commands"
// (a test writes the preference file before the run): one command a line, "<update> route <text>"
// (the message router) or "<update> command <text>" (the message command), run at that update of
// this component (0: its first). The router reaches this component's own methods below, which
// open the language list, show the announcement, show a dialog with some number of buttons, count a use of content for the
// rate prompt, ask for a language, play a topic's movie as its button does, open a topic by its catalogue id
// or turn on a main tab that the topic screen covers. "sample.now" fixes the rate prompt's clock (a date text).

#include "Scripts/App/Catalog/MessageCommand.h"
#include "Scripts/App/Screens/AnnouncementPopup.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/TopicScreen/MainTabs.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/TopicScreen/TopicScreenHost.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/MessageRouter.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Widgets/LanguageList.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace Sample
{
inline constexpr const char kSessionCommandsAssembly[] = "App.dll";
inline constexpr const char kSessionCommandsKey[] = "sample.commands";
inline constexpr const char kSessionCommandsNowKey[] = "sample.now";

struct SessionCommands
{
    ZolvaEngine::MonoBehaviour base;
    App::LanguageList* languageList;
    App::AnnouncementPopup* announcement;
    int32_t updates;
};

namespace
{
void SessionLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("SessionCommands: " + line).c_str(), nullptr); }

kavrin::String* SessionText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

// The lines of the preference that are due at this update.
void SessionCommands_Update(SessionCommands* self)
{
    kavrin::String* key = kavrin_string_new(kSessionCommandsKey);
    const int32_t update = self->updates++;
    if (update == 0)
    {
        kavrin::String* nowKey = kavrin_string_new(kSessionCommandsNowKey);
        if (ZolvaEngine::PlayerPrefs_HasKey(nowKey))
        {
            kavrin::String* text = ZolvaEngine::PlayerPrefs_GetStringDefault(nowKey, kavrin_string_new(""));
            bcl::DateTime now = {};
            if (bcl::DateTime_TryParse(text, now))
            {
                App::RatePrompt_SetNowForTests(bcl::DateTime_get_Ticks(&now));
                SessionLog("the clock is fixed at " + ZolvaEngine::ScriptText(text));
            }
            else
                SessionLog("\"" + ZolvaEngine::ScriptText(text) + "\" is not a date; the clock runs");
        }
    }
    if (!ZolvaEngine::PlayerPrefs_HasKey(key))
        return;
    std::istringstream lines(ZolvaEngine::ScriptText(ZolvaEngine::PlayerPrefs_GetStringDefault(key, kavrin_string_new(""))));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        if (second == std::string::npos || std::atoi(line.substr(0, first).c_str()) != update)
            continue;
        const std::string kind = line.substr(first + 1, second - first - 1), text = line.substr(second + 1);
        if (kind == "route")
            App::MessageRouter_Route(SessionText(text));
        else if (kind == "command")
            App::MessageCommand_Execute(SessionText(text));
        else
            SessionLog("\"" + kind + "\" is neither route nor command; the line is skipped");
    }
}

void SessionCommands_OpenLanguageList(SessionCommands* self)
{
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(self->languageList)))
    {
        SessionLog("no language list to open");
        return;
    }
    App::LanguageList_Open(self->languageList, nullptr);
}

// A dialog of `count` buttons, each labelled with the close text.
void SessionCommands_ShowDialog(SessionCommands*, kavrin::String* count)
{
    App::DialogBox* box = App::DialogBox_get_Instance();
    if (box == nullptr)
    {
        SessionLog("no dialog box");
        return;
    }
    const int labels = std::max(0, std::atoi(ZolvaEngine::ScriptText(count).c_str()));
    auto* texts = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, uint32_t(labels)));
    for (int i = 0; i < labels; ++i)
        (*texts)[uint32_t(i)] = kavrin_string_new("dialog.close");
    SessionLog("a dialog of " + std::to_string(labels) + " buttons");
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("dialog.notice"), kavrin_string_new("dialog.notice"), texts, nullptr);
    App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_Localize(request)));
}

void SessionCommands_ShowAnnouncement(SessionCommands* self)
{
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(self->announcement)))
    {
        SessionLog("no announcement to show");
        return;
    }
    App::AnnouncementPopup_Show(self->announcement);
}

void SessionCommands_CountUse(SessionCommands*) { App::RatePrompt_CountUse(); }

void SessionCommands_SetLanguage(SessionCommands*, kavrin::String* code) { App::Localizer_SetLanguage(code); }

// What the movie topic's button does with its movie name: the movie "<name>.mp4" with the
// current language's subtitles (when the app's language is not English), at the bottom.
void SessionCommands_PlayTopicMovie(SessionCommands*, kavrin::String* name)
{
    const std::string movie = ZolvaEngine::ScriptText(name) + App::kTopicMovieSuffix;
    SessionLog("the topic movie " + movie);
    App::AppPrefs_PlayMovie(SessionText(movie), App::Localizer_GetCurrentLanguage(), true);
}

// Opens the topic of that catalogue id on the topic screen, as a tap on its row in the Topics tab does.
void SessionCommands_OpenTopic(SessionCommands*, kavrin::String* id)
{
    App::TopicScreenHost* host = App::TopicScreenHost_get_Instance();
    if (host == nullptr)
    {
        SessionLog("no topic screen to open a topic on");
        return;
    }
    SessionLog("the topic " + ZolvaEngine::ScriptText(id));
    App::TopicScreenHost_OpenTopic(host, id);
}

// Turns on a main tab by its letter (A home, B topics, C quizzes, D saved) as a tap on it does; the
// topic screen covers the tab bar, so a session reaches the tabs behind an open topic this way.
void SessionCommands_SelectTab(SessionCommands*, kavrin::String* letter)
{
    App::MainTabs* tabs = App::MainTabs_get_Instance();
    const std::string given = ZolvaEngine::ScriptText(letter);
    App::ToggleBase* tab = nullptr;
    if (tabs != nullptr && given.size() == 1 && given[0] >= 'A' && given[0] <= 'D')
    {
        App::ToggleBase* all[] = {tabs->tabA, tabs->tabB, tabs->tabC, tabs->tabD};
        tab = all[given[0] - 'A'];
    }
    if (tab == nullptr || !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(tab)))
    {
        SessionLog("no main tab \"" + given + "\" to turn on");
        return;
    }
    SessionLog("the main tab " + given);
    App::ToggleBase_set_isOn(tab, true);
}

// Turns and zooms the model's orbit as a drag and a pinch would: "yaw,pitch,distance" in degrees
// and the orbit's units.
void SessionCommands_OrbitTo(SessionCommands*, kavrin::String* text)
{
    App::CameraOrbit* orbit = App::CameraOrbit_get_Instance();
    std::string given = ZolvaEngine::ScriptText(text);
    float yaw = 0, pitch = 0, distance = 0;
    if (orbit == nullptr || std::sscanf(given.c_str(), "%f,%f,%f", &yaw, &pitch, &distance) != 3)
    {
        given.append(" does not turn the orbit (yaw,pitch,distance and an orbit are needed)");
        SessionLog(given);
        return;
    }
    orbit->Yaw = yaw;
    orbit->Pitch = pitch;
    App::CameraOrbit_Zoom(orbit, distance);
    given.insert(0, "the orbit turned to ");
    SessionLog(given);
}

// What the visibility tools do to a part by its key.
void SessionCommands_HidePart(SessionCommands*, kavrin::String* key)
{
    if (App::PartVisibility* visibility = App::PartVisibility_get_Instance())
        App::PartVisibility_Hide(visibility, key);
    else
        SessionLog("no part visibility to hide a part with");
}
void SessionCommands_ShowPart(SessionCommands*, kavrin::String* key)
{
    if (App::PartVisibility* visibility = App::PartVisibility_get_Instance())
        App::PartVisibility_Show(visibility, key);
    else
        SessionLog("no part visibility to show a part with");
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_SessionCommands, SessionCommands, kSessionCommandsAssembly, "public class Sample.SessionCommands : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(languageList, "public App.LanguageList")
    KAVRIN_FIELD(announcement, "public App.AnnouncementPopup")
    KAVRIN_FIELD(updates, "private")
    KAVRIN_METHOD(SessionCommands_Update, "private Update()")
    KAVRIN_METHOD(SessionCommands_OpenLanguageList, "public OpenLanguageList()")
    KAVRIN_METHOD(SessionCommands_ShowDialog, "public ShowDialog(count)")
    KAVRIN_METHOD(SessionCommands_ShowAnnouncement, "public ShowAnnouncement()")
    KAVRIN_METHOD(SessionCommands_CountUse, "public CountUse()")
    KAVRIN_METHOD(SessionCommands_SetLanguage, "public SetLanguage(code)")
    KAVRIN_METHOD(SessionCommands_PlayTopicMovie, "public PlayTopicMovie(name)")
    KAVRIN_METHOD(SessionCommands_OpenTopic, "public OpenTopic(id)")
    KAVRIN_METHOD(SessionCommands_SelectTab, "public SelectTab(letter)")
    KAVRIN_METHOD(SessionCommands_OrbitTo, "public OrbitTo(text)")
    KAVRIN_METHOD(SessionCommands_HidePart, "public HidePart(key)")
    KAVRIN_METHOD(SessionCommands_ShowPart, "public ShowPart(key)")
KAVRIN_END_CLASS()
