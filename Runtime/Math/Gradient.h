#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

// Up to eight colour keys and eight alpha keys sharing one array of colours: key i's r, g, b
// belong to colour key i and its a to alpha key i. Times are 0..65535 for 0..1. Gradients are
// created, serialized and validated; they are never sampled here.
class Gradient
{
public:
    enum { kGradientMaxNumKeys = 8 };

    ColorRGBAf m_Keys[kGradientMaxNumKeys];     // key0 … key7
    uint16_t m_ColorTimes[kGradientMaxNumKeys]; // ctime0 … ctime7
    uint16_t m_AlphaTimes[kGradientMaxNumKeys]; // atime0 … atime7
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;

    // Two white colour and alpha keys at times 0 and 65535; mode 0.
    Gradient();

    ColorRGBAf& GetKey(int index) { return m_Keys[index]; }
    const ColorRGBAf& GetKey(int index) const { return m_Keys[index]; }
    uint16_t& GetColorTime(int index) { return m_ColorTimes[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t& GetAlphaTime(int index) { return m_AlphaTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    void SetNumColorKeys(int count) { m_NumColorKeys = static_cast<uint8_t>(count); }
    void SetNumAlphaKeys(int count) { m_NumAlphaKeys = static_cast<uint8_t>(count); }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }

    // Repairs after loading: fewer than two keys become two keys of the first key's colour
    // (or alpha) at times 0 and 65535.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    bool operator==(const Gradient& other) const;
    bool operator!=(const Gradient& other) const { return !(*this == other); }

    ZOLVA_DECLARE_VALUE_TRANSFERS()
};
