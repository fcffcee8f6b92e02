// The topics' diagrams: a part lands where the fit puts it (the margin on each side, the ground
// outside), `show` leaves parts out, `mark` pales the others, the views turn the model, see-through
// parts are not drawn, and the requests' refusals at their limits.

#include "Tools/ContentBuilder/TopicPictures.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TopicPicturesTests
{
constexpr int kSize = 100;

class TopicPictures : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two parts of one group: a wide ball (radii 1, 0.5, 0.25) left of the middle and a small
        // one right of it, and a see-through shell that is never drawn.
        std::ofstream(m_Folder.Path() + std::string("/test.parts.txt"))
            << "material Red shader=x.shader color=_Color:0.8,0.1,0.1,1\n"
               "material Blue shader=x.shader color=_Color:0.1,0.2,0.8,1\n"
               "material Glass shader=x.shader color=_Color:1,1,1,0.2\n"
               "group PT_Body pos=0,0,0\n"
               "part Wide~PT_Body.Wide parent=PT_Body surface=ellipsoid radii=1,0.5,0.25 pos=-1,0,0 material=Red\n"
               "part Small~PT_Body.Small parent=PT_Body surface=ellipsoid radii=0.25,0.25,0.25 pos=1,0,0 material=Blue\n"
               "part Shell~PT_Shell.All surface=ellipsoid radii=5,5,5 material=Glass\n";
    }

    std::vector<ColorRGBA32> Draw(const std::string& settings)
    {
        ContentBuilder::TopicPictureRequest request;
        std::string error;
        EXPECT_TRUE(ContentBuilder::ReadTopicPictureRequest("parts=test.parts.txt size=100,100 " + settings, request, &error)) << error;
        std::vector<ColorRGBA32> pixels;
        EXPECT_TRUE(ContentBuilder::DrawTopicPicture(m_Folder.Path(), request, pixels, &error)) << error;
        EXPECT_EQ(size_t(kSize * kSize), pixels.size());
        return pixels;
    }

    static ColorRGBA32 At(const std::vector<ColorRGBA32>& pixels, double u, double v)
    {
        return pixels[size_t(int(v * kSize)) * kSize + size_t(int(u * kSize))];
    }
    static bool IsGround(ColorRGBA32 c) { return c.r == 245 && c.g == 242 && c.b == 235; }

    TemporaryFolder m_Folder;
};

// Both parts drawn: they span x from -2 to 1.25 and y from -0.5 to 0.5, so the wider span fills
// 84% of the picture's width from 8% to 92%, and the drawing is centred vertically.
TEST_F(TopicPictures, ThePartsFillThePictureInsideTheMarginAndTheGroundIsOutside)
{
    const std::vector<ColorRGBA32> pixels = Draw("");
    const double scale = 0.84 / 3.25;    // picture fraction per model unit
    auto u = [&](double x) { return 0.08 + (x + 2) * scale; };
    auto v = [&](double y) { return 0.5 + y * scale; };
    EXPECT_TRUE(IsGround(At(pixels, 0.04, 0.5)));
    EXPECT_TRUE(IsGround(At(pixels, 0.96, 0.5)));
    EXPECT_TRUE(IsGround(At(pixels, u(-1), v(0.62))));    // above the wide part
    const ColorRGBA32 wide = At(pixels, u(-1), v(0)), small = At(pixels, u(1), v(0));
    EXPECT_GT(wide.r, wide.b) << "the red part's middle";
    EXPECT_GT(small.b, small.r) << "the blue part's middle";
    EXPECT_TRUE(IsGround(At(pixels, u(0.4), v(0)))) << "between the parts";
    // The drawing is not blank: most of the wide part's middle row is its colour.
    int red = 0;
    for (double x = -1.8; x <= -0.2; x += 0.1)
        red += At(pixels, u(x), v(0)).r > At(pixels, u(x), v(0)).b ? 1 : 0;
    EXPECT_GE(red, 15);
}

TEST_F(TopicPictures, ShowLeavesPartsOutAndTheFitFollowsWhatIsShown)
{
    // Only the small ball: it fills 84% of the picture by itself.
    const std::vector<ColorRGBA32> pixels = Draw("show=PT_Body.Small");
    EXPECT_GT(At(pixels, 0.2, 0.5).b, At(pixels, 0.2, 0.5).r);
    EXPECT_GT(At(pixels, 0.8, 0.5).b, At(pixels, 0.8, 0.5).r);
    EXPECT_TRUE(IsGround(At(pixels, 0.03, 0.5)));
}

TEST_F(TopicPictures, MarkPalesThePartsItDoesNotName)
{
    const double u = 0.08 + 1 * (0.84 / 3.25), v = 0.5;
    const ColorRGBA32 plain = At(Draw(""), u, v), pale = At(Draw("mark=PT_Body.Small"), u, v), marked = At(Draw("mark=PT_Body.Wide"), u, v);
    EXPECT_EQ(plain.r, marked.r);
    EXPECT_EQ(plain.g, marked.g);
    EXPECT_GT(pale.g, plain.g + 60) << "the unmarked red part is drawn towards white";
}

TEST_F(TopicPictures, TheSideViewsShowTheModelsDepthAcross)
{
    // From the left the wide ball shows its 0.25 depth across and 0.5 height up: taller than wide,
    // so the picture's height is filled and a point left of its middle at 30% is ground.
    const std::vector<ColorRGBA32> front = Draw("show=PT_Body.Wide"), left = Draw("view=left show=PT_Body.Wide");
    EXPECT_FALSE(IsGround(At(front, 0.2, 0.5)));
    EXPECT_TRUE(IsGround(At(left, 0.2, 0.5)));
    EXPECT_FALSE(IsGround(At(left, 0.5, 0.85)));
    EXPECT_TRUE(IsGround(At(front, 0.5, 0.85)));
}

TEST_F(TopicPictures, SeeThroughPartsAreNeverDrawnAndNothingDrawnIsAnError)
{
    ContentBuilder::TopicPictureRequest request;
    std::string error;
    ASSERT_TRUE(ContentBuilder::ReadTopicPictureRequest("parts=test.parts.txt size=10,10 show=PT_Shell", request, &error)) << error;
    std::vector<ColorRGBA32> pixels;
    EXPECT_FALSE(ContentBuilder::DrawTopicPicture(m_Folder.Path(), request, pixels, &error));
    EXPECT_NE(std::string::npos, error.find("no part of it is drawn")) << error;
    ASSERT_TRUE(ContentBuilder::ReadTopicPictureRequest("parts=missing.parts.txt size=10,10", request, &error)) << error;
    EXPECT_FALSE(ContentBuilder::DrawTopicPicture(m_Folder.Path(), request, pixels, &error));
    EXPECT_NE(std::string::npos, error.find("missing")) << error;
}

TEST(TopicPictureRequests, SettingsAreReadAndRefusedAtTheirLimits)
{
    struct Case
    {
        const char* settings;
        bool ok;
    };
    const Case cases[] = {
        {"parts=a.txt size=2048,1", true},
        {"parts=a.txt size=1,2048", true},
        {"parts=a.txt size=2049,1", false},
        {"parts=a.txt size=1,2049", false},
        {"parts=a.txt size=0,10", false},
        {"parts=a.txt size=10.5,10", false},
        {"parts=a.txt size=10", false},
        {"parts=a.txt", false},
        {"size=10,10", false},
        {"parts=../a.txt size=10,10", false},
        {"parts=/etc/a.txt size=10,10", false},
        {"parts=a.txt size=10,10 view=left", true},
        {"parts=a.txt size=10,10 view=top", false},
        {"parts=a.txt size=10,10 ground=1,1,1", true},
        {"parts=a.txt size=10,10 ground=1.01,1,1", false},
        {"parts=a.txt size=10,10 colour=1", false},
    };
    for (const Case& c : cases)
    {
        ContentBuilder::TopicPictureRequest request;
        std::string error;
        EXPECT_EQ(c.ok, ContentBuilder::ReadTopicPictureRequest(c.settings, request, &error)) << c.settings << ": " << error;
        if (!c.ok)
        {
            EXPECT_FALSE(error.empty()) << c.settings;
        }
    }
    ContentBuilder::TopicPictureRequest request;
    std::string error;
    ASSERT_TRUE(ContentBuilder::ReadTopicPictureRequest("parts=a.txt size=30,20 show=A,B mark=C ground=0,0.5,1", request, &error));
    EXPECT_EQ(30, request.width);
    EXPECT_EQ(20, request.height);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), request.show);
    EXPECT_EQ((std::vector<std::string>{"C"}), request.mark);
    EXPECT_EQ(128, request.ground.g);
}
}
