/*
 * Passes display and life-cycle events on to render plug-ins. A single delegate keeps the surface
 * it is given and starts listening to the life-cycle at that moment; the array version does the
 * same for itself, then relays each display event to the elements that answer RespondsTo for it.
 * Life-cycle notifications take another path, through handlers set in the constructor.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

RenderPluginDelegate::~RenderPluginDelegate()
{
    ZolvaUnregisterLifeCycleListener(this);
}

void RenderPluginDelegate::MainDisplayInited(ZolvaDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    ZolvaRegisterLifeCycleListener(this);
}

RenderPluginArrayDelegate::RenderPluginArrayDelegate()
{
    // The life-cycle goes to each element that listens for it (not the launch: it has passed).
    auto forward = [this](ShellNotificationHandler LifeCycleListener::*member) {
        // The handler reads delegateArray when a notification arrives, so elements added after
        // construction are reached too.
        return [this, member](const uikit::Notification& n) {
            for (RenderPluginDelegateProtocol* d : delegateArray)
                if (auto* listener = dynamic_cast<LifeCycleListener*>(d); listener != nullptr && listener->*member)
                    (listener->*member)(n);
        };
    };
    // These are set in the constructor because registration subscribes a listener only to the
    // handlers it has by then.
    didBecomeActive = forward(&LifeCycleListener::didBecomeActive);
    willResignActive = forward(&LifeCycleListener::willResignActive);
    didEnterBackground = forward(&LifeCycleListener::didEnterBackground);
    willEnterForeground = forward(&LifeCycleListener::willEnterForeground);
    willTerminate = forward(&LifeCycleListener::willTerminate);
}

void RenderPluginArrayDelegate::MainDisplayInited(ZolvaDisplaySurfaceBase* surface)
{
    // The base call comes first, so the array holds the surface before an element hears of it.
    RenderPluginDelegate::MainDisplayInited(surface);
    for (RenderPluginDelegateProtocol* d : delegateArray)
        if (d->RespondsTo(kMainDisplayInited))
            d->MainDisplayInited(surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    for (RenderPluginDelegateProtocol* d : delegateArray)
        if (d->RespondsTo(kBeforeSurfaceRecreate))
            d->onBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    for (RenderPluginDelegateProtocol* d : delegateArray)
        if (d->RespondsTo(kAfterSurfaceRecreate))
            d->onAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    for (RenderPluginDelegateProtocol* d : delegateArray)
        if (d->RespondsTo(kFrameResolved))
            d->OnFrameResolved();
}
