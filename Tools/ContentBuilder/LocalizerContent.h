#pragma once

// The app's language resources: the text tables and the localizer's data asset.
//
//   SampleData/App/Texts/<code>.xml: the text table of a language, written as the text resource
//   "Texts/<code>". Entries are <text key="...">text</text> at any depth; a table that is not
//   well-formed XML, or that has an entry without a key, with an empty key or with a key given
//   twice, is refused with the file, line and key.
//
//   [Localizer] in settings.txt, the data asset "LocalizerData" (App.LocalizerData):
//     languages = en, de          the offered codes, in the language menu's order
//     name.<code> = Deutsch       the name shown in the menu (default: the code)
//     bold.<code> = 0             bold type allowed (1, the default) or not (0)
//     font.<code> = <size>, <font name>
//     noLineStart.<code> = <characters that may not begin a line>
//     noLineEnd.<code> = <characters that may not end a line>

#include "Tools/ContentBuilder/AppResources.h"

#include <map>
#include <string>
#include <vector>

class MonoManager;

namespace ContentBuilder
{
    // Checks one table's text; `name` names it in the error.
    bool CheckTextTable(const std::string& name, const std::string& xml, std::string* error);

    // The text table of every offered language (a missing file is an error).
    bool MakeTextTables(const std::string& sourceFolder, const std::vector<std::string>& codes, std::vector<ResourceAsset>& out,
                        std::string* error);

    // The offered codes of a [Localizer] section.
    bool ReadLocalizerCodes(const std::map<std::string, std::string>& section, std::vector<std::string>& codes, std::string* error);

    // The JSON fields of App.LocalizerData for a [Localizer] section.
    bool LocalizerDataJSON(const std::map<std::string, std::string>& section, std::string& json, std::string* error);

    // The data asset as a scriptable object of the build's App.LocalizerData class, with its script
    // asset (written beside it, under no path of its own).
    bool MakeLocalizerData(const std::map<std::string, std::string>& section, MonoManager& mono, std::vector<ResourceAsset>& out,
                           std::string* error);
}
