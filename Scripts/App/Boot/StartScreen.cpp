// App.StartScreen: picture and panel fitting, the version text, the background load of the main
// scene and the wait for the initial load.

#include "Scripts/App/Boot/StartScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Fits the start screen to the display, then keeps it alive across a scene load until it destroys
// itself. Awake does the work that needs no waiting: scale, language picture, side panel and the
// mark that lets the object outlive its scene. Start then runs as a coroutine and depends on that
// mark, because it loads another scene while it is still running. The two fit functions are plain
// arithmetic in canvas units, so they can be checked without a scene. The installed initial load
// is one variable shared by the whole process.
InitialLoad s_InitialLoad = nullptr;

ZolvaEngine::Object* StartScreenSelf(StartScreen* self) { return &self->base.base.base.base.base; }

ZolvaEngine::RectTransform* StartScreenRectOf(ZolvaEngine::UI::RawImage* image)
{
    return ZolvaEngine::UI::Graphic_get_rectTransform(&image->base.base);
}
}

ZolvaEngine::Vector2 StartScreen_FitPicture(float scale, ZolvaEngine::Vector2 authored, int32_t textureWidth, int32_t textureHeight,
                                            int32_t screenWidth)
{
    // The test is negated so that a NaN product also keeps the authored size. The width check
    // comes before the division by it below: a texture 0 wide returns here.
    if (!(scale * authored.x > static_cast<float>(screenWidth)) || textureWidth <= 0 || scale <= 0.0f)
        return authored;
    const float width = static_cast<float>(screenWidth) / scale;
    // Both sizes are cast before the division, since 192 / 256 in integers would be 0. With scale
    // 1, a 256 x 192 texture and a screen 160 wide, the result is 160 x 120.
    return {width, static_cast<float>(textureHeight) / static_cast<float>(textureWidth) * width};
}

ZolvaEngine::Vector2 StartScreen_FitSidePanel(float scale, float anchoredX, ZolvaEngine::Vector2 authored, int32_t screenWidth)
{
    // The panel's right edge in pixels is scale x (anchored x + width). With scale 1, x 50 and
    // width 400 on a screen 200 wide, 450 is past the edge and the width becomes 200 - 50 = 150.
    // The height stays as authored, as a panel has no aspect to keep.
    if (!(scale * (anchoredX + authored.x) > static_cast<float>(screenWidth)) || scale <= 0.0f)
        return authored;
    return {static_cast<float>(screenWidth) / scale - anchoredX, authored.y};
}

void StartScreen_Awake(StartScreen* self)
{
    // This Awake stands in for the base's, so the base's is called by hand, before the scale
    // factor is read.
    ScreenScale_Awake(&self->base);
    const float scale = ScreenScale_get_Factor();
    const std::string language = ZolvaEngine::ScriptText(Localizer_GetCurrentLanguage());
    const std::string line = kStartScreenLogPrefix + language;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), StartScreenSelf(self));
    if (self->startPicture != nullptr)
    {
        const std::string path = kStartPicturePathPrefix + language;
        auto* texture = reinterpret_cast<ZolvaEngine::Texture*>(ZolvaEngine::Resources_LoadOf(kavrin_string_new(path.c_str()), ZolvaEngine_Texture2D));
        if (texture == nullptr)
        {
            // Every offered language has a picture; a missing one keeps the authored picture.
            const std::string warning = "StartScreen: no start picture '" + path + "'";
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, warning.c_str(), StartScreenSelf(self));
        }
        else
        {
            ZolvaEngine::UI::RawImage_set_texture(self->startPicture, texture);
            ZolvaEngine::RectTransform* rect = StartScreenRectOf(self->startPicture);
            const ZolvaEngine::Rect area = ZolvaEngine::RectTransform_get_rect(rect);
            const ZolvaEngine::Vector2 size =
                StartScreen_FitPicture(scale, {area.m_Width, area.m_Height}, ZolvaEngine::Texture_get_width(texture),
                                       ZolvaEngine::Texture_get_height(texture), ScreenMetrics_Width());
            // The exact float comparison works because the fit returns the authored numbers
            // untouched when they fit, so an unchanged picture is not written to.
            if (size.x != area.m_Width || size.y != area.m_Height)
                ZolvaEngine::RectTransform_set_sizeDelta(rect, size);
        }
    }
    if (self->sidePanel != nullptr)
    {
        const ZolvaEngine::Rect area = ZolvaEngine::RectTransform_get_rect(self->sidePanel);
        const float x = ZolvaEngine::RectTransform_get_anchoredPosition(self->sidePanel).x;
        const ZolvaEngine::Vector2 size = StartScreen_FitSidePanel(scale, x, {area.m_Width, area.m_Height}, ScreenMetrics_Width());
        if (size.x != area.m_Width)
            ZolvaEngine::RectTransform_set_sizeDelta(self->sidePanel, size);
    }
    ZolvaEngine::Object_DontDestroyOnLoad(&ZolvaEngine::Component_get_gameObject(&self->base.base.base.base)->base);
}

kavrin::IEnumerator* StartScreen_Start(StartScreen* self)
{
    if (self->versionText != nullptr)
        ZolvaEngine::UI::Text_Virtual_set_text(self->versionText, ZolvaEngine::Application_Version());
    // The scene is chosen by index 2, with no name. Without an operation there is nothing to wait
    // for and the routine goes straight on.
    ZolvaEngine::AsyncOperation* load = ZolvaEngine::LoadSceneByNameOrIndex(nullptr, 2, false, false);
    if (load != nullptr)
        co_yield load;
    ZolvaEngine::MonoBehaviour* behaviour = &self->base.base;
    // Read after the scene load, so an initial load installed while the main scene was coming in
    // is still the one waited for.
    if (s_InitialLoad != nullptr)
        co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(behaviour, s_InitialLoad(self));
    else
        co_yield ZolvaEngine::NewWaitForSeconds(kStartScreenHoldSeconds);
    // The object was taken out of scene unloading in Awake, so it has to be removed explicitly.
    ZolvaEngine::Object_Destroy(&ZolvaEngine::Component_get_gameObject(&behaviour->base.base)->base);
}

void StartScreen_SetInitialLoad(InitialLoad load) { s_InitialLoad = load; }
InitialLoad StartScreen_GetInitialLoad() { return s_InitialLoad; }
void StartScreen_ResetForTests() { s_InitialLoad = nullptr; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_StartScreen, StartScreen, kAppScriptAssembly, "public class App.StartScreen : App.ScreenScale")
    KAVRIN_FIELD(startPicture, "public")
    KAVRIN_FIELD(sidePanel, "public")
    KAVRIN_FIELD(versionText, "public")
    KAVRIN_METHOD(StartScreen_Awake, "private Awake()")
    KAVRIN_METHOD(StartScreen_Start, "private Start()")
KAVRIN_END_CLASS()
