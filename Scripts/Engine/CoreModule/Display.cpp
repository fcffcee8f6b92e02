// ZolvaEngine.Display: the list of displays that native code rebuilds whenever its display set
// changes, their sizes, the mapping of a mouse position onto a display, and the display-change
// callback. Until native code sends a list, one placeholder display (native pointer zero) is both
// the list and the main display.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
// Both sizes come back through the reference parameters in one call, so each width or height
// getter has to receive the pair and drop the half it does not need.
KAVRIN_EXTERN(Display_GetRenderingExtImpl, "ZolvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));
KAVRIN_EXTERN(Display_GetSystemExtImpl, "ZolvaEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));
KAVRIN_EXTERN(Display_RelativeMouseAtImpl, "ZolvaEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
              int32_t(int32_t, int32_t, int32_t&, int32_t&));

// Sets the native pointer directly instead of running Display_ctor, which would only store zero.
Display* NewDisplay(intptr_t nativeDisplay)
{
    Display* display = reinterpret_cast<Display*>(kavrin_object_new(ZolvaEngine_Display));
    display->nativeDisplay = nativeDisplay;
    return display;
}

void Display_ctor(Display* self) { self->nativeDisplay = 0; }

// Fills the static block so that neither the list nor the main display is ever null for a reader.
// One object serves both roles, which keeps main equal to displays[0], the same rule
// RecreateDisplayList follows.
void Display_cctor()
{
    DisplayStatics* statics = Display_Statics();
    Display* placeholder = NewDisplay(0);
    statics->displays = reinterpret_cast<kavrin::ArrayOf<Display*>*>(kavrin_array_new(ZolvaEngine_Display, 1));
    (*statics->displays)[0] = placeholder;
    statics->main = placeholder;
    statics->onDisplaysUpdated = nullptr;
}

// Asks native code on every read and caches nothing, so reading the width and then the height
// makes two native calls. The placeholder display passes a native pointer of zero.
int32_t Display_get_renderingWidth(Display* self)
{
    // The zeros are what the getter reports if the native call leaves its outputs unwritten.
    int32_t width = 0, height = 0;
    Display_GetRenderingExtImpl(self->nativeDisplay, width, height);
    return width;
}

int32_t Display_get_renderingHeight(Display* self)
{
    int32_t width = 0, height = 0;
    Display_GetRenderingExtImpl(self->nativeDisplay, width, height);
    return height;
}

// Hands out the live array, not a copy, so a caller that writes to an element changes the list for
// everyone. An array fetched before a rebuild is not updated, since the rebuild installs a new
// one.
kavrin::ArrayOf<Display*>* Display_get_displays() { return Display_Statics()->displays; }
Display* Display_get_main() { return Display_Statics()->main; }

// A new list from the native display pointers, in their order; an empty (or missing) list keeps
// the current one, so there is always a main display.
void Display_RecreateDisplayList(kavrin::ArrayOf<intptr_t>* nativeDisplay)
{
    if (nativeDisplay == nullptr || nativeDisplay->length == 0)
        return;
    DisplayStatics* statics = Display_Statics();
    const uint32_t count = nativeDisplay->length;
    // The new array is filled completely before the static block is touched, so a failure while
    // creating a display leaves the old list and main display in place.
    auto* displays = reinterpret_cast<kavrin::ArrayOf<Display*>*>(kavrin_array_new(ZolvaEngine_Display, count));
    // Each entry gets a new Display object, even for a native display that was already listed. A
    // Display that script kept from the old list therefore no longer compares equal by reference
    // to any entry and keeps its old native pointer.
    for (uint32_t i = 0; i < count; ++i)
        (*displays)[i] = NewDisplay((*nativeDisplay)[i]);
    statics->displays = displays;
    // The first native pointer decides the main display: for pointers A and B, displays[0] wraps A
    // and is also main. Both statics must change together, or main would refer to an object
    // outside the list.
    statics->main = (*displays)[0];
}

// A separate entry point from RecreateDisplayList, which does not raise the callback itself;
// subscribers see the new list only if the rebuild was called first. With no subscriber the call
// does nothing.
void Display_FireDisplaysUpdated()
{
    DisplaysUpdatedDelegate* callback = Display_Statics()->onDisplaysUpdated;
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base);
}
}

// Defined outside the anonymous namespace, so other C++ code can reach the same static block that
// the functions above use.
DisplayStatics* Display_Statics() { return kavrin::ClassStatics<DisplayStatics>(ZolvaEngine_Display); }

int32_t Display_get_systemWidth(Display* self)
{
    int32_t width = 0, height = 0;
    Display_GetSystemExtImpl(self->nativeDisplay, width, height);
    return width;
}

int32_t Display_get_systemHeight(Display* self)
{
    int32_t width = 0, height = 0;
    Display_GetSystemExtImpl(self->nativeDisplay, width, height);
    return height;
}

// (x, y relative to the display, display index); (0, 0, 0) when there is no multi-display mapping.
Vector3 Display_RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    int32_t relativeX = 0, relativeY = 0;
    // The casts drop the fraction toward zero, so x = 100.9 is sent as 100 and x = -0.5 as 0. The
    // z of the input is not used.
    const int32_t display =
        Display_RelativeMouseAtImpl((int32_t)inputMouseCoordinates.x, (int32_t)inputMouseCoordinates.y, relativeX, relativeY);
    // The display index travels as a float in z: a native answer of 1 with relative position 100,
    // 50 becomes (100, 50, 1), and a caller has to convert z back to an integer.
    return Vector3{(float)relativeX, (float)relativeY, (float)display};
}
}

using namespace ZolvaEngine;

// The void() signature has to agree with the InvokeDelegate<void> call in
// Display_FireDisplaysUpdated, which passes no arguments.
KAVRIN_DELEGATE(ZolvaEngine_Display_DisplaysUpdatedDelegate, DisplaysUpdatedDelegate, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Display/DisplaysUpdatedDelegate", void())

KAVRIN_BEGIN_CLASS(ZolvaEngine_Display, Display, kCoreModuleAssembly, "public class ZolvaEngine.Display")
    KAVRIN_FIELD(nativeDisplay, "internal")
    KAVRIN_STATICS(DisplayStatics)
    KAVRIN_STATIC_FIELD(displays, "public static")
    KAVRIN_STATIC_FIELD(main, "private static")
    KAVRIN_STATIC_FIELD(onDisplaysUpdated, "public static")
    KAVRIN_METHOD(Display_ctor, "internal .ctor()")
    KAVRIN_METHOD(Display_cctor, "private static .cctor()")
    KAVRIN_METHOD(Display_get_renderingWidth, "public get_renderingWidth()")
    KAVRIN_METHOD(Display_get_renderingHeight, "public get_renderingHeight()")
    KAVRIN_METHOD(Display_get_systemWidth, "public get_systemWidth()")
    KAVRIN_METHOD(Display_get_systemHeight, "public get_systemHeight()")
    KAVRIN_METHOD(Display_get_displays, "public static get_displays()")
    KAVRIN_METHOD(Display_get_main, "public static get_main()")
    KAVRIN_METHOD(Display_RelativeMouseAt, "public static RelativeMouseAt(inputMouseCoordinates)")
    KAVRIN_METHOD(Display_RecreateDisplayList, "private static RecreateDisplayList(nativeDisplay)")
    KAVRIN_METHOD(Display_FireDisplaysUpdated, "private static FireDisplaysUpdated()")
    KAVRIN_METHOD(Display_GetRenderingExtImpl, "private static GetRenderingExtImpl(nativeDisplay, out w, out h)")
    KAVRIN_METHOD(Display_GetSystemExtImpl, "private static GetSystemExtImpl(nativeDisplay, out w, out h)")
    KAVRIN_METHOD(Display_RelativeMouseAtImpl, "private static RelativeMouseAtImpl(x, y, out rx, out ry)")
KAVRIN_END_CLASS()
