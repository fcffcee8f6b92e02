#pragma once

// Classes whose own subsystems (the analytics manager) are not built
// yet, registered now with their final names, ids, bases and flags so that every runtime type
// index is already the one the program keeps. Each is a bare class: its fields and behaviour come
// with its subsystem, which moves it into its own area's files. Only such placeholders live here.

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"

class ZolvaAnalyticsManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaAnalyticsManager, GlobalGameManager)
public:
    ZolvaAnalyticsManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

// Areas that have grown out of this file; code that finds its classes here still does.
#include "Runtime/Animation/Animator.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
