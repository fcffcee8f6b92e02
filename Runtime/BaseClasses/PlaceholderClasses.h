#pragma once

// Classes whose own subsystems (audio, 2D physics, animation, the cloud services) are not built
// yet, registered now with their final names, ids, bases and flags so that every runtime type
// index is already the one the program keeps. Each is a bare class: its fields and behaviour come
// with its subsystem, which moves it into its own area's files. Only such placeholders live here.

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"

class Physics2DSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(Physics2DSettings, GlobalGameManager)
public:
    Physics2DSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class PhysicsMaterial2D : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PhysicsMaterial2D, NamedObject)
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class CloudWebServicesManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(CloudWebServicesManager, GlobalGameManager)
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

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

class Collider2D : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Collider2D, Behaviour)
public:
    Collider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class PolygonCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class EdgeCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(EdgeCollider2D, Collider2D)
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

// Areas that have grown out of this file; code that finds its classes here still does.
#include "Runtime/Animation/Animator.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
