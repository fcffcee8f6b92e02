// The GUI clip stack: local mouse positions under scrolled and nested clips, a child cut at its
// parent's edge, zero-size clips, a scaling GUI matrix, scroll-wheel deltas, the balance check and
// its failure texts, the clip-texture matrix and a bounded stack.

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The movement defaults to zero, since only the scroll and drag cases need it.
InputEvent ClipTestEvent(int32_t type, float x, float y, float dx = 0.0f, float dy = 0.0f)
{
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.delta[0] = dx;
    event.delta[1] = dy;
    return event;
}

// Passed for either vector argument of Push when a case shifts nothing by it; the first of the two
// is the scroll.
const Vector2f kClipNoOffset(0.0f, 0.0f);
}

// Push and Pop rewrite the event in place: its mouse position is local to the topmost clip while
// that clip is pushed, and absolute again after the pop.
TEST(GUIClip, ScrolledClipReadsLocalMouseAndPopRestoresIt)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 15.0f, 30.0f);
    clip.Begin(event);
    // Begin alone changes nothing here, as no clip is pushed and no scaling matrix is set.
    EXPECT_FLOAT_EQ(15.0f, event.mousePosition[0]);
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition[1]);
    clip.Push(event, Rectf(10.0f, 20.0f, 100.0f, 100.0f), Vector2f(0.0f, -5.0f), kClipNoOffset, false);
    // 15 - 10 - 0 = 5; 30 - 20 - (-5) = 15.
    EXPECT_FLOAT_EQ(5.0f, event.mousePosition[0]);
    EXPECT_FLOAT_EQ(15.0f, event.mousePosition[1]);
    EXPECT_TRUE(clip.IsMouseInsideClip());
    clip.Pop(event);
    EXPECT_FLOAT_EQ(15.0f, event.mousePosition[0]);
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition[1]);
    LogCapture log;
    // Set up just before End, so closing a balanced stack has to stay silent.
    log.ForbidAll();
    clip.End(event);
}

TEST(GUIClip, ChildLeftOfParentIsCutAndItsScrollReducedSoContentDoesNotShift)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseMove, 60.0f, 60.0f);
    clip.Begin(event);
    clip.Push(event, Rectf(50.0f, 50.0f, 100.0f, 100.0f), kClipNoOffset, kClipNoOffset, false);
    clip.Push(event, Rectf(-20.0f, 0.0f, 60.0f, 30.0f), kClipNoOffset, kClipNoOffset, false);
    const ClipStackEntry& child = clip.GetTopmost();
    // The child starts at 50 - 20 = 30 and is 60 wide, so it spans 30 to 90. The parent starts at
    // 50, which leaves 50 to 90, a width of 40. The 20 cut off on the left are kept as a scroll of
    // -20. Vertically the child spans 50 to 80 and loses nothing, so its y scroll stays 0.
    EXPECT_EQ(Rectf(50.0f, 50.0f, 40.0f, 30.0f), child.cutRect);
    EXPECT_FLOAT_EQ(-20.0f, child.clipScroll.x);
    EXPECT_FLOAT_EQ(0.0f, child.clipScroll.y);
    // The mouse at absolute 60 lies 30 into the child's own (unshifted) coordinates: 60 - 50 + 20.
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition[0]);
    // No vertical cut, so only the parent's origin is taken off: 60 - 50 = 10.
    EXPECT_FLOAT_EQ(10.0f, event.mousePosition[1]);
    // The visible area starts 20 into the child's content.
    EXPECT_EQ(Rectf(20.0f, 0.0f, 40.0f, 30.0f), clip.GetClipArea());
    clip.Pop(event);
    clip.Pop(event);
    clip.End(event);
}

// The mouse sits exactly on the clip's left edge, which counts as inside for a clip that has a
// width. With a width of 0 the right edge is also at 10 and excludes it.
TEST(GUIClip, ZeroWidthClipHasNoAreaAndNoMouseInside)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 10.0f, 10.0f);
    clip.Begin(event);
    clip.Push(event, Rectf(10.0f, 10.0f, 0.0f, 50.0f), kClipNoOffset, kClipNoOffset, false);
    // The whole area collapses to zeros, although the height passed in was 50.
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), clip.GetClipArea());
    EXPECT_FALSE(clip.IsMouseInsideClip());
    clip.Pop(event);
    clip.End(event);
}

// The ranges are half open, so two clips that share an edge do not both claim a mouse on it.
TEST(GUIClip, MouseInsideTakesLeftAndTopEdgesButNotRightAndBottom)
{
    struct Case { float x, y; bool inside; };
    // The clip spans x from 10 to 30 and y from 20 to 60. The rows are its top left corner, a
    // point just left of it, a point just within the far corner, one on the right edge and one on
    // the bottom edge.
    const Case cases[] = {{10.0f, 20.0f, true}, {9.999f, 20.0f, false}, {29.999f, 59.999f, true},
                          {30.0f, 30.0f, false}, {15.0f, 60.0f, false}};
    for (const Case& c : cases)
    {
        // A new stack for each row keeps one case from affecting the next.
        ClipStackState clip;
        InputEvent event = ClipTestEvent(kGUIMouseDown, c.x, c.y);
        clip.Begin(event);
        clip.Push(event, Rectf(10.0f, 20.0f, 20.0f, 40.0f), kClipNoOffset, kClipNoOffset, false);
        EXPECT_EQ(c.inside, clip.IsMouseInsideClip()) << c.x << ", " << c.y;
        clip.Pop(event);
        clip.End(event);
    }
}

// The GUI matrix takes local points to the screen, so the mouse goes through its inverse: 100 / 2
// = 50 on each axis.
TEST(GUIClip, ScalingMatrixHalvesTheMouseAndGivesMatrixScaleTwo)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 100.0f, 100.0f);
    clip.Begin(event);
    Matrix4x4f scale;
    // The z scale stays 1 because a scale of 0 on any axis would leave the matrix without an
    // inverse.
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    clip.SetMatrix(event, scale);
    EXPECT_FLOAT_EQ(2.0f, clip.GetMatrixScale());
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition[0]);
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition[1]);
    clip.End(event);
    // End drops the matrix as well as restoring the event, so the scale does not leak into the
    // next use of the stack.
    EXPECT_FLOAT_EQ(1.0f, clip.GetMatrixScale());
    EXPECT_FLOAT_EQ(100.0f, event.mousePosition[0]);
}

TEST(GUIClip, SingularMatrixIsRefusedAndThePreviousKept)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 100.0f, 100.0f);
    clip.Begin(event);
    Matrix4x4f flat;
    // x and y could still be inverted, but the determinant is 2 * 2 * 0 = 0, so the matrix as a
    // whole has no inverse.
    flat.SetScale(Vector3f(2.0f, 2.0f, 0.0f));
    LogCapture log;
    clip.SetMatrix(event, flat);
    log.Expect(kLogTypeError, "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
    EXPECT_TRUE(log.Verify());
    // Nothing of the refused matrix may take effect: neither its scale nor a recomputed mouse
    // position.
    EXPECT_FLOAT_EQ(1.0f, clip.GetMatrixScale());
    EXPECT_FLOAT_EQ(100.0f, event.mousePosition[0]);
    clip.End(event);
}

// A wheel event's delta is an amount of scrolling, not a distance on screen, so clips must not
// recompute it. The delta of other events is movement and follows the GUI matrix.
TEST(GUIClip, ScrollWheelKeepsItsDeltaWhileOtherEventsGetLocalMovement)
{
    ClipStackState clip;
    InputEvent wheel = ClipTestEvent(kGUIScrollWheel, 50.0f, 50.0f, 0.0f, 3.0f);
    clip.Begin(wheel);
    clip.Push(wheel, Rectf(10.0f, 10.0f, 100.0f, 100.0f), kClipNoOffset, kClipNoOffset, false);
    EXPECT_FLOAT_EQ(3.0f, wheel.delta[1]);
    clip.Pop(wheel);
    clip.End(wheel);
    EXPECT_FLOAT_EQ(0.0f, wheel.delta[0]);
    EXPECT_FLOAT_EQ(3.0f, wheel.delta[1]);

    InputEvent drag = ClipTestEvent(kGUIMouseDrag, 50.0f, 50.0f, 4.0f, 6.0f);
    // The stack is reused after End with another event, so nothing of the wheel event may remain
    // in it.
    clip.Begin(drag);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    clip.SetMatrix(drag, scale);
    // The movement is halved like the position: 4 / 2 = 2 and 6 / 2 = 3. End then gives back the
    // original 4 and 6.
    EXPECT_FLOAT_EQ(2.0f, drag.delta[0]);
    EXPECT_FLOAT_EQ(3.0f, drag.delta[1]);
    clip.End(drag);
    EXPECT_FLOAT_EQ(4.0f, drag.delta[0]);
    EXPECT_FLOAT_EQ(6.0f, drag.delta[1]);
}

// Two pushes and one pop leave one clip open at End. A used or ignored event may have cut the GUI
// code short, so the open clip is not reported for those types.
TEST(GUIClip, UnbalancedPushesAreReportedOnceUnlessTheEventWasUsedOrIgnored)
{
    const char* const kBalance = "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
    struct Case { int32_t endType; size_t errors; };
    const Case cases[] = {{kGUIMouseDown, 1}, {kGUIRepaint, 1}, {kGUIUsed, 0}, {kGUIIgnore, 0}};
    for (const Case& c : cases)
    {
        ClipStackState clip;
        InputEvent event = ClipTestEvent(kGUIMouseDown, 5.0f, 5.0f);
        clip.Begin(event);
        clip.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kClipNoOffset, kClipNoOffset, false);
        clip.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kClipNoOffset, kClipNoOffset, false);
        clip.Pop(event);
        // Changed after Begin, so End has to judge by the type the event has at the end, not the
        // one it started with.
        event.type = c.endType;
        LogCapture log;
        clip.End(event);
        EXPECT_EQ(c.errors, log.Count()) << c.endType;
        // Checked in both directions: the message must also be absent for the two quiet types.
        EXPECT_EQ(c.errors != 0, log.Contains(kLogTypeError, kBalance));
        EXPECT_EQ(0u, clip.GetDepth()) << "the stack is freed either way";
    }
}

// Begin pushes no clip, so the first Pop already finds the stack empty.
TEST(GUIClip, PoppingAnEmptyStackIsAnErrorAndChangesNothing)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 7.0f, 8.0f);
    clip.Begin(event);
    LogCapture log;
    clip.Pop(event);
    log.Expect(kLogTypeError, "Invalid GUIClip stack popping");
    EXPECT_TRUE(log.Verify());
    EXPECT_FLOAT_EQ(7.0f, event.mousePosition[0]);
    EXPECT_EQ(0u, clip.GetDepth());
}

TEST(GUIClip, TextureMatrixMapsTheRectangleOntoTheTextureInterior)
{
    const Rectf rect(10.0f, 20.0f, 100.0f, 50.0f);
    const Matrix4x4f c = GUIClipTextureMatrix(rect);
    const Vector3f topLeft = c.MultiplyPoint3(Vector3f(10.0f, 20.0f, 0.0f));
    const Vector3f bottomRight = c.MultiplyPoint3(Vector3f(110.0f, 70.0f, 0.0f));
    // The rectangle lands between 1/16 and 15/16 of the texture, leaving a border of 1/16 on each
    // side. In x the scale is 0.875 / 100 = 0.00875 and the shift 0.0625 - 10 * 0.00875 = -0.025,
    // so 110 gives 0.9625 - 0.025 = 0.9375.
    EXPECT_FLOAT_EQ(0.0625f, topLeft.x);
    EXPECT_FLOAT_EQ(0.0625f, topLeft.y);
    EXPECT_FLOAT_EQ(0.9375f, bottomRight.x);
    EXPECT_FLOAT_EQ(0.9375f, bottomRight.y);
    // A point with z of 0 comes out with z of 1.
    EXPECT_FLOAT_EQ(1.0f, topLeft.z);
    // A width of 0 turns the x scale into a division by zero, which floats carry as infinity.
    EXPECT_TRUE(std::isinf(GUIClipTextureMatrix(Rectf(0.0f, 0.0f, 0.0f, 5.0f)).Get(0, 0)));
}

TEST(GUIClip, PushesStopAtTheDepthLimitWithOneErrorEach)
{
    ClipStackState clip;
    InputEvent event = ClipTestEvent(kGUIMouseDown, 1.0f, 1.0f);
    clip.Begin(event);
    // Exactly kMaxClipDepth pushes must succeed; the first refusal comes with the one after them.
    for (size_t i = 0; i < ClipStackState::kMaxClipDepth; ++i)
        clip.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kClipNoOffset, kClipNoOffset, false);
    EXPECT_EQ(ClipStackState::kMaxClipDepth, clip.GetDepth());
    LogCapture log;
    clip.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kClipNoOffset, kClipNoOffset, false);
    // The limit is written out in this text, while the depth checks read kMaxClipDepth.
    log.Expect(kLogTypeError, "GUIClip push refused: more than 4096 clips are pushed");
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(ClipStackState::kMaxClipDepth, clip.GetDepth());
    // A used event lets End free the stack without a balance error, which saves popping every
    // clip.
    event.type = kGUIUsed;
    clip.End(event);
}

TEST(GUIClip, NotANumberRectanglesAreReportedAndEmptyHugeOnesCutToTheParent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { Rectf rect; bool reported; Rectf cut; };
    // NaN and infinity are reported and give an empty clip. The 1e30 rows are huge but finite: the
    // first reaches far beyond the parent's right and bottom edges, the second spans -1e30 to 1e30
    // on both axes, and both are cut to the parent's 0 to 100.
    const Case cases[] = {
        {Rectf(nan, 0.0f, 10.0f, 10.0f), true, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {Rectf(0.0f, 0.0f, inf, 10.0f), true, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {Rectf(0.0f, 0.0f, 1e30f, 1e30f), false, Rectf(0.0f, 0.0f, 100.0f, 100.0f)},
        {Rectf(-1e30f, -1e30f, 2e30f, 2e30f), false, Rectf(0.0f, 0.0f, 100.0f, 100.0f)},
    };
    for (const Case& c : cases)
    {
        ClipStackState clip;
        InputEvent event = ClipTestEvent(kGUIMouseDown, 1.0f, 1.0f);
        clip.Begin(event);
        // The parent that the huge rectangles are cut to.
        clip.Push(event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), kClipNoOffset, kClipNoOffset, false);
        LogCapture log;
        clip.Push(event, c.rect, kClipNoOffset, kClipNoOffset, false);
        // Rows that are not reported must not log this message either.
        EXPECT_EQ(c.reported, log.Contains(kLogTypeError, "GUIClip push of a rectangle that is not finite: an empty clip is pushed"));
        EXPECT_EQ(c.cut, clip.GetTopmost().cutRect);
        EXPECT_EQ(2u, clip.GetDepth()) << "pushed all the same, so the pop stays balanced";
        clip.Pop(event);
        clip.Pop(event);
        clip.End(event);
    }
}

// A point snaps to exactly what the full transform gives - through the GUI matrix to pixels,
// floor(size * (clip + 1) / 2 + 0.48), and back through the inverse - for matrices that keep x and
// y apart (with their own scale and shift per axis, in a screen of other width and height) and for
// one that mixes them; a point that is not finite stays not finite.
TEST(GUIClip, PointSnapEqualsTheFullTransform)
{
    // The reference result, computed step by step: matrix to clip space, clip space to a rounded
    // pixel, pixel back to clip space, then the inverse matrix to points.
    auto full = [](const Matrix4x4f& m, const Matrix4x4f& inverse, float width, float height, float x, float y) {
        const float cx = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
        const float cy = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
        // The depth is not rounded; it goes into the inverse as it came out of the matrix.
        const float cz = m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 3);
        const float px = std::floor(width * (cx + 1.0f) * 0.5f + 0.48f), py = std::floor(height * (cy + 1.0f) * 0.5f + 0.48f);
        // Undoes the mapping to pixels but not the rounding, which is what makes the point snap.
        const float X = px / width * 2.0f - 1.0f, Y = py / height * 2.0f - 1.0f;
        return Vector2f(inverse.Get(0, 0) * X + inverse.Get(0, 1) * Y + inverse.Get(0, 2) * cz + inverse.Get(0, 3),
                        inverse.Get(1, 0) * X + inverse.Get(1, 1) * Y + inverse.Get(1, 2) * cz + inverse.Get(1, 3));
    };
    struct Case { const char* name; float sx, sy, tx, ty, mix, depth; };
    // sx, sy: clip units a point; tx, ty: the shift; mix: x's share in y and y's in x; depth: the
    // depth scale (z from x and y).
    for (const Case& c : {Case{"identity scale", 2.0f / 128.0f, 2.0f / 96.0f, -1.0f, -1.0f, 0.0f, 0.0f},
                          Case{"two pixels a point, shifted", 4.0f / 128.0f, 4.0f / 96.0f, -0.8125f, -1.0f + 0.01f, 0.0f, 0.0f},
                          Case{"mixed axes", 2.0f / 128.0f, 2.0f / 96.0f, -1.0f, -1.0f, 0.003f, 0.0f},
                          Case{"depth from x and y", 2.0f / 128.0f, 2.0f / 96.0f, -1.0f, -1.0f, 0.0f, 0.25f}})
    {
        SCOPED_TRACE(c.name);
        Matrix4x4f m(Matrix4x4f::kIdentity), inverse(Matrix4x4f::kIdentity);
        // With 2/128 and a shift of -1, point p becomes p / 64 - 1 in clip space, which is pixel p
        // on a screen 128 wide. A scale of 4/128 gives two pixels a point.
        m.Get(0, 0) = c.sx;
        m.Get(1, 1) = c.sy;
        m.Get(0, 3) = c.tx;
        m.Get(1, 3) = c.ty;
        m.Get(0, 1) = m.Get(1, 0) = c.mix;
        m.Get(2, 0) = m.Get(2, 1) = c.depth;
        m.Get(2, 3) = 0.5f;
        // Stops the test if there is no inverse, as the comparisons below would then mean nothing.
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        SetGUITextureMatrices(m, inverse);
        SetGUITextureScreenSize(128.0f, 96.0f);
        // Chosen around the rounding threshold. At one pixel a point, 10.5 gives floor(10.98) = 10
        // and -4.26 gives floor(-3.78) = -4. 10.52 lies right at the threshold, where a small
        // difference in the arithmetic can change the pixel.
        for (float x : {0.0f, 10.52f, 10.5f, 33.33f, -4.26f, 63.99f})
            for (float y : {0.0f, 7.48f, 20.52f, -0.6f, 47.01f})
            {
                Vector2f pixel;
                const Vector2f snapped = SnapGUIPointToPixel(Vector2f(x, y), &pixel);
                const Vector2f expected = full(m, inverse, 128.0f, 96.0f, x, y);
                // Compared exactly, without a tolerance, so a shorter calculation for simple
                // matrices must still round like the full one.
                EXPECT_EQ(expected.x, snapped.x) << x << ", " << y;
                EXPECT_EQ(expected.y, snapped.y) << x << ", " << y;
                EXPECT_EQ(pixel.x, std::floor(pixel.x)) << "whole pixels";
            }
        EXPECT_TRUE(std::isnan(SnapGUIPointToPixel(Vector2f(std::nanf(""), 3.0f)).x));
        // In the full transform an infinite y ends as NaN. With separate axes, 0 * infinity is
        // already NaN in cx; with mixed axes, the inverse adds infinities of opposite sign.
        EXPECT_TRUE(std::isnan(SnapGUIPointToPixel(Vector2f(3.0f, std::numeric_limits<float>::infinity())).y));
    }
    // The matrices and the screen size are shared state that outlives the test, so both are set
    // back for the tests that follow.
    SetGUITextureScreenSize(0.0f, 0.0f);
    SetGUITextureMatrices(Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity));
}

// The clip texture's rectangle is snapped to whole pixels of the current GUI matrices and screen
// size: the same rectangle set again after either changed is snapped anew. The GUI matrix maps
// 0..100 points onto -1..1, so a screen of n pixels has n / 100 pixels a point and a point p
// snaps to floor(p * n / 100 + 0.48) pixels.
TEST(GUIClip, TextureRectIsSnappedForTheCurrentMatricesAndScreenSize)
{
    // The expected edge in points. At 2 pixels a point and no shift, 10.4 becomes 20.8, floor(20.8
    // + 0.48) = 21 pixels, and so 10.5 points. At 1 pixel a point it becomes floor(10.88) = 10.
    auto snapped = [](float points, float pixelsPerPoint, float shift, float inverseShift) {
        return (std::floor((points + shift) * pixelsPerPoint + 0.48f) / pixelsPerPoint) - inverseShift;
    };
    // The matrix moves points by shift before the scale, the inverse moves back by inverseShift.
    auto matrices = [](float shift, float inverseShift) {
        Matrix4x4f m(Matrix4x4f::kIdentity), inverse(Matrix4x4f::kIdentity);
        for (int axis = 0; axis < 2; ++axis)
        {
            m.Get(axis, axis) = 0.02f;
            // The shift is scaled too, because it applies before the scale: p becomes (p + shift)
            // * 0.02 - 1.
            m.Get(axis, 3) = (shift * 0.02f) - 1.0f;
            inverse.Get(axis, axis) = 50.0f;
            // Takes clip value c back to c * 50 + 50 - inverseShift. Equal shifts make this the
            // true inverse; unequal ones move the result by their difference, which shows that the
            // inverse is used as well.
            inverse.Get(axis, 3) = 50.0f - inverseShift;
        }
        SetGUITextureMatrices(m, inverse);
    };
    const Rectf first(10.4f, 20.3f, 5.0f, 6.0f), second(30.6f, 40.7f, 3.0f, 2.0f);
    struct Case
    {
        float screen, shift, inverseShift;
        const Rectf* rect;
    };
    // Each case changes one input from the one before, or repeats it (the third from last).
    const Case cases[] = {{100.0f, 0.0f, 0.0f, &first}, {200.0f, 0.0f, 0.0f, &first}, {200.0f, 0.3f, 0.3f, &first}, {100.0f, 0.3f, 0.3f, &first},
                          {100.0f, 0.0f, 0.3f, &first}, {100.0f, 0.0f, 0.0f, &first}, {100.0f, 0.0f, 0.0f, &first}, {100.0f, 0.0f, 0.0f, &second}};
    // Nothing is reset between cases. Each runs on the state the previous one left, so a snapped
    // rectangle wrongly kept from before would show, and the order of the cases matters.
    for (const Case& c : cases)
    {
        const Rectf& rect = *c.rect;
        SetGUITextureScreenSize(c.screen, c.screen);
        matrices(c.shift, c.inverseShift);
        // Set after the screen size and the matrices, as the rectangle is snapped with those in
        // force.
        SetGUIClipTextureRect(rect);
        const Rectf& r = GetGUIClipTextureRect();
        const float perPoint = c.screen / 100.0f;
        // Each edge is snapped on its own, and the size is the distance between the snapped edges.
        // In the first case x runs from 10.4 to 15.4, which snaps to 10 and 15, so the width is 5.
        const float x0 = snapped(rect.x, perPoint, c.shift, c.inverseShift), y0 = snapped(rect.y, perPoint, c.shift, c.inverseShift);
        const float x1 = snapped(rect.x + rect.width, perPoint, c.shift, c.inverseShift), y1 = snapped(rect.y + rect.height, perPoint, c.shift, c.inverseShift);
        // A small tolerance, because the expected value is reached by a different order of float
        // operations than a pass through the matrices.
        EXPECT_NEAR(x0, r.x, 1e-3f) << c.screen << " " << c.shift << " " << c.inverseShift;
        EXPECT_NEAR(y0, r.y, 1e-3f) << c.screen << " " << c.shift << " " << c.inverseShift;
        EXPECT_NEAR(x1 - x0, r.width, 1e-3f) << c.screen << " " << c.shift << " " << c.inverseShift;
        EXPECT_NEAR(y1 - y0, r.height, 1e-3f) << c.screen << " " << c.shift << " " << c.inverseShift;
    }
    // Restores the shared screen size and matrices, as the point snap test does.
    SetGUITextureScreenSize(0.0f, 0.0f);
    SetGUITextureMatrices(Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity));
}
