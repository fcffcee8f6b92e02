// App.SlidePanel: the topic screen's bottom panel, whose height follows the picture.

#include "Scripts/App/Panels/SlidePanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

// Fits the topic screen's bottom panel to the picture above it. Layout measures the columns and
// the screen, and Animate turns those figures and the picture's size into a height, which it sets
// at once or hands to the Slide coroutine. The busy flag ties the two together: Animate raises it
// and ignores calls while it is up, and the end of the slide or the immediate path lowers it.
// Animate does not call Layout itself, so the measurements must already be there. The screen and
// the test substitutes are reached through two process-wide hook tables.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);

namespace ZolvaEngine
{
struct Sprite;
}

namespace App
{
// The safe-area service of the app's other documents.
using SafeAreaService = SafeArea;

namespace
{
// The engine's own sources of frame time and sprite size, used when the matching hook is unset.
KAVRIN_EXTERN(SlidePanelDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(SlidePanelSpriteRect, "ZolvaEngine.Sprite::get_rect_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Sprite*, ZolvaEngine::Rect&));

SlidePanelHooks s_SlidePanelHooks;

// A destroyed engine object can still have a non-null pointer, so the engine's own test is asked
// as well as the null check.
bool SlidePanelAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::MonoBehaviour* SlidePanelBehaviour(SlidePanel* self) { return &self->base.base; }
ZolvaEngine::GameObject* SlidePanelGameObject(SlidePanel* self) { return ZolvaEngine::Component_get_gameObject(&self->base.base.base.base); }

template <class T>
T* SlidePanelRequire(T* object)
{
    // Null and destroyed objects end the same way here, as a null reference raised before the
    // pointer is used.
    if (!SlidePanelAlive(object))
        kavrin_raise_null_reference();
    return object;
}

float SlidePanelDelta() { return s_SlidePanelHooks.deltaTime != nullptr ? s_SlidePanelHooks.deltaTime() : SlidePanelDeltaTime(); }

float SlidePanelWidthOf(ZolvaEngine::RectTransform* rect) { return ZolvaEngine::RectTransform_get_rect(SlidePanelRequire(rect)).m_Width; }

// The picture's sprite size in sprite pixels; false when the image shows no sprite.
bool SlidePanelPictureSize(ZolvaEngine::Component* image, ZolvaEngine::Vector2& size)
{
    if (s_SlidePanelHooks.pictureSize != nullptr)
        return s_SlidePanelHooks.pictureSize(image, size);
    SlidePanelRequire(image);
    // The cast below is unchecked, so a component of another class has to be stopped here.
    if (kavrin_object_isinst(&image->base.header, ZolvaEngine_UI_Image) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(&image->base.header), ZolvaEngine_UI_Image);
    ZolvaEngine::Sprite* sprite = ZolvaEngine::UI::Image_get_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(image));
    if (!SlidePanelAlive(sprite))
        return false;
    // The engine writes the rectangle through the reference; only its size is used, not its
    // position in the texture.
    ZolvaEngine::Rect rect{};
    SlidePanelSpriteRect(sprite, rect);
    size = {rect.m_Width, rect.m_Height};
    return true;
}

bool SlidePanelImageActive(ZolvaEngine::Component* image)
{
    // A null or destroyed image counts as inactive, so callers need no check of their own.
    return SlidePanelAlive(image) && ZolvaEngine::UI::LayoutUIBehaviourIsActive(reinterpret_cast<ZolvaEngine::EventSystems::UIBehaviour*>(image));
}

// The topic screen sits above this folder; it gives the panel what the panel sizes itself by.
SlidePanelScreenHooks s_SlidePanelScreen;

// Until the topic screen has set its hooks this returns null, which makes Animate leave without
// doing anything.
kavrin::Object* SlidePanelCurrentScreen() { return s_SlidePanelScreen.current != nullptr ? s_SlidePanelScreen.current() : nullptr; }

void SlidePanelSetLeftEdge(ZolvaEngine::RectTransform* rect, float left)
{
    // The offset is set as a pair, so the bottom offset becomes 0 along with the new left one.
    ZolvaEngine::RectTransform_SetOffsetMin(SlidePanelRequire(rect), {left, 0.0f});
}

// The safe-area insets in canvas units; a missing service is a null reference.
SafeAreaInsets SlidePanelInsets()
{
    SafeAreaService* service = SafeArea_get_Instance();
    SlidePanelRequire(service);
    // Passing the scale factor gives insets in the same canvas units as the widths and heights
    // they are combined with.
    return SafeArea_CanvasInsetsAt(ScreenScale_get_Factor());
}

void SlidePanelForceUpdateCanvases()
{
    // The lookup by name runs once and the result is kept for later calls. The method is static
    // and takes no arguments, hence the null object and argument list in the invocation.
    static kavrin::Method* const method = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "ForceUpdateCanvases", 0);
    if (method == nullptr)
        kavrin_raise_missing_method("ForceUpdateCanvases");
    kavrin_runtime_invoke(method, nullptr, nullptr, nullptr);
}
}

float SlidePanel_PictureHeight(float spriteWidth, float spriteHeight, float available)
{
    // A zero width gives an infinite ratio: the minimum keeps the sprite's own height.
    const float ratio = available / spriteWidth;
    return spriteHeight * (ratio < 1.0f ? ratio : 1.0f);
}

// With an inset of 20 the limits are 20 and 57.75. A space of 10 gives 57.75, a space of 30 gives
// 30 + 37.75 = 67.75, and a space of 60 is used as it is. The result therefore does not fall below
// the inset plus the margin.
float SlidePanel_PanelHeight(float space, float bottomInset)
{
    if (space < bottomInset)
        return bottomInset + kSlidePanelMargin;
    if (space < bottomInset + kSlidePanelMargin)
        return space + kSlidePanelMargin;
    return space;
}

void SlidePanel_ctor(SlidePanel*) {}

SlidePanel* SlidePanel_get_Instance() { return SingletonBehaviour_get_Instance<SlidePanel>(); }

void SlidePanel_Awake(SlidePanel* self)
{
    // When the singleton step returns false this instance is not set up any further.
    if (!SingletonBehaviour_Awake(self))
        return;
    ZolvaEngine::GameObject_SetActive(SlidePanelGameObject(self), false);
    auto* group = reinterpret_cast<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup*>(
        ZolvaEngine::GameObject_GetComponentOf(SlidePanelRequire(self->spacingGroup), ZolvaEngine_UI_HorizontalOrVerticalLayoutGroup));
    SlidePanelRequire(group);
    // At a scale factor of 2 the spacing becomes 16 * 2 = 32.
    ZolvaEngine::UI::LayoutGroup_SetProperty(&group->base, group->m_Spacing, kSlidePanelGroupSpacing * ScreenScale_get_Factor());
}

void SlidePanel_Layout(SlidePanel* self)
{
    // A non-zero container width marks the measuring as done. If the container measured 0, the
    // next call measures again.
    if (self->containerWidth != 0.0f)
        return;
    // Pending layout has to be applied first, or the rectangles read below could still hold their
    // old sizes.
    SlidePanelForceUpdateCanvases();
    self->screenHeight = float(ScreenMetrics_Height()) / ScreenScale_get_Factor();
    self->containerWidth = SlidePanelWidthOf(self->container);
    const SafeAreaInsets insets = SlidePanelInsets();
    // Each column is widened by the inset on its side, since the picture cannot use that strip
    // either.
    self->leftWidth = SlidePanelWidthOf(self->leftColumn) + insets.left;
    self->rightWidth = SlidePanelWidthOf(self->rightColumn) + insets.right;
    // With a container of 1000, a left column of 200 and a right one of 100, insets included, the
    // narrow width is 700 and the wide width is 900. Only the left column's share differs between
    // the two modes.
    self->narrowWidth = self->containerWidth - self->leftWidth - self->rightWidth;
    self->wideWidth = self->containerWidth - self->rightWidth;
}

void SlidePanel_Animate(SlidePanel* self, bool animated)
{
    // A request made during a slide is dropped, not queued. An inactive panel is left as it is
    // too.
    if (self->busy || !ZolvaEngine::GameObject_get_activeSelf(SlidePanelGameObject(self)))
        return;
    kavrin::Object* screen = SlidePanelCurrentScreen();
    if (!SlidePanelAlive(screen))
        return;
    ZolvaEngine::Vector2 sprite{};
    // This first measurement is also a gate: without a sprite on the shown slide the panel keeps
    // its height. It comes before busy is raised, so leaving here does not block later calls.
    if (!SlidePanelPictureSize(s_SlidePanelScreen.slideImage(screen), sprite))
        return;
    self->busy = true;
    // While the incoming slide image is active, its size replaces the one just measured, so the
    // panel heads for the height that suits the new picture.
    ZolvaEngine::Component* content = s_SlidePanelScreen.incomingSlideImage(screen);
    if (SlidePanelImageActive(content) && !SlidePanelPictureSize(content, sprite))
        kavrin_raise_null_reference();    // the shown picture has no sprite to measure
    // IsShown selects the wide width, which includes the left column's share; otherwise the
    // picture has to fit between both columns.
    const float available = self->IsShown ? self->wideWidth : self->narrowWidth;
    const float pictureHeight = SlidePanel_PictureHeight(sprite.x, sprite.y, available);
    // The picture is centred, so half of the remaining height lies below it: a screen height of
    // 800 and a picture of 300 leave 400 - 150 = 250.
    const float space = self->screenHeight * 0.5f - pictureHeight * 0.5f;
    const float inset = SlidePanelInsets().bottom;
    const float h = SlidePanel_PanelHeight(space, inset);
    const ZolvaEngine::Vector2 current = ZolvaEngine::RectTransform_get_sizeDelta(SlidePanelRequire(self->panel));
    // Only the height changes, as the current width is passed as both start and target. Slide
    // lowers busy when it arrives; the immediate path has to do so itself.
    if (animated)
        ZolvaEngine::MonoBehaviour_StartCoroutine(SlidePanelBehaviour(self), SlidePanel_Slide(self, current.x, current.y, current.x, h));
    else
    {
        ZolvaEngine::RectTransform_set_sizeDelta(self->panel, {current.x, h});
        self->busy = false;
    }
    // A non-zero Offset takes the place of the scale factor as the strip's unit.
    const float unit = self->Offset != 0.0f ? self->Offset : ScreenScale_get_Factor();
    auto* strip = reinterpret_cast<ZolvaEngine::RectTransform*>(
        ZolvaEngine::GameObject_get_transform(SlidePanelRequire(self->listStrip)));
    // The transform comes back as a general type, so its class is checked before it is used as a
    // rectangle.
    if (kavrin_object_isinst(&strip->base.base.base.header, ZolvaEngine_RectTransform) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(&strip->base.base.base.header), ZolvaEngine_RectTransform);
    // With a unit of 2 and five pages the strip is 2 * 5 * 20 = 200 wide. It takes the final
    // height at once, even while the panel is still sliding there.
    ZolvaEngine::RectTransform_set_sizeDelta(strip, {unit * float(s_SlidePanelScreen.pageCount(screen)) * kSlidePanelStripUnit, h});
}

void SlidePanel_Refresh(SlidePanel* self) { SlidePanel_Animate(self, false); }

bool SlidePanel_get_IsShown(SlidePanel* self) { return self->IsShown; }

// The flag is stored before Animate runs, because Animate reads it to choose the width. It is
// stored even when Animate then returns early.
void SlidePanel_set_IsShown(SlidePanel* self, bool value)
{
    self->IsShown = value;
    SlidePanel_Animate(self, true);
}

float SlidePanel_get_Offset(SlidePanel* self) { return self->Offset; }
void SlidePanel_set_Offset(SlidePanel* self, float value) { self->Offset = value; }

// Puts the three rectangles back beside the left column and returns to the narrow mode. The
// panel's edge moves before Animate, which reads the panel's size and holds that width for the
// whole slide. The left width comes from Layout, so Layout has to run first.
void SlidePanel_ResetLayout(SlidePanel* self)
{
    SlidePanelSetLeftEdge(self->shiftedA, self->leftWidth);
    SlidePanelSetLeftEdge(self->shiftedB, self->leftWidth);
    SlidePanelSetLeftEdge(self->panel, self->leftWidth);
    self->IsShown = false;
    SlidePanel_Animate(self, true);
}

void SlidePanel_RestoreFullWidth(SlidePanel* self)
{
    // Only the edges move here: IsShown and the panel's height stay as they are.
    for (ZolvaEngine::RectTransform* rect : {self->shiftedA, self->shiftedB, self->panel})
        ZolvaEngine::RectTransform_SetOffsetMin(SlidePanelRequire(rect), {0.0f, 0.0f});
    if (s_SlidePanelHooks.removeRestoreListener != nullptr)
        s_SlidePanelHooks.removeRestoreListener(self);
}

kavrin::IEnumerator* SlidePanel_Slide(SlidePanel* self, float startX, float startY, float targetX, float targetY)
{
    const float duration = kSlidePanelSlideSeconds;
    // Progress starts one frame in, so the first step already moves the panel. With frames of 0.05
    // s it runs 0.25, 0.5, 0.75, 1, and a slide from 100 to 200 sets 125, 150, 175 and 200.
    float progress = SlidePanelDelta() / duration;
    // The real height is read again on each frame, so a panel that already stands within half a
    // unit of the target ends the slide without moving.
    while (std::fabs(ZolvaEngine::RectTransform_get_sizeDelta(SlidePanelRequire(self->panel)).y - targetY) > kSlidePanelArrival)
    {
        // Clamping keeps a long frame from overshooting: a frame of 0.3 s gives a progress of 1.5,
        // which is used as 1 and lands on the target.
        const float t = ZolvaEngine::Mathf_Clamp01(progress);
        ZolvaEngine::RectTransform_set_sizeDelta(self->panel, {startX + (targetX - startX) * t, startY + (targetY - startY) * t});
        // Hands control back until the coroutine is resumed, so the time added next belongs to a
        // later frame.
        co_yield nullptr;
        progress += SlidePanelDelta() / duration;
    }
    // Animate accepts new requests from here on.
    self->busy = false;
}

void SlidePanel_SetHooks(const SlidePanelHooks& hooks) { s_SlidePanelHooks = hooks; }

// Clears the measuring and timing hooks and the stored instance. The topic screen's hooks are
// kept; they change only through SlidePanel_SetScreenHooks.
void SlidePanel_ResetForTests()
{
    s_SlidePanelHooks = SlidePanelHooks{};
    SingletonBehaviour_ResetForTests<SlidePanel>();
}
}

namespace App
{
void SlidePanel_SetScreenHooks(const SlidePanelScreenHooks& hooks) { s_SlidePanelScreen = hooks; }
}

using namespace App;

// The fields are listed in the struct's order. The measured widths and the busy flag carry no
// serialize attribute, unlike the scene references and Offset. The two height functions and the
// hook and reset functions are left out of the table, so they are reached from C++ only.
KAVRIN_BEGIN_CLASS(App_SlidePanel, SlidePanel, kAppScriptAssembly, "public class App.SlidePanel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(panel, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(leftColumn, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rightColumn, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(container, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(shiftedA, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(shiftedB, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rightWidth, "private")
    KAVRIN_FIELD(leftWidth, "private")
    KAVRIN_FIELD(containerWidth, "private")
    KAVRIN_FIELD(screenHeight, "private")
    KAVRIN_FIELD(narrowWidth, "private")
    KAVRIN_FIELD(wideWidth, "private")
    KAVRIN_FIELD(busy, "private")
    KAVRIN_FIELD(IsShown, "public")
    KAVRIN_FIELD(Offset, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(spacingGroup, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(listStrip, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(SlidePanel_ctor, "public .ctor()")
    KAVRIN_METHOD(SlidePanel_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(SlidePanel_Awake, "protected Awake()")
    KAVRIN_METHOD(SlidePanel_Layout, "public Layout()")
    KAVRIN_METHOD(SlidePanel_Animate, "public Animate(animated)")
    KAVRIN_METHOD(SlidePanel_Refresh, "public Refresh()")
    KAVRIN_METHOD(SlidePanel_get_IsShown, "public get_IsShown()")
    KAVRIN_METHOD(SlidePanel_set_IsShown, "public set_IsShown(value)")
    KAVRIN_METHOD(SlidePanel_get_Offset, "public get_Offset()")
    KAVRIN_METHOD(SlidePanel_set_Offset, "public set_Offset(value)")
    KAVRIN_METHOD(SlidePanel_ResetLayout, "public ResetLayout()")
    KAVRIN_METHOD(SlidePanel_RestoreFullWidth, "public RestoreFullWidth()")
    KAVRIN_METHOD(SlidePanel_Slide, "private Slide(startX, startY, targetX, targetY)")
KAVRIN_END_CLASS()
