#pragma once

namespace systeminfo
{
    // Number of processors, queried once and cached when positive.
    int GetProcessorCount();

    // Makes GetProcessorCount answer count (tests of the 1- and many-processor cases);
    // 0 or less removes the override.
    void SetProcessorCountOverride(int count);
}
