// App.Localizer: the language decision, the text table of the current language read from its XML
// text resource, look-ups, and the two-phase change notification.

#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Services/PartNameTable.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Base/ResourceUtil.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <set>
#include <string>

// Holds the current language and its text table, and answers look-ups by key. The first call that
// needs the instance starts everything: Localizer_get_Instance loads the data asset, decides the
// language from the preferences or the device, and reads that language's XML resource into the
// table. A later switch goes through Localizer_LoadLanguage, which refills the same table and then
// calls two listener lists, one after the other. The instance, language code and bold flag are
// process-wide statics, and start-up re-enters these functions, so its order of steps matters.
KAVRIN_DECLARE_CLASS(Dictionary_String_String_WebRequest);
// Declared early because LineBreakRulesCharSet creates sets of this class; the instance itself is
// registered near the end, after the namespace closes.
KAVRIN_DECLARE_CLASS(HashSet_AppChar);

namespace App
{
namespace
{
using kavrin::String;
using StringTable = kavrin::Dictionary<String*, String*>;
namespace dict = kavrin::dictionary_detail;

// The plug-in package's answer: the first device language whose reduced code is offered, else the
// fallback.
KAVRIN_EXTERN(LocalizerPreferredLanguage, "App.NativeLanguages::GetPreferredLanguage(System.String[],System.String)",
              String*(kavrin::ArrayOf<String*>*, String*));

// The language code and bold flag stand outside the instance so that they can be read or set
// without starting the localizer.
struct LocalizerStatics
{
    Localizer* instance;
    String* currentLanguage;   // null stands for the empty string: not decided yet
    bool boldAllowed;
};

// Bold is allowed until a loaded language's entry says otherwise.
LocalizerStatics s_Localizer = {nullptr, nullptr, true};

// The keys of the current table already reported missing: a label redrawn every frame logs its
// missing key once, not once a frame. Emptied when a table is loaded.
std::set<std::u16string> s_LocalizerMissingKeys;
// The resource the current table was read from, for that report.
std::string s_LocalizerTableResource;

String* LocalizerText(const char* utf8) { return kavrin_string_new(utf8); }

std::u16string LocalizerChars(String* s)
{
    return s == nullptr ? std::u16string() : std::u16string(s->chars, static_cast<size_t>(s->length));
}

std::string LocalizerUtf8(String* s) { return ZolvaEngine::ScriptText(s); }

// Two nulls are the same, but null and the empty string are not. Code that treats both as "no
// value" uses LocalizerIsEmpty instead.
bool LocalizerSame(String* a, String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return dict::StringEquals(a, b);
}

bool LocalizerIsEmpty(String* s) { return s == nullptr || s->length == 0; }

void LocalizerLog(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, text.c_str(), nullptr); }
void LocalizerWarn(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, text.c_str(), nullptr); }

bool LocalizerAlive(ZolvaEngine::Object* object) { return ZolvaEngine::Object_op_Inequality(object, nullptr); }

String* LocalizerCurrent()
{
    // Never gives null, so the log lines and the early return of Localizer_GetCurrentLanguage can
    // use it directly.
    return s_Localizer.currentLanguage != nullptr ? s_Localizer.currentLanguage : kavrin_string_new("");
}

std::string LocalizerExceptionText(const kavrin::ManagedException& raised)
{
    auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
    if (exception == nullptr)
        return std::string();
    return LocalizerUtf8(exception->_message);
}

void LocalizerInvoke(kavrin::Object* handlers)
{
    if (handlers != nullptr)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(handlers));
}

// Adds one entry of the text table. A duplicate or empty key is the resource's fault: the entry is
// logged and skipped, the first one kept, and the rest of the table still read.
void LocalizerAddEntry(StringTable* table, const std::string& resource, String* key, String* value)
{
    // The empty key is also reserved: Localizer_LoadLanguage puts it in the table before the
    // resource is read.
    if (LocalizerIsEmpty(key))
    {
        LocalizerWarn("Text table '" + resource + "': an entry without a key is skipped.");
        return;
    }
    if (dict::ContainsKey(table, key))
    {
        LocalizerWarn("Text table '" + resource + "': the key '" + LocalizerUtf8(key) + "' is given twice; the first is kept.");
        return;
    }
    // Null values become empty strings, so a successful look-up in this table never gives null.
    dict::Add(table, key, value != nullptr ? value : kavrin_string_new(""));
}

// The element handler of the text table: an entry element's key attribute, then the value of the
// node after it (its text). An empty element has the empty text.
void LocalizerOnTextElement(bcl::XmlReader* reader, StringTable* table, const std::string& resource)
{
    // The attribute and the empty-element test have to come before the Read below, which moves the
    // reader off the element. For an entry with key "ok" and text "Yes", the key is taken here,
    // Read moves to the text node and its value "Yes" is added.
    String* key = bcl::XmlReader_GetAttribute(reader, LocalizerText(kLocalizerKeyAttribute));
    if (bcl::XmlReader_get_IsEmptyElement(reader))
    {
        LocalizerAddEntry(table, resource, key, kavrin_string_new(""));
        return;
    }
    // If the document ends here the entry is dropped. An element written with separate start and
    // end tags but no text moves to its end tag, whose value is empty, so it also gets the empty
    // text.
    if (!bcl::XmlReader_Read(reader))
        return;
    LocalizerAddEntry(table, resource, key, bcl::XmlReader_get_Value(reader));
}

// Reads the text table resource at `path` into the table. Malformed XML ends the reading; the
// entries read before the fault stay.
void LocalizerReadTable(StringTable* table, String* path)
{
    const std::string resource = LocalizerUtf8(path);
    // Made once here rather than for each element the reader visits.
    String* entryName = LocalizerText(kLocalizerEntryElement);
    try
    {
        ResourceUtil_ReadXmlResourceElements(
            path,
            [&](bcl::XmlReader* reader) {
                if (LocalizerSame(bcl::XmlReader_get_Name(reader), entryName))
                    LocalizerOnTextElement(reader, table, resource);
            },
            nullptr);
    }
    catch (const kavrin::ManagedException& raised)
    {
        // Caught here so that a bad resource cannot stop the start-up or leave a language switch
        // half done: Localizer_LoadLanguage goes on and notifies with the entries it has.
        LocalizerWarn("Text table '" + resource + "' is malformed: " + LocalizerExceptionText(raised));
    }
}

// Creates the localizer on first use. The steps below call functions that ask for the instance
// again, and those nested calls return at the first test because the pointer is already set.
Localizer* Localizer_get_Instance()
{
    if (s_Localizer.instance != nullptr)
        return s_Localizer.instance;
    auto* made = reinterpret_cast<Localizer*>(kavrin_object_new(App_Localizer));
    made->languageChanged = nullptr;
    made->afterLanguageChanged = nullptr;
    LocalizerLog("Localizer: starting.");
    // Must be set before anything below runs: loading a language and listing the languages both
    // call this function, and without the pointer each would start another localizer without end.
    s_Localizer.instance = made;
    // Loaded before the language is decided, because the device's choice and the language's bold
    // flag are both read from this asset.
    ZolvaEngine::Object* data = ZolvaEngine::Resources_LoadOf(LocalizerText(kLocalizerDataPath), App_LocalizerData);
    if (!LocalizerAlive(data))
        LocalizerWarn(std::string("Localizer: the data asset '") + kLocalizerDataPath + "' is missing; no languages are offered.");
    else
        made->data = reinterpret_cast<LocalizerData*>(data);
    // The table must exist before the load below, which clears and fills it. Nobody is notified at
    // this point, since no listener has been added yet.
    made->table = reinterpret_cast<StringTable*>(kavrin_object_new(Dictionary_String_String_WebRequest));
    Localizer_LoadLanguage(Localizer_GetCurrentLanguage(), false);
    // The part-name table is the first listener; it loads the current language at once.
    PartNameTable_ListenToLocalizer();
    return made;
}

// Starts the localizer if needed. It gives the data asset's own array, not a copy, or null without
// the asset; Localizer_GetLanguageList hands the same array to callers, so writing to it changes
// the offered languages.
kavrin::ArrayOf<LanguageInfo*>* LocalizerLanguages()
{
    LocalizerData* data = Localizer_get_Instance()->data;
    return data != nullptr ? data->languages : nullptr;
}

// The device's choice among the offered languages.
String* LocalizerDecideFromDevice()
{
    kavrin::ArrayOf<LanguageInfo*>* languages = LocalizerLanguages();
    const uint32_t count = languages != nullptr ? languages->length : 0;
    auto* codes = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, count));
    // A null entry in the asset leaves a null code at the same index instead of shifting the
    // others.
    for (uint32_t i = 0; i < count; ++i)
        (*codes)[i] = (*languages)[i] != nullptr ? (*languages)[i]->code : nullptr;
    String* chosen = LocalizerPreferredLanguage(codes, LocalizerText(kLocalizerDefaultLanguage));
    // The answer becomes part of a resource path and is stored as the preference, so it passes the
    // same test as a stored code before it is accepted.
    if (chosen == nullptr || !Localizer_IsUsableCode(LocalizerChars(chosen)))
        chosen = LocalizerText(kLocalizerDefaultLanguage);
    return chosen;
}
}

// Accepts only ASCII letters, digits, "_" and "-", with at least one character: "pt-BR" passes,
// while "../x" fails at its first dot. It checks the form only; whether the language is offered is
// the task of Localizer_FindLanguage.
bool Localizer_IsUsableCode(const std::u16string& code)
{
    if (code.empty())
        return false;
    for (char16_t c : code)
    {
        const bool usable = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!usable)
            return false;
    }
    return true;
}

// ---- the data asset's records ----

void LanguageFont_ctor(LanguageFont* self)
{
    self->code = kavrin_string_new("");
    self->fontSize = 0;
}

void LanguageFont_ctorCodeSize(LanguageFont* self, String* code, int32_t fontSize)
{
    self->code = code;
    self->fontSize = fontSize;
}

LanguageFont* LanguageFont_New()
{
    auto* made = reinterpret_cast<LanguageFont*>(kavrin_object_new(App_LanguageFont));
    LanguageFont_ctor(made);
    return made;
}

LanguageFont* LanguageFont_NewFor(String* code, int32_t fontSize)
{
    auto* made = reinterpret_cast<LanguageFont*>(kavrin_object_new(App_LanguageFont));
    LanguageFont_ctorCodeSize(made, code, fontSize);
    return made;
}

// Null means that the caller should keep the font it has. A record without a font name is a normal
// case and gives no warning; a named font that cannot be loaded does. The result is not kept here,
// so each call asks for the resource again.
ZolvaEngine::Font* LanguageFont_LoadText(LanguageFont* self)
{
    if (LocalizerIsEmpty(self->fontName))
        return nullptr;
    const std::u16string path = LocalizerChars(LocalizerText(kLocalizerFontPrefix)) + LocalizerChars(self->fontName);
    String* resource = kavrin_string_new_utf16(path.data(), path.size());
    ZolvaEngine::Object* font = ZolvaEngine::Resources_LoadOf(resource, ZolvaEngine_Font);
    if (LocalizerAlive(font))
        return reinterpret_cast<ZolvaEngine::Font*>(font);
    LocalizerWarn("Localizer: the font '" + LocalizerUtf8(resource) + "' is missing; the text keeps its own font.");
    return nullptr;
}

namespace
{
kavrin::HashSet<char16_t>* LineBreakRulesCharSet(String* chars)
{
    auto* set = reinterpret_cast<kavrin::HashSet<char16_t>*>(kavrin_object_new(HashSet_AppChar));
    // Works on UTF-16 units: a character outside the basic plane goes in as its two surrogate
    // halves. Repeated characters do no harm in a set.
    if (chars != nullptr)
        for (int32_t i = 0; i < chars->length; ++i)
            kavrin::hashset_detail::Add(set, chars->chars[i]);
    return set;
}
}

// Built on the first call and kept. A change to the noLineStart string after that is not seen. A
// null string still gives an empty set, so the caller can test characters without a null check.
kavrin::HashSet<char16_t>* LineBreakRules_get_NoLineStartChars(LineBreakRules* self)
{
    if (self->noLineStartChars == nullptr)
        self->noLineStartChars = LineBreakRulesCharSet(self->noLineStart);
    return self->noLineStartChars;
}

kavrin::HashSet<char16_t>* LineBreakRules_get_NoLineEndChars(LineBreakRules* self)
{
    if (self->noLineEndChars == nullptr)
        self->noLineEndChars = LineBreakRulesCharSet(self->noLineEnd);
    return self->noLineEndChars;
}

// ---- the language ----

String* Localizer_GetCurrentLanguage()
{
    // Once decided, the language is answered from memory and the preferences are not read again.
    if (!LocalizerIsEmpty(s_Localizer.currentLanguage))
        return s_Localizer.currentLanguage;
    String* key = LocalizerText(kLocalizerLanguageKey);
    const bool hasStored = ZolvaEngine::PlayerPrefs_HasKey(key);
    String* stored = hasStored ? ZolvaEngine::PlayerPrefs_GetStringDefault(key, kavrin_string_new("")) : nullptr;
    // The code names resource paths: anything but letters, digits, "_" and "-" is decided anew.
    if (stored != nullptr && Localizer_IsUsableCode(LocalizerChars(stored)))
    {
        s_Localizer.currentLanguage = stored;
        LocalizerLog("Localizer: language from the preferences: " + LocalizerUtf8(stored));
        return stored;
    }
    // The device's choice reads the offered languages, which starts the localizer; starting it
    // decides the language (this function again, with the instance in place).
    if (s_Localizer.instance == nullptr)
    {
        Localizer_get_Instance();
        // Start-up has already decided and loaded the language through the nested call, so the
        // answer is read back rather than decided a second time.
        return LocalizerCurrent();
    }
    // Placed after the start-up branch so that the bad code is reported once, by the nested call,
    // and not by the outer one as well.
    if (hasStored)
        LocalizerWarn("Localizer: the stored language '" + LocalizerUtf8(stored) + "' is not a language code; deciding from the device.");
    Localizer_StoreCurrentLanguage(LocalizerDecideFromDevice());
    // Relies on the store just above, which sets the current language. The flag is 0 for the
    // default language and 1 for any other, and in this file it is written only when the device
    // decides, not on a user's switch.
    AppPrefs_SetNonEnglishLanguage(LocalizerSame(s_Localizer.currentLanguage, LocalizerText(kLocalizerDefaultLanguage)) ? 0 : 1);
    return s_Localizer.currentLanguage;
}

// Records the code in memory and in the preferences but loads no table. Called by itself it leaves
// the old texts in place; Localizer_LoadLanguage is the call that changes both.
void Localizer_StoreCurrentLanguage(String* code)
{
    s_Localizer.currentLanguage = code;
    ZolvaEngine::PlayerPrefs_SetString(LocalizerText(kLocalizerLanguageKey), code != nullptr ? code : kavrin_string_new(""));
    LocalizerLog("Localizer: language set to " + LocalizerUtf8(code) + ".");
}

void Localizer_SetLanguage(String* code)
{
    // The user's switch: a code the data asset does not offer would load no table and turn every
    // label into the fallback text, so it is refused and the screen keeps its language. (A stored
    // code at start is still taken as it is.)
    kavrin::ArrayOf<LanguageInfo*>* offered = Localizer_GetLanguageList();
    // Only a well-formed code missing from a non-empty list is refused here. A null or malformed
    // code falls through to Localizer_LoadLanguage, which refuses it with its own warning, and
    // without a language list any well-formed code is let through.
    if (code != nullptr && Localizer_IsUsableCode(LocalizerChars(code)) && offered != nullptr && offered->length > 0 &&
        Localizer_FindLanguage(code) == nullptr)
    {
        LocalizerWarn("Localizer: the language '" + LocalizerUtf8(code) + "' is not offered; the language stays " + LocalizerUtf8(LocalizerCurrent()) +
                      ".");
        return;
    }
    Localizer_LoadLanguage(code, true);
}

// Replaces the table's contents with those of another language. There is no test for the language
// already in use, so loading the same code again rereads the resource and, with notify, calls the
// listeners again.
void Localizer_LoadLanguage(String* code, bool notify)
{
    // If this is the first use, start-up loads the decided language first, and the requested one
    // then replaces it.
    Localizer* self = Localizer_get_Instance();
    if (code == nullptr || !Localizer_IsUsableCode(LocalizerChars(code)))
    {
        // A resource path is built from it: refuse rather than read outside the text folder.
        LocalizerWarn("Localizer: '" + LocalizerUtf8(code) + "' is not a language code; the language stays " +
                      LocalizerUtf8(LocalizerCurrent()) + ".");
        return;
    }
    Localizer_StoreCurrentLanguage(code);
    // The keys already reported belonged to the old table; the new one may lack the same keys and
    // should report them too.
    s_LocalizerMissingKeys.clear();
    LanguageInfo* entry = Localizer_FindLanguage(code);
    // Overwrites whatever Localizer_set_BoldAllowed set before. A language that is not in the list
    // gets bold.
    s_Localizer.boldAllowed = entry != nullptr ? entry->boldAllowed : true;
    dict::Clear(self->table);
    // Makes the empty key translate to the empty text, so a label without a key stays blank and
    // logs nothing.
    dict::Add(self->table, kavrin_string_new(""), kavrin_string_new(""));
    const std::u16string path = LocalizerChars(LocalizerText(kLocalizerTextPrefix)) + LocalizerChars(code);
    // A missing resource leaves only the empty entry: every look-up gives the fallback text.
    String* resource = kavrin_string_new_utf16(path.data(), path.size());
    LocalizerReadTable(self->table, resource);
    s_LocalizerTableResource = LocalizerUtf8(resource);
    // One is taken off for the built-in empty entry: a resource with 120 distinct keys gives a
    // count of 121 and logs 120.
    LocalizerLog("Localizer: " + std::to_string(dict::GetCount(self->table) - 1) + " texts from '" + LocalizerUtf8(resource) + "'.");
    if (!notify)
        return;
    // Both lists run after the table is complete, so listeners can look up the new texts. The
    // second list starts when the whole first one has returned, so its listeners can build on what
    // the first ones updated, such as the part names.
    LocalizerInvoke(self->languageChanged);
    LocalizerInvoke(self->afterLanguageChanged);
}

String* Localizer_Translate(String* key)
{
    if (key == nullptr)
        kavrin_raise_argument_null("key");
    String* text = nullptr;
    if (dict::TryGetValue(Localizer_get_Instance()->table, key, text))
        return text;
    // insert reports true only for a key not seen since the last load, which is what limits the
    // warning to one per key.
    if (s_LocalizerMissingKeys.insert(LocalizerChars(key)).second)
        LocalizerWarn("Localizer: the text table '" + s_LocalizerTableResource + "' has no text for the key '" + LocalizerUtf8(key) + "'; it shows " +
                      kLocalizerMissingText + ".");
    return LocalizerText(kLocalizerMissingText);
}

// Translates a key and turns both spelt-out forms of a line break into a real newline. The
// spellings are replaced in two passes, the second over the result of the first.
String* Localizer_TranslateFormat(String* key)
{
    String* text = Localizer_Translate(key);
    std::u16string chars = LocalizerChars(text);
    bool changed = false;
    for (const char* spelt : {kLocalizerBreakFirst, kLocalizerBreakSecond})
    {
        const std::u16string from = LocalizerChars(LocalizerText(spelt));
        std::u16string out;
        out.reserve(chars.size());
        for (size_t at = 0; at < chars.size();)
        {
            // Near the end of the text compare sees only the characters that are left, which are
            // too few to match, so no bounds test is needed. The spelling must not be empty: it
            // would match everywhere and the position would never advance.
            if (chars.compare(at, from.size(), from) == 0)
            {
                out.push_back(u'\n');
                at += from.size();
                changed = true;
            }
            else
                out.push_back(chars[at++]);
        }
        chars.swap(out);
    }
    // Without a replacement the table's own string is returned and no new one is made.
    return changed ? kavrin_string_new_utf16(chars.data(), chars.size()) : text;
}

// The quiet form of Localizer_Translate: a missing key gives false and a null text, with no
// warning and no fallback text, so callers can probe for optional keys.
bool Localizer_TryTranslate(String* key, String*& text)
{
    text = nullptr;
    if (key == nullptr)
        kavrin_raise_argument_null("key");
    return dict::TryGetValue(Localizer_get_Instance()->table, key, text);
}

String* Localizer_TranslateName(String* name)
{
    if (name == nullptr)
        kavrin_raise_argument_null("name");
    std::u16string lower = LocalizerChars(name);
    // Has to come before the pattern, which knows only lower-case letters: "Left" would otherwise
    // become "_eft". A run of other characters becomes a single "_", also at the ends, so "Vena
    // cava (inf.)" gives the key "vena_cava_inf_".
    for (char16_t& c : lower)
        c = bcl::Char_ToLower(c);
    // "Left Atrium" and "left-atrium" name the key "left_atrium".
    String* key = bcl::Regex_ReplaceStatic(kavrin_string_new_utf16(lower.data(), lower.size()), LocalizerText("[^a-z0-9]+"),
                                           LocalizerText("_"));
    return Localizer_Translate(key);
}

void Localizer_TranslateAll(kavrin::ArrayOf<String*>* keys)
{
    if (keys == nullptr)
        kavrin_raise_argument_null("keys");
    // Overwrites the caller's array, so the keys are gone afterwards and a second call would look
    // the texts up as keys. A null element raises, with the elements before it already translated.
    for (uint32_t i = 0; i < keys->length; ++i)
        (*keys)[i] = Localizer_Translate((*keys)[i]);
}

String* Localizer_TranslateLabel() { return Localizer_Translate(LocalizerText(kLocalizerRateLabelKey)); }

// The platform bundle's own strings exist only on the device's native layer; this one has none.
String* Localizer_GetBundleString(String*, String*) { return kavrin_string_new(""); }

namespace
{
// The event is a reference to the instance's field, so the combined list is stored back directly.
// With invokeNow only the new listener is called, not those already in the list.
void LocalizerAddTo(kavrin::Object*& event, LanguageChangedHandler* listener, bool invokeNow)
{
    event = kavrin_delegate_combine(event, listener != nullptr ? &listener->base.header : nullptr);
    if (invokeNow && listener != nullptr)
        kavrin::InvokeDelegate<void>(&listener->base);
}

void LocalizerRemoveFrom(kavrin::Object*& event, LanguageChangedHandler* listener)
{
    event = kavrin_delegate_remove(event, listener != nullptr ? &listener->base.header : nullptr);
}
}

void Localizer_add_LanguageChanged(LanguageChangedHandler* listener, bool invokeNow)
{
    // Subscribing starts the localizer, so the table is loaded before an immediate call reaches
    // the listener. If the language may change later as well, the listener needs no separate first
    // update.
    LocalizerAddTo(Localizer_get_Instance()->languageChanged, listener, invokeNow);
}

void Localizer_remove_LanguageChanged(LanguageChangedHandler* listener)
{
    // Removing also goes through the instance, so it starts the localizer if nothing has used it
    // yet.
    LocalizerRemoveFrom(Localizer_get_Instance()->languageChanged, listener);
}

void Localizer_add_AfterLanguageChanged(LanguageChangedHandler* listener, bool invokeNow)
{
    LocalizerAddTo(Localizer_get_Instance()->afterLanguageChanged, listener, invokeNow);
}

void Localizer_remove_AfterLanguageChanged(LanguageChangedHandler* listener)
{
    LocalizerRemoveFrom(Localizer_get_Instance()->afterLanguageChanged, listener);
}

// Asks without starting the localizer. It turns true as soon as start-up sets the instance, which
// is before the first table has been read.
bool Localizer_get_IsReady() { return s_Localizer.instance != nullptr; }
bool Localizer_get_BoldAllowed() { return s_Localizer.boldAllowed; }
void Localizer_set_BoldAllowed(bool value) { s_Localizer.boldAllowed = value; }

kavrin::ArrayOf<LanguageInfo*>* Localizer_GetLanguageList() { return LocalizerLanguages(); }

LanguageInfo* Localizer_FindLanguage(String* code)
{
    kavrin::ArrayOf<LanguageInfo*>* languages = LocalizerLanguages();
    if (languages == nullptr)
        return nullptr;
    // A linear search that passes over null records; the first record with the code wins. The
    // comparison is exact, so "pt" does not find "pt-BR".
    for (uint32_t i = 0; i < languages->length; ++i)
        if ((*languages)[i] != nullptr && LocalizerSame((*languages)[i]->code, code))
            return (*languages)[i];
    return nullptr;
}

LanguageFont* Localizer_GetLanguageFont() { return Localizer_GetLanguageFontFor(Localizer_GetCurrentLanguage()); }

// Null means that there is no data asset, no font list or no record for this code; there is no
// fallback to another language's font.
LanguageFont* Localizer_GetLanguageFontFor(String* code)
{
    LocalizerData* data = Localizer_get_Instance()->data;
    if (data == nullptr || data->fonts == nullptr)
        return nullptr;
    const int32_t count = kavrin::list_detail::GetCount(data->fonts);
    for (int32_t i = 0; i < count; ++i)
    {
        LanguageFont* font = kavrin::list_detail::GetItem(data->fonts, i);
        if (font != nullptr && LocalizerSame(font->code, code))
            return font;
    }
    return nullptr;
}

LineBreakRules* Localizer_GetLineBreakRules() { return Localizer_GetLineBreakRulesFor(Localizer_GetCurrentLanguage()); }

// Gives the asset's shared record, so the character sets it builds on demand are kept for later
// callers too. Null when the language has no rules.
LineBreakRules* Localizer_GetLineBreakRulesFor(String* code)
{
    LocalizerData* data = Localizer_get_Instance()->data;
    if (data == nullptr || data->lineBreakRules == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < data->lineBreakRules->length; ++i)
        if ((*data->lineBreakRules)[i] != nullptr && LocalizerSame((*data->lineBreakRules)[i]->code, code))
            return (*data->lineBreakRules)[i];
    return nullptr;
}

LanguageChangedHandler* LanguageChangedHandler_For(kavrin::Class* klass, const char* staticMethod)
{
    // The listener must be a static method without parameters, matching the void() delegate; the
    // delegate is made with a null target. A name that is not registered with the class raises
    // here rather than at the next language change.
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, staticMethod, 0);
    if (method == nullptr)
        kavrin_raise_missing_method(staticMethod);
    return reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, nullptr, method));
}

void Localizer_ResetForTests()
{
    // Drops the instance together with its listeners. The preferences are left alone, so the next
    // start still finds a language stored by an earlier test.
    s_Localizer = {nullptr, nullptr, true};
    s_LocalizerMissingKeys.clear();
    s_LocalizerTableResource.clear();
}
}

using namespace App;

// The element type must stay the UTF-16 unit that LineBreakRulesCharSet adds. In the
// LineBreakRules registration below the two built sets are non-serialized, since they are derived
// from the strings beside them.
KAVRIN_HASHSET_INSTANCE(HashSet_AppChar, char16_t, "char", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppLanguageFont, App::LanguageFont*, "App.LanguageFont", kAppScriptAssembly)

KAVRIN_DELEGATE(App_LanguageChangedHandler, LanguageChangedHandler, kAppScriptAssembly, "public sealed class App.LanguageChangedHandler", void())

KAVRIN_BEGIN_CLASS(App_LanguageInfo, LanguageInfo, kAppScriptAssembly, "[System.Serializable] public class App.LanguageInfo")
    KAVRIN_FIELD(code, "public")
    KAVRIN_FIELD(displayName, "public")
    KAVRIN_FIELD(boldAllowed, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LanguageFont, LanguageFont, kAppScriptAssembly, "[System.Serializable] public class App.LanguageFont")
    KAVRIN_FIELD(code, "public")
    KAVRIN_FIELD(fontSize, "public")
    KAVRIN_FIELD(fontName, "public")
    KAVRIN_METHOD(LanguageFont_ctor, "public .ctor()")
    KAVRIN_METHOD(LanguageFont_ctorCodeSize, "public .ctor(code, fontSize)")
    KAVRIN_METHOD(LanguageFont_LoadText, "public LoadText()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LineBreakRules, LineBreakRules, kAppScriptAssembly, "[System.Serializable] public class App.LineBreakRules")
    KAVRIN_FIELD(code, "public")
    KAVRIN_FIELD(noLineStart, "public")
    KAVRIN_FIELD(noLineEnd, "public")
    KAVRIN_FIELD(noLineStartChars, "[System.NonSerialized] private")
    KAVRIN_FIELD(noLineEndChars, "[System.NonSerialized] private")
    KAVRIN_METHOD(LineBreakRules_get_NoLineStartChars, "public get_NoLineStartChars()")
    KAVRIN_METHOD(LineBreakRules_get_NoLineEndChars, "public get_NoLineEndChars()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LocalizerData, LocalizerData, kAppScriptAssembly, "public class App.LocalizerData : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(languages, "public")
    KAVRIN_FIELD(fonts, "public")
    KAVRIN_FIELD(lineBreakRules, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_Localizer, Localizer, kAppScriptAssembly, "public class App.Localizer")
    KAVRIN_FIELD(table, "private")
    KAVRIN_FIELD(data, "private")
    KAVRIN_FIELD(languageChanged, "private")
    KAVRIN_FIELD(afterLanguageChanged, "private")
    KAVRIN_METHOD(Localizer_GetCurrentLanguage, "public static GetCurrentLanguage()")
    KAVRIN_METHOD(Localizer_StoreCurrentLanguage, "public static StoreCurrentLanguage(code)")
    KAVRIN_METHOD(Localizer_SetLanguage, "public static SetLanguage(code)")
    KAVRIN_METHOD(Localizer_LoadLanguage, "public static LoadLanguage(code, notify)")
    KAVRIN_METHOD(Localizer_Translate, "public static Translate(key)")
    KAVRIN_METHOD(Localizer_TranslateFormat, "public static TranslateFormat(key)")
    KAVRIN_METHOD(Localizer_TryTranslate, "public static TryTranslate(key, out text)")
    KAVRIN_METHOD(Localizer_TranslateName, "public static TranslateName(name)")
    KAVRIN_METHOD(Localizer_TranslateAll, "public static TranslateAll(keys)")
    KAVRIN_METHOD(Localizer_TranslateLabel, "public static TranslateLabel()")
    KAVRIN_METHOD(Localizer_GetBundleString, "public static GetBundleString(key, fallback)")
    KAVRIN_METHOD(Localizer_add_LanguageChanged, "public static add_LanguageChanged(listener, invokeNow)")
    KAVRIN_METHOD(Localizer_remove_LanguageChanged, "public static remove_LanguageChanged(listener)")
    KAVRIN_METHOD(Localizer_add_AfterLanguageChanged, "public static add_AfterLanguageChanged(listener, invokeNow)")
    KAVRIN_METHOD(Localizer_remove_AfterLanguageChanged, "public static remove_AfterLanguageChanged(listener)")
    KAVRIN_METHOD(Localizer_get_BoldAllowed, "public static get_BoldAllowed()")
    KAVRIN_METHOD(Localizer_get_IsReady, "public static get_IsReady()")
    KAVRIN_METHOD(Localizer_set_BoldAllowed, "public static set_BoldAllowed(value)")
    KAVRIN_METHOD(Localizer_GetLanguageList, "public static GetLanguageList()")
    KAVRIN_METHOD(Localizer_FindLanguage, "public static FindLanguage(code)")
    KAVRIN_METHOD(Localizer_GetLanguageFont, "public static GetLanguageFont()")
    KAVRIN_METHOD(Localizer_GetLanguageFontFor, "public static GetLanguageFontFor(code)")
    KAVRIN_METHOD(Localizer_GetLineBreakRules, "public static GetLineBreakRules()")
    KAVRIN_METHOD(Localizer_GetLineBreakRulesFor, "public static GetLineBreakRulesFor(code)")
    KAVRIN_METHOD(Localizer_get_Instance, "private static get_Instance()")
KAVRIN_END_CLASS()
