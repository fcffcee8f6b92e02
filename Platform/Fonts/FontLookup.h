#pragma once

// System font lookup by family name and style through fontconfig.

#include <string>
#include <vector>

namespace zplatform
{
    struct FontMatch
    {
        bool found = false;
        std::string fontName;
        std::string familyName;
        std::string styleName;
        std::string filePath;
        bool bold = false;
        bool italic = false;
    };

    // The best match whose family is exactly the requested one (case-insensitive, as fontconfig
    // compares families); not found when the system has no such family.
    FontMatch FindSystemFont(const std::string& family, bool bold, bool italic);
    // The families fontconfig would fall back to for the default "sans-serif" request, in order.
    std::vector<std::string> GetFallbackFontNames(size_t maximum = 8);

    // Loads fontconfig's configuration and font list on a thread of its own (a few milliseconds
    // of file reading), so the first lookup, which the font set-up makes at start-up, finds it
    // loaded or waits only for the rest. FinishLoadingAhead waits for that thread; call it before
    // the process ends.
    void LoadConfigurationAhead();
    void FinishLoadingAhead();
}
