/*
 * Computes a view's billboard vectors and publishes them, with a keyword, as built-in shader
 * values, and can put the previous values back afterwards. SetBillboardParams asks
 * GetBillboardBuiltins where to write, gets the vectors from ComputeBillboardVectors and marks the
 * built-ins dirty. BillboardParamsScope saves the current values on construction, publishes
 * through SetBillboardParams and restores in its destructor if anything was published. The rest is
 * start-up work: resolving property names, building the batch vertex format, and creating and
 * destroying the batch manager.
 */
#include "Runtime/Camera/BillboardRenderer.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cmath>

namespace BillboardPropertyNames
{
    FastPropertyName BillboardTangent;
    FastPropertyName BillboardNormal;
    FastPropertyName BillboardCameraParams;
    FastPropertyName BillboardInfo;
    FastPropertyName BillboardSize;
    FastPropertyName BillboardImageTexCoords;
}

namespace
{
    // Globals of one source file are initialised in the order they are defined, so the six names
    // above exist before this object's constructor fills them. Keep it below them.
    struct BillboardPropertyNamesInit
    {
        BillboardPropertyNamesInit()
        {
            namespace N = BillboardPropertyNames;
            N::BillboardTangent.Init("zolva_BillboardTangent");
            N::BillboardNormal.Init("zolva_BillboardNormal");
            N::BillboardCameraParams.Init("zolva_BillboardCameraParams");
            N::BillboardInfo.Init("zolva_BillboardInfo");
            N::BillboardSize.Init("zolva_BillboardSize");
            N::BillboardImageTexCoords.Init("zolva_BillboardImageTexCoords");
        }
    } s_BillboardPropertyNamesInit;

    VertexChannelsInfo BillboardVertexLayout()
    {
        VertexChannelsInfo layout = {};
        const struct { ShaderChannel channel; uint8_t dimension; } channels[] = {
            {ShaderChannel::Position, 3}, {ShaderChannel::TexCoord0, 2}, {ShaderChannel::TexCoord1, 4}};
        // Offsets are running byte counts of packed 4-byte floats: position at 0, TexCoord0 at 12,
        // TexCoord1 at 20, for 36 bytes per vertex. Reordering the table changes the layout.
        uint8_t offset = 0;
        for (const auto& c : channels)
        {
            ChannelInfo& info = layout.channels[ChannelIndex(c.channel)];
            info.stream = 0;
            info.offset = offset;
            info.format = FormatByte(VertexFormat::Float);
            info.dimension = c.dimension;
            offset = (uint8_t)(offset + c.dimension * 4);
        }
        return layout;
    }

    int BillboardVectorIndex(const char* name)
    {
        // Callers see -1 if the lookup leaves the index alone, and they test for >= 0 before using
        // a slot.
        int index = -1;
        LookupBuiltinVector(name, &index);
        return index;
    }
}

BillboardBuiltins GetBillboardBuiltins()
{
    // The vector slots are fixed by the built-in table; the keyword is looked up each time, as the
    // registry may be rebuilt (and hand out other indices) between renders.
    static const int tangent = BillboardVectorIndex("zolva_BillboardTangent");
    static const int normal = BillboardVectorIndex("zolva_BillboardNormal");
    static const int cameraParams = BillboardVectorIndex("zolva_BillboardCameraParams");
    // With no keywords registered the lookup is skipped and -1 stands for "no keyword".
    const ShaderKeyword keyword = GetShaderKeywordCount() > 0 ? GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS") : -1;
    return BillboardBuiltins{tangent, normal, cameraParams, keyword};
}

StaticMeshVertexFormat& GetBillboardVertexFormat()
{
    // Made on first use, so the record joins the static format list after the list exists.
    static StaticMeshVertexFormat format(BillboardVertexLayout());
    return format;
}

namespace
{
    BillboardBatchManager* s_BillboardBatchManager = nullptr;

    // The vertex format takes its place among the static formats before any device exists.
    void BillboardModuleCreate(void*)
    {
        GetBillboardVertexFormat();
        // A repeated create keeps the existing manager instead of replacing it.
        if (s_BillboardBatchManager == nullptr)
            s_BillboardBatchManager = ZOLVA_NEW(BillboardBatchManager, kMemRenderer)();
    }
    void BillboardModuleDestroy(void*)
    {
        ZOLVA_DELETE(s_BillboardBatchManager, kMemRenderer);
        // Clearing the pointer makes the getter return null after shutdown and lets a later create
        // build a new manager.
        s_BillboardBatchManager = nullptr;
    }
    StaticInitRegistration s_BillboardModuleInit(&BillboardModuleCreate, &BillboardModuleDestroy, 0);
}

// Null before the module is created and after it is destroyed.
BillboardBatchManager* GetBillboardBatchManager()
{
    return s_BillboardBatchManager;
}

// With the identity matrix, z is (0, 0, 1), so the cross product and the tangent are (-1, 0, 0),
// the normal is (0, 0, 1) and the angle is atan2(1, 0), about 1.571.
void ComputeBillboardVectors(const Matrix4x4f& m, Vector3f& tangent, Vector3f& normal, float& angle)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The camera's z axis in world space is the third row of the world-to-camera matrix.
    const Vector3f z(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    // Crossing with the up axis drops z's vertical part: the result is (-z.z, 0, z.x), which
    // always lies in the ground plane.
    const Vector3f c = Cross(z, up);
    const float lengthSquared = Dot(c, c);
    // The limit applies to the squared length, so it means a length of 0.001: for a unit z axis,
    // about 0.06 degrees from vertical. Beyond that the division would be by almost nothing.
    if (lengthSquared <= 1e-6f)
        tangent = Vector3f(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2)); // looking straight up or down
    else
        tangent = c / std::sqrt(lengthSquared);
    normal = Cross(up, tangent);
    const float normalLength = Magnitude(normal);
    // The normal already has unit length after the usual branch; this matters for the matrix-row
    // tangent, which is taken as it is. A zero normal stays zero rather than being divided by
    // zero.
    if (normalLength > 0.0f)
        normal = normal / normalLength;
    // atan2 gives -pi to pi, and negative results move up one turn: tangent (1, 0, 0) gives -pi/2,
    // which becomes about 4.712.
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += 6.2831855f;
    // A tiny negative angle rounds up to 2 pi itself: that is angle 0.
    if (angle >= 6.2831855f)
        angle = 0.0f;
}

float SetBillboardParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                         const Vector3f& cameraPosition)
{
    const BillboardBuiltins b = GetBillboardBuiltins();
    if (b.faceCameraPositionKeyword >= 0)
        keywords.Set(b.faceCameraPositionKeyword, faceCameraPosition);
    Vector3f tangent, normal;
    float angle;
    ComputeBillboardVectors(worldToCamera, tangent, normal, angle);
    // Raised even if every slot below is missing and nothing gets written.
    builtins.dirty = true;
    if (b.tangent >= 0)
        builtins.SetVectorParam(b.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    if (b.normal >= 0)
        builtins.SetVectorParam(b.normal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    if (b.cameraParams >= 0)
        builtins.SetVectorParam(b.cameraParams, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    // The angle is valid whether or not there was a slot to store it in.
    return angle;
}

BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(keywords), m_Builtins(builtins), m_Changed(false)
{
    const BillboardBuiltins b = GetBillboardBuiltins();
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Zero is only a filler for a missing slot; the destructor repeats the slot test before
    // writing back.
    m_SavedTangent = b.tangent >= 0 ? builtins.GetVectorParam(b.tangent) : zero;
    m_SavedNormal = b.normal >= 0 ? builtins.GetVectorParam(b.normal) : zero;
    m_SavedCameraParams = b.cameraParams >= 0 ? builtins.GetVectorParam(b.cameraParams) : zero;
    // The index test comes first so that IsEnabled is not asked about index -1.
    m_SavedFaceCameraPosition = b.faceCameraPositionKeyword >= 0 && keywords.IsEnabled(b.faceCameraPositionKeyword);
}

BillboardParamsScope::~BillboardParamsScope()
{
    // A scope whose Set was never called leaves keywords, values and the dirty flag untouched.
    if (!m_Changed)
        return;
    // Fetched again rather than kept from the constructor, so the keyword is restored under its
    // present index.
    const BillboardBuiltins b = GetBillboardBuiltins();
    if (b.faceCameraPositionKeyword >= 0)
        m_Keywords.Set(b.faceCameraPositionKeyword, m_SavedFaceCameraPosition);
    if (b.tangent >= 0)
        m_Builtins.SetVectorParam(b.tangent, m_SavedTangent);
    if (b.normal >= 0)
        m_Builtins.SetVectorParam(b.normal, m_SavedNormal);
    if (b.cameraParams >= 0)
        m_Builtins.SetVectorParam(b.cameraParams, m_SavedCameraParams);
    m_Builtins.dirty = true;
}

// May be called repeatedly: the saved values date from construction, so the destructor returns to
// the state before the scope, not to the previous Set.
void BillboardParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    SetBillboardParams(m_Keywords, m_Builtins, faceCameraPosition, worldToCamera, cameraPosition);
    m_Changed = true;
}
