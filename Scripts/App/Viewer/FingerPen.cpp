// App.FingerPen: strokes as vector lines.

#include "Scripts/App/Viewer/FingerPen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Viewer/VectorLineCanvas.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/VectorLines/VectorLines.h"

#include <cmath>
#include <unordered_map>

namespace App
{
namespace
{
// What a pen keeps outside its managed object: the handles of its ended lines, and the accepted
// positions of the latest stroke, which serve as the spline's control points.
struct FingerPenStrokes
{
    std::vector<int32_t> finished;
    std::vector<ZolvaEngine::Vector2> points;
};

// Records are found by the number stored in the pen. Numbers start at 1 because 0 in a pen means
// that it has no record yet.
struct FingerPenTable
{
    std::unordered_map<int32_t, FingerPenStrokes> pens;
    int32_t next = 1;
};

// The line layer's refusal is logged once until a line is made again, not on every point of a stroke.
bool s_FingerPenRefusalLogged = false;

FingerPenTable& FingerPenRecords()
{
    static FingerPenTable table;
    return table;
}

// Gives the pen its number on first use, and the map lookup then creates an empty record.
// References to records stay valid when other pens are added, since an unordered_map does not move
// its elements.
FingerPenStrokes& FingerPenRecord(FingerPen* self)
{
    FingerPenTable& table = FingerPenRecords();
    if (self->strokes == 0)
        self->strokes = table.next++;
    return table.pens[self->strokes];
}

vectorlines::Point FingerPenPoint(ZolvaEngine::Vector2 p) { return {p.x, p.y}; }

ZolvaEngine::Vector2 FingerPenMouse()
{
    const ZolvaEngine::Vector3 mouse = GestureInput_Device().MousePosition();
    return {mouse.x, mouse.y};
}
}

void FingerPen_ctor(FingerPen* self)
{
    self->lineWidth = kFingerPenWidth;
    // Either side above the limit is enough, so the width does not depend on how the screen is
    // turned.
    if (ScreenMetrics_Width() > kFingerPenLargeScreen || ScreenMetrics_Height() > kFingerPenLargeScreen)
        self->lineWidth = kFingerPenWidth * 2.0f;
    self->currentLine = 0;
    self->segmentsPerPoint = 5;
    self->segmentLimit = 5000;
    FingerPenRecord(self);
}

FingerPen* FingerPen_New()
{
    auto* made = reinterpret_cast<FingerPen*>(kavrin_object_new(App_FingerPen));
    FingerPen_ctor(made);
    return made;
}

// Turns this frame's input into line calls and returns true while a stroke is being drawn. Exactly
// one touch takes the touch path and the mouse is not read; any other number of touches falls
// through to the mouse.
bool FingerPen_Update(FingerPen* self, bool allow)
{
    GestureInputDevice& device = GestureInput_Device();
    if (device.TouchCount() == 1)
    {
        if (!allow)
        {
            // Losing permission in mid-stroke ends the line but keeps it. If permission returns
            // while the finger is still down, AddPoint finds no open line and starts a new one.
            FingerPen_EndLine(self);
            return false;
        }
        const GestureTouch touch = device.GetTouch(0);
        switch (touch.phase)
        {
        case kTouchBegan:
            FingerPen_StartLine(self, touch.position);
            return true;
        case kTouchMoved:
        // A resting finger can share the call, because AddPoint ignores positions that have not
        // moved far enough.
        case kTouchStationary:
            FingerPen_AddPoint(self, touch.position);
            return true;
        case kTouchEnded:
            FingerPen_EndLine(self);
            return false;
        default:
            return false;
        }
    }
    if (!allow)
    {
        if (device.GetMouseButton(0))
            FingerPen_EndLine(self);
        return false;
    }
    // The press is tested before the hold, since both can be true in the frame of the press and a
    // press has to begin a new line.
    if (device.GetMouseButtonDown(0))
    {
        FingerPen_StartLine(self, FingerPenMouse());
        return true;
    }
    if (device.GetMouseButton(0))
    {
        FingerPen_AddPoint(self, FingerPenMouse());
        return true;
    }
    if (device.GetMouseButtonUp(0))
        FingerPen_EndLine(self);
    return false;
}

void FingerPen_Clear(FingerPen* self)
{
    FingerPenStrokes& record = FingerPenRecord(self);
    if (self->currentLine != 0)
        vectorlines::Destroy(self->currentLine);
    vectorlines::DestroyAll(record.finished);
    VectorLineCanvas_Refresh();
}

void FingerPen_Reset(FingerPen* self) { FingerPen_Clear(self); }

void FingerPen_StartLine(FingerPen* self, ZolvaEngine::Vector2 point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    FingerPenStrokes& record = FingerPenRecord(self);
    record.points.clear();
    self->currentLine = vectorlines::Create(kFingerPenLineName, {}, self->lineTexture, self->lineWidth, 0, 1);
    // A handle of 0 means that no line was made. The stroke is not lost for good: the next
    // AddPoint sees the 0 and tries again from its own position.
    if (self->currentLine == 0)
    {
        if (!s_FingerPenRefusalLogged)
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kFingerPenNoLineMessage, nullptr);
        s_FingerPenRefusalLogged = true;
        return;
    }
    s_FingerPenRefusalLogged = false;
    vectorlines::Draw(self->currentLine);
    VectorLineCanvas_Refresh();
    record.points.push_back(point);
    self->lastPoint = point;
    // The line gets the point in its own type; record.points keeps the raw position for the
    // splines that AddPoint builds.
    if (std::vector<vectorlines::Point>* linePoints = vectorlines::Points(self->currentLine))
        linePoints->push_back(FingerPenPoint(point));
    self->segmentCount = 1;
}

// Extends the open line, or starts one when there is none. A move of (1, 0) has a squared length
// of 1 and is ignored, while (1, 1) has 2 and is taken. The negated comparison also rejects NaN,
// which fails every comparison.
void FingerPen_AddPoint(FingerPen* self, ZolvaEngine::Vector2 point)
{
    if (self->currentLine == 0)
    {
        FingerPen_StartLine(self, point);
        return;
    }
    const float dx = point.x - self->lastPoint.x;
    const float dy = point.y - self->lastPoint.y;
    // Not more than a pixel away, or not a finite position: nothing to add.
    if (!(dx * dx + dy * dy > 1.0f) || !std::isfinite(dx * dx + dy * dy))
        return;
    FingerPenStrokes& record = FingerPenRecord(self);
    // Moves only with accepted points, so slow movement adds up: two steps of 0.6 pixels in one
    // direction are refused once, then accepted at 1.2.
    self->lastPoint = point;
    record.points.push_back(point);
    std::vector<vectorlines::Point> controls;
    controls.reserve(record.points.size());
    for (const ZolvaEngine::Vector2& p : record.points)
        controls.push_back(FingerPenPoint(p));
    // The whole curve is built again from all the points of the stroke, so each new point costs
    // more than the last. Four control points at 5 segments each ask for 20 segments.
    vectorlines::MakeSpline(self->currentLine, controls.data(), static_cast<int32_t>(controls.size()),
                            self->segmentsPerPoint * static_cast<int32_t>(controls.size()), false);
    vectorlines::Draw(self->currentLine);
    VectorLineCanvas_Refresh();
    self->segmentCount += self->segmentsPerPoint;
    // The count starts at 1 and grows by 5, so with the constructor's values the limit is met at
    // 5001, on the 1000th point after the first.
    if (self->segmentCount >= self->segmentLimit)
    {
        // EndLine must come first, because StartLine overwrites currentLine and the old handle
        // would not reach the finished list. The new line starts at the same point, which leaves
        // no gap in the stroke.
        FingerPen_EndLine(self);
        FingerPen_StartLine(self, point);
    }
}

// Hands the line over to the finished list without destroying it. The 0 marks that no line is
// open, so a second call does nothing. The stroke's points stay readable until the next StartLine
// clears them.
void FingerPen_EndLine(FingerPen* self)
{
    if (self->currentLine == 0)
        return;
    FingerPenRecord(self).finished.push_back(self->currentLine);
    self->currentLine = 0;
}

// Returns the live list, not a copy, so its contents change as further strokes end.
const std::vector<int32_t>& FingerPen_FinishedLines(FingerPen* self) { return FingerPenRecord(self).finished; }

const std::vector<ZolvaEngine::Vector2>& FingerPen_Points(FingerPen* self) { return FingerPenRecord(self).points; }

// Numbers begin at 1 again, so a pen from before the reset must not be used afterwards: a new pen
// could receive the same number and share its record.
void FingerPen_ResetForTests()
{
    FingerPenRecords().pens.clear();
    FingerPenRecords().next = 1;
    s_FingerPenRefusalLogged = false;
    vectorlines::ResetForTests();
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_FingerPen, FingerPen, kAppScriptAssembly, "public class App.FingerPen")
    KAVRIN_FIELD(lineTexture, "public")
    KAVRIN_FIELD(strokes, "private")
    KAVRIN_FIELD(lineWidth, "private")
    KAVRIN_FIELD(currentLine, "private")
    KAVRIN_FIELD(lastPoint, "private")
    KAVRIN_FIELD(segmentCount, "private")
    KAVRIN_FIELD(segmentsPerPoint, "private")
    KAVRIN_FIELD(segmentLimit, "private")
    KAVRIN_METHOD(FingerPen_ctor, "public .ctor()")
    KAVRIN_METHOD(FingerPen_Update, "public Update(allow)")
    KAVRIN_METHOD(FingerPen_Clear, "public Clear()")
    KAVRIN_METHOD(FingerPen_Reset, "public Reset()")
    KAVRIN_METHOD(FingerPen_StartLine, "public StartLine(point)")
    KAVRIN_METHOD(FingerPen_AddPoint, "public AddPoint(point)")
    KAVRIN_METHOD(FingerPen_EndLine, "public EndLine()")
KAVRIN_END_CLASS()
