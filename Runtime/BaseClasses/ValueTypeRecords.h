#pragma once

// Type records of the plain value types that messages carry (and "void"). Registered by the
// class registration list with ClassRegistry::RegisterNonObjectType; they are roots of their own
// and get the runtime type indices after the class tree.

#include "Runtime/BaseClasses/RTTI.h"

namespace ValueTypeRecord
{
    extern RTTI Int;                        // "int", 100000
    extern RTTI Bool;                       // "bool", 100001
    extern RTTI Float;                      // "float", 100002
    extern RTTI MonoObject;                 // "MonoObject", 100003
    extern RTTI Collision;                  // "Collision", 100004
    extern RTTI Vector3f;                   // "Vector3f", 100005
    extern RTTI RootMotionData;             // "RootMotionData", 100006
    extern RTTI Collision2D;                // "Collision2D", 100007
    extern RTTI AudioMixerLiveUpdateFloat;  // "AudioMixerLiveUpdateFloat", 100008
    extern RTTI AudioMixerLiveUpdateBool;   // "AudioMixerLiveUpdateBool", 100009
    extern RTTI Polygon2D;                  // "Polygon2D", 100010
    extern RTTI Void;                       // "void", 100011
}

// Registers the twelve value types with the program's registry.
void RegisterValueTypes();
