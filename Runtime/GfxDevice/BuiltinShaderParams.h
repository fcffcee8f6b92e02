#pragma once

// Shader parameters that the engine supplies by fixed names (lights, time, camera, shadow
// matrices, default textures): name tables, their lookups, the encoding of built-in property ids
// and the store of current values that every device carries.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

enum
{
    kShaderBuiltinPerDrawMatrixCount = 6,
    kShaderBuiltinVectorCount = 120,
    kShaderBuiltinMatrixCount = 21,
    kShaderBuiltinTextureCount = 23,
};

enum BuiltinShaderMatrixParam
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

enum BuiltinShaderVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
};

// Built-in property ids: top bits 01 vector, 10 matrix, 11 texture; index in the low 30 bits.
enum : uint32_t
{
    kBuiltinPropertyVectorBits = 0x40000000u,
    kBuiltinPropertyMatrixBits = 0x80000000u,
    kBuiltinPropertyTextureBits = 0xC0000000u,
    kBuiltinPropertyKindMask = 0xC0000000u,
    kBuiltinPropertyIndexMask = 0x3FFFFFFFu,
};

struct BuiltinTextureProperty
{
    uint32_t textureID;
    int32_t dimension;
    int32_t declaredDimension; // 1: any dimension accepted
    int32_t reserved0;
    int32_t reserved1;
    int32_t samplerIndex;
};

struct BuiltinShaderParamValues
{
    bool dirty;
    alignas(16) Vector4f vectors[kShaderBuiltinVectorCount];
    Matrix4x4f matrices[kShaderBuiltinMatrixCount];
    BuiltinTextureProperty textures[kShaderBuiltinTextureCount];

    const Vector4f& GetVectorParam(int i) const { return vectors[i]; }
    const Matrix4x4f& GetMatrixParam(int i) const { return matrices[i]; }
    Vector4f& GetWritableVectorParam(int i) { dirty = true; return vectors[i]; }
    Matrix4x4f& GetWritableMatrixParam(int i) { dirty = true; return matrices[i]; }
    void SetVectorParam(int i, const Vector4f& v) { dirty = true; vectors[i] = v; }
    void SetMatrixParam(int i, const Matrix4x4f& m) { dirty = true; matrices[i] = m; }
};

void InitBuiltinShaderParamValues(BuiltinShaderParamValues& values);

// Builds the name tables once (a second call does nothing); CleanupBuiltinShaderParamNames frees
// them. Lookups build them on first use.
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// Binary searches by strcmp; the index is written only when the result is true (out may be null).
bool LookupBuiltinPerDrawMatrix(const char* name, int* index);
bool LookupBuiltinVector(const char* name, int* index);
bool LookupBuiltinMatrix(const char* name, int* index);
bool LookupBuiltinTexture(const char* name, int* index);
int GetBuiltinVectorArraySize(int index);
int GetBuiltinMatrixArraySize(int index);

// "<noninit>" for an index outside the table (negative ones included).
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);
