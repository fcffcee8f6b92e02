// The engine splash: its timeline on a fake clock (states and their announcements, logo
// durations, fades, zoom, pause, logo placement), the missing GUI shader, and its pixels on the
// OpenGL ES device (llvmpipe) against the placement and blending the test computes. Runs in its
// own process: the splash, the device and the registries are process-wide.

#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// The screen is square and serves both as the size given to CollectEngineSplashQuads and as the
// size of the device, so rectangles computed on the fake clock compare with read-back pixels
// without any scaling.
constexpr int kScreen = 64;
// The logo texture: 8 x 4 texels (aspect 2) of one colour.
constexpr int kLogoWidth = 8, kLogoHeight = 4;
// The alpha is 255 so that the tint's alpha alone decides the blending, and the three colour
// channels differ so that a swapped channel shows up in the pixel comparison.
const uint8_t kLogoColor[4] = {200, 100, 50, 255};

// The current time in seconds, as the splash reads it through Clock. Tests move time by assigning
// to it. It is a global because the clock hook is a plain function pointer that carries no
// context.
double gNow = 0.0;
double Clock() { return gNow; }
// The sprite handed to the splash by LogoLoader. TearDown sets it to null before the objects are
// destroyed, so the hook cannot return a dead sprite to a later test.
Sprite* gLogo = nullptr;
Sprite* LogoLoader() { return gLogo; }
std::vector<int> gStates;
void RecordState(int state) { gStates.push_back(state); }

// The splash's rectangles and fades as the test computes them from the layout rules.
struct ExpectedRect
{
    // Units are pixels for screen rectangles and texture coordinates for uv rectangles. On the
    // screen y counts from the bottom: the upper half that holds a listed logo starts at y = 32 on
    // the 64-pixel screen.
    float x, y, width, height;
};

// Fits a logo of aspect a into rectangle r scaled by size around r's horizontal centre (and
// vertical centre unless keepEdge).
ExpectedRect FitLogo(const ExpectedRect& r, float size, bool keepEdge, float a)
{
    const float bw = r.width * size, bh = r.height * size;
    const float bx = r.x + (r.width - bw) / 2, by = keepEdge ? r.y : r.y + (r.height - bh) / 2;
    // A box wider than the logo's aspect allows is limited by its height, otherwise by its width.
    // For the band (0, 25.28, 64, 13.44) and aspect 2, 64 exceeds 26.88, so the logo is 26.88 x
    // 13.44 at x = 18.56, y = 25.28.
    const float w = bw > bh * a ? bh * a : bw, h = bw > bh * a ? bh : bw / a;
    return {bx + (bw - w) / 2, by + (bh - h) / 2, w, h};
}

// Opacity ramps over 0.8 seconds at both ends of the interval, and the nearer end decides. For 100
// to 102 the value is 0.5 at 100.4, 1 from 100.8 to 101.2 and 0.125 at 101.9. The subtraction is
// done in double, before the cast, to keep precision at large clock values.
float Fade(double now, double start, double end) { return std::clamp(float(std::min(end - now, now - start)) / 0.8f, 0.0f, 1.0f); }

void ExpectRect(const ExpectedRect& expected, const EngineSplashRect& got, const char* what)
{
    EXPECT_NEAR(expected.x, got.x, 1e-3f) << what;
    EXPECT_NEAR(expected.y, got.y, 1e-3f) << what;
    EXPECT_NEAR(expected.width, got.width, 1e-3f) << what;
    EXPECT_NEAR(expected.height, got.height, 1e-3f) << what;
}

// Fixture that puts the process-wide splash on the fake clock with a known logo and settings, and
// takes every hook out again afterwards. It needs no graphics device, because its tests look at
// states and collected quads rather than at pixels.
class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        // The clock starts away from zero so that code mixing up absolute time and elapsed time
        // gives visibly different results.
        gNow = 100.0;
        gStates.clear();
        SetEngineSplashClock(&Clock);
        SetEngineSplashLogoLoader(&LogoLoader);
        // The splash works from a pointer to the fixture's settings: tests edit the fields after
        // this call and the next BeginEngineSplash sees the edits. The pointer is cleared in
        // TearDown because the member dies with the fixture.
        SetEngineSplashSettings(&settings);
        // Registered before any splash begins, since BeginEngineSplash itself announces state 1.
        GlobalCallbacks::Get().splashScreenState.Register(&RecordState);
        settings.showSplashScreen = true;
        settings.showSplashLogo = true;
        settings.animation = 0;
        settings.logoStyle = 1;
        settings.overlayOpacity = 0.0f;
        settings.backgroundColor = {0.2f, 0.4f, 0.6f, 1.0f};
        logoTexture = MakeSolidTexture(kLogoWidth, kLogoHeight, kLogoColor);
        gLogo = MakeSprite(logoTexture);
    }

    void TearDown() override
    {
        GlobalCallbacks::Get().splashScreenState.Unregister(&RecordState);
        // The splash is reset while its settings, loader and clock are still installed, and the
        // sprites and textures it may refer to are destroyed last.
        ResetEngineSplash();
        SetEngineSplashSettings(nullptr);
        SetEngineSplashLogoLoader(nullptr);
        SetEngineSplashClock(nullptr);
        gLogo = nullptr;
        made.DestroyAll();
    }

    // Fills the CPU pixels without calling Apply. Tests that draw have to upload the texture
    // themselves, as the device fixture does for the logo.
    Texture2D* MakeSolidTexture(int w, int h, const uint8_t color[4])
    {
        Texture2D* t = made.Keep(CreateObjectFromCode<Texture2D>());
        EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w * h), ColorRGBA32(color[0], color[1], color[2], color[3]));
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }

    Sprite* MakeSprite(Texture2D* texture)
    {
        Sprite* sprite = made.Keep(CreateObjectFromCode<Sprite>());
        sprite->Initialize(texture);
        return sprite;
    }

    // Collects what would be drawn at the current gNow. The order is the drawing order the tests
    // index by: background first, then the listed logo if there is one, then the engine logo.
    std::vector<EngineSplashQuad> Quads()
    {
        std::vector<EngineSplashQuad> quads;
        CollectEngineSplashQuads(float(kScreen), float(kScreen), quads);
        return quads;
    }

    SplashScreenSettings settings;
    Texture2D* logoTexture = nullptr;
    MadeObjectsGLES made;
};

TEST_F(SplashScreenTest, TheEngineLogoAloneShowsTwoSecondsThenFadesOutForHalfASecond)
{
    LogCapture log;
    BeginEngineSplash();
    EXPECT_EQ(std::vector<int>{1}, gStates);
    EXPECT_FALSE(GetEngineSplash().engineLogoBelow) << "the engine logo shows alone without listed logos";
    EXPECT_TRUE(GetEngineSplash().currentLogo.isEngineLogo);
    EXPECT_FLOAT_EQ(2.0f, GetEngineSplash().total);
    struct Step
    {
        double at;
        int state;
        bool finished, fading;
    };
    // The times sit on both sides of each boundary: 101.99 and 102.0 around the end of the logo's
    // 2 seconds, 102.49 and 102.5 around the end of the half-second fade. Note that fading still
    // reports true in state 3, after the end.
    const Step steps[] = {{100.5, 1, false, false}, {101.99, 1, false, false}, {102.0, 2, false, true},
                          {102.49, 2, false, true}, {102.5, 3, true, true},   {110.0, 3, true, true}};
    for (const Step& step : steps)
    {
        gNow = step.at;
        EXPECT_EQ(step.finished, IsEngineSplashFinished()) << step.at;
        EXPECT_EQ(step.state, GetEngineSplash().state) << step.at;
        EXPECT_EQ(step.fading, IsEngineSplashFading()) << step.at;
    }
    const std::vector<int> announced = {1, 2, 3};
    EXPECT_EQ(announced, gStates) << "each change announced once";
}

TEST_F(SplashScreenTest, TheEngineLogoFadesInAndOutAndSitsInTheMiddleBand)
{
    BeginEngineSplash();
    // Screen 64 x 64: B = 64, W = H = 64, left = top = 0; the band is (0, 32 - 0.105 B, 64, 0.21 B).
    const float b = 64.0f;
    const ExpectedRect band = {0.0f, 32.0f - 0.105f * b, 64.0f, 0.21f * b};
    // The samples cover the fade-in (0.1 gives 0.125, 0.4 gives 0.5), the plateau (0.8 and 1.0
    // give 1) and the fade-out (1.6 gives 0.5, 1.9 gives 0.125).
    for (double t : {0.1, 0.4, 0.8, 1.0, 1.6, 1.9})
    {
        gNow = 100.0 + t;
        const std::vector<EngineSplashQuad> quads = Quads();
        ASSERT_EQ(2u, quads.size()) << "background and logo at " << t;
        EXPECT_EQ(logoTexture, quads[1].texture);
        EXPECT_NEAR(Fade(gNow, 100.0, 102.0), quads[1].tint.a, 1e-5f) << t;
        EXPECT_FLOAT_EQ(1.0f, quads[1].tint.r) << "logo style 1 draws the engine logo white";
        ExpectRect(FitLogo(band, 1.0f, false, 2.0f), quads[1].screenRect, "engine logo");
        ExpectRect({0.0f, 0.0f, 1.0f, 1.0f}, quads[1].textureRect, "the whole logo texture");
    }
    gNow = 100.4;
    EXPECT_NEAR(0.5f, Quads()[1].tint.a, 1e-5f) << "half way through the fade-in";
    gNow = 101.6;
    EXPECT_NEAR(0.5f, Quads()[1].tint.a, 1e-5f) << "half way through the fade-out";
    // Background: the white texture tinted with the background colour over the whole screen.
    EXPECT_EQ(GetWhiteTexture(), Quads()[0].texture);
    ExpectRect({0.0f, 0.0f, 64.0f, 64.0f}, Quads()[0].screenRect, "background");
    EXPECT_FLOAT_EQ(0.4f, Quads()[0].tint.g);
    EXPECT_FLOAT_EQ(1.0f, Quads()[0].tint.a);

    settings.logoStyle = 0;
    // The new style is tried on a fresh splash: it is reset, the clock is wound back to 100 and
    // the splash begun again, so that 101 is once more the middle of the logo's time.
    ResetEngineSplash();
    gNow = 100.0;
    BeginEngineSplash();
    gNow = 101.0;
    EXPECT_FLOAT_EQ(0.0f, Quads()[1].tint.r) << "logo style 0 draws the engine logo black";
}

TEST_F(SplashScreenTest, ListedLogosLastAtLeastTwoSecondsWithTheEngineLogoBelowForTheWholeSplash)
{
    static const uint8_t kOther[4] = {10, 20, 30, 255};
    Texture2D* otherTexture = MakeSolidTexture(4, 4, kOther);
    Sprite* other = MakeSprite(otherTexture);
    // Both entries use the same sprite, so the two logos can be told apart by index and timing but
    // not by their texture.
    settings.logos.resize(2);
    settings.logos[0].logo = PPtr<Object>(other->GetInstanceID());
    settings.logos[0].duration = 0.5f;
    settings.logos[1].logo = PPtr<Object>(other->GetInstanceID());
    settings.logos[1].duration = 3.0f;
    BeginEngineSplash();
    const EngineSplash& splash = GetEngineSplash();
    EXPECT_TRUE(splash.engineLogoBelow);
    EXPECT_FLOAT_EQ(5.0f, splash.total) << "max(0.5, 2) + 3";
    EXPECT_FLOAT_EQ(2.0f, splash.duration) << "a 0.5 second logo shows for 2 seconds";

    gNow = 101.0;
    std::vector<EngineSplashQuad> quads = Quads();
    ASSERT_EQ(3u, quads.size());
    EXPECT_EQ(otherTexture, quads[1].texture);
    const float b = 64.0f, h = 64.0f, boxH = 64.0f;
    // The listed logo in the upper half, kept at its bottom edge, scale 0.8; aspect 1.
    ExpectRect(FitLogo({0.0f, h / 2, 64.0f, h / 2}, 0.8f, true, 1.0f), quads[1].screenRect, "listed logo");
    // The engine logo below, timed by the whole splash (100 to 105).
    EXPECT_EQ(logoTexture, quads[2].texture);
    // In numbers the band starts at y = 9.6 + 8 - 6.72 = 10.88 and is 13.44 high. It ends at
    // 24.32, below the listed logo, which starts at 32.
    ExpectRect(FitLogo({0.0f, 0.15f * boxH + boxH / 8 - 0.105f * b, 64.0f, 0.21f * b}, 1.0f, false, 2.0f), quads[2].screenRect, "engine logo below");
    EXPECT_NEAR(1.0f, quads[2].tint.a, 1e-5f);
    gNow = 101.99;
    EXPECT_FALSE(IsEngineSplashFinished());
    EXPECT_EQ(0, splash.logoIndex) << "still the first logo";
    gNow = 102.0;
    EXPECT_FALSE(IsEngineSplashFinished());
    // The index changed although nothing but IsEngineSplashFinished ran since the clock moved:
    // that query advances the timeline. A test must therefore make a query before it reads fields
    // of the splash.
    EXPECT_EQ(1, splash.logoIndex);
    EXPECT_FLOAT_EQ(3.0f, splash.duration);
    // With 0.4 seconds left in both intervals, the second logo (102 to 105) and the engine logo
    // (100 to 105) are both at 0.5. Had the engine logo been timed by the first logo alone, it
    // would be gone by now.
    gNow = 104.6;
    quads = Quads();
    ASSERT_EQ(3u, quads.size());
    EXPECT_NEAR(Fade(104.6, 102.0, 105.0), quads[1].tint.a, 1e-5f);
    EXPECT_NEAR(Fade(104.6, 100.0, 105.0), quads[2].tint.a, 1e-5f);
    gNow = 105.0;
    EXPECT_FALSE(IsEngineSplashFinished());
    EXPECT_TRUE(IsEngineSplashFading());
    EXPECT_EQ(1u, Quads().size()) << "the fade-out draws the background alone";
}

TEST_F(SplashScreenTest, PausingDelaysTheNextLogoButNotTheWholeSplashFade)
{
    static const uint8_t kOther[4] = {10, 20, 30, 255};
    Sprite* other = MakeSprite(MakeSolidTexture(4, 4, kOther));
    settings.logos.resize(1);
    settings.logos[0].logo = PPtr<Object>(other->GetInstanceID());
    settings.logos[0].duration = 2.0f;
    BeginEngineSplash();
    gNow = 101.0;
    PauseEngineSplash(true);
    gNow = 104.0;
    EXPECT_FALSE(IsEngineSplashFading()) << "nothing moves while paused";
    EXPECT_EQ(1, GetEngineSplash().state);
    PauseEngineSplash(false);
    // Paused at 101 and resumed at 104, the state start goes from 100 to 103. The 2-second logo
    // therefore ends at 105 instead of 102, which the checks at 104.99 and 105.0 bracket.
    EXPECT_DOUBLE_EQ(103.0, GetEngineSplash().stateStart) << "the state start moves by the 3 paused seconds";
    EXPECT_DOUBLE_EQ(100.0, GetEngineSplash().splashStart) << "the splash start does not";
    gNow = 104.99;
    EXPECT_FALSE(IsEngineSplashFading());
    // The engine logo below keeps its whole-splash timing: 100 to 102, so it is gone now.
    std::vector<EngineSplashQuad> quads = Quads();
    ASSERT_EQ(2u, quads.size()) << "background and the listed logo; the engine logo has faded";
    gNow = 105.0;
    EXPECT_FALSE(IsEngineSplashFinished());
    EXPECT_TRUE(IsEngineSplashFading());
}

TEST_F(SplashScreenTest, ZoomShrinksTheLogoTowardItsEndAndTheFadeOutClearsTheBackground)
{
    settings.animation = 1;   // logo zoom 0.6, background zoom 0.2
    BeginEngineSplash();
    EXPECT_FLOAT_EQ(0.6f, GetEngineSplash().logoZoom);
    EXPECT_FLOAT_EQ(0.2f, GetEngineSplash().backgroundZoom);
    const float b = 64.0f;
    for (double t : {0.5, 1.0, 1.5})
    {
        gNow = 100.0 + t;
        // The logo is smaller the more time it has left and reaches full size at its end. The
        // sizes are about 0.957 at 0.5 seconds, 0.971 at 1.0 and 0.985 at 1.5.
        const float size = 1.0f / (float(102.0 - gNow) * 0.6f * 0.05f + 1.0f);
        ExpectRect(FitLogo({0.0f, 32.0f - 0.105f * b, 64.0f, 0.21f * b}, size, false, 2.0f), Quads()[1].screenRect, "zoomed logo");
    }
    // Mode 2 takes both zoom factors from the settings, where mode 1 used the fixed 0.6 and 0.2.
    settings.animation = 2;
    settings.logoAnimationZoom = 0.3f;
    settings.backgroundAnimationZoom = 0.7f;
    ResetEngineSplash();
    gNow = 100.0;
    BeginEngineSplash();
    EXPECT_FLOAT_EQ(0.3f, GetEngineSplash().logoZoom);
    EXPECT_FLOAT_EQ(0.7f, GetEngineSplash().backgroundZoom);

    // The fade-out can be started by hand at any moment. Here it begins at 100.0, without waiting
    // for the logo's 2 seconds, and the logo quad disappears at once.
    BeginEngineSplashFadeOut();
    for (double t : {0.0, 0.1, 0.25, 0.4})
    {
        gNow = 100.0 + t;
        // u runs from 0 to 1 in half a second and is smoothed by 3u^2 - 2u^3. The alpha is 1 at
        // the start, 0.896 after 0.1 seconds, 0.5 after 0.25 and 0.104 after 0.4.
        const float u = std::clamp(2.0f * std::min(float(t), 0.5f), 0.0f, 1.0f);
        ASSERT_EQ(1u, Quads().size());
        EXPECT_NEAR(1.0f - (3 * u * u - 2 * u * u * u), Quads()[0].tint.a, 1e-5f) << t;
    }
}

TEST_F(SplashScreenTest, OverlayTintsMixTheBackgroundTowardTheLogoContrast)
{
    struct Case
    {
        float r, g, b;
        int style;
        float opacity;
        float er, eg, eb;
    };
    // Style 1 darkens a background whose brightest channel m is above 0.5 by (1 - 0.5 / m) x
    // opacity; other styles lighten one whose darkest channel m is below 0.5 by (1 - 0.5 / (1 - m)).
    const Case cases[] = {
        {0.8f, 0.4f, 0.2f, 1, 1.0f, 0.8f * 0.625f, 0.4f * 0.625f, 0.2f * 0.625f},
        {0.8f, 0.4f, 0.2f, 1, 0.5f, 0.8f * 0.8125f, 0.4f * 0.8125f, 0.2f * 0.8125f},
        {0.4f, 0.3f, 0.2f, 1, 1.0f, 0.4f, 0.3f, 0.2f},
        {0.2f, 0.6f, 0.9f, 0, 1.0f, 0.2f + 0.8f * 0.375f, 0.6f + 0.4f * 0.375f, 0.9f + 0.1f * 0.375f},
        {0.6f, 0.7f, 0.9f, 0, 1.0f, 0.6f, 0.7f, 0.9f},
        {0.8f, 0.4f, 0.2f, 1, -2.0f, 0.8f, 0.4f, 0.2f},
    };
    // For the first case m = 0.8, so the full darkening is 1 - 0.5 / 0.8 = 0.375 and the factor
    // 0.625; at opacity 0.5 it is 0.8125. In the fourth case the darkest channel is 0.2 and moves
    // 0.375 of the way to 1, which gives 0.5. An opacity of -2 has the effect of 0.
    for (const Case& c : cases)
    {
        settings.backgroundColor = {c.r, c.g, c.b, 0.3f};
        settings.logoStyle = c.style;
        settings.overlayOpacity = c.opacity;
        ResetEngineSplash();
        BeginEngineSplash();
        const EngineSplashQuad background = Quads()[0];
        EXPECT_NEAR(c.er, background.tint.r, 1e-5f) << c.r << "," << c.g << "," << c.b << " style " << c.style << " opacity " << c.opacity;
        EXPECT_NEAR(c.eg, background.tint.g, 1e-5f);
        EXPECT_NEAR(c.eb, background.tint.b, 1e-5f);
        EXPECT_FLOAT_EQ(1.0f, background.tint.a) << "opaque whatever the colour's alpha";
    }
}

TEST_F(SplashScreenTest, BackgroundImagesAreCroppedToTheScreenAndZoomedAroundTheirCentre)
{
    static const uint8_t kWide[4] = {1, 2, 3, 255};
    static const uint8_t kTall[4] = {4, 5, 6, 255};
    Texture2D* wideTexture = MakeSolidTexture(8, 4, kWide);
    Texture2D* tallTexture = MakeSolidTexture(4, 8, kTall);
    settings.backgroundLandscape = PPtr<Object>(MakeSprite(wideTexture)->GetInstanceID());
    settings.backgroundPortrait = PPtr<Object>(MakeSprite(tallTexture)->GetInstanceID());
    settings.backgroundLandscapeAspect = 2.0f;
    settings.backgroundPortraitAspect = 0.5f;
    settings.backgroundLandscapeUvs = {0.1f, 0.2f, 0.8f, 0.6f};
    settings.backgroundPortraitUvs = {0.0f, 0.0f, 1.0f, 1.0f};
    settings.animation = 1;   // background zoom 0.2
    BeginEngineSplash();
    const float total = 2.0f, z = 0.2f * 0.05f;
    struct Case
    {
        float width, height;
        double at;
        Texture2D* texture;
        float x, y, w, h;   // the uv rectangle before the zoom
    };
    // Screens narrower than the image's aspect keep its height and lose width; wider ones keep its
    // width; a screen taller than wide takes the portrait image.
    const Case cases[] = {
        {64.0f, 64.0f, 100.0, wideTexture, 0.1f, 0.2f, 0.8f, 0.6f},
        {64.0f, 64.0f, 101.0, wideTexture, 0.1f, 0.2f, 0.8f, 0.6f},
        {120.0f, 40.0f, 100.5, wideTexture, 0.1f, 0.2f, 0.8f, 0.6f},
        {40.0f, 80.0f, 101.5, tallTexture, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        gNow = c.at;
        std::vector<EngineSplashQuad> quads;
        CollectEngineSplashQuads(c.width, c.height, quads);
        ASSERT_FALSE(quads.empty());
        const EngineSplashQuad& background = quads[0];
        EXPECT_EQ(c.texture, background.texture) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(1.0f, background.tint.r) << "an image is drawn untinted";
        ExpectRect({0.0f, 0.0f, c.width, c.height}, background.screenRect, "the whole screen");
        const float aspect = c.texture == wideTexture ? 2.0f : 0.5f;
        float w = c.w, h = c.h;
        // With uvs 0.8 x 0.6, the 64 x 64 screen has aspect 1, below 2, so w becomes 0.8 x 64 /
        // 128 = 0.4. The 120 x 40 screen has aspect 3, so h becomes 0.6 x 80 / 120 = 0.4. The 40 x
        // 80 screen matches the portrait aspect and loses nothing.
        if (c.width / c.height > aspect)
            h *= c.height * aspect / c.width;
        else
            w *= c.width / (c.height * aspect);
        // The zoom is relative to the start: k is 1 at 100.0 and falls as time passes, for example
        // to 1.01 / 1.02, about 0.990, after one second. A smaller uv rectangle means a slowly
        // enlarging picture.
        const float k = (z * (total - float(c.at - 100.0)) + 1.0f) / (z * total + 1.0f);
        const float cx = c.x + c.w / 2, cy = c.y + c.h / 2;
        ExpectRect({cx - w * k / 2, cy - h * k / 2, w * k, h * k}, background.textureRect, "cropped and zoomed uvs");
    }
}

TEST_F(SplashScreenTest, WithoutTheGUIShaderTheMaterialFallsBackToTheErrorShader)
{
    // No shader registry in this process yet.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    LogCapture log;
    // The expectation is set before the splash begins, because BeginEngineSplash creates the
    // material and reports the missing shader.
    log.Expect(kLogTypeError, "Splash screen: shader Hidden/Internal-GUITexture is missing; using the error shader");
    BeginEngineSplash();
    Material* material = GetEngineSplash().guiTextureMaterial;
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(Shader::GetDefault(), material->GetShader());
    EXPECT_EQ(kEngineSplashMaterialHideFlags, int(material->GetHideFlags()));
    // Drawing without a device, or with a material that has no usable pass, draws nothing and
    // does not fail.
    gNow = 101.0;
    DrawEngineSplash(true);
}

TEST_F(SplashScreenTest, WithoutTheEngineLogoTheSplashStillRunsToItsEnd)
{
    // The loader now returns null, so the splash has no logo to time. It is still running at 100.1
    // but over by 100.7, long before the 102.5 it takes with the logo.
    gLogo = nullptr;
    BeginEngineSplash();
    EXPECT_EQ(nullptr, GetEngineSplash().engineLogo);
    gNow = 100.1;
    EXPECT_FALSE(IsEngineSplashFinished());
    gNow = 100.7;
    EXPECT_TRUE(IsEngineSplashFinished());
    settings.showSplashScreen = false;
    ResetEngineSplash();
    EXPECT_FALSE(IsEngineSplashEnabled());
    EXPECT_TRUE(IsEngineSplashFinished()) << "a disabled splash that never began counts as finished";
}

// ---- pixels ----

class SplashScreenGLESTest : public SplashScreenTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it creates the logo texture, which is uploaded
        // further down once the device is installed.
        SplashScreenTest::SetUp();
        // The device is made for the first test and reused by the others; TearDownTestSuite
        // releases it.
        if (!device)
            device = MakeDevice(kGLLevelES3, kScreen, kScreen);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        // The background quad shows the built-in white texture.
        if (GetWhiteTexture() == nullptr)
            InitializeBuiltinTextures();
        // The base fixture wrote the logo's pixels on the CPU side alone. This uploads them, which
        // needs the device set above.
        logoTexture->Apply(false, false);
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
        {
            if (std::strcmp(builtin.shaderName, "Hidden/Internal-GUITexture") == 0)
                guiShader = made.LoadShader(builtin.source);
        }
        ASSERT_NE(nullptr, guiShader);
        // The splash finds its shader by name through the script mapper. Loading the shader does
        // not enter it there, so the name is added by hand and the index rebuilt before a splash
        // begins.
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(guiShader)] = "Hidden/Internal-GUITexture";
        mapper->GetShaders().RebuildNameIndex();
    }

    void TearDown() override
    {
        // The splash lets go of its material while the mapper, the shader and the device still
        // exist. The base TearDown then destroys the textures with the device still installed, and
        // the device is taken out last.
        ResetEngineSplash();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        SplashScreenTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static void TearDownTestSuite() { device.reset(); }

    // Compares the screen with the expected colour per pixel; pixels within a pixel of the logo's
    // edge are skipped. Returns the number of logo pixels compared.
    int ExpectScreen(const ExpectedRect& logo, const float logoColor[3], float alpha, const float under[3])
    {
        const std::vector<uint8_t> image = ReadAll(*device, kScreen, kScreen);
        int logoPixels = 0, wrong = 0;
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
            {
                const float cx = x + 0.5f, cy = y + 0.5f;
                // Pixels at the border are left out because rounding and filtering decide whether
                // they belong to the logo. The check compares pixel centres with the four edge
                // lines, extended across the whole screen.
                const bool nearEdge = std::fabs(cx - logo.x) < 1 || std::fabs(cx - logo.x - logo.width) < 1 || std::fabs(cy - logo.y) < 1 ||
                                      std::fabs(cy - logo.y - logo.height) < 1;
                if (nearEdge)
                    continue;
                const bool inside = cx > logo.x && cx < logo.x + logo.width && cy > logo.y && cy < logo.y + logo.height;
                logoPixels += inside;
                for (int c = 0; c < 3; ++c)
                {
                    // Ordinary source-over blending. Red at alpha 0.5 is 200 / 255 x 0.5 + 0.2 x
                    // 0.5, about 0.492, which is read back as roughly 125.
                    const float expected = inside ? logoColor[c] * alpha + under[c] * (1.0f - alpha) : under[c];
                    const int got = image[size_t((y * kScreen + x) * 4 + c)];
                    // A difference of up to 3 of 255 is accepted. The increment stands behind the
                    // && so that every mismatch is counted, while only the first four are printed.
                    if (std::abs(got - int(std::lround(expected * 255.0f))) > 3 && ++wrong <= 4)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << " is " << got << ", expected " << expected * 255.0f;
                }
            }
        EXPECT_EQ(0, wrong);
        return logoPixels;
    }

    static std::unique_ptr<GfxDeviceGLES> device;
    ScriptMapper* mapper = nullptr;
    Shader* guiShader = nullptr;
};

std::unique_ptr<GfxDeviceGLES> SplashScreenGLESTest::device;

TEST_F(SplashScreenGLESTest, TheDrawnSplashShowsTheFadingLogoOverTheBackground)
{
    LogCapture log;
    log.Forbid(kLogTypeError);
    BeginEngineSplash();
    ASSERT_NE(nullptr, GetEngineSplash().guiTextureMaterial);
    EXPECT_EQ(guiShader, GetEngineSplash().guiTextureMaterial->GetShader());
    const float b = 64.0f;
    const ExpectedRect logo = FitLogo({0.0f, 32.0f - 0.105f * b, 64.0f, 0.21f * b}, 1.0f, false, 2.0f);
    const float background[3] = {0.2f, 0.4f, 0.6f};
    const float logoColor[3] = {kLogoColor[0] / 255.0f, kLogoColor[1] / 255.0f, kLogoColor[2] / 255.0f};
    // The times are not in ascending order, since the alpha depends on the clock value alone. They
    // give alphas of 1, 0.5, 0.25 and 0.375.
    for (double t : {1.0, 0.4, 0.2, 1.7})
    {
        gNow = 100.0 + t;
        DrawEngineSplash(true);
        const float alpha = Fade(gNow, 100.0, 102.0);
        const int logoPixels = ExpectScreen(logo, logoColor, alpha, background);
        // Guards against a comparison that passes without having looked at the logo, for instance
        // when the rectangle is misplaced or wholly skipped as edge.
        EXPECT_GT(logoPixels, 200) << "the logo covers about 27 x 13 pixels";
    }
}

TEST_F(SplashScreenGLESTest, TheFadeOutOverlayBlendsTheBackgroundOverTheRenderedFrame)
{
    BeginEngineSplash();
    gNow = 101.0;
    BeginEngineSplashFadeOut();
    const float scene[3] = {1.0f, 0.0f, 0.0f};
    const float background[3] = {0.2f, 0.4f, 0.6f};
    for (double t : {0.0, 0.25, 0.45})
    {
        gNow = 101.0 + t;
        // The rendered frame, then the overlay inside the same device frame.
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(scene[0], scene[1], scene[2], 1.0f), 1.0f, 0);
        DrawEngineSplashOverlay();
        device->EndFrame();
        // The same smoothed half-second curve as on the fake clock: the background covers the red
        // scene fully at 0, half at 0.25 seconds and by about 0.028 at 0.45.
        const float u = std::clamp(2.0f * std::min(float(t), 0.5f), 0.0f, 1.0f);
        const float alpha = 1.0f - (3 * u * u - 2 * u * u * u);
        // No logo in the fade-out: the background at alpha over the whole scene.
        ExpectScreen({-10.0f, -10.0f, 84.0f, 84.0f}, background, alpha, scene);
    }
    gNow = 101.5;
    // Drawing the overlay at the end of the half second is enough to move the splash to state 3;
    // no separate query is made here.
    DrawEngineSplashOverlay();
    EXPECT_EQ(3, GetEngineSplash().state);
    EXPECT_EQ(nullptr, GetEngineSplash().engineLogo) << "a finished splash lets its logo go";
}
}
