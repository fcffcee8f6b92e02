/*
 * Turns a parts file into scene lines and text meshes. ExpandPartsFile checks the file line by
 * line and hands a part's leftover settings to TessellatePartSurface, which reads them through a
 * PartParameterReader, fills a PartGrid with rings of points and prints it as model text.
 * Ellipsoids fill the grid directly, while tubes and arcs build a centre line and share PartSweep.
 * Finished models go into one process-wide map under "file#part", the same key the scene lines
 * carry, so a file must be expanded before FindPartModel can answer for it, and ClearPartModels
 * empties the map.
 */
#include "Tools/ContentBuilder/PartSurfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace ContentBuilder
{
    namespace
    {
        struct PartVec
        {
            double x = 0, y = 0, z = 0;
        };

        PartVec PartAdd(PartVec a, PartVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
        PartVec PartSub(PartVec a, PartVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
        PartVec PartScale(PartVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
        double PartDot(PartVec a, PartVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        PartVec PartCross(PartVec a, PartVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
        // Vectors shorter than 1e-12 have no usable direction, so the fallback comes back as it
        // is, without being normalized.
        PartVec PartNormalized(PartVec a, PartVec fallback)
        {
            const double length = std::sqrt(PartDot(a, a));
            return length > 1e-12 ? PartScale(a, 1.0 / length) : fallback;
        }

        constexpr int kPartMinSegments = 3, kPartMaxSegments = 128, kPartMaxTubePoints = 64;
        constexpr double kPartPi = 3.14159265358979323846;

        // "a,b,c": exactly `count` finite numbers.
        bool ReadPartNumbers(const std::string& text, size_t count, std::vector<double>& out)
        {
            // On failure out may hold the numbers read so far, so callers use it only after a true
            // result.
            out.clear();
            size_t start = 0;
            while (true)
            {
                const size_t comma = text.find(',', start);
                // After a trailing comma start equals the text's length, which substr accepts and
                // answers with an empty item. "1,2," is therefore refused instead of being read as
                // two numbers.
                const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                char* end = nullptr;
                const double v = item.empty() ? 0.0 : std::strtod(item.c_str(), &end);
                // strtod stops at the first character it can't use, so "2x" leaves end on 'x' and
                // fails. It does accept "inf" and "nan", which isfinite turns away. The size test
                // runs before the push, so with a count of 3 the fourth item fails.
                if (item.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || out.size() == count)
                    return false;
                out.push_back(v);
                if (comma == std::string::npos)
                    return out.size() == count;
                start = comma + 1;
            }
        }

        // The surface's parameters, each read once; what is left unread at the end is unknown.
        class PartParameterReader
        {
        public:
            // On failure the reason, prefixed with where, goes to error, which must not be null.
            PartParameterReader(const PartSurfaceParameters& parameters, const std::string& where, std::string* error)
                : m_Parameters(parameters), m_Where(where), m_Error(error)
            {
            }

            // `count` numbers, each within [low, high]; `fallback` when the parameter is left out
            // (null: it must be given).
            bool Numbers(const char* name, size_t count, double low, double high, const std::vector<double>* fallback,
                         std::vector<double>& out)
            {
                auto found = m_Parameters.find(name);
                if (found == m_Parameters.end())
                {
                    if (fallback == nullptr)
                        return Fail(std::string("the surface needs ") + name);
                    // The default skips the range check below. PartArc relies on this: its
                    // thickness defaults to 0, under the lower limit of 1e-4, which marks the
                    // parameter as left out.
                    out = *fallback;
                    return true;
                }
                // Marked before the value is checked, since Finish cares only about whether the
                // name was asked for.
                m_Used.insert(name);
                if (!ReadPartNumbers(found->second, count, out))
                    return Fail(std::string(name) + ": '" + found->second + "' is not a usable value (expected " + std::to_string(count) +
                                " finite number" + (count == 1 ? "" : "s") + ")");
                for (double v : out)
                    if (v < low || v > high)
                        return Fail(std::string(name) + ": '" + found->second + "' is out of range");
                return true;
            }

            // The single-number form of Numbers; it always has a default, so a parameter that must
            // be given needs its own test in the caller.
            bool Number(const char* name, double low, double high, double fallback, double& out)
            {
                std::vector<double> values, defaults{fallback};
                if (!Numbers(name, 1, low, high, &defaults, values))
                    return false;
                out = values[0];
                return true;
            }

            // Reads the one "segments" parameter as two counts, around the cross-section and along
            // the surface, each from 3 to 128. "8,12.5" passes the range check but is refused by
            // the whole-number test.
            bool Segments(int fallbackAround, int fallbackAlong, int& around, int& along)
            {
                std::vector<double> values, defaults{double(fallbackAround), double(fallbackAlong)};
                if (!Numbers("segments", 2, kPartMinSegments, kPartMaxSegments, &defaults, values))
                    return false;
                if (values[0] != std::floor(values[0]) || values[1] != std::floor(values[1]))
                    return Fail("segments: whole numbers expected");
                around = int(values[0]);
                along = int(values[1]);
                return true;
            }

            // "x,y,z;x,y,z;...": 2 to 64 points.
            bool Points(const char* name, std::vector<PartVec>& out)
            {
                auto found = m_Parameters.find(name);
                if (found == m_Parameters.end())
                    return Fail(std::string("the surface needs ") + name);
                m_Used.insert(name);
                out.clear();
                size_t start = 0;
                while (true)
                {
                    const size_t semicolon = found->second.find(';', start);
                    std::vector<double> xyz;
                    // Tested before the next point is read, so 64 points pass and the start of a
                    // 65th fails.
                    if (out.size() == size_t(kPartMaxTubePoints))
                        return Fail(std::string(name) + ": more than " + std::to_string(kPartMaxTubePoints) + " points");
                    if (!ReadPartNumbers(found->second.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start), 3,
                                         xyz))
                        return Fail(std::string(name) + ": '" + found->second + "' is not a usable value (expected x,y,z;x,y,z;...)");
                    out.push_back({xyz[0], xyz[1], xyz[2]});
                    if (semicolon == std::string::npos)
                        break;
                    // A trailing semicolon leads to one more, empty item, which ReadPartNumbers
                    // refuses.
                    start = semicolon + 1;
                }
                if (out.size() < 2)
                    return Fail(std::string(name) + ": at least two points expected");
                return true;
            }

            // The number of comma-separated items the parameter gives (0 when left out).
            size_t Count(const char* name) const
            {
                auto found = m_Parameters.find(name);
                // Items are counted by their commas and not checked: an empty value counts as 1
                // and is refused later by Numbers.
                return found == m_Parameters.end() ? 0 : size_t(std::count(found->second.begin(), found->second.end(), ',')) + 1;
            }

            // Every parameter given was read.
            bool Finish()
            {
                // Must come after all reads, because a parameter not asked for by then is reported
                // as unknown. This is how a misspelt name is caught instead of silently falling
                // back to a default.
                for (const auto& entry : m_Parameters)
                    if (m_Used.count(entry.first) == 0)
                        return Fail("the surface has no parameter '" + entry.first + "'");
                return true;
            }

            // Returns false so that callers can report and leave in one statement.
            bool Fail(const std::string& reason)
            {
                *m_Error = m_Where + reason;
                return false;
            }

        private:
            // Held by reference, so the map must outlive the reader and stay unchanged while it
            // reads.
            const PartSurfaceParameters& m_Parameters;
            std::string m_Where;
            std::string* m_Error;
            std::set<std::string> m_Used;
        };

        // A grid of rows x columns of positions, each row about its own centre: triangles face
        // away from their row's centre, normals are the faces' averaged, the wrapping column and
        // the pole rows share theirs.
        struct PartGrid
        {
            // columns is one more than the segments around, because the last column repeats the
            // first; rows likewise counts both ends.
            int columns = 0, rows = 0;
            // Stored row after row: the point at (row, column) is positions[row * columns +
            // column].
            std::vector<PartVec> positions;
            // One centre per row, used to tell the outside of the surface from the inside.
            std::vector<PartVec> centres;
            // Set when the first or last row has shrunk to a single point, repeated once per
            // column.
            bool poleFirst = false, poleLast = false;
        };

        void PartWriteNumber(std::ostringstream& out, double v)
        {
            char text[32];
            // Values under 1e-9 are rounding noise, such as cos(pi/2), and are printed as plain 0;
            // this also avoids "-0". Others keep six significant digits.
            std::snprintf(text, sizeof text, " %.6g", std::fabs(v) < 1e-9 ? 0.0 : v);
            out << text;
        }

        // Prints the grid as text: all positions, then one normal per position in the same order,
        // then the triangles as zero-based indices into both. The normals are gathered while the
        // triangles are built, so the text can only be written after that pass.
        std::string PartGridModel(const PartGrid& grid)
        {
            const size_t count = grid.positions.size();
            std::vector<PartVec> normals(count);
            std::vector<int> indices;
            for (int row = 0; row + 1 < grid.rows; ++row)
                for (int column = 0; column + 1 < grid.columns; ++column)
                {
                    // The four corners of one grid cell, cut into two triangles along b-c. With 33
                    // columns, row 1 and column 2 give a = 35, b = 36, c = 68 and d = 69.
                    const int a = row * grid.columns + column, b = a + 1, c = a + grid.columns, d = c + 1;
                    const int corners[2][3] = {{a, c, b}, {b, c, d}};
                    for (const auto& t : corners)
                    {
                        const PartVec p0 = grid.positions[t[0]], p1 = grid.positions[t[1]], p2 = grid.positions[t[2]];
                        PartVec face = PartCross(PartSub(p1, p0), PartSub(p2, p0));
                        // This compares the squared length of the cross product, so faces with a
                        // length under 1e-9 are dropped. An exact zero test would not do, because
                        // sin(pi) in floating point is tiny but not zero at the bottom pole.
                        if (PartDot(face, face) < 1e-18)
                            continue; // a pole's degenerate corner
                        const PartVec middle = PartScale(PartAdd(PartAdd(p0, p1), p2), 1.0 / 3.0);
                        const PartVec centre = PartScale(PartAdd(grid.centres[row], grid.centres[row + 1]), 0.5);
                        // The face points outward when it leans away from the midpoint of its two
                        // rows' centres. Testing each triangle makes the result independent of the
                        // direction in which the rows and columns were laid out.
                        const bool outward = PartDot(face, PartSub(middle, centre)) >= 0;
                        if (!outward)
                            face = PartScale(face, -1);
                        // Swapping the last two corners turns the winding over together with the
                        // negated face, so the cross product of the emitted order points outward
                        // in both cases.
                        const int order[3] = {t[0], outward ? t[1] : t[2], outward ? t[2] : t[1]};
                        for (int i : order)
                        {
                            indices.push_back(i);
                            // The face vector is added at its full length, which is twice the
                            // triangle's area, so large triangles weigh more in the shared normal
                            // than slivers.
                            normals[i] = PartAdd(normals[i], face);
                        }
                    }
                }
            // The first and last column are the same points of a closed surface.
            for (int row = 0; row < grid.rows; ++row)
            {
                // Column 0 and the last column are separate vertices, each touched only by the
                // faces on its own side. With 32 segments those are vertices 0 and 32 of the first
                // row. Giving both the sum keeps a crease from showing along the seam.
                const int first = row * grid.columns, last = first + grid.columns - 1;
                const PartVec sum = PartAdd(normals[first], normals[last]);
                normals[first] = normals[last] = sum;
            }
            for (int pole = 0; pole < 2; ++pole)
            {
                if (!(pole == 0 ? grid.poleFirst : grid.poleLast))
                    continue;
                const int row = pole == 0 ? 0 : grid.rows - 1;
                PartVec sum;
                for (int column = 0; column < grid.columns; ++column)
                    sum = PartAdd(sum, normals[row * grid.columns + column]);
                // All columns of a pole row lie at one point, so they get one normal; otherwise
                // the tip would be shaded as a fan of facets.
                for (int column = 0; column < grid.columns; ++column)
                    normals[row * grid.columns + column] = sum;
            }
            std::ostringstream out;
            out << "compression 0\n";
            for (const PartVec& p : grid.positions)
            {
                out << 'v';
                PartWriteNumber(out, p.x);
                PartWriteNumber(out, p.y);
                PartWriteNumber(out, p.z);
                out << '\n';
            }
            for (size_t i = 0; i < count; ++i)
            {
                // When the summed normal is too short, the direction away from the row's centre is
                // used. At a pole the point is its own centre, so that is zero as well and
                // straight up remains. i / columns gives the vertex's row.
                const PartVec n = PartNormalized(normals[i], PartNormalized(PartSub(grid.positions[i], grid.centres[i / grid.columns]), {0, 1, 0}));
                out << 'n';
                PartWriteNumber(out, n.x);
                PartWriteNumber(out, n.y);
                PartWriteNumber(out, n.z);
                out << '\n';
            }
            out << "submesh triangles\n";
            for (size_t i = 0; i < indices.size(); i += 3)
                out << "i " << indices[i] << ' ' << indices[i + 1] << ' ' << indices[i + 2] << '\n';
            return out.str();
        }

        // Builds the rows from the top pole down. The reads are chained with ||, so the first
        // failure stops the chain and its message is kept; Finish has to stay last.
        bool PartEllipsoid(PartParameterReader& read, PartGrid& grid)
        {
            std::vector<double> radii;
            double taper = 0, twist = 0;
            int around = 0, down = 0;
            if (!read.Numbers("radii", 3, 1e-4, 1e4, nullptr, radii) || !read.Number("taper", -0.95, 0.95, 0, taper) ||
                !read.Number("twist", -720, 720, 0, twist) || !read.Segments(32, 20, around, down) || !read.Finish())
                return false;
            grid.columns = around + 1;
            grid.rows = down + 1;
            grid.poleFirst = grid.poleLast = true;
            for (int row = 0; row <= down; ++row)
            {
                // Rows are evenly spaced in angle, not in height, and theta runs from 0 at the top
                // to pi at the bottom.
                const double theta = kPartPi * row / down;
                // 0 at the top, 1 at the bottom.
                const double towardsBottom = 0.5 * (1 - std::cos(theta));
                // A taper of 0.5 leaves the top at full width, the equator at 0.75 and the bottom
                // at 0.5; a negative taper widens the bottom. The limit of 0.95 keeps the factor
                // at 0.05 or more, so the surface can't turn inside out.
                const double width = 1 - taper * towardsBottom;
                // The twist grows from the top in the same way: 180 degrees turns the equator by
                // 90. It is converted to radians here.
                const double turn = twist * towardsBottom * kPartPi / 180;
                const double y = radii[1] * std::cos(theta);
                grid.centres.push_back({0, y, 0});
                for (int column = 0; column <= around; ++column)
                {
                    // The modulo gives the last column exactly the first one's angle. Using 2 * pi
                    // instead would leave rounding differences between the two sides of the seam.
                    const double phi = 2 * kPartPi * (column % around) / around + turn;
                    const double ring = std::sin(theta) * width;
                    grid.positions.push_back({radii[0] * ring * std::cos(phi), y, radii[2] * ring * std::sin(phi)});
                }
            }
            return true;
        }

        // The centripetal-free (uniform) Catmull-Rom spline through the points, ends repeated.
        PartVec PartSplinePoint(const std::vector<PartVec>& points, double t)
        {
            const int segments = int(points.size()) - 1;
            // The spans between points share t equally, whatever their lengths. With 3 points, t =
            // 0.75 gives scaled = 1.5, so i = 1 and u = 0.5: halfway between the second and third
            // points.
            const double scaled = std::clamp(t, 0.0, 1.0) * segments;
            // At t = 1 scaled equals the number of spans. Holding i at the last span gives u = 1
            // there and keeps points[i + 1] in range.
            const int i = std::min(int(scaled), segments - 1);
            const double u = scaled - i;
            // The neighbours p0 and p3 only shape the curve, which itself runs from p1 at u = 0 to
            // p2 at u = 1. At either end the missing neighbour is replaced by the end point.
            const PartVec p0 = points[std::max(i - 1, 0)], p1 = points[i], p2 = points[i + 1], p3 = points[std::min(i + 2, segments)];
            const double u2 = u * u, u3 = u2 * u;
            auto axis = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u2 + (-a + 3 * b - 3 * c + d) * u3);
            };
            return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z)};
        }

        // Circles of `around` points about each centre, across the path, their frame carried along
        // it without turning (so the tube does not twist).
        void PartSweep(const std::vector<PartVec>& centres, double startRadius, double endRadius, int around, PartGrid& grid)
        {
            // Needs at least two centres: centres[1] is read below and the radius is divided by
            // along. Both callers pass four or more, as there are at least 3 segments.
            const int along = int(centres.size()) - 1;
            grid.columns = around + 1;
            grid.rows = along + 1;
            PartVec previousTangent = PartNormalized(PartSub(centres[1], centres[0]), {0, 1, 0});
            PartVec normal = PartCross(previousTangent, {0, 0, 1});
            // A path that starts along z makes the first cross product vanish, so the x axis is
            // used to find a starting normal.
            if (PartDot(normal, normal) < 1e-6)
                normal = PartCross(previousTangent, {1, 0, 0});
            normal = PartNormalized(normal, {1, 0, 0});
            for (int row = 0; row <= along; ++row)
            {
                const PartVec here = centres[row];
                // The tangent spans the neighbours on both sides, which smooths the rings through
                // bends; at the two ends the row itself stands in for the missing neighbour.
                const PartVec next = centres[std::min(row + 1, along)], before = centres[std::max(row - 1, 0)];
                // If the path doubles back so that both neighbours coincide, the previous row's
                // tangent is kept.
                const PartVec tangent = PartNormalized(PartSub(next, before), previousTangent);
                // Carry the normal over to the new tangent's plane.
                normal = PartNormalized(PartSub(normal, PartScale(tangent, PartDot(normal, tangent))), PartCross(tangent, {0, 0, 1}));
                // The tangent and normal are perpendicular unit vectors, so their cross product
                // already has length 1.
                const PartVec binormal = PartCross(tangent, normal);
                previousTangent = tangent;
                // Evaluated from the left in double, so row / along is never an integer division.
                // From 1 to 0.5 over 4 steps, row 2 gets 0.75.
                const double radius = startRadius + (endRadius - startRadius) * row / along;
                grid.centres.push_back(here);
                for (int column = 0; column <= around; ++column)
                {
                    const double phi = 2 * kPartPi * (column % around) / around;
                    const PartVec offset = PartAdd(PartScale(normal, std::cos(phi) * radius), PartScale(binormal, std::sin(phi) * radius));
                    grid.positions.push_back(PartAdd(here, offset));
                }
            }
        }

        // Samples the spline through the given points and sweeps circles along it. Only the side
        // wall is made; no pole is set and the ends stay open.
        bool PartTube(PartParameterReader& read, PartGrid& grid)
        {
            std::vector<PartVec> points;
            std::vector<double> radius;
            int around = 0, along = 0;
            if (!read.Points("points", points))
                return false;
            // One radius, or a start and an end one.
            if (!read.Numbers("radius", read.Count("radius") == 2 ? 2 : 1, 1e-4, 1e4, nullptr, radius))
                return false;
            if (radius.size() == 1)
                radius.push_back(radius[0]);
            if (!read.Segments(12, 24, around, along) || !read.Finish())
                return false;
            std::vector<PartVec> centres;
            for (int i = 0; i <= along; ++i)
                centres.push_back(PartSplinePoint(points, double(i) / along));
            // Squared distances are compared, so neighbouring centres closer than 1e-7 are
            // refused. Such a step would give the sweep no reliable direction.
            for (size_t i = 1; i < centres.size(); ++i)
                if (PartDot(PartSub(centres[i], centres[i - 1]), PartSub(centres[i], centres[i - 1])) < 1e-14)
                    return read.Fail("points: the path has repeated points");
            PartSweep(centres, radius[0], radius[1], around, grid);
            return true;
        }

        // Sweeps a circle of constant radius along an elliptical arc about the y axis. thickness
        // is that circle's radius, so the band is twice as wide as the number given.
        bool PartArc(PartParameterReader& read, PartGrid& grid)
        {
            std::vector<double> radii;
            double thickness = 0, from = 0, to = 0, drop = 0;
            int around = 0, along = 0;
            if (!read.Numbers("radii", 2, 1e-4, 1e4, nullptr, radii) || !read.Number("thickness", 1e-4, 1e3, 0, thickness) ||
                !read.Number("from", -720, 720, 0, from) || !read.Number("to", -720, 720, 0, to) || !read.Number("drop", -1e3, 1e3, 0, drop) ||
                !read.Segments(8, 32, around, along) || !read.Finish())
                return false;
            // Only the default of 0 can get here, as given values start at 1e-4.
            if (thickness <= 0)
                return read.Fail("the surface needs thickness");
            if (std::fabs(to - from) < 1e-3)
                return read.Fail("from and to: the arc is empty");
            std::vector<PartVec> centres;
            for (int i = 0; i <= along; ++i)
            {
                const double f = double(i) / along, angle = (from + (to - from) * f) * kPartPi / 180;
                // Angle 0 lies on +x and 90 degrees on +z. drop lowers the path evenly: with a
                // drop of 2, the middle of the arc sits at y = -1 and its end at -2.
                centres.push_back({radii[0] * std::cos(angle), -drop * f, radii[1] * std::sin(angle)});
            }
            PartSweep(centres, thickness, thickness, around, grid);
            return true;
        }

        // The store behind FindPartModel and ClearPartModels, created on first use. There is no
        // lock around it, so calls that use it must not overlap.
        std::map<std::string, std::string>& PartModels()
        {
            static std::map<std::string, std::string> models;
            return models;
        }

        // Also strips '\r', so files with Windows line ends read the same; a blank line comes back
        // empty.
        std::string PartTrim(const std::string& text)
        {
            const size_t first = text.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                return std::string();
            return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
        }
    }

    // parameters may hold only what the chosen surface knows, since anything else makes Finish
    // fail. modelText is written only on success, and error must not be null.
    bool TessellatePartSurface(const std::string& surface, const PartSurfaceParameters& parameters, const std::string& where,
                               std::string& modelText, std::string* error)
    {
        PartParameterReader read(parameters, where, error);
        PartGrid grid;
        bool made = false;
        if (surface == "ellipsoid")
            made = PartEllipsoid(read, grid);
        else if (surface == "tube")
            made = PartTube(read, grid);
        else if (surface == "arc")
            made = PartArc(read, grid);
        else
            return read.Fail("unknown surface '" + surface + "'");
        if (!made)
            return false;
        modelText = PartGridModel(grid);
        return true;
    }

    // Results are collected in local containers and handed over at the end, so a failure on any
    // line leaves both sceneLines and the stored models as they were.
    bool ExpandPartsFile(const std::string& sourceFolder, const std::string& file, const std::string& parent,
                         std::vector<std::string>& sceneLines, std::string* error)
    {
        std::ifstream in(sourceFolder + "/" + file);
        if (!in)
        {
            *error = "cannot read the parts file " + file;
            return false;
        }
        const size_t slash = file.find_last_of('/');
        const std::string shortName = slash == std::string::npos ? file : file.substr(slash + 1);
        // Groups and parts share one set of names, so a group and a part can't have the same one;
        // materials are checked separately and may reuse a name.
        std::set<std::string> names, groups, materials;
        std::vector<std::string> objects, components, materialLines;
        std::map<std::string, std::string> made;
        std::string line;
        int number = 0;
        while (std::getline(in, line))
        {
            ++number;
            line = PartTrim(line);
            if (line.empty() || line[0] == '#')
                continue;
            const std::string where = shortName + ":" + std::to_string(number) + ": ";
            std::istringstream words(line);
            std::string keyword, name;
            words >> keyword >> name;
            if (keyword == "material")
            {
                if (name.empty() || !materials.insert(name).second)
                {
                    *error = where + (name.empty() ? "expected \"material <name> shader=<file> ...\"" : "the material '" + name + "' is made twice");
                    return false;
                }
                // The line is passed on whole. Only the material's name is looked at here; its
                // other settings are not checked.
                materialLines.push_back(line);
                continue;
            }
            if (keyword != "group" && keyword != "part")
            {
                *error = where + "expected a material, group or part line";
                return false;
            }
            // A '=' in the second word means the name was left out, as in "part surface=tube".
            if (name.empty() || name.find('=') != std::string::npos)
            {
                *error = where + "expected \"" + keyword + " <name> key=value ...\"";
                return false;
            }
            if (!names.insert(name).second)
            {
                *error = where + "the name '" + name + "' is used twice";
                return false;
            }
            PartSurfaceParameters settings;
            std::string word;
            while (words >> word)
            {
                const size_t equals = word.find('=');
                if (equals == std::string::npos || equals == 0)
                {
                    *error = where + "'" + word + "' is not key=value";
                    return false;
                }
                // The split is at the first '=', so a value may contain more of them, but no
                // blanks, because words end there. emplace refuses a key already present.
                if (!settings.emplace(word.substr(0, equals), word.substr(equals + 1)).second)
                {
                    *error = where + "the " + keyword + " '" + name + "' gives " + word.substr(0, equals) + " twice";
                    return false;
                }
            }
            // Removes each setting it returns. What is left of a part's settings then goes to the
            // surface as its parameters, and a group must have nothing left.
            auto take = [&settings](const char* key, const char* fallback) {
                auto found = settings.find(key);
                if (found == settings.end())
                    return std::string(fallback);
                std::string value = found->second;
                settings.erase(found);
                return value;
            };
            const std::string owner = take("parent", "");
            // A parent must already have been read as a group, which rules out cycles and puts
            // parent lines before their children in the output.
            if (!owner.empty() && groups.count(owner) == 0)
            {
                *error = where + "the " + keyword + " '" + name + "' names the parent '" + owner + "', which is not a group above it";
                return false;
            }
            const std::string position = take("pos", "0,0,0"), rotation = take("rot", "0,0,0");
            std::vector<double> xyz, angles;
            if (!ReadPartNumbers(position, 3, xyz) || !ReadPartNumbers(rotation, 3, angles))
            {
                *error = where + "the " + keyword + " '" + name + "': pos and rot take three finite numbers";
                return false;
            }
            std::ostringstream object;
            // Objects without a parent setting hang under the parent given by the caller.
            object << name << ' ' << (owner.empty() ? parent : owner);
            for (double v : xyz)
                PartWriteNumber(object, v);
            object << " rot=" << angles[0] << ',' << angles[1] << ',' << angles[2];
            objects.push_back(object.str());
            if (keyword == "group")
            {
                if (!settings.empty())
                {
                    *error = where + "the group '" + name + "' has no setting '" + settings.begin()->first + "'";
                    return false;
                }
                groups.insert(name);
                continue;
            }
            const std::string surface = take("surface", ""), material = take("material", "");
            if (surface.empty() || material.empty())
            {
                *error = where + "the part '" + name + "' needs a surface and a material";
                return false;
            }
            if (materials.count(material) == 0)
            {
                *error = where + "the part '" + name + "' uses the material '" + material + "', which is not made above it";
                return false;
            }
            std::string model;
            if (!TessellatePartSurface(surface, settings, where + "the part '" + name + "': ", model, error))
                return false;
            // The key uses the path as the caller gave it, not the short name from the messages,
            // so equally named files in different folders stay apart. Part names are unique within
            // a file, so no model overwrites another here.
            const std::string modelFile = file + "#" + name;
            made[modelFile] = model;
            components.push_back("= " + name + " MeshFilter model=" + modelFile);
            components.push_back("= " + name + " MeshRenderer material=" + material);
        }
        // A file with only materials or groups is an error too.
        if (made.empty())
        {
            *error = shortName + ": the parts file has no part";
            return false;
        }
        // Nothing below can be refused any more, so the models are stored now. Expanding the same
        // file again replaces the models whose keys match.
        for (auto& entry : made)
            PartModels()[entry.first] = std::move(entry.second);
        // The three lists are kept apart for this order: materials come before the components that
        // use them, and objects before the components attached to them by name.
        sceneLines.insert(sceneLines.end(), materialLines.begin(), materialLines.end());
        sceneLines.insert(sceneLines.end(), objects.begin(), objects.end());
        sceneLines.insert(sceneLines.end(), components.begin(), components.end());
        return true;
    }

    // file is the full "file#part" key; an unknown key gives null. The pointer leads into the
    // store: adding other models leaves it valid, but expanding the same file again changes the
    // text behind it.
    const std::string* FindPartModel(const std::string& file)
    {
        auto found = PartModels().find(file);
        return found == PartModels().end() ? nullptr : &found->second;
    }

    // Pointers obtained from FindPartModel are invalid after this call.
    void ClearPartModels()
    {
        PartModels().clear();
    }
}
