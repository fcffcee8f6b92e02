// Screen-space vector lines: a handle table of lines, spline fills and strip building.

#include "Platform/VectorLines/VectorLines.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vectorlines
{
namespace
{
// Keeps vector lines in one process-wide table under integer handles and turns each line's points
// into a strip of vertex pairs. Points come from Create, from a caller writing through Points, or
// from MakeSpline. Draw derives the strip from them and Strip hands out the last one built, so a
// change of points shows only after another Draw. The table has no lock, so calls must not overlap
// between threads.
struct Line
{
    std::string name;
    std::vector<Point> points;
    const void* texture = nullptr;
    float width = 1.0f;
    int32_t lineType = 0;
    int32_t joins = 0;
    std::vector<StripVertex> strip;
};

struct LineTable
{
    std::unordered_map<int32_t, Line> lines;
    int32_t next = 1;
};

LineTable& Table()
{
    static LineTable table;
    return table;
}

// The pointer stays valid while other lines are added, since an unordered_map does not move its
// elements on a rehash; destroying this line ends it.
Line* Find(int32_t line)
{
    auto it = Table().lines.find(line);
    return it != Table().lines.end() ? &it->second : nullptr;
}

// Uniform Catmull-Rom between p1 and p2, the end segments taking their end point as the outer one.
Point CatmullRom(const Point& p0, const Point& p1, const Point& p2, const Point& p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // At t = 0 this reduces to b and at t = 1 to c, so the curve passes through the control points
    // and neighbouring spans meet.
    auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (3.0f * b - a - 3.0f * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}
}

int32_t Create(const std::string& name, std::vector<Point> points, const void* texture, float width, int32_t lineType, int32_t joins)
{
    LineTable& table = Table();
    if (static_cast<int32_t>(table.lines.size()) >= kVectorLineLimit)
        return 0;
    // Skips 0, which means no line, and any handle still in use, whose line would otherwise be
    // overwritten below.
    while (table.next == 0 || table.lines.count(table.next) != 0)
        ++table.next;
    const int32_t handle = table.next++;
    Line& line = table.lines[handle];
    line.name = name;
    line.points = std::move(points);
    line.texture = texture;
    // Draw divides by the width, so zero, negative, infinite and NaN widths become 1.
    line.width = std::isfinite(width) && width > 0.0f ? width : 1.0f;
    line.lineType = lineType;
    line.joins = joins;
    return handle;
}

bool IsAlive(int32_t line) { return Find(line) != nullptr; }

std::vector<Point>* Points(int32_t line)
{
    Line* found = Find(line);
    return found ? &found->points : nullptr;
}

bool MakeSpline(int32_t line, const Point* controlPoints, int32_t count, int32_t segments, bool loop)
{
    Line* found = Find(line);
    // All refusals come before the clear below, which is what leaves the old points intact.
    if (found == nullptr || controlPoints == nullptr || count < 2 || segments < 1 || segments > kVectorLineMaxSegments || loop)
        return false;
    std::vector<Point>& points = found->points;
    // The control points must not lie in this line's own list, as it is emptied before they are
    // read.
    points.clear();
    points.reserve(static_cast<size_t>(segments) + 1);
    const int32_t spans = count - 1;
    for (int32_t i = 0; i <= segments; ++i)
    {
        // Position along the whole path in spans: the segments are spread evenly over the spans.
        const double along = static_cast<double>(i) * spans / segments;
        int32_t span = static_cast<int32_t>(along);
        // The last step lands on the end of the path. With 3 control points and 4 segments, i = 4
        // gives along = 2; span drops from 2 to 1 and t becomes 1, the last control point.
        if (span >= spans)
            span = spans - 1;
        const float t = static_cast<float>(along - span);
        const Point& p1 = controlPoints[span];
        const Point& p2 = controlPoints[span + 1];
        const Point& p0 = span > 0 ? controlPoints[span - 1] : p1;
        const Point& p3 = span + 2 < count ? controlPoints[span + 2] : p2;
        points.push_back(CatmullRom(p0, p1, p2, p3, t));
    }
    return true;
}

void Draw(int32_t line)
{
    Line* found = Find(line);
    if (found == nullptr)
        return;
    std::vector<StripVertex>& strip = found->strip;
    // Cleared before the count check, so a line with fewer than two points ends with an empty
    // strip.
    strip.clear();
    const std::vector<Point>& points = found->points;
    const size_t n = points.size();
    if (n < 2)
        return;
    strip.reserve(n * 2);
    const float half = found->width * 0.5f;
    float along = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        // The direction at a point is from its previous to its next point (end points: their one
        // neighbour); points that coincide keep the last direction found.
        const Point& a = points[i > 0 ? i - 1 : i];
        const Point& b = points[i + 1 < n ? i + 1 : i];
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        float length = std::sqrt(dx * dx + dy * dy);
        float nx = 0.0f, ny = 0.0f;
        if (length > 0.0f)
        {
            // The direction turned by a quarter. From (0,0) to (10,0) the normal is (0,1), so
            // width 4 puts the vertices at y = 2 and y = -2.
            nx = -dy / length;
            ny = dx / length;
        }
        else if (!strip.empty())
        {
            // The previous pair lies one width apart along its normal, so their difference divided
            // by the width gives that normal back. This relies on the push order below.
            const StripVertex& left = strip[strip.size() - 2];
            const StripVertex& right = strip[strip.size() - 1];
            nx = (left.x - right.x) / (2.0f * half);
            ny = (left.y - right.y) / (2.0f * half);
        }
        if (i > 0)
        {
            const float sx = points[i].x - points[i - 1].x;
            const float sy = points[i].y - points[i - 1].y;
            along += std::sqrt(sx * sx + sy * sy);
        }
        // u counts line widths: points 10 apart at width 4 get u = 0 and 2.5.
        const float u = along / found->width;
        strip.push_back({points[i].x + nx * half, points[i].y + ny * half, u, 1.0f});
        strip.push_back({points[i].x - nx * half, points[i].y - ny * half, u, 0.0f});
    }
}

const std::vector<StripVertex>* Strip(int32_t line)
{
    Line* found = Find(line);
    return found ? &found->strip : nullptr;
}

float Width(int32_t line)
{
    Line* found = Find(line);
    return found ? found->width : 0.0f;
}

const void* Texture(int32_t line)
{
    Line* found = Find(line);
    return found ? found->texture : nullptr;
}

std::string Name(int32_t line)
{
    Line* found = Find(line);
    return found ? found->name : std::string();
}

void Destroy(int32_t& line)
{
    // Erasing an unknown handle does nothing, so destroying twice is harmless.
    Table().lines.erase(line);
    line = 0;
}

void DestroyAll(std::vector<int32_t>& lines)
{
    for (int32_t& line : lines)
        Destroy(line);
    lines.clear();
}

int32_t LiveCount() { return static_cast<int32_t>(Table().lines.size()); }

std::vector<int32_t> Handles()
{
    std::vector<int32_t> handles;
    handles.reserve(Table().lines.size());
    for (const auto& entry : Table().lines)
        handles.push_back(entry.first);
    // The map has no order; handles are given out rising, so sorting puts the oldest first.
    std::sort(handles.begin(), handles.end());
    return handles;
}

void ResetForTests()
{
    Table().lines.clear();
    Table().next = 1;
}
}
