// The player as its own program on a scene this test builds: a sprite whose polygon collider comes
// from the sprite's traced outline, over an edge collider floor, seen by a perspective camera. A
// scripted tap on the sprite reaches its Sample.MouseReporter through the camera's 2D ray; a tap
// beside it reaches nothing; a Sample.FloorProbe's downward Physics2D.Raycast logs the floor's
// distance. The tap points and the distance come from the scene's numbers below.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The scene's numbers: a 160 x 120 point screen; the camera at (0, 0, -5) looking along +z with a
// 60 degree vertical field; the sprite a 100 x 100 texel texture at 100 texels per unit (a unit
// square about its centre) at (kSpriteX, kSpriteY); the floor a line from x -6 to 6 at kFloorY;
// the probe at (kProbeX, kProbeY), clear of the sprite.
constexpr int kTapScreenWidth = 160, kTapScreenHeight = 120;
constexpr double kTapCameraZ = -5.0, kTapFieldOfView = 60.0;
constexpr double kSpriteX = -0.5, kSpriteY = 1.0, kSpriteHalf = 0.5;
constexpr double kFloorY = -2.0;
constexpr double kProbeX = 2.5, kProbeY = 0.75;

// Where a point of the z = 0 plane shows, in screen points from the top-left corner.
void SpriteTapScreenPoint(double x, double y, int& px, int& py)
{
    const double pointsPerUnit = (kTapScreenHeight * 0.5) / (-kTapCameraZ * std::tan(kTapFieldOfView * 0.5 * M_PI / 180.0));
    px = (int)std::lround(kTapScreenWidth * 0.5 + x * pointsPerUnit);
    py = (int)std::lround(kTapScreenHeight * 0.5 - y * pointsPerUnit);
}

std::string SpriteTapSceneText()
{
    std::ostringstream out;
    out << "Sprite - " << kSpriteX << " " << kSpriteY << " 0\n"
        << "Floor - 0 " << kFloorY << " 0\n"
        << "Probe - " << kProbeX << " " << kProbeY << " 0\n"
        << "TapCamera - 0 0 " << kTapCameraZ << "\n"
        << "texture SpriteSquare width=100 height=100\n"
        << "sprite SpriteSquareSprite texture=SpriteSquare\n"
        << "= TapCamera Camera tag=MainCamera fov=" << kTapFieldOfView << " near=0.3 far=100 clear=2 background=0,0,0,1\n"
        << "= Sprite PolygonCollider2D sprite=SpriteSquareSprite\n"
        << "= Floor EdgeCollider2D points=-6,0;6,0\n"
        << "+ Sprite Sample.MouseReporter\n"
        << "+ Probe Sample.FloorProbe\n";
    return out.str();
}

class SpriteTapRun : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bin = TestProgramFolder();
        const fs::path sample = BuildFolderOfTestProgram() / "SampleBundle";
        if (!fs::exists(m_Bin / "zolva-player") || !fs::exists(m_Bin / "PlayerDataBuilder") || !fs::exists(sample / "Info.plist"))
            GTEST_SKIP() << "needs zolva-player, PlayerDataBuilder and the sample bundle";
        m_Root = fs::path(m_Folder.Path());
        const fs::path sources = m_Root / "Sources";
        fs::create_directories(sources);
        std::ofstream(sources / "settings.txt") << "[PlayerSettings]\nproductName = Sprite Tap\n\n"
                                                   "[BuildSettings]\nscene = Assets/Scenes/Main.zolva\nusesOnMouseEvents = true\n\n"
                                                   "[TimeManager]\nfixedTimestep = 0.02\n\n"
                                                   "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, "
                                                   "ZolvaEngine.Physics2DModule.dll:4, App.dll:0\n";
        std::ofstream(sources / "level0.txt") << SpriteTapSceneText();
        m_Bundle = m_Root / "Bundle";
        fs::create_directories(m_Bundle / "Data");
        fs::copy(sample / "Info.plist", m_Bundle / "Info.plist");
        fs::copy(sample / "Data/boot.config", m_Bundle / "Data/boot.config");
        const fs::path builderOutput = m_Root / "builder.txt";
        const int status = std::system((ShellQuoted(m_Bin / "PlayerDataBuilder") + " " + ShellQuoted(sources) + " " + ShellQuoted(m_Bundle / "Data") +
                                        " > " + ShellQuoted(builderOutput) + " 2>&1")
                                           .c_str());
        ASSERT_EQ(0, status) << ReadTextFile(builderOutput);
    }

    // The player's output on the built bundle with this touch session.
    std::string RunWithTouches(const std::string& name, const std::string& session)
    {
        const fs::path touches = m_Root / (name + "-touches.txt");
        std::ofstream(touches) << session;
        const fs::path output = m_Root / (name + ".txt");
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(m_Bundle) + " --sandbox " + ShellQuoted(m_Root / name) +
                                    " --headless --screen " + std::to_string(kTapScreenWidth) + "x" + std::to_string(kTapScreenHeight) +
                                    "@1 --frames 8 --verbose --input " + ShellQuoted(touches) + " > " + ShellQuoted(output) + " 2>&1";
        fs::create_directories(m_Root / name);
        EXPECT_EQ(0, std::system(command.c_str())) << ReadTextFile(output);
        return ReadTextFile(output);
    }

    static std::string Tap(int x, int y)
    {
        return "frame 3 began id=1 x=" + std::to_string(x) + " y=" + std::to_string(y) + "\nframe 4 ended id=1 x=" + std::to_string(x) +
               " y=" + std::to_string(y) + "\n";
    }

    TemporaryFolder m_Folder;
    fs::path m_Bin, m_Root, m_Bundle;
};
}

TEST_F(SpriteTapRun, ATapOnTheSpriteSendsOnMouseDownAndATapBesideItSendsNothing)
{
    int onX = 0, onY = 0, besideX = 0, besideY = 0;
    // Inside the unit square towards a corner; and just right of it, where a collider with the
    // default pentagon (radius 1) instead of the sprite's outline would still be hit.
    SpriteTapScreenPoint(kSpriteX + kSpriteHalf * 0.6, kSpriteY - kSpriteHalf * 0.6, onX, onY);
    SpriteTapScreenPoint(kSpriteX + kSpriteHalf * 1.4, kSpriteY, besideX, besideY);

    const std::string on = RunWithTouches("on", Tap(onX, onY));
    const std::vector<std::string> downs = LogLinesStarting(on, {"MouseReporter: OnMouseDown"});
    EXPECT_EQ(std::vector<std::string>{"MouseReporter: OnMouseDown Sprite"}, downs) << on;
    EXPECT_FALSE(LogLinesStarting(on, {"MouseReporter: OnMouseUpAsButton Sprite"}).empty()) << "pressed and released on it: " << on;

    const std::string beside = RunWithTouches("beside", Tap(besideX, besideY));
    EXPECT_EQ(std::vector<std::string>{}, LogLinesStarting(beside, {"MouseReporter:"})) << beside;
}

TEST_F(SpriteTapRun, AScriptRaycastDownLogsTheFloorsDistance)
{
    const std::string output = RunWithTouches("probe", "");
    char expected[96];
    std::snprintf(expected, sizeof(expected), "FloorProbe: floor at %.4f below Probe", kProbeY - kFloorY);
    EXPECT_EQ(std::vector<std::string>{expected}, LogLinesStarting(output, {"FloorProbe:"})) << output;
}
