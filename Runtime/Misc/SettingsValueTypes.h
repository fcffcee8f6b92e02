#pragma once

// Small value records the settings managers serialize by their own type names: a GUID as four
// unsigned ints, a 2D vector, an RGBA colour and a rectangle of floats.

#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

struct SettingsGUID
{
    DECLARE_SERIALIZE_NO_PPTR(GUID)
    uint32_t data[4] = {0, 0, 0, 0};
};

struct SettingsVector2
{
    DECLARE_SERIALIZE_NO_PPTR(Vector2f)
    float x = 0.0f, y = 0.0f;
};

struct SettingsColor
{
    DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct SettingsRect
{
    DECLARE_SERIALIZE_NO_PPTR(Rectf)
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

template<class TransferFunction>
void SettingsGUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
}

template<class TransferFunction>
void SettingsVector2::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

template<class TransferFunction>
void SettingsColor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(r, "r");
    transfer.Transfer(g, "g");
    transfer.Transfer(b, "b");
    transfer.Transfer(a, "a");
}

template<class TransferFunction>
void SettingsRect::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}
