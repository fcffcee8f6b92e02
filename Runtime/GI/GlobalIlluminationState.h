#pragma once

// The global-illumination module's state object. It is created by its static-init node at
// start-up (never by its users, who only test whether it exists and read it) and destroyed at
// shutdown.

#include <cstdint>

template<typename T> class RuntimeStatic;

struct GlobalIlluminationState
{
    GlobalIlluminationState() : m_Word0(0), m_Word1(3), m_TimeInterval(2.0f) {}

    uint32_t m_Word0;
    uint32_t m_Word1;
    float m_TimeInterval; // seconds
};

// The state object, or null while it does not exist.
GlobalIlluminationState* GetGlobalIlluminationStateIfExists();

// The lazily created record that holds it (label 82, alignment 16, node order 0).
RuntimeStatic<GlobalIlluminationState>& GetGlobalIlluminationStateHolder();
