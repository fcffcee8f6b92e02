#pragma once

// The built-in vectors billboard shaders orient their quads from, published for every view a
// camera sets up and for every shadow caster view: a tangent and a normal that face the view, the
// camera position with the view's angle about the up axis, and the keyword that turns billboards
// towards the camera position instead of the view's orientation. The module also owns the
// property ids a billboard renderer binds and the vertex format of its batches.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

struct BuiltinShaderParamValues;
class StaticMeshVertexFormat;

// From the world-to-camera matrix: the tangent (the camera's right axis flattened onto the
// ground plane, or the matrix's first row while looking straight up or down), the normal
// (up x tangent) and the angle of the tangent about the up axis, in [0, 2 pi).
void ComputeBillboardVectors(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& angle);

// Sets or clears "BILLBOARD_FACE_CAMERA_POS" and writes "zolva_BillboardTangent",
// "zolva_BillboardNormal" and "zolva_BillboardCameraParams" (camera position, angle); the angle.
float SetBillboardParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                         const Vector3f& cameraPosition);

// Keeps a camera's billboard values across a shadow caster view: Set publishes the caster view's
// vectors, the destructor puts back the saved ones and the keyword state.
class BillboardParamsScope
{
public:
    BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    ~BillboardParamsScope();
    BillboardParamsScope(const BillboardParamsScope&) = delete;
    BillboardParamsScope& operator=(const BillboardParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Builtins;
    Vector4f m_SavedTangent;
    Vector4f m_SavedNormal;
    Vector4f m_SavedCameraParams;
    bool m_SavedFaceCameraPosition;
    bool m_Changed;
};

// The built-in vector slots of the three values and the keyword's index (-1 while no keyword
// registry exists).
struct BillboardBuiltins
{
    int tangent;
    int normal;
    int cameraParams;
    ShaderKeyword faceCameraPositionKeyword;
};
BillboardBuiltins GetBillboardBuiltins();

// Batches billboards of one asset together; holds nothing until billboard renderers exist. Made
// at start-up, destroyed at shutdown.
class BillboardBatchManager
{
};
BillboardBatchManager* GetBillboardBatchManager();

// Properties a billboard renderer sets per renderer, resolved at start-up.
namespace BillboardPropertyNames
{
    extern FastPropertyName BillboardTangent;      // "zolva_BillboardTangent"
    extern FastPropertyName BillboardNormal;       // "zolva_BillboardNormal"
    extern FastPropertyName BillboardCameraParams; // "zolva_BillboardCameraParams"
    extern FastPropertyName BillboardInfo;         // "zolva_BillboardInfo"
    extern FastPropertyName BillboardSize;         // "zolva_BillboardSize"
    extern FastPropertyName BillboardImageTexCoords; // "zolva_BillboardImageTexCoords"
}

// Position, texture coordinate 0 (two floats) and texture coordinate 1 (four floats), one
// stream: channel mask 0x31.
StaticMeshVertexFormat& GetBillboardVertexFormat();
