// Runs every registered row against its anchor, repetitions interleaved (anchor and
// subject in turn, the order alternating from one repetition to the next, then the next
// row, ...), and prints the median time of each and their ratio.
//   HotPathsBenchmarks [--reps N] [--filter TEXT]
#include "Benchmarks/HotPaths/HotPathRow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace hotpaths
{
    static std::vector<Row>& Rows()
    {
        static std::vector<Row> rows;
        return rows;
    }

    void RegisterRow(const Row& row) { Rows().push_back(row); }
}

static double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int main(int argc, char** argv)
{
    int reps = 5;
    std::string filter;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--filter") && i + 1 < argc)
            filter = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: %s [--reps N] [--filter TEXT]\n", argv[0]);
            return 2;
        }
    }

    std::vector<hotpaths::Row> rows;
    for (const hotpaths::Row& r : hotpaths::Rows())
        if (filter.empty() || std::string(r.name).find(filter) != std::string::npos)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end(), [](const hotpaths::Row& a, const hotpaths::Row& b) { return std::strcmp(a.name, b.name) < 0; });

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
        double ratio = a > 0 ? s / a : 0;
        // The spread of the per-repetition ratios (each repetition's two sides ran back to back).
        double lowest = 0, highest = 0;
        for (size_t r = 0; r < anchorTimes[i].size(); ++r)
        {
            double one = anchorTimes[i][r] > 0 ? subjectTimes[i][r] / anchorTimes[i][r] : 0;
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
    return 0;
}
