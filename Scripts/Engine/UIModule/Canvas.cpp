// ZolvaEngine.Canvas: the behaviour whose native part batches and draws UI geometry. Scripts add
// the per-frame will-render event that drives layout and graphic rebuilds.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/UIModule/UIModule.h"

// Exposes the native canvas to scripts and keeps the one script-side piece of state, a static
// delegate chain shared by all canvases. Subscribing and unsubscribing replace that chain with a
// combined or reduced one, after checking its class. Native code raises the event before batching,
// and scripts can raise it themselves through the force-update call; both take the same path
// through the send function. The property members go directly to native bindings, so nothing about
// an individual canvas is cached here.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas_WillRenderCanvases);

namespace ZolvaEngine
{
// Adds no fields to Behaviour: a canvas's settings are reached through the native bindings below.
struct Canvas { Behaviour base; };
// Handlers take no arguments and return nothing, as the delegate registration at the end of the
// file states. The invocation in the send function has to keep the same shape.
struct WillRenderCanvases { kavrin::corlib::Delegate base; };

namespace
{
// Each binding pairs a C++ name with the full script signature of its native, and the function
// type has to agree with that signature, the instance coming first. The render mode enum crosses
// as a plain int32_t.
KAVRIN_EXTERN(Canvas_get_renderMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Canvas*));
KAVRIN_EXTERN(Canvas_set_renderMode, "ZolvaEngine.Canvas::set_renderMode(ZolvaEngine.RenderMode)", void(Canvas*, int32_t));
KAVRIN_EXTERN(Canvas_get_isRootCanvas, "ZolvaEngine.Canvas::get_isRootCanvas()", bool(Canvas*));
KAVRIN_EXTERN(Canvas_get_scaleFactor, "ZolvaEngine.Canvas::get_scaleFactor()", float(Canvas*));
KAVRIN_EXTERN(Canvas_set_scaleFactor, "ZolvaEngine.Canvas::set_scaleFactor(System.Single)", void(Canvas*, float));
KAVRIN_EXTERN(Canvas_get_referencePixelsPerUnit, "ZolvaEngine.Canvas::get_referencePixelsPerUnit()", float(Canvas*));
KAVRIN_EXTERN(Canvas_set_referencePixelsPerUnit, "ZolvaEngine.Canvas::set_referencePixelsPerUnit(System.Single)", void(Canvas*, float));
KAVRIN_EXTERN(Canvas_get_pixelPerfect, "ZolvaEngine.Canvas::get_pixelPerfect()", bool(Canvas*));
KAVRIN_EXTERN(Canvas_get_renderOrder, "ZolvaEngine.Canvas::get_renderOrder()", int32_t(Canvas*));
KAVRIN_EXTERN(Canvas_get_overrideSorting, "ZolvaEngine.Canvas::get_overrideSorting()", bool(Canvas*));
KAVRIN_EXTERN(Canvas_set_overrideSorting, "ZolvaEngine.Canvas::set_overrideSorting(System.Boolean)", void(Canvas*, bool));
KAVRIN_EXTERN(Canvas_get_sortingOrder, "ZolvaEngine.Canvas::get_sortingOrder()", int32_t(Canvas*));
KAVRIN_EXTERN(Canvas_set_sortingOrder, "ZolvaEngine.Canvas::set_sortingOrder(System.Int32)", void(Canvas*, int32_t));
KAVRIN_EXTERN(Canvas_get_targetDisplay, "ZolvaEngine.Canvas::get_targetDisplay()", int32_t(Canvas*));
KAVRIN_EXTERN(Canvas_get_sortingLayerID, "ZolvaEngine.Canvas::get_sortingLayerID()", int32_t(Canvas*));
KAVRIN_EXTERN(Canvas_set_sortingLayerID, "ZolvaEngine.Canvas::set_sortingLayerID(System.Int32)", void(Canvas*, int32_t));
KAVRIN_EXTERN(Canvas_get_rootCanvas, "ZolvaEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*));
KAVRIN_EXTERN(Canvas_get_worldCamera, "ZolvaEngine.Canvas::get_worldCamera()", Camera*(Canvas*));
KAVRIN_EXTERN(Canvas_set_worldCamera, "ZolvaEngine.Canvas::set_worldCamera(ZolvaEngine.Camera)", void(Canvas*, Camera*));
// The two material getters are static on the script side, so their function types have no instance
// parameter.
KAVRIN_EXTERN(Canvas_GetDefaultCanvasMaterial, "ZolvaEngine.Canvas::GetDefaultCanvasMaterial()", Material*());
KAVRIN_EXTERN(Canvas_GetETC1SupportedCanvasMaterial, "ZolvaEngine.Canvas::GetETC1SupportedCanvasMaterial()", Material*());

// This is the event's backing field. It is null while nobody is subscribed.
struct CanvasStatics { WillRenderCanvases* willRenderCanvases; };
// Fetches the storage by class at each use, so no pointer to it is kept between calls.
CanvasStatics* Statics() { return kavrin::ClassStatics<CanvasStatics>(ZolvaEngine_Canvas); }

// Turns the untyped result of a combine or remove back into the event's delegate type.
WillRenderCanvases* Chain(kavrin::Object* chain)
{
    // The cast's result is discarded, so the call serves purely as a type check. A null chain,
    // such as the one left when the last handler is removed, skips the check and is returned as
    // null.
    if (chain != nullptr)
        kavrin_object_castclass(chain, ZolvaEngine_Canvas_WillRenderCanvases);
    return reinterpret_cast<WillRenderCanvases*>(chain);
}
// Appends to the shared chain. With handler A subscribed, adding B stores a chain that runs A and
// then B; adding A a second time makes it run twice per event.
void Canvas_add_willRenderCanvases(WillRenderCanvases* value)
{
    // The combined chain passes its class check before it is stored, so a failed check leaves the
    // previous chain in place.
    Statics()->willRenderCanvases = Chain(kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(Statics()->willRenderCanvases),
                                                                  reinterpret_cast<kavrin::Object*>(value)));
}
// Takes one matching subscription off the chain. A handler that was added twice therefore needs
// two removals.
void Canvas_remove_willRenderCanvases(WillRenderCanvases* value)
{
    // The result must be stored back, because removal yields a chain rather than editing the one
    // in the field.
    Statics()->willRenderCanvases = Chain(kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(Statics()->willRenderCanvases),
                                                                 reinterpret_cast<kavrin::Object*>(value)));
}

// Called by native code before the canvases are batched. The chain is read once, so a handler
// added during the call runs from the next call on.
void Canvas_SendWillRenderCanvases()
{
    // With no subscribers the field is null and the event does nothing. Otherwise the local keeps
    // the chain being run, so a handler removed during the call can still run in it.
    if (WillRenderCanvases* handlers = Statics()->willRenderCanvases)
        kavrin::InvokeDelegate<void>(&handlers->base);
}
// Raises the event immediately on the caller's stack, so the handlers have finished when it
// returns. It makes no native call of its own; any canvas work comes from what the handlers do.
void Canvas_ForceUpdateCanvases() { Canvas_SendWillRenderCanvases(); }
}
}

using namespace ZolvaEngine;

// The add and remove functions are registered as public while the field behind them is private, so
// scripts change the chain through that pair. The send function is registered too, although
// private, alongside its public force-update wrapper.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Canvas, Canvas, kUIModuleAssembly, "public sealed class ZolvaEngine.Canvas : ZolvaEngine.Behaviour")
    KAVRIN_STATICS(CanvasStatics)
    KAVRIN_STATIC_FIELD(willRenderCanvases, "private static")
    KAVRIN_METHOD(Canvas_add_willRenderCanvases, "public static add_willRenderCanvases(value)")
    KAVRIN_METHOD(Canvas_remove_willRenderCanvases, "public static remove_willRenderCanvases(value)")
    KAVRIN_METHOD(Canvas_get_renderMode, "public get_renderMode()")
    KAVRIN_METHOD(Canvas_set_renderMode, "public set_renderMode(value)")
    KAVRIN_METHOD(Canvas_get_isRootCanvas, "public get_isRootCanvas()")
    KAVRIN_METHOD(Canvas_get_scaleFactor, "public get_scaleFactor()")
    KAVRIN_METHOD(Canvas_set_scaleFactor, "public set_scaleFactor(value)")
    KAVRIN_METHOD(Canvas_get_referencePixelsPerUnit, "public get_referencePixelsPerUnit()")
    KAVRIN_METHOD(Canvas_set_referencePixelsPerUnit, "public set_referencePixelsPerUnit(value)")
    KAVRIN_METHOD(Canvas_get_pixelPerfect, "public get_pixelPerfect()")
    KAVRIN_METHOD(Canvas_get_renderOrder, "public get_renderOrder()")
    KAVRIN_METHOD(Canvas_get_overrideSorting, "public get_overrideSorting()")
    KAVRIN_METHOD(Canvas_set_overrideSorting, "public set_overrideSorting(value)")
    KAVRIN_METHOD(Canvas_get_sortingOrder, "public get_sortingOrder()")
    KAVRIN_METHOD(Canvas_set_sortingOrder, "public set_sortingOrder(value)")
    KAVRIN_METHOD(Canvas_get_targetDisplay, "public get_targetDisplay()")
    KAVRIN_METHOD(Canvas_get_sortingLayerID, "public get_sortingLayerID()")
    KAVRIN_METHOD(Canvas_set_sortingLayerID, "public set_sortingLayerID(value)")
    KAVRIN_METHOD(Canvas_get_rootCanvas, "public get_rootCanvas()")
    KAVRIN_METHOD(Canvas_get_worldCamera, "public get_worldCamera()")
    KAVRIN_METHOD(Canvas_set_worldCamera, "public set_worldCamera(value)")
    KAVRIN_METHOD(Canvas_GetDefaultCanvasMaterial, "public static GetDefaultCanvasMaterial()")
    KAVRIN_METHOD(Canvas_GetETC1SupportedCanvasMaterial, "public static GetETC1SupportedCanvasMaterial()")
    KAVRIN_METHOD(Canvas_ForceUpdateCanvases, "public static ForceUpdateCanvases()")
    KAVRIN_METHOD(Canvas_SendWillRenderCanvases, "private static SendWillRenderCanvases()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Canvas_WillRenderCanvases, WillRenderCanvases, kUIModuleAssembly,
                "public sealed class ZolvaEngine.Canvas/WillRenderCanvases", void())
