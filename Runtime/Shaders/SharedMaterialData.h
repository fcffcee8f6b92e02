#pragma once

// A material's run-time state in a form render loops and jobs may keep while the main thread
// goes on changing the material: the built property sheet, the keyword set, the state key and
// shadow-caster hash, tag overrides and disabled passes. Reference-counted; the material never
// writes data another holder can see (it moves to a private copy first), so a holder's snapshot
// stays valid and unchanged until it drops its reference, on whatever thread.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <utility>

class Shader;

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData, SharedObjectDeleteReleaseOp<SharedMaterialData> >
{
public:
    enum Flags : uint8_t
    {
        kPropertiesBuilt = 1 << 0,
        kInstancingVariants = 1 << 1,
        kStateStale = 1 << 2,
    };
    typedef std::pair<int32_t, int32_t> TagOverride;

    explicit SharedMaterialData(MemLabelId label);
    // A copy under the source's label, with a count of 1 and storage of its own.
    explicit SharedMaterialData(const SharedMaterialData& source);
    ~SharedMaterialData() override;

    // Ready: built for a shader that is still set.
    bool IsReady() const { return (m_Flags & kPropertiesBuilt) != 0 && m_Shader != nullptr; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? (uint8_t)(m_Flags | flag) : (uint8_t)(m_Flags & ~flag); }
    uint8_t GetFlags() const { return m_Flags; }

    // Inserts or replaces the pair of the name (value > 0), or removes the name's pair.
    void SetTagOverride(int32_t name, int32_t value);
    // The overriding value of a tag name, 0 when none.
    int32_t FindTagOverride(int32_t name) const;

    Shader* m_Shader;
    ShaderPropertySheet m_Properties;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash;
    uint32_t m_StateKey;
    uint8_t m_Flags;
    int32_t m_OwnerMaterialID;
    dynamic_array<int32_t> m_DisabledPasses;
    // Sorted by tag name id, one pair per name.
    dynamic_array<TagOverride> m_TagOverrides;
};
