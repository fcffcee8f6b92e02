#pragma once

// The sign patterns the four-wide quaternion code multiplies with. Each translation unit that
// includes this header keeps its own copy (internal linkage), initialised before any code of
// that unit runs.
alignas(16) static const float SignVectors[12][4] = {
    { 1.0f, 1.0f, 1.0f, 1.0f },
    { -1.0f, 1.0f, -1.0f, 1.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f },
    { 1.0f, 1.0f, -1.0f, -1.0f },
    { 1.0f, -1.0f, 1.0f, 1.0f },
    { -1.0f, 1.0f, 1.0f, 1.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f },
    { -1.0f, 1.0f, 1.0f, -1.0f },
    { 1.0f, -1.0f, 1.0f, 1.0f },
    { 1.0f, 1.0f, -1.0f, 1.0f },
    { 1.0f, -1.0f, 1.0f, 1.0f },
    { 1.0f, 1.0f, 1.0f, -1.0f },
};
