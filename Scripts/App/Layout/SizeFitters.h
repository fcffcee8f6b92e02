#pragma once

// Components that size a rectangle from something else, and scroll views that take part in layout.
//
// App.ReflowSizeFitter: one side from the other so that text-like content keeps about the same
// area (a narrower panel gets taller), blended by `reflowFactor`, bounded below by `minimumSize`;
// with `applyOnTablet` false a tablet gets the fixed reference side.
// App.PaddedContentSizeFitter: a content size fitter that measures its `target` (its own rectangle
// without one) and adds `padding`; `FitAxis` is the virtual step App.BottomAnchoredFitter extends.
// App.DescendantHeightFitter: its height from the positions and heights of its active descendants
// down to `maxDepth` (-1 unlimited).
// App.CappedScrollRect: reports its content's size as its own layout size, capped at `maxSize`.
// App.FittingScrollRect: sizes its content like a content size fitter, shows an AutoHideScrollbar
// while scrolled, and can pick its movement type from its scrollbar one frame after enabling.

#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"

namespace App
{
inline constexpr int32_t kReflowNone = 0;
inline constexpr int32_t kReflowHeightFromWidth = 1;
inline constexpr int32_t kReflowWidthFromHeight = 2;
// The smallest side the reflow divides by.
inline constexpr float kReflowMinimumSide = 0.001f;

struct ReflowSizeFitter
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    float referenceWidth;
    float referenceHeight;
    float reflowFactor;
    int32_t reflowMode;
    float minimumSize;
    bool applyOnTablet;
    ZolvaEngine::RectTransform* m_Rect;
    ZolvaEngine::DrivenRectTransformTracker m_Tracker;
};

void ReflowSizeFitter_UpdateSize(ReflowSizeFitter* self);

struct PaddedContentSizeFitter
{
    ZolvaEngine::UI::ContentSizeFitter base;
    ZolvaEngine::RectTransform* target;
    ZolvaEngine::Vector2 padding;
    ZolvaEngine::DrivenRectTransformTracker m_PaddedTracker;
};

// The name other screens' code knows the padded fitter by.
using PaddedSizeFitter = PaddedContentSizeFitter;

void PaddedContentSizeFitter_ctor(PaddedContentSizeFitter* self);
void PaddedContentSizeFitter_set_padding(PaddedContentSizeFitter* self, ZolvaEngine::Vector2 value);
// The fitting step of one axis, through the vtable.
void PaddedContentSizeFitter_FitAxisVirtual(PaddedContentSizeFitter* self, int32_t axis);
// The padded fitter's own step: nothing for an unconstrained axis, else the size along it driven
// and set to the measured minimum or preferred size plus the padding of the axis.
void PaddedContentSizeFitter_FitAxis(PaddedContentSizeFitter* self, int32_t axis);
ZolvaEngine::RectTransform* PaddedContentSizeFitter_OwnRect(PaddedContentSizeFitter* self);

struct DescendantHeightFitter
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    float baseHeight;
    int32_t maxDepth;
    ZolvaEngine::RectTransform* m_Rect;
    ZolvaEngine::DrivenRectTransformTracker m_Tracker;
};

float DescendantHeightFitter_Measure(DescendantHeightFitter* self, ZolvaEngine::Transform* node, int32_t depth, float value);

struct CappedScrollRect
{
    ZolvaEngine::UI::ScrollRect base;
    ZolvaEngine::Vector2 maxSize;
    float minWidth;
    float preferredWidth;
    float minHeight;
    float preferredHeight;
};

struct FittingScrollRect
{
    ZolvaEngine::UI::ScrollRect base;
    int32_t horizontalFit;
    int32_t verticalFit;
    bool showScrollbarOnScroll;
    ZolvaEngine::DrivenRectTransformTracker m_FitTracker;
    bool adjustMovementOnEnable;
    ZolvaEngine::RectTransform* m_OwnRect;
};

void FittingScrollRect_OnScrolled(FittingScrollRect* self, ZolvaEngine::Vector2 position);
}

KAVRIN_DECLARE_CLASS(App_ReflowSizeFitter);
KAVRIN_DECLARE_CLASS(App_PaddedContentSizeFitter);
KAVRIN_DECLARE_CLASS(App_DescendantHeightFitter);
KAVRIN_DECLARE_CLASS(App_CappedScrollRect);
KAVRIN_DECLARE_CLASS(App_FittingScrollRect);
