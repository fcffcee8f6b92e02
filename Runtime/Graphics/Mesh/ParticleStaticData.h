#pragma once

// What the particle code sets up while static initialisers run: the vertex formats of its two
// channel layouts and the ids of its shader properties.

#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace ParticleStaticData
{
    StaticMeshVertexFormat& GetVertexFormat25(); // channel mask 25
    StaticMeshVertexFormat& GetVertexFormat31(); // channel mask 31

    extern FastPropertyName UVShiftData;     // "zolva_ParticleUVShiftData"
    extern FastPropertyName UseMeshColors;   // "zolva_ParticleUseMeshColors"
    extern FastPropertyName InstanceData;    // "zolva_ParticleInstanceData"
}
