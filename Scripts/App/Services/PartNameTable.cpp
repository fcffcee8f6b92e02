// App.PartNameTable: display names of parts per language.

#include "Scripts/App/Services/PartNameTable.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Fills one shared dictionary of part display names from the XML text resource of the localizer's
// current language, and answers look-ups from it. PartNameTable_ListenToLocalizer registers the
// load, which finds the text asset and passes its text to PartNameTable_LoadFrom. Each load
// empties the same dictionary, hands it to NameUtil and refills it in place. A read that stops
// early keeps the entries added so far, so a name can be missing even when the resource exists.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_String);

namespace App
{
namespace
{
// The maker passed to StaticInstance_get_Instance. It sets the dictionary together with the
// object, so loads and look-ups use table without a null test.
PartNameTable* PartNameTableMake()
{
    auto* made = reinterpret_cast<PartNameTable*>(kavrin_object_new(App_PartNameTable));
    made->table = reinterpret_cast<PartNameDictionary*>(kavrin_object_new(Dictionary_AppString_String));
    return made;
}

bool PartNameTableIs(kavrin::String* text, const char16_t* ascii)
{
    return text != nullptr && std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text))) == ascii;
}

void PartNameTableLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

// Gives the load a second script name, LoadForLanguage, for the localizer's delegate.
void PartNameTableLoadStatic() { PartNameTable_Load(); }
}

PartNameTable* PartNameTable_get_Instance() { return StaticInstance_get_Instance<PartNameTable>(&PartNameTableMake); }

void PartNameTable_LoadFrom(kavrin::String* text, const std::string& resource)
{
    PartNameTable* self = PartNameTable_get_Instance();
    kavrin::dictionary_detail::Clear(self->table);
    NameUtil_SetPartNameTable(self->table);
    // Carries no data: throwing it is how the callback ends the whole read, since a plain return
    // only skips the current element. It has its own catch, so a duplicate is not also logged as
    // malformed.
    struct PartNameTableStop
    {
    };
    try
    {
        ResourceUtil_ReadXmlElements(text, [&](bcl::XmlReader* reader) {
            if (!PartNameTableIs(bcl::XmlReader_get_Name(reader), u"part"))
                return;
            // The attribute has to be fetched before Read, which moves the reader from the element
            // to its content, where get_Value finds the text.
            kavrin::String* key = bcl::XmlReader_GetAttribute(reader, kavrin_string_new("name"));
            if (key == nullptr || !bcl::XmlReader_Read(reader))
                return;
            if (kavrin::dictionary_detail::ContainsKey(self->table, key))
            {
                PartNameTableLog(ZolvaEngine::LogType::Error, "PartNameTable: '" + resource + "' names the part '" +
                                                                  ZolvaEngine::ScriptText(key) + "' twice; the read stops there");
                throw PartNameTableStop{};
            }
            kavrin::dictionary_detail::Add(self->table, key, bcl::XmlReader_get_Value(reader));
        });
    }
    catch (const PartNameTableStop&)
    {
    }
    catch (const kavrin::ManagedException&)
    {
        // Entries added before the exception stay in the table.
        PartNameTableLog(ZolvaEngine::LogType::Error, "PartNameTable: '" + resource + "' is malformed; the read stops there");
    }
}

void PartNameTable_Load()
{
    const std::string resource = kPartNamesPathPrefix + ZolvaEngine::ScriptText(Localizer_GetCurrentLanguage());
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(kavrin_string_new(resource.c_str()), ZolvaEngine_TextAsset);
    if (ZolvaEngine::Object_op_Equality(asset, nullptr))
    {
        // Without this clearing, a language that has no resource would go on showing the previous
        // language's names.
        PartNameTable* self = PartNameTable_get_Instance();
        kavrin::dictionary_detail::Clear(self->table);
        NameUtil_SetPartNameTable(self->table);
        PartNameTableLog(ZolvaEngine::LogType::Warning, "PartNameTable: the resource '" + resource + "' is missing; parts have no display names");
        return;
    }
    kavrin::Method* getText = kavrin_class_get_method_from_name(ZolvaEngine_TextAsset, "get_text", 0);
    PartNameTable_LoadFrom(kavrin::CallVirtual<kavrin::String*>(getText, asset), resource);
}

kavrin::String* PartNameTable_Lookup(kavrin::String* name)
{
    return kavrin::dictionary_detail::GetItem(PartNameTable_get_Instance()->table, name);
}

bool PartNameTable_TryLookup(kavrin::String* name, kavrin::String*& text)
{
    // A null name answers false without reaching the dictionary, and text then keeps the caller's
    // value.
    return name != nullptr && kavrin::dictionary_detail::TryGetValue(PartNameTable_get_Instance()->table, name, text);
}

void PartNameTable_ListenToLocalizer()
{
    // The string must match the method name registered at the end of the file, because the
    // delegate is made from that name.
    Localizer_add_LanguageChanged(LanguageChangedHandler_For(App_PartNameTable, "LoadForLanguage"), true);
}

void PartNameTable_ResetForTests() { StaticInstance_ResetForTests<PartNameTable>(); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PartNameTable, PartNameTable, kAppScriptAssembly, "public class App.PartNameTable")
    KAVRIN_FIELD(table, "private")
    KAVRIN_METHOD(PartNameTable_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(PartNameTable_Load, "public static Load()")
    KAVRIN_METHOD(PartNameTableLoadStatic, "private static LoadForLanguage()")
    KAVRIN_METHOD(PartNameTable_Lookup, "public static Lookup(name)")
KAVRIN_END_CLASS()
