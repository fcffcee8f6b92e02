// ZolvaEngine.MeshFilter: the mesh a game object draws, through its engine bindings.

#include "Scripts/Engine/CoreModule/Mesh.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
// Each binding string spells the script signature with its parameter types, and the C++ type
// beside it adds the receiver as first argument. The two have to be changed together: the setter's
// string names one ZolvaEngine.Mesh, while its C++ type takes a MeshFilter* and a Mesh*.
KAVRIN_EXTERN(MeshFilter_get_sharedMesh_Native, "ZolvaEngine.MeshFilter::get_sharedMesh()", Mesh*(MeshFilter*));
KAVRIN_EXTERN(MeshFilter_set_sharedMesh_Native, "ZolvaEngine.MeshFilter::set_sharedMesh(ZolvaEngine.Mesh)", void(MeshFilter*, Mesh*));
// No C++ wrapper exists for this one; the class table below registers the binding itself as the
// public set_mesh.
KAVRIN_EXTERN(MeshFilter_set_mesh_Native, "ZolvaEngine.MeshFilter::set_mesh(ZolvaEngine.Mesh)", void(MeshFilter*, Mesh*));

// Named by the engine's class registration, which keeps the class in every build.
void MeshFilter_DontStripMeshFilter(MeshFilter*) {}
}

// The bindings have internal linkage, so other script classes reach the shared mesh through these
// two forwarders, which Mesh.h declares.
Mesh* MeshFilter_get_sharedMesh(MeshFilter* self) { return MeshFilter_get_sharedMesh_Native(self); }
void MeshFilter_set_sharedMesh(MeshFilter* self, Mesh* value) { MeshFilter_set_sharedMesh_Native(self, value); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshFilter, MeshFilter, kCoreModuleAssembly, "public sealed class ZolvaEngine.MeshFilter : ZolvaEngine.Component")
    KAVRIN_METHOD(MeshFilter_DontStripMeshFilter, "private DontStripMeshFilter()")
    KAVRIN_METHOD(MeshFilter_get_sharedMesh, "public get_sharedMesh()")
    KAVRIN_METHOD(MeshFilter_set_sharedMesh, "public set_sharedMesh(value)")
    KAVRIN_METHOD(MeshFilter_set_mesh_Native, "public set_mesh(value)")
KAVRIN_END_CLASS()
