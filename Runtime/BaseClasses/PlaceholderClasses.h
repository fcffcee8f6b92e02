#pragma once

// Classes whose own subsystems (audio, 2D physics, animation, the cloud services) are not built
// yet, registered now with their final names, ids, bases and flags so that every runtime type
// index is already the one the program keeps. Each is a bare class: its fields and behaviour come
// with its subsystem, which moves it into its own area's files. Only such placeholders live here.

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Modules/Physics2D/Collider2D.h"

class ZolvaAnalyticsManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaAnalyticsManager, GlobalGameManager)
public:
    ZolvaAnalyticsManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class ZolvaConnectSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaConnectSettings, GlobalGameManager)
public:
    ZolvaConnectSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class PolygonCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    int GetCompositeCapability() const override { return 2; }
    // Its paths come with its own fields: until then it has no geometry.
    bool CreateShapes(dynamic_array<b2Shape*>&, const Matrix4x4f&) override { m_ShapeCreationState = kNoShape; return false; }
};

class EdgeCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(EdgeCollider2D, Collider2D)
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    int GetCompositeCapability() const override { return 0; }
    // Its points come with its own fields: until then it has no geometry.
    bool CreateShapes(dynamic_array<b2Shape*>&, const Matrix4x4f&) override { m_ShapeCreationState = kNoShape; return false; }
};

// Areas that have grown out of this file; code that finds its classes here still does.
#include "Runtime/Animation/Animator.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
