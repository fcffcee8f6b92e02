// ZolvaEngine.UI.CanvasScaler: the root canvas's scale factor and reference pixels-per-unit,
// recomputed every frame and handed to the canvas only when they change.

#include "Scripts/UI/CanvasScaler.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"

#include <algorithm>
#include <cmath>

// Chooses a canvas scale from the render mode and the scale mode, and pushes it through two
// setters that remember what was last sent. OnEnable finds the canvas and runs Handle at once,
// Update runs it again each frame, and OnDisable puts the neutral values back. Handle picks one of
// four handlers and calls it by name as a virtual method, so a script subclass can replace any of
// these steps. Each handler ends in SetScaleFactor and SetReferencePixelsPerUnit, the only places
// that write to the canvas. Property setters just store their value, which takes effect at the
// next Handle.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(CanvasScaler_Canvas_get_isRootCanvas, "ZolvaEngine.Canvas::get_isRootCanvas()", bool(Canvas*));
KAVRIN_EXTERN(CanvasScaler_Canvas_get_renderMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Canvas*));
KAVRIN_EXTERN(CanvasScaler_Canvas_get_targetDisplay, "ZolvaEngine.Canvas::get_targetDisplay()", int32_t(Canvas*));
KAVRIN_EXTERN(CanvasScaler_Canvas_set_scaleFactor, "ZolvaEngine.Canvas::set_scaleFactor(System.Single)", void(Canvas*, float));
KAVRIN_EXTERN(CanvasScaler_Canvas_set_referencePixelsPerUnit, "ZolvaEngine.Canvas::set_referencePixelsPerUnit(System.Single)",
              void(Canvas*, float));
KAVRIN_EXTERN(CanvasScaler_Screen_get_width, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(CanvasScaler_Screen_get_height, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(CanvasScaler_Screen_get_dpi, "ZolvaEngine.Screen::get_dpi()", float());
// The size comes back through the two reference parameters; the first argument is the display's
// native handle, not the Display object.
KAVRIN_EXTERN(CanvasScaler_Display_GetRenderingExtImpl, "ZolvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));

// The render mode is bound as a plain integer, so it is compared with this number instead of an
// enumeration value.
constexpr int32_t kCanvasScalerWorldSpace = 2;
constexpr float kCanvasScalerMinResolution = 0.00001f;

// Finds a method without parameters by its registered script name. The names passed in must match
// the KAVRIN_METHOD entries at the end of the file, so renaming a handler means changing both.
kavrin::Method* CanvasScalerVirtual(const char* name)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_UI_CanvasScaler, name, 0);
}
// Goes through the virtual call even for this class's own handlers; calling the C++ function
// directly would bypass a subclass's override.
void CanvasScalerCallVirtual(CanvasScaler* self, const char* name) { kavrin::CallVirtual<void>(CanvasScalerVirtual(name), self); }

void CanvasScaler_ctor(CanvasScaler* self)
{
    self->m_UiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    self->m_ReferencePixelsPerUnit = 100.0f;
    self->m_ScaleFactor = 1.0f;
    self->m_ReferenceResolution = {800.0f, 600.0f};
    self->m_ScreenMatchMode = CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
    self->m_MatchWidthOrHeight = 0.0f;
    self->m_PhysicalUnit = CanvasScaler::Unit::Points;
    self->m_FallbackScreenDPI = 96.0f;
    self->m_DefaultSpriteDPI = 96.0f;
    self->m_DynamicPixelsPerUnit = 1.0f;
    self->m_Canvas = nullptr;
    // These two start at the values OnDisable restores, standing for a canvas that has not been
    // changed. A scaler left at its defaults therefore computes 1 and 100, finds them equal and
    // makes no engine call.
    self->m_PrevScaleFactor = 1.0f;
    self->m_PrevReferencePixelsPerUnit = 100.0f;
}

CanvasScaler::ScaleMode CanvasScaler_get_uiScaleMode(CanvasScaler* self) { return self->m_UiScaleMode; }
// Stores the mode without touching the canvas; the next Handle switches to the matching handler.
void CanvasScaler_set_uiScaleMode(CanvasScaler* self, CanvasScaler::ScaleMode value) { self->m_UiScaleMode = value; }
float CanvasScaler_get_referencePixelsPerUnit(CanvasScaler* self) { return self->m_ReferencePixelsPerUnit; }
void CanvasScaler_set_referencePixelsPerUnit(CanvasScaler* self, float value) { self->m_ReferencePixelsPerUnit = value; }
float CanvasScaler_get_scaleFactor(CanvasScaler* self) { return self->m_ScaleFactor; }
Vector2 CanvasScaler_get_referenceResolution(CanvasScaler* self) { return self->m_ReferenceResolution; }
CanvasScaler::ScreenMatchMode CanvasScaler_get_screenMatchMode(CanvasScaler* self) { return self->m_ScreenMatchMode; }
void CanvasScaler_set_screenMatchMode(CanvasScaler* self, CanvasScaler::ScreenMatchMode value) { self->m_ScreenMatchMode = value; }
float CanvasScaler_get_matchWidthOrHeight(CanvasScaler* self) { return self->m_MatchWidthOrHeight; }
// Stored as given, even outside 0 to 1; HandleScaleWithScreenSize clamps it when it is used.
void CanvasScaler_set_matchWidthOrHeight(CanvasScaler* self, float value) { self->m_MatchWidthOrHeight = value; }
CanvasScaler::Unit CanvasScaler_get_physicalUnit(CanvasScaler* self) { return self->m_PhysicalUnit; }
void CanvasScaler_set_physicalUnit(CanvasScaler* self, CanvasScaler::Unit value) { self->m_PhysicalUnit = value; }
float CanvasScaler_get_fallbackScreenDPI(CanvasScaler* self) { return self->m_FallbackScreenDPI; }
void CanvasScaler_set_fallbackScreenDPI(CanvasScaler* self, float value) { self->m_FallbackScreenDPI = value; }
float CanvasScaler_get_defaultSpriteDPI(CanvasScaler* self) { return self->m_DefaultSpriteDPI; }
float CanvasScaler_get_dynamicPixelsPerUnit(CanvasScaler* self) { return self->m_DynamicPixelsPerUnit; }
void CanvasScaler_set_dynamicPixelsPerUnit(CanvasScaler* self, float value) { self->m_DynamicPixelsPerUnit = value; }

// Uses the engine's equality instead of a pointer test, so a canvas whose native object is
// destroyed counts as missing even though the reference is still set.
bool CanvasScalerHasCanvas(CanvasScaler* self) { return !Object_op_Equality(reinterpret_cast<Object*>(self->m_Canvas), nullptr); }

// A value that is not a finite number (a zero screen or reference size read from data) is never
// handed on: the canvas would keep it, and the comparison with it would fail every frame. Without
// a canvas (none on the object, or destroyed first when the object goes) there is nothing to set.
void CanvasScaler_SetScaleFactor(CanvasScaler* self, float scaleFactor)
{
    // The cheap tests come first, and the canvas is examined only when there is a new value to
    // send. The comparison is exact: any difference, however small, is passed on.
    if (!std::isfinite(scaleFactor) || scaleFactor == self->m_PrevScaleFactor || !CanvasScalerHasCanvas(self))
        return;
    CanvasScaler_Canvas_set_scaleFactor(self->m_Canvas, scaleFactor);
    // Remembered only after the canvas has received it. A value skipped for want of a canvas is
    // not recorded, so it is still sent once a canvas is there.
    self->m_PrevScaleFactor = scaleFactor;
}

// Follows the same rules as CanvasScaler_SetScaleFactor, with its own remembered value, so either
// setting can change without resending the other.
void CanvasScaler_SetReferencePixelsPerUnit(CanvasScaler* self, float referencePixelsPerUnit)
{
    if (!std::isfinite(referencePixelsPerUnit) || referencePixelsPerUnit == self->m_PrevReferencePixelsPerUnit || !CanvasScalerHasCanvas(self))
        return;
    CanvasScaler_Canvas_set_referencePixelsPerUnit(self->m_Canvas, referencePixelsPerUnit);
    self->m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

// A world canvas's factor is dynamicPixelsPerUnit: the resolution of its dynamically made bitmaps (text).
void CanvasScaler_HandleWorldCanvas(CanvasScaler* self)
{
    CanvasScaler_SetScaleFactor(self, self->m_DynamicPixelsPerUnit);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

// The screen plays no part here: one canvas unit covers m_ScaleFactor pixels at every resolution.
void CanvasScaler_HandleConstantPixelSize(CanvasScaler* self)
{
    CanvasScaler_SetScaleFactor(self, self->m_ScaleFactor);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

// Computed in double and then narrowed. Zero gives minus infinity and a negative ratio gives NaN;
// neither raises an error, so the finite test in SetScaleFactor has to deal with what follows from
// them.
float CanvasScalerLog2(float value) { return static_cast<float>(std::log(static_cast<double>(value)) / std::log(2.0)); }

// Compares the size of the display the canvas is shown on with the reference resolution, and turns
// the two ratios into one factor. Handle has already checked m_Canvas, which is used here without
// a further test.
void CanvasScaler_HandleScaleWithScreenSize(CanvasScaler* self)
{
    Vector2 screenSize = {static_cast<float>(CanvasScaler_Screen_get_width()), static_cast<float>(CanvasScaler_Screen_get_height())};
    const int32_t displayIndex = CanvasScaler_Canvas_get_targetDisplay(self->m_Canvas);
    kavrin::ArrayOf<Display*>* displays = Display_Statics()->displays;
    // Display 0 keeps the Screen size read above. So does an index past the end of the list or an
    // empty entry, so a canvas aimed at a display that is not there is scaled for the main screen.
    if (displayIndex > 0 && displays != nullptr && static_cast<uint32_t>(displayIndex) < displays->length && (*displays)[displayIndex] != nullptr)
    {
        int32_t width = 0, height = 0;
        CanvasScaler_Display_GetRenderingExtImpl((*displays)[displayIndex]->nativeDisplay, width, height);
        screenSize = {static_cast<float>(width), static_cast<float>(height)};
    }

    const Vector2 reference = self->m_ReferenceResolution;
    float scaleFactor = 0.0f;
    switch (self->m_ScreenMatchMode)
    {
        case CanvasScaler::ScreenMatchMode::MatchWidthOrHeight:
        {
            // The ratios are blended as logarithms so that doubling one side and halving the other
            // cancel out. For a 1600x300 screen against 800x600 the logs are 1 and -1; a match of
            // 0.5 gives 0 and a factor of 1, where a plain average of 2 and 0.5 would give 1.25.
            const float logWidth = CanvasScalerLog2(screenSize.x / reference.x);
            const float logHeight = CanvasScalerLog2(screenSize.y / reference.y);
            const float match = std::clamp(self->m_MatchWidthOrHeight, 0.0f, 1.0f);
            // A match of 0 follows the width alone and 1 the height alone. If the screen reports
            // zero for both sides, the difference of two infinities is NaN and the canvas keeps
            // its previous factor.
            const float logWeightedAverage = logWidth + (logHeight - logWidth) * match;
            scaleFactor = static_cast<float>(std::pow(2.0, static_cast<double>(logWeightedAverage)));
            break;
        }
        case CanvasScaler::ScreenMatchMode::Expand:
            // The smaller ratio wins, so the canvas is never smaller than the reference in either
            // direction. A 1600x900 screen against 800x600 has ratios 2 and 1.5; the factor 1.5
            // gives a canvas about 1067x600 units.
            scaleFactor = std::min(screenSize.x / reference.x, screenSize.y / reference.y);
            break;
        case CanvasScaler::ScreenMatchMode::Shrink:
            // The larger ratio wins, so the canvas is never larger than the reference. The same
            // 1600x900 screen takes the factor 2 and gives 800x450 units.
            scaleFactor = std::max(screenSize.x / reference.x, screenSize.y / reference.y);
            break;
    }
    CanvasScaler_SetScaleFactor(self, scaleFactor);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

// Makes one canvas unit one physical unit on the screen. At 144 dots per inch with points, the
// factor is 144 / 72 = 2 pixels per point.
void CanvasScaler_HandleConstantPhysicalSize(CanvasScaler* self)
{
    const float currentDpi = CanvasScaler_Screen_get_dpi();
    // A density of zero means the platform does not know it. Without the fallback the factor would
    // become zero.
    const float dpi = currentDpi == 0.0f ? self->m_FallbackScreenDPI : currentDpi;
    const float unitsPerInch = CanvasScaler_UnitsPerInch(self->m_PhysicalUnit);
    CanvasScaler_SetScaleFactor(self, dpi / unitsPerInch);
    // Rescales the sprite setting to the chosen unit, so that a sprite made at the default density
    // keeps its physical size. With the defaults this is 100 * 72 / 96 = 75.
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit * unitsPerInch / self->m_DefaultSpriteDPI);
}

void CanvasScaler_OnEnable(CanvasScaler* self)
{
    // Looked up again at every enable, since the field is not serialized and the canvas may have
    // been added or replaced while the scaler was disabled. If there is none, Handle returns
    // without doing anything.
    self->m_Canvas = reinterpret_cast<Canvas*>(Component_GetComponentOf(&self->base.base.base.base, ZolvaEngine_Canvas));
    // Applied at once, so the canvas does not wait for the first Update with the wrong scale.
    CanvasScalerCallVirtual(self, "Handle");
}

void CanvasScaler_Update(CanvasScaler* self) { CanvasScalerCallVirtual(self, "Handle"); }

// Leaves the canvas as if it had no scaler. Going through the setters also updates the remembered
// values, so the next enable sees a difference and sends its own factor again.
void CanvasScaler_OnDisable(CanvasScaler* self)
{
    CanvasScaler_SetScaleFactor(self, 1.0f);
    CanvasScaler_SetReferencePixelsPerUnit(self, 100.0f);
}
}

// Divides the screen density in HandleConstantPhysicalSize, so no case may return zero.
float CanvasScaler_UnitsPerInch(CanvasScaler::Unit unit)
{
    switch (unit)
    {
        case CanvasScaler::Unit::Centimeters: return 2.54f;
        case CanvasScaler::Unit::Millimeters: return 25.4f;
        case CanvasScaler::Unit::Inches: return 1.0f;
        case CanvasScaler::Unit::Points: return 72.0f;
        case CanvasScaler::Unit::Picas: return 6.0f;
    }
    return 1.0f;
}

void CanvasScaler_Handle(CanvasScaler* self)
{
    // The canvas test must come first, as the engine call needs a live canvas. A nested canvas is
    // left alone; only the root's scale is set.
    if (!CanvasScalerHasCanvas(self) || !CanvasScaler_Canvas_get_isRootCanvas(self->m_Canvas))
        return;
    // Tested before the scale mode, which therefore has no effect on a world canvas.
    if (CanvasScaler_Canvas_get_renderMode(self->m_Canvas) == kCanvasScalerWorldSpace)
    {
        CanvasScalerCallVirtual(self, "HandleWorldCanvas");
        return;
    }
    // A mode outside the enumeration runs no handler, and the canvas keeps the values it last
    // received.
    switch (self->m_UiScaleMode)
    {
        case CanvasScaler::ScaleMode::ConstantPixelSize: CanvasScalerCallVirtual(self, "HandleConstantPixelSize"); break;
        case CanvasScaler::ScaleMode::ScaleWithScreenSize: CanvasScalerCallVirtual(self, "HandleScaleWithScreenSize"); break;
        case CanvasScaler::ScaleMode::ConstantPhysicalSize: CanvasScalerCallVirtual(self, "HandleConstantPhysicalSize"); break;
    }
}

// Zero and negative values become 0.01, so the canvas is never collapsed or mirrored through this
// property. The order of the arguments matters: std::max returns its first one when the comparison
// fails, so NaN also becomes 0.01.
void CanvasScaler_set_scaleFactor(CanvasScaler* self, float value) { self->m_ScaleFactor = std::max(0.01f, value); }

// A component within 0.00001 of zero becomes +-0.00001 (zero counts as positive), so that the
// divisions by the reference resolution stay finite.
void CanvasScaler_set_referenceResolution(CanvasScaler* self, Vector2 value)
{
    // For example 0 becomes 0.00001 and -0.000002 becomes -0.00001, while 800 passes unchanged.
    // The sign is kept, and x and y are treated separately.
    auto awayFromZero = [](float v) {
        if (v > -kCanvasScalerMinResolution && v < kCanvasScalerMinResolution)
            return v < 0.0f ? -kCanvasScalerMinResolution : kCanvasScalerMinResolution;
        return v;
    };
    self->m_ReferenceResolution = {awayFromZero(value.x), awayFromZero(value.y)};
}

// Keeps the divisor in HandleConstantPhysicalSize at 1 or more; NaN also becomes 1, by the same
// argument order as in CanvasScaler_set_scaleFactor.
void CanvasScaler_set_defaultSpriteDPI(CanvasScaler* self, float value) { self->m_DefaultSpriteDPI = std::max(1.0f, value); }
}
}

using namespace ZolvaEngine::UI;

// The canvas reference and the two remembered values are marked as not serialized: they describe
// what this running instance has sent, and a stored copy could suppress a write that a fresh
// canvas needs. The handlers are registered as virtual, which the calls by name depend on.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasScaler, CanvasScaler, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Canvas Scaler\", 101)] public class ZolvaEngine.UI.CanvasScaler : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(m_UiScaleMode, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ReferencePixelsPerUnit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ScaleFactor, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ReferenceResolution, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ScreenMatchMode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_MatchWidthOrHeight, "[ZolvaEngine.Range(0, 1)] [ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_PhysicalUnit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_FallbackScreenDPI, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_DefaultSpriteDPI, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_DynamicPixelsPerUnit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Canvas, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_PrevScaleFactor, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_PrevReferencePixelsPerUnit, "[System.NonSerialized] private")
    KAVRIN_METHOD(CanvasScaler_ctor, "protected .ctor()")
    KAVRIN_METHOD(CanvasScaler_get_uiScaleMode, "public get_uiScaleMode()")
    KAVRIN_METHOD(CanvasScaler_set_uiScaleMode, "public set_uiScaleMode(value)")
    KAVRIN_METHOD(CanvasScaler_get_referencePixelsPerUnit, "public get_referencePixelsPerUnit()")
    KAVRIN_METHOD(CanvasScaler_set_referencePixelsPerUnit, "public set_referencePixelsPerUnit(value)")
    KAVRIN_METHOD(CanvasScaler_get_scaleFactor, "public get_scaleFactor()")
    KAVRIN_METHOD(CanvasScaler_set_scaleFactor, "public set_scaleFactor(value)")
    KAVRIN_METHOD(CanvasScaler_get_referenceResolution, "public get_referenceResolution()")
    KAVRIN_METHOD(CanvasScaler_set_referenceResolution, "public set_referenceResolution(value)")
    KAVRIN_METHOD(CanvasScaler_get_screenMatchMode, "public get_screenMatchMode()")
    KAVRIN_METHOD(CanvasScaler_set_screenMatchMode, "public set_screenMatchMode(value)")
    KAVRIN_METHOD(CanvasScaler_get_matchWidthOrHeight, "public get_matchWidthOrHeight()")
    KAVRIN_METHOD(CanvasScaler_set_matchWidthOrHeight, "public set_matchWidthOrHeight(value)")
    KAVRIN_METHOD(CanvasScaler_get_physicalUnit, "public get_physicalUnit()")
    KAVRIN_METHOD(CanvasScaler_set_physicalUnit, "public set_physicalUnit(value)")
    KAVRIN_METHOD(CanvasScaler_get_fallbackScreenDPI, "public get_fallbackScreenDPI()")
    KAVRIN_METHOD(CanvasScaler_set_fallbackScreenDPI, "public set_fallbackScreenDPI(value)")
    KAVRIN_METHOD(CanvasScaler_get_defaultSpriteDPI, "public get_defaultSpriteDPI()")
    KAVRIN_METHOD(CanvasScaler_set_defaultSpriteDPI, "public set_defaultSpriteDPI(value)")
    KAVRIN_METHOD(CanvasScaler_get_dynamicPixelsPerUnit, "public get_dynamicPixelsPerUnit()")
    KAVRIN_METHOD(CanvasScaler_set_dynamicPixelsPerUnit, "public set_dynamicPixelsPerUnit(value)")
    KAVRIN_METHOD(CanvasScaler_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(CanvasScaler_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(CanvasScaler_Update, "protected virtual Update()")
    KAVRIN_METHOD(CanvasScaler_Handle, "protected virtual Handle()")
    KAVRIN_METHOD(CanvasScaler_HandleWorldCanvas, "protected virtual HandleWorldCanvas()")
    KAVRIN_METHOD(CanvasScaler_HandleConstantPixelSize, "protected virtual HandleConstantPixelSize()")
    KAVRIN_METHOD(CanvasScaler_HandleScaleWithScreenSize, "protected virtual HandleScaleWithScreenSize()")
    KAVRIN_METHOD(CanvasScaler_HandleConstantPhysicalSize, "protected virtual HandleConstantPhysicalSize()")
    KAVRIN_METHOD(CanvasScaler_SetScaleFactor, "protected SetScaleFactor(scaleFactor)")
    KAVRIN_METHOD(CanvasScaler_SetReferencePixelsPerUnit, "protected SetReferencePixelsPerUnit(referencePixelsPerUnit)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasScaler_ScaleMode, CanvasScaler::ScaleMode, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.CanvasScaler/ScaleMode : int")
    KAVRIN_ENUM_VALUE(ConstantPixelSize, CanvasScaler::ScaleMode::ConstantPixelSize)
    KAVRIN_ENUM_VALUE(ScaleWithScreenSize, CanvasScaler::ScaleMode::ScaleWithScreenSize)
    KAVRIN_ENUM_VALUE(ConstantPhysicalSize, CanvasScaler::ScaleMode::ConstantPhysicalSize)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasScaler_ScreenMatchMode, CanvasScaler::ScreenMatchMode, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.CanvasScaler/ScreenMatchMode : int")
    KAVRIN_ENUM_VALUE(MatchWidthOrHeight, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight)
    KAVRIN_ENUM_VALUE(Expand, CanvasScaler::ScreenMatchMode::Expand)
    KAVRIN_ENUM_VALUE(Shrink, CanvasScaler::ScreenMatchMode::Shrink)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasScaler_Unit, CanvasScaler::Unit, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.CanvasScaler/Unit : int")
    KAVRIN_ENUM_VALUE(Centimeters, CanvasScaler::Unit::Centimeters)
    KAVRIN_ENUM_VALUE(Millimeters, CanvasScaler::Unit::Millimeters)
    KAVRIN_ENUM_VALUE(Inches, CanvasScaler::Unit::Inches)
    KAVRIN_ENUM_VALUE(Points, CanvasScaler::Unit::Points)
    KAVRIN_ENUM_VALUE(Picas, CanvasScaler::Unit::Picas)
KAVRIN_END_CLASS()
