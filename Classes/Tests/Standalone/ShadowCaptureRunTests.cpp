// The sample scene's sun casts the boxes' shadows onto the floor, in two cascades, seen in the
// frames the player captures. For every probe pixel on the floor the test finds the world point
// itself (the ray through the pixel centre of the main camera, met with the floor's plane), decides
// by its own ray test towards the sun against the boxes whether the point lies in their shadow,
// and computes the colour with the sample's Lambert-and-fog shading: the ambient share (and the fill
// light's) alone in the shadow, ambient plus sunlight outside. Probes near a shadow's edge (within a margin of the boxes'
// faces) are left out; those kept fall on both sides of the first cascade's split sphere.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// level0.txt: the floor and its material; the camera, the boxes and the lights are the shared
// sample numbers.
const SceneVec kFloorAlbedo = {0.7, 0.7, 0.66};
constexpr double kFloorMinX = -4, kFloorMaxX = 4, kFloorMinZ = -1, kFloorMaxZ = 7;
const SceneVec kShadowEye = kSampleCameraPosition;
constexpr double kShadowNear = 0.3;

// The sample's diffuse shading on the floor (normal +y), then squared-exponential fog over the
// view depth.
SceneVec ShadeFloor(SceneVec at, bool sunlit, double viewDepth)
{
    return SampleFogged(SampleLit(kFloorAlbedo, at, {0.0, 1.0, 0.0}, sunlit), viewDepth);
}

// A number under [QualitySettings] in the sample's settings.txt.
bool QualityNumber(const std::string& key, double& out)
{
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    if (root == nullptr)
        return false;
    std::ifstream in(std::string(root) + "/SampleData/PlayerData/settings.txt");
    std::string line;
    bool inQuality = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] == '[')
            inQuality = line.rfind("[QualitySettings]", 0) == 0;
        if (!inQuality || line.rfind(key, 0) != 0)
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.find_first_not_of(' ', key.size()) != equals)
            continue;
        out = std::atof(line.c_str() + equals + 1);
        return true;
    }
    return false;
}
}

TEST(ShadowCaptureRun, TheFloorShowsAmbientInTheBoxesShadowAndSunlightOutsideInBothCascades)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    double shadowDistance = 0, split = 0;
    ASSERT_TRUE(QualityNumber("shadowDistance", shadowDistance)) << "settings.txt gives the shadow distance (ZOLVA_SOURCE_DIR set by ctest)";
    ASSERT_TRUE(QualityNumber("shadowCascade2Split", split));
    ASSERT_GT(shadowDistance, 0.0);
    ASSERT_TRUE(split > 0.0 && split < 1.0);

    TemporaryFolder folder;
    const std::string captures = folder / "captures";
    const int frame = 2;
    const CapturedFrame captured = CaptureSampleFrameTwo("ShadowCaptureRunTests", bundle, captures);
    ASSERT_TRUE(captured.read) << captured.error;
    const int w = captured.width, h = captured.height;

    // The first cascade's sphere, as a stable fit makes it: around the centre of the eight corners
    // of the view's slice from the near plane to the split, through the farthest corner.
    const double splitDepth = shadowDistance * split;
    const double tanHalf = std::tan(kSampleCameraFov * 0.5 * M_PI / 180.0), aspect = double(w) / double(h);
    const double farHalfY = splitDepth * tanHalf, farHalfX = farHalfY * aspect;
    const SceneVec sphereCentre = kShadowEye + SceneVec{0.0, 0.0, (kShadowNear + splitDepth) * 0.5};
    const double sphereRadius = SceneLength(SceneVec{farHalfX, farHalfY, splitDepth - (kShadowNear + splitDepth) * 0.5});
    // Shadows fade out towards the shadow distance, measured from a point ahead of the camera;
    // probes stay short of where the fade begins.
    const double cullShare = 0.4 * (1.0 - kSampleCameraFov / 180.0);
    const SceneVec fadeCentre = kShadowEye + SceneVec{0.0, 0.0, cullShare * shadowDistance};
    const double fadeStart = (1.0 - cullShare) * shadowDistance - 0.2 * shadowDistance;

    const SceneVec toSun = SampleToSun();
    // The heart's script ran once before frame 0 and once per frame since.
    const std::vector<SampleBox> boxes = SampleBoxesAfterUpdates(frame + 1);
    // Ray-test margin around the boxes: the shadow map's texels and bias blur the edge by a few
    // centimetres; probes within this of an edge are not judged.
    const double margin = 0.1;
    int shadowedNear = 0, shadowedFar = 0, litNear = 0, litFar = 0, checked = 0, wrong = 0;
    for (int row = h / 2 + 1; row < h; ++row)
        for (int column = 0; column < w; column += 2)
        {
            const SceneVec dir = SampleCameraPixelRay(column, row, w, h);
            if (dir.y >= 0)
                continue;
            const double t = -kShadowEye.y / dir.y;
            const SceneVec at = kShadowEye + dir * t;
            if (at.x < kFloorMinX + margin || at.x > kFloorMaxX - margin || at.z < kFloorMinZ + margin || at.z > kFloorMaxZ - margin)
                continue;
            // The camera must see the floor there, not a box in front of it.
            if (SampleRayHitsAnyBox(kShadowEye, dir, boxes, margin, t))
                continue;
            if (SceneLength(at - fadeCentre) > fadeStart - margin)
                continue;
            const bool inShadow = SampleRayHitsAnyBox(at, toSun, boxes, -margin, 1e9);
            const bool clearlyLit = !SampleRayHitsAnyBox(at, toSun, boxes, margin, 1e9);
            if (!inShadow && !clearlyLit)
                continue;
            const double viewDepth = t * dir.z;
            const bool firstCascade = SceneLength(at - sphereCentre) < sphereRadius;
            // Close to the sphere's surface the engine's float sums may pick either cascade; both
            // must agree anyway, but the counts below want probes clearly on one side.
            const bool clearSide = std::fabs(SceneLength(at - sphereCentre) - sphereRadius) > margin;
            if (clearSide)
            {
                int& count = inShadow ? (firstCascade ? shadowedNear : shadowedFar) : (firstCascade ? litNear : litFar);
                ++count;
            }
            const SceneVec want = ShadeFloor(at, !inShadow, viewDepth);
            const uint8_t* p = captured.Pixel(column, row);
            ++checked;
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::fabs(double(p[c]) - (c == 0 ? want.x : c == 1 ? want.y : want.z) * 255.0) <= 4.0;
            if (!near && ++wrong <= 12)
                ADD_FAILURE() << (inShadow ? "shadowed" : "lit") << " floor at (" << at.x << ", " << at.z << "), view depth " << viewDepth << ", "
                              << (firstCascade ? "first" : "second") << " cascade, pixel (" << column << ", " << row << "): got (" << int(p[0])
                              << ", " << int(p[1]) << ", " << int(p[2]) << "), want (" << want.x * 255.0 << ", " << want.y * 255.0 << ", "
                              << want.z * 255.0 << ")";
        }
    EXPECT_EQ(0, wrong) << "of " << checked << " floor probes";
    // The probes cover the shadow and the sunlit floor, in both cascades.
    EXPECT_GT(shadowedNear, 10) << "shadowed probes in the first cascade";
    EXPECT_GT(shadowedFar, 10) << "shadowed probes beyond the first cascade (split at " << splitDepth << ")";
    EXPECT_GT(litNear, 10) << "sunlit probes in the first cascade";
    EXPECT_GT(litFar, 10) << "sunlit probes beyond the first cascade";
    // The two colours differ clearly: the shadow shows.
    const SceneVec litColour = ShadeFloor(SceneVec{0, 0, 3}, true, 5.0), shadowColour = ShadeFloor(SceneVec{0, 0, 3}, false, 5.0);
    EXPECT_GT((litColour.x - shadowColour.x) * 255.0, 40.0);
}
