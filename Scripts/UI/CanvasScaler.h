#pragma once

// ZolvaEngine.UI.CanvasScaler: sets the scale factor and reference pixels-per-unit of the root
// canvas on its game object every frame, from a constant, from the screen against a reference
// resolution, or from the screen's pixel density.

#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
struct Canvas;

namespace UI
{
struct CanvasScaler
{
    enum class ScaleMode : int32_t
    {
        ConstantPixelSize = 0,
        ScaleWithScreenSize = 1,
        ConstantPhysicalSize = 2,
    };
    enum class ScreenMatchMode : int32_t
    {
        MatchWidthOrHeight = 0,
        Expand = 1,
        Shrink = 2,
    };
    enum class Unit : int32_t
    {
        Centimeters = 0,
        Millimeters = 1,
        Inches = 2,
        Points = 3,
        Picas = 4,
    };

    EventSystems::UIBehaviour base;
    ScaleMode m_UiScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_ScaleFactor;
    Vector2 m_ReferenceResolution;
    ScreenMatchMode m_ScreenMatchMode;
    float m_MatchWidthOrHeight;
    Unit m_PhysicalUnit;
    float m_FallbackScreenDPI;
    float m_DefaultSpriteDPI;
    float m_DynamicPixelsPerUnit;
    Canvas* m_Canvas;
    float m_PrevScaleFactor;
    float m_PrevReferencePixelsPerUnit;
};

// Units per inch of a physical unit; a value outside the enumeration counts as inches.
float CanvasScaler_UnitsPerInch(CanvasScaler::Unit unit);
void CanvasScaler_Handle(CanvasScaler* self);
void CanvasScaler_set_scaleFactor(CanvasScaler* self, float value);
void CanvasScaler_set_referenceResolution(CanvasScaler* self, Vector2 value);
void CanvasScaler_set_defaultSpriteDPI(CanvasScaler* self, float value);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasScaler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasScaler_ScaleMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasScaler_ScreenMatchMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasScaler_Unit);
