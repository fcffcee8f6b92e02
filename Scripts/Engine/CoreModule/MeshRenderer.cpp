// ZolvaEngine.MeshRenderer: the renderer of a mesh filter's mesh; its additional vertex streams
// mesh supplies per-instance channels on top of the shared mesh.

#include "Scripts/Engine/CoreModule/Mesh.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(MeshRenderer_get_additionalVertexStreams_Native, "ZolvaEngine.MeshRenderer::get_additionalVertexStreams()", Mesh*(MeshRenderer*));
KAVRIN_EXTERN(MeshRenderer_set_additionalVertexStreams_Native, "ZolvaEngine.MeshRenderer::set_additionalVertexStreams(ZolvaEngine.Mesh)",
              void(MeshRenderer*, Mesh*));

// Named by the engine's class registration, which keeps the class in every build.
void MeshRenderer_DontStripMeshRenderer(MeshRenderer*) {}
}

Mesh* MeshRenderer_get_additionalVertexStreams(MeshRenderer* self) { return MeshRenderer_get_additionalVertexStreams_Native(self); }
void MeshRenderer_set_additionalVertexStreams(MeshRenderer* self, Mesh* value) { MeshRenderer_set_additionalVertexStreams_Native(self, value); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshRenderer, MeshRenderer, kCoreModuleAssembly, "public sealed class ZolvaEngine.MeshRenderer : ZolvaEngine.Renderer")
    KAVRIN_METHOD(MeshRenderer_DontStripMeshRenderer, "private DontStripMeshRenderer()")
    KAVRIN_METHOD(MeshRenderer_get_additionalVertexStreams, "public get_additionalVertexStreams()")
    KAVRIN_METHOD(MeshRenderer_set_additionalVertexStreams, "public set_additionalVertexStreams(value)")
KAVRIN_END_CLASS()
