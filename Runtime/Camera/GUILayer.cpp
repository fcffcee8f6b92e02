/*
 * Keeps the set of live GUI elements, draws and hit-tests them per camera, and draws GUI textures
 * as plain or nine-sliced quads. Elements only queue add and remove requests by instance id;
 * RenderGUILayer applies the queue, then draws in ascending local z. HitTest walks the same set
 * without applying the queue, so it sees the elements as of the last application. The shorter
 * DrawGUITexture overloads end in the full one, which snaps the rectangle, builds the geometry,
 * uploads it once and draws it for each chosen material pass. InitializeClass has to run before
 * elements register, because requests made without a registry are dropped.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

ZOLVA_IMPLEMENT_CLASS(GUILayer, 92, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(GUIElement, 133, kClassAbstract)

namespace
{
GUIElementRegistry* g_GUIElementRegistry = nullptr;
MemoryPool* g_GUIElementNodePool = nullptr;
// Held by id: a material destroyed elsewhere (an unload) is made again at the next draw.
PPtr<Material> g_GUITextureMaterial;
PPtr<Material> g_GUIRoundedRectMaterial;

// Tree nodes of an int set are 40 bytes here; blocks of 48 keep them 16-byte aligned.
constexpr int kGUIElementNodeBlockSize = 48;

// Reads the transform's own z, so a parent's depth does not count. An element without a game
// object or transform sorts at 0.
float GUILayerLocalZ(const GUIElement& element)
{
    GameObject* go = element.GetGameObject();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// An element on layer 5 gives 32. Without a game object the result is 0, which matches no mask, so
// such an element is neither drawn nor hit. The & 31 keeps the shift within the 32 bits.
uint32_t GUILayerElementLayerBit(const GUIElement& element)
{
    GameObject* go = element.GetGameObject();
    return go != nullptr ? 1u << (go->GetLayer() & 31) : 0u;
}

// Only appends, so the set does not change under a loop that is walking it. The id, not a pointer,
// is kept because the element may be gone by the time the queue is applied.
void GUILayerQueue(int op, InstanceID id)
{
    if (g_GUIElementRegistry == nullptr)
        return;
    g_GUIElementRegistry->m_Pending.push_back(GUIElementRegistry::Request{op, id});
}

struct GUITextureNames
{
    int mainTex, rect, borderWidths, cornerRadiuses, pixelScale, manualTex2SRGB;
};

// The ids are looked up on the first call and kept, so later draws skip the name lookups.
const GUITextureNames& GUITexturePropertyNames()
{
    static const GUITextureNames names = {PropertyNameToID("_MainTex"),        PropertyNameToID("_Rect"),
                                          PropertyNameToID("_BorderWidths"),   PropertyNameToID("_CornerRadiuses"),
                                          PropertyNameToID("_PixelScale"),     PropertyNameToID("_ManualTex2SRGB")};
    return names;
}

Material* GUILayerMakeMaterial(const char* shaderName)
{
    Shader* shader = GraphicsHelper::FindShaderOrErrorShader(shaderName, "DrawGUITexture");
    return shader != nullptr ? Material::CreateMaterial(shader, 61) : nullptr;
}

// Runs at every texture draw. A null Get() covers both a material not made yet and one destroyed
// since.
void GUILayerMakeMaterials()
{
    if (g_GUITextureMaterial.Get() == nullptr)
        g_GUITextureMaterial = GUILayerMakeMaterial("Hidden/Internal-GUITexture");
    if (g_GUIRoundedRectMaterial.Get() == nullptr)
        g_GUIRoundedRectMaterial = GUILayerMakeMaterial("Hidden/Internal-GUIRoundedRect");
}

// The upper bound is applied first, so lo wins when hi is below it.
float GUILayerClamp(float v, float lo, float hi)
{
    return std::max(lo, std::min(v, hi));
}

// Script native: the element under a screen point, or null.
ScriptingObjectPtr GUILayer_HitTest(ScriptingObjectPtr self, Vector2f& position)
{
    GUILayer& layer = *static_cast<GUILayer*>(ScriptingEngineSelf(self, *TypeOf<GUILayer>()));
    GUIElement* element = layer.HitTest(position);
    return element != nullptr ? ScriptingWrapperFor(element) : nullptr;
}

ScriptingBindingNative s_GUILayerHitTest("ZolvaEngine.GUILayer::HitTest_Injected", &GUILayer_HitTest);
}

MemoryPool* GetGUIElementNodePool() { return g_GUIElementNodePool; }

// ---- GUIElement ----

void GUIElement::AddToManager() { GUILayerQueue(GUIElementRegistry::kAdd, GetInstanceID()); }

void GUIElement::RemoveFromManager() { GUILayerQueue(GUIElementRegistry::kRemove, GetInstanceID()); }

// The low edges count as inside and the high edges do not: x = 10 with width 5 takes 10 up to just
// under 15. Two touching rectangles therefore never both claim a point on their common edge, and
// an empty one is never hit.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

// ---- registry ----

void GUIElementRegistry::ApplyRequests()
{
    // Order matters: an add followed by a remove of the same id leaves it out, the reverse leaves
    // it in. Adding an id twice or removing an absent one changes nothing.
    for (const Request& request : m_Pending)
    {
        if (request.op == kAdd)
            m_Elements.insert(request.instanceID);
        else
            m_Elements.erase(request.instanceID);
    }
    m_Pending.clear();
}

GUIElementRegistry* GetGUIElementRegistryPtr() { return g_GUIElementRegistry; }

// ---- GUILayer ----

void GUILayer::InitializeClass()
{
    // The pool comes first because it serves the nodes of the registry's set. The null checks make
    // a second call harmless.
    if (g_GUIElementNodePool == nullptr)
        g_GUIElementNodePool = ZOLVA_NEW(MemoryPool, kMemRenderer)(kMemRenderer, false, "MemPoolAlloc", kGUIElementNodeBlockSize, 0x8000);
    if (g_GUIElementRegistry == nullptr)
        g_GUIElementRegistry = ZOLVA_NEW(GUIElementRegistry, kMemRenderer)();
}

void GUILayer::CleanupClass()
{
    // Reverse order of creation: deleting the registry frees its set's nodes, which needs the pool
    // still alive.
    if (g_GUIElementRegistry != nullptr)
        ZOLVA_DELETE(g_GUIElementRegistry, kMemRenderer);
    // With the pointer null, later requests, draws and hit tests return early instead of touching
    // freed memory.
    g_GUIElementRegistry = nullptr;
    if (g_GUIElementNodePool != nullptr)
        ZOLVA_DELETE(g_GUIElementNodePool, kMemRenderer);
    g_GUIElementNodePool = nullptr;
}

void GUILayer::RenderGUILayer(uint32_t cullingMask, const Rectf& cameraRect, ShaderRenderState& state)
{
    GUIElementRegistry* registry = g_GUIElementRegistry;
    if (registry == nullptr)
        return;
    registry->ApplyRequests();
    if (registry->m_Elements.empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(registry->m_Elements.size());
    // Ids that no longer resolve to an object are passed over but stay in the set until a remove
    // request for them is applied.
    for (int32_t id : registry->m_Elements)
        if (GUIElement* element = PPtr<GUIElement>(id).Get())
            elements.push_back(element);
    // Equal depths keep the ascending id order.
    std::stable_sort(elements.begin(), elements.end(),
                     [](GUIElement* a, GUIElement* b) { return GUILayerLocalZ(*a) < GUILayerLocalZ(*b); });
    // Ascending z means that an element with a larger z is drawn later, over the earlier ones.
    for (GUIElement* element : elements)
        if ((GUILayerElementLayerBit(*element) & cullingMask) != 0)
            element->RenderGUIElement(cameraRect, state);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    GameObject* go = GetGameObject();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr || g_GUIElementRegistry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated "inside" test so that a NaN coordinate is rejected too. The value 1
    // already lies outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    ScreenManager* screen = GetScreenManagerPtr();
    // Viewport fractions become pixels of the whole screen: (0.5, 0.25) on an 800 by 600 screen
    // gives (400, 150).
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Vector2f point(width * viewport.x, height * viewport.y);
    const Rectf cameraRect = camera->GetPixelRect();
    // Layer 2 is never hit.
    const uint32_t mask = camera->GetCullingMask() & ~4u;
    GUIElement* best = nullptr;
    // Not read until best is set, so an element with a negative z can still win.
    float bestZ = 0.0f;
    for (int32_t id : g_GUIElementRegistry->m_Elements)
    {
        GUIElement* element = PPtr<GUIElement>(id).Get();
        if (element == nullptr || (GUILayerElementLayerBit(*element) & mask) == 0 || !element->HitTest(point, cameraRect))
            continue;
        const float z = GUILayerLocalZ(*element);
        // The strict comparison keeps the first element found at equal z, which is the one with
        // the lowest id.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

// ---- GUI texture state ----

Matrix4x4f s_GUIMatrix(Matrix4x4f::kIdentity);
Matrix4x4f s_InverseGUIMatrix(Matrix4x4f::kIdentity);
Vector2f s_GUIScreenSize(0.0f, 0.0f);
bool s_GUISnapAxisAligned = true;

// The two matrices must be passed as a pair, since the snap flag is worked out from both. Scaling
// plus translation keeps the flag true; a rotation by 90 degrees makes entries (0, 1) and (1, 0)
// non-zero and clears it. A NaN in a compared entry clears it as well.
void SetGUITextureMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUIMatrix = matrix;
    s_InverseGUIMatrix = inverse;
    // x and y each depend on themselves only, the depth a finite constant that the inverse's x
    // and y rows do not read.
    s_GUISnapAxisAligned = matrix.Get(0, 1) == 0.0f && matrix.Get(1, 0) == 0.0f && matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f &&
                           std::isfinite(matrix.Get(2, 3)) && inverse.Get(0, 1) == 0.0f && inverse.Get(1, 0) == 0.0f &&
                           inverse.Get(0, 2) == 0.0f && inverse.Get(1, 2) == 0.0f;
}

void SetGUITextureScreenSize(float width, float height)
{
    s_GUIScreenSize = Vector2f(width, height);
}

Material* GetGUITextureMaterial() { return g_GUITextureMaterial.Get(); }
Material* GetGUIRoundedRectMaterial() { return g_GUIRoundedRectMaterial.Get(); }

// The offsets must match GUITextureVertex: 12 bytes of position, 4 of colour, then the texture
// coordinate at 16. The braces zero the channels that are not set here.
VertexChannelsInfo GetPositionColorUVChannels()
{
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};  // position
    layout.channels[3] = {0, 12, 2, 4}; // colour, four bytes
    layout.channels[4] = {0, 16, 0, 2}; // first texture coordinate
    return layout;
}

// Writes either 4 vertices with 6 indices or 16 with 54, and the counts in out tell which. In both
// cases vLo goes with the largest y, so the image's low v edge lies at y0 + h.
void BuildGUITextureGeometry(float x0, float y0, float w, float h, float uLo, float uHi, float vLo, float vHi, float texelWidth,
                             float texelHeight, int left, int right, int top, int bottom, uint32_t color, GUITextureGeometry& out)
{
    const float x1 = x0 + w, y1 = y0 + h;
    // One non-zero border is enough for the 16-vertex grid; the sides without a border then get
    // slices of no width or height.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        out.vertices[0] = {x0, y1, 0.0f, color, uLo, vLo};
        out.vertices[1] = {x1, y1, 0.0f, color, uHi, vLo};
        out.vertices[2] = {x0, y0, 0.0f, color, uLo, vHi};
        out.vertices[3] = {x1, y0, 0.0f, color, uHi, vHi};
        // Both triangles share the edge 1-2 and wind the same way.
        static const uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(kQuad, kQuad + 6, out.indices);
        out.vertexCount = 4;
        out.indexCount = 6;
        return;
    }
    // Inner lines snapped like the outer ones, so the slices meet whole pixels.
    const float xs[4] = {x0, SnapGUIPointToPixel(Vector2f(x0 + float(left), 0.0f)).x, SnapGUIPointToPixel(Vector2f(x1 - float(right), 0.0f)).x, x1};
    // Runs from y1 down to y0 so that each row pairs with the ascending vs. With y0 = 0, h = 100,
    // top = 10 and bottom = 20 the lines before snapping are 100, 80, 10, 0.
    const float ys[4] = {y1, SnapGUIPointToPixel(Vector2f(0.0f, y1 - float(bottom))).y, SnapGUIPointToPixel(Vector2f(0.0f, y0 + float(top))).y, y0};
    const float us[4] = {uLo, uLo + float(left) * texelWidth, uHi - float(right) * texelWidth, uHi};
    const float vs[4] = {vLo, vLo + float(bottom) * texelHeight, vHi - float(top) * texelHeight, vHi};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
    // First vertex of each cell in the 4 by 4 grid. 3, 7 and 11 are missing because they end a
    // row, and the last row starts no cell. Cell 5, the centre, gives triangles 5, 9, 6 and 6, 9,
    // 10.
    static const int kCells[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    int n = 0;
    for (int c : kCells)
    {
        const uint16_t cells[6] = {uint16_t(c), uint16_t(c + 4), uint16_t(c + 1), uint16_t(c + 1), uint16_t(c + 4), uint16_t(c + 5)};
        std::copy(cells, cells + 6, out.indices + n);
        n += 6;
    }
    out.vertexCount = 16;
    out.indexCount = 54;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, const ColorRGBA& color, const float borderWidths[4], const float cornerRadiuses[4], Material* material,
                    int pass)
{
    GUILayerMakeMaterials();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const Rectf snapped = SnapGUIRectToPixels(screenRect);
    const float x0 = snapped.x, y0 = snapped.y, w = snapped.width, h = snapped.height;
    const Vector2f texel = texture->GetTexelSize();
    // Share of the texture's coordinate range that the image data fills: data 100 wide with a
    // texel width of 1/200 gives 0.5. A source rectangle with x = 0.25 and width = 0.5 then reads
    // u from 0.125 to 0.375.
    const float su = texel.x * float(texture->GetDataWidth()), sv = texel.y * float(texture->GetDataHeight());
    const float uLo = sourceRect.x * su, uHi = (sourceRect.x + sourceRect.width) * su;
    const float vLo = sourceRect.y * sv, vHi = (sourceRect.y + sourceRect.height) * sv;

    GUITextureGeometry geometry;
    BuildGUITextureGeometry(x0, y0, w, h, uLo, uHi, vLo, vHi, texel.x, texel.y, leftBorder, rightBorder, topBorder, bottomBorder,
                            color.GetUInt32(), geometry);

    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The order of the tests matters: the chunk's pointers are looked at only after the request
    // has succeeded.
    if (vbo == nullptr ||
        !vbo->GetChunkUInt16(sizeof(GUITextureVertex), uint32_t(geometry.vertexCount), uint32_t(geometry.indexCount), kPrimitiveTriangles, &chunk) ||
        chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    std::copy(geometry.vertices, geometry.vertices + geometry.vertexCount, static_cast<GUITextureVertex*>(chunk.vertices));
    std::copy(geometry.indices, geometry.indices + geometry.indexCount, static_cast<uint16_t*>(chunk.indices));
    // The writing ends here, before the material is looked at, so the later early returns leave no
    // chunk open. The same chunk is then drawn once per pass.
    vbo->ReleaseChunk(chunk, uint32_t(geometry.vertexCount), uint32_t(geometry.indexCount));

    // The properties below are set on whichever material is chosen and are not put back, so a
    // caller's material keeps them after the draw.
    Material* mat = material != nullptr ? material : g_GUITextureMaterial.Get();
    if (mat == nullptr)
        return;
    const GUITextureNames& names = GUITexturePropertyNames();
    // The setters build the properties and take a private copy of shared data first.
    mat->SetTexture(names.mainTex, texture);
    mat->SetFloat(names.manualTex2SRGB, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    // A negative size reaches the material as 0, while the vertices keep its sign.
    const float rect[4] = {x0, y0, std::max(w, 0.0f), std::max(h, 0.0f)};
    mat->SetVector(names.rect, rect);
    // Half the shorter side at most, so two corners cannot overlap: on a 100 by 40 rectangle a
    // radius of 30 becomes 20.
    const float maxRadius = std::max(0.0f, std::min(w, h) * 0.5f);
    float radii[4];
    for (int i = 0; i < 4; ++i)
        radii[i] = GUILayerClamp(cornerRadiuses[i], 0.0f, maxRadius);
    mat->SetVector(names.cornerRadiuses, radii);
    float borders[4];
    // Four zero widths mean a filled rectangle, so each border is made as wide as the full side.
    if (borderWidths[0] == 0.0f && borderWidths[1] == 0.0f && borderWidths[2] == 0.0f && borderWidths[3] == 0.0f)
    {
        borders[0] = w;
        borders[1] = h;
        borders[2] = w;
        borders[3] = h;
    }
    else
    {
        // Entries 0 and 2 are measured along the width, 1 and 3 along the height. With w = 100 and
        // a radius of 20 a width is held to 80.
        borders[0] = GUILayerClamp(borderWidths[0], 0.0f, std::max(0.0f, w - radii[0]));
        borders[1] = GUILayerClamp(borderWidths[1], 0.0f, std::max(0.0f, h - radii[1]));
        borders[2] = GUILayerClamp(borderWidths[2], 0.0f, std::max(0.0f, w - radii[2]));
        borders[3] = GUILayerClamp(borderWidths[3], 0.0f, std::max(0.0f, h - radii[3]));
    }
    mat->SetVector(names.borderWidths, borders);

    const int passCount = mat->GetPassCount();
    // Only a pass that is too large is an error; a negative one asks for all passes.
    if (pass >= passCount)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, mat->GetInstanceID(), "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d",
                        pass, mat->GetName(), passCount);
        return;
    }
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    if (state == nullptr)
        return;
    VertexDeclaration* declaration = device.GetVertexDeclaration(GetPositionColorUVChannels());
    // With three passes, pass = -1 draws 0 to 2 and pass = 1 draws that one alone. A material
    // without passes and a negative pass gives the range 0 to -1, and nothing is drawn.
    const int first = pass >= 0 ? pass : 0;
    const int last = pass >= 0 ? pass : passCount - 1;
    // A pass that SetPass answers with -1 is skipped, and the ones after it are still tried.
    for (int p = first; p <= last; ++p)
        if (mat->SetPass(p, *state, 0) != -1)
            vbo->DrawChunk(chunk, declaration, nullptr, 0);
}

// Zero borders select the single quad.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA& color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, 0, 0, 0, 0, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    const ColorRGBA& color, Material* material, int pass)
{
    // Serves as both border widths and corner radii, which gives a filled rectangle with square
    // corners.
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder, color, kZero, kZero,
                   material, pass);
}
