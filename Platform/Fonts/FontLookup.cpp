/*
 * Answers two questions through fontconfig: whether a font family is installed, and with which
 * file and style, and which families can serve as fallbacks for sans-serif. Both lookups hold
 * gMutex and share one configuration, built the first time Config is called.
 * LoadConfigurationAhead can start that work on a thread of its own, and FinishLoadingAhead joins
 * the thread.
 */
#include "Platform/Fonts/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <strings.h>
#include <system_error>
#include <thread>
#include <utility>

namespace zplatform
{
    namespace
    {
        // Held for the whole of each lookup. The loading thread does not take it and relies on the
        // static in Config instead.
        std::mutex gMutex;

        std::string GetString(FcPattern* pattern, const char* object)
        {
            // The string belongs to the pattern, so it is copied out and stays valid after the
            // pattern is destroyed. Index 0 takes the first value where a font lists several.
            FcChar8* value = nullptr;
            if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value != nullptr)
                return reinterpret_cast<const char*>(value);
            return std::string();
        }

        // Loaded on first use, released at exit.
        struct ConfigHolder
        {
            FcConfig* config = FcInitLoadConfigAndFonts();
            ~ConfigHolder()
            {
                if (config != nullptr)
                    FcConfigDestroy(config);
            }
        };

        FcConfig* Config()
        {
            // C++ lets one thread initialise a local static while others wait, so the
            // configuration is not loaded twice. A null result is kept as well, which is why
            // callers test for it.
            static ConfigHolder holder;
            return holder.config;
        }

        std::mutex gAheadMutex;
        // Held by pointer: a process that ends without FinishLoadingAhead (a fatal start-up
        // error) must not meet a joinable thread among its destroyed statics.
        std::thread* gAhead = nullptr;
    }

    void LoadConfigurationAhead()
    {
        std::lock_guard<std::mutex> lock(gAheadMutex);
        if (gAhead != nullptr)
            return;
        // If the thread cannot start, gAhead stays null and FinishLoadingAhead has nothing to
        // join.
        try
        {
            // The configuration's first use makes it, once: a lookup meanwhile waits for it there.
            gAhead = new std::thread([] { Config(); });
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the first lookup loads it.
        }
    }

    void FinishLoadingAhead()
    {
        std::thread* ahead = nullptr;
        {
            // Swapping under the lock gives the thread to one caller only, so it cannot be joined
            // twice. The join happens after the lock is released, so a long load does not hold up
            // others at this mutex.
            std::lock_guard<std::mutex> lock(gAheadMutex);
            std::swap(ahead, gAhead);
        }
        if (ahead == nullptr)
            return;
        ahead->join();
        delete ahead;
    }

    FontMatch FindSystemFont(const std::string& family, bool bold, bool italic)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        FontMatch result;
        FcConfig* config = Config();
        if (config == nullptr || family.empty())
            return result;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects a pattern that has been through both substitutions: the
        // configuration's rules first, then defaults for what is still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &status);
        FcPatternDestroy(pattern);
        if (match == nullptr)
            return result;
        const std::string matchedFamily = GetString(match, FC_FAMILY);
        // The family is the one mandatory attribute: fontconfig always answers with some font.
        if (strcasecmp(matchedFamily.c_str(), family.c_str()) == 0)
        {
            result.found = true;
            result.familyName = matchedFamily;
            result.fontName = GetString(match, FC_FULLNAME);
            result.styleName = GetString(match, FC_STYLE);
            std::string path = GetString(match, FC_FILE);
            // A path of 255 characters is kept and one of 256 becomes empty while found stays
            // true, so found alone does not promise a path.
            result.filePath = path.size() < 256 ? path : std::string();
            // These values stand when the font gives no integer for the attribute.
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            // Describes the font that was found, not the request: a demi-bold answer to a bold
            // request gives false. An oblique slant counts as italic.
            result.bold = weight >= FC_WEIGHT_BOLD;
            result.italic = slant != FC_SLANT_ROMAN;
        }
        FcPatternDestroy(match);
        return result;
    }

    std::vector<std::string> GetFallbackFontNames(size_t maximum)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        std::vector<std::string> names;
        FcConfig* config = Config();
        if (config == nullptr)
            return names;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        // FcFalse keeps fonts that add no new characters to those before them, so the list comes
        // back untrimmed, closest match first.
        FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &status);
        FcPatternDestroy(pattern);
        if (set == nullptr)
            return names;
        // A family appears once per style, so repeats are skipped: A, A, B with a maximum of 2
        // gives A, B. A maximum of 0 gives an empty list.
        for (int i = 0; i < set->nfont && names.size() < maximum; ++i)
        {
            std::string family = GetString(set->fonts[i], FC_FAMILY);
            bool seen = false;
            for (const std::string& name : names)
                seen = seen || name == family;
            if (!family.empty() && !seen)
                names.push_back(family);
        }
        FcFontSetDestroy(set);
        return names;
    }
}
