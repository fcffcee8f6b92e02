#pragma once

// Shader variants listed ahead of use, {pass type, keyword set} per shader, so that their GPU
// programs are created before the first frame that needs them: preloading draws each listed
// variant once, off screen, with a degenerate triangle.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <vector>

class Shader;

class ShaderVariantCollection
{
public:
    struct ShaderVariant
    {
        int passType;
        ShaderKeywordSet keywords;
    };

    void AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool IsEmpty() const { return m_Shaders.empty(); }
    bool IsPreloaded() const { return m_Preloaded; }

    // Once per collection: applies every listed variant's passes (subshaders within the global
    // LOD limit) and draws three vertices with each.
    void PreloadVariants();

private:
    std::map<PPtr<Shader>, std::vector<ShaderVariant> > m_Shaders;
    bool m_Preloaded = false;
};
