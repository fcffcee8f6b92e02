// Runs every registered row against its anchor, repetitions interleaved (anchor and
// subject in turn, the order alternating from one repetition to the next, then the next
// row, ...), and prints the median time of each and their ratio.
//   HotPathsBenchmarks [--reps N] [--filter TEXT]
#include "Benchmarks/HotPaths/HotPathRow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace hotpaths
{
    // The list is a local static, built on the first call, because rows arrive from constructors
    // of static objects that run before main, such as s_OutsideRows. A namespace-level vector
    // could still be unconstructed when another source file registers into it.
    static std::vector<Row>& Rows()
    {
        static std::vector<Row> rows;
        return rows;
    }

    void RegisterRow(const Row& row) { Rows().push_back(row); }
}

// Takes a copy, since sorting the caller's vector would break the pairing of anchor and subject
// times by repetition index. It needs at least one value, which main ensures by keeping reps at 1
// or more. An even count averages the two middle values: {10, 1, 4, 2} sorts to 1, 2, 4, 10 and
// gives 3.
static double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

static std::string JsonString(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c)
    {
        if (*c == '"' || *c == '\\')
            out += '\\';
        if ((unsigned char)*c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)(unsigned char)*c);
            out += escaped;
        }
        else
            out += *c;
    }
    return out + "\"";
}

// The value of "--name=value" when arg is that option, else nullptr.
static const char* OptionValue(const char* arg, const char* name)
{
    const size_t length = std::strlen(name);
    // The '=' must follow the name directly, so "--benchmark_out_format=json" is not taken for
    // "--benchmark_out". An empty value yields a pointer to an empty string, not nullptr.
    return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

// Writes every repetition of every row; false when the file cannot be written.
static bool WriteJson(const char* path, const char* program, int reps, const std::vector<hotpaths::Row>& rows,
    const std::vector<std::vector<double>>& anchorTimes, const std::vector<std::vector<double>>& subjectTimes)
{
    FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return false;
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S%z", std::localtime(&now));
    std::fprintf(f, "{\n  \"context\": {\"date\": %s, \"executable\": %s, \"num_cpus\": %u},\n  \"benchmarks\": [",
        JsonString(date).c_str(), JsonString(program).c_str(), std::thread::hardware_concurrency());
    // Spans all rows, not one: each entry but the very first writes the comma that separates it
    // from its predecessor.
    bool first = true;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const std::string name = JsonString(rows[i].name);
        for (size_t r = 0; r < subjectTimes[i].size(); ++r)
        {
            const double a = anchorTimes[i][r], s = subjectTimes[i][r];
            // Both real_time and cpu_time carry the subject's time, and the anchor's goes into
            // anchor_ns. With 17 significant digits a double reads back exactly.
            std::fprintf(f,
                "%s\n    {\"name\": %s, \"run_name\": %s, \"run_type\": \"iteration\", \"repetitions\": %d, "
                "\"repetition_index\": %zu, \"threads\": 1, \"iterations\": 1, \"real_time\": %.17g, \"cpu_time\": %.17g, "
                "\"time_unit\": \"ns\", \"anchor_ns\": %.17g, \"engine_ns\": %.17g, \"ratio\": %.17g, \"goal\": %.17g, "
                "\"label\": %s}",
                first ? "" : ",", name.c_str(), name.c_str(), reps, r, s, s, a, s, a > 0 ? s / a : 0.0, rows[i].maxTimeRatio,
                JsonString(rows[i].anchorName).c_str());
            first = false;
        }
    }
    std::fprintf(f, "\n  ]\n}\n");
    // Closing flushes what is still buffered, so a failure of that last write also makes the
    // result false.
    return std::fclose(f) == 0;
}

int main(int argc, char** argv)
{
    int reps = 5;
    std::string filter, out;
    bool listOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* value = nullptr;
        // Text that is not a number reads as 0 and is raised to 1, so each row gets a sample. When
        // --reps is the last argument it has no value and ends in the usage message.
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--filter") && i + 1 < argc)
            filter = argv[++i];
        else if ((value = OptionValue(argv[i], "--benchmark_repetitions")) != nullptr)
            reps = std::max(1, std::atoi(value));
        else if ((value = OptionValue(argv[i], "--benchmark_out")) != nullptr && *value)
            out = value;
        else if ((value = OptionValue(argv[i], "--benchmark_out_format")) != nullptr && !std::strcmp(value, "json"))
            continue;
        else if (!std::strcmp(argv[i], "--benchmark_list_tests") || ((value = OptionValue(argv[i], "--benchmark_list_tests")) != nullptr && !std::strcmp(value, "true")))
            listOnly = true;
        else if (OptionValue(argv[i], "--benchmark_format") != nullptr || OptionValue(argv[i], "--benchmark_enable_random_interleaving") != nullptr)
            continue;
        else
        {
            std::fprintf(stderr,
                "usage: %s [--reps N] [--filter TEXT] [--benchmark_repetitions=N] [--benchmark_out=FILE] [--benchmark_out_format=json]"
                " [--benchmark_list_tests=true]\n",
                argv[0]);
            return 2;
        }
    }

    std::vector<hotpaths::Row> rows;
    for (const hotpaths::Row& r : hotpaths::Rows())
        if (filter.empty() || std::string(r.name).find(filter) != std::string::npos)
            rows.push_back(r);
    // Sorting by name makes the output order independent of the order in which static objects
    // registered their rows.
    std::sort(rows.begin(), rows.end(), [](const hotpaths::Row& a, const hotpaths::Row& b) { return std::strcmp(a.name, b.name) < 0; });
    if (listOnly)
    {
        for (const hotpaths::Row& r : rows)
            std::printf("%s\n", r.name);
        return 0;
    }

    // Indexed like rows, then by repetition, so rows must keep its order from here on.
    std::vector<std::vector<double>> anchorTimes(rows.size()), subjectTimes(rows.size());
    for (int rep = 0; rep < reps; ++rep)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Which side goes first alternates, so that neither always meets the machine as the
            // other left it (caches, thread pools just woken, other programs' load).
            if (rep % 2 == 0)
            {
                anchorTimes[i].push_back(rows[i].anchor());
                subjectTimes[i].push_back(rows[i].subject());
            }
            else
            {
                subjectTimes[i].push_back(rows[i].subject());
                anchorTimes[i].push_back(rows[i].anchor());
            }
        }
    }

    std::printf("%-58s %-28s %12s %12s %8s %8s %s %s\n", "path", "anchor", "anchor ns", "engine ns", "ratio", "goal", "met", "ratio range");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        double a = Median(anchorTimes[i]);
        double s = Median(subjectTimes[i]);
        // This is the ratio of the two medians, not the median of the ratios. Anchors 10, 20, 40
        // and subjects 20, 20, 20 give 20 / 20 = 1.00, with a range of 0.50-2.00.
        double ratio = a > 0 ? s / a : 0;
        // The spread of the per-repetition ratios (each repetition's two sides ran back to back).
        double lowest = 0, highest = 0;
        for (size_t r = 0; r < anchorTimes[i].size(); ++r)
        {
            double one = anchorTimes[i][r] > 0 ? subjectTimes[i][r] / anchorTimes[i][r] : 0;
            // The first repetition replaces the starting 0, which would otherwise remain the
            // lowest value.
            lowest = r == 0 || one < lowest ? one : lowest;
            highest = r == 0 || one > highest ? one : highest;
        }
        // A row without a goal (0) is shown for information only.
        if (rows[i].maxTimeRatio <= 0)
            std::printf("%-58s %-28s %12.2f %12.2f %8.2f %8s %-3s %.2f-%.2f\n", rows[i].name, rows[i].anchorName, a, s, ratio, "info",
                "-", lowest, highest);
        else
            std::printf("%-58s %-28s %12.2f %12.2f %8.2f %8.2f %-3s %.2f-%.2f\n", rows[i].name, rows[i].anchorName, a, s, ratio,
                rows[i].maxTimeRatio, ratio <= rows[i].maxTimeRatio ? "yes" : "no", lowest, highest);
    }
    // The table is already printed by now, so a failed write loses only the JSON and sets exit
    // code 1.
    if (!out.empty() && !WriteJson(out.c_str(), argv[0], reps, rows, anchorTimes, subjectTimes))
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], out.c_str());
        return 1;
    }
    // A missed goal shows only as "no" in the table; the exit code stays 0.
    return 0;
}
