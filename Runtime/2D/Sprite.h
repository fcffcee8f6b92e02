#pragma once

// Sprite: a rectangle of a texture drawn as a 2D element. It holds the rectangle in texels, the
// pivot, pixels per unit, the nine-slice border, its geometry (a full-rectangle quad or a tight
// mesh traced around the opaque pixels), physics outlines, bones, and its link to an atlas.
// Sprites load from files or are made from a texture by script code (SetupFromTexture).

#include "Runtime/2D/OutlineGenerator.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/SettingsValueTypes.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <cstdint>
#include <utility>

class Texture2D;
class SpriteAtlas;
struct SpriteAtlasData;

// The key of a sprite's entry in an atlas: a GUID, then a 64-bit id.
typedef std::pair<SettingsGUID, int64_t> SpriteRenderDataKey;

inline bool operator==(const SpriteRenderDataKey& a, const SpriteRenderDataKey& b)
{
    return a.first.data[0] == b.first.data[0] && a.first.data[1] == b.first.data[1] && a.first.data[2] == b.first.data[2]
        && a.first.data[3] == b.first.data[3] && a.second == b.second;
}

struct SpriteBone
{
    core::string name;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    float length = 0.0f;
    int32_t parentId = 0;
};

// Objects holding a sprite that want to hear about it; they link their own nodes.
class SpriteUser
{
public:
    virtual void OnSpriteDestroyed() = 0;
    virtual void OnSpriteChanged() = 0;
protected:
    ~SpriteUser() = default;
};

struct SpriteUserNode
{
    SpriteUserNode* previous = nullptr;
    SpriteUserNode* next = nullptr;
    SpriteUser* user = nullptr;
};

// Run-time sprite ids; 0 is never handed out.
struct SpriteIDGenerator
{
    SpriteIDGenerator() : ids(kMemUtility) {}
    HandleAllocator ids;
};
SpriteIDGenerator& GetSpriteIDGenerator();

enum SpriteMeshType : int32_t
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1
};

class Sprite : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The whole texture (or a rectangle of it) as a full-rectangle sprite with a centred pivot.
    void Initialize(Texture2D* texture);
    void Initialize(Texture2D* texture, const Rectf& rect);

    void SetupFromTexture(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, SpriteMeshType meshType,
                          const Vector4f& border, bool isPolygon, float pixelsPerUnit, float detail, bool generateFallbackPhysicsShape);

    // The bridge to the outline generator. Any output may be null. Returns false when nothing was
    // traced (no texture, a rectangle off the texture, unreadable pixels).
    bool GenerateOutlineAndMesh(Texture2D* texture, const Rectf& rect, const Vector2f& offset, uint32_t alphaTolerance, bool holeDetection,
                                uint32_t extrude, bool snapSource, float pixelsPerUnit, float detail, OutlineList* outlines,
                                SharedMeshData* mesh, Rectf* tightRect, Vector4f* uvTransform) const;
    // Outlines in world units relative to the pivot; extrude < 0 takes m_Extrude.
    void GeneratePhysicsOutline(uint32_t alphaTolerance, bool holeDetection, OutlineList& outlines, int32_t extrude, float detail) const;
    // The boundary of a triangle list: one point per boundary edge, edges chained end to start.
    static void ExtractMeshOutline(const uint8_t* indexBuffer, uint32_t indexCount, const Vector3f* positions, uint32_t positionStride,
                                   uint32_t vertexCount, dynamic_array<Vector2f>& outline);
    // The pixel window covering the rectangle: false when it starts left of or below the texture or
    // ends more than one texel beyond it; otherwise clamped to the texture.
    static bool GetPixelWindow(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

    AABB GetBounds(bool flipX = false, bool flipY = false, bool flipIndependent = false) const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    Vector4f GetPadding() const;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool GetIsPolygon() const { return m_IsPolygon; }
    Texture2D* GetAlphaTexture() const;
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    dynamic_array<core::string>& GetAtlasTagsForWrite() { return m_AtlasTags; }
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    const OutlineList& GetPhysicsShape() const { return m_PhysicsShape; }
    OutlineList& GetPhysicsShapeForWrite() { return m_PhysicsShape; }
    const dynamic_array<SpriteBone>& GetBones() const { return m_Bones; }
    dynamic_array<SpriteBone>& GetBonesForWrite() { return m_Bones; }
    uint32_t GetSpriteID() const { return m_SpriteID; }

    // Copies the atlas record for this sprite into the render data. With requests allowed, a
    // sprite with tags and no atlas asks the atlas manager (which may queue a request). Returns
    // the record, or null when the sprite has no atlas or its atlas lacks its key.
    const SpriteAtlasData* BindToAtlas(bool allowRequest);
    // The atlas manager found an atlas for a tag this sprite waited for.
    void OnAtlasRegistered(InstanceID atlasID);
    void SetSpriteAtlas(PPtr<SpriteAtlas> atlas) { m_SpriteAtlas = atlas; }

    // User notifications: the users link their own nodes behind the list head.
    SpriteUserNode& GetUserList() { return m_Users; }
    void NotifyUsersChanged();

private:
    void BuildTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf* tightRect, bool isPolygon, float pixelsPerUnit,
                        float detail);

    Rectf m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    Vector4f m_Border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f m_Pivot = Vector2f(0.0f, 0.0f);
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteUserNode m_Users;
    SpriteRenderDataKey m_RenderDataKey = SpriteRenderDataKey(SettingsGUID(), 0);
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    OutlineList m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteID = 0;
};

// Sets both render-data dirty flags of every loaded sprite (after a global texture setting changed).
void MarkAllSpritesDirty();
