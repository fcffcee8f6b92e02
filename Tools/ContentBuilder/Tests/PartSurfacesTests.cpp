// The builder's parametric parts: each surface's text model lies on the surface its parameters
// describe (checked against the formulas here), faces outwards with outward unit normals, and
// has the grid of vertices its segments ask for; bad parameters are refused with their text; a
// parts file becomes scene lines of its groups and parts.

#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/PartSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace PartSurfacesTests
{
using ContentBuilder::PartSurfaceParameters;
using ContentBuilder::TessellatePartSurface;

// Tessellates surfaces into a text model, reads that text back into vectors, and measures the
// result against formulas worked out independently in the tests. PartsTestMake runs the builder
// and hands its text to PartsTestRead; PartsTestFacesOutward then checks winding and normals for
// shapes whose inner point can be computed. The tests index vertices row by row, each row holding
// one more vertex than its segments around, because the first vertex is repeated at the seam.
// Refusals are compared by their full text. The parts file test also uses a store of models shared
// between calls, which it clears at both ends.
struct PartsTestVec
{
    double x, y, z;
};

// The positions, normals and triangles of a text model.
struct PartsTestModel
{
    // The two run in parallel: entry i of normals belongs to entry i of positions.
    std::vector<PartsTestVec> positions, normals;
    // Three entries make a triangle, each a zero-based index into positions.
    std::vector<int> indices;
};

// Sorts lines by their first word: "v" and "n" need three numbers, while "i" takes as many as
// follow. Other lines are skipped, and so is a "v" or "n" line cut short, which then shows up as a
// wrong count.
PartsTestModel PartsTestRead(const std::string& text)
{
    PartsTestModel model;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string key;
        words >> key;
        PartsTestVec v{};
        if (key == "v" && words >> v.x >> v.y >> v.z)
            model.positions.push_back(v);
        else if (key == "n" && words >> v.x >> v.y >> v.z)
            model.normals.push_back(v);
        else if (key == "i")
            for (int i; words >> i;)
                model.indices.push_back(i);
    }
    return model;
}

// Uses EXPECT because gtest's ASSERT macros only work in functions returning void. After a refusal
// the test therefore goes on with whatever text there is.
PartsTestModel PartsTestMake(const std::string& surface, const PartSurfaceParameters& parameters)
{
    std::string text, error;
    EXPECT_TRUE(TessellatePartSurface(surface, parameters, "", text, &error)) << error;
    return PartsTestRead(text);
}

PartsTestVec PartsTestSub(PartsTestVec a, PartsTestVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double PartsTestDot(PartsTestVec a, PartsTestVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. Swapping the operands flips the sign, and with it what counts
// as outward.
PartsTestVec PartsTestCross(PartsTestVec a, PartsTestVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Every triangle's face (right-handed cross of its edges, the form the scene's models use) points
// away from `inside` at its corners, and every normal is of unit length and outward.
void PartsTestFacesOutward(const PartsTestModel& model, PartsTestVec (*inside)(PartsTestVec), const char* name)
{
    // These two must hold before the loops below index in threes and in parallel. An ASSERT here
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(0u, model.indices.size() % 3) << name;
    ASSERT_EQ(model.positions.size(), model.normals.size()) << name;
    int inward = 0;
    for (size_t i = 0; i < model.indices.size(); i += 3)
    {
        const PartsTestVec a = model.positions[model.indices[i]], b = model.positions[model.indices[i + 1]], c = model.positions[model.indices[i + 2]];
        // The order of the corners decides the direction: exchanging b and c would turn the face
        // round.
        const PartsTestVec face = PartsTestCross(PartsTestSub(b, a), PartsTestSub(c, a));
        const PartsTestVec middle{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        // Adds 1 for a face that points inwards. Zero counts too, so a triangle without area fails
        // as well.
        inward += PartsTestDot(face, PartsTestSub(middle, inside(middle))) <= 0;
    }
    EXPECT_EQ(0, inward) << name << ": triangles facing inwards";
    int bad = 0;
    for (size_t i = 0; i < model.normals.size(); ++i)
    {
        const PartsTestVec n = model.normals[i], p = model.positions[i];
        // The tolerance is on the squared length, so the length itself may differ from 1 by about
        // 0.00005.
        bad += std::fabs(PartsTestDot(n, n) - 1) > 1e-4 || PartsTestDot(n, PartsTestSub(p, inside(p))) <= 0;
    }
    EXPECT_EQ(0, bad) << name << ": normals not unit or not outward";
}

TEST(PartSurfaces, AnEllipsoidTaperedAndTwistedLiesOnItsSurfaceWithTheApexDown)
{
    struct Case
    {
        const char* name;
        double a, b, c, taper, twist;
        int around, down;
    };
    // The last two cases sit on the accepted limits: 3 and 128 segments, and a taper of 0.95. A
    // negative taper widens the shape towards the bottom.
    const Case cases[] = {
        {"plain", 0.5, 1.0, 0.25, 0, 0, 16, 8},
        {"tapered", 0.3, 0.4, 0.3, 0.6, 0, 12, 10},
        {"widening", 0.3, 0.4, 0.3, -0.5, 0, 12, 10},
        {"twisted", 0.3, 0.4, 0.3, 0.6, 35, 24, 12},
        {"fewest", 1, 1, 1, 0, 0, 3, 3},
        {"most", 1, 1, 1, 0.95, 0, 128, 128},
    };
    constexpr double pi = 3.14159265358979323846;
    for (const Case& c : cases)
    {
        // std::to_string writes six decimals, which is enough for each value in the table: 0.25
        // becomes "0.250000".
        PartSurfaceParameters p{{"radii", std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c)},
                                {"taper", std::to_string(c.taper)},
                                {"twist", std::to_string(c.twist)},
                                {"segments", std::to_string(c.around) + "," + std::to_string(c.down)}};
        const PartsTestModel model = PartsTestMake("ellipsoid", p);
        // One extra column for the seam and one extra row for the second pole: 16 by 8 segments
        // give 17 * 9 = 153 vertices. It is asserted because the loops below index by this layout.
        ASSERT_EQ(size_t((c.around + 1) * (c.down + 1)), model.positions.size()) << c.name;
        // Each vertex: at height y the cross-section is the ellipse of a, c scaled by the ring's
        // sine and the taper (0 at the top, all of it at the bottom), turned by the twist.
        int off = 0;
        for (int row = 0; row <= c.down; ++row)
            for (int column = 0; column <= c.around; ++column)
            {
                const PartsTestVec v = model.positions[row * (c.around + 1) + column];
                // theta runs from 0 at the top to pi at the last row, and bottom from 0 to 1 with
                // it. Halfway down, theta is pi / 2 and bottom is 0.5.
                const double theta = pi * row / c.down, bottom = 0.5 * (1 - std::cos(theta));
                // For "tapered" at row 5 of 10 this is (1 - 0.6 * 0.5) * 1 = 0.7, so the
                // half-width along x is 0.3 * 0.7 = 0.21.
                const double width = (1 - c.taper * bottom) * std::sin(theta);
                // The modulo sends the seam column back to column 0, so both are expected at the
                // same place. The twist is in degrees and grows with bottom: 35 gives 17.5 degrees
                // halfway down.
                const double phi = 2 * pi * (column % c.around) / c.around + c.twist * bottom * pi / 180;
                const PartsTestVec expected{c.a * width * std::cos(phi), c.b * std::cos(theta), c.c * width * std::sin(phi)};
                // A vertex adds at most 1 however many axes are off, so the total is a number of
                // vertices.
                off += std::fabs(v.x - expected.x) > 1e-5 || std::fabs(v.y - expected.y) > 1e-5 || std::fabs(v.z - expected.z) > 1e-5;
            }
        EXPECT_EQ(0, off) << c.name << ": vertices off the surface";
        // At both poles the sine makes the width zero, so the whole last row meets in one point
        // and its last vertex can stand for it.
        EXPECT_NEAR(-c.b, model.positions.back().y, 1e-6) << c.name << ": the apex is at the bottom";
        EXPECT_NEAR(c.b, model.positions.front().y, 1e-6) << c.name;
        // Inside: a point on the axis nearer the middle (the poles' own normals point along it).
        PartsTestFacesOutward(model, [](PartsTestVec p) { return PartsTestVec{0, 0.5 * p.y, 0}; }, c.name);
        // Closed: 2 triangles a cell less the pole rows' degenerate ones.
        EXPECT_EQ(size_t(3 * 2 * c.around * (c.down - 1)), model.indices.size()) << c.name;
    }
}

TEST(PartSurfaces, TubesAndArcsSweepACircleOfTheirRadiusAlongTheirPath)
{
    // A straight tube along y: every ring is the circle of the radius going from start to end.
    {
        // Eight segments around and ten along. The radius goes from 0.2 to 0.1 over ten steps,
        // which is 0.01 a row.
        const PartsTestModel tube = PartsTestMake("tube", {{"points", "0,0,0;0,1,0;0,2,0"}, {"radius", "0.2,0.1"}, {"segments", "8,10"}});
        ASSERT_EQ(size_t(9 * 11), tube.positions.size());
        int off = 0;
        // Below the first ring's height of 0, so row 0 passes the rising check too.
        double previous = -1;
        for (int row = 0; row <= 10; ++row)
        {
            // The ring's first vertex sets the height that the others in the row must share.
            const double y = tube.positions[row * 9].y;
            off += y <= previous;
            previous = y;
            for (int column = 0; column <= 8; ++column)
            {
                const PartsTestVec v = tube.positions[row * 9 + column];
                // hypot gives the distance from the y axis. Row 5 must lie at 0.2 - 0.05 = 0.15.
                off += std::fabs(v.y - y) > 1e-6 || std::fabs(std::hypot(v.x, v.z) - (0.2 - 0.01 * row)) > 1e-5;
            }
        }
        EXPECT_EQ(0, off) << "rings across the path, rising, their radius going down";
        EXPECT_NEAR(0, tube.positions.front().y, 1e-6);
        EXPECT_NEAR(2, tube.positions.back().y, 1e-6);
        // The inner point is on the axis at the same height, so the direction tested is purely
        // radial. A flat triangle across an end would give zero and count as inward.
        PartsTestFacesOutward(tube, [](PartsTestVec p) { return PartsTestVec{0, p.y, 0}; }, "straight tube");
    }
    // A bent spline through its points: it starts and ends at the first and last point, each ring
    // at the radius from its own centre (the ring's mean), and the rings' centres pass through
    // the middle point.
    {
        const PartsTestModel tube = PartsTestMake("tube", {{"points", "0,0,0;0.5,1,0;1,1,0.5"}, {"radius", "0.05"}, {"segments", "6,20"}});
        double nearestMiddle = 1e9;
        for (int row = 0; row <= 20; ++row)
        {
            PartsTestVec centre{0, 0, 0};
            // Leaves out the seam column. Counting that vertex twice would pull the mean towards
            // it by a seventh of the radius, about 0.007, far beyond the tolerance.
            for (int column = 0; column < 6; ++column)
            {
                const PartsTestVec v = tube.positions[row * 7 + column];
                centre = {centre.x + v.x / 6, centre.y + v.y / 6, centre.z + v.z / 6};
            }
            // Here the seam column is included, since it has to lie on the circle as well.
            for (int column = 0; column <= 6; ++column)
            {
                const PartsTestVec d = PartsTestSub(tube.positions[row * 7 + column], centre);
                EXPECT_NEAR(0.05, std::sqrt(PartsTestDot(d, d)), 1e-5) << row << "," << column;
            }
            if (row == 0)
            {
                // The first point is the origin, so the centre's own length is its distance from
                // that point.
                EXPECT_NEAR(0, std::sqrt(PartsTestDot(centre, centre)), 1e-5);
            }
            if (row == 20)
            {
                EXPECT_NEAR(0, std::sqrt(PartsTestDot(PartsTestSub(centre, {1, 1, 0.5}), PartsTestSub(centre, {1, 1, 0.5}))), 1e-5);
            }
            const PartsTestVec toMiddle = PartsTestSub(centre, {0.5, 1, 0});
            nearestMiddle = std::min(nearestMiddle, std::sqrt(PartsTestDot(toMiddle, toMiddle)));
        }
        // Passing between two rings is not enough: one of the 21 centres has to land on the middle
        // point itself.
        EXPECT_LT(nearestMiddle, 1e-5);
    }
    // An arc: its centre line is the ellipse between the angles, falling by the drop.
    {
        const PartsTestModel rib = PartsTestMake("arc", {{"radii", "1,0.5"}, {"thickness", "0.04"}, {"from", "90"}, {"to", "180"}, {"drop", "0.3"}, {"segments", "8,16"}});
        ASSERT_EQ(size_t(9 * 17), rib.positions.size());
        constexpr double pi = 3.14159265358979323846;
        // Every fourth row is a sample: 90, 112.5, 135, 157.5 and 180 degrees.
        for (int row = 0; row <= 16; row += 4)
        {
            const double angle = (90 + 90.0 * row / 16) * pi / 180;
            // The ellipse lies in the xz plane and the drop lowers y evenly by row. At row 8 the
            // angle is 135 degrees and the centre is about (-0.707, -0.15, 0.354).
            const PartsTestVec centre{std::cos(angle), -0.3 * row / 16, 0.5 * std::sin(angle)};
            for (int column = 0; column < 8; ++column)
            {
                const PartsTestVec d = PartsTestSub(rib.positions[row * 9 + column], centre);
                EXPECT_NEAR(0.04, std::sqrt(PartsTestDot(d, d)), 1e-5) << row;
            }
        }
    }
}

TEST(PartSurfaces, BadSurfacesAndParametersAreRefusedWithTheirText)
{
    struct Case
    {
        const char* surface;
        PartSurfaceParameters parameters;
        const char* error;   // empty: accepted
    };
    // Limits are tried on both sides: 0.95 passes and 0.96 does not, in either direction for a
    // refusal, and 3 and 128 segments pass where 2 and 129 do not.
    const Case cases[] = {
        {"blob", {{"radii", "1,1,1"}}, "here: unknown surface 'blob'"},
        {"ellipsoid", {}, "here: the surface needs radii"},
        {"ellipsoid", {{"radii", "nan,1,1"}}, "here: radii: 'nan,1,1' is not a usable value (expected 3 finite numbers)"},
        {"ellipsoid", {{"radii", "1,inf,1"}}, "here: radii: '1,inf,1' is not a usable value (expected 3 finite numbers)"},
        {"ellipsoid", {{"radii", "1,1"}}, "here: radii: '1,1' is not a usable value (expected 3 finite numbers)"},
        {"ellipsoid", {{"radii", "1,1,0"}}, "here: radii: '1,1,0' is out of range"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"taper", "NaN"}}, "here: taper: 'NaN' is not a usable value (expected 1 finite number)"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"taper", "0.95"}}, ""},
        {"ellipsoid", {{"radii", "1,1,1"}, {"taper", "0.96"}}, "here: taper: '0.96' is out of range"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"taper", "-0.96"}}, "here: taper: '-0.96' is out of range"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"segments", "3,3"}}, ""},
        {"ellipsoid", {{"radii", "1,1,1"}, {"segments", "2,3"}}, "here: segments: '2,3' is out of range"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"segments", "128,128"}}, ""},
        {"ellipsoid", {{"radii", "1,1,1"}, {"segments", "128,129"}}, "here: segments: '128,129' is out of range"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"segments", "8.5,8"}}, "here: segments: whole numbers expected"},
        {"ellipsoid", {{"radii", "1,1,1"}, {"colour", "red"}}, "here: the surface has no parameter 'colour'"},
        {"tube", {{"points", "0,0,0"}, {"radius", "1"}}, "here: points: at least two points expected"},
        {"tube", {{"points", "0,0,0;1,nan,0"}, {"radius", "1"}}, "here: points: '0,0,0;1,nan,0' is not a usable value (expected x,y,z;x,y,z;...)"},
        {"tube", {{"points", "0,0,0;0,0,0"}, {"radius", "1"}}, "here: points: the path has repeated points"},
        {"tube", {{"points", "0,0,0;0,1,0"}}, "here: the surface needs radius"},
        {"tube", {{"points", "0,0,0;0,1,0"}, {"radius", "1,2,3"}}, "here: radius: '1,2,3' is not a usable value (expected 1 finite number)"},
        {"arc", {{"radii", "1,1"}, {"from", "0"}, {"to", "90"}}, "here: the surface needs thickness"},
        {"arc", {{"radii", "1,1"}, {"thickness", "0.1"}, {"from", "10"}, {"to", "10"}}, "here: from and to: the arc is empty"},
    };
    for (const Case& c : cases)
    {
        std::string text, error;
        // The prefix "here: " is put in front of each message as given. The parts file test sees
        // the file, line and part name in that position.
        const bool made = TessellatePartSurface(c.surface, c.parameters, "here: ", text, &error);
        EXPECT_EQ(c.error[0] == '\0', made) << c.error;
        EXPECT_EQ(c.error, error);
        // The text must be filled exactly when the call succeeds, so a refusal leaves no partial
        // model behind.
        EXPECT_EQ(made, !text.empty()) << c.error;
    }
    // The points of a tube: 64 at most.
    for (int count : {64, 65})
    {
        std::string points;
        // Builds "0,0,0;0,1,0;0,2,0" and so on. The points all differ, so the rule against
        // repeated points cannot be what refuses the longer path.
        for (int i = 0; i < count; ++i)
            points += (i ? ";0," : "0,") + std::to_string(i) + ",0";
        std::string text, error;
        EXPECT_EQ(count == 64, TessellatePartSurface("tube", {{"points", points}, {"radius", "0.1"}}, "", text, &error)) << count;
        EXPECT_EQ(count == 64 ? "" : "points: more than 64 points", error);
    }
}

TEST(PartSurfaces, APartsFileBecomesTheSceneLinesOfItsGroupsAndParts)
{
    TemporaryFolder folder;
    const std::string root = folder.Path();
    // Models stay findable after ExpandPartsFile returns, so the test starts from an empty store.
    ContentBuilder::ClearPartModels();
    auto expand = [&](const std::string& text, std::vector<std::string>& lines, std::string& error) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read. Opening it again replaces the previous case's file.
        std::ofstream(root + "/m.parts.txt") << text;
        // The callers reuse lines and error from call to call; clearing them keeps one result out
        // of the next.
        lines.clear();
        error.clear();
        return ContentBuilder::ExpandPartsFile(root, "m.parts.txt", "Model", lines, &error);
    };
    const std::string material = "material Red shader=S.shader color=_Color:1,0,0,1\n";
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(expand(material + "# a comment\ngroup PT_Heart pos=1,2,3\n"
                                  "part PT_Heart.Apex parent=PT_Heart surface=ellipsoid radii=1,1,1 segments=3,3 rot=0,0,-35 material=Red\n",
                       lines, error))
        << error;
    // The group names no parent and goes under "Model", the name passed in. The comment line
    // yields nothing, and the part yields three lines: the object, its mesh filter and its
    // renderer. The part's missing pos becomes 0 0 0, and the group's missing rot 0,0,0.
    const std::vector<std::string> expected = {
        "material Red shader=S.shader color=_Color:1,0,0,1",
        "PT_Heart Model 1 2 3 rot=0,0,0",
        "PT_Heart.Apex PT_Heart 0 0 0 rot=0,0,-35",
        "= PT_Heart.Apex MeshFilter model=m.parts.txt#PT_Heart.Apex",
        "= PT_Heart.Apex MeshRenderer material=Red",
    };
    EXPECT_EQ(expected, lines);
    // The key is the file name, '#' and the part's name, the same text the MeshFilter line
    // carries.
    const std::string* model = ContentBuilder::FindPartModel("m.parts.txt#PT_Heart.Apex");
    ASSERT_NE(nullptr, model);
    // Segments of 3,3 give (3 + 1) * (3 + 1) = 16 vertices, so the stored model is the one this
    // part asked for.
    EXPECT_EQ(16u, PartsTestRead(*model).positions.size());
    // A group has no surface and therefore stores no model.
    EXPECT_EQ(nullptr, ContentBuilder::FindPartModel("m.parts.txt#PT_Heart"));

    struct Case
    {
        // Owns its text because the cases are joined together at run time.
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {material + "part P surface=blob material=Red\n", "m.parts.txt:2: the part 'P': unknown surface 'blob'"},
        {material + "\npart P surface=ellipsoid radii=1,nan,1 material=Red\n",
         "m.parts.txt:3: the part 'P': radii: '1,nan,1' is not a usable value (expected 3 finite numbers)"},
        {material + "part P surface=ellipsoid radii=1,1,1 material=Blue\n", "m.parts.txt:2: the part 'P' uses the material 'Blue', which is not made above it"},
        {material + "part P surface=ellipsoid radii=1,1,1 parent=G material=Red\n", "m.parts.txt:2: the part 'P' names the parent 'G', which is not a group above it"},
        {material + "part P radii=1,1,1 material=Red\n", "m.parts.txt:2: the part 'P' needs a surface and a material"},
        {material + "group G\ngroup G\n", "m.parts.txt:3: the name 'G' is used twice"},
        {material + "group G colour=red\n", "m.parts.txt:2: the group 'G' has no setting 'colour'"},
        {material + "group G pos=1,nan,0\n", "m.parts.txt:2: the group 'G': pos and rot take three finite numbers"},
        {material + "group G pos=1\n", "m.parts.txt:2: the group 'G': pos and rot take three finite numbers"},
        {material + "part P surface=ellipsoid radii=1,1,1 radii=2,2,2 material=Red\n", "m.parts.txt:2: the part 'P' gives radii twice"},
        {material + "part P surface=ellipsoid radii material=Red\n", "m.parts.txt:2: 'radii' is not key=value"},
        {material + "box P\n", "m.parts.txt:2: expected a material, group or part line"},
        {material + material, "m.parts.txt:2: the material 'Red' is made twice"},
        {material + "group G\n", "m.parts.txt: the parts file has no part"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(expand(c.text, lines, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
    // Called directly, so error still holds the last case's text; the next check shows that it is
    // replaced.
    EXPECT_FALSE(ContentBuilder::ExpandPartsFile(root, "none.parts.txt", "-", lines, &error));
    EXPECT_EQ("cannot read the parts file none.parts.txt", error);
    // Keeps this test's models from being found by tests that run later in the same process.
    ContentBuilder::ClearPartModels();
}
}
