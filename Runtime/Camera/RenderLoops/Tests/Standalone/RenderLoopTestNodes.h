#pragma once

// A render-node queue of test nodes whose material slots point at the test's own materials: the
// loop tests build their scenes from it.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <deque>
#include <utility>
#include <vector>

struct RenderLoopTestNodes
{
    explicit RenderLoopTestNodes(RenderNodeDrawCallback drawCallback) : queue(kMemDefault), draw(drawCallback) {}

    SharedMaterialData* Material(Shader* shader, int instanceID = 2)
    {
        SharedMaterialData* material = NewSharedObject<SharedMaterialData>(kMemDefault);
        material->m_Shader = shader;
        material->m_OwnerMaterialID = instanceID;
        materials.push_back(material);
        return material;
    }

    // A node at position with one slot per (material, queue) pair.
    uint32_t AddNode(const Vector3f& position, const std::vector<std::pair<SharedMaterialData*, int>>& slots)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
        node.m_WorldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_SortingKey = RendererData::kSortingKeyDefault;
        node.m_SortingGroup = RendererData::kSortingGroupNone;
        node.m_DrawCallback = draw;
        slotStorage.emplace_back();
        for (const auto& slot : slots)
            slotStorage.back().push_back(RenderNodeMaterial{slot.first, slot.second});
        node.m_Materials = slotStorage.back().data();
        node.m_MaterialCount = (int)slots.size();
        return index;
    }

    // The nodes point at the test's materials, so the queue must never release them: they are
    // detached before the test lets its materials go.
    void DetachMaterials()
    {
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            queue.GetNode(i).m_Materials = nullptr;
            queue.GetNode(i).m_MaterialCount = 0;
        }
    }

    void ReleaseMaterials()
    {
        DetachMaterials();
        for (SharedMaterialData* material : materials)
            material->Release();
        materials.clear();
    }

    RenderNodeQueue queue;
    std::vector<SharedMaterialData*> materials;
    std::deque<std::vector<RenderNodeMaterial>> slotStorage;
    RenderNodeDrawCallback draw;
};
