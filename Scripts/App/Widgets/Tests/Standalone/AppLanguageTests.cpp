// The localizer in its own process, over stand-in resources and preferences registered under their
// binding texts and the device profile's preferred languages: the language decision (regional
// variants, no offered language, a stored choice, a stored code that is no code), look-ups and
// their fallback, the text table's bad entries and malformed XML, the two listener phases, and the
// per-language data (fonts, rules, bold flag).

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Viewer/CalloutOverlay.h"
#include "Scripts/App/Services/DisplaySettings.h"
#include "Scripts/App/Widgets/LanguageList.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Services/PartNameTable.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "Platform/Kavrin/Kavrin.h"

// Runs the localizer and the widgets that follow the language against data made in memory. Static
// initialisation is off at boot; the AppLanguage fixture starts scripting itself and then replaces
// the engine's resource calls with functions that read g_Texts and record each path in g_Loads.
// The localizer is reset around each test and starts at its first use, so stored language, device
// languages and texts have to be set before that first call. The later fixtures extend AppLanguage
// with widgets on real game objects, with part texts and with the language panel.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace LanguageTests
{
// Shared by the listener class registered below and by the scripting start in SetUpTestSuite, so
// both name the same assembly.
const char kAssembly[] = "LanguageTests.dll";
using kavrin::String;
using scripttest::Utf8;

// ---- stand-in preferences ----
using AppTestPreferences::g_Ints;
using AppTestPreferences::g_Strings;

// ---- stand-in resources: text assets by path, and the data asset ----
std::map<std::string, std::string> g_Texts;
// Keyed by the asset object, because the text getter receives only that object and has to find
// what it was loaded with.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
kavrin::Object* g_Data = nullptr;
std::vector<std::string> g_Loads;
// Counts up by 0x100 for each object and is not reset between tests, so no two objects share a
// pointer; the first gets 0x10100.
intptr_t g_NextNative = 0x10000;

// A managed engine object with a native pointer that is never followed: it only has to compare
// unequal to null.
kavrin::Object* StandInEngineObject(kavrin::Class* klass)
{
    kavrin::Object* made = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(made)->m_CachedPtr = (g_NextNative += 0x100);
    return made;
}

kavrin::Object* StandInLoad(String* path, kavrin::corlib::TypeObject*)
{
    const std::string name = Utf8(path);
    // Recorded before the look-up, so a request for a path that does not exist is in the list as
    // well. Tests clear the list and read it to prove that something was, or was not, asked for.
    g_Loads.push_back(name);
    // The data asset is an object with fields rather than a text, so it is answered from g_Data
    // before the text map is tried.
    if (name == App::kLocalizerDataPath)
        return g_Data;
    auto found = g_Texts.find(name);
    if (found == g_Texts.end())
        return nullptr;
    kavrin::Object* asset = StandInEngineObject(ZolvaEngine_TextAsset);
    // The text is copied at load time: a test that changes g_Texts afterwards affects only the
    // next load.
    g_TextOfAsset[asset] = found->second;
    return asset;
}
// An asset that StandInLoad did not make reads as the empty text, because operator[] adds an empty
// entry for it.
String* StandInAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
// Does nothing, so an asset's text can still be read after it was unloaded; the map is emptied by
// the next SetUp.
void StandInUnload(kavrin::Object*) {}

// ---- listeners ----
std::vector<std::string> g_Calls;
// Translates inside the call, so the record shows which table was loaded when the first phase ran:
// "first A Hallo" means the German one was already there.
void ListenerFirstA() { g_Calls.push_back("first A " + Utf8(App::Localizer_Translate(kavrin_string_new("greeting")))); }
void ListenerFirstB() { g_Calls.push_back("first B"); }
void ListenerSecond() { g_Calls.push_back("second"); }
}

// Handlers are built from a class and a method name, so the plain functions have to be static
// script methods. FirstA, FirstB and Second are the names the tests pass to Listener.
KAVRIN_BEGIN_CLASS(LanguageTests_Listeners, kavrin::Object, LanguageTests::kAssembly, "public static class LanguageTests.Listeners")
    KAVRIN_METHOD(LanguageTests::ListenerFirstA, "public static FirstA()")
    KAVRIN_METHOD(LanguageTests::ListenerFirstB, "public static FirstB()")
    KAVRIN_METHOD(LanguageTests::ListenerSecond, "public static Second()")
KAVRIN_END_CLASS()

namespace LanguageTests
{
String* S(const char* text) { return kavrin_string_new(text); }

App::LanguageInfo* Language(const char* code, const char* name, bool bold)
{
    auto* info = reinterpret_cast<App::LanguageInfo*>(kavrin_object_new(App_LanguageInfo));
    info->code = S(code);
    info->displayName = S(name);
    info->boldAllowed = bold;
    return info;
}

App::LanguageFont* Font(const char* code, int32_t size, const char* fontName)
{
    App::LanguageFont* font = App::LanguageFont_NewFor(S(code), size);
    // The name is what LoadText builds its path from: "First" is asked for as "Fonts/First".
    font->fontName = S(fontName);
    return font;
}

App::LineBreakRules* Rules(const char* code, const char* noStart, const char* noEnd)
{
    auto* rules = reinterpret_cast<App::LineBreakRules*>(kavrin_object_new(App_LineBreakRules));
    rules->code = S(code);
    // Each character of these two texts counts by itself; the rules object turns a text into a set
    // when it is first asked for one.
    rules->noLineStart = S(noStart);
    rules->noLineEnd = S(noEnd);
    return rules;
}

// English and German, German without bold; two font entries for German (the first counts).
void MakeData()
{
    // Made as an engine object with a native pointer, since the data asset too has to compare
    // unequal to null.
    auto* data = reinterpret_cast<App::LocalizerData*>(StandInEngineObject(App_LocalizerData));
    data->languages = reinterpret_cast<kavrin::ArrayOf<App::LanguageInfo*>*>(kavrin_array_new(App_LanguageInfo, 2));
    (*data->languages)[0] = Language("en", "English", true);
    (*data->languages)[1] = Language("de", "Deutsch", false);
    data->fonts = reinterpret_cast<kavrin::List<App::LanguageFont*>*>(kavrin_object_new(List_AppLanguageFont));
    // The sizes 18 and 30 differ so that a test can tell from the size alone which of the two
    // entries was taken.
    kavrin::list_detail::Add(data->fonts, Font("de", 18, "First"));
    kavrin::list_detail::Add(data->fonts, Font("de", 30, "Second"));
    data->lineBreakRules = reinterpret_cast<kavrin::ArrayOf<App::LineBreakRules*>*>(kavrin_array_new(App_LineBreakRules, 1));
    (*data->lineBreakRules)[0] = Rules("de", ")", "(");
    g_Data = &data->base.base.header;
}

class AppLanguage : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly);
        // A failed start ends the set-up here, before the resource calls are replaced.
        ASSERT_EQ(0, kavrin_startup_error_count());
        AppTestPreferences::Install();
        // The binding text is the key: from here on a script call to the engine method of that
        // name reaches the function registered with it. It has to happen before the first test
        // starts the localizer, which loads its data through these calls.
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
    }

    void SetUp() override
    {
        // Reset first, so the localizer holds nothing from the last test when the maps it was
        // filled from are cleared.
        App::Localizer_ResetForTests();
        g_Strings.clear();
        g_Ints.clear();
        g_Texts.clear();
        g_TextOfAsset.clear();
        g_Loads.clear();
        g_Calls.clear();
        MakeData();
        // The two tables differ on purpose: "start" is only in English and "amp" only in German,
        // so a switch that merged tables would show. The German greeting sits inside a group to
        // test entries below the first level.
        g_Texts["Texts/en"] = "<texts><text key=\"greeting\">Hello</text><text key=\"start\">Start</text></texts>";
        g_Texts["Texts/de"] = "<texts><group><text key=\"greeting\">Hallo</text></group><text key=\"amp\">A &amp; B &#x263A;</text></texts>";
        // English is the device's only language unless a test says otherwise, so a test that sets
        // nothing runs in "en".
        zplatform::GetDeviceProfile().preferredLanguages = {"en"};
    }

    void TearDown() override
    {
        App::Localizer_ResetForTests();
        // The device profile belongs to the whole process, so a test that changed its languages
        // must not leave them for the next one.
        zplatform::GetDeviceProfile().preferredLanguages = {"en"};
    }

    // Asking for the language also starts a localizer that has not run yet; a bare Current() in a
    // test is there for that effect.
    static std::string Current() { return Utf8(App::Localizer_GetCurrentLanguage()); }
    static std::string T(const char* key) { return Utf8(App::Localizer_Translate(S(key))); }
    static App::LanguageChangedHandler* Listener(const char* name) { return App::LanguageChangedHandler_For(LanguageTests_Listeners, name); }
};

TEST_F(AppLanguage, FirstStartTakesTheFirstDeviceLanguageOfferedAndStoresIt)
{
    struct Case
    {
        std::vector<std::string> device;
        const char* chosen;
        int32_t nonDefault;
    };
    // The data offers only "en" and "de". "fr-FR" is cut to "fr", which is not offered, so "de"
    // behind it wins and the flag becomes 1; "en-GB" is cut to "en" and wins at once, although
    // "de" follows it.
    const Case cases[] = {
        {{"de-AT", "en"}, "de", 1},        // region after "-"
        {{"de_CH"}, "de", 1},              // region after "_"
        {{"fr-FR", "de"}, "de", 1},        // the first offered one, in the device's order
        {{"fr-FR", "it"}, "en", 0},        // none offered: the default
        {{"en-GB", "de"}, "en", 0},
        {{}, "en", 0},                     // no device languages at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // Each round has to be a first start of its own, with the localizer reset and no stored
        // language, or the choice of the round before would be read back.
        App::Localizer_ResetForTests();
        g_Strings.clear();
        g_Ints.clear();
        zplatform::GetDeviceProfile().preferredLanguages = c.device;
        LogCapture log;
        EXPECT_EQ(c.chosen, Current());
        EXPECT_EQ(c.chosen, g_Strings[App::kLocalizerLanguageKey]) << "stored at once";
        EXPECT_EQ(c.nonDefault, g_Ints[App::kAppPrefsNonEnglishKey]);
        // Stored by the decision, then again by the first load.
        log.Expect(kLogTypeLog, std::string("Localizer: language set to ") + c.chosen + ".").Times(2);
    }
}

TEST_F(AppLanguage, ASecondStartIgnoresTheDeviceAndLeavesTheNonDefaultFlag)
{
    // A stored code is what makes this a second start; the device asks for English and must lose
    // against it.
    g_Strings[App::kLocalizerLanguageKey] = "de";
    zplatform::GetDeviceProfile().preferredLanguages = {"en"};
    LogCapture log;
    EXPECT_EQ("de", Current());
    // Counted rather than read with operator[], which would insert a 0 and so blur the difference
    // between a flag of 0 and no flag at all.
    EXPECT_EQ(0u, g_Ints.count(App::kAppPrefsNonEnglishKey));
    log.Expect(kLogTypeLog, "Localizer: language from the preferences: de");
}

TEST_F(AppLanguage, AStoredCodeThatIsNoLanguageCodeIsDecidedAgainFromTheDevice)
{
    // The code becomes part of a resource path such as "Texts/de", so a code with separators, a
    // space or no characters has to be dropped before a path is built from it. Each one sends the
    // decision back to the device, which here says "de-DE".
    const char* const stored[] = {"../x", "de/../../etc", "", "d e", "de\\x"};
    for (const char* code : stored)
    {
        SCOPED_TRACE(code);
        App::Localizer_ResetForTests();
        g_Loads.clear();
        g_Strings[App::kLocalizerLanguageKey] = code;
        zplatform::GetDeviceProfile().preferredLanguages = {"de-DE"};
        LogCapture log;
        EXPECT_EQ("de", Current());
        EXPECT_EQ("de", g_Strings[App::kLocalizerLanguageKey]);
        EXPECT_EQ("Hallo", T("greeting"));
        // No loaded path may contain the stored code. The empty text is found in every string, so
        // for the empty code the search uses a text with a line break, which these paths do not
        // contain.
        for (const std::string& load : g_Loads)
            EXPECT_EQ(std::string::npos, load.find(code[0] != '\0' ? code : "Texts/\n")) << load;
        log.Expect(kLogTypeWarning, std::string("Localizer: the stored language '") + code + "' is not a language code; deciding from the device.");
    }
}

TEST_F(AppLanguage, LookUpsGiveTheTextTheEmptyTextOrTheOneFallback)
{
    LogCapture log;
    EXPECT_EQ("Hello", T("greeting"));
    EXPECT_EQ("", T("")) << "the seeded empty entry";
    EXPECT_EQ(App::kLocalizerMissingText, T("no.such.key"));
    EXPECT_EQ(App::kLocalizerMissingText, T("Greeting")) << "keys are compared exactly";
    // Starts with a value to show that a failed look-up sets the out parameter to null rather than
    // leaving it alone.
    String* text = S("unchanged");
    EXPECT_FALSE(App::Localizer_TryTranslate(S("no.such.key"), text));
    EXPECT_EQ(nullptr, text);
    EXPECT_TRUE(App::Localizer_TryTranslate(S("start"), text));
    EXPECT_EQ("Start", Utf8(text));
    // The null key goes through the registered script method, so that the exception arrives as a
    // script exception whose type name RaisedBy can report.
    const scripttest::Raised raised = scripttest::RaisedBy([] {
        scripttest::Invoke<String*>(scripttest::FindMember(App_Localizer, "Translate", {"key"}), nullptr, static_cast<String*>(nullptr));
    });
    EXPECT_EQ("System.ArgumentNullException", raised.type);

    App::Localizer_LoadLanguage(S("de"), false);
    EXPECT_EQ("Hallo", T("greeting")) << "an entry at any depth";
    // The reference &#x263A; is the character U+263A, which is E2 98 BA in UTF-8.
    EXPECT_EQ("A & B \xE2\x98\xBA", T("amp")) << "entity and character references resolved";
    EXPECT_EQ(App::kLocalizerMissingText, T("start")) << "the table is replaced, not merged";
}

TEST_F(AppLanguage, TranslateAllReplacesEveryElementOfTheSameArray)
{
    // The unknown key stands in the middle to show that a miss does not end the walk: it gets the
    // fallback text and the third element is still translated. The results overwrite the keys, so
    // a caller that needs them again has to keep its own copy.
    auto* keys = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, 3));
    (*keys)[0] = S("greeting");
    (*keys)[1] = S("missing");
    (*keys)[2] = S("start");
    App::Localizer_TranslateAll(keys);
    EXPECT_EQ("Hello", Utf8((*keys)[0]));
    EXPECT_EQ(App::kLocalizerMissingText, Utf8((*keys)[1]));
    EXPECT_EQ("Start", Utf8((*keys)[2]));
}

TEST_F(AppLanguage, BadTextTableEntriesAreLoggedAndTheFirstKept)
{
    // Holds one key twice, an empty key, an entry without the attribute and an element without
    // content. Entry "b" stands behind the bad ones, to show that reading goes on past them.
    g_Texts["Texts/de"] = "<texts><text key=\"a\">first</text><text key=\"a\">second</text><text key=\"\">empty</text>"
                          "<text>no key</text><text key=\"b\">after</text><text key=\"c\"/></texts>";
    // Starts the localizer before the capture opens, so the messages of the start are not mixed
    // with those of the German load.
    Current();
    LogCapture log;
    App::Localizer_LoadLanguage(S("de"), false);
    EXPECT_EQ("first", T("a"));
    EXPECT_EQ("after", T("b")) << "the rest of the table is still read";
    EXPECT_EQ("", T("c")) << "an empty element has the empty text";
    // The text given under the empty key was not stored: the empty key still gives the empty text.
    EXPECT_EQ("", T(""));
    log.Expect(kLogTypeWarning, "Text table 'Texts/de': the key 'a' is given twice; the first is kept.");
    // Two entries lead here, the one with an empty key and the one without a key attribute; both
    // count as having no key.
    log.Expect(kLogTypeWarning, "Text table 'Texts/de': an entry without a key is skipped.").Times(2);
}

TEST_F(AppLanguage, MalformedTextTablesKeepWhatWasReadAndNeverThrow)
{
    // In the last document the DOCTYPE stands inside the root element, where XML does not allow
    // one, so the read breaks off there and the entity is not resolved.
    const char* const documents[] = {
        "<texts><text key=\"a\">A</text><text key=\"b\">B</tex></texts>",   // mismatched end tag
        "<texts><text key=\"a\">A</text><text key=\"b\">B",                 // truncated
        "\x01\x02\xff\xfe binary",                                          // not XML at all
        "<texts><text key=\"a\">A</text><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><text key=\"e\">&e;</text></texts>",
    };
    Current();
    for (const char* document : documents)
    {
        SCOPED_TRACE(document);
        g_Texts["Texts/de"] = document;
        LogCapture log;
        App::Localizer_LoadLanguage(S("de"), false);
        EXPECT_EQ("", T(""));
        EXPECT_EQ(App::kLocalizerMissingText, T("e")) << "no external entity is read";
        const std::vector<CapturedLogEntry> entries = log.Entries();
        bool malformed = false;
        // The text after the prefix depends on how the document is broken, so only the beginning
        // is compared; rfind with position 0 matches nowhere but at the start. One such entry is
        // enough, since other lines may be logged as well.
        for (const CapturedLogEntry& entry : entries)
            malformed = malformed || entry.message.rfind("Text table 'Texts/de' is malformed: ", 0) == 0;
        EXPECT_TRUE(malformed);
    }
}

TEST_F(AppLanguage, AMissingTextResourceLeavesOnlyTheEmptyEntry)
{
    // Erased before the first use, so the start itself finds no table. The empty entry is still
    // there, because it does not come from the resource.
    g_Texts.erase("Texts/en");
    LogCapture log;
    EXPECT_EQ("", T(""));
    EXPECT_EQ(App::kLocalizerMissingText, T("greeting"));
}

TEST_F(AppLanguage, SwitchingReloadsThenRunsFirstPhaseThenSecondPhaseListeners)
{
    LogCapture log;
    // The second-phase listener is added first, so the expected order can only come from the
    // phases and not from the order of registration.
    App::Localizer_add_AfterLanguageChanged(Listener("Second"), false);
    App::Localizer_add_LanguageChanged(Listener("FirstA"), false);
    App::Localizer_add_LanguageChanged(Listener("FirstB"), false);
    EXPECT_TRUE(g_Calls.empty()) << "no immediate call without invokeNow";
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ((std::vector<std::string>{"first A Hallo", "first B", "second"}), g_Calls);

    g_Calls.clear();
    // The language does change here; only the false keeps the listeners from hearing of it.
    App::Localizer_LoadLanguage(S("en"), false);
    EXPECT_TRUE(g_Calls.empty()) << "a load without notification raises nothing";

    // The handler is asked for again by name instead of keeping the one that was added. FirstA has
    // to drop out while the other two go on being called in phase order.
    App::Localizer_remove_LanguageChanged(Listener("FirstA"));
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ((std::vector<std::string>{"first B", "second"}), g_Calls);
}

TEST_F(AppLanguage, AListenerAddedWithInvokeNowIsCalledExactlyOnceAtRegistration)
{
    LogCapture log;
    App::Localizer_add_LanguageChanged(Listener("FirstB"), true);
    EXPECT_EQ((std::vector<std::string>{"first B"}), g_Calls);
    g_Calls.clear();
    // Only the listener being added is called: FirstB is still subscribed, yet it does not appear
    // a second time.
    App::Localizer_add_AfterLanguageChanged(Listener("Second"), true);
    EXPECT_EQ((std::vector<std::string>{"second"}), g_Calls);
}

TEST_F(AppLanguage, ALanguageCodeThatIsNoCodeIsNeverLoaded)
{
    LogCapture log;
    Current();
    // Cleared after the start, so a path in the list could come only from the refused switch. The
    // code is refused before a load, and the current language, its table and the listeners' view
    // of it stay as they were.
    g_Loads.clear();
    App::Localizer_SetLanguage(S("../../secret"));
    EXPECT_EQ("en", Current());
    EXPECT_TRUE(g_Loads.empty());
    log.Expect(kLogTypeWarning, "Localizer: '../../secret' is not a language code; the language stays en.");
}

TEST_F(AppLanguage, PerLanguageDataFollowsTheCurrentLanguage)
{
    LogCapture log;
    EXPECT_TRUE(App::Localizer_get_BoldAllowed());
    App::Localizer_LoadLanguage(S("de"), false);
    EXPECT_FALSE(App::Localizer_get_BoldAllowed()) << "copied from the language's entry";
    ASSERT_NE(nullptr, App::Localizer_GetLanguageFont());
    EXPECT_EQ(18, App::Localizer_GetLanguageFont()->fontSize) << "the first of two entries";
    // The query takes a code of its own and does not fall back to the current language: German is
    // current here, but English has no font entry and gives null.
    EXPECT_EQ(nullptr, App::Localizer_GetLanguageFontFor(S("en")));
    ASSERT_NE(nullptr, App::Localizer_GetLineBreakRules());
    EXPECT_EQ(nullptr, App::Localizer_GetLineBreakRulesFor(S("en")));
    EXPECT_EQ("Deutsch", Utf8(App::Localizer_FindLanguage(S("de"))->displayName));
    EXPECT_EQ(nullptr, App::Localizer_FindLanguage(S("fr")));
    EXPECT_EQ(2u, App::Localizer_GetLanguageList()->length);

    // "xx" has the form of a code, so the load accepts it although there is neither a data entry
    // nor a text table for it. Bold then goes back to allowed instead of keeping the German false,
    // and there is no font.
    App::Localizer_LoadLanguage(S("xx"), false);
    EXPECT_TRUE(App::Localizer_get_BoldAllowed()) << "a language without an entry";
    EXPECT_EQ(nullptr, App::Localizer_GetLanguageFont());

    // Asked for by code because the current language is "xx" by now, which has no rules.
    App::LineBreakRules* rules = App::Localizer_GetLineBreakRulesFor(S("de"));
    kavrin::HashSet<char16_t>* starts = App::LineBreakRules_get_NoLineStartChars(rules);
    EXPECT_TRUE(kavrin::hashset_detail::Contains(starts, u')'));
    rules->noLineStart = S("!");
    // The pointer is compared, not the content: the set is kept with the rules object after its
    // first use. Code that changes the rule text has to do so before that.
    EXPECT_EQ(starts, App::LineBreakRules_get_NoLineStartChars(rules)) << "built once, later changes unseen";
    EXPECT_FALSE(kavrin::hashset_detail::Contains(starts, u'!'));
}

TEST_F(AppLanguage, AMissingFontIsLoggedAndGivesNoFont)
{
    LogCapture log;
    App::LanguageFont* font = App::Localizer_GetLanguageFontFor(S("de"));
    ASSERT_NE(nullptr, font);
    // No text is stored under "Fonts/First", so the load gives null, as it does for a missing
    // resource, and LoadText passes that on with a warning.
    EXPECT_EQ(nullptr, App::LanguageFont_LoadText(font));
    EXPECT_EQ("Fonts/First", g_Loads.back());
    log.Expect(kLogTypeWarning, "Localizer: the font 'Fonts/First' is missing; the text keeps its own font.");
    font->fontName = S("");
    EXPECT_EQ(nullptr, App::LanguageFont_LoadText(font)) << "no font named: nothing to load, nothing to say";
}

TEST_F(AppLanguage, TranslateNameDerivesTheKeyFromADisplayName)
{
    g_Texts["Texts/en"] = "<texts><text key=\"left_atrium\">Left atrium</text></texts>";
    LogCapture log;
    // Both spellings come to the key "left_atrium": capitals are lowered, and a space or a run of
    // dashes becomes one underscore, so the two dashes do not give two.
    EXPECT_EQ("Left atrium", Utf8(App::Localizer_TranslateName(S("Left Atrium"))));
    EXPECT_EQ("Left atrium", Utf8(App::Localizer_TranslateName(S("left--atrium"))));
}

TEST_F(AppLanguage, TheEmptyKeyOfAKeyedTextNeverStartsTheLocalizer)
{
    // These two calls have to come first in the test: the localizer has not started yet, and the
    // empty load list proves that a key without text returns before it does. The look-up further
    // down then starts it.
    EXPECT_EQ("", Utf8(App::KeyedLocalizedText_TranslateKey(S(""))));
    EXPECT_EQ("", Utf8(App::KeyedLocalizedText_TranslateKey(nullptr)));
    EXPECT_TRUE(g_Loads.empty());
    LogCapture log;
    EXPECT_EQ("Hello", Utf8(App::KeyedLocalizedText_TranslateKey(S("greeting"))));
    EXPECT_FALSE(g_Loads.empty());
}

TEST_F(AppLanguage, TranslateFormatMakesBothSpeltLineBreaksRealOnesAndAKeyedTextShowsThem)
{
    // The doubled backslash in the source puts a backslash and an 'n' into the XML, two characters
    // and not a line break; "[br]" is the other spelling. The entry "half" has a backslash without
    // the 'n' and a bracket with a space in it, which match neither.
    g_Texts["Texts/en"] = "<texts><text key=\"two\">Upper\\nlobe</text><text key=\"both\">a[br]b\\nc[br]</text>"
                          "<text key=\"plain\">Left lung</text><text key=\"half\">back\\ slash [b r]</text></texts>";
    LogCapture log;
    EXPECT_EQ("Upper\nlobe", Utf8(App::Localizer_TranslateFormat(S("two"))));
    EXPECT_EQ("a\nb\nc\n", Utf8(App::Localizer_TranslateFormat(S("both")))) << "every break of either spelling, the last at the end";
    EXPECT_EQ("back\\ slash [b r]", Utf8(App::Localizer_TranslateFormat(S("half")))) << "near misses stay as they are";
    String* plain = App::Localizer_Translate(S("plain"));
    // Compares pointers: with nothing to replace no new string is made, so the caller shares the
    // string with the table.
    EXPECT_EQ(plain, App::Localizer_TranslateFormat(S("plain"))) << "a text without a break is the table's own string";
    EXPECT_EQ("Upper\\nlobe", Utf8(App::Localizer_Translate(S("two")))) << "Translate leaves the spelling";
    EXPECT_EQ("Upper\nlobe", Utf8(App::KeyedLocalizedText_TranslateKey(S("two")))) << "a keyed text's label breaks the line";
    EXPECT_EQ(App::kLocalizerMissingText, Utf8(App::Localizer_TranslateFormat(S("no.such.key"))));
}

TEST_F(AppLanguage, ADeviceListOfAThousandTagsIsCutAndStillDecides)
{
    std::string list;
    // Puts 999 tags that are not offered in front of "de", so the only usable tag is number 1000
    // and falls past the limit.
    for (int i = 0; i < 999; ++i)
        list += "fr-FR,";
    list += "de";
    std::vector<std::string> tags;
    size_t dropped = 0;
    std::string problem;
    ASSERT_TRUE(zplatform::ParseLanguageList(list, tags, dropped, problem));
    EXPECT_EQ(zplatform::kMaxPreferredLanguages, tags.size());
    // Kept and dropped tags have to add up to the thousand that were given.
    EXPECT_EQ(1000u - zplatform::kMaxPreferredLanguages, dropped);
    zplatform::GetDeviceProfile().preferredLanguages = tags;
    LogCapture log;
    // With "de" cut off only French tags are left, so the decision ends at the default as it does
    // for an unknown device language.
    EXPECT_EQ("en", Current()) << "the offered tag was past the kept ones";
}

// ---- the localised text widgets on real game objects ----

class AppLocalizedTexts : public AppLanguage
{
protected:
    void SetUp() override
    {
        // The base comes first, because it clears the maps and puts its own tables in; the texts
        // below then replace those.
        AppLanguage::SetUp();
        g_Texts["Texts/en"] = "<texts><text key=\"menu.key\">Menu</text></texts>";
        g_Texts["Texts/de"] = "<texts><text key=\"menu.key\">Men\xC3\xBC</text></texts>";
        // A stored language skips the decision from the device, so every widget test starts in
        // English.
        g_Strings[App::kLocalizerLanguageKey] = "en";
    }

    void TearDown() override
    {
        // The handle gives null for an object that a test has already destroyed, so none is
        // destroyed twice. The widgets go before the base resets the localizer they listen to.
        for (PPtr<GameObject> gameObject : m_Created)
            if (GameObject* alive = gameObject)
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        AppLanguage::TearDown();
    }

    // A widget on an inactive object, so that its designer values are set before it wakes.
    template <class T>
    T* AddAsleep(kavrin::Class* klass, GameObject*& owner)
    {
        owner = CreateGameObject("text", "RectTransform", nullptr);
        m_Created.push_back(PPtr<GameObject>(owner));
        // Has to come before the component is added: on an active object the behaviour would wake
        // at once, with its fields still unset.
        owner->Deactivate(0);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        owner->AddComponentInternal(behaviour);
        // The result is the script-side instance, reinterpreted without a check, so klass has to
        // be the class that T describes.
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static void Wake(GameObject* owner) { owner->Activate(); }
    static void Start(App::LocalizedText* text)
    {
        // No player loop runs here, so a test calls Start itself, after Wake. The call is virtual:
        // a derived widget's own Start runs, although the method is looked up on the base class.
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_LocalizedText, "Start", 0), text);
    }
    static std::string Shown(App::LocalizedText* text) { return Utf8(text->base.m_Text); }

    std::vector<PPtr<GameObject>> m_Created;
};

TEST_F(AppLocalizedTexts, AKeyedTextTakesItsTypedTextAsKeyAndFollowsTheLanguage)
{
    LogCapture log;
    GameObject* owner = nullptr;
    auto* keyed = AddAsleep<App::KeyedLocalizedText>(App_KeyedLocalizedText, owner);
    ASSERT_NE(nullptr, keyed);
    // Only the text is set and the key stays null. Awake takes the text over as the key, and Start
    // then puts the translation in its place.
    keyed->base.base.m_Text = S("menu.key");
    App::LocalizedText_SetFontSize(&keyed->base, 21);
    Wake(owner);
    EXPECT_EQ("menu.key", Utf8(keyed->key)) << "the designer typed the key into the text";
    EXPECT_EQ(21, keyed->base.defaultFontSize) << "Awake keeps the designer's size";

    Start(&keyed->base);
    EXPECT_EQ("Menu", Shown(&keyed->base)) << "the immediate call at Start";
    EXPECT_EQ(21, App::LocalizedText_GetFontSize(&keyed->base)) << "English has no font entry";

    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("Men\xC3\xBC", Shown(&keyed->base));
    // The 21 lasted only while the language had no font entry; German brings 18, so the size on
    // screen and defaultFontSize differ from here on.
    EXPECT_EQ(18, App::LocalizedText_GetFontSize(&keyed->base)) << "the first German font entry's size";
}

TEST_F(AppLocalizedTexts, AKeyedTextWithoutKeyOrTextShowsNothing)
{
    LogCapture log;
    GameObject* owner = nullptr;
    auto* keyed = AddAsleep<App::KeyedLocalizedText>(App_KeyedLocalizedText, owner);
    // Nothing was typed into this text, so Awake has nothing to take as a key. Start has to cope
    // with the null key and show the empty text, not the fallback for a missing one.
    Wake(owner);
    EXPECT_EQ(nullptr, keyed->key) << "an empty text gives no key";
    Start(&keyed->base);
    EXPECT_EQ("", Shown(&keyed->base));
}

// A text toggle's label is one of its two keys in the current language: a switch while it is
// enabled relabels it at once; a toggle that was disabled meanwhile catches up as it is enabled.
TEST_F(AppLocalizedTexts, ATextTogglesLabelFollowsTheLanguageWhileEnabledAndCatchesUpWhenEnabledAgain)
{
    g_Texts["Texts/en"] = "<texts><text key=\"show\">Show labels</text><text key=\"hide\">Hide labels</text></texts>";
    g_Texts["Texts/de"] = "<texts><text key=\"show\">Namen zeigen</text><text key=\"hide\">Namen ausblenden</text></texts>";
    LogCapture log;
    GameObject* labelOwner = nullptr;
    GameObject* toggleOwner = nullptr;
    auto* label = AddAsleep<ZolvaEngine::UI::Text>(ZolvaEngine_UI_Text, labelOwner);
    auto* toggle = AddAsleep<App::TextToggle>(App_TextToggle, toggleOwner);
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, toggle);
    toggle->label = label;
    toggle->offKey = S("show");
    toggle->onKey = S("hide");
    // The label wakes before the toggle that writes into it.
    Wake(labelOwner);
    Wake(toggleOwner);
    // Start is called by hand after waking; the toggle is off at this point, so the label takes
    // offKey.
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_TextToggle, "Start", 0), toggle);
    const auto shown = [&] { return Utf8(label->m_Text); };
    EXPECT_EQ("Show labels", shown());

    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("Namen zeigen", shown()) << "relabelled by the switch";
    App::ToggleBase_SetIsOn(&toggle->base, true);
    EXPECT_EQ("Namen ausblenden", shown());

    // The switch back to English happens while the toggle is disabled. No language change follows
    // the second Wake, so the English label can only come from enabling.
    toggleOwner->Deactivate(0);
    App::Localizer_SetLanguage(S("en"));
    EXPECT_EQ("Namen ausblenden", shown()) << "a disabled toggle no longer listens";
    Wake(toggleOwner);
    EXPECT_EQ("Hide labels", shown()) << "enabling shows the state in the current language";
    App::ToggleBase_SetIsOn(&toggle->base, false);
    EXPECT_EQ("Show labels", shown());
    EXPECT_EQ(0u, log.Count(kLogTypeError)) << log.ConsoleText();
}

TEST_F(AppLocalizedTexts, OnlyTheFirstOverrideOfALanguageAppliesAndSizeZeroKeepsTheChosenSize)
{
    LogCapture log;
    GameObject* owner = nullptr;
    auto* fonts = AddAsleep<App::KeyedLocalizedTextFonts>(App_KeyedLocalizedTextFonts, owner);
    fonts->languageFonts = reinterpret_cast<kavrin::List<App::LanguageFont*>*>(kavrin_object_new(List_AppLanguageFont));
    // The size 0 means that this override names no size. In English the 25 replaces the designer's
    // 12; in German the first entry applies but leaves the localizer's 18 in place, and the search
    // does not go on to the 40.
    kavrin::list_detail::Add(fonts->languageFonts, App::LanguageFont_NewFor(S("de"), 0));
    kavrin::list_detail::Add(fonts->languageFonts, App::LanguageFont_NewFor(S("de"), 40));
    kavrin::list_detail::Add(fonts->languageFonts, App::LanguageFont_NewFor(S("en"), 25));
    fonts->base.key = S("menu.key");
    App::LocalizedText_SetFontSize(&fonts->base.base, 12);
    Wake(owner);
    Start(&fonts->base.base);
    EXPECT_EQ(25, App::LocalizedText_GetFontSize(&fonts->base.base)) << "the English override";
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ(18, App::LocalizedText_GetFontSize(&fonts->base.base)) << "size 0 keeps the localizer's 18; the 40 is never looked at";
}

TEST_F(AppLocalizedTexts, AFixedFontTextKeepsWhatSetDefaultsGaveItAtWake)
{
    LogCapture log;
    GameObject* owner = nullptr;
    auto* fixed = AddAsleep<App::FixedFontText>(App_FixedFontText, owner);
    // The default becomes 33 and the size in use 9, so each expectation shows which of the two is
    // at work: 9 after waking, 33 once a language change has applied the defaults.
    App::FixedFontText_SetDefaults(fixed, nullptr, 33);
    App::LocalizedText_SetFontSize(&fixed->base, 9);
    Wake(owner);
    EXPECT_EQ(33, fixed->base.defaultFontSize) << "no styles: Awake leaves the defaults alone";
    EXPECT_EQ(9, App::LocalizedText_GetFontSize(&fixed->base));
    // The stored language is already "en", and setting it again still counts as a change for the
    // text.
    App::Localizer_SetLanguage(S("en"));
    EXPECT_EQ(33, App::LocalizedText_GetFontSize(&fixed->base)) << "the language change applies the defaults";
}

// A line-breaking text follows the display settings' change event from Start until it is
// destroyed: each raise sets its text again (so it is broken anew), and none reaches it after.
TEST_F(AppLocalizedTexts, ALineBreakTextReappliesItsTextOnEachDisplayChangeUntilDestroyed)
{
    LogCapture log;
    GameObject* settingsOwner = nullptr;
    auto* settings = AddAsleep<App::DisplaySettings>(App_DisplaySettings, settingsOwner);
    Wake(settingsOwner);
    // Waking registers the settings as the current ones; the text finds them that way at its
    // Start, so they have to be awake before it.
    ASSERT_EQ(settings, App::DisplaySettings_Current());

    GameObject* owner = nullptr;
    auto* text = AddAsleep<App::LineBreakText>(App_LineBreakText, owner);
    Wake(owner);
    App::LineBreakText_set_text(text, S("raw"));
    // Setting the text turned the flag on. Clearing it makes it a probe: it comes back only if the
    // text is set again.
    text->needsBreaking = false;
    App::DisplaySettings_RaiseChanged(settings, 1.5f);
    EXPECT_FALSE(text->needsBreaking) << "not listening before Start";

    Start(&text->base);
    App::DisplaySettings_RaiseChanged(settings, 1.5f);
    EXPECT_TRUE(text->needsBreaking) << "a raise sets the raw text again";
    EXPECT_EQ("raw", Shown(&text->base));

    text->needsBreaking = false;
    // OnDestroy is called by hand and the object itself stays alive, so its flag can still be read
    // after the next raise.
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_LocalizedText, "OnDestroy", 0), &text->base);
    App::DisplaySettings_RaiseChanged(settings, 2.0f);
    EXPECT_FALSE(text->needsBreaking) << "unsubscribed by OnDestroy";
    EXPECT_EQ(nullptr, settings->changed) << "the one listener is gone";
}

// A text typed in the scene is the raw text from wake-up: it is broken at the first mesh, and a
// display change sets it again instead of clearing it; an empty typed text leaves nothing to set.
TEST_F(AppLocalizedTexts, ALineBreakTextTakesItsTypedTextAsRawTextAtWakeSoADisplayChangeKeepsIt)
{
    LogCapture log;
    GameObject* settingsOwner = nullptr;
    auto* settings = AddAsleep<App::DisplaySettings>(App_DisplaySettings, settingsOwner);
    Wake(settingsOwner);

    GameObject* owner = nullptr;
    auto* text = AddAsleep<App::LineBreakText>(App_LineBreakText, owner);
    text->base.base.m_Text = S("typed ; here");
    Wake(owner);
    EXPECT_EQ("typed ; here", Utf8(text->rawText));
    EXPECT_TRUE(text->needsBreaking) << "broken at the first mesh";
    Start(&text->base);
    // Cleared after Start, so the flag checked below can come only from the raise.
    text->needsBreaking = false;
    App::DisplaySettings_RaiseChanged(settings, 0.0f);
    EXPECT_EQ("typed ; here", Shown(&text->base)) << "the raise keeps the typed text";
    EXPECT_TRUE(text->needsBreaking);

    GameObject* emptyOwner = nullptr;
    auto* empty = AddAsleep<App::LineBreakText>(App_LineBreakText, emptyOwner);
    Wake(emptyOwner);
    EXPECT_EQ(nullptr, empty->rawText);
    EXPECT_FALSE(empty->needsBreaking);

    GameObject* underlinedOwner = nullptr;
    auto* underlined = AddAsleep<App::UnderlinedText>(App_UnderlinedText, underlinedOwner);
    // An underlined text is a line-break text with one more layer, hence one base step more to the
    // same field.
    underlined->base.base.base.m_Text = S("link ; text");
    Wake(underlinedOwner);
    EXPECT_EQ("link ; text", Utf8(underlined->base.rawText)) << "an underlined text wakes the same way";
}

// The language list's texts share the colour of the scene's colour settings; without them, white.
TEST_F(AppLocalizedTexts, TheSharedColourIsTheColourSettingsOrWhite)
{
    LogCapture log;
    const ZolvaEngine::Color none = App::LanguageListText_SharedColor();
    EXPECT_EQ(1.0f, none.r);
    EXPECT_EQ(1.0f, none.g);
    EXPECT_EQ(1.0f, none.b);
    EXPECT_EQ(1.0f, none.a);
    GameObject* owner = nullptr;
    auto* colors = AddAsleep<App::ColorSettings>(App_ColorSettings, owner);
    // Quarters are exact in binary, so the float comparisons below need no tolerance.
    colors->sharedColor = ZolvaEngine::Color{0.25f, 0.5f, 0.75f, 1.0f};
    Wake(owner);
    const ZolvaEngine::Color shared = App::LanguageListText_SharedColor();
    EXPECT_EQ(0.25f, shared.r);
    EXPECT_EQ(0.5f, shared.g);
    EXPECT_EQ(0.75f, shared.b);
    DestroyObjectHighLevel(owner);
    EXPECT_EQ(1.0f, App::LanguageListText_SharedColor().r) << "gone with its object";
}

// A language-list text takes the shared colour when it first shows and at each switch, after its
// language's override; without colour settings it keeps the colour it was given.
TEST_F(AppLocalizedTexts, ALanguageListTextTakesTheSharedColourOnlyWhileColourSettingsLive)
{
    LogCapture log;
    GameObject* textOwner = nullptr;
    auto* row = AddAsleep<App::LanguageListText>(App_LanguageListText, textOwner);
    row->overrides = reinterpret_cast<kavrin::List<App::LanguageFont*>*>(kavrin_object_new(List_AppLanguageFont));
    kavrin::list_detail::Add(row->overrides, App::LanguageFont_NewFor(S("de"), 19));
    ZolvaEngine::UI::Graphic* graphic = &row->base.base.base.base;
    // A colour different from white and from the shared one, set before waking, so that either of
    // them replacing it would show.
    ZolvaEngine::UI::Graphic_Virtual_set_color(graphic, ZolvaEngine::Color{0.1f, 0.2f, 0.3f, 1.0f});
    Wake(textOwner);
    Start(&row->base);
    EXPECT_EQ(0.1f, ZolvaEngine::UI::Graphic_get_color(graphic).r) << "no colour settings: the given colour stays";

    GameObject* owner = nullptr;
    auto* colors = AddAsleep<App::ColorSettings>(App_ColorSettings, owner);
    colors->sharedColor = ZolvaEngine::Color{0.25f, 0.5f, 0.75f, 1.0f};
    Wake(owner);
    App::Localizer_SetLanguage(S("de"));
    const ZolvaEngine::Color shown = ZolvaEngine::UI::Graphic_get_color(graphic);
    EXPECT_EQ(0.25f, shown.r);
    EXPECT_EQ(0.5f, shown.g);
    EXPECT_EQ(0.75f, shown.b);
    // The row's own override for German gives 19, ahead of the 18 the localizer's data has for
    // that language.
    EXPECT_EQ(19, App::LocalizedText_GetFontSize(&row->base)) << "the override still applies";

    // Changed just before the settings go: if the next switch still read them, red would turn to
    // 0.9 instead of staying at 0.25.
    colors->sharedColor = ZolvaEngine::Color{0.9f, 0.8f, 0.7f, 1.0f};
    DestroyObjectHighLevel(owner);
    App::Localizer_SetLanguage(S("en"));
    EXPECT_EQ(0.25f, ZolvaEngine::UI::Graphic_get_color(graphic).r) << "settings gone: the last colour stays";
}
}

// ---- part names and part descriptions, which follow the language ----

namespace LanguageTests
{

class AppPartText : public AppLanguage
{
protected:
    void SetUp() override
    {
        AppLanguage::SetUp();
        // The name table keeps a state of its own besides the localizer, so it needs its own reset
        // before a test can count on a fresh load.
        App::PartNameTable_ResetForTests();
        // "Lungs~Left" exists only in English, which lets a test see whether the names of the
        // former language are gone.
        g_Texts["PartNames/en"] = "<parts><part name=\"Heart~Ventricles\">Ventricles</part><part name=\"Lungs~Left\">Left lung</part></parts>";
        g_Texts["PartNames/de"] = "<parts><part name=\"Heart~Ventricles\">Herzkammern</part></parts>";
        g_Texts["PartTexts/Default"] = "<text><en>No description yet.</en></text>";
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the table that follows the localizer goes before
        // the localizer.
        App::PartNameTable_ResetForTests();
        AppLanguage::TearDown();
    }
    static std::string Name(const char* key)
    {
        String* text = nullptr;
        // A miss gets a text of its own, so it cannot be mistaken for a name that is empty.
        return App::PartNameTable_TryLookup(S(key), text) ? Utf8(text) : std::string("(none)");
    }
    static std::string Text(const char* name) { return Utf8(App::ModelRegistry_LoadPartText(S(name))); }
};

TEST_F(AppPartText, TheNameTableLoadsWithTheLocalizerAndHoldsOneLanguage)
{
    LogCapture log;
    EXPECT_EQ("en", Current());    // the localizer starts and the table loads at once
    EXPECT_EQ("Ventricles", Name("Heart~Ventricles"));
    EXPECT_EQ("Left lung", Utf8(App::NameUtil_DisplayName(S("Lungs~Left")))) << "published for display names";
    // Switches back and forth, so a table that added names instead of replacing them would still
    // hold the English-only one at the end.
    App::Localizer_SetLanguage(S("de"));
    App::Localizer_SetLanguage(S("en"));
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("Herzkammern", Name("Heart~Ventricles"));
    EXPECT_EQ("(none)", Name("Lungs~Left")) << "only the second language's names";
    // Lookup raises for an unknown name where TryLookup returns false, so it suits only callers
    // that know the name exists.
    const scripttest::Raised raised = scripttest::RaisedBy([] {
        scripttest::Invoke<String*>(scripttest::FindMember(App_PartNameTable, "Lookup", {"name"}), nullptr, S("Lungs~Left"));
    });
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", raised.type);
}

TEST_F(AppPartText, ARepeatedNameStopsTheReadAndAMissingTableLeavesItEmpty)
{
    // "B" stands behind the repeated "A": that it is missing shows that the read stopped there and
    // did not just skip the repeat. The localizer's text table behaves differently, logging a
    // repeated key and reading on.
    g_Texts["PartNames/en"] = "<parts><part name=\"A\">first</part><part name=\"A\">second</part><part name=\"B\">b</part></parts>";
    g_Texts.erase("PartNames/de");
    LogCapture log;
    Current();
    EXPECT_EQ("first", Name("A"));
    EXPECT_EQ("(none)", Name("B")) << "the read stopped at the repeat";
    log.Expect(kLogTypeError, "PartNameTable: 'PartNames/en' names the part 'A' twice; the read stops there");
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("(none)", Name("A"));
    log.Expect(kLogTypeWarning, "PartNameTable: the resource 'PartNames/de' is missing; parts have no display names");
}

TEST_F(AppPartText, DescriptionsResolveByNameMarkerRedirectAndDefault)
{
    g_Texts["PartTexts/Heart/Ventricles"] = "<text><de>Zwei Kammern</de><en>Two chambers\\npump[br]blood</en></text>";
    // This resource is a bare name and not XML, which makes it a redirect. It is resolved within
    // the folder of the name asked for, so "Atria" leads to "PartTexts/Heart/Atria".
    g_Texts["PartTexts/Heart/Atrium"] = "Atria";
    // White space in front of the root element must not make the document look like a redirect or
    // like broken XML.
    g_Texts["PartTexts/Heart/Atria"] = "  \n<text><en>Both atria</en></text>";
    // Stored under the name without "PT_", while the case asks for "PT_Apex".
    g_Texts["PartTexts/Apex"] = "<text><en>The apex</en></text>";
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"Heart/Ventricles", "Two chambers\npump\nblood"},    // both break spellings, the first first
        {"Heart/Atrium", "Both atria"},                       // a redirect within the folder
        {"PT_Apex", "The apex"},                              // without the marker
        {"Nothing", "No description yet."},                   // the default
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Text(c.name)) << c.name;
    EXPECT_EQ("Default", Utf8(App::ModelRegistry_get_DefaultTextName()));
    App::Localizer_SetLanguage(S("de"));
    // A description holds its languages side by side in one document, so here the language chooses
    // an element and not another resource.
    EXPECT_EQ("Zwei Kammern", Text("Heart/Ventricles"));
}

TEST_F(AppPartText, BadDescriptionsAreLoggedAndGiveTheEmptyText)
{
    // The two entries point at each other. One redirect is followed, from "Loop" to "Loop2"; the
    // text found there is again a bare name and is taken as a malformed description, so the walk
    // cannot go round in circles.
    g_Texts["PartTexts/Heart/Loop"] = "Loop2";
    g_Texts["PartTexts/Heart/Loop2"] = "Loop";
    g_Texts["PartTexts/German"] = "<text><de>Nur Deutsch</de></text>";
    g_Texts["PartTexts/Away"] = "../../secret";
    struct Case
    {
        const char* name;
        LogType type;
        const char* line;
    };
    const Case cases[] = {
        {"Heart/Loop", kLogTypeError, "ModelRegistry: the description of 'Heart/Loop' is malformed"},    // one redirect only
        {"German", kLogTypeWarning, "ModelRegistry: the description of 'German' has no text in 'en'"},
        {"Away", kLogTypeError, "ModelRegistry: the description of 'Away' redirects to '../../secret', which is not a usable resource name"},
        {"../x", kLogTypeError,
         "ModelRegistry: the description name '../x' is refused: names use only A-Z, a-z, 0-9, '_' and '-' (and '/' between folders)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so a message from one name cannot satisfy the expectation of
        // another.
        LogCapture log;
        EXPECT_EQ("", Text(c.name));
        log.Expect(c.type, c.line);
    }
    // With the default gone as well, an unknown name ends at the empty text, and the warning names
    // both.
    g_Texts.erase("PartTexts/Default");
    LogCapture log;
    EXPECT_EQ("", Text("Nothing"));
    log.Expect(kLogTypeWarning, "ModelRegistry: no description for 'Nothing' and no default 'Default'");
}
}

// ---- the language list panel ----

namespace LanguageTests
{
class AppLanguageList : public AppLocalizedTexts
{
protected:
    // Parenting rect transforms dispatches transform changes through the job system.
    static void SetUpTestSuite()
    {
        AppLocalizedTexts::SetUpTestSuite();
        // The job system belongs to the process and may exist already, so it is created only if it
        // does not.
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    void SetUp() override
    {
        AppLocalizedTexts::SetUp();
        g_Texts["Texts/de"] = "<texts><text key=\"menu.key\">Men\xC3\xBC</text></texts>";
    }

    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        // Only an object without a parent goes into m_Created; a child is destroyed along with its
        // parent and needs no entry.
        GameObject* made = CreateGameObject(name, "RectTransform", nullptr);
        if (parent != nullptr)
            made->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            m_Created.push_back(PPtr<GameObject>(made));
        return made;
    }
    template <class T>
    T* AddTo(GameObject* owner, kavrin::Class* klass)
    {
        // Unlike AddAsleep this does not deactivate the owner first, so a script added here gets
        // its fields only after it is on the object.
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        owner->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }
    static ZolvaEngine::GameObject* ScriptObject(GameObject* g) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(g)); }
    static ZolvaEngine::RectTransform* Rect(GameObject* g)
    {
        // The panel's fields hold script-side objects, so the native transform is passed on as its
        // wrapper.
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(g->QueryComponent<Transform>()));
    }
    static bool SelfActive(void* component)
    {
        // Reads the object's own flag and not the state in the hierarchy, so a page hidden only by
        // a parent still counts as active. The cast from void* relies on the Component part
        // standing first in the types passed in.
        return ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(static_cast<ZolvaEngine::Component*>(component)));
    }

    // A row: a background image, a fading toggle and a label below it.
    GameObject* MakeRow(const char* name, GameObject* parent)
    {
        GameObject* row = Make(name, parent);
        // Only the background image is added here; MakePanel gives the row template its toggle and
        // label separately.
        AddTo<ZolvaEngine::UI::Image>(row, ZolvaEngine_UI_Image);
        return row;
    }

    App::LanguageList* MakePanel(int fixedRows, std::vector<ZolvaEngine::Color> colours)
    {
        GameObject* panelObject = Make("LanguagePanel");
        auto* panel = AddTo<App::LanguageList>(panelObject, App_LanguageList);
        GameObject* content = Make("Content", panelObject);
        // The content starts with height 10, so the heights expected in the tests are 10 plus 40
        // for each row.
        ZolvaEngine::RectTransform_set_sizeDelta(Rect(content), {0, 10});
        panel->content = Rect(content);
        GameObject* fixed = Make("FixedRows", panelObject);
        for (int i = 0; i < fixedRows; ++i)
            MakeRow("Fixed", fixed);
        panel->fixedRows = Rect(fixed);
        GameObject* group = Make("Languages", panelObject);
        panel->languageGroup = AddTo<App::ToggleGroupOverride>(group, App_ToggleGroupOverride);
        panel->listPage = ScriptObject(Make("ListPage", panelObject));
        GameObject* label = Make("Current", panelObject);
        panel->currentLanguageLabel = AddTo<ZolvaEngine::UI::Text>(label, ZolvaEngine_UI_Text);
        panel->nonEnglishSwitch = AddTo<App::ToggleOverride>(Make("NonEnglish", panelObject), App_ToggleOverride);
        // The template gets no parent, so it is not a child of the group and does not count among
        // the rows built there.
        GameObject* templateRow = MakeRow("RowTemplate", nullptr);
        AddTo<App::ToggleOverride>(templateRow, App_ToggleOverride);
        AddTo<ZolvaEngine::UI::Text>(Make("Label", templateRow), ZolvaEngine_UI_Text);
        panel->rowTemplate = ScriptObject(templateRow);
        panel->rowHeight = 40;
        // Exactly as long as the given list, so an empty list makes the panel without colours that
        // Build refuses.
        panel->rowColors = static_cast<kavrin::ArrayOf<ZolvaEngine::Color>*>(kavrin_array_new(ZolvaEngine_Color, colours.size()));
        for (size_t i = 0; i < colours.size(); ++i)
            (*panel->rowColors)[i] = colours[i];
        return panel;
    }

    static App::ToggleBase* RowToggle(App::LanguageList* panel, int index)
    {
        // Rows are found by their place below the group, which follows the order of the offered
        // languages: index 0 is English, index 1 German.
        ZolvaEngine::Transform* group = ZolvaEngine::Component_get_transform(&panel->languageGroup->base.base.base.base);
        ZolvaEngine::GameObject* row = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(group, index)->base);
        return reinterpret_cast<App::ToggleBase*>(ZolvaEngine::GameObject_GetComponentOf(row, App_ToggleOverride));
    }
    static ZolvaEngine::Color ColourOf(ZolvaEngine::Transform* parent, int index)
    {
        ZolvaEngine::GameObject* row = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(parent, index)->base);
        return reinterpret_cast<ZolvaEngine::UI::Graphic*>(ZolvaEngine::GameObject_GetComponentOf(row, ZolvaEngine_UI_Image))->m_Color;
    }
};

TEST_F(AppLanguageList, ACalloutWithAKeyedLabelShowsItsTextsTranslationAndFollowsTheLanguage)
{
    LogCapture log;
    // The card: its first child the line, below it the label, a keyed text with no key of its own.
    GameObject* card = CreateGameObject("Card", "RectTransform", nullptr);
    m_Created.push_back(PPtr<GameObject>(card));
    GameObject* line = CreateGameObject("Line", "RectTransform", nullptr);
    // Attached before the label, because the order of the children matters: the first child has to
    // be the line.
    line->QueryComponent<Transform>()->SetParent(card->QueryComponent<Transform>(), false);
    GameObject* labelOwner = nullptr;
    auto* prefabLabel = AddAsleep<App::KeyedLocalizedText>(App_KeyedLocalizedText, labelOwner);
    ASSERT_NE(nullptr, prefabLabel);
    labelOwner->QueryComponent<Transform>()->SetParent(card->QueryComponent<Transform>(), false);
    // Wakes with no text and so without a key, as the card to be copied should be.
    Wake(labelOwner);
    GameObject* setOwner = CreateGameObject("Sets", "Transform", nullptr);
    m_Created.push_back(PPtr<GameObject>(setOwner));
    MonoBehaviour* setBehaviour = CreateObjectFromCode<MonoBehaviour>();
    setBehaviour->SetScriptFromClass(App_CalloutSet);
    setOwner->AddComponentInternal(setBehaviour);
    auto* set = reinterpret_cast<App::CalloutSet*>(setBehaviour->GetInstance());
    set->on = true;
    set->callouts = static_cast<kavrin::ArrayOf<App::Callout*>*>(kavrin_array_new(App_Callout, 1));
    (*set->callouts)[0] = App::Callout_New();
    (*set->callouts)[0]->text = S("menu.key");
    // An empty array and not null: the set has callouts but no markers.
    set->markers = static_cast<kavrin::ArrayOf<App::CalloutMarker*>*>(kavrin_array_new(App_CalloutMarker, 0));
    auto* created = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
    App::CalloutSet_Build(set, created, reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(card)), nullptr);
    ASSERT_EQ(1, created->_size);
    ZolvaEngine::GameObject* made = static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(created->_items)->data()[0];
    auto* label = reinterpret_cast<App::KeyedLocalizedText*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made, App_KeyedLocalizedText, false));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("menu.key", Utf8(label->key)) << "the callout's text is the label's key";
    EXPECT_EQ("Menu", Shown(&label->base)) << "and its translation shows at once";
    EXPECT_TRUE(prefabLabel->key == nullptr || Utf8(prefabLabel->key).empty()) << "the card copied keeps no key";
    // The translation was on the label before this call. Start is called by hand so that the label
    // also takes part in the language switch below.
    Start(&label->base);
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("Men\xC3\xBC", Shown(&label->base)) << "a language switch relabels the callout";
    // The built card is not in m_Created, so the test destroys it itself.
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(made));
}

TEST_F(AppLanguageList, RowsFollowTheOfferedLanguagesAndTheColoursRepeatRestartingForTheFixedRows)
{
    LogCapture log;
    const ZolvaEngine::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // Three fixed rows against two languages and two colours: the colours have to repeat, and the
    // fixed column is the taller one.
    App::LanguageList* panel = MakePanel(3, {red, blue});
    App::LanguageList_Build(panel);
    ZolvaEngine::Transform* group = ZolvaEngine::Component_get_transform(&panel->languageGroup->base.base.base.base);
    ASSERT_EQ(2, ZolvaEngine::Transform_get_childCount(group));
    const char* names[] = {"English", "Deutsch"};
    const char* codes[] = {"en", "de"};
    for (int i = 0; i < 2; ++i)
    {
        ZolvaEngine::GameObject* row = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(group, i)->base);
        EXPECT_EQ(codes[i], Utf8(ZolvaEngine::Object_get_name(&row->base)));
        auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, false));
        EXPECT_EQ(names[i], Utf8(label->m_Text));
        EXPECT_EQ(i == 0, App::ToggleBase_get_isOn(RowToggle(panel, i))) << "the current language's row is on";
        EXPECT_EQ(panel->languageGroup, App::ToggleBase_get_group(RowToggle(panel, i)));
    }
    EXPECT_EQ("English", Utf8(panel->currentLanguageLabel->m_Text));
    EXPECT_EQ(red.r, ColourOf(group, 0).r);
    EXPECT_EQ(blue.b, ColourOf(group, 1).b);
    auto* fixed = reinterpret_cast<ZolvaEngine::Transform*>(panel->fixedRows);
    // Compares the red channel only: red, blue, red gives 1, 0, 1.
    EXPECT_EQ((std::vector<float>{1, 0, 1}), (std::vector<float>{ColourOf(fixed, 0).r, ColourOf(fixed, 1).r, ColourOf(fixed, 2).r}))
        << "the fixed rows restart at colour 0 and repeat every two";
    // The larger row count sets the height: 3 fixed rows against 2 languages make 10 + 40 * 3 =
    // 130. The fixed rows' own rect below is 120, without the starting 10.
    EXPECT_EQ(10 + 40 * 3, ZolvaEngine::RectTransform_get_sizeDelta(panel->content).y) << "more fixed rows than languages: they set the height";
    EXPECT_EQ(40 * 3, ZolvaEngine::RectTransform_get_rect(panel->fixedRows).m_Height);
}

TEST_F(AppLanguageList, ChoosingALanguageSwitchesItAndSetsTheNonEnglishSwitchWhichStoresItself)
{
    LogCapture log;
    App::LanguageList* panel = MakePanel(1, {{1, 1, 1, 1}});
    App::LanguageList_Build(panel);
    // Here the languages are the larger count, so the height is 10 + 40 * 2 = 90.
    EXPECT_EQ(10 + 40 * 2, ZolvaEngine::RectTransform_get_sizeDelta(panel->content).y) << "two languages, one fixed row";
    // Switching the row on stands for the user's choice. The one call changes the language, the
    // label, the other row and the non-English switch, which are checked one after the other.
    App::ToggleBase_set_isOn(RowToggle(panel, 1), true);
    EXPECT_EQ("de", Current());
    EXPECT_EQ("Deutsch", Utf8(panel->currentLanguageLabel->m_Text));
    EXPECT_FALSE(App::ToggleBase_get_isOn(RowToggle(panel, 0))) << "the group turned the other row off";
    EXPECT_TRUE(App::ToggleBase_get_isOn(&panel->nonEnglishSwitch->base));
    EXPECT_EQ(1, g_Ints[App::kAppPrefsNonEnglishKey]) << "stored through the switch's own listener";
    App::ToggleBase_set_isOn(RowToggle(panel, 0), true);
    EXPECT_EQ("en", Current());
    EXPECT_FALSE(App::ToggleBase_get_isOn(&panel->nonEnglishSwitch->base)) << "the reference language";
    EXPECT_EQ(0, g_Ints[App::kAppPrefsNonEnglishKey]);
    // Turned on by hand while English is current: the stored flag becomes 1 and the language
    // stays, so code that reads the flag cannot infer the language from it.
    App::ToggleBase_set_isOn(&panel->nonEnglishSwitch->base, true);
    EXPECT_EQ("en", Current()) << "the switch never changes the language";
    EXPECT_EQ(1, g_Ints[App::kAppPrefsNonEnglishKey]);
}

TEST_F(AppLanguageList, ClosingTurnsTheOpenerOffSilentlyAndAPanelWithoutColoursRefusesToBuild)
{
    LogCapture log;
    App::LanguageList* panel = MakePanel(0, {});
    // Called through the script method, so that the refusal can be caught as a script exception
    // and checked by its type.
    const scripttest::Raised raised = scripttest::RaisedBy([&] { scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_LanguageList, "Build", 0), panel); });
    EXPECT_EQ("System.ArgumentException", raised.type);
    auto* opener = AddTo<App::ToggleOverride>(Make("Opener"), App_ToggleOverride);
    // Set on without an event, so the opener is in the state it has while its panel is open, and
    // nothing else has run yet.
    App::ToggleBase_SetIsOnSilently(&opener->base, true);
    // Uses the panel whose Build was just refused: opening, changing the page and closing work
    // without any rows.
    App::LanguageList_Open(panel, opener);
    EXPECT_TRUE(SelfActive(panel));
    App::LanguageList_ShowLanguages(panel, true);
    EXPECT_FALSE(SelfActive(panel->fixedRows));
    EXPECT_TRUE(SelfActive(panel->languageGroup));
    App::LanguageList_Close(panel);
    EXPECT_FALSE(App::ToggleBase_get_isOn(&opener->base));
    // Closing also puts the fixed rows back in place of the languages, so the next opening does
    // not start on the language page.
    EXPECT_TRUE(SelfActive(panel->fixedRows));
    EXPECT_FALSE(SelfActive(panel->languageGroup));
    EXPECT_FALSE(SelfActive(panel));
}
}
