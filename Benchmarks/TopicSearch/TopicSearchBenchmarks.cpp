// The catalogue's opening and one search keystroke against their outside anchors, in one run, on
// the app's own sources (SampleData/App: Catalog/catalog.xml, Search/words_en.xml):
//   CatalogueOpen: the topic table built from the catalogue's XML text resource (read through the
//     base class library's XmlReader over libxml2): chapters, sections and topics of every kind
//     made as their script classes, the three lists and their positions, the titles in English.
//     The anchor: libxml2's text reader (xmlTextReader) over the same text, filling a plain vector
//     of (kind, id, English title, file) records for the same elements.
//   SearchKeystroke: TopicSearch.Search of "hear" (the keystroke before "heart") over the English
//     word index already read: the query normalised, the prefix range found by binary search, the
//     topics walked in table order with each section's heading before its first hit.
//     The anchor: the same query lower-cased and cleared of the same punctuation by a plain loop, a
//     plain prefix scan over the same word list (word, topic ids) into a set, then the same rows
//     walked for the same headed list.
// Reported: the medians of both sides and their ratio (engine over anchor); nothing is asserted.

#include "Benchmarks/LocalizerStandIns.h"
#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Scripts/App/Catalog/TopicCatalogHooks.h"
#include "Scripts/App/Catalog/TopicSearch.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/TopicScreen/TopicIndexList.h"

#include <libxml/xmlreader.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace LocalizerBench;

std::string SearchBenchSourceRoot()
{
    if (const char* env = std::getenv("ZOLVA_SOURCE_DIR"))
        return env;
    std::string root = __FILE__;
    return root.substr(0, root.rfind("/Benchmarks/"));
}

std::string SearchBenchRead(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SearchBenchStarted()
{
    static bool started = false, ready = false;
    if (started)
        return ready;
    started = true;
    StartLocalizerStandIns();
    const std::string root = SearchBenchSourceRoot() + "/SampleData/App/";
    g_Tables["Texts/en"] = SearchBenchRead(root + "Texts/en.xml");
    g_Tables[App::kTopicTableResource] = SearchBenchRead(root + "Catalog/catalog.xml");
    g_Tables[std::string(App::kTopicSearchPathPrefix) + "en"] = SearchBenchRead(root + "Search/words_en.xml");
    for (const auto& [name, text] : g_Tables)
        if (text.empty())
        {
            std::fprintf(stderr, "%s is missing below %s (set ZOLVA_SOURCE_DIR).\n", name.c_str(), root.c_str());
            return false;
        }
    App::Localizer_SetLanguage(kavrin_string_new("en"));
    ready = true;
    return true;
}

// ---- the catalogue's anchor ----

struct PlainRecord
{
    std::string kind, id, title, file;
};

std::string ReaderAttribute(xmlTextReaderPtr reader, const char* name)
{
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::vector<PlainRecord> PlainCatalogue(const std::string& xml)
{
    std::vector<PlainRecord> records;
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", 0);
    while (reader != nullptr && xmlTextReaderRead(reader) == 1)
    {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        if (name == "chapter" || name == "section" || name == "topic" || name == "quiz")
            records.push_back({name == "topic" ? ReaderAttribute(reader, "type") : name, ReaderAttribute(reader, "id"), ReaderAttribute(reader, "title_en"),
                               ReaderAttribute(reader, "file")});
    }
    xmlFreeTextReader(reader);
    return records;
}

void CatalogueOpen(benchmark::State& state)
{
    if (!SearchBenchStarted())
    {
        state.SkipWithError("the app's catalogue is missing");
        return;
    }
    const std::string& xml = g_Tables[App::kTopicTableResource];
    PairedSamples samples;
    size_t rows = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                App::TopicTable_ResetForTests();
                App::TopicIndexList_ResetForTests();
                return PairedSamples::Seconds([&] { benchmark::DoNotOptimize(App::TopicTable_get_Instance()); });
            },
            [&] { return PairedSamples::Seconds([&] { rows = PlainCatalogue(xml).size(); benchmark::DoNotOptimize(rows); }); });
    }
    samples.Report(state, "table_over_xmlTextReader");
    state.counters["elements"] = double(rows);
    // Both sides read the whole catalogue: the table's first list holds its sections and topics.
    size_t listed = 0;
    for (const PlainRecord& record : PlainCatalogue(xml))
        listed += record.kind != "chapter" && record.kind != "quiz" ? 1 : 0;
    if (size_t(App::TopicCatalog_Count(App::TopicCatalog_GetList(0))) != listed)
        state.SkipWithError("the table and its anchor read different rows");
}
BENCHMARK(CatalogueOpen)->Unit(benchmark::kMicrosecond);

// ---- the keystroke's anchor ----

struct PlainWord
{
    std::string word;
    std::vector<std::string> topics;
};

struct PlainRow
{
    bool heading;
    std::string id;
};

std::vector<PlainWord> PlainWords(const std::string& xml)
{
    std::vector<PlainWord> words;
    const std::regex word("<w n=\"([^\"]*)\">(.*?)</w>"), item("<t[^>]*>([^<]*)</t>");
    for (auto w = std::sregex_iterator(xml.begin(), xml.end(), word); w != std::sregex_iterator(); ++w)
    {
        PlainWord entry{(*w)[1], {}};
        const std::string items = (*w)[2];
        for (auto t = std::sregex_iterator(items.begin(), items.end(), item); t != std::sregex_iterator(); ++t)
            entry.topics.push_back((*t)[1]);
        words.push_back(entry);
    }
    return words;
}

std::vector<PlainRow> PlainRows(const std::string& catalogue)
{
    std::vector<PlainRow> rows;
    for (const PlainRecord& record : PlainCatalogue(catalogue))
        if (record.kind != "chapter" && record.kind != "quiz")
            rows.push_back({record.kind == "section", record.id});
    return rows;
}

// The same rows the search gives: normalised query, prefix scan, the table's order with headings.
size_t PlainSearch(const std::string& query, const std::vector<PlainWord>& words, const std::vector<PlainRow>& rows, std::vector<const PlainRow*>& out)
{
    std::string q;
    for (char c : query)
        if (std::string(".,;:!?\"()[]{}<>*+/\\").find(c) == std::string::npos)
            q += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t first = q.find_first_not_of(' '), last = q.find_last_not_of(' ');
    q = first == std::string::npos ? std::string() : q.substr(first, last - first + 1);
    std::set<std::string> found;
    for (const PlainWord& word : words)
        if (word.word.compare(0, q.size(), q) == 0)
            found.insert(word.topics.begin(), word.topics.end());
    out.clear();
    const PlainRow* heading = nullptr;
    for (const PlainRow& row : rows)
    {
        if (row.heading)
        {
            heading = &row;
            continue;
        }
        if (found.count(row.id) == 0)
            continue;
        if (heading != nullptr)
            out.push_back(heading);
        heading = nullptr;
        out.push_back(&row);
    }
    return out.size();
}

void SearchKeystroke(benchmark::State& state)
{
    if (!SearchBenchStarted())
    {
        state.SkipWithError("the app's word index is missing");
        return;
    }
    App::TopicTable_ResetForTests();
    App::TopicTable_get_Instance();
    App::TopicSearch* search = App::TopicSearch_get_Instance();
    App::TopicSearch_Load(search, true);
    const std::vector<PlainWord> words = PlainWords(g_Tables[std::string(App::kTopicSearchPathPrefix) + "en"]);
    const std::vector<PlainRow> rows = PlainRows(g_Tables[App::kTopicTableResource]);
    kavrin::String* query = kavrin_string_new("hear");
    kavrin_gchandle_new(&query->header, false);
    std::vector<const PlainRow*> plain;
    int32_t engineRows = 0;
    size_t anchorRows = 0;
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    auto* found = App::TopicSearch_Search(search, query);
                    engineRows = found != nullptr ? kavrin::list_detail::GetCount(found) : -1;
                });
            },
            [&] { return PairedSamples::Seconds([&] { anchorRows = PlainSearch("hear", words, rows, plain); }); });
        benchmark::DoNotOptimize(engineRows);
        benchmark::DoNotOptimize(anchorRows);
    }
    samples.Report(state, "search_over_prefix_scan");
    state.counters["rows"] = double(engineRows);
    if (size_t(engineRows) != anchorRows)
        state.SkipWithError("the search and its anchor found different rows");
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
