/*
 * Maps keyword names to small integer indices through one process-wide map, and converts keyword
 * strings to bit sets and back. The map exists only between InitializeShaderKeywords and
 * CleanupShaderKeywords, and gKeywordLock guards both the map and the pointer to it. Names are
 * added but not removed singly, so indices stay dense and fixed until cleanup. Parsing a string
 * goes through GetShaderKeywordIndex and so registers new names; writing one goes through
 * GetShaderKeywordName.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderNameCopies.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
    // Orders keys by their text; with plain pointer order, a lookup with the caller's own string
    // would miss the registered copy.
    struct KeywordNameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<const char*, ShaderKeyword, KeywordNameLess> KeywordMap;

    KeywordMap* gKeywords = nullptr;
    ReadWriteSpinLock gKeywordLock;

    // The position here becomes the index, so the order must match ShaderKeywordBuiltin: "FOG_EXP"
    // stands at 18, like kShaderKeywordFogExp. A list shorter than the array would still compile
    // and leave null entries.
    const char* const kBuiltinKeywordNames[kShaderKeywordBuiltinCount] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE",
        "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED",
        "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "LIGHTPROBE_SH", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
        "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "ZOLVA_HDR_ON", "LOD_FADE_CROSSFADE", "INSTANCING_ON",
        "PROCEDURAL_INSTANCING_ON", "ZOLVA_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
        "STEREO_CUBEMAP_RENDER_ON", "EDITOR_VISUALIZATION"};

    // Called with the read lock held: the message lists every registered name. The log-once
    // service must not call back into this registry (it would wait for its own read lock).
    void ReportKeywordOverflow(const KeywordMap& keywords, const char* name)
    {
        char head[512];
        snprintf(head, sizeof(head),
                 "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords used in project now:",
                 (int)kMaxShaderKeywords, name);
        core::string message(head, kMemString);
        for (const auto& entry : keywords)
        {
            message += ' ';
            message += entry.first;
        }
        LogMessageOnce(message.c_str(), kLogModeScriptError, 0);
    }
}

ShaderKeyword GetShaderKeywordIndex(const char* name)
{
    // Null counts as the empty name, which is registered like any other.
    if (name == nullptr)
        name = "";
    gKeywordLock.ReadLock();
    KeywordMap* keywords = gKeywords;
    if (keywords == nullptr)
    {
        gKeywordLock.ReadUnlock();
        ErrorStringFormat("Shader keyword %s used before the keyword registry exists", name);
        return kShaderKeywordOverflow;
    }
    auto found = keywords->find(name);
    if (found != keywords->end())
    {
        const ShaderKeyword index = found->second;
        gKeywordLock.ReadUnlock();
        return index;
    }
    if (keywords->size() >= (size_t)kMaxShaderKeywords)
    {
        ReportKeywordOverflow(*keywords, name);
        gKeywordLock.ReadUnlock();
        return kShaderKeywordOverflow;
    }
    gKeywordLock.ReadUnlock();

    // Copied between the two locks, which keeps the allocation out of the write lock. The map
    // stores only the pointer, so it needs a copy that outlives the caller's text.
    char* copy = CopyShaderName(name);

    gKeywordLock.WriteLock();
    // Since the read lock was released, another thread may have added the name, filled the map or
    // deleted it, so each check is repeated. A copy that is not inserted is freed.
    keywords = gKeywords;
    ShaderKeyword index = kShaderKeywordOverflow;
    bool overflow = false;
    if (keywords == nullptr)
        FreeShaderName(copy);
    else
    {
        found = keywords->find(name);
        if (found != keywords->end())
        {
            FreeShaderName(copy);
            index = found->second;
        }
        else if (keywords->size() >= (size_t)kMaxShaderKeywords)
        {
            FreeShaderName(copy);
            overflow = true;
        }
        else
        {
            // The size before the insert is the next free index: 33 for the first name after the
            // built-ins. From here the map owns the copy, and DeleteShaderNameMap frees it.
            index = (ShaderKeyword)keywords->size();
            keywords->insert(std::make_pair((const char*)copy, index));
        }
    }
    gKeywordLock.WriteUnlock();
    if (overflow)
    {
        // Filled up by another thread meanwhile: the overflow case, reported under the read lock.
        gKeywordLock.ReadLock();
        if (gKeywords != nullptr)
            ReportKeywordOverflow(*gKeywords, name);
        gKeywordLock.ReadUnlock();
    }
    return index;
}

const char* GetShaderKeywordName(ShaderKeyword index)
{
    // The map is ordered by name, so an index is found by scanning. The returned pointer outlives
    // the lock but not CleanupShaderKeywords, which frees the keys.
    const char* result = "";
    gKeywordLock.ReadLock();
    if (gKeywords != nullptr)
        for (const auto& entry : *gKeywords)
            if (entry.second == index)
            {
                result = entry.first;
                break;
            }
    gKeywordLock.ReadUnlock();
    return result;
}

int GetShaderKeywordCount()
{
    gKeywordLock.ReadLock();
    const int count = gKeywords != nullptr ? (int)gKeywords->size() : 0;
    gKeywordLock.ReadUnlock();
    return count;
}

void InitializeShaderKeywords()
{
    // A second call finds the map and leaves it as it is. No other name may be registered before
    // the loop ends, or the built-in indices would shift.
    if (!CreateShaderNameMap(gKeywords, gKeywordLock))
        return;
    for (const char* name : kBuiltinKeywordNames)
        GetShaderKeywordIndex(name);
}

void CleanupShaderKeywords()
{
    DeleteShaderNameMap(gKeywords, gKeywordLock);
}

void ShaderKeywordSetFromString(const char* text, size_t length, ShaderKeywordSet& out)
{
    out.Reset();
    // Keyword strings are short: below 2000 bytes the scratch copy stays on the stack.
    enum { kStackBytes = 2000 };
    char stackBuffer[kStackBytes];
    char* buffer = length + 1 < kStackBytes ? stackBuffer : static_cast<char*>(ZOLVA_MALLOC(kMemTempAlloc, length + 1));
    if (length > 0)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    size_t start = 0;
    // The turn at i == length acts as a closing space, so the last piece needs no extra code. For
    // "A  B", "A" ends at 1, the empty piece at 2 is skipped and "B" ends at 4.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && buffer[i] != ' ')
            continue;
        if (i > start)
        {
            buffer[i] = '\0';
            const ShaderKeyword index = GetShaderKeywordIndex(buffer + start);
            out.Enable(index);
        }
        start = i + 1;
    }
    if (buffer != stackBuffer)
        ZOLVA_FREE(kMemTempAlloc, buffer);
}

void ShaderKeywordSetFromString(const core::string& text, ShaderKeywordSet& out)
{
    ShaderKeywordSetFromString(text.c_str(), text.size(), out);
}

void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& out)
{
    out.clear();
    out.reserve((size_t)set.Count());
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            out.emplace_back(GetShaderKeywordName(i), kMemString);
    // Indices follow registration order, which can differ between runs; sorting gives equal sets
    // the same string. Bits 0 and 18 become "FOG_EXP SPOT".
    std::sort(out.begin(), out.end());
}

void JoinShaderKeywordNames(const std::vector<core::string>& names, core::string& out)
{
    out.clear();
    // Starts with the separators, one fewer than the names; the empty case is split off because
    // size() - 1 would wrap. "FOG_EXP" and "SPOT" need 1 + 7 + 4 = 12.
    size_t total = names.empty() ? 0 : names.size() - 1;
    for (const core::string& name : names)
        total += name.size();
    out.reserve(total);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            out += ' ';
        out += names[i];
    }
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, core::string& out)
{
    std::vector<core::string> names;
    ShaderKeywordSetToNames(set, names);
    JoinShaderKeywordNames(names, out);
}
