// Sample.KeyPictureTopic: the main scene's colour-key topic.

#include "Scripts/App/Samples/KeyPictureTopic.h"

#include "Scripts/App/TopicScreen/KeyInfoScreen.h"
#include "Scripts/App/Screens/MessageBanner.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/TopicKinds/PartColorLabel.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Viewer/SelectionListener.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <string>
#include <vector>

// Opens a picture whose coloured regions carry names and shows the entry of a picked region on the
// key screen. Open does the setup once: it empties the shared PickRegistry, has ReadKeyTable fill
// it, makes it the pick handler and hooks HandleSelection to the listener on the screen's object.
// A selection then runs through HandleSelection to HandleName, which looks the name up in that
// same registry instance. The opened flag keeps HandleName quiet until Open has run, and listening
// tells OnDestroy whether there is a callback to take back.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace Sample
{
namespace
{
KAVRIN_EXTERN(KeyTopicResourcesLoad, "ZolvaEngine.Resources::Load(System.String,System.Type)", ZolvaEngine::Object*(kavrin::String*, ZolvaEngine::TypeObject*));
KAVRIN_EXTERN(KeyTopicTextAssetText, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(ZolvaEngine::Object*));

// A pointer that is not null is not enough: the engine's own test must accept the object as well.
bool KeyTopicAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void KeyTopicLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, text.c_str(), nullptr); }

// Null becomes the empty string, so a missing name attribute and an empty one look the same to the
// reader below.
std::string KeyTopicText(kavrin::String* s) { return s != nullptr ? ZolvaEngine::ScriptText(s) : std::string(); }

// A channel on the 0..1 scale; no attribute, no number or out of range is false.
bool KeyTopicChannel(kavrin::String* text, float& out)
{
    // The range is judged only after the parse has succeeded. Both ends count: "0" and "1" pass,
    // "1.5" and "-0.1" fail. On false, out may still hold the rejected number, so the caller must
    // go by the result.
    return text != nullptr && bcl::Single_TryParse(text, out) && std::isfinite(out) && out >= 0.0f && out <= 1.0f;
}

// The key screen's selection listener: the selection reaches the screen through it.
App::SelectionListener* KeyTopicListener(KeyPictureTopic* self)
{
    // The listener is looked up again on each call and not stored, so a screen or listener that
    // has gone since gives null here instead of a stale pointer.
    if (!KeyTopicAlive(self->screen))
        return nullptr;
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self->screen), App_SelectionListener);
    return KeyTopicAlive(found) ? reinterpret_cast<App::SelectionListener*>(found) : nullptr;
}

// One key element as it is read.
struct KeyTopicPending
{
    // True from a key's start tag until its commit; a commit while it is false does nothing.
    bool open = false;
    std::string name;
    ZolvaEngine::Color colour{0, 0, 0, 1};
    bool colourOk = false;
    // Both labels stay null until their text is read; commit tells a missing label by that null.
    kavrin::String* label = nullptr;
    kavrin::String* english = nullptr;
};
}

int32_t KeyPictureTopic_ReadKeyTable(App::PickRegistry* registry, kavrin::String* tableName, kavrin::String* text, kavrin::String* language)
{
    const std::string table = KeyTopicText(tableName);
    const std::string code = KeyTopicText(language);
    // Declared outside the try, so the count of entries already added outlives an exception and
    // can still be logged and returned.
    int32_t added = 0;
    bool full = false;
    KeyTopicPending pending;
    std::vector<std::pair<std::string, ZolvaEngine::Color>> seen;
    // Turns the pending element into a registry entry. The checks run in the order name, colour,
    // duplicate, limit, so a rejected entry never uses up a place under the limit.
    auto commit = [&]() {
        if (!pending.open)
            return;
        // Cleared before the checks, so that a rejected entry is not judged and logged again. With
        // key B inside key A, A is committed at B's start tag, and A's own end tag then finds
        // nothing open.
        pending.open = false;
        if (pending.name.empty())
        {
            KeyTopicLog(ZolvaEngine::LogType::Warning, "Key table '" + table + "': an entry without a name is skipped.");
            return;
        }
        if (!pending.colourOk)
        {
            KeyTopicLog(ZolvaEngine::LogType::Warning, "Key table '" + table + "': the entry '" + pending.name + "' has no colour r, g, b from 0 to 1; it is skipped.");
            return;
        }
        kavrin::String* name = kavrin_string_new(pending.name.c_str());
        // The registry itself is asked, so names it held before this call count as duplicates too;
        // Open clears it first for that reason.
        if (kavrin::dictionary_detail::ContainsKey(registry->Keys, name))
        {
            KeyTopicLog(ZolvaEngine::LogType::Warning, "Key table '" + table + "': the entry '" + pending.name + "' is given twice; the first is kept.");
            return;
        }
        // With a limit of 256, the 257th valid new name logs the warning and sets full; later ones
        // are dropped silently.
        if (added >= kKeyTableMaxEntries)
        {
            if (!full)
                KeyTopicLog(ZolvaEngine::LogType::Warning,
                            "Key table '" + table + "': more than " + std::to_string(kKeyTableMaxEntries) + " entries; the rest are skipped.");
            full = true;
            return;
        }
        // The distance is the sum of the three channel differences: (0.5, 0.2, 0.1) and (0.6, 0.2,
        // 0.3) are 0.1 + 0 + 0.2 = 0.3 apart. A close match only warns, and the entry is still
        // added. The search stops at the first match, so an entry gives one such warning at most.
        for (const auto& [other, colour] : seen)
            if (std::fabs(colour.r - pending.colour.r) + std::fabs(colour.g - pending.colour.g) + std::fabs(colour.b - pending.colour.b) <=
                App::kKeyColourTolerance)
            {
                KeyTopicLog(ZolvaEngine::LogType::Warning,
                            "Key table '" + table + "': the colours of '" + other + "' and '" + pending.name + "' cannot be told apart; a tap names '" + other + "'.");
                break;
            }
        // The asked language wins, then English, then the name: with language "fr" and only an en
        // element, the English text is used.
        kavrin::String* label = pending.label != nullptr ? pending.label : pending.english != nullptr ? pending.english : name;
        App::PickRegistry_AddEntry(registry, name, &App::PartColorLabel_New(label, pending.colour)->header);
        seen.emplace_back(pending.name, pending.colour);
        ++added;
    };
    try
    {
        App::ResourceUtil_ReadXml(text, [&](bcl::XmlReader* reader) {
            while (bcl::XmlReader_Read(reader))
            {
                const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
                // Only the end of a key commits; the end tags of the label elements pass through
                // here without effect.
                if (type == bcl::XmlNodeType::EndElement)
                {
                    if (KeyTopicText(bcl::XmlReader_get_Name(reader)) == "key")
                        commit();
                    continue;
                }
                if (type != bcl::XmlNodeType::Element)
                    continue;
                const std::string element = KeyTopicText(bcl::XmlReader_get_Name(reader));
                if (element == "key")
                {
                    commit();    // a key inside a key ends the outer one
                    pending = KeyTopicPending();
                    pending.open = true;
                    pending.name = KeyTopicText(bcl::XmlReader_GetAttribute(reader, kavrin_string_new("name")));
                    float r = 0, g = 0, b = 0;
                    // The channels are read left to right and stop at the first bad one, which
                    // leaves the later ones at 0. That colour is never used, because commit
                    // rejects the entry when colourOk is false.
                    pending.colourOk = KeyTopicChannel(bcl::XmlReader_GetAttribute(reader, kavrin_string_new("r")), r) &&
                                       KeyTopicChannel(bcl::XmlReader_GetAttribute(reader, kavrin_string_new("g")), g) &&
                                       KeyTopicChannel(bcl::XmlReader_GetAttribute(reader, kavrin_string_new("b")), b);
                    pending.colour = ZolvaEngine::Color{r, g, b, 1};
                    // The reader reports no end tag for an empty element, so a key written as a
                    // single tag has to be committed here. It has no label elements and is titled
                    // by its name.
                    if (bcl::XmlReader_get_IsEmptyElement(reader))
                        commit();
                    continue;
                }
                // An empty label element has no text node after it; reading on from it would
                // swallow the node that follows.
                if (!pending.open || bcl::XmlReader_get_IsEmptyElement(reader) || (element != code && element != "en"))
                    continue;
                if (!bcl::XmlReader_Read(reader))
                    break;
                // An element with a start and an end tag but no text gives its end tag here; the
                // label stays null and the fallback in commit applies.
                if (bcl::XmlReader_get_NodeType(reader) != bcl::XmlNodeType::Text)
                    continue;
                kavrin::String* value = bcl::XmlReader_get_Value(reader);
                // Two separate tests, because with the language "en" the same text fills both
                // labels.
                if (element == code)
                    pending.label = value;
                if (element == "en")
                    pending.english = value;
            }
            // Takes in a key still open when the reading loop ends. An exception skips this line,
            // so a half-read key is not added.
            commit();
        });
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        KeyTopicLog(ZolvaEngine::LogType::Error, "Key table '" + table + "' is malformed" +
                                                     (exception != nullptr ? ": " + KeyTopicText(exception->_message) : std::string()) + "; " +
                                                     std::to_string(added) + " entries were read.");
    }
    return added;
}

void KeyPictureTopic_Awake(KeyPictureTopic* self)
{
    // A missing picture is passed over without a log here; Open reports it.
    if (KeyTopicAlive(self->picture))
        ZolvaEngine::GameObject_SetActive(self->picture, false);
}

void KeyPictureTopic_Open(KeyPictureTopic* self)
{
    // A second call must not get past this point, since it would clear and refill the registry in
    // use.
    if (self->opened)
        return;
    App::ModelRegistry* models = App::ModelRegistry_get_Instance();
    if (!KeyTopicAlive(self->picture) || models == nullptr || !KeyTopicAlive(App::SingletonBehaviour_AsObject(models)))
    {
        KeyTopicLog(ZolvaEngine::LogType::Error, "KeyPictureTopic: there is no key picture or no model registry to show it");
        return;
    }
    // Set only after the checks, so a call that failed on them can be repeated. Later troubles,
    // such as a missing table or listener, do not reset it.
    self->opened = true;
    ZolvaEngine::GameObject_SetActive(self->picture, true);
    App::ModelRegistry_SetupModel(models, self->picture);
    App::PickRegistry* keys = App::PickRegistry_get_Instance();
    if (keys == nullptr)
    {
        // The new registry is published as the instance because HandleName fetches it from there
        // and must find the one filled here.
        keys = App::PickRegistry_New();
        App::PickRegistry_set_Instance(keys);
    }
    // Without this, names left from earlier use would make ReadKeyTable skip the table's own
    // entries as duplicates.
    App::PickRegistry_Clear(keys);
    int32_t entries = 0;
    ZolvaEngine::Object* asset = KeyTopicResourcesLoad(self->keyTable, ZolvaEngine::TypeOf(ZolvaEngine_TextAsset));
    if (KeyTopicAlive(asset))
        entries = KeyPictureTopic_ReadKeyTable(keys, self->keyTable, KeyTopicTextAssetText(asset), App::Localizer_GetCurrentLanguage());
    else
        KeyTopicLog(ZolvaEngine::LogType::Error, "Key table '" + KeyTopicText(self->keyTable) + "' is missing; the picture names no region.");
    // A key that names nothing is told to the user too, not only to the log.
    if (entries == 0)
    {
        App::MessageBanner* banner = App::MessageBanner_get_Instance();
        if (banner != nullptr && KeyTopicAlive(App::SingletonBehaviour_AsObject(banner)))
            App::MessageBanner_Show(banner, App::Localizer_Translate(kavrin_string_new(kKeyPictureNoKeyText)));
    }
    if (App::SelectionManager* selection = App::SelectionManager_get_Instance())
        App::SelectionManager_set_PickHandler(selection, &keys->header);
    App::PickRegistry_ShowPart(keys, self->partName);
    if (!self->listening)
    {
        if (App::SelectionListener* listener = KeyTopicListener(self))
        {
            // Looked up once and kept for later calls, by the name and the parameter count of the
            // registration at the end.
            static kavrin::Method* handler = kavrin_class_get_method_from_name(Sample_KeyPictureTopic, "HandleSelection", 2);
            // This replaces whatever callback the listener had. The delegate refers to self, so
            // OnDestroy has to remove it.
            listener->OnSelected =
                reinterpret_cast<App::SelectionCallback*>(kavrin_delegate_new(App_SelectionCallback, reinterpret_cast<kavrin::Object*>(self), handler));
            self->listening = true;
        }
        else
            KeyTopicLog(ZolvaEngine::LogType::Error, "KeyPictureTopic: the key screen has no selection listener; a tap on the picture names no region");
    }
    KeyTopicLog(ZolvaEngine::LogType::Log, kKeyPictureOpenedLine + KeyTopicText(self->partName) + " is open with " + std::to_string(entries) + " key entries");
    if (KeyTopicAlive(self->screen))
    {
        // The key screen waits hidden (its card would cover the model) until the picture opens;
        // the panel coordinator reads its object's state.
        auto* screen = reinterpret_cast<App::UiScreen*>(self->screen);
        // The switcher shows the screen when it is alive; otherwise the screen is told directly,
        // so it appears either way.
        App::ScreenSwitcher* switcher = App::ScreenSwitcher_get_Instance();
        if (App::ScreenSwitcher_IsAlive(switcher))
            App::ScreenSwitcher_SetScreenShown(switcher, screen, true);
        else
            App::UiScreen_CallSetShown(screen, true);
        App::KeyInfoScreen_ShowPart(self->screen, self->partName);
    }
}

void KeyPictureTopic_HandleName(KeyPictureTopic* self, kavrin::Object* name)
{
    // An object that is not a string becomes null here and is then treated like the empty name.
    auto* text = name != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(name, System_String)) : nullptr;
    App::PickRegistry* keys = App::PickRegistry_get_Instance();
    if (!self->opened || keys == nullptr || !KeyTopicAlive(self->screen))
        return;
    if (text == nullptr || kavrin_string_length(text) == 0)
    {
        KeyTopicLog(ZolvaEngine::LogType::Log, std::string(kKeyPictureRegionLine) + "cleared");
        App::KeyInfoScreen_ShowPart(self->screen, self->partName);
        return;
    }
    kavrin::Object* entry = nullptr;
    // A name the registry does not know leaves the screen as it is, with no log line.
    if (!kavrin::dictionary_detail::TryGetValue(keys->Keys, text, entry))
        return;
    KeyTopicLog(ZolvaEngine::LogType::Log, kKeyPictureRegionLine + KeyTopicText(text) + ": " + KeyTopicText(App::IColorKeyEntry_GetTitle(entry)));
    App::KeyInfoScreen_ShowKey(self->screen, text);
}

void KeyPictureTopic_HandleSelection(KeyPictureTopic* self, kavrin::String* name, ZolvaEngine::UI::Selectable*)
{
    // The header's address may only be taken from a real string, so null is passed on as null.
    KeyPictureTopic_HandleName(self, name != nullptr ? &name->header : nullptr);
}

void KeyPictureTopic_OnDestroy(KeyPictureTopic* self)
{
    if (!self->listening)
        return;
    // The screen may be gone already, and then there is no callback left to clear. Otherwise the
    // delegate to this component must not outlive it.
    if (App::SelectionListener* listener = KeyTopicListener(self))
        listener->OnSelected = nullptr;
    self->listening = false;
}
}

// HandleSelection must stay registered under this name with two parameters, or the lookup in Open
// will not find it.
KAVRIN_BEGIN_CLASS(Sample_KeyPictureTopic, Sample::KeyPictureTopic, Sample::kKeyPictureTopicAssembly, "public class Sample.KeyPictureTopic : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(picture, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(partName, "public string")
    KAVRIN_FIELD(keyTable, "public string")
    KAVRIN_FIELD(screen, "public App.KeyInfoScreen")
    KAVRIN_FIELD(opened, "private bool")
    KAVRIN_FIELD(listening, "private bool")
    KAVRIN_METHOD(Sample::KeyPictureTopic_Awake, "private Awake()")
    KAVRIN_METHOD(Sample::KeyPictureTopic_Open, "public Open()")
    KAVRIN_METHOD(Sample::KeyPictureTopic_HandleName, "private HandleName(name)")
    KAVRIN_METHOD(Sample::KeyPictureTopic_HandleSelection, "private HandleSelection(name, widget)")
    KAVRIN_METHOD(Sample::KeyPictureTopic_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()
