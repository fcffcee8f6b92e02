/*
 * Turns the [Localizer] settings and the XML text tables into resources appended to the caller's
 * list. The settings pass through three steps: ReadLocalizerCodes validates the whole section,
 * LocalizerDataJSON turns it into JSON text, and MakeLocalizerData loads that text into a script
 * object. The tables take a separate path, in which MakeTextTables is given the list of codes and
 * has CheckTextTable vet each file before an asset is made from it. Nothing is kept between calls,
 * and a step that fails returns false with its reason in `error`.
 */
#include "Tools/ContentBuilder/LocalizerContent.h"

#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/BaseClasses/TextAsset.h"

#include <libxml/xmlreader.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace ContentBuilder
{
namespace
{
    // Carries the parser's complaint from the callback, which has no return value, to
    // CheckTextTable, which reads it once the loop has ended. An empty `first` also means that
    // nothing has been recorded yet.
    struct TextTableErrors
    {
        std::string first;
        int line = 0;
    };

    // Keeps the first problem only, since one mistake in XML often sets off follow-up errors that
    // would hide its cause.
    void TextTableError(void* context, const xmlError* problem)
    {
        auto* errors = static_cast<TextTableErrors*>(context);
        if (problem == nullptr || !errors->first.empty())
            return;
        errors->first = problem->message != nullptr ? problem->message : "malformed";
        // libxml2 ends its messages with a newline, which would break the one-line error text this
        // is put into.
        while (!errors->first.empty() && (errors->first.back() == '\n' || errors->first.back() == ' '))
            errors->first.pop_back();
        errors->line = problem->line;
    }

    std::string LocalizerTrim(const std::string& text)
    {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::string();
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // "en, de" gives "en" and "de". An empty part between two commas is kept, so "en,,de" gives
    // three parts and the empty one is refused later as a code; a comma at the very end adds no
    // part.
    std::vector<std::string> LocalizerSplit(const std::string& text)
    {
        std::vector<std::string> parts;
        std::stringstream in(text);
        std::string part;
        while (std::getline(in, part, ','))
            parts.push_back(LocalizerTrim(part));
        return parts;
    }

    // A code becomes part of a file name and of the resource path. Without '/' or '.' among the
    // accepted characters, a code that passes names a file directly in the Texts folder.
    bool LocalizerCode(const std::string& code)
    {
        if (code.empty())
            return false;
        for (char c : code)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        return true;
    }

    void JSONString(std::string& out, const std::string& text)
    {
        out += '"';
        // The bytes are taken as unsigned so that those of a multi-byte UTF-8 character (0x80 and
        // up) are copied unchanged. As a signed char they would be negative and fall into the
        // branch for control characters.
        for (unsigned char c : text)
        {
            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += static_cast<char>(c);
            }
            else if (c < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            }
            else
                out += static_cast<char>(c);
        }
        out += '"';
    }

    std::string SectionValue(const std::map<std::string, std::string>& section, const std::string& key, const std::string& fallback)
    {
        auto found = section.find(key);
        return found == section.end() ? fallback : found->second;
    }
}

bool CheckTextTable(const std::string& name, const std::string& xml, std::string* error)
{
    TextTableErrors errors;
    // The name is passed as the document's URL, and XML_PARSE_NONET keeps the parser from fetching
    // anything over the network.
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), name.c_str(), nullptr, XML_PARSE_NONET);
    if (reader == nullptr)
    {
        *error = name + ": not a text table";
        return false;
    }
    xmlTextReaderSetStructuredErrorHandler(reader, reinterpret_cast<xmlStructuredErrorFunc>(&TextTableError), &errors);
    std::set<std::string> keys;
    bool ok = true;
    int status = 0;
    // The reader returns 1 for each node, 0 at the end of the document and a negative value on a
    // parse error. A bad entry clears `ok` and ends the loop while the status is still 1.
    while (ok && (status = xmlTextReaderRead(reader)) == 1)
    {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const xmlChar* element = xmlTextReaderConstName(reader);
        if (element == nullptr || std::string(reinterpret_cast<const char*>(element)) != "text")
            continue;
        const int line = xmlTextReaderGetParserLineNumber(reader);
        xmlChar* attribute = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("key"));
        const std::string key = attribute != nullptr ? reinterpret_cast<const char*>(attribute) : "";
        const bool present = attribute != nullptr;
        // The attribute is a copy owned by the caller, so it is released here, after its text and
        // its presence have been saved.
        xmlFree(attribute);
        if (!present || key.empty())
        {
            *error = name + ":" + std::to_string(line) + ": an entry without a key";
            ok = false;
        }
        else if (!keys.insert(key).second)
        {
            *error = name + ":" + std::to_string(line) + ": the key '" + key + "' is given twice";
            ok = false;
        }
    }
    // With `ok` still set, a status other than 0 can only be a parse failure. Testing `ok` first
    // keeps the message about a bad entry from being overwritten.
    if (ok && status != 0)
    {
        *error = name + ":" + std::to_string(errors.line) + ": not well-formed XML: " + (errors.first.empty() ? "malformed" : errors.first);
        ok = false;
    }
    xmlFreeTextReader(reader);
    return ok;
}

bool MakeTextTables(const std::string& sourceFolder, const std::vector<std::string>& codes, std::vector<ResourceAsset>& out,
                    std::string* error)
{
    for (const std::string& code : codes)
    {
        const std::string file = "Texts/" + code + ".xml";
        std::ifstream in(sourceFolder + "/" + file, std::ios::binary);
        if (!in)
        {
            *error = file + ": the text table of the offered language '" + code + "' is missing";
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // Checked before the asset is created, so a refused table leaves no object behind. Tables
        // of earlier codes are already in `out` by then and stay there.
        if (!CheckTextTable(file, text.str(), error))
            return false;
        TextAsset* asset = CreateObjectFromCode<TextAsset>();
        asset->SetName(code.c_str());
        asset->SetText(core::string(text.str().c_str(), text.str().size()));
        out.push_back({"Texts/" + code, asset});
    }
    return true;
}

bool ReadLocalizerCodes(const std::map<std::string, std::string>& section, std::vector<std::string>& codes, std::string* error)
{
    codes.clear();
    auto languages = section.find("languages");
    if (languages == section.end())
    {
        *error = "[Localizer] lists no languages (languages = en, de)";
        return false;
    }
    for (const std::string& code : LocalizerSplit(languages->second))
    {
        if (!LocalizerCode(code))
        {
            *error = "[Localizer] languages: '" + code + "' is not a language code (letters, digits, '_' and '-')";
            return false;
        }
        for (const std::string& seen : codes)
            if (seen == code)
            {
                *error = "[Localizer] languages: '" + code + "' is offered twice";
                return false;
            }
        codes.push_back(code);
    }
    // The codes have to be complete before this pass, because each setting is matched against
    // them. A misspelt kind or a setting for a language that is not offered stops the build
    // instead of being ignored.
    for (const auto& entry : section)
    {
        const size_t dot = entry.first.find('.');
        if (entry.first == "languages")
            continue;
        // "name.de" splits at its first dot into "name" and "de". A bare "bold" gets an empty
        // code, which never matches, as empty codes were refused above.
        const std::string kind = dot == std::string::npos ? entry.first : entry.first.substr(0, dot);
        const std::string code = dot == std::string::npos ? std::string() : entry.first.substr(dot + 1);
        const bool knownKind = kind == "name" || kind == "bold" || kind == "font" || kind == "noLineStart" || kind == "noLineEnd";
        bool offered = false;
        for (const std::string& c : codes)
            offered = offered || c == code;
        if (!knownKind || !offered)
        {
            *error = "[Localizer] " + entry.first + ": not a setting of an offered language";
            return false;
        }
    }
    return true;
}

bool LocalizerDataJSON(const std::map<std::string, std::string>& section, std::string& json, std::string* error)
{
    std::vector<std::string> codes;
    if (!ReadLocalizerCodes(section, codes, error))
        return false;
    std::string languages, fonts, rules;
    for (const std::string& code : codes)
    {
        const std::string bold = SectionValue(section, "bold." + code, "1");
        if (bold != "0" && bold != "1")
        {
            *error = "[Localizer] bold." + code + ": '" + bold + "' is not 0 or 1";
            return false;
        }
        // The comma goes before each item but the first, so the list never ends in one. The same
        // is done for `fonts` and `rules`.
        languages += languages.empty() ? "" : ",";
        languages += "{\"code\":";
        JSONString(languages, code);
        languages += ",\"displayName\":";
        JSONString(languages, SectionValue(section, "name." + code, code));
        languages += std::string(",\"boldAllowed\":") + (bold == "1" ? "true" : "false") + "}";

        auto font = section.find("font." + code);
        if (font != section.end())
        {
            const std::vector<std::string> parts = LocalizerSplit(font->second);
            char* end = nullptr;
            // "24, Arial" gives the size 24 and the name "Arial". With any other number of parts
            // strtol is not called and `end` stays null; the test below checks the count first, so
            // it never reads a missing part. "24px, Arial" fails because `end` stops at the 'p'.
            const long size = parts.size() == 2 ? std::strtol(parts[0].c_str(), &end, 10) : -1;
            if (parts.size() != 2 || end == nullptr || *end != '\0' || size < 0 || size > 300 || parts[1].empty())
            {
                *error = "[Localizer] font." + code + ": '" + font->second + "' is not <size 0 to 300>, <font name>";
                return false;
            }
            fonts += fonts.empty() ? "" : ",";
            fonts += "{\"code\":";
            JSONString(fonts, code);
            fonts += ",\"fontSize\":" + std::to_string(size) + ",\"fontName\":";
            JSONString(fonts, parts[1]);
            fonts += "}";
        }
        auto noStart = section.find("noLineStart." + code);
        auto noEnd = section.find("noLineEnd." + code);
        // One rule is enough for an entry; the other is then written as an empty string. A
        // language with neither gets no entry at all.
        if (noStart != section.end() || noEnd != section.end())
        {
            rules += rules.empty() ? "" : ",";
            rules += "{\"code\":";
            JSONString(rules, code);
            rules += ",\"noLineStart\":";
            JSONString(rules, noStart != section.end() ? noStart->second : std::string());
            rules += ",\"noLineEnd\":";
            JSONString(rules, noEnd != section.end() ? noEnd->second : std::string());
            rules += "}";
        }
    }
    // `json` is assigned only here, so a failed call leaves the caller's string as it was.
    json = "{\"languages\":[" + languages + "],\"fonts\":[" + fonts + "],\"lineBreakRules\":[" + rules + "]}";
    return true;
}

bool MakeLocalizerData(const std::map<std::string, std::string>& section, MonoManager& mono, std::vector<ResourceAsset>& out,
                       std::string* error)
{
    std::string json;
    // Comes first so that bad settings are reported before any object is created.
    if (!LocalizerDataJSON(section, json, error))
        return false;
    ScriptingClassPtr klass = nullptr;
    // The first assembly that has the class wins, and `klass` stays null when none does.
    for (const core::string& assembly : mono.GetAssemblyNames())
        if ((klass = mono.GetScriptingClass(assembly.c_str(), "App", "LocalizerData")) != nullptr)
            break;
    if (klass == nullptr)
    {
        *error = "[Localizer]: the script class App.LocalizerData is in none of the build's assemblies";
        return false;
    }
    Object* script = FindOrCreateRuntimeScript(klass);
    MonoBehaviour* data = CreateObjectFromCode<MonoBehaviour>();
    data->SetScriptFromClass(klass);
    // The class has to be set before this point, since the JSON is read into the instance that
    // belongs to it.
    if (script == nullptr || data->GetInstance() == nullptr || !ScriptObjectFromJSON(json, data->GetInstance(), klass))
    {
        // The object is not in `out` yet, so nobody else would destroy it.
        DestroySingleObject(data);
        *error = "[Localizer]: the data asset App.LocalizerData could not be made";
        return false;
    }
    data->SetName("LocalizerData");
    out.push_back({"LocalizerData", data});
    // The script asset, under no path: written beside it as its dependency.
    out.push_back({std::string(), script});
    return true;
}
}
