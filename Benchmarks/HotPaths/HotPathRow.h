#pragma once
// One row of the hot-path comparison: an engine path timed against an outside anchor
// doing the same work in the same process. Each function returns nanoseconds per
// operation for one repetition; the driver interleaves repetitions and reports medians.
namespace hotpaths
{
    struct Row
    {
        const char* name;
        const char* anchorName;
        double (*anchor)();
        double (*subject)();
        // The goal as the largest acceptable subject/anchor time ratio
        // (1.2 = "within 1.2x of the anchor", 0.2 = "at least 5x faster"); 0 for a row shown
        // for information only.
        double maxTimeRatio;
    };

    void RegisterRow(const Row& row);

    struct RowRegistrar
    {
        explicit RowRegistrar(const Row& row) { RegisterRow(row); }
    };
}

#define HOTPATH_ROW_CONCAT2(a, b) a##b
#define HOTPATH_ROW_CONCAT(a, b) HOTPATH_ROW_CONCAT2(a, b)
#define HOTPATH_ROW(...) \
    static ::hotpaths::RowRegistrar HOTPATH_ROW_CONCAT(s_HotPathRow, __COUNTER__)(::hotpaths::Row{__VA_ARGS__})
