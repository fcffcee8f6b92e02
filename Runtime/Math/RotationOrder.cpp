#include "Runtime/Math/RotationOrder.h"

#include <cmath>

namespace
{
// Per order: which axis is applied first, second (the arcsine axis) and last.
struct OrderAxes
{
    int first, middle, last;
};
constexpr OrderAxes kOrderAxes[6] = {
    { 0, 1, 2 }, // XYZ
    { 0, 2, 1 }, // XZY
    { 1, 2, 0 }, // YZX
    { 1, 0, 2 }, // YXZ
    { 2, 0, 1 }, // ZXY
    { 2, 1, 0 }, // ZYX
};

inline int ValidOrder(int order)
{
    return (order >= 0 && order < 6) ? order : static_cast<int>(OrderZXY);
}

// Products of q shared by both conversions. The doubled terms are exact multiples by two, so the
// exact and the fast form see the same bits.
struct QuatTerms
{
    float xx, yy, zz, ww;
    float xy, yz, xz; // doubled
    float xw, yw, zw; // doubled
};

inline QuatTerms ComputeTerms(float x, float y, float z, float w)
{
    QuatTerms t;
    t.xx = x * x;
    t.yy = y * y;
    t.zz = z * z;
    t.ww = w * w;
    float w2 = w * 2.0f;
    t.xw = x * w2;
    t.yw = y * w2;
    t.zw = z * w2;
    t.xy = (x * y) * 2.0f;
    t.yz = (y * z) * 2.0f;
    t.xz = (x * z) * 2.0f;
    return t;
}

// The three angle arguments of one order: s = 2t (the sine of the middle angle, before its sign),
// and the atan2 argument pairs of the two outer axes, indexed by axis.
struct OrderArguments
{
    float s;
    float sign;       // sign applied to the arcsine
    float ay[3], ax[3]; // atan2(ay, ax) per outer axis
};

inline OrderArguments ComputeArguments(const QuatTerms& t, int order)
{
    OrderArguments a = {};
    switch (order)
    {
        case OrderXYZ:
            a.s = t.xz - t.yw;
            a.sign = -1.0f;
            a.ay[0] = t.yz + t.xw; a.ax[0] = t.ww - t.xx - t.yy + t.zz;
            a.ay[2] = t.xy + t.zw; a.ax[2] = t.ww + t.xx - t.yy - t.zz;
            break;
        case OrderXZY:
            a.s = t.xy + t.zw;
            a.sign = 1.0f;
            a.ay[0] = t.xw - t.yz; a.ax[0] = t.ww - t.xx + t.yy - t.zz;
            a.ay[1] = t.yw - t.xz; a.ax[1] = t.ww + t.xx - t.yy - t.zz;
            break;
        case OrderYZX:
            a.s = t.xy - t.zw;
            a.sign = -1.0f;
            a.ay[0] = t.yz + t.xw; a.ax[0] = t.ww - t.xx + t.yy - t.zz;
            a.ay[1] = t.xz + t.yw; a.ax[1] = t.ww + t.xx - t.yy - t.zz;
            break;
        case OrderYXZ:
            a.s = t.yz + t.xw;
            a.sign = 1.0f;
            a.ay[1] = t.yw - t.xz; a.ax[1] = t.ww - t.xx - t.yy + t.zz;
            a.ay[2] = t.zw - t.xy; a.ax[2] = t.ww - t.xx + t.yy - t.zz;
            break;
        case OrderZXY:
            a.s = t.yz - t.xw;
            a.sign = -1.0f;
            a.ay[1] = t.xz + t.yw; a.ax[1] = t.ww - t.xx - t.yy + t.zz;
            a.ay[2] = t.xy + t.zw; a.ax[2] = t.ww - t.xx + t.yy - t.zz;
            break;
        case OrderZYX:
        default:
            a.s = t.xz + t.yw;
            a.sign = 1.0f;
            a.ay[0] = t.xw - t.yz; a.ax[0] = t.ww - t.xx - t.yy + t.zz;
            a.ay[2] = t.zw - t.xy; a.ax[2] = t.ww + t.xx - t.yy - t.zz;
            break;
    }
    return a;
}
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder inOrder)
{
    float hx = euler.x * 0.5f;
    float hy = euler.y * 0.5f;
    float hz = euler.z * 0.5f;
    Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));

    switch (ValidOrder(inOrder))
    {
        case OrderXYZ: return (qz * qy) * qx;
        case OrderXZY: return (qy * qz) * qx;
        case OrderYZX: return (qx * qz) * qy;
        case OrderYXZ: return (qz * qx) * qy;
        case OrderZXY: return (qy * qx) * qz;
        case OrderZYX:
        default: return (qx * qy) * qz;
    }
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder inOrder)
{
    int order = ValidOrder(inOrder);
    const OrderAxes& axes = kOrderAxes[order];
    QuatTerms terms = ComputeTerms(q.x, q.y, q.z, q.w);
    OrderArguments args = ComputeArguments(terms, order);

    // t is half of s; the lock test is on t.
    float t = args.s * 0.5f;
    float s = args.s;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);

    Vector3f euler;
    euler[axes.middle] = static_cast<float>(static_cast<double>(args.sign) * std::asin(static_cast<double>(s)));

    if (std::fabs(t) >= 0.499999f)
    {
        // Gimbal lock: the first axis takes no rotation, the last one takes all of it.
        float c = q[axes.last];
        euler[axes.first] = 0.0f;
        euler[axes.last] = std::atan2(2.0f * c * q.w, q.w * q.w - c * c);
    }
    else
    {
        euler[axes.first] = std::atan2(args.ay[axes.first], args.ax[axes.first]);
        euler[axes.last] = std::atan2(args.ay[axes.last], args.ax[axes.last]);
    }
    return euler;
}

float FastAtan(float r)
{
    float a = std::fabs(r);
    bool inverted = a > 1.0f;
    float u = inverted ? 1.0f / a : a;
    float u2 = u * u;
    float u4 = u2 * u2;
    float u6 = u4 * u2;
    float u8 = u6 * u2;
    float u10 = u8 * u2;
    float u12 = u10 * u2;
    float poly = 0.99999946f + u2 * -0.3332646f;
    poly = poly + u4 * 0.19881524f;
    poly = poly + u6 * -0.13487266f;
    poly = poly + u8 * 0.08387136f;
    poly = poly + u10 * -0.037013143f;
    poly = poly + u12 * 0.007862508f;
    float p = u * poly;
    float angle = inverted ? kHalfPI - p : p;
    return CopySignBit(angle, r);
}

float FastAtan2(float y, float x)
{
    float r = y / x;
    float angle = FastAtan(std::fabs(r));
    if (FloatAsUInt32(x) & 0x80000000u)
        angle = kPI - angle;
    return CopySignBit(angle, y);
}

float FastAsin(float s)
{
    float d = 1.0f - s * s;
    float inv = 1.0f / std::sqrt(d);
    return FastAtan(s * inv);
}

Vector4f QuaternionToEulerFast(const Vector4f& q, RotationOrder order)
{
    if (static_cast<int>(order) < 0 || static_cast<int>(order) > 5)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    const OrderAxes& axes = kOrderAxes[order];
    QuatTerms terms = ComputeTerms(q.x, q.y, q.z, q.w);
    OrderArguments args = ComputeArguments(terms, order);

    Vector4f euler(0.0f, 0.0f, 0.0f, 0.0f);
    float s = args.s;
    if (s * s < 0.99999595f)
    {
        euler[axes.middle] = args.sign * FastAsin(s);
        euler[axes.first] = FastAtan2(args.ay[axes.first], args.ax[axes.first]);
        euler[axes.last] = FastAtan2(args.ay[axes.last], args.ax[axes.last]);
    }
    else
    {
        // Gimbal lock: the last axis takes no rotation, the first one takes all of it.
        s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        euler[axes.middle] = args.sign * FastAsin(s);
        float a = q[axes.first];
        euler[axes.first] = FastAtan2(2.0f * a * q.w, q.w * q.w - a * a);
        euler[axes.last] = 0.0f;
    }
    return euler;
}
