#pragma once

// Render plug-in delegates: told when the main display is ready, around every surface rebuild
// and after each frame is resolved. A delegate answers which of these it handles; the shell
// calls only those.

#include "Classes/PluginBase/LifeCycleListener.h"

#include <vector>

struct ZolvaDisplaySurfaceBase;
struct RenderingSurfaceParams;

class RenderPluginDelegateProtocol
{
public:
    enum Event { kMainDisplayInited, kBeforeSurfaceRecreate, kAfterSurfaceRecreate, kFrameResolved };
    virtual ~RenderPluginDelegateProtocol() = default;
    virtual bool RespondsTo(Event event) const = 0;
    virtual void MainDisplayInited(ZolvaDisplaySurfaceBase* surface) {}
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}
};

// Keeps the main display's surface and, from then on, listens to the life-cycle.
class RenderPluginDelegate : public RenderPluginDelegateProtocol, public LifeCycleListener
{
public:
    ~RenderPluginDelegate() override;
    bool RespondsTo(Event event) const override { return event == kMainDisplayInited; }
    void MainDisplayInited(ZolvaDisplaySurfaceBase* surface) override;
    ZolvaDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

// Forwards every event to the elements that handle it, in order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    RenderPluginArrayDelegate();
    bool RespondsTo(Event event) const override { return true; }
    void MainDisplayInited(ZolvaDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    std::vector<RenderPluginDelegateProtocol*> delegateArray;
};
