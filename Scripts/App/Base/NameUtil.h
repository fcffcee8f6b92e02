#pragma once

// App.NameUtil: the names of model parts. A model object's name may carry qualifiers before its
// part name, separated by tildes ("Heart~Left~PT_Valve"); the part name is the last segment, and it
// keeps the part prefix the whole name started with.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
// The prefix model part names start with.
inline constexpr const char kPartNamePrefix[] = "PT_";
// The separator before a part's key in a part name.
inline constexpr char16_t kPartNameSeparator = u'.';

// The segment after the last tilde (all of a name without one, empty after a trailing tilde); when
// the name starts with the part prefix and the segment does not, the prefix is put in front.
kavrin::String* NameUtil_StripQualifier(kavrin::String* name);
// The text after the first separator (empty without one), with StripQualifier's prefix rule.
kavrin::String* NameUtil_AfterSeparator(kavrin::String* name);
// The name of a part key's description text: the key's group, after the part prefix and before
// the first separator ("PT_Lung.LeftLower" is "Lung").
kavrin::String* NameUtil_DescriptionName(kavrin::String* partKey);
// StripQualifier of the object's name; empty for null or a destroyed object.
kavrin::String* NameUtil_PartName(ZolvaEngine::Object* object);

// The part-name table: a part name to its display text in the current language.
using PartNameDictionary = kavrin::Dictionary<kavrin::String*, kavrin::String*>;

// Display texts keep what comes before the cut marker, then have each underscore made a space and
// each double space a single one (in that order).
inline constexpr const char kDisplayNameCut[] = "#";
inline constexpr const char kDisplayNameFirstFrom[] = "_";
inline constexpr const char kDisplayNameFirstTo[] = " ";
inline constexpr const char kDisplayNameSecondFrom[] = "  ";
inline constexpr const char kDisplayNameSecondTo[] = " ";

// The display text of a part name looked up in `table`: a name not in it raises
// KeyNotFoundException, a null table NullReferenceException.
kavrin::String* NameUtil_DisplayNameIn(PartNameDictionary* table, kavrin::String* name);
// DisplayNameIn over the table the part-name table published (SetPartNameTable).
kavrin::String* NameUtil_DisplayName(kavrin::String* name);
// DisplayName when the published table holds the name; otherwise the name itself, tidied the same
// way (for screens that show any part, named or not).
kavrin::String* NameUtil_DisplayNameOrName(kavrin::String* name);
kavrin::String* NameUtil_DisplayNameOf(ZolvaEngine::Object* object);
// The part-name table publishes its dictionary here when it has filled it; null withdraws it.
void NameUtil_SetPartNameTable(PartNameDictionary* table);

void NameUtil_ResetForTests();
}
