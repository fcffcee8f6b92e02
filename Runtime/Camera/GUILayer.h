#pragma once

// The legacy on-screen GUI: GUIElement components are kept in one registry (changes queued and
// applied at the next GUI layer render), drawn by a camera's GUILayer after the camera's render
// in depth order, and hit-tested against a screen point. Beside it, DrawGUITexture: one textured
// rectangle, optionally nine-sliced by pixel borders, in GUI coordinates snapped to whole pixels
// (the immediate-mode GUI and Graphics.DrawTexture draw through it).

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryPool.h"

#include <cmath>
#include <cstdint>
#include <set>

class Material;
class Texture;
struct ShaderRenderState;

// An on-screen GUI element; the concrete elements supply the drawing and the screen rectangle.
class GUIElement : public Behaviour
{
    ZOLVA_DECLARE_CLASS(GUIElement, Behaviour)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    // Queue this element's addition to / removal from the GUI element registry.
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderRenderState& state) {}
    virtual Rectf GetScreenRect(const Rectf& cameraRect) { return Rectf(0.0f, 0.0f, 0.0f, 0.0f); }

    // The point lies in the screen rectangle: left and bottom edges in, right and top edges out.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};

// The pool of the registry's tree nodes ("MemPoolAlloc", blocks of 48 bytes; null outside the
// GUI layer class's lifetime).
MemoryPool* GetGUIElementNodePool();

// The set's nodes come from one pool: elements are enabled and disabled often. Larger requests
// (and any while the pool is absent) use the heap.
template<class T>
struct GUIElementPoolAllocator
{
    typedef T value_type;
    GUIElementPoolAllocator() = default;
    template<class U>
    GUIElementPoolAllocator(const GUIElementPoolAllocator<U>&) {}
    T* allocate(size_t n)
    {
        MemoryPool* pool = GetGUIElementNodePool();
        if (pool != nullptr && n * sizeof(T) <= size_t(pool->GetBlockSize()))
            if (void* block = pool->Allocate(n * sizeof(T)))
                return static_cast<T*>(block);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        MemoryPool* pool = GetGUIElementNodePool();
        if (pool != nullptr && n * sizeof(T) <= size_t(pool->GetBlockSize()))
            pool->Deallocate(p);
        else
            ::operator delete(p);
    }
    template<class U>
    bool operator==(const GUIElementPoolAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const GUIElementPoolAllocator<U>&) const { return false; }
};

// Every enabled GUI element of the program, by instance id (ascending).
struct GUIElementRegistry
{
    enum { kRemove = 0, kAdd = 1 };
    struct Request
    {
        int32_t op;
        int32_t instanceID;
    };
    static_assert(sizeof(Request) == 8, "requests are 8-byte records");

    std::set<int32_t, std::less<int32_t>, GUIElementPoolAllocator<int32_t>> m_Elements;
    dynamic_array<Request> m_Pending;

    // Inserts or erases each queued id in order, then empties the queue.
    void ApplyRequests();
};

// The registry (made when the GUILayer class is initialised; null before and after).
GUIElementRegistry* GetGUIElementRegistryPtr();

// The component on a camera's game object that draws and hit-tests the GUI elements.
class GUILayer : public Behaviour
{
    ZOLVA_DECLARE_CLASS(GUILayer, Behaviour)
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    // Applies the queued changes, then draws the elements whose layer is in the mask, the
    // smallest local z first.
    void RenderGUILayer(uint32_t cullingMask, const Rectf& cameraRect, ShaderRenderState& state);
    // The element under the screen point with the greatest local z (layer 2 never), or null.
    GUIElement* HitTest(const Vector2f& screenPoint);
};

// The GUI texture state the immediate-mode GUI sets before drawing.
extern Matrix4x4f s_GUIMatrix;
extern Matrix4x4f s_InverseGUIMatrix;
extern Vector2f s_GUIScreenSize;
// Whether the GUI matrices keep x and y apart (no shear, rotation or projection, the inverse
// likewise): then snapping leaves out the terms that are zero and gives the same values.
extern bool s_GUISnapAxisAligned;
void SetGUITextureMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
void SetGUITextureScreenSize(float width, float height);

// GUI coordinates moved to the nearest whole pixel (a fraction of 0.52 or more rounds up);
// unchanged while the screen size is unset. pixel (optional) receives the pixel coordinates.
// Inline: every drawn GUI rectangle is snapped several times, so the call would cost as much as
// the arithmetic.
inline Vector2f SnapGUIPointToPixel(const Vector2f& point, Vector2f* pixel = nullptr)
{
    const float width = s_GUIScreenSize.x, height = s_GUIScreenSize.y;
    if (!(width > 0.0f) || !(height > 0.0f))
    {
        if (pixel != nullptr)
            *pixel = point;
        return point;
    }
    const Matrix4x4f& m = s_GUIMatrix;
    if (s_GUISnapAxisAligned && std::isfinite(point.x) && std::isfinite(point.y))
    {
        // The full transform below with its zero terms left out (each adds a signed zero).
        const float ax = std::floor(width * ((m.Get(0, 0) * point.x + m.Get(0, 3)) + 1.0f) * 0.5f + 0.48f);
        const float ay = std::floor(height * ((m.Get(1, 1) * point.y + m.Get(1, 3)) + 1.0f) * 0.5f + 0.48f);
        if (pixel != nullptr)
            *pixel = Vector2f(ax, ay);
        const Matrix4x4f& inverse = s_InverseGUIMatrix;
        return Vector2f(inverse.Get(0, 0) * (ax / width * 2.0f - 1.0f) + inverse.Get(0, 3),
                        inverse.Get(1, 1) * (ay / height * 2.0f - 1.0f) + inverse.Get(1, 3));
    }
    const float cx = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3);
    const float cy = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3);
    const float cz = m.Get(2, 0) * point.x + m.Get(2, 1) * point.y + m.Get(2, 3);
    const float px = std::floor(width * (cx + 1.0f) * 0.5f + 0.48f);
    const float py = std::floor(height * (cy + 1.0f) * 0.5f + 0.48f);
    if (pixel != nullptr)
        *pixel = Vector2f(px, py);
    const Vector3f back = s_InverseGUIMatrix.MultiplyPoint3(Vector3f(px / width * 2.0f - 1.0f, py / height * 2.0f - 1.0f, cz));
    return Vector2f(back.x, back.y);
}
inline Rectf SnapGUIRectToPixels(const Rectf& rect)
{
    const Vector2f a = SnapGUIPointToPixel(Vector2f(rect.x, rect.y));
    const Vector2f b = SnapGUIPointToPixel(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

// Draws one textured rectangle; borders (left, right, top, bottom, in pixels) all 0 draw 4
// vertices, else a nine-sliced grid of 16. material null: the GUI texture material; pass -1:
// every pass of the material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, const ColorRGBA& color, const float borderWidths[4], const float cornerRadiuses[4], Material* material,
                    int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA& color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    const ColorRGBA& color, Material* material, int pass);

// The two GUI materials (made on first use by DrawGUITexture; null before).
Material* GetGUITextureMaterial();
Material* GetGUIRoundedRectMaterial();

// Position (3 floats), colour (4 bytes), first texture coordinate (2 floats): the 24-byte vertex
// of GUI textures, flares and halos.
VertexChannelsInfo GetPositionColorUVChannels();

// One GUI texture vertex: position, colour (red in the lowest byte), first texture coordinate.
struct GUITextureVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI texture vertices are 24 bytes");

// The geometry of one DrawGUITexture call (snapped rectangle given), exposed for its callers'
// checks: 4 vertices and 6 indices without borders, 16 and 54 with any.
struct GUITextureGeometry
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int vertexCount;
    int indexCount;
};
void BuildGUITextureGeometry(float x0, float y0, float w, float h, float uLo, float uHi, float vLo, float vHi, float texelWidth,
                             float texelHeight, int left, int right, int top, int bottom, uint32_t color, GUITextureGeometry& out);
