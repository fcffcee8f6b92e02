// App.SidePanel: the topic text's side panel, a transition animator and a layout element.

#include "Scripts/App/Panels/SidePanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Works out how wide the side panel is and passes that width to the layout, the slides and the
// transition clip. WidthFor chooses the panel's width from the device and screen measures,
// TotalWidth adds the width of Content, and UpdateLayout, SnapOpen, OnEnable and AddCurves build
// on that total. Whether the panel is open is read from OwnerToggle and not stored here. The
// layout system sees LayoutWidth as the minimum width. Awake publishes the panel through this
// pointer.
SidePanel* s_SidePanelInstance = nullptr;

// The cast relies on the pointed-to struct starting with the engine's Object, so pass only engine
// objects and components.
bool SidePanelAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Hands back the pointer it was given, so it can wrap an argument in place. A destroyed object
// raises just as null does.
template <class T>
T* SidePanelRequire(T* object)
{
    if (!SidePanelAlive(object))
        kavrin_raise_null_reference();
    return object;
}

ZolvaEngine::Component* SidePanelComponent(SidePanel* self) { return &self->base.base.base.base.base; }

ZolvaEngine::RectTransform* SidePanelOwnRect(SidePanel* self)
{
    ZolvaEngine::Transform* own = ZolvaEngine::Component_get_transform(SidePanelComponent(self));
    if (own == nullptr || kavrin_object_isinst(&own->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<ZolvaEngine::RectTransform*>(own);
}

void SidePanelSetWidth(ZolvaEngine::RectTransform* rect, float width)
{
    // Axis 0 is the horizontal one. The call allows for the anchors, so the rectangle ends up this
    // wide even when they are stretched.
    ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(SidePanelRequire(rect), 0, width);
}
}

void SidePanel_ctor(SidePanel* self)
{
    self->WidthPadding = kSidePanelWidthPadding;
    self->TabletWidth = kSidePanelTabletWidth;
    TransitionAnimator_ctor(&self->base);
}

SidePanel* SidePanel_get_Instance() { return s_SidePanelInstance; }
void SidePanel_set_Instance(SidePanel* value) { s_SidePanelInstance = value; }

bool SidePanel_get_ForceAnimate(SidePanel* self) { return self->ForceAnimate; }
void SidePanel_set_ForceAnimate(SidePanel* self, bool value) { self->ForceAnimate = value; }

// A missing toggle raises; it does not count as closed.
bool SidePanel_get_IsOpen(SidePanel* self) { return ToggleBase_get_isOn(SidePanelRequire(self->OwnerToggle)); }

// The order of the tests decides: a tablet gets TabletWidth even in a narrow window, and very
// narrow wins over narrow. The measures come in as arguments, so apart from them the result
// depends only on the three width fields.
float SidePanel_WidthFor(SidePanel* self, bool isTablet, bool veryNarrow, bool narrow, float width, float height, float scale)
{
    if (isTablet)
        return self->TabletWidth;
    if (veryNarrow)
        return self->VeryNarrowWidth;
    if (narrow)
        return self->NarrowWidth;
    // At scale 2 the height must reach 2048: 1200 by 2400 gives NarrowWidth, while 1200 by 2000
    // falls through to the next test and gets TabletWidth.
    if (scale * 1024.0f <= height && width < height)
        return self->NarrowWidth;    // a tall portrait screen
    // Only a height of exactly 768 scaled units goes on to the width test, which at scale 2 means
    // 1536.
    if (height != scale * 768.0f)
        return self->TabletWidth;
    // Both bounds are exclusive. At scale 2 and height 1536, a width of 1300 gives NarrowWidth,
    // while 1024 and 1536 give TabletWidth.
    if (scale * 512.0f < width && width < scale * 768.0f)
        return self->NarrowWidth;
    return self->TabletWidth;
}

float SidePanel_get_PanelWidth(SidePanel* self)
{
    return SidePanel_WidthFor(self, DeviceModel_get_IsTablet(), ScreenWatcher_IsVeryNarrow(-1.0f), ScreenWatcher_IsNarrow(-1.0f),
                              float(ScreenMetrics_Width()), float(ScreenMetrics_Height()), ScreenScale_get_Factor());
}

float SidePanel_get_TotalWidth(SidePanel* self)
{
    // Content is measured as it is laid out now, so the total changes when Content is resized.
    return SidePanel_get_PanelWidth(self) + ZolvaEngine::RectTransform_get_rect(SidePanelRequire(self->Content)).m_Width;
}

// A closed panel answers 0 without touching Content, which TotalWidth would insist on.
float SidePanel_get_CurrentWidth(SidePanel* self) { return SidePanel_get_IsOpen(self) ? SidePanel_get_TotalWidth(self) : 0.0f; }

void SidePanel_UpdateLayout(SidePanel* self)
{
    // Taken once, before Frame is resized: if Content stretches with Frame, a later reading would
    // give another total.
    const float total = SidePanel_get_TotalWidth(self);
    // A closed panel keeps its LayoutWidth and Frame width. The strip and the slide ends below are
    // still updated, ready for the next opening.
    if (SidePanel_get_IsOpen(self))
    {
        self->LayoutWidth = total;
        SidePanelSetWidth(self->Frame, total);
    }
    SidePanelSetWidth(self->PanelStrip, SidePanel_get_PanelWidth(self) + self->WidthPadding);
    // The two slides get mirrored ends: a total of 500 puts HideSlide's hidden end at -500 and the
    // frame slide's shown end at 500.
    SlideAnimator_set_Hidden(SidePanelRequire(self->HideSlide), -total);
    // Found on Frame's own object, while SnapOpen reads the FrameSlide field. Both must lead to
    // the same slide for the snapped width to match the one set here.
    auto* frameSlide = reinterpret_cast<SlideAnimator*>(
        ZolvaEngine::Component_GetComponentOf(&SidePanelRequire(self->Frame)->base.base, App_SlideAnimator));
    SlideAnimator_set_Shown(SidePanelRequire(frameSlide), total);
}

// Puts the toggle, widths, marker and content straight into their open state. The frame's width
// comes from its slide's shown end, which UpdateLayout sets, so that should have run for the
// current screen first.
void SidePanel_SnapOpen(SidePanel* self)
{
    // An already open panel is left untouched, even if its pieces are part-way through a move.
    if (ToggleBase_get_isOn(SidePanelRequire(self->OwnerToggle)))
        return;
    ToggleBase_SetIsOnSilently(self->OwnerToggle, true);
    SidePanelSetWidth(SidePanelOwnRect(self), SidePanel_get_TotalWidth(self));
    auto* rotate = reinterpret_cast<RotateAnimator*>(
        ZolvaEngine::Component_GetComponentOf(&SidePanelRequire(self->Marker)->base.base, App_RotateAnimator));
    ZolvaEngine::Transform_set_localRotation(&self->Marker->base, ZolvaEngine::Quaternion_FromEulerDegrees(RotateAnimator_get_ShownAngles(SidePanelRequire(rotate))));
    ZolvaEngine::RectTransform* content = SidePanelRequire(self->Content);
    const ZolvaEngine::Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(content);
    // Only x is the slide's business; y is read and written back so that the content keeps its
    // vertical place.
    ZolvaEngine::RectTransform_set_anchoredPosition(content, {SlideAnimator_CallShown(SidePanelRequire(self->ContentSlide)), position.y});
    ZolvaEngine::RectTransform* frame = SidePanelRequire(self->Frame);
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(frame);
    // sizeDelta is measured against the span between the anchors, so this equals the full width
    // only where the left and right anchors coincide.
    ZolvaEngine::RectTransform_set_sizeDelta(frame, {SlideAnimator_CallShown(SidePanelRequire(self->FrameSlide)), size.y});
}

// Adds up over calls: two calls with 50 widen by 100, and a negative delta takes it back. Nothing
// is resized until the layout is next updated.
void SidePanel_AddToTabletWidth(SidePanel* self, float delta) { self->TabletWidth += delta; }

void SidePanel_RebuildDuringTransition(ZolvaEngine::Component* component)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // Outside a transition the component is not even looked at, so a missing one raises only while
    // the switcher is playing.
    if (!ScreenSwitcher_IsAlive(switcher) || !ScreenSwitcher_IsPlaying(switcher))
        return;
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(SidePanelRequire(component));
    // A plain transform has no layout to rebuild and is skipped quietly, whereas SidePanelOwnRect
    // raises for one.
    if (transform == nullptr || kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return;
    ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(reinterpret_cast<ZolvaEngine::RectTransform*>(transform));
}

bool SidePanel_ShouldAnimate(SidePanel* self)
{
    // The base's refusal is final. Otherwise a closed panel takes part only when ForceAnimate is
    // set, and asking does not clear that flag, so the question can be repeated.
    return TransitionAnimator_ShouldAnimate(&self->base) && (SidePanel_get_IsOpen(self) || self->ForceAnimate);
}

void SidePanel_AddCurves(SidePanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential)
{
    // Leaving runs the width from the total to 0, arriving from 0 back.
    TransitionAnimator_SetCurve(clip, path, App_SidePanel, kSidePanelWidthProperty,
                                TransitionAnimator_MakeCurve(incoming, sequential, SidePanel_get_TotalWidth(self), 0.0f));
    // The force lasts for one set of curves; left on, it would make a closed panel animate in
    // later transitions as well.
    self->ForceAnimate = false;
}

// A panel that wakes later replaces the earlier one as the instance.
void SidePanel_Awake(SidePanel* self) { s_SidePanelInstance = self; }

void SidePanel_OnEnable(SidePanel* self)
{
    // Brings the layout width up to date in case the screen changed while the panel was disabled;
    // a closed panel keeps the value it had.
    if (SidePanel_get_IsOpen(self))
        self->LayoutWidth = SidePanel_get_TotalWidth(self);
}

// The animated width reaches the layout while the transition plays.
void SidePanel_OnDidApplyAnimationProperties(SidePanel* self) { SidePanel_RebuildDuringTransition(SidePanelComponent(self)); }

float SidePanel_get_minWidth(SidePanel* self) { return self->LayoutWidth; }
// A negative size tells the layout system that this element sets no such size, leaving it to
// others on the object.
float SidePanel_get_UnsetSize(SidePanel*) { return -1.0f; }
// Above the usual 0, so this minimum width wins over those of ordinary layout elements on the same
// object.
int32_t SidePanel_get_layoutPriority(SidePanel*) { return 1; }
// Nothing to work out in the layout pass, because LayoutWidth is kept current elsewhere.
void SidePanel_CalculateLayoutInput(SidePanel*) {}

void SidePanel_ResetForTests() { s_SidePanelInstance = nullptr; }
}

using namespace App;

// Some functions serve several names: get_UnsetSize answers five size queries and
// CalculateLayoutInput both axes, so a change to either reaches all of them.
KAVRIN_BEGIN_CLASS(App_SidePanel, SidePanel, kAppScriptAssembly,
                   "public class App.SidePanel : App.TransitionAnimator, ZolvaEngine.UI.ILayoutElement")
    KAVRIN_FIELD(ForceAnimate, "private")
    KAVRIN_FIELD(Content, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(OwnerToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Frame, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(PanelStrip, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(HideSlide, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(Marker, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(FrameSlide, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(ContentSlide, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(WidthPadding, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(TabletWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(VeryNarrowWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(NarrowWidth, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(LayoutWidth, "public")
    KAVRIN_METHOD(SidePanel_ctor, "public .ctor()")
    KAVRIN_METHOD(SidePanel_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(SidePanel_set_Instance, "public static set_Instance(value)")
    KAVRIN_METHOD(SidePanel_get_ForceAnimate, "public get_ForceAnimate()")
    KAVRIN_METHOD(SidePanel_set_ForceAnimate, "public set_ForceAnimate(value)")
    KAVRIN_METHOD(SidePanel_get_IsOpen, "public get_IsOpen()")
    KAVRIN_METHOD(SidePanel_get_PanelWidth, "public get_PanelWidth()")
    KAVRIN_METHOD(SidePanel_get_TotalWidth, "public get_TotalWidth()")
    KAVRIN_METHOD(SidePanel_get_CurrentWidth, "public get_CurrentWidth()")
    KAVRIN_METHOD(SidePanel_UpdateLayout, "public UpdateLayout()")
    KAVRIN_METHOD(SidePanel_SnapOpen, "public SnapOpen()")
    KAVRIN_METHOD(SidePanel_AddToTabletWidth, "public AddToTabletWidth(delta)")
    KAVRIN_METHOD(SidePanel_RebuildDuringTransition, "public static RebuildDuringTransition(component)")
    KAVRIN_METHOD(SidePanel_ShouldAnimate, "public override ShouldAnimate()")
    KAVRIN_METHOD(SidePanel_AddCurves, "public override AddCurves(clip, path, incoming, sequential)")
    KAVRIN_METHOD(SidePanel_Awake, "protected override Awake()")
    KAVRIN_METHOD(SidePanel_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(SidePanel_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(SidePanel_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(SidePanel_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(SidePanel_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(SidePanel_get_UnsetSize, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(SidePanel_get_UnsetSize, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(SidePanel_get_UnsetSize, "public virtual get_minHeight()")
    KAVRIN_METHOD(SidePanel_get_UnsetSize, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(SidePanel_get_UnsetSize, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(SidePanel_get_layoutPriority, "public virtual get_layoutPriority()")
KAVRIN_END_CLASS()
