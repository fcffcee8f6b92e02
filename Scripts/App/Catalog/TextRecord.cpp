// App.TextRecord, App.TextRecordComparer, App.SearchWord and App.SearchWordComparer.

#include "Scripts/App/Catalog/TextRecord.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Builds the records of the text tables and supplies the one name order by which they are sorted
// and searched. The _New functions allocate a managed object and fill it, with TextRecordGroupsOf
// turning a flat list of (int, text) pairs into a dictionary of text lists. Both comparers raise
// on a null record and then pass the two names to TextRecord_CompareNames, which the binary search
// in TopicSearch also calls directly. The registrations at the end describe the classes and their
// public members to the Kavrin runtime.
KAVRIN_DECLARE_CLASS(List_AppString);

namespace App
{
namespace
{
using StringList = kavrin::List<kavrin::String*>;
using Groups = kavrin::Dictionary<int32_t, StringList*>;

// A null pair list counts as an empty one, so the result is an empty dictionary and never null.
// The pairs (1, a), (2, b), (1, c) give 1 -> [a, c] and 2 -> [b]; a text given twice under one key
// is kept twice.
Groups* TextRecordGroupsOf(kavrin::List<TextPair>* pairs)
{
    auto* groups = reinterpret_cast<Groups*>(kavrin_object_new(Dictionary_AppInt_StringList));
    const int32_t count = pairs ? kavrin::list_detail::GetCount(pairs) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        TextPair pair = kavrin::list_detail::GetItem(pairs, i);
        StringList* texts = nullptr;
        if (!kavrin::dictionary_detail::TryGetValue(groups, pair.key, texts))
        {
            texts = TextRecord_NewStringList();
            // The dictionary stores the pointer, so the text added below reaches the stored list
            // although it went in empty.
            kavrin::dictionary_detail::Add(groups, pair.key, texts);
        }
        kavrin::list_detail::Add(texts, pair.value);
    }
    return groups;
}
}

void TextRecord_ctor(TextRecord* self, kavrin::String* name) { self->name = name; }

void TextRecord_ctorWithPairs(TextRecord* self, kavrin::String* name, kavrin::List<TextPair>* pairs)
{
    self->name = name;
    self->entries = TextRecordGroupsOf(pairs);
}

TextRecord* TextRecord_New(kavrin::String* name, kavrin::List<TextPair>* pairs)
{
    auto* record = reinterpret_cast<TextRecord*>(kavrin_object_new(App_TextRecord));
    // Allocation and construction are separate steps, so the constructor is called explicitly on
    // the new object.
    TextRecord_ctorWithPairs(record, name, pairs);
    return record;
}

void TextRecordComparer_ctor(TextRecordComparer*) {}

// No culture rules apply: "Z" (0x5A) sorts before "a" (0x61). SearchBinary relies on this order,
// so a change here must go with a matching change in the order of the stored words.
int32_t TextRecord_CompareNames(kavrin::String* a, kavrin::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    const int32_t la = kavrin_string_length(a), lb = kavrin_string_length(b);
    const char16_t* ca = kavrin_string_chars(a);
    const char16_t* cb = kavrin_string_chars(b);
    for (int32_t i = 0; i < la && i < lb; ++i)
        if (ca[i] != cb[i])
            return ca[i] < cb[i] ? -1 : 1;
    // Reached when one name is a prefix of the other: "ab" against "abc" gives -1, so a word sorts
    // before its own extensions.
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int32_t TextRecordComparer_Compare(TextRecordComparer*, TextRecord* a, TextRecord* b)
{
    // A null record is an error, while a null name inside a record is a valid value that sorts
    // first.
    if (a == nullptr || b == nullptr)
        kavrin_raise_null_reference();
    return TextRecord_CompareNames(a->name, b->name);
}

SearchWord* SearchWord_New(kavrin::String* word, kavrin::List<TextPair>* pairs)
{
    auto* made = reinterpret_cast<SearchWord*>(kavrin_object_new(App_SearchWord));
    made->Word = word;
    // Shares the grouping of TextRecord: the int key is the word's position and the texts under it
    // are topic ids.
    made->Positions = TextRecordGroupsOf(pairs);
    return made;
}

int32_t SearchWordComparer_Compare(SearchWordComparer*, SearchWord* a, SearchWord* b)
{
    if (a == nullptr || b == nullptr)
        kavrin_raise_null_reference();
    return TextRecord_CompareNames(a->Word, b->Word);
}

kavrin::List<TextPair>* TextRecord_NewPairList() { return reinterpret_cast<kavrin::List<TextPair>*>(kavrin_object_new(List_AppTextPair)); }
kavrin::List<kavrin::String*>* TextRecord_NewStringList() { return reinterpret_cast<StringList*>(kavrin_object_new(List_AppString)); }
}

using namespace App;

// Registers KeyValuePair`2<int, string>, the element of the pair lists.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppInt_String, int32_t, kavrin::String*, "int", "string", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppTextPair, App::TextPair, "System.Collections.Generic.KeyValuePair`2<int, string>", kAppScriptAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppInt_StringList, int32_t, kavrin::List<kavrin::String*>*, "int", "System.Collections.Generic.List`1<string>",
                           kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TextRecord, TextRecord, kAppScriptAssembly, "public class App.TextRecord")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(entries, "public")
    KAVRIN_METHOD(TextRecord_ctor, "public .ctor(name)")
    KAVRIN_METHOD(TextRecord_ctorWithPairs, "public .ctor(name, pairs)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TextRecordComparer, TextRecordComparer, kAppScriptAssembly, "public class App.TextRecordComparer")
    KAVRIN_METHOD(TextRecordComparer_ctor, "public .ctor()")
    KAVRIN_METHOD(TextRecordComparer_Compare, "public Compare(a, b)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SearchWord, SearchWord, kAppScriptAssembly, "public class App.SearchWord")
    KAVRIN_FIELD(Word, "public")
    KAVRIN_FIELD(Positions, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SearchWordComparer, SearchWordComparer, kAppScriptAssembly, "public class App.SearchWordComparer")
    KAVRIN_METHOD(SearchWordComparer_Compare, "public Compare(a, b)")
KAVRIN_END_CLASS()
