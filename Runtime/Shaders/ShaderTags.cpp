/*
 * Gives each tag text a small integer id through one process-wide map behind a read-write lock.
 * InitShaderTags creates the map and registers "<invalid>" first, then stores the ids of the
 * well-known texts and light modes in the global variables. GetShaderTagId looks a text up under
 * the read lock and takes the write lock only on a miss, while the way back from id to text scans
 * the map. Without a map, before start-up or after clean-up, lookups answer 0 or null instead of
 * registering.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderNameCopies.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <cstring>
#include <map>

ShaderTagID kLightModeTagId, kShadowCasterTagId, kShadowCollectorTagId, kVertexTagId, kVertexLMTagId, kVertexLMRGBMTagId, kTrueTagId,
    kQueueTagId, kRequireOptionsTagId, kForceNoShadowCastingTagId, kIgnoreProjectorTagId, kShadowSupportTagId, kPassFlagsTagId,
    kRenderTypeTagId, kDisableBatchingTagId, kLodFadingTagId, kRenderPipelineTagId;
ShaderTagID kShaderLightModeTagIds[kShaderLightModeCount];

namespace
{
    // Only ASCII letters fold: accented letters stay distinct tags.
    struct TagTextLess
    {
        static unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + ('a' - 'A')) : c; }
        bool operator()(const char* a, const char* b) const
        {
            const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
            const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
            for (;; ++x, ++y)
            {
                const unsigned char fx = Fold(*x), fy = Fold(*y);
                // The bytes are compared unsigned, so those above 127 sort after ASCII. A text
                // that is a prefix of another sorts first, as its terminating 0 is the smaller
                // byte: "Vertex" comes before "VertexLM".
                if (fx != fy)
                    return fx < fy;
                if (fx == 0)
                    return false;
            }
        }
    };
    // The keys are pointers to text copies the registry owns, ordered by their text and not by
    // address.
    typedef std::map<const char*, ShaderTagID, TagTextLess> TagMap;

    // Read and tested under gTagLock, since clean-up may delete the map between two calls.
    TagMap* gTags = nullptr;
    ReadWriteSpinLock gTagLock;

    ShaderTagID* const kWellKnownIds[] = {
        &kLightModeTagId, &kShadowCasterTagId, &kShadowCollectorTagId, &kVertexTagId, &kVertexLMTagId, &kVertexLMRGBMTagId,
        &kTrueTagId, &kQueueTagId, &kRequireOptionsTagId, &kForceNoShadowCastingTagId, &kIgnoreProjectorTagId,
        &kShadowSupportTagId, &kPassFlagsTagId, &kRenderTypeTagId, &kDisableBatchingTagId, &kLodFadingTagId, &kRenderPipelineTagId};
    // Entry i belongs to kWellKnownIds[i]. The assertion below checks only that the lengths agree,
    // so a new tag must go to the same position in both tables.
    const char* const kWellKnownTexts[] = {
        "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS",
        "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS", "RenderType", "DisableBatching", "LodFading",
        "RenderPipeline"};
    static_assert(sizeof(kWellKnownIds) / sizeof(kWellKnownIds[0]) == sizeof(kWellKnownTexts) / sizeof(kWellKnownTexts[0]), "one id per text");
    // Indexed by ShaderLightMode, so the order must follow the enum.
    const char* const kLightModeTexts[kShaderLightModeCount] = {
        "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
        "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT"};
}

ShaderTagID GetShaderTagId(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    gTagLock.ReadLock();
    if (gTags == nullptr)
    {
        gTagLock.ReadUnlock();
        return 0;
    }
    auto found = gTags->find(text);
    if (found != gTags->end())
    {
        const ShaderTagID id = found->second;
        gTagLock.ReadUnlock();
        return id;
    }
    gTagLock.ReadUnlock();

    // The copy is made before the write lock is taken, which keeps the lock short; the map needs a
    // key that outlives the caller's text.
    char* copy = CopyShaderName(text);
    gTagLock.WriteLock();
    ShaderTagID id = 0;
    if (gTags == nullptr)
        FreeShaderName(copy);
    else
    {
        // The id is decided under the write lock: racing registrations of one text agree.
        auto inserted = gTags->insert(std::make_pair((const char*)copy, (ShaderTagID)gTags->size()));
        // Another thread may have added the text between the two locks. The insert then changes
        // nothing, the spare copy is freed and the entry already there supplies the id.
        if (!inserted.second)
            FreeShaderName(copy);
        id = inserted.first->second;
    }
    gTagLock.WriteUnlock();
    return id;
}

const char* FindShaderTagText(ShaderTagID id)
{
    if (id == 0)
        return "";
    const char* result = nullptr;
    gTagLock.ReadLock();
    if (gTags != nullptr)
        for (const auto& entry : *gTags)
            if (entry.second == id)
            {
                result = entry.first;
                break;
            }
    gTagLock.ReadUnlock();
    return result;
}

core::string GetShaderTagName(ShaderTagID id)
{
    // Entries are never removed while the registry lives, so the text outlives the lock.
    const char* text = FindShaderTagText(id);
    return core::string(text != nullptr ? text : "<unknown tag>", kMemString);
}

void InitShaderTags()
{
    if (!CreateShaderNameMap(gTags, gTagLock))
        return;
    // "<invalid>" takes id 0, so the empty text and it both mean no tag.
    GetShaderTagId("<invalid>");
    // With "<invalid>" at 0, "LIGHTMODE" gets 1 and "Vertex" 4. The light mode text "VERTEX" below
    // then finds 4 again, as case is ignored.
    for (size_t i = 0; i < sizeof(kWellKnownIds) / sizeof(kWellKnownIds[0]); ++i)
        *kWellKnownIds[i] = GetShaderTagId(kWellKnownTexts[i]);
    for (int i = 0; i < kShaderLightModeCount; ++i)
        kShaderLightModeTagIds[i] = GetShaderTagId(kLightModeTexts[i]);
}

void CleanupShaderTags()
{
    DeleteShaderNameMap(gTags, gTagLock);
}

ShaderLightMode GetShaderLightModeFromTag(ShaderTagID value)
{
    // After InitShaderTags no table entry is 0, so a missing tag (0) ends at
    // kShaderLightModeNeverExecuted.
    for (int i = 0; i < kShaderLightModeCount; ++i)
        if (kShaderLightModeTagIds[i] == value)
            return (ShaderLightMode)i;
    return kShaderLightModeNeverExecuted;
}
