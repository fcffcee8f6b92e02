/*
 * Turns a rectangle of a texture into drawable sprite data (mesh, texture rectangle, UV transform)
 * and a physics outline, and stores it all. SetupFromTexture records the rectangle, pivot offset
 * and pixels per unit, then builds either a rectangle mesh or a traced one; tracing for the mesh
 * and for physics shares GenerateOutlineAndMesh. That function works in texels of a pixel window,
 * and its callers shift or scale the results. An atlas, once bound, overwrites the texture fields
 * of m_RD, and linked users are told afterwards. Loading checks the stored values before anything
 * divides by them.
 */
#include "Runtime/2D/Sprite.h"

#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SpriteShapes.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{
    RuntimeStatic<SpriteIDGenerator> s_SpriteIDGenerator(kMemResource, 16, "Rendering", "SpriteIDGenerator", true);

    const char kSpriteUnreadablePixels[] =
        "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";

    // Texel coordinates beyond this are no texture: floats are clamped here before any cast to int.
    const float kSpriteLargestTexel = 1048576.0f;

    float SpriteClampTexel(float v)
    {
        // NaN is the one value unequal to itself. It would pass through the min and max below
        // unchanged, and casting it to an integer is undefined.
        if (!(v == v))
            return 0.0f;
        return std::min(std::max(v, -kSpriteLargestTexel), kSpriteLargestTexel);
    }

    bool SpriteFinite(float v) { return std::isfinite(v); }

    // Pixels per unit is a divisor everywhere: NaN, infinite or non-positive values are refused.
    bool SpriteUsablePixelsPerUnit(float p) { return std::isfinite(p) && p > 0.0f; }

    // Gives the quaternion a stored form with four named floats; the names are the keys in the
    // data, so renaming one breaks the reading of existing data.
    struct SerializedQuaternionf
    {
        static const char* GetTypeString() { return "Quaternionf"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        float x = 0, y = 0, z = 0, w = 0;
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
            transfer.Transfer(w, "w");
        }
    };

    // Stored form of one SpriteBone. Sprite::Transfer copies bones into these records to write and
    // back out of them after a read.
    struct SerializedSpriteBone
    {
        DECLARE_SERIALIZE_NO_PPTR(SpriteBone)
        core::string name;
        SerializedVector3f position;
        SerializedQuaternionf rotation;
        float length = 0;
        int32_t parentId = 0;
    };

    template<class TransferFunction>
    void SerializedSpriteBone::Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        // The name can have any length, so the stream is aligned again before the floats. Leaving
        // this out shifts every field after it.
        transfer.Align();
        transfer.Transfer(position, "position", 0x200000);
        TRANSFER(rotation);
        TRANSFER(length);
        TRANSFER(parentId);
    }

    // True when the transfer just done really filled its target. A type-tree conversion may not
    // find the field, and the caller must then keep its present value instead of copying an empty
    // temporary over it. Call it directly after the transfer in question, because it asks about
    // the last property.
    template<class TransferFunction>
    bool SpriteFieldRead(TransferFunction& transfer)
    {
        return transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty());
    }

    // An outline's point list with (x, y) subtracted.
    void SpriteAppendOutline(const OutlineShape& shape, float x, float y, OutlineList& outlines)
    {
        dynamic_array<Vector2f>& out = outlines.emplace_back();
        out.reserve(shape.points.size());
        for (const OutlinePoint& p : shape.points)
            out.push_back(Vector2f(p.x - x, p.y - y));
    }
}

namespace
{
    // Returns an address and not a copy, so the result lasts no longer than the sprite and its
    // present shape.
    const SpriteShapePaths* SpriteShapesOf(const Sprite& sprite) { return &sprite.GetPhysicsShape(); }

    // Adapter to the query signature: the arguments change order, holes are always traced and the
    // last float is ignored. A negative extrude picks the sprite's own value.
    void SpriteTraceOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, SpriteShapePaths& outPaths, int extrude, float)
    {
        sprite.GeneratePhysicsOutline(alphaTolerance, true, outPaths, extrude, detail);
    }

    // 2D geometry reaches sprites through these two queries.
    struct SpriteShapeQueriesInstaller
    {
        // The static object below runs this during static initialisation, so both queries are set
        // without any explicit call.
        SpriteShapeQueriesInstaller()
        {
            GetSpriteShapeQueries().getPhysicsShapes = &SpriteShapesOf;
            GetSpriteShapeQueries().generateOutline = &SpriteTraceOutline;
        }
    } s_SpriteShapeQueriesInstaller;
}

SpriteIDGenerator& GetSpriteIDGenerator()
{
    return *s_SpriteIDGenerator.Get();
}

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_AtlasTags(label), m_PhysicsShape(label), m_Bones(kMemDynamicArray)
{
}

Sprite::~Sprite()
{
    // The id goes back even when the sprite was never cleaned up on the main thread.
    if (m_SpriteID != 0)
        GetSpriteIDGenerator().ids.Free(m_SpriteID);
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A clone only uses an atlas it already refers to; it does not ask the manager for one.
    BindToAtlas((mode & kAwakeFromLoadAfterClone) == 0);
    // Zero means no id yet, so a second awake keeps the id from the first.
    if (m_SpriteID == 0)
        m_SpriteID = GetSpriteIDGenerator().ids.Allocate();
}

void Sprite::MainThreadCleanup()
{
    // Users are told while the list is still whole. The loop reads node->next after the callback
    // returns, so a callback has to leave its own node linked; the second pass does the unlinking.
    for (SpriteUserNode* node = m_Users.next; node != nullptr; node = node->next)
        if (node->user != nullptr)
            node->user->OnSpriteDestroyed();
    for (SpriteUserNode* node = m_Users.next; node != nullptr;)
    {
        // Read before the links are cleared, or the walk would stop at the first node.
        SpriteUserNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Users.next = nullptr;
    m_RD.ReleaseMeshData();
    if (m_SpriteID != 0)
        GetSpriteIDGenerator().ids.Free(m_SpriteID);
    // Zero marks the id as handed back, which keeps the destructor from freeing it a second time.
    m_SpriteID = 0;
    Super::MainThreadCleanup();
}

// Copies the atlas's entry for this sprite into m_RD and returns it. Without an atlas or an entry
// it returns null and leaves m_RD as it was. With allowRequest, a sprite that has atlas tags but
// no atlas asks the manager and remembers the answer.
const SpriteAtlasData* Sprite::BindToAtlas(bool allowRequest)
{
    SpriteAtlas* atlas = m_SpriteAtlas;
    if (allowRequest && atlas == nullptr && !m_AtlasTags.empty())
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        {
            atlas = manager->FindAtlasForSprite(GetInstanceID());
            if (atlas != nullptr)
                m_SpriteAtlas = atlas;
        }
    }
    if (atlas == nullptr)
        return nullptr;
    const SpriteAtlasData* data = atlas->GetAtlasData(*this);
    if (data == nullptr)
        return nullptr;
    m_RD.texture = data->texture;
    m_RD.alphaTexture = data->alphaTexture;
    m_RD.textureRect = data->textureRect;
    m_RD.textureRectOffset = data->textureRectOffset;
    m_RD.atlasRectOffset = data->atlasRectOffset;
    m_RD.settingsRaw = data->settingsRaw;
    m_RD.uvTransform = data->uvTransform;
    m_RD.downscaleMultiplier = data->downscaleMultiplier;
    // Set only after the whole entry is copied, so the dirty mark covers all the new values.
    m_RD.SetDirty();
    return data;
}

void Sprite::OnAtlasRegistered(InstanceID atlasID)
{
    // The reference is set first, so BindToAtlas finds this atlas and skips the manager. Users are
    // notified last, when m_RD already holds the atlas values.
    m_SpriteAtlas.SetInstanceID(atlasID);
    BindToAtlas(true);
    NotifyUsersChanged();
}

void Sprite::NotifyUsersChanged()
{
    for (SpriteUserNode* node = m_Users.next; node != nullptr; node = node->next)
        if (node->user != nullptr)
            node->user->OnSpriteChanged();
}

Texture2D* Sprite::GetAlphaTexture() const
{
    return m_RD.alphaTexture;
}

void Sprite::Initialize(Texture2D* texture)
{
    // A null texture gives a 0 x 0 rectangle instead of failing.
    const float w = texture != nullptr ? (float)texture->GetDataWidth() : 0.0f;
    const float h = texture != nullptr ? (float)texture->GetDataHeight() : 0.0f;
    Initialize(texture, Rectf(0.0f, 0.0f, w, h));
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect)
{
    // Centre pivot, no extrusion, no border, no physics shape. Pixels per unit of 0 keeps the
    // current m_PixelsToUnits without an error, and the detail of -1 is not used on the rectangle
    // path.
    SetupFromTexture(texture, rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 0.0f, -1.0f, false);
}

// Rounds a rectangle outward to whole texels and cuts it to the texture. For example x = 10.2 with
// width 20.5 gives x0 = 10 and x1 = ceil(30.7) = 31. The outputs may already be written when it
// returns false, so use them only on true.
bool Sprite::GetPixelWindow(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, int32_t& x0, int32_t& y0, int32_t& x1,
                            int32_t& y1)
{
    if (!SpriteFinite(rect.x) || !SpriteFinite(rect.y) || !SpriteFinite(rect.width) || !SpriteFinite(rect.height))
        return false;
    // Two finite floats can still add up to infinity; the clamp brings that back into integer
    // range before the casts.
    const float left = SpriteClampTexel(std::floor(rect.x)), bottom = SpriteClampTexel(std::floor(rect.y));
    const float right = SpriteClampTexel(std::ceil(rect.x + rect.width)), top = SpriteClampTexel(std::ceil(rect.y + rect.height));
    x0 = (int32_t)left;
    y0 = (int32_t)bottom;
    x1 = (int32_t)right;
    y1 = (int32_t)top;
    // One texel past the right or top edge is tolerated and then trimmed: on a 256 wide texture an
    // x1 of 257 becomes 256, while 258 is refused.
    if (x0 < 0 || y0 < 0 || x1 > textureWidth + 1 || y1 > textureHeight + 1)
        return false;
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    // Zero or negative sizes trace nothing.
    return x1 > x0 && y1 > y0;
}

// Traces the opaque parts of a rectangle and fills whichever outputs are not null. False means no
// texture, an unusable window or unreadable pixels; mesh, outlines and tightRect are then
// untouched. True does not promise a shape: a trace that finds nothing also returns true.
bool Sprite::GenerateOutlineAndMesh(Texture2D* texture, const Rectf& rect, const Vector2f& offset, uint32_t alphaTolerance,
                                    bool holeDetection, uint32_t extrude, bool snapSource, float pixelsPerUnit, float detail,
                                    OutlineList* outlines, SharedMeshData* mesh, Rectf* tightRect, Vector4f* uvTransform) const
{
    if (texture == nullptr)
        return false;
    const int32_t W = texture->GetDataWidth(), H = texture->GetDataHeight();
    int32_t x0, y0, x1, y1;
    if (!GetPixelWindow(rect, W, H, x0, y0, x1, y1))
        return false;
    const int32_t w = x1 - x0, h = y1 - y0;
    // The pivot in window texels. A rectangle at x = 10 with width 64 and pivot 0.25 has offset
    // -16, so vx = 32 - 16 = 16, which is 64 * 0.25.
    const float vx = w / 2.0f + offset.x - (rect.x - x0);
    const float vy = h / 2.0f + offset.y - (rect.y - y0);
    // Takes a mesh position back to a texture texel. With the pivot at 16, x = 10 and 100 pixels
    // per unit, window texel 20 becomes position 0.04, and 0.04 * 100 + 26 = 30, which is 10 + 20.
    // It is written before the pixels are read, so it is set even if that read fails.
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, vx + rect.x, pixelsPerUnit, vy + rect.y);

    dynamic_array<ColorRGBA32> full(kMemTempAlloc);
    bool readable = texture->GetIsReadable() && W > 0 && H > 0;
    if (readable)
    {
        full.resize_uninitialized(size_t(W) * size_t(H));
        readable = texture->GetPixels32(0, full.data(), W * H);
    }
    if (!readable)
    {
        ErrorString(kSpriteUnreadablePixels);
        return false;
    }
    dynamic_array<uint8_t> window(kMemTempAlloc);
    window.resize_uninitialized(size_t(w) * size_t(h) * 4);
    // Row r of the window is row y0 + r of the texture. window counts bytes and full counts
    // pixels, so only the window offset is multiplied by 4.
    for (int32_t r = 0; r < h; ++r)
        memcpy(window.data() + size_t(r) * w * 4, full.data() + size_t(y0 + r) * W + x0, size_t(w) * 4);
    // The full copy is dropped before tracing so that both buffers do not stay in memory through
    // it.
    full.clear_dealloc();

    // Detail and simplification run opposite ways: detail 0.25 gives 0.75, and 1 or more gives 0.
    // A negative detail is passed on unchanged.
    const float simplification = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
    // Zero still dilates by one texel. The cap of 32 is applied while the value is unsigned, so a
    // huge extrude cannot turn negative in the cast.
    const int32_t dilation = extrude == 0 ? 1 : (int32_t)std::min<uint32_t>(extrude, 32);
    OutlineGenerator generator;
    generator.Generate(window.data(), w, h, alphaTolerance, holeDetection, dilation, simplification, 1.0f);

    const dynamic_array<OutlineShape>& shapes = generator.GetShapes();
    // Outlines are appended in texels relative to the pivot, not in units; GeneratePhysicsOutline
    // does the scaling.
    if (outlines != nullptr)
        for (const OutlineShape& shape : shapes)
            SpriteAppendOutline(shape, vx, vy, *outlines);

    if (mesh != nullptr)
    {
        dynamic_array<Vector2f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        // Meshes of more than 65,536 vertices are refused by the generator (with a warning): the
        // caller then keeps the rectangle mesh.
        if (generator.Triangulate(vertices, indices, !snapSource) && !indices.empty())
        {
            const uint32_t vertexCount = static_cast<uint32_t>(vertices.size());
            const uint32_t indexCount = static_cast<uint32_t>(indices.size());
            // Both counts are set before the channel pointer and the index buffer are fetched,
            // since the loops below write exactly that many entries.
            mesh->SetSpriteVertexCount(vertexCount);
            mesh->SetSpriteIndexCount(indexCount);
            VertexData& vd = mesh->m_VertexData;
            uint8_t* positions = vd.GetChannelDataPtr(ShaderChannel::Position);
            if (positions != nullptr)
            {
                const uint32_t stride = vd.GetChannelStride(ShaderChannel::Position);
                for (uint32_t i = 0; i < vertexCount; ++i)
                {
                    const Vector3f p((vertices[i].x - vx) / pixelsPerUnit, (vertices[i].y - vy) / pixelsPerUnit, 0.0f);
                    // Stepping by the stride leaves other channels of the same vertex alone.
                    memcpy(positions + size_t(i) * stride, &p, sizeof(p));
                }
            }
            // Reversed: every triangle's winding flips.
            uint16_t* out = reinterpret_cast<uint16_t*>(mesh->m_IndexBuffer.data());
            // For example 0 1 2, 0 2 3 is stored as 3 2 0, 2 1 0.
            for (uint32_t i = 0; i < indexCount; ++i)
                out[i] = indices[indexCount - 1 - i];
            SubMesh sub;
            sub.indexCount = indexCount;
            sub.vertexCount = vertexCount;
            mesh->m_SubMeshes.push_back(sub);
        }
    }

    if (tightRect != nullptr)
    {
        // Given in window texels, so the caller adds the rectangle's origin. With no shape or no
        // bounds, the whole window stands in.
        OutlineRect bounds;
        if (!shapes.empty() && generator.GetBounds(bounds))
            *tightRect = Rectf(bounds.x, bounds.y, bounds.width, bounds.height);
        else
            *tightRect = Rectf(0.0f, 0.0f, (float)w, (float)h);
    }
    return true;
}

// Builds the traced mesh in m_RD, and a rectangle mesh if that leaves no indices. A tightRect of
// -1 in every field tells the caller that nothing could be traced.
void Sprite::BuildTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf* tightRect, bool isPolygon,
                            float pixelsPerUnit, float detail)
{
    // Has to come before the trace writes into the mesh, so that other holders of shared mesh data
    // do not see the change.
    m_RD.MakeMeshDataUnique();
    const bool traced = GenerateOutlineAndMesh(m_RD.texture, rect, offset, 0, true, extrude, isPolygon, pixelsPerUnit, detail, nullptr,
                                               m_RD.meshData.Get(), tightRect, &m_RD.uvTransform);
    if (!traced && tightRect != nullptr)
        *tightRect = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
    // Covers a failed trace, a refused triangulation and a fully transparent window alike,
    // whenever the mesh holds no indices.
    if (m_RD.GetIndexCount() == 0)
    {
        m_RD.meshData->m_SubMeshes.clear();
        m_RD.BuildRectMesh(rect, offset, pixelsPerUnit);
    }
    m_RD.SetDirty();
}

// Sets every field from the arguments and rebuilds the mesh. The order matters: the mesh builders
// take m_Rect, m_Offset, m_PixelsToUnits and m_RD.texture, so those are set first, and the physics
// outline comes last because it reads all of them and, for polygons, the finished mesh.
void Sprite::SetupFromTexture(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, SpriteMeshType meshType,
                              const Vector4f& border, bool isPolygon, float pixelsPerUnit, float detail, bool generateFallbackPhysicsShape)
{
    // NaN or huge rectangles would reach integer casts and divisions: they become an empty rectangle.
    Rectf R = rect;
    if (!SpriteFinite(R.x) || !SpriteFinite(R.y) || !SpriteFinite(R.width) || !SpriteFinite(R.height) || std::fabs(R.x) > kSpriteLargestTexel
        || std::fabs(R.y) > kSpriteLargestTexel || std::fabs(R.width) > kSpriteLargestTexel || std::fabs(R.height) > kSpriteLargestTexel)
    {
        ErrorString("Sprite rectangle is not a finite rectangle of texels; an empty rectangle is used");
        R = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const bool readable = texture != nullptr && texture->GetIsReadable();
    // Rectangles under 32 texels on either side get the plain mesh even if tight was asked for, so
    // 31 x 64 is not traced. A polygon sprite takes the tight path whatever its size or
    // readability and relies on the fallback in BuildTightMesh.
    bool tight = meshType == kSpriteMeshTypeTight && R.width >= 32.0f && R.height >= 32.0f && readable;
    tight = tight || isPolygon;

    m_Rect = R;
    m_Pivot = pivot;
    // Comes to size * (pivot - 0.5), the distance from the centre to the pivot in texels: width 64
    // and pivot 0.25 give -16.
    m_Offset = Vector2f((R.x + R.width * pivot.x) - (R.x + R.width * 0.5f), (R.y + R.height * pivot.y) - (R.y + R.height * 0.5f));
    // Zero and negative values quietly keep the current setting; only NaN and positive infinity
    // report an error.
    if (SpriteUsablePixelsPerUnit(pixelsPerUnit))
        m_PixelsToUnits = pixelsPerUnit;
    else if (pixelsPerUnit != 0.0f && !(pixelsPerUnit < 0.0f))
        ErrorString("Sprite pixels per unit must be a finite positive number; the current value is kept");
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;

    if (tight)
    {
        Rectf tightRect(-1.0f, -1.0f, -1.0f, -1.0f);
        BuildTightMesh(m_Rect, m_Offset, extrude, &tightRect, isPolygon, m_PixelsToUnits, detail);
        // A negative width is the mark for an untraced sprite. Otherwise the bounds move from
        // window to texture texels: x = 3 in a rectangle at 10 becomes 13, and textureRectOffset
        // below gets the 3 back.
        if (tightRect.width >= 0.0f)
            m_RD.textureRect = Rectf(tightRect.x + R.x, tightRect.y + R.y, tightRect.width, tightRect.height);
        else
            m_RD.textureRect = m_Rect;
        m_RD.settingsRaw |= kSpriteSettingTightMesh;
    }
    else
    {
        m_RD.BuildRectMesh(m_Rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        // A tight request that fell back to the rectangle keeps its mesh-type bit.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~kSpriteSettingTightMesh) | (meshType & 1 ? kSpriteSettingTightMesh : 0u);
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - R.x, m_RD.textureRect.y - R.y);

    if (generateFallbackPhysicsShape)
    {
        // Cleared here because GeneratePhysicsOutline appends. An unreadable texture on a
        // non-polygon sprite therefore ends with an empty shape.
        m_PhysicsShape.clear();
        if (readable || isPolygon)
            GeneratePhysicsOutline(200, true, m_PhysicsShape, 0, 0.25f);
    }
}

// Appends outlines in units relative to the pivot. A polygon sprite yields one outline from its
// mesh boundary, ignoring the tolerance, hole, extrude and detail arguments; other sprites are
// traced from pixels.
void Sprite::GeneratePhysicsOutline(uint32_t alphaTolerance, bool holeDetection, OutlineList& outlines, int32_t extrude, float detail) const
{
    if (m_IsPolygon)
    {
        SharedMeshData* data = m_RD.AcquireMeshData();
        if (data == nullptr)
            return;
        const VertexData& vd = data->m_VertexData;
        dynamic_array<Vector2f>& outline = outlines.emplace_back();
        const uint8_t* positions = vd.GetChannelDataPtr(ShaderChannel::Position);
        // ExtractMeshOutline reads 16-bit indices, so another format leaves the new outline empty.
        // Mesh positions are already in units and need no scaling.
        if (positions != nullptr && data->m_IndexFormat == kIndexFormat16)
            ExtractMeshOutline(data->m_IndexBuffer.data(), static_cast<uint32_t>(data->m_IndexBuffer.size() / 2),
                               reinterpret_cast<const Vector3f*>(positions), vd.GetChannelStride(ShaderChannel::Position), vd.GetVertexCount(),
                               outline);
        // Pairs with AcquireMeshData; an early return added above has to release too.
        data->Release();
        return;
    }
    const uint32_t dilation = extrude < 0 ? m_Extrude : static_cast<uint32_t>(extrude);
    // Only outlines added by this call are scaled; those the caller already had keep their values.
    const size_t first = outlines.size();
    GenerateOutlineAndMesh(m_RD.texture, m_Rect, m_Offset, alphaTolerance, holeDetection, dilation, false, m_PixelsToUnits, detail,
                           &outlines, nullptr, nullptr, nullptr);
    const float scale = 1.0f / m_PixelsToUnits;
    for (size_t i = first; i < outlines.size(); ++i)
        for (Vector2f& p : outlines[i])
            p = Vector2f(p.x * scale, p.y * scale);
}

// Finds the mesh border as the edges that belong to exactly one triangle, then chains them end to
// end. For a quad of 0 1 2 and 0 2 3, edge 0-2 is counted twice and drops out, leaving 0-1, 1-2,
// 2-3, 3-0.
void Sprite::ExtractMeshOutline(const uint8_t* indexBuffer, uint32_t indexCount, const Vector3f* positions, uint32_t positionStride,
                                uint32_t vertexCount, dynamic_array<Vector2f>& outline)
{
    struct Edge { uint16_t a, b; };
    // The smaller index goes in the high half, so both directions of an edge share a key: (2, 0)
    // and (0, 2) both give 2.
    auto key = [](uint16_t a, uint16_t b) { return a < b ? (uint32_t(a) << 16) | b : (uint32_t(b) << 16) | a; };
    std::unordered_map<uint32_t, std::pair<int, Edge>> counts;
    dynamic_array<uint32_t> order(kMemTempAlloc);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBuffer);
    // One or two leftover indices at the end are ignored.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t tri[3] = { indices[t], indices[t + 1], indices[t + 2] };
        // Such an index would read past the vertex data, so the whole triangle is skipped.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const Edge edge = { tri[e], tri[(e + 1) % 3] };
            // emplace changes nothing if the key exists, so the stored edge keeps the direction of
            // the first triangle that used it. New entries start at 0 and are counted by the
            // increment below.
            auto inserted = counts.emplace(key(edge.a, edge.b), std::make_pair(0, edge));
            if (inserted.second)
                order.push_back(key(edge.a, edge.b));
            ++inserted.first->second.first;
        }
    }
    // Boundary edges in first-seen order (so the outline's start is stable).
    dynamic_array<Edge> edges(kMemTempAlloc);
    for (uint32_t k : order)
    {
        const auto& entry = counts[k];
        if (entry.first == 1)
            edges.push_back(entry.second);
    }
    // Swaps into place i an edge that starts where the previous one ends. If none does, as when
    // one loop closes and another begins, edge i stays and the next chain follows in the same
    // list. Matching is by direction, so it depends on consistent winding; the cost grows with the
    // square of the edge count.
    for (size_t i = 1; i < edges.size(); ++i)
    {
        for (size_t j = i; j < edges.size(); ++j)
            if (edges[j].a == edges[i - 1].b)
            {
                std::swap(edges[i], edges[j]);
                break;
            }
    }
    const uint8_t* base = reinterpret_cast<const uint8_t*>(positions);
    for (const Edge& e : edges)
    {
        // Only the start point is written, because the next edge supplies the end. The outline is
        // closed implicitly and z is dropped.
        Vector3f p;
        memcpy(&p, base + size_t(e.a) * positionStride, sizeof(p));
        outline.push_back(Vector2f(p.x, p.y));
    }
}

// Bounds in units around the pivot. Width 200 at 100 pixels per unit with pivot x 0.25 gives o.x =
// -0.5 and the range -0.5 to 1.5; flipX mirrors it to -1.5 to 0.5. With flipIndependent, f.x =
// 0.75 gives -1.5 to 1.5, which holds both cases and which flipping does not change.
AABB Sprite::GetBounds(bool flipX, bool flipY, bool flipIndependent) const
{
    const float p = m_PixelsToUnits;
    const float W = m_Rect.width / p, H = m_Rect.height / p;
    Vector2f o(m_Offset.x / p, m_Offset.y / p), f(0.5f, 0.5f);
    if (flipIndependent)
    {
        o = Vector2f(0.0f, 0.0f);
        f = Vector2f(std::fabs(m_Pivot.x - 0.5f) + 0.5f, std::fabs(m_Pivot.y - 0.5f) + 0.5f);
    }
    float left = -W * f.x - o.x, right = W * f.x - o.x, bottom = -H * f.y - o.y, top = H * f.y - o.y;
    if (flipX)
    {
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    return AABB(Vector3f((left + right) / 2, (bottom + top) / 2, 0.0f), Vector3f((right - left) / 2, (top - bottom) / 2, 0.1f));
}

// Left, bottom, right and top of the texture rectangle in UV space. Without a texture the full 0
// to 1 range is returned.
Vector4f Sprite::GetOuterUVs() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float s = m_RD.downscaleMultiplier;
    const Vector2f t = texture->GetNpotTexelSize();
    const Rectf& T = m_RD.textureRect;
    return Vector4f(s * t.x * T.x, s * t.y * T.y, s * t.x * (T.x + T.width), s * t.y * (T.y + T.height));
}

Vector4f Sprite::GetInnerUVs() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float s = m_RD.downscaleMultiplier;
    const Vector2f t = texture->GetNpotTexelSize();
    const Rectf& T = m_RD.textureRect;
    const Vector2f& O = m_RD.textureRectOffset;
    const Rectf& R = m_Rect;
    const Vector4f& B = m_Border;
    // Borders are measured from the sprite rectangle, but the texture rectangle may be trimmed, so
    // the trimmed margin is taken off first. With R.width 100, O.x 10, T.width 80 and borders of
    // 15, the left edge is T.x + 15 - 10 = T.x + 5 and the right is T.x + 80 - (15 - 10) = T.x +
    // 75.
    return Vector4f(s * t.x * (T.x + B.x - O.x), s * t.y * (T.y + B.y - O.y), s * t.x * (T.x + T.width - (B.z - (R.width - (O.x + T.width)))),
                    s * t.y * (T.y + T.height - (B.w - (R.height - (O.y + T.height)))));
}

// Margins trimmed from the sprite rectangle, as left, bottom, right, top. A width of 100 with
// offset 10 and texture width 80 leaves 10 on the left and 100 - 90 = 10 on the right.
Vector4f Sprite::GetPadding() const
{
    const Rectf& T = m_RD.textureRect;
    const Vector2f& O = m_RD.textureRectOffset;
    return Vector4f(O.x, O.y, m_Rect.width - (O.x + T.width), m_Rect.height - (O.y + T.height));
}

// Marks render data only; sprite users get no change callback from here.
void MarkAllSpritesDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Sprite>(), sprites);
    for (Object* o : sprites)
        static_cast<Sprite*>(o)->GetRenderData().SetDirty();
}

// Reads and writes through the same calls, so their order and names define the stored layout, and
// the Align calls are part of it.
template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);

    TransferAsRecord<SerializedRectf>(transfer, m_Rect, "m_Rect");
    TransferAsRecord<SerializedVector2f>(transfer, m_Offset, "m_Offset", 0x200000);
    TransferAsRecord<SerializedVector4f>(transfer, m_Border, "m_Border", 0x200000);
    TRANSFER(m_PixelsToUnits);
    TransferAsRecord<SerializedVector2f>(transfer, m_Pivot, "m_Pivot", 0x200000);
    TRANSFER(m_Extrude);
    TRANSFER(m_IsPolygon);
    transfer.Align();
    TRANSFER(m_RenderDataKey);
    TRANSFER(m_AtlasTags);
    transfer.Align();
    TRANSFER(m_SpriteAtlas);
    transfer.Align();
    TRANSFER(m_RD);
    transfer.Align();

    // The shape passes through a temporary of stored records: filled before a write, left empty
    // before a read.
    dynamic_array<dynamic_array<SerializedVector2f>> shape(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        shape.resize_initialized(m_PhysicsShape.size());
        for (size_t i = 0; i < m_PhysicsShape.size(); ++i)
            for (const Vector2f& p : m_PhysicsShape[i])
                shape[i].push_back(SerializedVector2f(p));
    }
    transfer.Transfer(shape, "m_PhysicsShape");
    // If the field was absent from the data, the current shape stays.
    if (SpriteFieldRead(transfer))
    {
        m_PhysicsShape.clear_dealloc();
        m_PhysicsShape.resize_initialized(shape.size());
        for (size_t i = 0; i < shape.size(); ++i)
            for (const SerializedVector2f& p : shape[i])
                m_PhysicsShape[i].push_back(p.Get());
    }
    transfer.Align();

    dynamic_array<SerializedSpriteBone> bones(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        for (const SpriteBone& b : m_Bones)
        {
            SerializedSpriteBone& r = bones.emplace_back();
            r.name = b.name;
            r.position = SerializedVector3f(b.position);
            r.rotation.x = b.rotation.x;
            r.rotation.y = b.rotation.y;
            r.rotation.z = b.rotation.z;
            r.rotation.w = b.rotation.w;
            r.length = b.length;
            r.parentId = b.parentId;
        }
    }
    transfer.Transfer(bones, "m_Bones");
    // As with the shape, bones are replaced only if the field was really read; clearing first
    // avoids adding to older ones.
    if (SpriteFieldRead(transfer))
    {
        m_Bones.clear();
        for (const SerializedSpriteBone& r : bones)
        {
            SpriteBone& b = m_Bones.emplace_back();
            b.name = r.name;
            b.position = r.position.Get();
            b.rotation = Quaternionf(r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w);
            b.length = r.length;
            b.parentId = r.parentId;
        }
    }
    transfer.Align();

    if (transfer.IsReading())
    {
        // This value is a divisor in the bounds, mesh and outline code, so a bad stored one is
        // replaced before anything uses it.
        if (!SpriteUsablePixelsPerUnit(m_PixelsToUnits))
        {
            ErrorStringFormat("Sprite '%s': stored pixels per unit is not a finite positive number; 100 is used", GetName());
            m_PixelsToUnits = 100.0f;
        }
        m_RD.ValidateLoadedMesh(GetName());
        // Compared for equality and not tested as a bit, so a read with further flags set does not
        // take this branch.
        if (transfer.GetFlags() == kTransferFlagCloneWrite)
            m_RD.SetDirty();
    }
}

ZOLVA_IMPLEMENT_CLASS(Sprite, 213, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Sprite)
INSTANTIATE_TEMPLATE_TRANSFER(Sprite)
