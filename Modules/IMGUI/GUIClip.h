#pragma once

// The GUI clip stack and GUI matrix of one display: groups, scroll views and windows push clip
// rectangles; each push, pop and matrix change recomputes the local mouse position written into
// the event, the visible clip area and whether the mouse lies inside it. GUI points, origin top
// left, y down.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

struct InputEvent;

struct ClipStackEntry
{
    Rectf cutRect;
    Rectf pushedRect;
    Vector2f clipScroll;
    Vector2f totalScroll;
    Vector2f renderShift;
};

class ClipStackState
{
public:
    ClipStackState();

    void Begin(InputEvent& event);
    void End(InputEvent& event);
    // End of a pass cut short by an exception: the stack is emptied without the balance check.
    void EndWithoutCheck(InputEvent& event);
    void Push(InputEvent& event, const Rectf& rect, Vector2f scrollOffset, Vector2f renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    void Apply(InputEvent& event);
    Vector2f UnclipPoint(Vector2f point) const;
    float GetMatrixScale() const { return m_MatrixScale; }
    // Points per device pixel of the display the pass draws on (the repaint's projection).
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint > 0.0f ? pixelsPerPoint : 1.0f; }

    const Rectf& GetClipArea() const { return m_ClipArea; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    bool IsMouseInsideClip() const { return m_MouseInsideClip != 0; }
    size_t GetDepth() const { return m_ClipStack.size(); }
    const ClipStackEntry& GetTopmost() const;

    // Pushes beyond this many are refused with an error: a script pushing in a loop must not grow
    // the stack without bound.
    static constexpr size_t kMaxClipDepth = 4096;
    // Room the stack keeps between passes.
    static constexpr size_t kRetainedClipCapacity = 64;

private:
    std::vector<ClipStackEntry> m_ClipStack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_ScreenMouse;
    Vector2f m_ScreenLastMouse;
    Rectf m_ClipArea;
    float m_MatrixScale = 1.0f;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_MouseInsideClip = 0;

    void SetupRepaintDevice();
};

// The projection of (x, y, 0, 1) through a matrix, divided by w; (0, 0) when |w| <= 1e-7.
Vector2f GUIClipProjectPoint(const Matrix4x4f& matrix, Vector2f point);
// The clip-texture matrix for a clip rectangle: its interior maps to 0.0625 .. 0.9375.
Matrix4x4f GUIClipTextureMatrix(const Rectf& rect);
// Snaps the rectangle to device pixels through the published GUI projection, remembers it as the
// current GUI clip rectangle and hands its clip-texture matrix to the device.
void SetGUIClipTextureRect(const Rectf& rect);
const Rectf& GetGUIClipTextureRect();
// The repaint projection of a clip entry: GUI points of the entry to the target of W x H pixels.
Matrix4x4f GUIClipRepaintProjection(const ClipStackEntry& entry, const Matrix4x4f& matrix, float pixelsPerPoint, float targetWidth,
                                    float targetHeight);
