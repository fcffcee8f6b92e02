/*
 * Builds small sets of shadow casters, runs them through the real caster drawing and hands back
 * what the device was told as lines of text. A test makes materials first, adds casters that use
 * them and then draws one split; the entries, slots and nodes stay open for changes in between.
 * The callbacks and the fake pass find the device through a global that the scene sets and clears,
 * so only one scene may be alive at a time.
 */
#pragma once

// A caster scene for the shadow drawing tests: a node queue whose draw and batch callbacks write
// into the recording device's log, a fake pass function that logs the material, materials with a
// shader that has a shadow-caster pass, and the caster entries and slots of the nodes. The split
// projection maps z 0..100 to depth 0..1 so expected keys follow from z alone.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/ShadowCasterDrawing.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // The callbacks are plain function pointers without room for a test object, so they reach the
    // log through this pointer. It is null outside a scene's lifetime.
    RecordingGfxDevice* g_CasterDevice = nullptr;

    // Logs node and sub-mesh, for example "draw 3/0" for node 3.
    void CasterDrawSingle(const RenderNodeQueue&, uint32_t node, uint32_t, int subMesh)
    {
        g_CasterDevice->log.push_back("draw " + std::to_string(node) + "/" + std::to_string(subMesh));
    }
    // Lists the node indices in the order of the batch items, so the line also shows the sorted
    // order: "batch 1 0" has node 1 in front.
    void CasterDrawBatch(const RenderNodeQueue&, const RenderNodeBatch& batch, uint32_t)
    {
        std::string text = "batch";
        for (int i = 0; i < batch.count; ++i)
            text += " " + std::to_string(batch.items[i].nodeIndex);
        g_CasterDevice->log.push_back(text);
    }
    // Replaces the real pass set-up and logs the owner ID, so that a test sees each time a pass is
    // applied, also when it is for the same material again.
    int CasterFakePass(SharedMaterialData& material, ShaderPassContext&, Shader*, Glimra::Pass&, int passIndex, const RenderStateOverride*,
                       Glimra::SubProgram**)
    {
        g_CasterDevice->log.push_back("pass material " + std::to_string(material.m_OwnerMaterialID));
        return 1;
    }

    // The LightMode tag is what makes this a caster shader. The program itself only has to exist,
    // as the fake pass never uses it.
    const char* const kCasterShaderSource = R"(Shader "Test/ShadowCaster"
SubShader
Pass
Tag LightMode ShadowCaster
Variant
GLSL
#version 300 es
#ifdef VERTEX
void main() { gl_Position = vec4(0.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // Created on first use and then shared by the materials of all scenes. If creation fails, the
    // test fails with the error text, null is returned and the next call tries again.
    Shader* CasterShader()
    {
        static Shader* shader = nullptr;
        if (shader == nullptr)
        {
            std::string error;
            shader = CreateShaderFromSource(kCasterShaderSource, &error);
            EXPECT_NE(nullptr, shader) << error;
        }
        return shader;
    }
    inline Shader* ShaderWithoutCasterPass()
    {
        static Shader* shader = nullptr;
        if (shader == nullptr)
        {
            std::string error;
            shader = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/NoCaster", "").c_str(), &error);
            EXPECT_NE(nullptr, shader) << error;
        }
        return shader;
    }

    // Looks for part of a message, so text around the expected words does not matter.
    bool CasterLogged(const LogCapture& log, const char* text)
    {
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Depth 0 at z = 0 and 1 at z = 100, x and y kept: the test's own split projection.
    Matrix4x4f CasterDepthProjection()
    {
        // The identity keeps w at 1, so the divide by w leaves depth at z / 100.
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.Get(2, 2) = 1.0f / 100.0f;
        return m;
    }
    inline uint64_t ExpectedDepthBits(float z)
    {
        // Clamped before scaling, then cut rather than rounded: z 50 gives 8191.5 and so 8191. z
        // -40 gives 0, and z 400 gives 16383, the largest 14-bit value.
        const float d = std::min(std::max(z / 100.0f, 0.0f), 1.0f);
        return uint64_t(d * 16383.0f);
    }

    struct CasterScene
    {
        CasterScene() : queue(kMemDefault), state(kMemDefault), casters(kMemDefault), slots(kMemDefault)
        {
            InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
            g_CasterDevice = &device;
            SetNodeBatcherPassFunction(&CasterFakePass);
            context.passContext = &state;
            // Entries point into this vector, and growth past the reserved size would move the
            // elements and leave those pointers dangling. A scene can therefore hold at most 512
            // casters.
            centres.reserve(512);
        }
        ~CasterScene()
        {
            SetNodeBatcherPassFunction(nullptr);
            queue.Clear(false); // the nodes' material references go before the materials
            for (SharedMaterialData* m : materials)
                m->Release();
            g_CasterDevice = nullptr;
        }
        // The scene keeps the creation reference and releases it in its destructor, so callers
        // must not release the result. The state key enters the caster key from bit 40: 0x100
        // becomes bit 48, among the bits that count as a material change.
        SharedMaterialData* Material(int id, uint32_t stateKey)
        {
            SharedMaterialData* m = new SharedMaterialData(kMemDefault);
            m->m_Shader = CasterShader();
            m->m_OwnerMaterialID = id;
            m->m_StateKey = stateKey;
            materials.push_back(m);
            return m;
        }
        // A node at depth z drawn with material m, visible in the splits of mask.
        int AddCaster(float z, SharedMaterialData* m, int32_t mask = 1, uint32_t castMode = 1, int subMesh = 0)
        {
            const uint32_t index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            node.m_WorldAABB = AABB(Vector3f(0.0f, 0.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
            node.m_DrawCallback = &CasterDrawSingle;
            node.m_BatchCallback = &CasterDrawBatch;
            // Draw flag 2 stays clear, so these casters never ask for instancing.
            node.m_DrawFlags = 1;
            node.m_Flags = castMode << 6;
            centres.push_back(Vector3f(0.0f, 0.0f, z));
            ShadowCasterEntry entry{};
            entry.boundsCentre = &centres.back();
            entry.rendererIndex = int32_t(index);
            entry.visibleSplitMask = mask;
            entry.firstMaterialSlot = slots.size();
            // The slot takes its own copy of the shader pointer, so a test can change the slot's
            // shader and leave the material alone. The entry's slots run from firstMaterialSlot up
            // to, but not including, endMaterialSlot.
            slots.push_back(ShadowCasterMaterialSlot{subMesh, 0, m->m_Shader, m});
            entry.endMaterialSlot = slots.size();
            casters.push_back(entry);
            return int(index);
        }
        // The device calls and draws of one split, without the matrix bookkeeping.
        std::vector<std::string> Draw(int split, const uint8_t* masks = nullptr)
        {
            // Cleared first, so that the result holds this draw only.
            device.log.clear();
            drawn = RenderShadowCasters(split, device, context, casters, slots, queue, CasterDepthProjection(), false, masks);
            std::vector<std::string> out;
            // rfind with position 0 matches at the start of a line only. An empty result thus
            // means no calls apart from these three kinds.
            for (const std::string& line : device.log)
                if (line.rfind("SetWorldMatrix", 0) != 0 && line.rfind("SetViewMatrix", 0) != 0 && line.rfind("SetInvertWindingOrder", 0) != 0)
                    out.push_back(line);
            return out;
        }

        // Declared first and so destroyed last, after the queue and the render state.
        RecordingGfxDevice device;
        RenderNodeQueue queue;
        ShaderRenderState state;
        ShadowJobContext context;
        std::vector<Vector3f> centres;
        dynamic_array<ShadowCasterEntry> casters;
        dynamic_array<ShadowCasterMaterialSlot> slots;
        std::vector<SharedMaterialData*> materials;
        int drawn = 0;
    };
}

