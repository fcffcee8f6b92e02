#pragma once

// An axis-aligned rectangle of floats: origin (x, y) at the bottom left, then width and height.

struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }

    bool operator==(const Rectf& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rectf& o) const { return !(*this == o); }

    // Cut to (0, 0, w, h): the origin is raised to 0, the size cut at the far edges, never negative.
    void Clamp(float w, float h)
    {
        float xMax = x + width, yMax = y + height;
        x = x < 0.0f ? 0.0f : x;
        y = y < 0.0f ? 0.0f : y;
        xMax = xMax > w ? w : xMax;
        yMax = yMax > h ? h : yMax;
        width = xMax - x > 0.0f ? xMax - x : 0.0f;
        height = yMax - y > 0.0f ? yMax - y : 0.0f;
    }
};
static_assert(sizeof(Rectf) == 16, "Rectf is four raw floats");
