/*
 * Builds the two particle vertex formats and sets up three shader property names during static
 * initialisation, through the constructor of one file-level object.
 */
#include "Runtime/Graphics/Mesh/ParticleStaticData.h"

namespace ParticleStaticData
{
    FastPropertyName UVShiftData;
    FastPropertyName UseMeshColors;
    FastPropertyName InstanceData;

    StaticMeshVertexFormat& GetVertexFormat25()
    {
        // Function-local, so another static initialiser may call this first and still get a
        // constructed format.
        static StaticMeshVertexFormat format(25);
        return format;
    }

    StaticMeshVertexFormat& GetVertexFormat31()
    {
        static StaticMeshVertexFormat format(31);
        return format;
    }
}

namespace
{
    // Its instance is defined after the three property names in this file, so they are already
    // constructed when this constructor fills them.
    struct ParticleStaticDataInit
    {
        ParticleStaticDataInit()
        {
            ParticleStaticData::GetVertexFormat25();
            ParticleStaticData::GetVertexFormat31();
            ParticleStaticData::UVShiftData.index = -1;
            ParticleStaticData::UVShiftData.Init("zolva_ParticleUVShiftData");
            ParticleStaticData::UseMeshColors.index = -1;
            ParticleStaticData::UseMeshColors.Init("zolva_ParticleUseMeshColors");
            ParticleStaticData::InstanceData.index = -1;
            ParticleStaticData::InstanceData.Init("zolva_ParticleInstanceData");
        }
    } gParticleStaticDataInit;
}
