#pragma once

// A 3-row, 4-column float matrix: a 3x3 linear part followed by a translation column. The
// linear part is kept column by column (e00 e10 e20, e01 e11 e21, e02 e12 e22), then the fourth
// column (e03 e13 e23).

struct Matrix3x4f
{
    float m_Data[12];

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
};
static_assert(sizeof(Matrix3x4f) == 48, "Matrix3x4f is 12 floats");
