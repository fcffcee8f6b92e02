#pragma once

// Every message kind the program declares. The ids follow from the names and options alone
// (tracked messages first, then byte order of the names), so they are the same in every build
// that declares exactly this list.

#include "Runtime/BaseClasses/MessageIdentifier.h"

struct RTTI;

// Records of classes that carry message data but that this program does not register: they keep
// their placeholder values. A module that registers one of these classes uses the record here as
// its storage.
namespace UnregisteredTypeRecord
{
    extern RTTI Collider;    // OnTriggerEnter, OnTriggerExit, OnTriggerStay
    extern RTTI CompositeCollider2D;    // OnCompositeColliderAdded, OnCompositeColliderRemoved
    extern RTTI TileChangeData;    // the two tile-change messages
    extern RTTI ControllerColliderHit;    // OnControllerColliderHit
    extern RTTI Joint2D;    // OnJointBreak2D
    extern RTTI SpriteRenderer;    // OnSpriteTilingPropertyChange
    extern RTTI Tilemap;    // OnTilemapChanged
}

extern MessageIdentifier kOnAnimatorIK;
extern MessageIdentifier kOnAnimatorMove;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionEnter2D;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionExit2D;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnCollisionStay2D;
extern MessageIdentifier kOnDidVelocityChange;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kOnAnimatorMoveBuiltin;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnCanvasGroupChanged;
extern MessageIdentifier kOnCanvasHierarchyChanged;
extern MessageIdentifier kOnCompositeColliderAdded;
extern MessageIdentifier kOnCompositeColliderRemoved;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kOnCullSceneChanged;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnDidDeleteMotion;
extern MessageIdentifier kOnDidModifyAnimatorController;
extern MessageIdentifier kOnDidModifyAvatar;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidModifyOverrideClip;
extern MessageIdentifier kOnDidRemoveComponent;
extern MessageIdentifier kOnGridDimensionsChanged;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnJointBreak2D;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnMeshFilterChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnParticleSystemStopped;
extern MessageIdentifier kOnParticleTrigger;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kOnSetPolygon2D;
extern MessageIdentifier kOnSpriteTilingPropertyChange;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kOnTilemapChanged;
extern MessageIdentifier kOnTransformChildrenChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerEnter2D;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerExit2D;
extern MessageIdentifier kOnTriggerStay2D;
extern MessageIdentifier kOnTilemapTileChangedMessage;
extern MessageIdentifier kOnTilemapTilePreChangeMessage;
