#pragma once

// Screen-space vector lines by handle (see README.md). Handle 0 is no line; every call with a
// handle that is not alive does nothing (readers get empty results).

#include <cstdint>
#include <string>
#include <vector>

namespace vectorlines
{
struct Point
{
    float x;
    float y;
};

// One vertex of a drawn line's strip: screen position and texture coordinates.
struct StripVertex
{
    float x;
    float y;
    float u;
    float v;
};

inline constexpr int32_t kVectorLineLimit = 4096;
inline constexpr int32_t kVectorLineMaxSegments = 1 << 20;

// Creates a line that keeps `points` as its point list. texture is the caller's (not owned).
// Returns 0, making nothing, while kVectorLineLimit lines live.
int32_t Create(const std::string& name, std::vector<Point> points, const void* texture, float width, int32_t lineType, int32_t joins);
bool IsAlive(int32_t line);
// The line's point list, to read or extend; null when the line is not alive.
std::vector<Point>* Points(int32_t line);
// Replaces the points with segments + 1 points along a Catmull-Rom spline through the control
// points (open; a closed loop is refused). Fewer than two control points, or segments below 1 or
// above kVectorLineMaxSegments, leave the line as it was and return false.
bool MakeSpline(int32_t line, const Point* controlPoints, int32_t count, int32_t segments, bool loop);
// Rebuilds the line's strip from its points.
void Draw(int32_t line);
const std::vector<StripVertex>* Strip(int32_t line);
float Width(int32_t line);
const void* Texture(int32_t line);
std::string Name(int32_t line);
// Destroys the line and sets the handle to 0.
void Destroy(int32_t& line);
// Destroys every line of the list and empties it.
void DestroyAll(std::vector<int32_t>& lines);
int32_t LiveCount();
// The live lines' handles, oldest first.
std::vector<int32_t> Handles();
void ResetForTests();
}
