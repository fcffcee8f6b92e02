#pragma once

// What a sprite is drawn from: the texture (and optional separate alpha texture), the rectangle of
// it the geometry covers, the mapping from positions to texels, packing settings, and the geometry
// itself. The geometry is a counted SharedMeshData shared with the render thread and jobs: readers
// take a reference (AcquireMeshData) and keep seeing it as it was, because every write goes
// through MakeMeshDataUnique first.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/CopyOnWriteBlock.h"

#include <cstdint>

class Texture2D;

// Bits of SpriteRenderData::settingsRaw the engine reads; the others are carried unchanged.
enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingPackingMode = 1u << 1,
    kSpriteSettingTightMesh = 1u << 6
};

// The stored vertex of the oldest sprite data (layout version 2; version 1 also stored uv).
struct SpriteVertex
{
    Vector3f pos = Vector3f(0.0f, 0.0f, 0.0f);
    Vector2f uv = Vector2f(0.0f, 0.0f);
};

// Sprite meshes hold position (stream 0) and texcoord0 (stream 1); skin channels go in stream 2.
extern const VertexStreamsLayout kSpriteVertexStreamsLayout;

struct SpriteRenderData
{
    DECLARE_SERIALIZE(SpriteRenderData)

    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Another reference to the geometry; the caller releases it.
    SharedMeshData* AcquireMeshData() const { return meshData.Acquire(); }
    // Replaces geometry that others hold by a private deep copy before it is written.
    void MakeMeshDataUnique();

    // The full-rectangle quad for rect (texels) with the pivot at offset from its centre.
    void BuildRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit);
    // count <= 0 removes the skin channels; otherwise count BoneWeights4 records are copied into a
    // stream of their own (the vertex count grows to count when smaller).
    void ApplySourceSkin(const BoneWeights4* skin, int32_t count);

    // Drops geometry read from a file that would make a draw read outside its buffers: vertex data
    // shorter than its layout, sub-meshes outside the index buffer, indices past the vertices.
    // Logged with the sprite's name; false when something was dropped.
    bool ValidateLoadedMesh(const char* spriteName);

    void SetDirty() { renderDataDirty = vertexDataDirty = true; }
    // Releases the device buffers and drops both shared records (as the destructor does); the
    // block keeps an empty mesh so later queries stay valid.
    void ReleaseMeshData();

    uint32_t GetIndexCount() const;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f textureRectOffset = Vector2f(0.0f, 0.0f);
    Vector2f atlasRectOffset = Vector2f(-1.0f, -1.0f);
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    CopyOnWriteBlock<SharedMeshData> meshData;
    CopyOnWriteBlock<SharedMeshRenderingData> renderingData;
    bool renderDataDirty = true;
    bool vertexDataDirty = true;
};
