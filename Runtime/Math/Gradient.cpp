/*
 * Sets up, repairs and compares gradients whose colour and alpha keys share the m_Keys array but
 * have separate counts and times. Times run from 0 to 65535, and both validators guarantee at
 * least two keys.
 */
#include "Runtime/Math/Gradient.h"

Gradient::Gradient()
    : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(0)
{
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > 1)
        return;
    m_NumColorKeys = 2;
    // Key 0 is repeated at the far end, giving a constant colour. Alpha is left alone because slot
    // 1 may hold a separate alpha key.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > 1)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

bool Gradient::operator==(const Gradient& other) const
{
    if (m_NumColorKeys != other.m_NumColorKeys || m_NumAlphaKeys != other.m_NumAlphaKeys || m_Mode != other.m_Mode)
        return false;
    // Slots beyond the key counts are compared too, so leftover values there make gradients
    // unequal.
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        if (m_Keys[i] != other.m_Keys[i] || m_ColorTimes[i] != other.m_ColorTimes[i] || m_AlphaTimes[i] != other.m_AlphaTimes[i])
            return false;
    }
    return true;
}
