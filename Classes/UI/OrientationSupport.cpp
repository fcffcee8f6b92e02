/*
 * Converts orientation numbers to rotations and back, and turns views with the result. OrientView
 * takes the controller's clamped orientation, asks TransformBetweenOrientations for the turn from
 * there to the wanted one, and resizes the view's bounds to match. No state is kept between calls.
 */
#include "Classes/UI/OrientationSupport.h"

#include "Classes/ShellAssert.h"

#include <cmath>
#include <cstdio>

// Only values above 4 are replaced: 5 becomes 1, while 0 passes through and gets the identity from
// OrientationTransform.
int ClampOrientation(int orientation) { return orientation > 4 ? 1 : orientation; }

uikit::AffineTransform OrientationTransform(int orientation)
{
    switch (orientation)
    {
    case 2: return uikit::AffineTransform::Rotation(M_PI);
    case 3: return uikit::AffineTransform::Rotation(M_PI_2);
    case 4: return uikit::AffineTransform::Rotation(-M_PI_2);
    default: return uikit::AffineTransform();
    }
}

uikit::AffineTransform TransformBetweenOrientations(int from, int to)
{
    return OrientationTransform(from).Invert().Concat(OrientationTransform(to));
}

int ScreenOrientationOf(const uikit::ViewController* controller)
{
    // The fixed space's origin seen from the shown orientation: the window keeps the orientation
    // it was turned to, which is what the conversion of (0, 0) reveals.
    return controller != nullptr ? controller->GetInterfaceOrientation() : 1;
}

int ClampedScreenOrientationOf(const uikit::ViewController* controller) { return ClampOrientation(ScreenOrientationOf(controller)); }

int OrientationAfterTransform(int orientation, const uikit::AffineTransform& transform)
{
    // Rounding to whole degrees absorbs floating-point error, so the exact comparisons below work.
    // A half turn may come out with either sign, hence both 180 and -180.
    const int degrees = (int)std::lround(std::atan2((float)transform.b, (float)transform.a) * 57.29577951308232);
    SHELL_ASSERT("Classes/UI/OrientationSupport", degrees == 0 || degrees == 90 || degrees == -90 || degrees == 180 || degrees == -180,
                 "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (degrees == 0)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        return orientation;
    }
    // Indexed by orientation; slot 0 is a filler, as the range check has already returned for it.
    // Repeated turns by 90 run 1, 3, 2, 4, 1.
    static const int k90[5] = {0, 3, 4, 2, 1};
    static const int kMinus90[5] = {0, 4, 3, 1, 2};
    static const int k180[5] = {0, 2, 1, 4, 3};
    if (degrees == 90)
        return k90[orientation];
    if (degrees == -90)
        return kMinus90[orientation];
    if (degrees == 180 || degrees == -180)
        return k180[orientation];
    return orientation;
}

void OrientView(const uikit::ViewController* controller, uikit::View* view, int orientation)
{
    if (view == nullptr)
        return;
    const uikit::AffineTransform t = TransformBetweenOrientations(ClampedScreenOrientationOf(controller), orientation);
    // The part of the turn the view does not have yet. If its transform already equals t this is
    // the identity and the size stays; a quarter turn makes 375 x 667 bounds 667 x 375.
    const uikit::AffineTransform c = view->GetTransform().Invert().Concat(t);
    const uikit::Rect bounds = view->GetBounds();
    const double w = bounds.size.width, h = bounds.size.height;
    view->SetTransform(t);
    view->SetBounds(uikit::MakeRect(0, 0, std::fabs(w * c.a + h * c.c), std::fabs(w * c.b + h * c.d)));
}
