#pragma once

// App.FingerPen: freehand strokes over the screen. Each stroke is one screen-space vector line whose
// control points are the pointer positions, re-smoothed as a spline after every accepted point; a
// stroke that reaches the segment limit continues as a new line from its last point. The drawing
// gate owns one pen and calls Update every frame while drawing is on.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>
#include <vector>

namespace App
{
struct FingerPen
{
    kavrin::Object header;
    ZolvaEngine::Texture* lineTexture;
    // The finished lines and the current stroke's control points live in the pen's native record.
    int32_t strokes;
    float lineWidth;
    int32_t currentLine;    // a vector-line handle, 0 for none
    ZolvaEngine::Vector2 lastPoint;
    int32_t segmentCount;
    int32_t segmentsPerPoint;
    int32_t segmentLimit;
};

inline constexpr const char kFingerPenLineName[] = "FingerStroke";
inline constexpr float kFingerPenWidth = 6.0f;
inline constexpr int32_t kFingerPenLargeScreen = 1024;
// Logged (once until a line is made again) when the line layer refuses a new stroke line.
inline constexpr const char kFingerPenNoLineMessage[] = "FingerPen: too many lines are drawn; the stroke is not drawn";

void FingerPen_ctor(FingerPen* self);
FingerPen* FingerPen_New();
bool FingerPen_Update(FingerPen* self, bool allow);
void FingerPen_Clear(FingerPen* self);
void FingerPen_Reset(FingerPen* self);
void FingerPen_StartLine(FingerPen* self, ZolvaEngine::Vector2 point);
void FingerPen_AddPoint(FingerPen* self, ZolvaEngine::Vector2 point);
void FingerPen_EndLine(FingerPen* self);

// What tests and the gate read: the finished lines' handles and the current stroke's control points.
const std::vector<int32_t>& FingerPen_FinishedLines(FingerPen* self);
const std::vector<ZolvaEngine::Vector2>& FingerPen_Points(FingerPen* self);
void FingerPen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_FingerPen);
