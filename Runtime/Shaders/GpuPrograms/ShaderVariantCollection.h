#pragma once

// Shader variants listed ahead of use, {pass type, keyword set} per shader, so that their GPU
// programs are created before the first frame that needs them: preloading draws each listed
// variant once, off screen, with a degenerate triangle.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <vector>

class Shader;
struct ShaderRenderState;
namespace Glimra
{
    class Pass;
    class SubProgram;
}

// What the instancing services lend the preload: PrepareInstancedDraw builds the arguments of an
// instanced draw of the pass with the selected programs (its instanced sheets and per-instance
// data) and returns the instance count, 0 when instanced drawing cannot proceed; SetInstanceCount
// resizes the device's instancing buffers for that many instances (0 restores them).
struct PreloadInstancingServices
{
    int (*PrepareInstancedDraw)(Glimra::Pass& pass, const ShaderRenderState& state, Glimra::SubProgram* const programs[6]);
    void (*SetInstanceCount)(int count);
};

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
    // Variants with INSTANCING_ON are also drawn instanced, in steps of 32 instances, when the
    // device supports it and the instancing services are installed (null removes them).
    void PreloadVariants();
    static void SetInstancingServices(const PreloadInstancingServices* services);

private:
    std::map<PPtr<Shader>, std::vector<ShaderVariant> > m_Shaders;
    bool m_Preloaded = false;
};
