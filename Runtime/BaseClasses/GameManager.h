#pragma once

// Base classes of the project-wide managers (GlobalGameManager: settings and services loaded at
// start-up) and of the per-scene managers (LevelGameManager). The engine finds them through the
// manager context (ManagerContext.h).

#include "Runtime/BaseClasses/Object.h"

class GameManager : public Object
{
    ZOLVA_DECLARE_CLASS(GameManager, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

    // A destroyed manager is never reachable through the context: every entry pointing at it is
    // cleared.
    void MainThreadCleanup() override;

    // Three operations every manager offers; their users lie outside the object layer, and no
    // manager of this program overrides them.
    virtual bool IsGameManager() const { return true; }
    virtual void GameManagerHookA() {}
    virtual void GameManagerHookB() {}
};

class GlobalGameManager : public GameManager
{
    ZOLVA_DECLARE_CLASS(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    // The class name from the object's type record.
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    ZOLVA_DECLARE_CLASS(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override;
};
