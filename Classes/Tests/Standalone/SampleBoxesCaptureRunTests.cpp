// The sample scene's three lit boxes in the frames the player captures: every probe pixel on a box
// is worked out here from the scene's numbers (the ray through the pixel centre of the main camera,
// the box it meets first and the face it enters, the box's own ray test towards the sun against
// the other boxes, the sample's Lambert-and-fog shading with the sun and the fill light) and
// compared with the capture. Probes within a margin of a face's edge or of another box's shadow
// are left out. The lit colours stay below 1, so each face shows its own shading (none clips to
// white), and the two faces the camera sees of each box differ clearly.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
// The captured and the expected colours of the probes on one face of one box.
struct BoxFaceProbes
{
    int count = 0;
    SceneVec capturedSum = {0, 0, 0};
    double brightestLit = 0; // the largest channel of the unfogged lit colour
};

// The face's key: the box's name and the face's local axis and side.
std::string BoxFaceName(const SampleBox& box, SceneVec worldNormal)
{
    const SceneVec n = SampleUnturn(worldNormal, box.degrees);
    const char* face = n.x > 0.5 ? "+x" : n.x < -0.5 ? "-x" : n.y > 0.5 ? "+y" : n.y < -0.5 ? "-y" : n.z > 0.5 ? "+z" : "-z";
    return std::string(box.name) + " " + face;
}

// The point lies within `margin` of an edge of the face it is on (local coordinates of the unit box).
bool NearFaceEdge(const SampleBox& box, SceneVec at, double margin)
{
    const SceneVec local = SampleUnturn(at - box.centre, box.degrees);
    const double c[3] = {std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)};
    // The face's own axis has |c| = 0.5; the two others must stay clear of the edges.
    const int faceAxis = c[0] >= c[1] && c[0] >= c[2] ? 0 : c[1] >= c[2] ? 1 : 2;
    for (int a = 0; a < 3; ++a)
        if (a != faceAxis && c[a] > 0.5 - margin)
            return true;
    return false;
}
}

TEST(SampleBoxesCaptureRun, EachBoxShowsTwoDifferentlyLitFacesWithTheSampleShading)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const std::string captures = folder / "captures";
    const int frame = 2;
    const CapturedFrame captured = CaptureSampleFrameTwo("SampleBoxesCaptureRunTests", bundle, captures);
    ASSERT_TRUE(captured.read) << captured.error;
    const int w = captured.width, h = captured.height;

    // The heart's script ran once before frame 0 and once per frame since.
    const std::vector<SampleBox> boxes = SampleBoxesAfterUpdates(frame + 1);
    const SceneVec eye = kSampleCameraPosition, toSun = SampleToSun();
    // Pixel centres this close to a face's edge, or shadow rays this close to another box, are
    // not judged: the rasterizer's coverage and the shadow map's texels and bias blur them.
    const double margin = 0.06;
    std::map<std::string, BoxFaceProbes> faces;
    int checked = 0, wrong = 0;
    // The title, a GUI text anchored 0.85 up the screen (row 14 of 96, centred), is drawn over
    // columns 24 to 104 of the rows above row 30; no probe lies there.
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
        {
            if (row < 30 && column >= 24 && column <= 104)
                continue;
            const SceneVec dir = SampleCameraPixelRay(column, row, w, h);
            // The box the ray meets first, and the face it enters.
            const SampleBox* hit = nullptr;
            double t = 1e9;
            SceneVec normal = {0, 0, 0};
            for (const SampleBox& box : boxes)
            {
                double boxT = 0;
                SceneVec boxNormal = {0, 0, 0};
                if (SampleRayHitsBox(eye, dir, box, 0.0, t, &boxT, &boxNormal) && boxT < t)
                {
                    hit = &box;
                    t = boxT;
                    normal = boxNormal;
                }
            }
            if (hit == nullptr)
                continue;
            const SceneVec at = eye + dir * t;
            if (NearFaceEdge(*hit, at, margin))
                continue;
            std::vector<SampleBox> others;
            bool coveredNearby = false;
            for (const SampleBox& box : boxes)
                if (&box != hit)
                {
                    others.push_back(box);
                    // Another box's silhouette just in front of this face.
                    coveredNearby = coveredNearby || SampleRayHitsBox(eye, dir, box, margin, t);
                }
            if (coveredNearby)
                continue;
            // A box never shadows its own faces that turn towards the sun; the others may.
            const bool inShadow = SampleRayHitsAnyBox(at, toSun, others, -margin, 1e9);
            const bool clearlyLit = !SampleRayHitsAnyBox(at, toSun, others, margin, 1e9);
            if (!inShadow && !clearlyLit)
                continue;
            // A face turned only a little towards the sun may shadow itself (the shadow map's
            // bias decides); the scene has none in view, and any such probe is not judged.
            const double sunNL = SceneDot(normal, toSun);
            if (sunNL > 0.0 && sunNL < 0.25)
                continue;
            const SceneVec lit = SampleLit(hit->albedo, at, normal, !inShadow);
            const SceneVec want = SampleFogged(lit, t * dir.z);
            const uint8_t* p = captured.Pixel(column, row);
            BoxFaceProbes& face = faces[BoxFaceName(*hit, normal)];
            ++face.count;
            face.capturedSum = face.capturedSum + SceneVec{double(p[0]), double(p[1]), double(p[2])};
            face.brightestLit = std::max({face.brightestLit, lit.x, lit.y, lit.z});
            ++checked;
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::fabs(double(p[c]) - (c == 0 ? want.x : c == 1 ? want.y : want.z) * 255.0) <= 4.0;
            if (!near && ++wrong <= 12)
                ADD_FAILURE() << BoxFaceName(*hit, normal) << (inShadow ? " (shadowed)" : "") << " at (" << at.x << ", " << at.y << ", " << at.z
                              << "), pixel (" << column << ", " << row << "): got (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                              << "), want (" << want.x * 255.0 << ", " << want.y * 255.0 << ", " << want.z * 255.0 << ")";
        }
    EXPECT_EQ(0, wrong) << "of " << checked << " box probes";

    // Each box shows two faces, each well covered by probes, whose captured colours differ
    // clearly: the box's shading shows. No face's light reaches 1 in any channel.
    for (const SampleBox& box : boxes)
    {
        std::vector<std::pair<std::string, const BoxFaceProbes*>> seen;
        for (const auto& entry : faces)
            if (entry.first.compare(0, std::string(box.name).size() + 1, std::string(box.name) + " ") == 0 && entry.second.count >= 20)
                seen.push_back({entry.first, &entry.second});
        ASSERT_GE(seen.size(), 2u) << box.name << ": two faces in view, each with 20 probes or more";
        std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second->count > b.second->count; });
        const SceneVec first = seen[0].second->capturedSum * (1.0 / seen[0].second->count);
        const SceneVec second = seen[1].second->capturedSum * (1.0 / seen[1].second->count);
        const double difference = std::max({std::fabs(first.x - second.x), std::fabs(first.y - second.y), std::fabs(first.z - second.z)});
        EXPECT_GT(difference, 24.0) << box.name << ": faces " << seen[0].first << " (" << first.x << ", " << first.y << ", " << first.z << ") and "
                                    << seen[1].first << " (" << second.x << ", " << second.y << ", " << second.z << ")";
        for (const auto& face : seen)
            EXPECT_LT(face.second->brightestLit, 0.95) << face.first << ": the lit colour stays below 1";
    }
}
