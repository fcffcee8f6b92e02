/*
 * Nested clip rectangles and a GUI matrix turn the screen mouse into local coordinates and decide
 * what a repaint shows. Begin saves the raw mouse, and Push, Pop and SetMatrix each change the
 * state and finish in Apply, which recomputes the results from that saved mouse rather than from
 * the event it has already rewritten. On a repaint event Apply also calls SetupRepaintDevice,
 * which sets the screen size and matrices before the clip rectangle, because snapping reads them.
 * EndWithoutCheck puts the raw mouse back into the event. The snapped rectangle and its memo are
 * shared by all ClipStackState objects.
 */
#include "Modules/IMGUI/GUIClip.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Every clip area is computed against this parent rectangle, far larger than any display.
constexpr Rectf kGUIClipParentRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
// The scroll of 10000 cancels the rectangle's origin of -10000, so with no clip pushed GUI point 0
// still lands on target pixel 0.
const ClipStackEntry kGUIClipDefaultEntry = {kGUIClipParentRect, kGUIClipParentRect, Vector2f(10000.0f, 10000.0f),
                                             Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};

// Bounding box of a rectangle's corners mapped through a matrix.
Rectf GUIClipBoundsThrough(const Matrix4x4f& matrix, const Rectf& rect)
{
    // All four corners are needed: under a rotation or perspective any of them can be the
    // outermost.
    const Vector2f corners[4] = {GUIClipProjectPoint(matrix, Vector2f(rect.x, rect.y)),
                                 GUIClipProjectPoint(matrix, Vector2f(rect.x + rect.width, rect.y)),
                                 GUIClipProjectPoint(matrix, Vector2f(rect.x, rect.y + rect.height)),
                                 GUIClipProjectPoint(matrix, Vector2f(rect.x + rect.width, rect.y + rect.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

// Left and top edges count as inside, right and bottom as outside, so a point on the border of two
// adjoining rectangles belongs to one of them, and an empty rectangle contains nothing.
bool GUIClipContains(const Rectf& rect, Vector2f p)
{
    return p.x >= rect.x && p.x < rect.x + rect.width && p.y >= rect.y && p.y < rect.y + rect.height;
}

// Rectangles that do not meet give a size of 0, not a negative one: spans 0..10 and 20..30 yield
// left 20 and width 0.
Rectf GUIClipIntersect(const Rectf& a, const Rectf& b)
{
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}

Rectf s_GUIClipTextureRect(0.0f, 0.0f, 0.0f, 0.0f);
// The device's built-in GUI clip-texture matrix ("zolva_GUIClipTextureMatrix").
constexpr int kGUIClipTextureMatrixSlot = 14;

// Measures how far the matrix stretches one axis. A pure rotation gives 1, and translation has no
// part in it because it sits in column 3.
float GUIClipColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}
}

Vector2f GUIClipProjectPoint(const Matrix4x4f& m, Vector2f p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    // The point's z is taken as 0, so column 2 is not read. For an affine matrix w is 1 and the
    // division below changes nothing.
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

Matrix4x4f GUIClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f c(Matrix4x4f::kIdentity);
    const float inf = std::numeric_limits<float>::infinity();
    c.Get(0, 0) = rect.width > 0.0f ? 0.875f / rect.width : inf;
    c.Get(1, 1) = rect.height > 0.0f ? 0.875f / rect.height : inf;
    // Uses the scale stored just above, so the order matters. For x 100 and width 200 the scale is
    // 0.004375 and the offset -0.375: x 100 maps to 0.0625 and x 300 to 0.9375.
    c.Get(0, 3) = 0.0625f - rect.x * c.Get(0, 0);
    c.Get(1, 3) = 0.0625f - rect.y * c.Get(1, 1);
    c.Get(2, 2) = 0.0f;
    c.Get(2, 3) = 1.0f;
    return c;
}

namespace
{
    // The last rectangle snapped, with everything the snap reads: a style sets the same clip area
    // for its background and again for its content, so most calls snap what the one before did.
    struct GUIClipSnapMemo
    {
        Rectf in;
        Rectf out;
        Matrix4x4f matrix;
        Matrix4x4f inverse;
        Vector2f screen;
        // False until the first snap, so the initial contents cannot pass for a result. Later
        // changes are caught by comparing the inputs, not by clearing this flag.
        bool valid = false;
    };
    GUIClipSnapMemo s_GUIClipSnapMemo;

    Rectf GUIClipSnapRect(const Rectf& rect)
    {
        GUIClipSnapMemo& memo = s_GUIClipSnapMemo;
        // Compares raw bytes, the small members before the matrices, so a changed rectangle is
        // noticed without reading 128 bytes of matrix.
        if (memo.valid && std::memcmp(&memo.in, &rect, sizeof(Rectf)) == 0 && std::memcmp(&memo.screen, &s_GUIScreenSize, sizeof(Vector2f)) == 0
            && std::memcmp(&memo.matrix, &s_GUIMatrix, sizeof(Matrix4x4f)) == 0 && std::memcmp(&memo.inverse, &s_InverseGUIMatrix, sizeof(Matrix4x4f)) == 0)
            return memo.out;
        memo.in = rect;
        memo.out = SnapGUIRectToPixels(rect);
        memo.matrix = s_GUIMatrix;
        memo.inverse = s_InverseGUIMatrix;
        memo.screen = s_GUIScreenSize;
        memo.valid = true;
        return memo.out;
    }
}

void SetGUIClipTextureRect(const Rectf& rect)
{
    // Stored before the device check, so GetGUIClipTextureRect gives the current rectangle even
    // when there is no device.
    s_GUIClipTextureRect = GUIClipSnapRect(rect);
    if (!IsGfxDevice())
        return;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.matrices[kGUIClipTextureMatrixSlot] = GUIClipTextureMatrix(s_GUIClipTextureRect);
    values.dirty = true;
}

const Rectf& GetGUIClipTextureRect() { return s_GUIClipTextureRect; }

Matrix4x4f GUIClipRepaintProjection(const ClipStackEntry& entry, const Matrix4x4f& matrix, float pixelsPerPoint, float targetWidth,
                                    float targetHeight)
{
    const Rectf& r = entry.cutRect;
    // This factor cancels out against the ortho width below. At 1 pixel per point, with an
    // identity matrix, point p lands on pixel p + cutRect + clipScroll - renderShift: cutRect.x
    // 100 and clipScroll.x -20 put point 50 at pixel 130, which UnclipPoint turns back into 50.
    const Vector3f s(std::max(r.width, 0.0f) / targetWidth, std::max(r.height, 0.0f) / targetHeight, 1.0f);
    const Vector2f shifted = GUIClipProjectPoint(matrix, Vector2f(r.x - entry.renderShift.x, r.y - entry.renderShift.y));
    const Vector2f scrolled = GUIClipProjectPoint(matrix, Vector2f(-entry.clipScroll.x, -entry.clipScroll.y));
    Matrix4x4f m1;
    m1.SetTranslate(Vector3f(s.x * shifted.x, s.y * shifted.y, 0.0f));
    m1.Scale(s);
    Matrix4x4f m2;
    // The GUI matrix is applied to a point first, then the clip's scale and translation.
    MultiplyMatrices4x4(m1, matrix, m2);
    const float ox = s.x * scrolled.x, oy = s.y * scrolled.y;
    Matrix4x4f ortho;
    // The larger y is passed as the bottom, which makes y grow downwards. With 2 pixels per point
    // the window is half as wide, so an 800 pixel target spans 400 points.
    ortho.SetOrtho(ox, ox + r.width / pixelsPerPoint, oy + r.height / pixelsPerPoint, oy, -1.0f, 100.0f);
    Matrix4x4f projection;
    MultiplyMatrices4x4(ortho, m2, projection);
    return projection;
}

void ClipStackState::SetupRepaintDevice()
{
    float width = 0.0f, height = 0.0f;
    // An active render texture takes precedence over the screen.
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        width = float(target->GetDataWidth());
        height = float(target->GetDataHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    // With no target size nothing is published, and the previous matrices and clip rectangle stay
    // in force.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    SetGUITextureScreenSize(width, height);
    const Matrix4x4f projection = GUIClipRepaintProjection(GetTopmost(), m_Matrix, m_PixelsPerPoint, width, height);
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(projection, inverse))
        inverse = Matrix4x4f(Matrix4x4f::kIdentity);
    SetGUITextureMatrices(projection, inverse);
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(RectInt{0, 0, int(width), int(height)});
        device.SetProjectionMatrix(projection);
        // The view stays identity because the GUI matrix is already part of the projection.
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }
    SetGUIClipTextureRect(m_ClipArea);
}

ClipStackState::ClipStackState()
    : m_Matrix(Matrix4x4f::kIdentity), m_InverseMatrix(Matrix4x4f::kIdentity), m_ScreenMouse(0.0f, 0.0f),
      m_ScreenLastMouse(0.0f, 0.0f), m_ClipArea(kGUIClipParentRect)
{
}

// The reference points into the stack's vector when a clip is pushed, so do not hold it across a
// Push, Pop or End.
const ClipStackEntry& ClipStackState::GetTopmost() const
{
    return m_ClipStack.empty() ? kGUIClipDefaultEntry : m_ClipStack.back();
}

void ClipStackState::Begin(InputEvent& event)
{
    m_ScreenMouse = Vector2f(event.mousePosition[0], event.mousePosition[1]);
    // The previous position is rebuilt from the delta: mouse 130 with delta 5 gives 125. Apply can
    // then map both points and derive a local delta.
    m_ScreenLastMouse = Vector2f(event.mousePosition[0] - event.delta[0], event.mousePosition[1] - event.delta[1]);
    m_Matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    m_InverseMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    m_ClipStack.clear();
    Apply(event);
}

void ClipStackState::End(InputEvent& event)
{
    // Used and ignored events may end with clips still pushed without an error.
    if (event.type != kGUIIgnore && event.type != kGUIUsed && !m_ClipStack.empty())
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    EndWithoutCheck(event);
}

void ClipStackState::EndWithoutCheck(InputEvent& event)
{
    // The room stays for the next pass (a repaint must not allocate), unless a deep push left
    // far more than passes need.
    if (m_ClipStack.capacity() > kRetainedClipCapacity)
        std::vector<ClipStackEntry>().swap(m_ClipStack);
    else
        m_ClipStack.clear();
    m_MatrixScale = 1.0f;
    // The event leaves the pass in screen coordinates, as it came into Begin.
    event.mousePosition[0] = m_ScreenMouse.x;
    event.mousePosition[1] = m_ScreenMouse.y;
    event.delta[0] = m_ScreenMouse.x - m_ScreenLastMouse.x;
    event.delta[1] = m_ScreenMouse.y - m_ScreenLastMouse.y;
}

void ClipStackState::Pop(InputEvent& event)
{
    if (m_ClipStack.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_ClipStack.pop_back();
    Apply(event);
}

void ClipStackState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so a matrix that is refused leaves the current matrix and its
    // inverse as a matching pair.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Apply(event);
}

void ClipStackState::Push(InputEvent& event, const Rectf& rect, Vector2f scroll, Vector2f renderOffset, bool resetOffset)
{
    if (m_ClipStack.size() >= kMaxClipDepth)
    {
        ErrorString("GUIClip push refused: more than 4096 clips are pushed");
        return;
    }
    // A rectangle that is not finite is replaced, not refused, so the caller's matching Pop still
    // finds its own entry.
    Rectf pushed = rect;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
    {
        ErrorString("GUIClip push of a rectangle that is not finite: an empty clip is pushed");
        pushed = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    float left = pushed.x, top = pushed.y, right = left + pushed.width, bottom = top + pushed.height;
    Vector2f inheritedScroll(0.0f, 0.0f), inheritedShift(0.0f, 0.0f);
    if (!m_ClipStack.empty())
    {
        const ClipStackEntry& parent = m_ClipStack.back();
        const Rectf& p = parent.cutRect;
        // The pushed rectangle is relative to the parent's scrolled origin; this moves it into the
        // space of the parent's cutRect.
        left += p.x + parent.clipScroll.x;
        if (left < p.x)
        {
            // What is cut off the left goes into the scroll, so the content stays in place. With a
            // parent at 100 and no scroll, pushing x -30 and width 80 gives left 70; it becomes
            // left 100, scroll -30 and width 50, and local 0 is still at 70.
            scroll.x -= p.x - left;
            left = p.x;
        }
        top += p.y + parent.clipScroll.y;
        if (top < p.y)
        {
            scroll.y -= p.y - top;
            top = p.y;
        }
        bottom = std::min(bottom + p.y + parent.clipScroll.y, p.y + p.height);
        right = std::min(right + p.x + parent.clipScroll.x, p.x + p.width);
        // A child wholly outside its parent gets zero size: left 250 against a parent ending at
        // 200 would otherwise have width -50.
        right = std::max(right, left);
        bottom = std::max(bottom, top);
        inheritedScroll = parent.totalScroll;
        inheritedShift = parent.renderShift;
    }
    const float width = right - left, height = bottom - top;
    ClipStackEntry entry;
    entry.pushedRect = pushed;
    if (!resetOffset)
    {
        entry.cutRect = Rectf(left, top, width, height);
        entry.clipScroll = scroll;
        entry.totalScroll = Vector2f(inheritedScroll.x + scroll.x, inheritedScroll.y + scroll.y);
        entry.renderShift = Vector2f(inheritedShift.x + renderOffset.x, inheritedShift.y + renderOffset.y);
    }
    else
    {
        // The reset branch ignores the scroll argument and takes its scroll from the matrix
        // translation, divided by the scale.
        const float sx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f), sy = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        const Vector2f newScroll(m_Matrix.Get(0, 3) * sx, m_Matrix.Get(1, 3) * sy);
        // Shrinks around the centre: at scale 2, left 0 and width 100 become about x 25 and width
        // 50.
        const float x = left + width * (1.0f - sx) * 0.5f, y = top + height * (1.0f - sy) * 0.5f;
        entry.cutRect = Rectf(x, y, width * sx, height * sy);
        entry.clipScroll = newScroll;
        entry.totalScroll = Vector2f(inheritedScroll.x + newScroll.x, inheritedScroll.y + newScroll.y);
        // Adding the scroll and position here makes them cancel in GUIClipRepaintProjection,
        // leaving only renderOffset. The parent's shift is deliberately not added.
        entry.renderShift = Vector2f(renderOffset.x + newScroll.x + x, renderOffset.y + newScroll.y + y);
    }
    m_ClipStack.push_back(entry);
    Apply(event);
}

Vector2f ClipStackState::UnclipPoint(Vector2f point) const
{
    // The matrix is undone before the clip offset, since cutRect and clipScroll are in the space
    // before the matrix.
    Vector2f p = GUIClipProjectPoint(m_InverseMatrix, point);
    if (!m_ClipStack.empty())
    {
        const ClipStackEntry& e = m_ClipStack.back();
        p.x -= e.cutRect.x + e.clipScroll.x;
        p.y -= e.cutRect.y + e.clipScroll.y;
    }
    return p;
}

void ClipStackState::Apply(InputEvent& event)
{
    m_MatrixScale = (GUIClipColumnLength(m_Matrix, 0) + GUIClipColumnLength(m_Matrix, 1)) * 0.5f;
    // Brings the parent rectangle back through the matrix, so it can be compared with cutRect.
    const Rectf bounds = GUIClipBoundsThrough(m_InverseMatrix, kGUIClipParentRect);
    const Vector2f projectedMouse = GUIClipProjectPoint(m_InverseMatrix, m_ScreenMouse);
    if (!m_ClipStack.empty())
    {
        const ClipStackEntry& e = m_ClipStack.back();
        const Rectf& r = e.cutRect;
        if (r.width > 0.00001f && bounds.height > 0.00001f && bounds.width > 0.00001f && r.height > 0.00001f)
        {
            // The clip area is in the clip's local coordinates. For cutRect.x 100, width 50 and
            // scroll -30 it runs from 30 to 80: the first 30 points were cut off by the parent.
            const float left = std::max(-e.clipScroll.x, bounds.x - (r.x + e.clipScroll.x));
            const float top = std::max(-e.clipScroll.y, bounds.y - (r.y + e.clipScroll.y));
            const float right = std::min(bounds.x - (r.x + e.clipScroll.x) + bounds.width, -e.clipScroll.x + r.width);
            const float bottom = std::min(bounds.y - (r.y + e.clipScroll.y) + bounds.height, -e.clipScroll.y + r.height);
            m_ClipArea = Rectf(left, top, right - left, bottom - top);
        }
        else
        {
            m_ClipArea = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // Tested against cutRect, not m_ClipArea, because projectedMouse has not had the clip
        // offset removed.
        m_MouseInsideClip = GUIClipContains(r, projectedMouse) ? 1 : 0;
    }
    else
    {
        m_ClipArea = bounds;
        m_MouseInsideClip = GUIClipContains(GUIClipIntersect(m_ClipArea, kGUIClipParentRect), projectedMouse) ? 1 : 0;
    }
    // Must follow the computation of m_ClipArea, which the device setup hands on.
    if (event.type == kGUIRepaint)
        SetupRepaintDevice();
    const Vector2f local = UnclipPoint(m_ScreenMouse);
    event.mousePosition[0] = local.x;
    event.mousePosition[1] = local.y;
    // A wheel event's delta holds the scroll amount, not mouse movement, so it is left alone.
    if (event.type != kGUIScrollWheel)
    {
        // Mapping both points scales the delta with the matrix: 10 screen units at scale 2 become
        // 5 local ones, and the clip offset drops out.
        const Vector2f localLast = UnclipPoint(m_ScreenLastMouse);
        event.delta[0] = local.x - localLast.x;
        event.delta[1] = local.y - localLast.y;
    }
}
