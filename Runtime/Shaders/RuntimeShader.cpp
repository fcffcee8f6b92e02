// The runtime shader built from the parsed form: subshaders and their passes, fallbacks and
// dependencies found by name, the removal of what the device cannot run (with its messages),
// and the choice of the active subshader, the per-path subshaders and the render queue.

#include "Runtime/Shaders/RuntimeShader.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderProgramLoading.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
    // Returns 0 for a missing tag, which is why callers treat a value id of 0 as "not set".
    int FindTagValue(const std::map<int, int>& tags, int name)
    {
        std::map<int, int>::const_iterator it = tags.find(name);
        return it != tags.end() ? it->second : 0;
    }

    // Null becomes an empty string. Only a to z change, so the result does not depend on the
    // locale.
    core::string UpperAscii(const char* text)
    {
        core::string out(text != nullptr ? text : "");
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (out[i] >= 'a' && out[i] <= 'z')
                out[i] = (char)(out[i] - 'a' + 'A');
        }
        return out;
    }

    // Finds the needle anywhere in the tag text, so one tag can list several options. The needle
    // must already be upper case, since only the text is converted.
    bool TagTextContains(const std::map<int, int>& tags, int name, const char* upperNeedle)
    {
        int value = FindTagValue(tags, name);
        if (value == 0)
            return false;
        const char* text = FindShaderTagText(value);
        return text != nullptr && std::strstr(UpperAscii(text).c_str(), upperNeedle) != nullptr;
    }

    // The render path a pass type serves, -1 for none.
    int RenderPathOfPassType(int type)
    {
        // The results serve as bit positions in path masks, so forward passes (2) become 1 << 2 =
        // 4. Callers must test for -1 before shifting.
        switch (type)
        {
            case kShaderLightModeVertex: return 0;
            case kShaderLightModeVertexLM:
            case kShaderLightModeVertexLMRGBM: return 1;
            case kShaderLightModeForwardBase:
            case kShaderLightModeForwardAdd: return 2;
            case kShaderLightModePrepassBase:
            case kShaderLightModePrepassFinal: return 3;
            case kShaderLightModeDeferred: return 4;
            case kShaderLightModeMotionVectors: return 5;
            default: return -1;
        }
    }

    // These three ranges do not overlap, and the values 0 to 2 fall in none of them, so
    // PassState::IsSupported puts no device condition on those.
    bool IsBlendOpMinMax(int op) { return op == 3 || op == 4; }
    bool IsBlendOpLogical(int op) { return op >= 5 && op <= 20; }
    bool IsBlendOpAdvanced(int op) { return op >= 21 && op <= 35; }

    // A missing tag fails silently, while a tag that cannot be parsed is logged. In both cases the
    // caller's queue keeps its value, because ParseRenderQueue writes it only on success.
    bool ParseQueueTag(const std::map<int, int>& tags, int32_t& queue, Shader* shader)
    {
        int value = FindTagValue(tags, kQueueTagId);
        if (value == 0)
            return false;
        const char* text = FindShaderTagText(value);
        if (ParseRenderQueue(text != nullptr ? text : "", queue))
            return true;
        LogStringFormat(__FILE__, __LINE__, kLogModeError, shader != nullptr ? shader->GetInstanceID() : 0, "Shader %s uses undefined Queue: '%s'",
                        shader != nullptr ? shader->GetName() : "Unknown", text != nullptr ? text : "");
        return false;
    }
}

// Accepts a queue name in any letter case, alone or followed by a signed offset: "Geometry" gives
// 2000, "Geometry+10" gives 2010 and "Transparent-5" gives 2995. On failure out is left untouched.
bool ParseRenderQueue(const char* text, int32_t& out)
{
    struct QueueName { const char* name; int value; };
    static const QueueName kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    core::string upper = UpperAscii(text);
    for (const QueueName& queue : kQueues)
    {
        size_t length = std::strlen(queue.name);
        if (upper.size() < length || std::strncmp(upper.c_str(), queue.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            out = queue.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        long offset = std::strtol(rest, &end, 10);
        // strtol leaves end at rest when it finds no number, so "GeometryX" is refused. No name in
        // the table is a prefix of another, so the remaining rounds cannot match it either.
        if (end != rest)
        {
            out = queue.value + (int32_t)offset;
            return true;
        }
    }
    return false;
}

namespace Glimra
{
    // ---------------------------------------------------------------------------------------------
    // Pass

    Pass::Pass(int kind)
        : m_PassType(0), m_Kind(kind), m_RefCount(1), m_RequirementFlags(0), m_GrabTextureName(-1), m_HasInstancingVariant(false),
          m_HasProceduralInstancingVariant(false)
    {
    }

    Pass::~Pass() {}

    // A pass starts with one reference, held by the subshader that first lists it, and each
    // further subshader sharing it adds one with AddRef. The pass may be gone after this call, so
    // the caller must not touch it again.
    void Pass::Release()
    {
        if (--m_RefCount == 0)
            ZOLVA_DELETE(this, kMemShader);
    }

    // Derives the pass type and flags from the tags. IsSupported and SubShader::PostLoad read
    // these results, so this must run before them; RemoveUnsupportedPasses sees to that.
    void Pass::UpdateRequirements()
    {
        m_PassType = GetPassTypeFromTags(0, m_Tags);
        m_RequirementFlags = 0;
        if (TagTextContains(m_Tags, kRequireOptionsTagId, "SOFTVEGETATION"))
            m_RequirementFlags |= kRequireSoftVegetation;
        if (TagTextContains(m_Tags, kPassFlagsTagId, "ONLYDIRECTIONAL"))
            m_RequirementFlags |= kRequireOnlyDirectional;
    }

    // The order of the tests matters: grab passes and never-executed passes are decided before the
    // program checks, as they are accepted without a vertex or fragment program.
    bool Pass::IsSupported(const char* shaderName) const
    {
        if (m_Kind == kKindUse)
            return false;
        if (m_Kind == kKindGrab)
            return GetGraphicsCaps().npotRenderTextureSupport > 0;
        if (m_PassType == kShaderLightModeNeverExecuted)
            return true;
        if (m_State.m_Programs[kStageVertex] == nullptr)
        {
            PrintfConsole("WARNING: Shader ");
            PrintfConsole("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
            return false;
        }
        if (m_State.m_Programs[kStageFragment] == nullptr)
        {
            PrintfConsole("WARNING: Shader ");
            PrintfConsole("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
            return false;
        }
        return m_State.IsSupported();
    }

    // A pass without its own texture name holds -1 and shares the default, whose id is looked up
    // once, on the first call.
    int Pass::GetGrabTextureName() const
    {
        static const int kGrabTexture = PropertyNameToID("_GrabTexture");
        return m_GrabTextureName != -1 ? m_GrabTextureName : kGrabTexture;
    }

    // Tells whether the device can run this pass's programs and blend settings. One failing render
    // target is enough to refuse the whole pass.
    bool PassState::IsSupported() const
    {
        if (m_HasUnusableProgram)
            return false;
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (m_SeparateBlend && !caps.hasIndependentBlend)
            return false;
        // Without separate blending only entry 0 of m_Blend is tested, so the other entries have
        // no influence on the result.
        int targets = m_SeparateBlend ? kRenderTargetCount : 1;
        for (int t = 0; t < targets; ++t)
        {
            int color = (int)m_Blend[t][kBlendOp].value, alpha = (int)m_Blend[t][kBlendOpAlpha].value;
            if ((IsBlendOpMinMax(color) || IsBlendOpMinMax(alpha)) && !caps.hasBlendMinMax)
                return false;
            // No device here offers logical blend operations.
            if (IsBlendOpLogical(color))
                return false;
            // An advanced operation must be the same for colour and alpha, and the device must
            // offer it. Colour 21 with alpha 0 fails even on a capable device.
            if (IsBlendOpAdvanced(color) && (alpha != color || !caps.hasAdvancedBlend))
                return false;
            // Covers the reverse case, such as colour 0 with alpha 21, which the test above does
            // not see because it looks at the colour operation.
            if (IsBlendOpAdvanced(alpha) && alpha != color)
                return false;
        }
        return true;
    }

    // ---------------------------------------------------------------------------------------------
    // SubShader

    SubShader::SubShader()
        : m_Passes(kMemDynamicArray), m_PassByLightMode(kMemDynamicArray), m_PassCount(0), m_LOD(0), m_RenderPathMask(0), m_FromFallback(false),
          m_HasForwardAddPass(false), m_ForwardBaseOnlyDirectional(false), m_ForwardAddShadows(false), m_HasLightingPasses(false), m_CastsShadows(true),
          m_ShadowCasterPass(-1), m_Queue(-1)
    {
    }

    // Gives back this subshader's references only. Passes shared with another subshader, through a
    // use pass or a fallback, live on.
    SubShader::~SubShader()
    {
        for (Pass* pass : m_Passes)
            pass->Release();
    }

    int SubShader::GetTag(int nameId) const { return FindTagValue(m_Tags, nameId); }

    // The table is indexed by tag value id minus one, so id 1 reads entry 0. Id 0, meaning no tag,
    // and ids beyond the table give -1.
    int SubShader::FindPassWithLightModeTag(int tagValueId) const
    {
        if (tagValueId <= 0 || (size_t)tagValueId > m_PassByLightMode.size())
            return -1;
        return m_PassByLightMode[(size_t)tagValueId - 1];
    }

    int SubShader::FindFirstShadowCasterPass() const
    {
        for (size_t i = 0; i < m_Passes.size(); ++i)
        {
            const int lightMode = FindTagValue(m_Passes[i]->m_Tags, kLightModeTagId);
            // The test against 0 keeps untagged passes from matching if kShadowCasterTagId itself
            // is 0.
            if (lightMode != 0 && lightMode == kShadowCasterTagId)
                return (int)i;
        }
        return -1;
    }

    // Drops the passes the device cannot run and returns false when the subshader as a whole is
    // unusable. A first sweep removes the failing passes and notes their types and render paths; a
    // second removes the passes that belong with them, so no render path is left half complete.
    bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
    {
        if (m_Passes.empty())
        {
            PrintfConsole("WARNING: Shader ");
            PrintfConsole("Unsupported: '%s' - All passes removed\n", shaderName);
            return false;
        }
        bool removedAny = false;
        uint32_t removedPaths = 0, removedTypes = 0;
        for (size_t i = 0; i < m_Passes.size();)
        {
            Pass* pass = m_Passes[i];
            // IsSupported reads the pass type, so it has to be derived first.
            pass->UpdateRequirements();
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            int lightMode = FindTagValue(pass->m_Tags, kLightModeTagId);
            // A failing pass with no LightMode tag, or with a vertex-lit one, condemns the whole
            // subshader. Earlier passes may already be gone and the pass table is not rebuilt, so
            // after this return the subshader is fit only for removal by the caller.
            if (lightMode == 0 || lightMode == kVertexTagId || lightMode == kVertexLMTagId || lightMode == kVertexLMRGBMTagId)
                return false;
            // The type is used as a bit position in a 32-bit mask, so pass types must stay below
            // 32.
            removedTypes |= 1u << pass->m_PassType;
            int path = RenderPathOfPassType(pass->m_PassType);
            if (path >= 0)
                removedPaths |= 1u << path;
            // The reference is given back before the entry is erased. The index i stays put, since
            // the next pass moves into this place.
            pass->Release();
            m_Passes.erase(m_Passes.begin() + i);
            --m_PassCount;
            removedAny = true;
        }
        if (removedAny)
        {
            for (size_t i = 0; i < m_Passes.size();)
            {
                Pass* pass = m_Passes[i];
                int path = RenderPathOfPassType(pass->m_PassType);
                // Example: an unsupported ForwardAdd pass sets path bit 2, so the ForwardBase
                // pass, which maps to the same path, is removed here too even though the device
                // could run it.
                if ((removedTypes & (1u << pass->m_PassType)) != 0 || (path >= 0 && (removedPaths & (1u << path)) != 0))
                {
                    pass->Release();
                    m_Passes.erase(m_Passes.begin() + i);
                    --m_PassCount;
                    continue;
                }
                ++i;
            }
            // Erasing passes shifts the indices behind them, so a stored shadow caster index has
            // to be searched again. It becomes -1 if that pass was removed.
            if (m_ShadowCasterPass >= 0)
                m_ShadowCasterPass = FindFirstShadowCasterPass();
            BuildSubShaderPassTable(*this);
        }
        // A grab pass on its own does not make a subshader usable. It is released here so that the
        // empty check below rejects the subshader.
        if (m_Passes.size() == 1 && m_Passes[0]->m_Kind == Pass::kKindGrab)
        {
            m_Passes[0]->Release();
            m_Passes.clear();
            m_PassCount = 0;
        }
        if (m_Passes.empty())
        {
            PrintfConsole("WARNING: Shader ");
            PrintfConsole("Unsupported: '%s' - All passes removed\n", shaderName);
            return false;
        }
        return true;
    }

    // Gathers from the passes what RuntimeShader::PostLoad needs to choose between subshaders. It
    // relies on the pass types and flags set during RemoveUnsupportedPasses.
    void SubShader::PostLoad(Shader* shader, const char*)
    {
        m_RenderPathMask = 0;
        m_ForwardAddShadows = false;
        m_HasLightingPasses = false;
        bool hasAlways = false;
        for (Pass* pass : m_Passes)
        {
            int path = RenderPathOfPassType(pass->m_PassType);
            if (path >= 0)
                m_RenderPathMask |= 1 << path;
            // 13 is 1 + 4 + 8, the bits of paths 0, 2 and 3: vertex, forward and prepass.
            // Lightmapped vertex, deferred and motion vector passes do not set the flag by
            // themselves.
            m_HasLightingPasses = m_HasLightingPasses || (m_RenderPathMask & 13) != 0;
            if (pass->m_PassType == kShaderLightModeAlways)
                hasAlways = true;
            if (pass->m_PassType == kShaderLightModeForwardBase && (pass->m_RequirementFlags & Pass::kRequireOnlyDirectional) != 0)
                m_ForwardBaseOnlyDirectional = true;
            if (pass->m_PassType == kShaderLightModeForwardAdd)
            {
                m_HasForwardAddPass = true;
                // Shadows count as supported when the pass carries the tag, whatever its value, or
                // when at least one of its programs has shadow variants.
                bool shadows = FindTagValue(pass->m_Tags, kShadowSupportTagId) != 0;
                for (Program* program : pass->m_State.m_Programs)
                    shadows = shadows || (program != nullptr && program->HasShadowVariants());
                if (shadows)
                    m_ForwardAddShadows = true;
            }
        }
        // With no pass tied to a path but an Always pass present, the subshader is offered to
        // paths 0 and 2 (1 + 4 = 5). This comes after the loop, so it does not turn on
        // m_HasLightingPasses.
        if (m_RenderPathMask == 0 && hasAlways)
            m_RenderPathMask = 5;
        m_ShadowCasterPass = FindFirstShadowCasterPass();
        if (GetTag(kForceNoShadowCastingTagId) == kTrueTagId)
            m_CastsShadows = false;
        // -1 stands for no valid Queue tag and makes GetSubShaderQueue fall back to the shader's
        // own queue.
        m_Queue = -1;
        int32_t queue = -1;
        if (ParseQueueTag(m_Tags, queue, shader))
            m_Queue = queue;
    }

    // ---------------------------------------------------------------------------------------------
    // RuntimeShader

    RuntimeShader::RuntimeShader()
        : m_ActiveSubShader(0), m_RenderQueue(2000), m_MaximumLOD(-1), m_IgnoreProjector(false), m_DisableBatching(0), m_HasLightingPasses(false),
          m_StateProperties(kMemShader), m_DefaultProperties(nullptr)
    {
        // -1 means that no subshader serves the path; PostLoad fills in the real choices.
        for (int32_t& index : m_SubShaderByRenderPath)
            index = -1;
    }

    // The shader owns the subshaders in both lists. A subshader moves from one list to the other
    // and is never in both, so each is deleted once.
    RuntimeShader::~RuntimeShader()
    {
        if (m_DefaultProperties != nullptr)
            m_DefaultProperties->Release();
        for (SubShader* subShader : m_SubShaders)
            ZOLVA_DELETE(subShader, kMemShader);
        for (SubShader* subShader : m_RemovedSubShaders)
            ZOLVA_DELETE(subShader, kMemShader);
    }

    namespace
    {
        // Builds one subshader from its parsed form. Returns null when a use pass cannot be
        // resolved, and the caller then leaves that subshader out.
        SubShader* CreateSubShader(const SerializedSubShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, bool baked, Shader* shader)
        {
            SubShader* subShader = ZOLVA_NEW(SubShader, kMemShader)();
            for (const SerializedPass& parsedPass : parsed.m_Passes)
            {
                if (parsedPass.m_Type == kSerializedPassNormal)
                {
                    // A pass that could not be created is skipped, and the rest of the subshader
                    // is still built.
                    if (Pass* pass = CreatePassFromSerialized(parsedPass, shader))
                        subShader->m_Passes.push_back(pass);
                    continue;
                }
                if (parsedPass.m_Type == kSerializedPassGrab)
                {
                    subShader->m_Passes.push_back(CreateGrabPassFromSerialized(parsedPass));
                    continue;
                }
                if (parsedPass.m_Type != kSerializedPassUse)
                    continue;
                bool added = false;
                const core::string& useName = parsedPass.m_UseName;
                // Shader names may contain slashes, so the last one separates the pass name:
                // "Group/Basic/Forward" means pass FORWARD of shader "Group/Basic". A name with no
                // slash, or with its only slash in front, cannot be resolved.
                size_t slash = useName.rfind('/');
                if (slash != core::string::npos && slash > 0)
                {
                    core::string shaderName(useName.c_str(), std::min<size_t>(slash, 255));
                    core::string passName = UpperAscii(useName.c_str() + slash + 1);
                    Shader* used = FindShaderForDependency(shaderName, dependencies, baked);
                    RuntimeShader* usedRuntime = used != nullptr ? used->GetRuntimeShader() : nullptr;
                    if (usedRuntime != nullptr && usedRuntime->GetSubShaderCount() > 0)
                    {
                        // Only the first subshader of the other shader is searched, but every pass
                        // in it with a matching name is taken, not just the first.
                        for (Pass* pass : usedRuntime->GetSubShader(0).m_Passes)
                        {
                            if (UpperAscii(pass->m_Name.c_str()) != passName)
                                continue;
                            // The pass is shared, not copied. Without this extra reference, the
                            // first of the two subshaders to be destroyed would free it under the
                            // other.
                            pass->AddRef();
                            subShader->m_Passes.push_back(pass);
                            added = true;
                        }
                    }
                }
                if (!added)
                {
                    // Deleting the subshader also releases the passes collected so far, including
                    // the shared ones.
                    ZOLVA_DELETE(subShader, kMemShader);
                    return nullptr;
                }
            }
            // The count and the pass table depend on the finished pass list, so they are set only
            // after the loop.
            subShader->m_PassCount = (int32_t)subShader->m_Passes.size();
            subShader->m_Tags = parsed.m_Tags.tags;
            subShader->m_LOD = parsed.m_LOD;
            BuildSubShaderPassTable(*subShader);
            return subShader;
        }

        void AddDefaultProperty(ShaderPropertySheet& sheet, const SerializedProperty& prop)
        {
            int name = PropertyNameToID(prop.m_Name.c_str());
            const uint32_t flags = prop.m_Flags;
            switch (prop.m_Type)
            {
                case 0:
                {
                    // The value is a colour unless bit 0x10 is set without 0x20: flags 0x00 and
                    // 0x30 give a colour, 0x10 a plain vector.
                    bool color = (flags & 0x10) == 0 || (flags & 0x20) != 0;
                    sheet.SetVector(name, prop.m_DefValue, color ? ShaderPropertySheet::kFlagColor : 0);
                    break;
                }
                // The default is the other way round from type 0: the value is a plain vector
                // unless bit 0x20 is set.
                case 1: sheet.SetVector(name, prop.m_DefValue, (flags & 0x20) != 0 ? ShaderPropertySheet::kFlagColor : 0); break;
                case 2:
                case 3: sheet.SetFloat(name, (flags & 0x20) != 0 ? ShaderPropertySheet::kFlagColor : 0, prop.m_DefValue[0]); break;
                case 4:
                {
                    FastTexturePropertyName record(name);
                    // The texture property is added first so that it has a place in the sheet. Its
                    // value is then copied out, given the default texture and written back. A
                    // negative offset means there is no place, so no default is set.
                    int offset = sheet.AddTextureProperty(record);
                    if (offset < 0)
                        break;
                    TextureProperty value;
                    std::memcpy(&value, sheet.GetValueAt(offset), sizeof(value));
                    InitTexturePropertyDefault(value, prop.m_DefTexture.m_TexDim, prop.m_DefTexture.m_DefaultName.c_str());
                    sheet.SetTextureProperty(name, value);
                    break;
                }
                default: break;
            }
        }
    }

    // Builds the shader in a fixed order: names and default properties, own subshaders, fallback
    // subshaders, then removal of what the device cannot run. The active subshader and the queue
    // still hold their constructor values on return; PostLoad chooses them.
    RuntimeShader* RuntimeShader::CreateFromParsedForm(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, bool baked, Shader* shader)
    {
        // A baked shader keeps the dependency list it is given for the lookups below; otherwise
        // the list starts empty.
        if (!baked)
            dependencies.clear();
        RuntimeShader* runtime = ZOLVA_NEW(RuntimeShader, kMemShader)();
        // A shader that names itself as fallback is treated as having none, so SetupFallback does
        // not look it up.
        if (!parsed.m_FallbackName.empty() && parsed.m_FallbackName != parsed.m_Name)
            runtime->m_FallbackName = parsed.m_FallbackName;
        runtime->m_Name = parsed.m_Name;
        runtime->m_CustomEditorName = parsed.m_CustomEditorName;
        for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
            runtime->m_Dependencies.push_back(std::make_pair(dependency.from, dependency.to));

        runtime->m_DefaultProperties = NewSharedObject<ShaderPropertySheet>(kMemShader);
        for (const SerializedProperty& prop : parsed.m_PropInfo.m_Props)
            AddDefaultProperty(*runtime->m_DefaultProperties, prop);

        for (const SerializedSubShader& parsedSubShader : parsed.m_SubShaders)
        {
            if (SubShader* subShader = CreateSubShader(parsedSubShader, dependencies, baked, shader))
                runtime->m_SubShaders.push_back(subShader);
        }
        // The fallback is added before the removal so that its subshaders go through the same
        // device check, and so that a shader whose own subshaders all fail can still run with
        // them.
        runtime->SetupFallback(dependencies, baked);
        runtime->CheckDependencies(dependencies, baked);
        runtime->DeleteRemovedSubShaders();
        // State properties are collected last, so passes that were removed add nothing to the
        // list.
        for (SubShader* subShader : runtime->m_SubShaders)
        {
            for (Pass* pass : subShader->m_Passes)
                pass->m_State.CollectStateProperties(runtime->m_DefaultProperties, runtime->m_StateProperties);
        }
        return runtime;
    }

    // Appends the fallback's subshaders behind the shader's own. PostLoad searches from the front,
    // so a usable subshader of the shader itself is preferred. A missing fallback is only
    // reported, and the shader carries on without it.
    void RuntimeShader::SetupFallback(dynamic_array<PPtr<Shader> >& dependencies, bool baked)
    {
        if (m_FallbackName.empty())
            return;
        Shader* fallback = FindShaderForDependency(m_FallbackName, dependencies, baked);
        if (fallback == nullptr)
        {
            PrintfConsole("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
            return;
        }
        RuntimeShader* source = fallback->GetRuntimeShader();
        if (source == nullptr)
        {
            PrintfConsole("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
            return;
        }
        for (SubShader* original : source->m_SubShaders)
        {
            // Each shader deletes its own subshaders, so a new object is needed, while the passes
            // are shared by reference. Removing a pass from the copy leaves the source's list
            // alone.
            SubShader* copy = ZOLVA_NEW(SubShader, kMemShader)();
            for (Pass* pass : original->m_Passes)
            {
                pass->AddRef();
                copy->m_Passes.push_back(pass);
            }
            // The pass table and shadow caster index stay valid because the passes were copied in
            // the same order. The render path mask and queue are not copied; PostLoad works them
            // out.
            copy->m_PassByLightMode = original->m_PassByLightMode;
            copy->m_PassCount = original->m_PassCount;
            copy->m_Tags = original->m_Tags;
            copy->m_LOD = original->m_LOD;
            copy->m_CastsShadows = original->m_CastsShadows;
            copy->m_ShadowCasterPass = original->m_ShadowCasterPass;
            copy->m_FromFallback = true;
            m_SubShaders.push_back(copy);
        }
    }

    // Only reports dependencies that are not found; the shader is kept either way.
    void RuntimeShader::CheckDependencies(dynamic_array<PPtr<Shader> >& dependencies, bool baked)
    {
        for (const std::pair<core::string, core::string>& dependency : m_Dependencies)
        {
            if (FindShaderForDependency(dependency.second, dependencies, baked) == nullptr)
                PrintfConsole("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(), dependency.first.c_str(), dependency.second.c_str());
        }
    }

    void RuntimeShader::RemoveUnsupportedSubShaders()
    {
        // Runs from the back so that erasing an entry does not shift those still to be visited.
        for (int i = (int)m_SubShaders.size() - 1; i >= 0; --i)
        {
            if (m_SubShaders[(size_t)i]->RemoveUnsupportedPasses(m_Name.c_str()))
                continue;
            // Rejected subshaders are set aside, not deleted, and remain owned by this shader
            // until DeleteRemovedSubShaders or the destructor frees them.
            m_RemovedSubShaders.push_back(m_SubShaders[(size_t)i]);
            m_SubShaders.erase(m_SubShaders.begin() + i);
        }
        if (m_ActiveSubShader >= (int)m_SubShaders.size())
            m_ActiveSubShader = 0;
    }

    void RuntimeShader::DeleteRemovedSubShaders()
    {
        RemoveUnsupportedSubShaders();
        for (SubShader* subShader : m_RemovedSubShaders)
            ZOLVA_DELETE(subShader, kMemShader);
        // Clearing the list keeps the destructor from deleting the same subshaders again.
        m_RemovedSubShaders.clear();
    }

    // Chooses the active subshader and one subshader per render path, then takes the queue and
    // batching settings from the active one. It starts from scratch, so it can run again after the
    // LOD limit or the pipeline changes.
    void RuntimeShader::PostLoad(Shader* shader)
    {
        m_HasLightingPasses = false;
        for (SubShader* subShader : m_SubShaders)
        {
            // The subshaders go first, because the choice below reads their render path masks.
            subShader->PostLoad(shader, m_Name.c_str());
            m_HasLightingPasses = m_HasLightingPasses || subShader->m_HasLightingPasses;
        }
        // -1 means the shader has no limit of its own, so the global one applies.
        const int lodLimit = m_MaximumLOD != -1 ? m_MaximumLOD : Shader::GetGlobalMaximumLOD();
        const core::string& pipeline = GetCurrentRenderPipelineName();
        // A subshader qualifies if it has passes, its LOD is within the limit, and its pipeline
        // tag, if there is one, equals the current pipeline name. Without the tag it fits any
        // pipeline.
        auto usable = [&](const SubShader& subShader) {
            if (subShader.m_Passes.empty() || subShader.m_LOD > lodLimit)
                return false;
            int required = subShader.GetTag(kRenderPipelineTagId);
            if (required == 0)
                return true;
            const char* text = FindShaderTagText(required);
            return text != nullptr && pipeline == text;
        };
        m_ActiveSubShader = -1;
        for (int path = 0; path < kRenderPathCount; ++path)
        {
            m_SubShaderByRenderPath[path] = -1;
            for (size_t i = 0; i < m_SubShaders.size(); ++i)
            {
                if (!usable(*m_SubShaders[i]))
                    continue;
                // The first usable subshader becomes the active one, whichever paths it serves.
                // The round for path 0 already settles this, since the search stops early only
                // after passing this point.
                if (m_ActiveSubShader == -1)
                    m_ActiveSubShader = (int)i;
                if ((m_SubShaders[i]->m_RenderPathMask & (1 << path)) != 0)
                {
                    m_SubShaderByRenderPath[path] = (int)i;
                    break;
                }
            }
            if (path < 2 || m_SubShaderByRenderPath[path] == -1)
                continue;
            for (int earlier = 0; earlier < path; ++earlier)
            {
                // From path 2 on, a path gives way when an earlier path found a subshader nearer
                // the front. If subshader 0 serves only path 0 and subshader 1 only path 2, path 2
                // goes back to -1; if subshader 0 serves both, both are kept.
                if (m_SubShaderByRenderPath[earlier] != -1 && m_SubShaderByRenderPath[earlier] < m_SubShaderByRenderPath[path])
                {
                    m_SubShaderByRenderPath[path] = -1;
                    break;
                }
            }
        }
        // With nothing usable the index falls back to 0, which keeps it valid for the lookups
        // below and in FindTag as long as there are subshaders.
        if (m_ActiveSubShader == -1)
            m_ActiveSubShader = 0;
        // These defaults stand when there are no subshaders, and the queue of 2000 also when the
        // active one has a missing or invalid Queue tag.
        m_RenderQueue = 2000;
        m_IgnoreProjector = false;
        m_DisableBatching = 0;
        if (m_SubShaders.empty())
            return;
        const SubShader& active = *m_SubShaders[(size_t)m_ActiveSubShader];
        int32_t queue = 2000;
        if (ParseQueueTag(active.m_Tags, queue, shader))
            m_RenderQueue = queue;
        m_IgnoreProjector = active.GetTag(kIgnoreProjectorTagId) == kTrueTagId;
        int batching = active.GetTag(kDisableBatchingTagId);
        // 1 stands for "true", 2 for the LOD fading value and 0 for anything else. The test
        // against 0 keeps a missing tag from matching if kLodFadingTagId is 0.
        m_DisableBatching = batching == kTrueTagId ? 1 : batching == kLodFadingTagId && batching != 0 ? 2 : 0;
    }

    // Returns the tag's value id, or 0 if it is not found. Without activeOnly, the first subshader
    // in list order that has the tag decides, even if it is not usable at the current LOD.
    int RuntimeShader::FindTag(int tagNameId, bool activeOnly) const
    {
        if (m_SubShaders.empty())
            return 0;
        if (activeOnly)
            return m_SubShaders[(size_t)m_ActiveSubShader]->GetTag(tagNameId);
        for (const SubShader* subShader : m_SubShaders)
        {
            int value = subShader->GetTag(tagNameId);
            if (value != 0)
                return value;
        }
        return 0;
    }

    // Checks both indices and logs the one that is out of range before returning null. The
    // returned pass gets no extra reference, so it is valid only while a subshader holds it.
    Pass* RuntimeShader::GetPassChecked(int subShaderIndex, int passIndex, const char* shaderName) const
    {
        if (subShaderIndex < 0 || subShaderIndex >= (int)m_SubShaders.size())
        {
            ErrorStringFormat("SetPass: subshader index %d is out of range for shader '%s' (%d subshaders)", subShaderIndex,
                              shaderName != nullptr ? shaderName : "<unknown shader>", (int)m_SubShaders.size());
            return nullptr;
        }
        const SubShader& subShader = *m_SubShaders[(size_t)subShaderIndex];
        if (passIndex < 0 || passIndex >= (int)subShader.m_Passes.size())
        {
            ErrorStringFormat("SetPass: pass index %d is out of range for shader '%s' (%d passes)", passIndex,
                              shaderName != nullptr ? shaderName : "<unknown shader>", (int)subShader.m_Passes.size());
            return nullptr;
        }
        return subShader.m_Passes[(size_t)passIndex];
    }

    // An index out of range quietly yields the shader's queue, unlike GetPassChecked, which logs
    // an error.
    int RuntimeShader::GetSubShaderQueue(int subShaderIndex) const
    {
        if (subShaderIndex < 0 || subShaderIndex >= (int)m_SubShaders.size())
            return m_RenderQueue;
        int queue = m_SubShaders[(size_t)subShaderIndex]->m_Queue;
        return queue != -1 ? queue : m_RenderQueue;
    }
}
