// App.NameUtil: part names out of model object names.

#include "Scripts/App/Base/NameUtil.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Turns the raw names of model objects into part names, and part names into display text. Script
// strings are copied into UTF-16 buffers, cut at tildes or separators there, and returned as new
// script strings. The cuts at a tilde or separator share one rule that puts the part prefix back
// when the whole name had it and the cut lost it. Display text comes from a table that another
// owner publishes through NameUtil_SetPartNameTable, so DisplayName and DisplayNameOf raise until
// that has happened, while DisplayNameOrName falls back to the name.
std::u16string NameUtilPrefix()
{
    std::u16string prefix;
    // One char becomes one UTF-16 unit, which is right only while the prefix stays plain ASCII.
    for (const char* c = kPartNamePrefix; *c; ++c)
        prefix.push_back(static_cast<char16_t>(*c));
    return prefix;
}

std::u16string NameUtilChars(kavrin::String* name)
{
    if (name == nullptr)
        kavrin_raise_null_reference();
    // The length is passed explicitly, so a NUL inside the name does not end the copy.
    return std::u16string(kavrin_string_chars(name), static_cast<size_t>(kavrin_string_length(name)));
}

bool NameUtilStartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

kavrin::String* NameUtilString(const std::u16string& text)
{
    return kavrin_string_new_utf16(text.data(), text.size());
}

// `whole` decides whether the prefix is wanted; `segment` is what is returned.
kavrin::String* NameUtilWithPrefixRule(const std::u16string& whole, const std::u16string& segment)
{
    const std::u16string prefix = NameUtilPrefix();
    // "PT_Heart~Valve" has the segment "Valve" and gives "PT_Valve"; "Heart~PT_Valve" already has
    // the prefix in its segment and gets no second one. An empty segment of a prefixed name, as in
    // "PT_Heart~", comes out as "PT_" alone.
    if (NameUtilStartsWith(whole, prefix) && !NameUtilStartsWith(segment, prefix))
        return NameUtilString(prefix + segment);
    return NameUtilString(segment);
}
}

kavrin::String* NameUtil_StripQualifier(kavrin::String* name)
{
    const std::u16string whole = NameUtilChars(name);
    const size_t tilde = whole.rfind(u'~');
    const std::u16string segment = tilde == std::u16string::npos ? whole : whole.substr(tilde + 1);
    return NameUtilWithPrefixRule(whole, segment);
}

kavrin::String* NameUtil_DescriptionName(kavrin::String* partKey)
{
    std::u16string name = NameUtilChars(partKey);
    const std::u16string prefix = NameUtilPrefix();
    // A name shorter than the prefix simply compares unequal here, so it needs no length check.
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    // Without a separator, find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find(kPartNameSeparator));
    return kavrin_string_new_utf16(name.data(), name.size());
}

kavrin::String* NameUtil_AfterSeparator(kavrin::String* name)
{
    const std::u16string whole = NameUtilChars(name);
    const size_t at = whole.find(kPartNameSeparator);
    // This return skips the prefix rule, so a name without a separator gives an empty string and
    // not "PT_".
    if (at == std::u16string::npos)
        return NameUtilString(std::u16string());
    // Only the first separator cuts: "PT_Lung.Left.Lower" gives "PT_Left.Lower".
    return NameUtilWithPrefixRule(whole, whole.substr(at + 1));
}

namespace
{
// Held as a bare pointer: the publisher must withdraw it with null before the dictionary goes
// away.
PartNameDictionary* s_PartNameTable = nullptr;

std::u16string NameUtilWide(const char* text)
{
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<char16_t>(*c));
    return wide;
}

void NameUtilReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    // The search resumes after the inserted text, so a replacement is never matched again. It is a
    // single pass: three spaces in a row come out as two.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
}

kavrin::String* NameUtil_DisplayNameIn(PartNameDictionary* table, kavrin::String* name)
{
    if (table == nullptr)
        kavrin_raise_null_reference();
    std::u16string text = NameUtilChars(kavrin::dictionary_detail::GetItem(table, name));
    const size_t cut = text.find(NameUtilWide(kDisplayNameCut));
    // The cut comes first, so nothing after the marker reaches the replacements: "Left__Valve#2"
    // becomes "Left__Valve", then "Left  Valve", then "Left Valve".
    if (cut != std::u16string::npos)
        text.resize(cut);
    NameUtilReplaceAll(text, NameUtilWide(kDisplayNameFirstFrom), NameUtilWide(kDisplayNameFirstTo));
    NameUtilReplaceAll(text, NameUtilWide(kDisplayNameSecondFrom), NameUtilWide(kDisplayNameSecondTo));
    return NameUtilString(text);
}

kavrin::String* NameUtil_DisplayName(kavrin::String* name) { return NameUtil_DisplayNameIn(s_PartNameTable, name); }

kavrin::String* NameUtil_DisplayNameOrName(kavrin::String* name)
{
    if (name == nullptr)
        return NameUtilString(std::u16string());
    // Asking ContainsKey first keeps an unlisted name from raising in the lookup. The marker cut
    // belongs to table texts; an unlisted name gets just the two replacements.
    if (s_PartNameTable != nullptr && kavrin::dictionary_detail::ContainsKey(s_PartNameTable, name))
        return NameUtil_DisplayNameIn(s_PartNameTable, name);
    std::u16string text = NameUtilChars(name);
    NameUtilReplaceAll(text, NameUtilWide(kDisplayNameFirstFrom), NameUtilWide(kDisplayNameFirstTo));
    NameUtilReplaceAll(text, NameUtilWide(kDisplayNameSecondFrom), NameUtilWide(kDisplayNameSecondTo));
    return NameUtilString(text);
}
// A null or destroyed object has the empty part name, which is still looked up and raises unless
// the table holds that key.
kavrin::String* NameUtil_DisplayNameOf(ZolvaEngine::Object* object) { return NameUtil_DisplayName(NameUtil_PartName(object)); }
void NameUtil_SetPartNameTable(PartNameDictionary* table) { s_PartNameTable = table; }
void NameUtil_ResetForTests() { s_PartNameTable = nullptr; }

kavrin::String* NameUtil_PartName(ZolvaEngine::Object* object)
{
    // The engine's equality also counts a destroyed object as null, which a plain pointer test
    // would miss, and it has to come before the name is read.
    if (ZolvaEngine::Object_op_Equality(object, nullptr))
        return NameUtilString(std::u16string());
    return NameUtil_StripQualifier(ZolvaEngine::Object_get_name(object));
}
}

using namespace App;

// Some functions answer to two script names, so changing NameUtil_StripQualifier also changes
// StripSuffix, and changing NameUtil_DisplayNameOf also changes NormalizeStatic.
KAVRIN_BEGIN_CLASS(App_NameUtil, kavrin::Object, kAppScriptAssembly, "public static class App.NameUtil")
    KAVRIN_METHOD(NameUtil_PartName, "public static PartName(obj)")
    KAVRIN_METHOD(NameUtil_StripQualifier, "public static StripQualifier(name)")
    // The display-state documents' name of the same cut (this class's prefix rule).
    KAVRIN_METHOD(NameUtil_StripQualifier, "public static StripSuffix(name)")
    KAVRIN_METHOD(NameUtil_AfterSeparator, "public static AfterSeparator(name)")
    KAVRIN_METHOD(NameUtil_DisplayName, "public static DisplayName(name)")
    KAVRIN_METHOD(NameUtil_DisplayNameOf, "public static DisplayNameOf(obj)")
    KAVRIN_METHOD(NameUtil_DisplayNameOf, "public static NormalizeStatic(obj)")
KAVRIN_END_CLASS()
