// App.TopicSearch: the word index of the current language and the queries over it.

#include "Scripts/App/Catalog/TopicSearch.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <map>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

// Loads a language's word index from an XML text asset and answers topic searches over it. Load
// fills Words, and Search normalises the query, lets FindTopics collect matching topic ids, and
// then walks the topic table to build the result with section headings. FindTopics matches
// substrings, a single prefix, or a phrase whose last word may be a prefix, depending on
// SubstringMode and the number of words. Search does not load anything, so Load must run first.
// Words must stand in the order of TextRecord_CompareNames, because they are appended as read and
// then searched by halving.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(List_AppSearchWord);
KAVRIN_DECLARE_CLASS(HashSet_AppTopicIds);

namespace App
{
namespace
{
using kavrin::String;
using IdSet = kavrin::HashSet<String*>;

KAVRIN_EXTERN(SearchAssetText, "ZolvaEngine.TextAsset::get_text()", String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(SearchUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(ZolvaEngine::Object*));

// The replacements by language, applied in order after the removal.
struct SearchReplacement
{
    // A regular expression, so one rule such as "[éèêë]" can cover several letters.
    const char* pattern;
    const char* replacement;
};
// Only lower-case letters are listed, since Normalise lower-cases the text before these rules run.
// The last rule of each table turns a run of white space into one space, which is what FindTopics
// splits on.
constexpr SearchReplacement kSearchGerman[] = {{"ä", "a"}, {"ö", "o"}, {"ü", "u"}, {"ß", "ss"}, {"é", "e"},
                                               {"è", "e"}, {"à", "a"}, {"ç", "c"}, {"\\s+", " "}};
constexpr SearchReplacement kSearchFrench[] = {{"[éèêë]", "e"}, {"[àâä]", "a"}, {"\\s+", " "}};
constexpr SearchReplacement kSearchSpanish[] = {{"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"}, {"[úü]", "u"}, {"\\s+", " "}};

// Copies the managed characters into a native string; null becomes empty, so code that compares
// the copies cannot tell the two apart.
std::u16string SearchChars(String* text)
{
    return text ? std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text))) : std::u16string();
}
String* SearchString(const std::u16string& text) { return kavrin_string_new_utf16(text.data(), text.size()); }
String* SearchText(const char* text) { return kavrin_string_new(text); }

// An empty prefix matches any text.
bool SearchStartsWith(String* text, String* prefix)
{
    const std::u16string t = SearchChars(text), p = SearchChars(prefix);
    return t.compare(0, p.size(), p) == 0 && t.size() >= p.size();
}

String* SearchReplaceAll(String* text, const char* pattern, const char* replacement)
{
    return bcl::Regex_ReplaceStatic(text, SearchText(pattern), SearchText(replacement));
}

// Binary search by the words' order: the index found, or ~(insertion point).
int32_t SearchBinary(kavrin::List<SearchWord*>* words, String* word)
{
    // Needs the list sorted by TextRecord_CompareNames. In [ant, cat] a search for "bee" moves lo
    // to 1, then hi to 0, and returns ~1 = -2, meaning it would go in at index 1.
    int32_t lo = 0, hi = kavrin::list_detail::GetCount(words) - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t order = TextRecord_CompareNames(kavrin::list_detail::GetItem(words, mid)->Word, word);
        if (order == 0)
            return mid;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // The complement keeps a miss negative even at insertion point 0, where ~0 is -1; a plain
    // minus sign would make it look like a hit at index 0.
    return ~lo;
}

using PositionMap = std::map<int32_t, std::vector<std::u16string>>;

// Copies the positions into a native map, so FindTopics can narrow the id lists of a phrase
// without altering the index.
PositionMap SearchPositionsOf(SearchWord* word)
{
    PositionMap map;
    auto enumerator = kavrin::dictionary_detail::GetEnumerator(word->Positions);
    while (kavrin::dictionary_detail::EnumeratorMoveNext(&enumerator))
    {
        std::vector<std::u16string>& ids = map[enumerator._current.key];
        kavrin::List<String*>* list = enumerator._current.value;
        for (int32_t i = 0; list && i < kavrin::list_detail::GetCount(list); ++i)
            ids.push_back(SearchChars(kavrin::list_detail::GetItem(list, i)));
    }
    return map;
}

// The ids of `ordered` that `kept` has, in `ordered`'s order, each once.
std::vector<std::u16string> SearchIntersect(const std::vector<std::u16string>& ordered, const std::vector<std::u16string>& kept)
{
    // Compares every pair of ids, so the cost grows with the product of the two lengths. [b, a, b,
    // c] against [a, b] gives [b, a].
    std::vector<std::u16string> result;
    for (const std::u16string& id : ordered)
    {
        bool inKept = false, seen = false;
        for (const std::u16string& k : kept)
            inKept = inKept || k == id;
        for (const std::u16string& r : result)
            seen = seen || r == id;
        if (inKept && !seen)
            result.push_back(id);
    }
    return result;
}

bool SearchListHas(kavrin::List<String*>* list, String* text)
{
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
        if (kavrin_string_equal(kavrin::list_detail::GetItem(list, i), text))
            return true;
    return false;
}

// The set has to compare strings by their text, as SearchAddAll stores newly made strings and
// Search looks up the ids of the entries.
IdSet* SearchNewSet() { return reinterpret_cast<IdSet*>(kavrin_object_new(HashSet_AppTopicIds)); }

void SearchAddAll(IdSet* set, SearchWord* word)
{
    // Positions do not matter for this use; a topic that has the word at several positions ends up
    // in the set once.
    for (const auto& [position, ids] : SearchPositionsOf(word))
        for (const std::u16string& id : ids)
            kavrin::hashset_detail::Add(set, SearchString(id));
}

// What the index reads inside one word element.
struct SearchWordInProgress
{
    // Both fields are null while no word element is open.
    String* name = nullptr;
    kavrin::List<TextPair>* pairs = nullptr;
};
}

void TopicSearch_ctor(TopicSearch* self)
{
    GenericObject_ctor(&self->base);
    // The empty list is what makes the first Load read the file.
    self->Words = reinterpret_cast<kavrin::List<SearchWord*>*>(kavrin_object_new(List_AppSearchWord));
    self->SubstringMode = false;
    self->LastQuery = kavrin_string_empty();
}

TopicSearch* TopicSearch_get_Instance()
{
    // The lambda is the construction step that GenericObject_GetInstance applies to the object it
    // makes.
    return reinterpret_cast<TopicSearch*>(
        GenericObject_GetInstance(App_TopicSearch, [](GenericObject* made) { TopicSearch_ctor(reinterpret_cast<TopicSearch*>(made)); }));
}

void TopicSearch_Load(TopicSearch* self, bool reload)
{
    // Without reload, words already loaded are kept even if the current language has changed
    // since, so a language switch needs reload set to true.
    if (reload)
        kavrin::list_detail::Clear(self->Words);
    // The path is the prefix followed by the current language. If an earlier load found nothing,
    // the list is still empty and the next call tries again.
    if (kavrin::list_detail::GetCount(self->Words) == 0)
        TopicSearch_LoadFile(self, SearchString(SearchChars(SearchText(kTopicSearchPathPrefix)) + SearchChars(Localizer_GetCurrentLanguage())));
}

void TopicSearch_LoadFile(TopicSearch* self, String* path)
{
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(path, ZolvaEngine_TextAsset);
    // A language without an index asset is no error: Words and SubstringMode stay as they are.
    if (ZolvaEngine::Object_op_Equality(asset, nullptr))
        return;
    String* text = SearchAssetText(asset);
    // Released however the reading ends (a position that is no number raises out of it).
    struct Release
    {
        ZolvaEngine::Object* asset;
        ~Release() { SearchUnloadAsset(asset); }
    } release{asset};
    SearchWordInProgress word;
    ResourceUtil_ReadXml(text, [&](bcl::XmlReader* xml) {
        while (bcl::XmlReader_Read(xml))
        {
            const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(xml);
            const std::u16string name = SearchChars(bcl::XmlReader_get_Name(xml));
            if (type == bcl::XmlNodeType::Element)
            {
                // The mere presence of the attribute switches substring matching on; its value is
                // not looked at.
                if (name == SearchChars(SearchText(kTopicSearchRootElement)))
                    self->SubstringMode = bcl::XmlReader_GetAttribute(xml, SearchText(kTopicSearchModeAttribute)) != nullptr;
                else if (name == SearchChars(SearchText(kTopicSearchWordElement)))
                {
                    // Starts a fresh word; the items that follow add to its pairs until the end
                    // tag puts the word into the index.
                    word.name = bcl::XmlReader_GetAttribute(xml, SearchText(kTopicSearchNameAttribute));
                    word.pairs = TextRecord_NewPairList();
                }
                else if (name == SearchChars(SearchText(kTopicSearchItemElement)) && word.pairs != nullptr)
                {
                    // Must be read before the id, because reading the id moves the reader off the
                    // start tag that carries the attribute.
                    String* positions = bcl::XmlReader_GetAttribute(xml, SearchText(kTopicSearchPositionsAttribute));
                    // The topic id is the text right after the start tag.
                    String* id = kavrin_string_empty();
                    // An empty element is ruled out first, since it has no content and the Read
                    // would consume the node after it. Without a text node the id stays empty.
                    if (!bcl::XmlReader_get_IsEmptyElement(xml) && bcl::XmlReader_Read(xml) && bcl::XmlReader_get_NodeType(xml) == bcl::XmlNodeType::Text)
                        id = bcl::XmlReader_get_Value(xml);
                    // An item without positions is filed under position 0.
                    if (positions == nullptr)
                        kavrin::list_detail::Add(word.pairs, TextPair{0, id});
                    else
                    {
                        // Each position makes its own pair with the same id. For "2|5" the first
                        // bar is at 1, giving 2; from becomes 2, no further bar is found, and the
                        // rest gives 5. An empty part is no number and raises.
                        const std::u16string all = SearchChars(positions);
                        size_t from = 0;
                        for (;;)
                        {
                            const size_t bar = all.find(u'|', from);
                            const std::u16string part = all.substr(from, bar == std::u16string::npos ? std::u16string::npos : bar - from);
                            kavrin::list_detail::Add(word.pairs, TextPair{bcl::Int32_Parse(SearchString(part)), id});
                            if (bar == std::u16string::npos)
                                break;
                            from = bar + 1;
                        }
                    }
                }
            }
            else if (type == bcl::XmlNodeType::EndElement && name == SearchChars(SearchText(kTopicSearchWordElement)))
            {
                // A word with an empty name is dropped, while a named word without items is still
                // added, with no positions.
                if (kavrin_string_length(word.name) != 0)
                    kavrin::list_detail::Add(self->Words, SearchWord_New(word.name, word.pairs ? word.pairs : TextRecord_NewPairList()));
                // Clearing the pairs makes an item element outside a word element be ignored.
                word = SearchWordInProgress{};
            }
        }
    });
}

// The order of steps matters: trim, lower-case, remove the unwanted characters, then fold letters
// by language. The index is searched with the result, so its words must be written in the same
// folded form.
String* TopicSearch_Normalise(String* text)
{
    std::u16string chars = SearchChars(text);
    size_t first = 0, last = chars.size();
    while (first < last && bcl::Char_IsWhiteSpace(chars[first]))
        ++first;
    while (last > first && bcl::Char_IsWhiteSpace(chars[last - 1]))
        --last;
    chars = chars.substr(first, last - first);
    for (char16_t& c : chars)
        c = bcl::Char_ToLower(c);
    String* result = SearchReplaceAll(SearchString(chars), kTopicSearchRemovePattern, "");
    const std::u16string language = SearchChars(Localizer_GetCurrentLanguage());
    // Each rule works on the result of the one before. With the German rules "größe" becomes
    // "große" and then "grosse".
    auto apply = [&result](const SearchReplacement* pairs, size_t count) {
        for (size_t i = 0; i < count; ++i)
            result = SearchReplaceAll(result, pairs[i].pattern, pairs[i].replacement);
    };
    // For a language other than these three, the text is returned as the removal left it.
    if (language == u"de")
        apply(kSearchGerman, std::size(kSearchGerman));
    else if (language == u"fr")
        apply(kSearchFrench, std::size(kSearchFrench));
    else if (language == u"es")
        apply(kSearchSpanish, std::size(kSearchSpanish));
    return result;
}

String* TopicSearch_Strip(String* text) { return SearchReplaceAll(text, kTopicSearchStripPattern, ""); }

// Hides the insertion point of SearchBinary: a miss is always -1 here. Only an exact match counts,
// not a prefix.
int32_t TopicSearch_IndexOf(TopicSearch* self, String* word)
{
    const int32_t found = SearchBinary(self->Words, word);
    return found >= 0 ? found : -1;
}

void TopicSearch_FindPrefixRange(TopicSearch* self, String* word, kavrin::List<String*>* strippedOnly, int32_t& start, int32_t& end)
{
    // The range is half-open, from start up to but not including end; both are -1 if no word
    // matches. The stripped form is used to decide how far to go on looking past words that do not
    // match as written.
    String* stripped = TopicSearch_Strip(word);
    const int32_t count = kavrin::list_detail::GetCount(self->Words);
    const int32_t found = SearchBinary(self->Words, word);
    // An exact hit can serve as the start, because a word sorts before its longer forms.
    start = found;
    if (found < 0)
    {
        start = -1;
        // On a miss the longer forms, if there are any, lie at or after the insertion point.
        for (int32_t i = ~found; i < count; ++i)
        {
            String* candidate = kavrin::list_detail::GetItem(self->Words, i)->Word;
            if (SearchStartsWith(candidate, word))
            {
                start = i;
                break;
            }
            // A word that matches only when stripped may stand in front of a true match, so the
            // scan passes over it and stops at the first word that fails both tests.
            if (!SearchStartsWith(TopicSearch_Strip(candidate), stripped))
                break;
        }
        if (start < 0)
        {
            end = -1;
            return;
        }
    }
    // Stands if the range runs to the end of the list. If Strip leaves the letters alone, "car" in
    // [car, card, care, dog] starts at 0 and ends at 3, where "dog" fails both tests.
    end = count;
    for (int32_t i = start + 1; i < count; ++i)
    {
        String* candidate = kavrin::list_detail::GetItem(self->Words, i)->Word;
        if (SearchStartsWith(candidate, word))
            continue;
        if (SearchStartsWith(TopicSearch_Strip(candidate), stripped))
        {
            // Such a word lies inside the range but does not match as written, so it is reported
            // for the caller to leave out; a null list means the caller does not want to know.
            if (strippedOnly)
                kavrin::list_detail::Add(strippedOnly, candidate);
            continue;
        }
        end = i;
        break;
    }
}

// Expects a normalised query. No match gives null on most paths, but the phrase path and a matched
// word without ids can give an empty set, so callers must check for both.
kavrin::HashSet<String*>* TopicSearch_FindTopics(TopicSearch* self, String* q)
{
    const int32_t count = kavrin::list_detail::GetCount(self->Words);
    if (self->SubstringMode)
    {
        IdSet* set = SearchNewSet();
        const std::u16string query = SearchChars(q);
        for (int32_t i = 0; i < count; ++i)
        {
            SearchWord* word = kavrin::list_detail::GetItem(self->Words, i);
            // The whole query, spaces included, has to occur inside one index word; the sort order
            // plays no part, so every word is visited.
            if (SearchChars(word->Word).find(query) != std::u16string::npos)
                SearchAddAll(set, word);
        }
        return kavrin::hashset_detail::GetCount(set) == 0 ? nullptr : set;
    }
    std::vector<std::u16string> words;
    {
        const std::u16string all = SearchChars(q);
        size_t from = 0;
        for (;;)
        {
            const size_t space = all.find(u' ', from);
            // Splitting does not skip empty parts: two spaces in a row, or one at the end, give an
            // empty word.
            words.push_back(all.substr(from, space == std::u16string::npos ? std::u16string::npos : space - from));
            if (space == std::u16string::npos)
                break;
            from = space + 1;
        }
    }
    kavrin::List<String*>* stripped = TextRecord_NewStringList();
    int32_t start = -1, end = -1;
    if (words.size() < 2)
    {
        // A single word is matched as a prefix, so results appear while the word is still being
        // typed.
        TopicSearch_FindPrefixRange(self, q, stripped, start, end);
        if (start < 0)
            return nullptr;
        IdSet* set = SearchNewSet();
        for (int32_t i = start; i < end; ++i)
        {
            SearchWord* word = kavrin::list_detail::GetItem(self->Words, i);
            if (!SearchListHas(stripped, word->Word))
                SearchAddAll(set, word);
        }
        return set;
    }
    const int32_t n = static_cast<int32_t>(words.size());
    // In a phrase all words but the last must be in the index exactly; a missing one ends the
    // search.
    const int32_t g = TopicSearch_IndexOf(self, SearchString(words[0]));
    if (g < 0)
        return nullptr;
    // Maps each position p of the first word to the topics that may still contain the phrase
    // starting there.
    PositionMap m = SearchPositionsOf(kavrin::list_detail::GetItem(self->Words, g));
    // Covers just the middle words; with two words the loop does not run, and the last word is
    // handled further down.
    for (int32_t i = 1; i < n - 1; ++i)
    {
        const int32_t v = TopicSearch_IndexOf(self, SearchString(words[static_cast<size_t>(i)]));
        if (v < 0)
            return nullptr;
        const PositionMap middle = SearchPositionsOf(kavrin::list_detail::GetItem(self->Words, v));
        for (auto& [p, ids] : m)
        {
            if (ids.empty())
                continue;
            // The word numbered i must stand i places after the start. For "red big car" with
            // "red" at 4, "big" is needed at 5; a topic without it there is dropped from start 4
            // but may survive under another start.
            auto at = middle.find(p + i);
            ids = at == middle.end() ? std::vector<std::u16string>{} : SearchIntersect(at->second, ids);
        }
    }
    // Only the last word may be incomplete, so it is looked up as a prefix range.
    TopicSearch_FindPrefixRange(self, SearchString(words.back()), stripped, start, end);
    if (start < 0)
        return nullptr;
    // Gathers the positions of all words in the range together, since any of them may complete the
    // phrase.
    std::vector<std::pair<int32_t, std::u16string>> collected;
    for (int32_t i = start; i < end; ++i)
    {
        SearchWord* word = kavrin::list_detail::GetItem(self->Words, i);
        if (SearchListHas(stripped, word->Word))
            continue;
        for (const auto& [position, ids] : SearchPositionsOf(word))
            for (const std::u16string& id : ids)
                collected.emplace_back(position, id);
    }
    IdSet* set = SearchNewSet();
    for (auto& [p, ids] : m)
    {
        if (ids.empty())
            continue;
        std::vector<std::u16string> last;
        for (const auto& [position, id] : collected)
            if (position == p + (n - 1))
                last.push_back(id);
        for (const std::u16string& id : SearchIntersect(last, ids))
            kavrin::hashset_detail::Add(set, SearchString(id));
    }
    return set;
}

// Returns the matching topics in table order, each group led by its section heading, or null if
// nothing is found.
kavrin::List<CatalogItem*>* TopicSearch_Search(TopicSearch* self, String* query)
{
    String* q = TopicSearch_Normalise(query);
    // Stored before any early return, so LastQuery holds the normalised text even when the search
    // finds nothing.
    self->LastQuery = q;
    TopicTable* table = TopicTable_get_Instance();
    if (kavrin_string_length(q) == 0)
    {
        // An empty query lists everything, except in the one language that is set to show nothing.
        // The list is the one the table returned, not a copy made here.
        if (SearchChars(Localizer_GetCurrentLanguage()) != SearchChars(SearchText(kTopicSearchNoFullListLanguage)))
            return TopicTable_GetList(table, 0);
        return nullptr;
    }
    IdSet* ids = TopicSearch_FindTopics(self, q);
    if (ids == nullptr || kavrin::hashset_detail::GetCount(ids) == 0)
        return nullptr;
    kavrin::List<CatalogItem*>* topics = TopicTable_GetList(table, 0);
    // The result takes the runtime class of the topic list, so it has the same element type.
    auto* result = reinterpret_cast<kavrin::List<CatalogItem*>*>(kavrin_object_new(kavrin_object_get_class(&topics->header)));
    const int32_t sections = TopicTable_get_SectionCount(table);
    // The next section whose heading has not been written. It only moves forward, which needs the
    // items and the section rows to be in ascending order.
    int32_t s = 0;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(topics); ++i)
    {
        CatalogItem* item = kavrin::list_detail::GetItem(topics, i);
        // Headings in the list are skipped here and put back below only where a topic under them
        // matched.
        if (item == nullptr || kavrin_object_isinst(&item->header, App_TopicEntry) == nullptr)
            continue;
        if (!kavrin::hashset_detail::Contains(ids, ContentEntry_get_Id(reinterpret_cast<ContentEntry*>(item))))
            continue;
        const int32_t u = CatalogItem_CallGetIndex(item);
        // Passes over sections without a match. With section rows 0, 5 and 9, and matches at 2 and
        // 10, s is 1 after the first match and moves to 2 for the second, so section 1 gets no
        // heading.
        while (s < sections - 1 && TopicTable_GetSectionRow(table, 0, s + 1) < u)
            ++s;
        if (s < sections && TopicTable_GetSectionRow(table, 0, s) < u)
        {
            TopicSection* heading = TopicTable_GetSection(table, s);
            kavrin::list_detail::Add(result, heading ? &heading->base : nullptr);
            // Moving on keeps the heading from being repeated: a second match at 3 finds the next
            // section at row 5, which is not below 3, and adds only the topic.
            ++s;
        }
        kavrin::list_detail::Add(result, item);
    }
    return result;
}

// Drops the shared instance, and with it the loaded words, the mode and the last query.
void TopicSearch_ResetForTests() { GenericObject_DropInstance(App_TopicSearch); }
}

using namespace App;

// Defines the list and set classes that the constructor and SearchNewSet create by name.
KAVRIN_LIST_INSTANCE(List_AppSearchWord, App::SearchWord*, "App.SearchWord", kAppScriptAssembly)
KAVRIN_HASHSET_INSTANCE(HashSet_AppTopicIds, kavrin::String*, "string", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TopicSearch, TopicSearch, kAppScriptAssembly, "public class App.TopicSearch : App.GenericObject")
    KAVRIN_FIELD(Words, "public")
    KAVRIN_FIELD(SubstringMode, "public")
    KAVRIN_FIELD(LastQuery, "public")
    KAVRIN_METHOD(TopicSearch_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicSearch_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicSearch_Load, "public Load(reload)")
    KAVRIN_METHOD(TopicSearch_LoadFile, "public LoadFile(path)")
    KAVRIN_METHOD(TopicSearch_Normalise, "public static Normalise(text)")
    KAVRIN_METHOD(TopicSearch_Search, "public Search(query)")
    KAVRIN_METHOD(TopicSearch_FindTopics, "public FindTopics(normalisedQuery)")
    KAVRIN_METHOD(TopicSearch_IndexOf, "public IndexOf(word)")
    KAVRIN_METHOD(TopicSearch_FindPrefixRange, "public FindPrefixRange(word, strippedOnly, out start, out end)")
    KAVRIN_METHOD(TopicSearch_Strip, "public static Strip(text)")
KAVRIN_END_CLASS()
