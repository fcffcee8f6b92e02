// App.ModelRegistry.LoadPartText: a part's description in the current language, from its text
// resource (one per part, or a redirect to another in the same folder, or the default one).

#include "Scripts/App/Viewer/ModelRegistry.h"

#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Finds a part's description document by name, reads the text for the current language out of it
// and normalises its line breaks. The name is checked first, then the asset search picks a
// document, and the XML reader takes the first element named after the language. Each failure is
// logged and answered with an empty string, so callers do not get null. Nothing is cached: each
// call loads and parses again.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace App
{
namespace
{
std::u16string PartTextChars(kavrin::String* text)
{
    return text == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

// Widens byte by byte without decoding, so it is right for ASCII constants and nothing else.
std::u16string PartTextWide(const char* text)
{
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<char16_t>(*c));
    return wide;
}

std::string PartTextUtf8(const std::u16string& text)
{
    return ZolvaEngine::ScriptText(kavrin_string_new_utf16(text.data(), text.size()));
}

void PartTextLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

// Every folder segment and the file name use only the content-name characters.
bool PartTextUsableName(const std::u16string& name)
{
    size_t start = 0;
    while (true)
    {
        // Cuts one segment per turn: "a/b" tests "a" and then "b". An empty segment is refused, so
        // a leading, trailing or doubled slash makes the whole name unusable.
        const size_t slash = name.find(kPartTextFolderSeparator, start);
        if (!ModelRegistry_IsContentName(name.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start)))
            return false;
        if (slash == std::u16string::npos)
            return true;
        start = slash + 1;
    }
}

// Loads the asset below the fixed path prefix. The engine's equality test turns an asset it
// regards as null into a plain null pointer, so callers can compare pointers.
ZolvaEngine::Object* PartTextLoad(const std::u16string& name)
{
    const std::u16string path = PartTextWide(kPartTextPathPrefix) + name;
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(kavrin_string_new_utf16(path.data(), path.size()), ZolvaEngine_TextAsset);
    return ZolvaEngine::Object_op_Equality(asset, nullptr) ? nullptr : asset;
}

kavrin::String* PartTextOf(ZolvaEngine::Object* asset)
{
    // The method is looked up once and kept for later calls.
    static kavrin::Method* getText = kavrin_class_get_method_from_name(ZolvaEngine_TextAsset, "get_text", 0);
    return kavrin::CallVirtual<kavrin::String*>(getText, asset);
}

bool PartTextIsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The asset search: the name, the name without the marker, the default; a redirect is followed once.
ZolvaEngine::Object* PartTextFind(const std::u16string& name, const std::u16string& folder)
{
    ZolvaEngine::Object* asset = PartTextLoad(name);
    const std::u16string marker = PartTextWide(kPartKeyMarker);
    if (asset == nullptr && name.find(marker) != std::u16string::npos)
    {
        std::u16string bare = name;
        // After an erase the search resumes at the same position, because the following characters
        // have moved into it.
        for (size_t at = bare.find(marker); at != std::u16string::npos; at = bare.find(marker, at))
            bare.erase(at, marker.size());
        asset = PartTextLoad(bare);
    }
    // The default document is returned as it is; its text is not examined for a redirect.
    if (asset == nullptr)
        return PartTextLoad(PartTextWide(kDefaultPartTextName));
    const std::u16string text = PartTextChars(PartTextOf(asset));
    size_t first = 0;
    while (first < text.size() && PartTextIsBlank(text[first]))
        ++first;
    // Text whose first non-blank character is "<" is taken as the XML document itself; anything
    // else is a redirect. For an empty or all-blank text, first equals the size, the comparison
    // fails and the name check below refuses it.
    if (text.compare(first, 1, u"<") == 0)
        return asset;
    // The check covers the whole text, blanks included, so a redirect with a space or line break
    // around the name is refused.
    if (!PartTextUsableName(text))
    {
        PartTextLog(ZolvaEngine::LogType::Error, "ModelRegistry: the description of '" + PartTextUtf8(name) + "' redirects to '" +
                                                     PartTextUtf8(text) + "', which is not a usable resource name");
        return nullptr;
    }
    // The target is relative to the folder of the requested name: for "x/a" with the text "b" it
    // loads "x/b". The result is not examined again, so a second redirect in a row is not
    // followed.
    return PartTextLoad(folder + text);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot make the loop endless. `from` must not be empty.
void PartTextReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
}

kavrin::String* ModelRegistry_get_DefaultTextName() { return kavrin_string_new(kDefaultPartTextName); }

kavrin::String* ModelRegistry_LoadPartText(kavrin::String* name)
{
    const std::u16string chars = PartTextChars(name);
    if (!PartTextUsableName(chars))
    {
        PartTextLog(ZolvaEngine::LogType::Error, "ModelRegistry: the description name '" + PartTextUtf8(chars) +
                                                     "' is refused: names use only A-Z, a-z, 0-9, '_' and '-' (and '/' between folders)");
        return kavrin_string_new("");
    }
    const size_t slash = chars.rfind(kPartTextFolderSeparator);
    // The folder keeps its trailing slash, so a redirect name can be appended directly; a name
    // without a slash gives an empty folder.
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : chars.substr(0, slash + 1);
    const std::u16string language = PartTextChars(Localizer_GetCurrentLanguage());
    kavrin::String* result = nullptr;
    bool found = false;
    try
    {
        ResourceUtil_ReadXmlAsset(
            [&]() -> ZolvaEngine::Object* {
                ZolvaEngine::Object* asset = PartTextFind(chars, folder);
                // Remembered separately from the text, so that a missing document and a document
                // without this language get different log lines below.
                found = asset != nullptr;
                return asset;
            },
            [&](bcl::XmlReader* reader) {
                // Stops at the first matching element. The element's own node carries no text, so
                // one more read moves to the node inside it, and that node's value is the result.
                while (result == nullptr && bcl::XmlReader_Read(reader))
                {
                    if (bcl::XmlReader_get_NodeType(reader) != bcl::XmlNodeType::Element ||
                        PartTextChars(bcl::XmlReader_get_Name(reader)) != language)
                        continue;
                    if (bcl::XmlReader_Read(reader))
                        result = bcl::XmlReader_get_Value(reader);
                    break;
                }
            });
    }
    catch (const kavrin::ManagedException&)
    {
        PartTextLog(ZolvaEngine::LogType::Error, "ModelRegistry: the description of '" + PartTextUtf8(chars) + "' is malformed");
        return kavrin_string_new("");
    }
    if (!found)
    {
        PartTextLog(ZolvaEngine::LogType::Warning, "ModelRegistry: no description for '" + PartTextUtf8(chars) + "' and no default '" +
                                                       kDefaultPartTextName + "'");
        return kavrin_string_new("");
    }
    if (result == nullptr)
    {
        PartTextLog(ZolvaEngine::LogType::Warning, "ModelRegistry: the description of '" + PartTextUtf8(chars) + "' has no text in '" +
                                                       PartTextUtf8(language) + "'");
        return kavrin_string_new("");
    }
    std::u16string text = PartTextChars(result);
    // Both spellings of a break become the same one, so the text shown does not depend on which of
    // them the document uses.
    PartTextReplaceAll(text, PartTextWide(kPartTextBreakFirst), PartTextWide(kPartTextBreak));
    PartTextReplaceAll(text, PartTextWide(kPartTextBreakSecond), PartTextWide(kPartTextBreak));
    return kavrin_string_new_utf16(text.data(), text.size());
}
}
