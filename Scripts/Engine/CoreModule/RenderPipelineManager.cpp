// ZolvaEngine.Experimental.Rendering.RenderPipelineManager: runs a render pipeline written in
// script code. The native renderer calls DoRenderLoop_Internal once per frame with the pipeline
// asset, the frame's cameras and the address of its render context; the manager keeps the
// pipeline the asset made until the asset changes or the pipeline is disposed, and cleans up
// when the asset goes away.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RenderPipelineManager.h"

// Keeps a script render pipeline across frames and drives it. Control enters at
// DoRenderLoop_Internal, which filters the asset, lets EnsurePipeline bring the cached asset and
// pipeline up to date, and then calls Render. That pair lives in the class statics and is shared
// by the functions here. Asset and pipeline are known only by their interfaces, so calls on them
// go through methods looked up by name.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Camera);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_RenderPipelineManager);

namespace ZolvaEngine
{
void SupportedRenderingFeatures_ResetCurrent();

namespace
{
struct RenderPipelineManagerStatics
{
    kavrin::Object* activeAsset;     // IRenderPipelineAsset, or null
    // May hold a pipeline that has been disposed in the meantime, so EnsurePipeline asks it before
    // using it again.
    kavrin::Object* activePipeline;  // IRenderPipeline made from it, or null
};
RenderPipelineManagerStatics* PipelineStatics()
{
    return kavrin::ClassStatics<RenderPipelineManagerStatics>(ZolvaEngine_Experimental_Rendering_RenderPipelineManager);
}

// Finds an interface method by name and parameter count. Callers keep the result in function-local
// statics, so each lookup runs once, on first use.
kavrin::Method* InterfaceMethod(kavrin::Class* klass, const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(klass, name, parameters);
}

kavrin::Object* RenderPipelineManager_get_activeAsset() { return PipelineStatics()->activeAsset; }
// Replaces the reference and nothing more: the old asset is not asked to destroy its instances, as
// it is when the asset changes through EnsurePipeline.
void RenderPipelineManager_set_activeAsset(kavrin::Object* value) { PipelineStatics()->activeAsset = value; }
kavrin::Object* RenderPipelineManager_get_activePipeline() { return PipelineStatics()->activePipeline; }
// Writes the slot alone. Storing null while an asset is active makes the next EnsurePipeline
// create a new pipeline from that asset.
void RenderPipelineManager_set_activePipeline(kavrin::Object* value) { PipelineStatics()->activePipeline = value; }

// The asset destroys what it made; the features go back to the built-in loops' answers.
void RenderPipelineManager_CleanupRenderPipeline()
{
    RenderPipelineManagerStatics* statics = PipelineStatics();
    // Without an asset there is nothing to destroy, yet the fields and the rendering features
    // below are still reset.
    if (statics->activeAsset != nullptr)
    {
        static kavrin::Method* destroy = InterfaceMethod(ZolvaEngine_Experimental_Rendering_IRenderPipelineAsset, "DestroyCreatedInstances", 0);
        // Must run before the fields are cleared, since the asset held there is the object the
        // call goes to.
        kavrin::CallVirtual<void>(destroy, statics->activeAsset);
    }
    statics->activeAsset = nullptr;
    statics->activePipeline = nullptr;
    SupportedRenderingFeatures_ResetCurrent();
}

void RenderPipelineManager_EnsurePipeline(kavrin::Object* pipe)
{
    RenderPipelineManagerStatics* statics = PipelineStatics();
    // Assets are compared by reference, so a second asset of the same class counts as a change.
    if (pipe != statics->activeAsset)
    {
        // Cleanup sets activeAsset to null, so the new asset has to be stored after it. It also
        // drops the old pipeline, which would otherwise be taken for the new asset's. Changing
        // from an asset to null therefore ends with both fields null.
        if (statics->activeAsset != nullptr)
            RenderPipelineManager_CleanupRenderPipeline();
        statics->activeAsset = pipe;
    }
    if (statics->activeAsset == nullptr)
        return;
    // A pipeline that is still usable is kept, so creation runs only when there is none or the
    // last one reports itself disposed.
    if (statics->activePipeline != nullptr)
    {
        static kavrin::Method* disposed = InterfaceMethod(ZolvaEngine_Experimental_Rendering_IRenderPipeline, "get_disposed", 0);
        if (!kavrin::CallVirtual<bool>(disposed, statics->activePipeline))
            return;
    }
    static kavrin::Method* create = InterfaceMethod(ZolvaEngine_Experimental_Rendering_IRenderPipelineAsset, "CreatePipeline", 0);
    // The result may be null. The render loop then draws nothing, and the next frame gets here
    // again and makes another attempt.
    statics->activePipeline = kavrin::CallVirtual<kavrin::Object*>(create, statics->activeAsset);
}

// An asset that is not a pipeline asset counts as none: the manager cleans up and renders nothing.
void RenderPipelineManager_DoRenderLoop_Internal(kavrin::Object* pipe, kavrin::ArrayOf<Camera*>* cameras, intptr_t loopWrapper)
{
    // Done before EnsurePipeline, so that switching to an unsuitable object also releases what the
    // previous asset made.
    if (pipe != nullptr && kavrin_object_isinst(pipe, ZolvaEngine_Experimental_Rendering_IRenderPipelineAsset) == nullptr)
        pipe = nullptr;
    RenderPipelineManager_EnsurePipeline(pipe);
    RenderPipelineManagerStatics* statics = PipelineStatics();
    // Null here means there is no asset, or its CreatePipeline returned nothing.
    if (statics->activePipeline == nullptr)
        return;
    // Built anew on each call, so the pipeline gets this frame's address and not one kept from an
    // earlier frame.
    ScriptableRenderContext context{loopWrapper};
    // A null camera list becomes an empty array, so a pipeline can loop over it without a null
    // test.
    if (cameras == nullptr)
        cameras = reinterpret_cast<kavrin::ArrayOf<Camera*>*>(kavrin_array_new(ZolvaEngine_Camera, 0));
    static kavrin::Method* render = InterfaceMethod(ZolvaEngine_Experimental_Rendering_IRenderPipeline, "Render", 2);
    // The arguments must match the two parameters that the interface declares for Render: first
    // the context, then the cameras.
    kavrin::CallVirtual<void>(render, statics->activePipeline, context, cameras);
}

intptr_t ScriptableRenderContext_get_nativePointer(ScriptableRenderContext* self) { return self->m_Ptr; }
}
}

using namespace ZolvaEngine;

// The abstract entries of the two interfaces below carry the names that InterfaceMethod looks up:
// DestroyCreatedInstances, CreatePipeline and get_disposed with no parameters, Render with two.
// Renaming one or changing its parameters means changing the matching lookup above.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Experimental_Rendering_ScriptableRenderContext, ScriptableRenderContext, kCoreModuleAssembly,
                   "public struct ZolvaEngine.Experimental.Rendering.ScriptableRenderContext")
    KAVRIN_FIELD(m_Ptr, "private")
    KAVRIN_METHOD(ScriptableRenderContext_get_nativePointer, "internal get_nativePointer()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Experimental_Rendering_IRenderPipelineAsset, kCoreModuleAssembly,
                        "public interface ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset")
    KAVRIN_ABSTRACT("public abstract void DestroyCreatedInstances()")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Experimental.Rendering.IRenderPipeline CreatePipeline()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Experimental_Rendering_IRenderPipeline, kCoreModuleAssembly,
                        "public interface ZolvaEngine.Experimental.Rendering.IRenderPipeline")
    KAVRIN_ABSTRACT("public abstract bool get_disposed()")
    KAVRIN_ABSTRACT("public abstract void Render(ZolvaEngine.Experimental.Rendering.ScriptableRenderContext renderContext, ZolvaEngine.Camera[] cameras)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Experimental_Rendering_RenderPipelineManager, kavrin::Object, kCoreModuleAssembly,
                   "public static class ZolvaEngine.Experimental.Rendering.RenderPipelineManager")
    KAVRIN_STATICS(RenderPipelineManagerStatics)
    KAVRIN_STATIC_FIELD(activeAsset, "private static ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset")
    KAVRIN_STATIC_FIELD(activePipeline, "private static ZolvaEngine.Experimental.Rendering.IRenderPipeline")
    KAVRIN_METHOD(RenderPipelineManager_get_activeAsset, "public static ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset get_activeAsset()")
    KAVRIN_METHOD(RenderPipelineManager_set_activeAsset, "private static set_activeAsset(ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset value)")
    KAVRIN_METHOD(RenderPipelineManager_get_activePipeline, "public static ZolvaEngine.Experimental.Rendering.IRenderPipeline get_activePipeline()")
    KAVRIN_METHOD(RenderPipelineManager_set_activePipeline, "public static set_activePipeline(ZolvaEngine.Experimental.Rendering.IRenderPipeline value)")
    KAVRIN_METHOD(RenderPipelineManager_CleanupRenderPipeline, "internal static CleanupRenderPipeline()")
    KAVRIN_METHOD(RenderPipelineManager_EnsurePipeline, "private static EnsurePipeline(ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset pipe)")
    KAVRIN_METHOD(RenderPipelineManager_DoRenderLoop_Internal,
                  "internal static DoRenderLoop_Internal(ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset pipe, cameras, loopWrapper)")
KAVRIN_END_CLASS()
