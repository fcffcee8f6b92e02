/*
 * Steps a single global record through the splash states by the clock and turns that record into
 * textured quads. Drawing, collecting and polling for the end call UpdateEngineSplash first, so no
 * separate tick is needed. A step lasts gSplash.duration seconds from gSplash.stateStart: one logo
 * after another, then the fade-out, then finished. The quads are worked out from the record and
 * the settings without the graphics device, and DrawEngineSplash then draws them in order,
 * background first. DrawEngineSplashOverlay drops the engine logo once the splash has finished.
 */
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Math/Color.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>

namespace
{
    EngineSplash gSplash;
    EngineSplashClock gClock = nullptr;
    const SplashScreenSettings* gSettingsOverride = nullptr;

    double Now() { return gClock != nullptr ? gClock() : GetTimeSinceStartup(); }

    EngineSplashLogoLoader gLogoLoader = nullptr;

    Sprite* LoadEngineLogo()
    {
        if (gLogoLoader != nullptr)
            return gLogoLoader();
        // Null while built-in lookups are not allowed; BeginEngineSplash then ends its set-up
        // early.
        return GetBuiltinResourceManager().AreLookupsAllowed() ? GetBuiltinResource<Sprite>(kEngineSplashLogoName) : nullptr;
    }

    const SplashScreenSettings* Settings()
    {
        if (gSettingsOverride != nullptr)
            return gSettingsOverride;
        const PlayerSettings* player = GetPlayerSettingsPtr();
        return player != nullptr ? &player->splash : nullptr;
    }

    bool LinearColorSpace()
    {
        const PlayerSettings* player = GetPlayerSettingsPtr();
        return player != nullptr && player->GetActiveColorSpace() == 1;
    }

    // Converts red, green and blue alone; alpha is an opacity and stays as it is.
    ColorRGBAf ToColorSpace(const ColorRGBAf& c)
    {
        if (!LinearColorSpace())
            return c;
        return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    }

    ColorRGBAf BackgroundColor(const SplashScreenSettings& settings)
    {
        const SettingsColor& c = settings.backgroundColor;
        return ColorRGBAf(c.r, c.g, c.b, c.a);
    }

    // The state is stored before the listeners run, so one that asks for the state sees the new
    // value. There is no check for an unchanged state: setting the same one again announces it
    // again.
    void SetState(int state)
    {
        gSplash.state = state;
        GlobalCallbacks::Get().splashScreenState.Invoke(state);
    }

    Sprite* SpriteOf(const PPtr<Object>& reference)
    {
        return dynamic_zolva_cast<Sprite>(static_cast<Object*>(reference));
    }

    float AspectOf(const Sprite& sprite)
    {
        const Rectf& r = sprite.GetRect();
        // A sprite without height counts as square, which avoids dividing by zero.
        return r.height > 0.0f ? r.width / r.height : 1.0f;
    }

    // The sprite's rectangle in texture coordinates.
    EngineSplashRect TextureRectOf(const Sprite& sprite, const Texture2D& texture)
    {
        const Rectf& r = sprite.GetRect();
        // Sizes of at least 1 keep the divisions valid. In a texture 256 wide, a sprite at x 64
        // and 128 wide gives 0.25 and 0.5.
        const float w = (float)std::max(texture.GetDataWidth(), 1), h = (float)std::max(texture.GetDataHeight(), 1);
        return {r.x / w, r.y / h, r.width / w, r.height / h};
    }

    // Reads gSplash.engineLogoAspect, so BeginEngineSplash has to store it before the first logo
    // is selected. Without a texture the logo draws nothing but still takes up its duration.
    void SelectEngineLogo(float duration, const SplashScreenSettings& settings)
    {
        EngineSplashLogo logo;
        Texture2D* texture = gSplash.engineLogo != nullptr ? static_cast<Texture2D*>(gSplash.engineLogo->GetRenderData().texture) : nullptr;
        if (texture != nullptr)
        {
            logo.texture = texture;
            logo.aspect = gSplash.engineLogoAspect;
            // Style 0 gives a black logo and other styles a white one. BackgroundTint uses the
            // same setting to lighten or darken the background colour, so the two have to agree
            // for the logo to stand out.
            const float shade = settings.logoStyle == 0 ? 0.0f : 1.0f;
            logo.tint = ColorRGBAf(shade, shade, shade, 1.0f);
            logo.textureRect = TextureRectOf(*gSplash.engineLogo, *texture);
            logo.isEngineLogo = true;
        }
        gSplash.currentLogo = logo;
        gSplash.duration = std::max(duration, kEngineSplashMinLogoDuration);
    }

    // False means the index lies outside the list, which UpdateEngineSplash takes as the end of
    // the logos. An entry whose sprite or texture is missing still returns true: it shows no logo
    // for its duration.
    bool SelectLogo(int index, const SplashScreenSettings& settings)
    {
        if (index < 0 || size_t(index) >= settings.logos.size())
        {
            gSplash.currentLogo = EngineSplashLogo();
            return false;
        }
        const SplashScreenLogo& entry = settings.logos[size_t(index)];
        Sprite* sprite = SpriteOf(entry.logo);
        // An entry that is the engine logo itself goes through SelectEngineLogo, which gives it
        // the style's tint and the flag that AddLogos uses to pick its narrower strip.
        if (sprite != nullptr && sprite == gSplash.engineLogo)
        {
            SelectEngineLogo(entry.duration, settings);
            return true;
        }
        EngineSplashLogo logo;
        Texture2D* texture = sprite != nullptr ? static_cast<Texture2D*>(sprite->GetRenderData().texture) : nullptr;
        if (texture != nullptr)
        {
            logo.texture = texture;
            logo.aspect = AspectOf(*sprite);
            logo.textureRect = TextureRectOf(*sprite, *texture);
        }
        gSplash.currentLogo = logo;
        // A duration of 0.5 becomes 2 seconds. BeginEngineSplash applies the same minimum when it
        // adds up the total, and the two must match.
        gSplash.duration = std::max(entry.duration, kEngineSplashMinLogoDuration);
        return true;
    }

    float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

    // One logo fitted into rectangle r (see DrawEngineSplash): nothing without a texture or while
    // fully faded.
    void AddLogo(std::vector<EngineSplashQuad>& quads, const EngineSplashRect& r, Texture2D* texture, const EngineSplashRect& textureRect, bool zoom,
                 bool keepEdge, const ColorRGBAf& tint, float aspect, float scale, double now, double start, double end)
    {
        if (texture == nullptr)
            return;
        // The nearer of the two ends sets the fade. For a logo of 2 seconds, 0.2 seconds after the
        // start gives 0.2 / 0.8 = 0.25, the middle gives 1.25 clamped to 1, and 0.2 seconds before
        // the end gives 0.25 again. Outside its time the value is negative and clamps to 0.
        const float fade = Clamp01(float(std::min(end - now, now - start)) / kEngineSplashLogoFadeTime);
        if (fade == 0.0f)
            return;
        // The logo grows to its full scale as its time runs out. With a logoZoom of 0.6 and 2
        // seconds left, the factor is 1 / (2 x 0.6 x 0.05 + 1), about 0.94; it nears 1 at the end.
        const float size = scale * (zoom ? 1.0f / (float(end - now) * gSplash.logoZoom * 0.05f + 1.0f) : 1.0f);
        const float boxWidth = r.width * size, boxHeight = r.height * size;
        const float boxX = r.x + (r.width - boxWidth) * 0.5f;
        // keepEdge holds the lower edge still, as y runs upwards, so the zoom grows the box up and
        // sideways instead of around its centre.
        const float boxY = keepEdge ? r.y : r.y + (r.height - boxHeight) * 0.5f;
        float width = boxWidth, height = boxHeight;
        // Fits the logo inside the box without stretching it. In a box of 200 x 100, an aspect of
        // 1 gives 100 x 100 and an aspect of 4 gives 200 x 50. An aspect of 0 or less fills the
        // box.
        if (aspect > 0.0f && boxWidth > boxHeight * aspect)
            width = boxHeight * aspect;
        else if (aspect > 0.0f)
            height = boxWidth / aspect;
        EngineSplashQuad quad;
        quad.screenRect = {boxX + (boxWidth - width) * 0.5f, boxY + (boxHeight - height) * 0.5f, width, height};
        quad.texture = texture;
        quad.tint = ToColorSpace(tint);
        // The fade replaces the tint's own alpha, so an alpha passed in by the caller has no
        // effect.
        quad.tint.a = fade;
        quad.textureRect = textureRect;
        quads.push_back(quad);
    }

    // An image gets a plain white tint and no overlay shading. For a flat colour, the overlay
    // opacity pulls the colour towards a range that contrasts with the logo style; the colour
    // space conversion comes last, after that mixing.
    ColorRGBAf BackgroundTint(const SplashScreenSettings& settings, bool image)
    {
        if (image)
            return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        ColorRGBAf c = BackgroundColor(settings);
        const float opacity = settings.GetOverlayOpacity();
        if (opacity > 0.0f)
        {
            if (settings.logoStyle == 1)
            {
                const float m = std::max(c.r, std::max(c.g, c.b));
                if (m > 0.5f)
                {
                    // At full opacity this scales the brightest channel down to 0.5 and keeps the
                    // ratios: (1, 0.6, 0.2) gives t = 0.5 and (0.5, 0.3, 0.1). At half opacity t
                    // is 0.25 and the brightest channel ends at 0.75.
                    const float t = (1.0f - 0.5f / m) * opacity;
                    c = ColorRGBAf(c.r * (1.0f - t), c.g * (1.0f - t), c.b * (1.0f - t), c.a);
                }
            }
            else
            {
                const float m = std::min(c.r, std::min(c.g, c.b));
                if (m < 0.5f)
                {
                    // The mirror case mixes towards white until the darkest channel reaches 0.5 at
                    // full opacity: a lowest channel of 0.2 gives t = 1 - 0.5 / 0.8 = 0.375, and
                    // 0.2 + 0.8 x 0.375 = 0.5.
                    const float t = (1.0f - 0.5f / (1.0f - m)) * opacity;
                    c = ColorRGBAf(c.r + (1.0f - c.r) * t, c.g + (1.0f - c.g) * t, c.b + (1.0f - c.b) * t, c.a);
                }
            }
        }
        // The settings' alpha is dropped so the background covers the screen until AddBackground
        // fades it.
        c.a = 1.0f;
        return ToColorSpace(c);
    }

    void AddBackground(std::vector<EngineSplashQuad>& quads, const SplashScreenSettings& settings, float w, float h, double now)
    {
        Sprite* landscape = SpriteOf(settings.backgroundLandscape);
        Sprite* portrait = SpriteOf(settings.backgroundPortrait);
        const bool usePortrait = portrait != nullptr && h > w;
        // A portrait image is used only beside a landscape one: with no landscape image the flat
        // colour is drawn, even on a tall screen. A square screen takes the landscape image.
        Sprite* image = landscape == nullptr ? nullptr : usePortrait ? portrait : landscape;
        Texture2D* imageTexture = image != nullptr ? static_cast<Texture2D*>(image->GetRenderData().texture) : nullptr;
        EngineSplashQuad quad;
        quad.screenRect = {0.0f, 0.0f, w, h};
        quad.tint = BackgroundTint(settings, imageTexture != nullptr);
        // PauseEngineSplash moves stateStart forward on resuming, so the elapsed time is not
        // meaningful during a pause; the background is then drawn unfaded.
        if (gSplash.state == kEngineSplashFadingOut && !gSplash.paused)
        {
            // Eases the alpha from 1 to 0 over half a second: after 0.25 seconds u is 0.5 and the
            // alpha 0.5. The factor 2 and the limit of 0.5 are tied to
            // kEngineSplashFadeOutDuration and must change with it.
            const float u = Clamp01(2.0f * std::min(float(now - gSplash.stateStart), 0.5f));
            quad.tint.a *= 1.0f - (3.0f * u * u - 2.0f * u * u * u);
        }
        if (imageTexture != nullptr)
        {
            const SettingsRect& uvs = usePortrait ? settings.GetBackgroundPortraitUvs() : settings.GetBackgroundLandscapeUvs();
            const float aspect = usePortrait ? settings.GetBackgroundPortraitAspect() : settings.GetBackgroundLandscapeAspect();
            EngineSplashRect r = {uvs.x, uvs.y, uvs.width, uvs.height};
            const float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
            // Trims the texture rectangle so the image covers the screen without distortion. On a
            // 200 x 100 screen, an aspect of 1 keeps half the height, and an aspect of 4 keeps
            // half the width.
            if (h > 0.0f && aspect > 0.0f && w / h > aspect)
                r.height *= h * aspect / w;
            else if (h > 0.0f && aspect > 0.0f)
                r.width *= w / (h * aspect);
            const float z = gSplash.backgroundZoom * 0.05f;
            // Shrinks the visible part over the whole splash, which looks like a slow move
            // inwards. With a zoom of 0.2 and a total of 4 seconds, z is 0.01 and k falls from 1
            // to 1 / 1.04, about 0.96; a zoom of 0 keeps it at 1.
            const float k = (z * (gSplash.total - float(now - gSplash.splashStart)) + 1.0f) / (z * gSplash.total + 1.0f);
            r.width *= k;
            r.height *= k;
            // Both the trimming and the zoom changed the size, so the corner is worked out again
            // from the centre taken before them.
            r.x = cx - r.width * 0.5f;
            r.y = cy - r.height * 0.5f;
            quad.texture = imageTexture;
            quad.textureRect = r;
        }
        else
        {
            // A white texture lets the tint alone decide the colour, and the same draw path serves
            // both cases.
            quad.texture = GetWhiteTexture();
            quad.textureRect = {0.0f, 0.0f, 1.0f, 1.0f};
        }
        quads.push_back(quad);
    }

    void AddLogos(std::vector<EngineSplashQuad>& quads, const SplashScreenSettings& settings, float w, float h, double now)
    {
        const float b = std::min(w, h);
        // The box is the average of the screen and its short side, centred. On 1920 x 1080 that is
        // 1500 x 1080 with left 210 and top 0, as 210 + 1500 + 210 = 1920.
        const float boxW = (w + b) * 0.5f, boxH = (h + b) * 0.5f;
        const float left = (w - b) * 0.25f, top = (h - b) * 0.25f;
        const EngineSplashLogo& logo = gSplash.currentLogo;
        const double stateEnd = gSplash.stateStart + gSplash.duration;
        if (gSplash.engineLogoBelow)
        {
            // The listed logo sits on the middle line of the screen and grows upwards from it,
            // leaving the lower half to the engine logo.
            AddLogo(quads, {left, h * 0.5f, boxW, h * 0.5f}, logo.texture, logo.textureRect, true, true, logo.tint, logo.aspect, 0.8f, now,
                    gSplash.stateStart, stateEnd);
            Texture2D* engineTexture = gSplash.engineLogo != nullptr ? static_cast<Texture2D*>(gSplash.engineLogo->GetRenderData().texture) : nullptr;
            if (engineTexture != nullptr)
            {
                const float shade = settings.logoStyle == 0 ? 0.0f : 1.0f;
                // Timed by the whole splash, so it fades in once and out once while the logos
                // above it change. The 0.105 is half of the 0.21 height, centring the strip at
                // 0.275 of the box: on 1920 x 1080 it runs from 183.6 to 410.4, below the middle
                // line at 540.
                AddLogo(quads, {left, top + 0.15f * boxH + boxH / 8.0f - 0.105f * b, boxW, 0.21f * b}, engineTexture,
                        TextureRectOf(*gSplash.engineLogo, *engineTexture), false, false, ColorRGBAf(shade, shade, shade, 1.0f), gSplash.engineLogoAspect,
                        1.0f, now, gSplash.splashStart, gSplash.splashStart + gSplash.total);
            }
        }
        else if (logo.isEngineLogo)
        {
            AddLogo(quads, {left, top + boxH * 0.5f - 0.105f * b, boxW, 0.21f * b}, logo.texture, logo.textureRect, true, false, logo.tint, logo.aspect,
                    1.0f, now, gSplash.stateStart, stateEnd);
        }
        else
        {
            AddLogo(quads, {left, top, boxW, boxH}, logo.texture, logo.textureRect, true, false, logo.tint, logo.aspect, 0.8f, now, gSplash.stateStart,
                    stateEnd);
        }
    }

    void CollectQuads(float w, float h, std::vector<EngineSplashQuad>& quads)
    {
        const SplashScreenSettings* settings = Settings();
        // Nothing is collected before the start. Later the background is drawn until the splash
        // has finished, and logos just in the logo state, so the fade-out shows the background
        // alone.
        if (settings == nullptr || gSplash.state == kEngineSplashNotStarted)
            return;
        // A single clock reading serves all quads of the frame, which keeps their fades and zooms
        // in step.
        const double now = Now();
        if (gSplash.state != kEngineSplashFinished)
            AddBackground(quads, *settings, w, h, now);
        if (gSplash.state == kEngineSplashShowingLogos)
            AddLogos(quads, *settings, w, h, now);
    }

    void DrawTexturedQuad(GfxDevice& device, const EngineSplashQuad& quad)
    {
        Material* material = gSplash.guiTextureMaterial;
        ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
        // The material is created in BeginEngineSplash after the engine logo has loaded, so it can
        // be missing here.
        if (material == nullptr || state == nullptr || quad.texture == nullptr)
            return;
        static const int kMainTex = PropertyNameToID("_MainTex");
        material->SetTexture(kMainTex, quad.texture);
        // Applies the material, so the texture has to be set before it. The result names the
        // vertex channels for ImmediateBegin, and -1 means there is nothing to draw with.
        const int channels = material->SetPass(0, *state, 0);
        if (channels == -1)
            return;
        const EngineSplashRect& s = quad.screenRect;
        const EngineSplashRect& t = quad.textureRect;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        // The GUI texture shader doubles the vertex colour.
        device.ImmediateColor(quad.tint.r * 0.5f, quad.tint.g * 0.5f, quad.tint.b * 0.5f, quad.tint.a * 0.5f);
        // In immediate mode a vertex takes the texture coordinate set before it, so each pair
        // keeps this order. The corners run bottom left, top left, top right, bottom right.
        device.ImmediateTexCoordAll(t.x, t.y, 0.0f);
        device.ImmediateVertex(s.x, s.y, 0.0f);
        device.ImmediateTexCoordAll(t.x, t.y + t.height, 0.0f);
        device.ImmediateVertex(s.x, s.y + s.height, 0.0f);
        device.ImmediateTexCoordAll(t.x + t.width, t.y + t.height, 0.0f);
        device.ImmediateVertex(s.x + s.width, s.y + s.height, 0.0f);
        device.ImmediateTexCoordAll(t.x + t.width, t.y, 0.0f);
        device.ImmediateVertex(s.x + s.width, s.y, 0.0f);
        device.ImmediateEnd();
    }

    void ScreenSize(GfxDevice& device, int& width, int& height)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        width = screen != nullptr ? screen->GetWidth() : 0;
        height = screen != nullptr ? screen->GetHeight() : 0;
        // Both values are replaced together, so width and height come from the same source.
        if (width <= 0 || height <= 0)
        {
            width = device.GetActiveRenderTargetWidth();
            height = device.GetActiveRenderTargetHeight();
        }
    }
}


bool IsEngineSplashEnabled()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->GetShowSplashScreen();
}

void BeginEngineSplash()
{
    const SplashScreenSettings* settings = Settings();
    // The state stays at not started, so the next UpdateEngineSplash tries again.
    if (settings == nullptr)
        return;
    const double now = Now();
    gSplash.splashStart = now;
    gSplash.stateStart = now;
    gSplash.paused = false;
    SetState(kEngineSplashShowingLogos);
    if (settings->animation == 2)
    {
        gSplash.backgroundZoom = settings->backgroundAnimationZoom;
        gSplash.logoZoom = settings->logoAnimationZoom;
    }
    else if (settings->animation == 1)
    {
        gSplash.backgroundZoom = 0.2f;
        gSplash.logoZoom = 0.6f;
    }
    else
    {
        // Zero makes both zoom formulas come out as 1, so nothing moves.
        gSplash.backgroundZoom = 0.0f;
        gSplash.logoZoom = 0.0f;
    }
    gSplash.engineLogo = LoadEngineLogo();
    if (gSplash.engineLogo == nullptr)
        return;
    // Kept by ReleaseEngineSplash and reused if the splash starts again; ResetEngineSplash
    // destroys it.
    if (gSplash.guiTextureMaterial == nullptr)
    {
        // A missing GUI shader draws with the error shader rather than leaving the material without one.
        Shader* shader = GraphicsHelper::FindShaderOrErrorShader("Hidden/Internal-GUITexture", "Splash screen");
        gSplash.guiTextureMaterial = Material::CreateMaterial(shader, kEngineSplashMaterialHideFlags);
    }
    gSplash.engineLogoAspect = AspectOf(*gSplash.engineLogo);
    float total = 0.0f;
    bool listsEngineLogo = false;
    for (const SplashScreenLogo& entry : settings->logos)
    {
        // Uses the same minimum as SelectLogo, so the total equals the time the logos take:
        // durations of 1 and 3 add up to 5.
        total += std::max(entry.duration, kEngineSplashMinLogoDuration);
        listsEngineLogo = listsEngineLogo || SpriteOf(entry.logo) == gSplash.engineLogo;
    }
    gSplash.total = std::max(total, kEngineSplashMinLogoDuration);
    // The engine logo is shown beneath the others just when the list doesn't already contain it.
    gSplash.engineLogoBelow = !listsEngineLogo && settings->showSplashLogo;
    gSplash.logoIndex = 0;
    // Selecting index 0 fails only for an empty list. The engine logo then stands alone, and the
    // flag is cleared so it isn't drawn a second time below itself.
    if (!SelectLogo(0, *settings) && settings->showSplashLogo)
    {
        gSplash.engineLogoBelow = false;
        SelectEngineLogo(kEngineSplashMinLogoDuration, *settings);
    }
}

// Starts the splash without asking whether it is enabled, so callers check IsEngineSplashEnabled
// or IsEngineSplashFinished first. A pause also holds back the start.
void UpdateEngineSplash()
{
    if (gSplash.paused)
        return;
    if (gSplash.state == kEngineSplashNotStarted)
    {
        BeginEngineSplash();
        return;
    }
    if (gSplash.state == kEngineSplashFinished)
        return;
    const double now = Now();
    // At most one step is taken per call, and the next one is timed from now rather than from the
    // planned end. After a 5 second stall the next logo still gets its full time.
    if (now - gSplash.stateStart < gSplash.duration)
        return;
    if (gSplash.state == kEngineSplashShowingLogos)
    {
        const SplashScreenSettings* settings = Settings();
        // The index goes up before the lookup, since BeginEngineSplash has already shown entry 0.
        // Running past the list, or losing the settings, starts the fade-out.
        if (settings == nullptr || !SelectLogo(++gSplash.logoIndex, *settings))
        {
            SetState(kEngineSplashFadingOut);
            gSplash.duration = kEngineSplashFadeOutDuration;
        }
    }
    else
    {
        SetState(kEngineSplashFinished);
    }
    gSplash.stateStart = now;
}

bool IsEngineSplashFinished()
{
    // Answers without starting the splash: a disabled one counts as finished, and an enabled one
    // waits for the first draw or update.
    if (gSplash.state == kEngineSplashNotStarted)
        return !IsEngineSplashEnabled();
    UpdateEngineSplash();
    return gSplash.state == kEngineSplashFinished;
}

// Cuts the logos short whatever time they have left: they vanish at once, as CollectQuads adds
// them in the logo state alone.
void BeginEngineSplashFadeOut()
{
    SetState(kEngineSplashFadingOut);
    gSplash.duration = kEngineSplashFadeOutDuration;
    gSplash.stateStart = Now();
}

// Stays true after the splash has finished, not just during the fade.
bool IsEngineSplashFading() { return gSplash.state > kEngineSplashShowingLogos; }

void PauseEngineSplash(bool paused)
{
    // Ignoring a repeated call matters: a second pause would overwrite pauseTime and lose the time
    // already waited.
    if (paused == gSplash.paused)
        return;
    // Resuming moves the step's start forward by the length of the pause, so a logo paused 1.2
    // seconds in carries on at 1.2 seconds.
    if (paused)
        gSplash.pauseTime = Now();
    else
        gSplash.stateStart += Now() - gSplash.pauseTime;
    gSplash.paused = paused;
}

ColorRGBAf GetEngineSplashClearColor()
{
    // This is the plain settings colour, without the overlay shading that BackgroundTint adds.
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? ToColorSpace(BackgroundColor(*settings)) : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Appends to quads without emptying it, so a caller that reuses the vector has to clear it.
void CollectEngineSplashQuads(float screenWidth, float screenHeight, std::vector<EngineSplashQuad>& quads)
{
    UpdateEngineSplash();
    CollectQuads(screenWidth, screenHeight, quads);
}

void DrawEngineSplash(bool clear)
{
    // Done before the device checks so the splash still advances and ends when nothing can be
    // drawn.
    UpdateEngineSplash();
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
        return;
    // Ends the frame below only if it was opened here; a frame begun by the caller stays open.
    const bool openedFrame = !device.IsInsideFrame();
    if (openedFrame)
        device.BeginFrame();
    if (clear)
        device.Clear(kGfxClearAll, GetEngineSplashClearColor(), 1.0f, 0);
    // Saved so that drawing around the splash finds its matrices and viewport unchanged
    // afterwards.
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const RectInt viewport = device.GetViewport();
    int width = 0, height = 0;
    ScreenSize(device, width, height);
    device.SetViewport(RectInt{0, 0, width, height});
    Matrix4x4f identity, ortho;
    identity.SetIdentity();
    // One unit is one pixel with y upwards, matching the quads, and their depth of 0 lies within
    // the range.
    ortho.SetOrtho(0.0f, float(width), 0.0f, float(height), -1.0f, 100.0f);
    // The view sets the view-projection product from the projection already in place, and resets
    // the world matrix.
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    std::vector<EngineSplashQuad> quads;
    CollectQuads(float(width), float(height), quads);
    for (const EngineSplashQuad& quad : quads)
        DrawTexturedQuad(device, quad);
    // Restored in the same order as they were set: the view depends on the projection and resets
    // the world matrix, so the world comes last.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetViewport(viewport);
    if (openedFrame)
        device.EndFrame();
}

void DrawEngineSplashOverlay()
{
    // This check also moves the splash on, so the state read below is up to date.
    if (IsEngineSplashFinished())
    {
        // ReleaseEngineSplash clears the pointer, so later frames skip the release.
        if (gSplash.engineLogo != nullptr)
            ReleaseEngineSplash();
        return;
    }
    DrawEngineSplash(gSplash.state < kEngineSplashFadingOut);
}

void ReleaseEngineSplash()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (gLogoLoader == nullptr && resources.AreLookupsAllowed())
    {
        resources.UnloadResource(TypeOf<Sprite>(), kEngineSplashLogoName);
        resources.UnloadResource(TypeOf<Texture2D>(), kEngineSplashLogoName);
    }
    gSplash.engineLogo = nullptr;
    // The current logo can refer to the engine logo's texture, so it is cleared along with the
    // sprite. The state is left alone, so a finished splash stays finished.
    gSplash.currentLogo = EngineSplashLogo();
}

const EngineSplash& GetEngineSplash() { return gSplash; }

// Start and pause times are stored as readings of the clock in use, so changing it during a splash
// mixes two time lines.
void SetEngineSplashClock(EngineSplashClock clock) { gClock = clock; }
// Change it while no logo is held: ReleaseEngineSplash looks at the loader set at that moment to
// decide whether to unload the built-in resource.
void SetEngineSplashLogoLoader(EngineSplashLogoLoader loader) { gLogoLoader = loader; }
void SetEngineSplashSettings(const SplashScreenSettings* settings) { gSettingsOverride = settings; }

// The material is destroyed first because overwriting the record loses the pointer to it. The
// clock, the loader and the settings override are kept outside the record and stay as set.
void ResetEngineSplash()
{
    if (gSplash.guiTextureMaterial != nullptr)
        DestroySingleObject(gSplash.guiTextureMaterial);
    gSplash = EngineSplash();
}
