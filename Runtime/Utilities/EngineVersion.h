#pragma once

#include <cstdint>

// A parsed engine version such as "2018.2.8f1": major.minor.patch, release letter, revision.
struct EngineVersion
{
    enum ReleaseType : std::int32_t
    {
        kAlpha = 0,   // a
        kBeta = 1,    // b
        kFinal = 2,   // f
        kPatch = 3,   // p
        kExperimental = 4 // x
    };

    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t releaseType = 0;
    std::int32_t revision = 0;

    constexpr EngineVersion() = default;
    constexpr EngineVersion(std::int32_t major_, std::int32_t minor_, std::int32_t patch_, std::int32_t releaseType_, std::int32_t revision_)
        : major(major_), minor(minor_), patch(patch_), releaseType(releaseType_), revision(revision_) {}

    // Parses a version text; errors are logged and leave the fields read so far.
    static EngineVersion Parse(const char* text);

    friend constexpr bool operator<(const EngineVersion& a, const EngineVersion& b)
    {
        if (a.major != b.major) return a.major < b.major;
        if (a.minor != b.minor) return a.minor < b.minor;
        if (a.patch != b.patch) return a.patch < b.patch;
        if (a.releaseType != b.releaseType) return a.releaseType < b.releaseType;
        return a.revision < b.revision;
    }
    friend constexpr bool operator==(const EngineVersion& a, const EngineVersion& b)
    {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.releaseType == b.releaseType && a.revision == b.revision;
    }
};

// The version of this engine, "2018.2.8f1".
extern const EngineVersion CurrentEngineVersion;

// "2018.2/release"
const char* GetEngineBranch();
// "2018.2.8f1 (ae1180820377)"
const char* GetEngineFullVersion();
// "2018.2.8f1"
const char* GetEngineVersionText();
