#pragma once

// App.TextRecord: one named entry of a text table read from XML (the glossary and term lookups):
// its name, the search key, and its texts grouped under int keys in the order given. A probe
// record (name only) has no groups. App.TextRecordComparer orders records by name.
//
// App.SearchWord is the record of the topic search's word index: a word and, per position, the
// ids of the topics that have the word there; App.SearchWordComparer orders words.
//
// Names compare ordinally by UTF-16 code unit (a null name first): the tables are written in that
// order, and the same rule serves their sort and their binary searches.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"

namespace App
{
using TextPair = kavrin::KeyValuePair<int32_t, kavrin::String*>;

struct TextRecord
{
    kavrin::Object header;
    kavrin::String* name;
    kavrin::Dictionary<int32_t, kavrin::List<kavrin::String*>*>* entries;
};

struct TextRecordComparer
{
    kavrin::Object header;
};

// The probe form: `entries` stays null.
void TextRecord_ctor(TextRecord* self, kavrin::String* name);
// The full form: `entries` made empty, then each pair's text appended to its key's list (a list
// made at a key's first pair).
void TextRecord_ctorWithPairs(TextRecord* self, kavrin::String* name, kavrin::List<TextPair>* pairs);
TextRecord* TextRecord_New(kavrin::String* name, kavrin::List<TextPair>* pairs);
void TextRecordComparer_ctor(TextRecordComparer* self);
int32_t TextRecordComparer_Compare(TextRecordComparer* self, TextRecord* a, TextRecord* b);

// Negative, zero or positive; null before everything, two nulls equal.
int32_t TextRecord_CompareNames(kavrin::String* a, kavrin::String* b);

struct SearchWord
{
    kavrin::Object header;
    kavrin::String* Word;
    kavrin::Dictionary<int32_t, kavrin::List<kavrin::String*>*>* Positions;
};

struct SearchWordComparer
{
    kavrin::Object header;
};

// A word and its (position, topic id) pairs: a list per new position, each id appended.
SearchWord* SearchWord_New(kavrin::String* word, kavrin::List<TextPair>* pairs);
int32_t SearchWordComparer_Compare(SearchWordComparer* self, SearchWord* a, SearchWord* b);

// Lists and dictionaries the records use.
kavrin::List<TextPair>* TextRecord_NewPairList();
kavrin::List<kavrin::String*>* TextRecord_NewStringList();
}

KAVRIN_DECLARE_CLASS(App_TextRecord);
KAVRIN_DECLARE_CLASS(App_TextRecordComparer);
KAVRIN_DECLARE_CLASS(App_SearchWord);
KAVRIN_DECLARE_CLASS(App_SearchWordComparer);
KAVRIN_DECLARE_CLASS(List_AppTextPair);
KAVRIN_DECLARE_CLASS(Dictionary_AppInt_StringList);
