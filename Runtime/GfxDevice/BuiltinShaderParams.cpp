/*
 * Turns the names of engine-supplied shader parameters into slot numbers and back, and sets the
 * starting values of those slots. The constant name arrays fix each slot by position; BuildTables
 * puts them into four sorted tables, adds synonyms and array names for the same slots, and the
 * lookups search those tables. The tables are shared global state, built under a mutex by an
 * explicit init or on first use, and freed by the cleanup call. Going from slot to name reads the
 * constant arrays directly, so it needs no tables.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
    // A name's position is its slot number, here and in the three arrays below, so reordering
    // entries breaks the numbers written out in BuildTables. A list shorter than its declared
    // count would still compile, leaving null pointers for strcmp to read in Sort.
    const char* const kPerDrawMatrixNames[kShaderBuiltinPerDrawMatrixCount] = {"zolva_ObjectToWorld", "zolva_WorldToObject", "zolva_MatrixV", "zolva_MatrixInvV", "glstate_matrix_projection", "zolva_MatrixVP"};
    // Elements of one array must stay in consecutive slots: light colours take 0 to 7, positions 8
    // to 15, spot directions 16 to 23 and attenuations 24 to 31.
    const char* const kVectorNames[kShaderBuiltinVectorCount] = {"zolva_LightColor0", "zolva_LightColor1", "zolva_LightColor2", "zolva_LightColor3", "zolva_LightColor4", "zolva_LightColor5", "zolva_LightColor6", "zolva_LightColor7", "zolva_LightPosition0", "zolva_LightPosition1", "zolva_LightPosition2", "zolva_LightPosition3", "zolva_LightPosition4", "zolva_LightPosition5", "zolva_LightPosition6", "zolva_LightPosition7", "zolva_SpotDirection0", "zolva_SpotDirection1", "zolva_SpotDirection2", "zolva_SpotDirection3", "zolva_SpotDirection4", "zolva_SpotDirection5", "zolva_SpotDirection6", "zolva_SpotDirection7", "zolva_LightAtten0", "zolva_LightAtten1", "zolva_LightAtten2", "zolva_LightAtten3", "zolva_LightAtten4", "zolva_LightAtten5", "zolva_LightAtten6", "zolva_LightAtten7", "zolva_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos", "zolva_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "zolva_OrthoParams", "_LightPositionRange", "_LightProjectionParams", "zolva_Ambient", "zolva_LightmapFade", "zolva_OcclusionMaskSelector", "zolva_ProbesOcclusion", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData", "zolva_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "zolva_ShadowSplitSpheres0", "zolva_ShadowSplitSpheres1", "zolva_ShadowSplitSpheres2", "zolva_ShadowSplitSpheres3", "zolva_ShadowSplitSqRadii", "zolva_ShadowCascadeScales", "zolva_ShadowFadeCenterAndType", "zolva_ShadowColor", "zolva_LODFade", "zolva_LightmapST", "zolva_DynamicLightmapST", "zolva_SHAr", "zolva_SHAg", "zolva_SHAb", "zolva_SHBr", "zolva_SHBg", "zolva_SHBb", "zolva_SHC", "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime", "zolva_DeltaTime", "zolva_4LightPosX0", "zolva_4LightPosY0", "zolva_4LightPosZ0", "zolva_4LightAtten0", "zolva_FogStart", "zolva_FogEnd", "zolva_FogDensity", "zolva_FogColor", "zolva_FogParams", "zolva_CameraWorldClipPlanes0", "zolva_CameraWorldClipPlanes1", "zolva_CameraWorldClipPlanes2", "zolva_CameraWorldClipPlanes3", "zolva_CameraWorldClipPlanes4", "zolva_CameraWorldClipPlanes5", "zolva_AmbientSky", "zolva_AmbientEquator", "zolva_AmbientGround", "zolva_IndirectSpecColor", "zolva_SpecCube0_HDR", "zolva_SpecCube0_BoxMax", "zolva_SpecCube0_BoxMin", "zolva_SpecCube0_ProbePosition", "zolva_SpecCube1_HDR", "zolva_SpecCube1_BoxMax", "zolva_SpecCube1_BoxMin", "zolva_SpecCube1_ProbePosition", "zolva_BillboardNormal", "zolva_BillboardTangent", "zolva_BillboardCameraParams", "zolva_ProbeVolumeMin", "zolva_ProbeVolumeSizeInv", "zolva_ProbeVolumeParams", "zolva_StereoEyeIndex", "zolva_LightIndicesOffsetAndCount", "zolva_4LightIndices0", "zolva_4LightIndices1", "zolva_ReflectionProbeIndicesOffsetAndCount", "zolva_MotionVectorsParams", "zolva_HalfStereoSeparation"};
    const char* const kMatrixNames[kShaderBuiltinMatrixCount] = {"glstate_matrix_projection", "zolva_MatrixV", "zolva_MatrixInvV", "zolva_MatrixVP", "zolva_WorldToCamera", "zolva_CameraToWorld", "zolva_WorldToShadow0", "zolva_WorldToShadow1", "zolva_WorldToShadow2", "zolva_WorldToShadow3", "zolva_LightmapMatrix", "zolva_Projector", "zolva_ProjectorDistance", "zolva_ProjectorClip", "zolva_GUIClipTextureMatrix", "zolva_WorldToLight", "zolva_CameraProjection", "zolva_CameraInvProjection", "zolva_ProbeVolumeWorldToObject", "zolva_MatrixPreviousM", "zolva_MatrixPreviousMI"};
    // The spellings gray and grey are separate slots (3 and 4), not synonyms, and so are lightmap
    // and zolva_Lightmap (9 and 10).
    const char* const kTextureNames[kShaderBuiltinTextureCount] = {"white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap", "zolva_Lightmap", "zolva_LightmapInd", "zolva_ShadowMask", "zolva_DynamicLightmap", "zolva_DynamicDirectionality", "zolva_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "zolva_RandomRotation16", "zolva_NHxRoughness", "zolva_SpecCube0", "zolva_SpecCube1", "zolva_ProbeVolumeSH"};

    struct NameEntry
    {
        const char* name;
        int index;
    };

    struct NameTable
    {
        std::vector<NameEntry> entries;
        // Indexed by slot, not by position in entries, so sorting leaves it valid and all synonyms
        // of a slot share one size. It stays empty in tables filled without sizes.
        std::vector<int16_t> arraySizes;

        void Fill(const char* const* names, int count, bool withArraySizes)
        {
            for (int i = 0; i < count; ++i)
                entries.push_back({names[i], i});
            if (withArraySizes)
                arraySizes.assign(count, 1);
        }
        void Add(const char* name, int index) { entries.push_back({name, index}); }
        // Needs a table filled with sizes, because it overwrites an element that Fill created.
        // Only the array's first slot gets the length; the later ones keep 1.
        void AddArray(const char* name, int index, int size)
        {
            entries.push_back({name, index});
            arraySizes[index] = (int16_t)size;
        }
        void Sort()
        {
            std::sort(entries.begin(), entries.end(), [](const NameEntry& a, const NameEntry& b) { return strcmp(a.name, b.name) < 0; });
        }
        bool Lookup(const char* name, int* index) const
        {
            // Works only after Sort, which uses the same strcmp order. The result is the first
            // entry not less than the name, possibly a different one or the end, hence the test
            // that follows.
            auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const NameEntry& e, const char* n) { return strcmp(e.name, n) < 0; });
            if (it == entries.end() || strcmp(it->name, name) != 0)
                return false;
            if (index != nullptr)
                *index = it->index;
            return true;
        }
    };

    struct BuiltinPropertyNameTables
    {
        // Each table numbers its slots separately: glstate_matrix_projection is 4 in perDraw but 0
        // in matrices.
        NameTable perDraw, vectors, matrices, textures;
    };

    BuiltinPropertyNameTables* g_Tables = nullptr;
    std::mutex g_TablesMutex;

    const char* const kLightSynonyms[4][4] = {
        {"glstate_light0_diffuse", "glstate_light1_diffuse", "glstate_light2_diffuse", "glstate_light3_diffuse"},
        {"glstate_light0_position", "glstate_light1_position", "glstate_light2_position", "glstate_light3_position"},
        {"glstate_light0_attenuation", "glstate_light1_attenuation", "glstate_light2_attenuation", "glstate_light3_attenuation"},
        {"glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection", "glstate_light3_spotDirection"},
    };
    // The rows of kLightSynonyms put attenuation before spot direction while the slots have them
    // the other way round, so 24 precedes 16 here. For example, glstate_light2_attenuation becomes
    // 24 + 2 = 26, the slot of zolva_LightAtten2.
    const int kLightSynonymBase[4] = {0, 8, 24, 16};

    BuiltinPropertyNameTables* BuildTables()
    {
        BuiltinPropertyNameTables* t = new BuiltinPropertyNameTables();
        t->perDraw.Fill(kPerDrawMatrixNames, kShaderBuiltinPerDrawMatrixCount, false);
        t->perDraw.Add("_Object2World", 0);
        t->perDraw.Add("_World2Object", 1);

        t->vectors.Fill(kVectorNames, kShaderBuiltinVectorCount, true);
        for (int kind = 0; kind < 4; ++kind)
            for (int i = 0; i < 4; ++i)
                t->vectors.Add(kLightSynonyms[kind][i], kLightSynonymBase[kind] + i);
        // The bare array name shares the slot of element 0: zolva_LightColor and zolva_LightColor0
        // both give slot 0 with size 8, while zolva_LightColor1 gives slot 1 with size 1.
        t->vectors.AddArray("zolva_LightColor", 0, 8);
        t->vectors.AddArray("zolva_LightPosition", 8, 8);
        t->vectors.AddArray("zolva_SpotDirection", 16, 8);
        t->vectors.AddArray("zolva_LightAtten", 24, 8);
        t->vectors.AddArray("_ShadowOffsets", 48, 4);
        t->vectors.AddArray("zolva_ShadowSplitSpheres", 56, 4);
        t->vectors.AddArray("zolva_CameraWorldClipPlanes", 89, 6);

        t->matrices.Fill(kMatrixNames, kShaderBuiltinMatrixCount, true);
        static const char* const shadow[] = {"_World2Shadow0", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3"};
        static const char* const shadowZ[] = {"zolva_World2Shadow0", "zolva_World2Shadow1", "zolva_World2Shadow2", "zolva_World2Shadow3"};
        // Added without a size, yet slot 6 reports 4 for these names too, because the AddArray
        // call below sets the size for the slot.
        t->matrices.Add("_World2Shadow", 6);
        t->matrices.Add("zolva_World2Shadow", 6);
        for (int i = 0; i < 4; ++i)
        {
            t->matrices.Add(shadow[i], 6 + i);
            t->matrices.Add(shadowZ[i], 6 + i);
        }
        t->matrices.Add("_WorldToCamera", 4);
        t->matrices.Add("_CameraToWorld", 5);
        t->matrices.Add("_GUIClipTextureMatrix", 14);
        t->matrices.Add("_LightMatrix0", 15);
        t->matrices.Add("_Projector", 11);
        t->matrices.Add("_ProjectorDistance", 12);
        t->matrices.Add("_ProjectorClip", 13);
        t->matrices.AddArray("zolva_WorldToShadow", 6, 4);

        t->textures.Fill(kTextureNames, kShaderBuiltinTextureCount, false);

        // Sorting waits until all synonyms are in; a name added later would break the order that
        // Lookup depends on.
        t->perDraw.Sort();
        t->vectors.Sort();
        t->matrices.Sort();
        t->textures.Sort();
        return t;
    }

    const BuiltinPropertyNameTables& Tables()
    {
        // The mutex covers only the check and the build. The returned reference is read after it
        // is released and holds until CleanupBuiltinShaderParamNames, so no lookup may overlap
        // that call.
        InitBuiltinShaderParamNames();
        return *g_Tables;
    }

    const char* NameAt(const char* const* names, int count, int index)
    {
        // The cast makes a negative index huge (-1 becomes 4294967295), so one comparison rejects
        // both ends.
        return (unsigned)index < (unsigned)count ? names[index] : "<noninit>";
    }
}

void InitBuiltinShaderParamNames()
{
    // BuildTables runs with this lock held, and a std::mutex must not be locked twice by one
    // thread, so nothing in it may call a lookup.
    std::lock_guard<std::mutex> lock(g_TablesMutex);
    if (g_Tables == nullptr)
        g_Tables = BuildTables();
}

void CleanupBuiltinShaderParamNames()
{
    std::lock_guard<std::mutex> lock(g_TablesMutex);
    delete g_Tables;
    // Resetting the pointer lets the next lookup build the tables afresh and makes a second
    // cleanup delete null, which does nothing.
    g_Tables = nullptr;
}

bool LookupBuiltinPerDrawMatrix(const char* name, int* index) { return Tables().perDraw.Lookup(name, index); }
bool LookupBuiltinVector(const char* name, int* index) { return Tables().vectors.Lookup(name, index); }
bool LookupBuiltinMatrix(const char* name, int* index) { return Tables().matrices.Lookup(name, index); }
bool LookupBuiltinTexture(const char* name, int* index) { return Tables().textures.Lookup(name, index); }

int GetBuiltinVectorArraySize(int index)
{
    // Gives 0 outside the table, 1 for a plain vector and the length for the first slot of an
    // array, such as 6 for slot 89. A bad index is rejected before the tables are built.
    return (unsigned)index < (unsigned)kShaderBuiltinVectorCount ? Tables().vectors.arraySizes[index] : 0;
}

int GetBuiltinMatrixArraySize(int index)
{
    return (unsigned)index < (unsigned)kShaderBuiltinMatrixCount ? Tables().matrices.arraySizes[index] : 0;
}

// These four return the name from the constant arrays, never a synonym: the slot found for
// _Object2World comes back as zolva_ObjectToWorld.
const char* GetBuiltinPerDrawMatrixName(int index) { return NameAt(kPerDrawMatrixNames, kShaderBuiltinPerDrawMatrixCount, index); }
const char* GetBuiltinVectorName(int index) { return NameAt(kVectorNames, kShaderBuiltinVectorCount, index); }
const char* GetBuiltinMatrixName(int index) { return NameAt(kMatrixNames, kShaderBuiltinMatrixCount, index); }
const char* GetBuiltinTextureName(int index) { return NameAt(kTextureNames, kShaderBuiltinTextureCount, index); }

void InitBuiltinShaderParamValues(BuiltinShaderParamValues& values)
{
    // Must precede the loops, which set the values that are not zero. They write the fields
    // directly, so dirty stays false.
    memset(&values, 0, sizeof(values));
    for (int i = 0; i < 8; ++i)
        values.vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    // Zero is not the starting state for every field: declaredDimension 1 accepts any dimension,
    // and samplerIndex starts at -1 instead of index 0.
    for (int i = 0; i < kShaderBuiltinTextureCount; ++i)
        values.textures[i] = {0, 0, 1, 0, 0, -1};
}
