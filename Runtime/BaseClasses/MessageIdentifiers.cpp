/*
 * Defines the program's message kinds as static objects, each of which queues itself for the
 * process-wide list when constructed. The number in each definition is a sum of
 * MessageIdentifier::Options: 13 is tracked, scripts and skip-disabled (8 + 1 + 4), 9 is tracked
 * and scripts, 12 is tracked and skip-disabled, 1 is scripts alone, 0 is none. The definitions
 * stand in id order, so with exactly these 59 on the list the ids run from 0 to 58. The type
 * pointer tells which data a message carries and is compared by address when two definitions share
 * a name.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"

namespace UnregisteredTypeRecord
{
    // The identifiers below use just the addresses of these records, so the placeholder contents
    // play no part in registration or in the conflict check.
    RTTI Collider = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI CompositeCollider2D = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI TileChangeData = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI ControllerColliderHit = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Joint2D = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI SpriteRenderer = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Tilemap = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
}

// The eleven tracked messages start here, ids 0 to 10. One more tracked message would raise the id
// of every untracked one by one.
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", 13, &ValueTypeRecord::Int);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", 13, nullptr);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", 9, &ValueTypeRecord::Collision);
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", 9, &ValueTypeRecord::Collision2D);
MessageIdentifier kOnCollisionExit("OnCollisionExit", 9, &ValueTypeRecord::Collision);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", 9, &ValueTypeRecord::Collision2D);
MessageIdentifier kOnCollisionStay("OnCollisionStay", 9, &ValueTypeRecord::Collision);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", 9, &ValueTypeRecord::Collision2D);
// 12 lacks the kSendToScripts bit, unlike the other tracked messages, which use 9 or 13.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", 12, &ValueTypeRecord::Vector3f);
// Tracked, while OnTriggerStay2D further down has options 1 and so gets an id outside the tracked
// range.
MessageIdentifier kOnTriggerStay("OnTriggerStay", 9, &UnregisteredTypeRecord::Collider);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", 13, nullptr);
// First untracked message, id 11: F sorts before O in byte order.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0, nullptr);
// A different name from OnAnimatorMove, so the two are separate messages and their differing
// parameter types do not conflict.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, &ValueTypeRecord::RootMotionData);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", 1, &ValueTypeRecord::Bool);
MessageIdentifier kOnApplicationPause("OnApplicationPause", 1, &ValueTypeRecord::Bool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", 1, nullptr);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", 1, nullptr);
MessageIdentifier kOnBecameVisible("OnBecameVisible", 1, nullptr);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", 1, nullptr);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", 1, nullptr);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", 1, nullptr);
MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded", 0, &UnregisteredTypeRecord::CompositeCollider2D);
MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved", 0, &UnregisteredTypeRecord::CompositeCollider2D);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", 1, &UnregisteredTypeRecord::ControllerColliderHit);
MessageIdentifier kOnCullSceneChanged("OnCullSceneChanged", 0, nullptr);
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", 0, TypeOf<Zolva::Component>());
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion", 0, nullptr);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", 0, nullptr);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", 0, nullptr);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", 0, nullptr);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", 0, nullptr);
// Carries a Mesh, whereas OnDidModifyMesh and OnDidModifyMeshBounds carry no data.
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", 0, TypeOf<Mesh>());
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", 0, nullptr);
MessageIdentifier kOnDidModifyOverrideClip("OnDidModifyOverrideClip", 0, nullptr);
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", 0, TypeOf<Zolva::Component>());
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", 0, nullptr);
MessageIdentifier kOnJointBreak("OnJointBreak", 1, &ValueTypeRecord::Float);
MessageIdentifier kOnJointBreak2D("OnJointBreak2D", 1, &UnregisteredTypeRecord::Joint2D);
MessageIdentifier kOnLayersChanged("OnLayersChanged", 0, nullptr);
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", 1, &ValueTypeRecord::Int);
MessageIdentifier kOnMeshFilterChanged("OnMeshFilterChanged", 0, nullptr);
MessageIdentifier kOnParticleCollision("OnParticleCollision", 1, TypeOf<GameObject>());
MessageIdentifier kOnParticleSystemStopped("OnParticleSystemStopped", 1, nullptr);
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", 1, nullptr);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 1, nullptr);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", 1, nullptr);
MessageIdentifier kOnSetPolygon2D("OnSetPolygon2D", 0, &ValueTypeRecord::Polygon2D);
MessageIdentifier kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", 0, &UnregisteredTypeRecord::SpriteRenderer);
// The one definition here with a script parameter name; a second definition of this message would
// have to repeat both it and the Int record.
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", 1, &ValueTypeRecord::Int, "TerrainChangedFlags");
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", 0, &UnregisteredTypeRecord::Tilemap);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", 1, nullptr);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", 1, nullptr);
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", 1, &UnregisteredTypeRecord::Collider);
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", 1, TypeOf<Collider2D>());
MessageIdentifier kOnTriggerExit("OnTriggerExit", 1, &UnregisteredTypeRecord::Collider);
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", 1, TypeOf<Collider2D>());
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", 1, TypeOf<Collider2D>());
// The string starts with a lower-case k (byte 107), which sorts after O (79), so this message and
// the next take the last ids, 57 and 58. Without the k they would sort right after
// OnTilemapChanged and push the ids of the messages behind it up by two.
MessageIdentifier kOnTilemapTileChangedMessage("kOnTilemapTileChanged", 0, &UnregisteredTypeRecord::TileChangeData);
MessageIdentifier kOnTilemapTilePreChangeMessage("kOnTilemapTilePreChange", 0, &UnregisteredTypeRecord::TileChangeData);
