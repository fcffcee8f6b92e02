// Programs and their variants: creation of a variant's GPU program, the scoring search for the
// variant that best fits a keyword set, the per-program variant cache, failed variants, and the
// stage-consistent selection of a pass with its retries and the error shader as the last resort.

#include "Runtime/Shaders/RuntimeShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/InstancedPropertyRecords.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <sparsehash/internal/densehashtable.h>
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
    const int kProgramsNullRenderer = 4;
    const uint32_t kKeywordSetHashSeed = 0x8F37154Bu;
    // Bounds the retries in SelectSubPrograms; failed selections and removals of variants draw on
    // the same count.
    const int kMaxSelectionTries = 10;

    // With no device, or the null one, variants are accepted without a supported GPU program, so
    // selection still works when nothing is drawn.
    bool IsNullDevice()
    {
        GfxDevice* device = GetGfxDevicePtr();
        return device == nullptr || device->GetRenderer() == kProgramsNullRenderer;
    }

    uint32_t HashKeywordSet(const ShaderKeywordSet& keywords) { return XXH32(keywords.bits, sizeof(keywords.bits), kKeywordSetHashSeed); }

    // Rates a variant for a request: one point per shared keyword, minus 16 per keyword the
    // request lacks. For a request of A and B, the variant AB scores 2, A scores 1, the empty one
    // 0 and ABC 2 - 16 = -14. So a variant that leaves something out beats one that adds something
    // unasked, unless 16 or more matches make up for it. Keywords that are requested but missing
    // cost nothing beyond the lost point.
    int Score(const ShaderKeywordSet& variant, const ShaderKeywordSet& requested)
    {
        int matches = 0, extras = 0;
        for (int w = 0; w < 4; ++w)
        {
            matches += __builtin_popcountll(variant.bits[w] & requested.bits[w]);
            extras += __builtin_popcountll(variant.bits[w] & ~requested.bits[w]);
        }
        return matches - 16 * extras;
    }

    // Buckets of the variant caches live under their own label.
    template<class T>
    struct VariantCacheAllocator
    {
        typedef T value_type;
        typedef size_t size_type;
        typedef ptrdiff_t difference_type;
        typedef T* pointer;
        typedef const T* const_pointer;
        typedef T& reference;
        typedef const T& const_reference;
        template<class U> struct rebind { typedef VariantCacheAllocator<U> other; };

        VariantCacheAllocator() = default;
        template<class U> VariantCacheAllocator(const VariantCacheAllocator<U>&) {}

        // Buckets are aligned to 16 bytes at least, or more if T asks for it.
        T* allocate(size_t count) { return static_cast<T*>(ZOLVA_MALLOC_ALIGNED(kMemSTL, count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16)); }
        void deallocate(T* p, size_t) { ZOLVA_FREE(kMemSTL, p); }
        size_t max_size() const { return (size_t)-1 / sizeof(T); }
        template<class U, class... Args> void construct(U* p, Args&&... args) { new (p) U(static_cast<Args&&>(args)...); }
        template<class U> void destroy(U* p) { p->~U(); }
        // The allocator has no state, so memory taken through one instance can be released through
        // another.
        bool operator==(const VariantCacheAllocator&) const { return true; }
        bool operator!=(const VariantCacheAllocator&) const { return false; }
    };

    // 48 bytes: the requested set, its hash and the chosen variant.
    struct VariantCacheEntry
    {
        ShaderKeywordSet keywords;
        uint32_t hash;
        Glimra::SubProgram* subProgram;
    };
    // 32 bytes of keyword bits, 4 of hash, 4 of padding and an 8 byte pointer, which holds for
    // 64-bit pointers.
    static_assert(sizeof(VariantCacheEntry) == 48, "variant cache entries are 48 bytes");

    struct VariantCacheHash
    {
        // Hashes the raw keyword words, so sets that compare equal also hash equal.
        size_t operator()(const ShaderKeywordSet& keywords) const { return HashKeywordSet(keywords); }
    };
    struct VariantCacheExtractKey
    {
        typedef const ShaderKeywordSet& result_type;
        const ShaderKeywordSet& operator()(const VariantCacheEntry& entry) const { return entry.keywords; }
    };
    struct VariantCacheSetKey
    {
        void operator()(VariantCacheEntry* entry, const ShaderKeywordSet& keywords) const { entry->keywords = keywords; }
    };
    struct VariantCacheEqual
    {
        bool operator()(const ShaderKeywordSet& a, const ShaderKeywordSet& b) const { return a == b; }
    };
}

namespace Glimra
{
    // Wraps the table so that it cannot be used before its empty key is set: dense_hashtable
    // requires one before the first insert or lookup.
    class VariantCache
    {
    public:
        typedef google::dense_hashtable<VariantCacheEntry, ShaderKeywordSet, VariantCacheHash, VariantCacheExtractKey, VariantCacheSetKey, VariantCacheEqual,
                                        VariantCacheAllocator<VariantCacheEntry> >
            Table;

        VariantCache()
        {
            // The empty key: every bit set, a set no request can hold (keyword 255 is the overflow).
            VariantCacheEntry empty;
            std::memset(empty.keywords.bits, 0xFF, sizeof(empty.keywords.bits));
            empty.hash = 0;
            empty.subProgram = nullptr;
            table.set_empty_key(empty);
        }

        Table table;
    };

    // ---------------------------------------------------------------------------------------------
    // SubProgram

    SubProgram::SubProgram(const char* shaderName, int gpuProgramType, const uint8_t* code, size_t codeSize, PropertyList* passProgramProperties,
                           const ShaderKeywordSet& keywords)
        : m_Parameters(new GpuProgramParameters()), m_ChannelMask(-1), m_GpuProgram(nullptr), m_Keywords(keywords), m_GpuProgramType(gpuProgramType),
          m_Code(kMemDynamicArray), m_ShaderName(shaderName != nullptr ? shaderName : ""), m_PassProgramProperties(passProgramProperties), m_Created(false)
    {
        // -1 marks a channel without remapping; the loader fills in the bound ones afterwards.
        for (int32_t& remap : m_ChannelRemap)
            remap = -1;
        if (codeSize > 0)
            m_Code.assign(code, code + codeSize);
    }

    // The GPU program goes back to the device that made it. The plain delete is for the case where
    // the device is already gone.
    SubProgram::~SubProgram()
    {
        if (m_GpuProgram != nullptr)
        {
            if (GfxDevice* device = GetGfxDevicePtr())
                device->DestroyGpuProgram(m_GpuProgram);
            else
                delete m_GpuProgram;
        }
        delete m_Parameters;
    }

    // True when the variant can be used. Creation is tried on the first call and not repeated: a
    // later call finds either the program or m_Created set. If creation gave nothing, the code is
    // still there and the answer is false; a variant that had no code to begin with counts as
    // usable.
    bool SubProgram::EnsureGpuProgram(int stage)
    {
        if (m_GpuProgram == nullptr && !m_Created)
            CreateGpuProgram(stage);
        if (m_GpuProgram != nullptr)
            return m_GpuProgram->IsSupported() || IsNullDevice();
        // A variant without code is carried by the program of another stage.
        return !HasCode() || IsNullDevice();
    }

    void SubProgram::CreateGpuProgram(int stage)
    {
        // Set ahead of the early return, so an attempt without a device or without code counts as
        // the one attempt too.
        m_Created = true;
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr || m_Code.empty())
            return;
        GpuProgramCreationRecord info;
        // The record refers to these two locals by pointer, so they must stay alive until the
        // device call has returned and usedNames has been read.
        std::string name(m_ShaderName.c_str());
        info.name = &name;
        std::vector<int32_t> usedNames;
        info.usedNames = &usedNames;
        info.parameters = *m_Parameters;
        for (int w = 0; w < 4; ++w)
        {
            // Splits each 64-bit word into its low and then its high half: bit 37 of word 0
            // becomes bit 5 of keywords[1].
            info.keywords[w * 2] = (uint32_t)m_Keywords.bits[w];
            info.keywords[w * 2 + 1] = (uint32_t)(m_Keywords.bits[w] >> 32);
        }
        // Works in both directions: the device may change it during creation, and the value is
        // read back below.
        info.vertexInputMask = m_ChannelMask;
        for (int i = 0; i < kGpuProgramChannelCount; ++i)
            info.channelMap[i] = m_ChannelRemap[i];
        info.instancedStage = IsInstancedStageForCreation(stage);

        GpuProgram* program = device->CreateGpuProgram(m_GpuProgramType, GfxBytes(m_Code.data(), m_Code.size()), info);
        if (program != nullptr && program->IsSupported())
        {
            for (int i = 0; i < kGpuProgramChannelCount; ++i)
                program->channelMap[i] = m_ChannelRemap[i];
        }
        if (program == nullptr)
            return;
        // If the variant gained a program while this one was being created, the earlier one stays
        // and the new one is destroyed.
        if (m_GpuProgram != nullptr)
        {
            device->DestroyGpuProgram(program);
            return;
        }
        m_GpuProgram = program;
        if (m_PassProgramProperties != nullptr)
        {
            // Names reported by the device join the pass's list, which must stay sorted and
            // without duplicates for the binary search to work.
            for (int32_t id : usedNames)
            {
                PropertyList::iterator it = std::lower_bound(m_PassProgramProperties->begin(), m_PassProgramProperties->end(), id);
                if (it == m_PassProgramProperties->end() || *it != id)
                    m_PassProgramProperties->insert(it, id);
            }
        }
        // Assigns into the existing object instead of replacing it, so references obtained from
        // GetParameters stay valid.
        if (info.outputParameters != nullptr)
            *m_Parameters = *info.outputParameters;
        if (info.vertexInputMask != -1)
            m_ChannelMask = info.vertexInputMask;
        // The code and name were needed for creation alone. On the paths that return earlier they
        // are kept, and EnsureGpuProgram uses the remaining code to tell a failure from a variant
        // that has none.
        m_Code.clear_dealloc();
        m_ShaderName.clear();
    }

    // ---------------------------------------------------------------------------------------------
    // Program

    Program::Program(MemLabelId label, int expectedSubPrograms, int stage)
        : ThreadSharedObject<Program>(label), m_SubPrograms(kMemDynamicArray), m_SubProgramKeywordSets(kMemDynamicArray), m_VariantCache(new VariantCache()),
          m_FailedKeywordSets(kMemDynamicArray), m_GpuProgramID(-1), m_Stage(stage), m_HasSubPrograms(false), m_HasShadowVariants(false)
    {
        if (expectedSubPrograms > 0)
        {
            m_SubPrograms.reserve((size_t)expectedSubPrograms);
            m_SubProgramKeywordSets.reserve((size_t)expectedSubPrograms);
        }
    }

    Program::~Program()
    {
        for (SubProgram* subProgram : m_SubPrograms)
            delete subProgram;
    }

    // Takes ownership of the variant and may delete it at once, so the caller must not touch it
    // afterwards. A variant that is not compiled yet is accepted, as its support is not known; a
    // compiled one the device does not support is rejected.
    void Program::AddSubProgram(SubProgram* subProgram)
    {
        // Set even if the variant is rejected below, so it tells that variants were offered, not
        // that some are left.
        m_HasSubPrograms = true;
        GpuProgram* gpuProgram = subProgram->GetGpuProgram();
        if (gpuProgram == nullptr || gpuProgram->IsSupported() || IsNullDevice())
        {
            // The two arrays run in parallel: entry i of one describes entry i of the other.
            // Whatever changes one must change the other.
            m_SubPrograms.push_back(subProgram);
            m_SubProgramKeywordSets.push_back(subProgram->GetKeywords());
            return;
        }
        // Recorded before the delete, since the keywords are read from the variant.
        AddFailedKeywordSet(subProgram->GetKeywords());
        delete subProgram;
    }

    // Takes no lock itself: callers already hold m_Lock, for reading in FindBestSubProgram and for
    // writing in AddFailedKeywordSet. Sets must match exactly; a subset does not count.
    bool Program::IsFailed(const ShaderKeywordSet& keywords) const
    {
        for (const ShaderKeywordSet& failed : m_FailedKeywordSets)
        {
            if (failed == keywords)
                return true;
        }
        return false;
    }

    // Returns the variant with the highest score whose own keyword set has not failed, or null
    // when none is left. For a request of A and C, the variants empty, A and AB score 0, 1 and
    // -15, so A is chosen.
    SubProgram* Program::FindBestSubProgram(const ShaderKeywordSet& keywords) const
    {
        m_Lock.ReadLock();
        SubProgram* best = nullptr;
        int bestScore = INT_MIN;
        for (size_t i = 0; i < m_SubPrograms.size(); ++i)
        {
            const ShaderKeywordSet& candidate = m_SubProgramKeywordSets[i];
            int score = Score(candidate, keywords);
            // Equal scores keep the earlier variant. The cheap score test comes first, so the
            // failed list is searched just for candidates that would win.
            if (best != nullptr && score <= bestScore)
                continue;
            if (IsFailed(candidate))
                continue;
            best = m_SubPrograms[i];
            bestScore = score;
        }
        m_Lock.ReadUnlock();
        return best;
    }

    // On failure two sets are marked as failed: the requested one and, when extra is given, the
    // variant's own. The second is what keeps FindBestSubProgram from choosing the same variant
    // again, as it compares the variants' own sets. Must be called without m_Lock held, since
    // marking takes it for writing.
    void Program::EnsureCompiled(SubProgram* subProgram, const ShaderKeywordSet& requested, ShaderKeywordSet* extra, int* status)
    {
        if (subProgram->EnsureGpuProgram(m_Stage))
            return;
        AddFailedKeywordSet(requested);
        if (extra != nullptr)
        {
            AddFailedKeywordSet(subProgram->GetKeywords());
            *extra = subProgram->GetKeywords();
        }
        if (status != nullptr)
            *status = kStatusFailed;
    }

    // Cached lookup of the best variant for a request, compiling it on first use. extra and status
    // may be null; extra is written just on failure, so read it only when status says so.
    SubProgram* Program::FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* extra, int* status)
    {
        int localStatus = kStatusOk;
        if (status == nullptr)
            status = &localStatus;
        *status = kStatusOk;
        if (m_GpuProgramID == -1 && m_SubPrograms.empty())
            return nullptr;

        // A request with an instancing keyword, in a stage that needs it, does not accept a cached
        // variant without instancing; the search then runs again.
        const bool needsInstancedVariant = HasInstancingKeyword(keywords) && IsInstancedStageForLookup(m_Stage);
        VariantCache::Table::const_iterator found = m_VariantCache->table.find(keywords);
        if (found != m_VariantCache->table.end())
        {
            SubProgram* cached = found->subProgram;
            if (!needsInstancedVariant || (cached != nullptr && HasInstancingKeyword(cached->GetKeywords())))
                return cached;
        }

        SubProgram* best = FindBestSubProgram(keywords);
        if (best != nullptr)
        {
            EnsureCompiled(best, keywords, extra, status);
            // A variant that failed is returned without being cached, so the next lookup searches
            // again and can settle on another one.
            if (*status == kStatusFailed)
                return best;
        }
        VariantCacheEntry entry;
        entry.keywords = keywords;
        entry.hash = HashKeywordSet(keywords);
        // May be null: that no variant fits is remembered as well, which spares repeated searches.
        entry.subProgram = best;
        m_VariantCache->table.insert(entry);
        return best;
    }

    void Program::AddFailedKeywordSet(const ShaderKeywordSet& keywords)
    {
        // The check and the insertion share one write lock, so two threads cannot both add the
        // same set.
        m_Lock.WriteLock();
        if (!IsFailed(keywords))
            m_FailedKeywordSets.push_back(keywords);
        m_Lock.WriteUnlock();
    }

    void Program::RemoveKeywordSets(const dynamic_array<ShaderKeywordSet>& sets)
    {
        // The cache holds plain pointers to the variants, so it is emptied before any of them is
        // deleted.
        m_VariantCache->table.clear();
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            bool listed = false;
            for (const ShaderKeywordSet& set : sets)
            {
                if (set == m_SubProgramKeywordSets[i])
                {
                    listed = true;
                    break;
                }
            }
            if (!listed)
            {
                ++i;
                continue;
            }
            // The last variant moves into the gap and i stays, because the moved one has not been
            // tested yet. Removing A from A, B, C leaves C, B and tests C next. The order of
            // variants may change, and with it the winner among equal scores.
            delete m_SubPrograms[i];
            m_SubPrograms[i] = m_SubPrograms.back();
            m_SubProgramKeywordSets[i] = m_SubProgramKeywordSets.back();
            m_SubPrograms.pop_back();
            m_SubProgramKeywordSets.pop_back();
        }
    }

    void Program::UpdateShadowVariantsFlag()
    {
        // Counted anew from the current variants, so the flag can also go back to false.
        m_HasShadowVariants = false;
        for (const ShaderKeywordSet& set : m_SubProgramKeywordSets)
        {
            if (set.IsEnabled(kShaderKeywordShadowsDepth) || set.IsEnabled(kShaderKeywordShadowsScreen) || set.IsEnabled(kShaderKeywordShadowsCube))
                m_HasShadowVariants = true;
        }
    }

    size_t Program::GetVariantCacheSize() const { return m_VariantCache->table.size(); }
    size_t Program::GetVariantCacheBucketCount() const { return m_VariantCache->table.bucket_count(); }

    // ---------------------------------------------------------------------------------------------
    // Pass-level program operations

    void PassState::SetProgram(int stage, Program* program)
    {
        // A refused program leaves the slot as it was and takes no reference; the flag is what
        // later tells SelectSubPrograms.
        if (program == nullptr || !program->IsUsable())
        {
            m_HasUnusableProgram = true;
            return;
        }
        // Taken before the old program is released, so that setting the same program again cannot
        // drop its last reference in between.
        program->Retain();
        if (m_Programs[stage] != nullptr)
            m_Programs[stage]->Release();
        m_Programs[stage] = program;
        MergeFailedKeywordSets(*program);
        program->UpdateShadowVariantsFlag();
    }

    // Collects a program's failed sets into the pass's own list without duplicates. The pass's
    // lock is taken first and the program's second; code that needs both must keep this order.
    void PassState::MergeFailedKeywordSets(Program& program)
    {
        m_ListLock.WriteLock();
        program.LockFailedKeywordSets();
        for (const ShaderKeywordSet& set : program.GetFailedKeywordSets())
        {
            if (std::find(m_KeywordSets.begin(), m_KeywordSets.end(), set) == m_KeywordSets.end())
                m_KeywordSets.push_back(set);
        }
        program.UnlockFailedKeywordSets();
        m_ListLock.WriteUnlock();
    }

    // Tells whether some stage still holds a variant whose set is on the pass's failed list, that
    // is, whether RemoveListedVariants has work to do.
    bool PassState::HasListedVariants() const
    {
        m_ListLock.ReadLock();
        bool found = false;
        for (int stage = 0; stage < kProgramStageCount && !found; ++stage)
        {
            const Program* program = m_Programs[stage];
            if (program == nullptr)
                continue;
            for (const ShaderKeywordSet& set : program->GetSubProgramKeywordSets())
            {
                if (std::find(m_KeywordSets.begin(), m_KeywordSets.end(), set) != m_KeywordSets.end())
                {
                    found = true;
                    break;
                }
            }
        }
        m_ListLock.ReadUnlock();
        return found;
    }

    // Deletes the listed variants from every stage, so that no stage can choose a keyword set the
    // others have given up. Pointers to variants selected earlier may be invalid afterwards.
    void PassState::RemoveListedVariants()
    {
        if (!HasListedVariants())
            return;
        for (Program* program : m_Programs)
        {
            if (program == nullptr)
                continue;
            program->RemoveKeywordSets(m_KeywordSets);
            // A stage that has lost its usable variants makes the pass fall back to the error
            // shader.
            if (!program->IsUsable())
                m_HasUnusableProgram = true;
        }
    }

    // Fills out with one variant per stage, null where a stage has none. The outer loop selects
    // for all stages, and if something failed it removes the failed variants and selects again.
    // When that does not lead to a usable result, the first pass of the error shader is used
    // instead. Entries may still be null on return, even all of them if the error shader is not
    // available.
    void PassState::SelectSubPrograms(Shader* shader, const ShaderRenderState& state, SubProgram* out[kProgramStageCount])
    {
        const ShaderKeywordSet& requested = state.keywords;
        ShaderKeywordSet extra;
        int tries = 0;
        bool retried = false;
        bool errorFallback = false;
        for (;;)
        {
            for (int stage = 0; stage < kProgramStageCount; ++stage)
                out[stage] = nullptr;
            for (int stage = 0; stage < kProgramStageCount; ++stage)
            {
                Program* program = m_Programs[stage];
                if (program == nullptr)
                    continue;
                int status = Program::kStatusOk;
                out[stage] = program->FindSubProgram(requested, &extra, &status);
                if (status != Program::kStatusFailed)
                    continue;
                // A failed variant fails in every stage: all of them select again without it.
                for (Program* other : m_Programs)
                {
                    if (other == nullptr)
                        continue;
                    // Both sets are marked in every stage: the request, and the own set of the
                    // variant that failed, which EnsureCompiled wrote to extra.
                    other->AddFailedKeywordSet(requested);
                    other->AddFailedKeywordSet(extra);
                }
                for (int s = 0; s < kProgramStageCount; ++s)
                    out[s] = nullptr;
                ++tries;
                if (tries < kMaxSelectionTries)
                {
                    retried = true;
                    // The loop's increment brings this to 0, so selection starts over from the
                    // first stage.
                    stage = -1;
                    continue;
                }
                // Reached at the tenth failure. The remaining stages are still visited, but the
                // flag leads to the error shader below.
                m_Failed = true;
            }
            // The usual way out: nothing failed, so the selection stands and no lists are merged.
            if (!retried)
                break;
            for (Program* program : m_Programs)
            {
                if (program != nullptr)
                    MergeFailedKeywordSets(*program);
            }
            if (HasListedVariants())
            {
                // May delete variants that out points to, so out must not be used after this. Both
                // ways on clear it: the next turn of the loop, or the error path below.
                RemoveListedVariants();
                if (tries < kMaxSelectionTries && !m_HasUnusableProgram)
                {
                    ++tries;
                    continue;
                }
                errorFallback = true;
            }
            else if (m_HasUnusableProgram || m_Failed)
            {
                errorFallback = true;
            }
            break;
        }

        // Applies even if nothing failed to compile: a linked program that turns up in the
        // fragment slot without a vertex variant also leads to the error shader.
        if (!errorFallback && out[kStageVertex] == nullptr && out[kStageFragment] != nullptr)
        {
            GpuProgram* fragment = out[kStageFragment]->GetGpuProgram();
            if (fragment != nullptr && fragment->stage == kShaderLinked)
                errorFallback = true;
        }
        if (!errorFallback)
            return;

        for (int stage = 0; stage < kProgramStageCount; ++stage)
            out[stage] = nullptr;
        Shader* errorShader = Shader::GetDefault();
        RuntimeShader* errorRuntime = errorShader != nullptr ? errorShader->GetRuntimeShader() : nullptr;
        // If one of these is missing, out stays null for every stage.
        if (errorRuntime != nullptr && errorRuntime->GetSubShaderCount() > 0 && !errorRuntime->GetActiveSubShader().m_Passes.empty())
        {
            Pass* errorPass = errorRuntime->GetActiveSubShader().m_Passes[0];
            for (int stage = 0; stage < kProgramStageCount; ++stage)
            {
                Program* program = errorPass->m_State.m_Programs[stage];
                if (program == nullptr || program->GetSubPrograms().empty())
                    continue;
                // Takes the first variant without scoring, so the requested keywords play no part.
                // It may not be compiled yet, hence the call that follows.
                out[stage] = program->GetSubPrograms()[0];
                out[stage]->EnsureGpuProgram(stage);
            }
        }
        // If variants were retried, the shader's choice of subshader is queued to be checked
        // again. Otherwise the linked program test above was the cause, and the shader is queued
        // for the error shader.
        if (retried)
            Shader::QueueForSubShaderCheck(shader);
        else
            Shader::QueueForErrorShader(shader);
    }
}
