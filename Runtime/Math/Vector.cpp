/*
 * Defines the constant vectors and the normalisation that copes with very large and very small
 * input. NormalizeRobust divides by the largest component before squaring anything, so the squares
 * stay near 1.
 */
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <limits>

// constinit makes the compiler initialise these before any dynamic initialisation, so static
// objects in other source files can use them in their constructors.
constinit const Vector2f Vector2f::infinity(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
constinit const Vector2f Vector2f::zero(0.0f, 0.0f);
constinit const Vector2f Vector2f::one(1.0f, 1.0f);
constinit const Vector2f Vector2f::xAxis(1.0f, 0.0f);
constinit const Vector2f Vector2f::yAxis(0.0f, 1.0f);

constinit const Vector3f Vector3f::infinityVec(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
constinit const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
constinit const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
constinit const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= epsilon ? 0.0f : v[i];

    float ax = std::fabs(c[0]);
    float ay = std::fabs(c[1]);
    float az = std::fabs(c[2]);
    int largest;
    // The comparisons are strict, so a tie goes to the lower index.
    if (ay > ax)
        largest = az > ay ? 2 : 1;
    else
        largest = az > ax ? 2 : 0;

    float L = std::fabs(c[largest]);
    if (L == 0.0f)
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int i1 = (largest + 1) % 3;
    int i2 = (largest + 2) % 3;
    // Both ratios lie in -1 to 1, so the sum under the root stays between 1 and 3.
    float a = c[i1] / L;
    float b = c[i2] / L;
    double da = a;
    double db = b;
    float s = static_cast<float>(1.0 / std::sqrt(1.0 + da * da + db * db));

    Vector3f result;
    // For (3, 4, 0), L = 4 and b = 0.75, so s = 1 / sqrt(1.5625) = 0.8. The result is (0.6, 0.8,
    // 0) with inverse length 0.8 / 4 = 0.2.
    result[largest] = c[largest] < 0.0f ? -s : s;
    result[i1] = a * s;
    result[i2] = b * s;
    invLength = s / L;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float invLength;
    return NormalizeRobust(v, invLength, 1e-16f);
}
