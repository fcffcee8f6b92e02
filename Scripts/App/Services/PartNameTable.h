#pragma once

// App.PartNameTable: a part's object name to its display name in the current language. The table
// is rebuilt from the language's resource on every language change (the localizer calls Load when
// it starts and after each change), so lookups between two changes see one language only.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Base/StaticInstance.h"

#include <string>

namespace App
{
struct PartNameTable
{
    kavrin::Object header;
    PartNameDictionary* table;
};

// The table of language L is the resource kPartNamesPathPrefix + L: <part name="...">text</part>.
inline constexpr const char kPartNamesPathPrefix[] = "PartNames/";

PartNameTable* PartNameTable_get_Instance();
// Empties the table and fills it from the current language's resource; a name listed twice stops
// the read there (with a log line), a missing resource leaves the table empty (with a log line).
void PartNameTable_Load();
// The same over a document text.
void PartNameTable_LoadFrom(kavrin::String* text, const std::string& resource);
// The display name; a name not in the table raises KeyNotFoundException.
kavrin::String* PartNameTable_Lookup(kavrin::String* name);
bool PartNameTable_TryLookup(kavrin::String* name, kavrin::String*& text);
// Registers Load as a first-phase listener of the localizer, with its first call at once.
void PartNameTable_ListenToLocalizer();

void PartNameTable_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PartNameTable);
