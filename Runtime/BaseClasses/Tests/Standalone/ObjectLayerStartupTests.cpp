// The object layer as the program starts it, in a process of its own: absolute instance ids and
// the exact runtime type indices and message ids hold only when exactly the program's classes and
// messages exist and no object was made before.

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <unistd.h>

namespace
{
    // The position in this list is the runtime type index. The order is the class tree walked
    // depth first, with siblings sorted by name, so a class is directly followed by its whole
    // subtree: Behaviour stands at 3, has 19 classes counting itself and fills 3 to 21, and
    // CanvasRenderer, the next child of Component, comes at 22. A class added to the program
    // shifts the indices behind it, so its name has to go in at the matching place.
    const char* const kClassesByIndex[] = {
        "Object",
        "EditorExtension",
        "Component",
        "Behaviour",
        "Animation",
        "Animator",
        "AudioBehaviour",
        "AudioListener",
        "AudioSource",
        "Camera",
        "Canvas",
        "CanvasGroup",
        "Collider2D",
        "EdgeCollider2D",
        "PolygonCollider2D",
        "FlareLayer",
        "GUIElement",
        "GUIText",
        "GUILayer",
        "Light",
        "MonoBehaviour",
        "ReflectionProbe",
        "CanvasRenderer",
        "MeshFilter",
        "Renderer",
        "MeshRenderer",
        "SkinnedMeshRenderer",
        "Transform",
        "RectTransform",
        "GameObject",
        "NamedObject",
        "AssetBundle",
        "AssetBundleManifest",
        "Avatar",
        "Font",
        "LightProbes",
        "Material",
        "Mesh",
        "Motion",
        "AnimationClip",
        "PhysicsMaterial2D",
        "PreloadData",
        "RuntimeAnimatorController",
        "AnimatorOverrideController",
        "AnimatorStateController",
        "SampleClip",
        "AudioClip",
        "Shader",
        "Sprite",
        "SpriteAtlas",
        "TextAsset",
        "CGProgram",
        "MonoScript",
        "Texture",
        "LowerResBlitTexture",
        "RenderTexture",
        "Texture2D",
        "Cubemap",
        "Texture2DArray",
        "Texture3D",
        "GameManager",
        "GlobalGameManager",
        "AudioManager",
        "BuildSettings",
        "CloudWebServicesManager",
        "DelayedCallManager",
        "GraphicsSettings",
        "InputManager",
        "MonoManager",
        "Physics2DSettings",
        "PlayerSettings",
        "QualitySettings",
        "ResourceManager",
        "RuntimeInitializeOnLoadManager",
        "ScriptMapper",
        "TagManager",
        "TimeManager",
        "ZolvaAnalyticsManager",
        "ZolvaConnectSettings",
        "LevelGameManager",
        "LightmapSettings",
        "RenderSettings",
    };

    // The position is the message id. Two sorted runs follow one another: ids 0 to 10 end with
    // OnWillRenderObject, then the alphabet starts over with ForceRecreateCollider at 11. Sorting
    // goes by character code, which puts the two names with a small k behind those with a capital
    // O.
    const char* const kMessagesByID[] = {
        "OnAnimatorIK",
        "OnAnimatorMove",
        "OnCollisionEnter",
        "OnCollisionEnter2D",
        "OnCollisionExit",
        "OnCollisionExit2D",
        "OnCollisionStay",
        "OnCollisionStay2D",
        "OnDidVelocityChange",
        "OnTriggerStay",
        "OnWillRenderObject",
        "ForceRecreateCollider",
        "OnAnimatorMoveBuiltin",
        "OnApplicationFocus",
        "OnApplicationPause",
        "OnApplicationQuit",
        "OnBecameInvisible",
        "OnBecameVisible",
        "OnBeforeTransformParentChanged",
        "OnCanvasGroupChanged",
        "OnCanvasHierarchyChanged",
        "OnCompositeColliderAdded",
        "OnCompositeColliderRemoved",
        "OnControllerColliderHit",
        "OnCullSceneChanged",
        "OnDidAddComponent",
        "OnDidDeleteMotion",
        "OnDidModifyAnimatorController",
        "OnDidModifyAvatar",
        "OnDidModifyMesh",
        "OnDidModifyMeshBounds",
        "OnDidModifyMeshDelete",
        "OnDidModifyMotion",
        "OnDidModifyOverrideClip",
        "OnDidRemoveComponent",
        "OnGridDimensionsChanged",
        "OnJointBreak",
        "OnJointBreak2D",
        "OnLayersChanged",
        "OnLevelWasLoaded",
        "OnMeshFilterChanged",
        "OnParticleCollision",
        "OnParticleSystemStopped",
        "OnParticleTrigger",
        "OnRectTransformDimensionsChange",
        "OnRectTransformRemoved",
        "OnSetPolygon2D",
        "OnSpriteTilingPropertyChange",
        "OnTerrainChanged",
        "OnTilemapChanged",
        "OnTransformChildrenChanged",
        "OnTransformParentChanged",
        "OnTriggerEnter",
        "OnTriggerEnter2D",
        "OnTriggerExit",
        "OnTriggerExit2D",
        "OnTriggerStay2D",
        "kOnTilemapTileChanged",
        "kOnTilemapTilePreChange",
    };

    // Brings the layer up once per process. The environment below makes the first call, so the
    // calls at the head of the tests return at once.
    void StartObjectLayer()
    {
        static bool s_Started = false;
        if (s_Started)
            return;
        s_Started = true;
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }

    // What the program sees before and right after it starts the layer, taken before any test
    // runs (so in any test order): the registry as static initialisation left it, then the ids
    // of the first run-time objects.
    struct StartUpRecord
    {
        bool registryInitialized = false;
        uint32_t registeredCount = 0;
        std::string onlyClass, onlyClassModule;
        bool onlyClassAbstract = false;
        size_t idMapBuckets = 0;
        MemLabelId idMapLabel;
        // Count after a second InitializeObjectRegistry call; equal to registeredCount if that
        // call did nothing.
        uint32_t registeredAfterSecondInitialize = 0;
        size_t messageCount = 0;
        int firstMessageID = 0;
        // Ids of two objects that were alive together, then of a third made after both were
        // destroyed.
        InstanceID firstIDs[3] = {};
    };
    // Filled by the environment's SetUp and only read by the tests.
    StartUpRecord gStartUp;

    // googletest runs SetUp of a global environment before the first test, whichever tests are
    // selected. The order inside matters: the first half samples state that StartObjectLayer
    // changes, the second half the ids of the first objects. An object created in between would
    // shift those ids.
    class ObjectLayerStartUpSequence : public testing::Environment
    {
    public:
        void SetUp() override
        {
            gStartUp.registryInitialized = IsObjectRegistryInitialized();
            gStartUp.registeredCount = GetClassRegistry().GetRegisteredCount();
            // Object has class id 0. If its record were missing, the names would stay empty and
            // the first test would fail on them, instead of a null pointer being followed here.
            if (const RTTI* object = GetClassRegistry().FindRTTIByClassID(0))
            {
                gStartUp.onlyClass = object->className;
                gStartUp.onlyClassModule = object->module;
                gStartUp.onlyClassAbstract = object->isAbstract;
            }
            gStartUp.idMapBuckets = ObjectIDMap::Get().bucket_count();
            gStartUp.idMapLabel = ObjectIDMap::Get().get_memory_label();
            InitializeObjectRegistry();
            gStartUp.registeredAfterSecondInitialize = GetClassRegistry().GetRegisteredCount();
            // Sampled before the layer starts, because the start assigns the message ids:
            // kOnAnimatorIK still has -1 here and has 0 afterwards.
            gStartUp.messageCount = GetMessageIdentifiers().size();
            gStartUp.firstMessageID = kOnAnimatorIK.messageID;

            StartObjectLayer();
            GameObject* first = CreateObjectFromCode<GameObject>();
            GameObject* second = CreateObjectFromCode<GameObject>();
            gStartUp.firstIDs[0] = first->GetInstanceID();
            gStartUp.firstIDs[1] = second->GetInstanceID();
            // Both objects go before the third is made, which shows whether a freed id is handed
            // out again.
            DestroySingleObject(first);
            DestroySingleObject(second);
            GameObject* third = CreateObjectFromCode<GameObject>();
            gStartUp.firstIDs[2] = third->GetInstanceID();
            DestroySingleObject(third);
        }
    };
    // The initialiser runs during static initialisation, so the environment is in place before the
    // tests start. googletest takes ownership of the object and deletes it itself.
    testing::Environment* const gStartUpSequence = testing::AddGlobalTestEnvironment(new ObjectLayerStartUpSequence);

    // Nothing but Object is registered before the registration list.
    TEST(ObjectLayerStartup, TheRegistryExistsAfterStaticInitialisationWithObjectAlone)
    {
        // An assertion that ends the test, since the values below mean little without a registry.
        ASSERT_TRUE(gStartUp.registryInitialized);
        EXPECT_EQ(1u, gStartUp.registeredCount);
        EXPECT_EQ("Object", gStartUp.onlyClass);
        EXPECT_EQ("Core", gStartUp.onlyClassModule);
        EXPECT_TRUE(gStartUp.onlyClassAbstract);
        // 262144 is 2 to the power of 18; the map has this many buckets before the first object
        // exists.
        EXPECT_EQ(262144u, gStartUp.idMapBuckets);
        EXPECT_EQ(kMemBaseObject, gStartUp.idMapLabel);
        EXPECT_EQ(1u, gStartUp.registeredAfterSecondInitialize) << "creating it again changes nothing";
        // The message list was filled by the static initialisation; no id is assigned yet.
        EXPECT_EQ(59u, gStartUp.messageCount);
        EXPECT_EQ(-1, gStartUp.firstMessageID);
    }

    // Run-time ids go down in steps of two, so the counter stood at -10 once the layer was up. The
    // third object gets -16 although -12 and -14 are free again: ids of destroyed objects are not
    // reused. One more run-time id taken during start-up would move all three numbers.
    TEST(ObjectLayerStartup, TheFirstRunTimeObjectsGetMinusTwelveThenMinusFourteen)
    {
        EXPECT_EQ(-12, gStartUp.firstIDs[0]);
        EXPECT_EQ(-14, gStartUp.firstIDs[1]);
        EXPECT_EQ(-16, gStartUp.firstIDs[2]);
    }

    // The 94 indices split into 0 to 81 for the class tree and 82 to 93 for twelve value types.
    // The names in the first part are compared one by one with kClassesByIndex.
    TEST(ObjectLayerStartup, RuntimeTypeIndicesOfTheProgramsClasses)
    {
        StartObjectLayer();
        ClassRegistry& registry = GetClassRegistry();
        ASSERT_EQ(94u, registry.GetRuntimeTypeCount());
        for (uint32_t i = 0; i < 82; ++i)
        {
            const RTTI* type = registry.GetRuntimeType(i);
            ASSERT_NE(nullptr, type);
            EXPECT_STREQ(kClassesByIndex[i], type->className) << "index " << i;
        }
        struct Count
        {
            const char* name;
            uint32_t count;
        };
        // descendantCount includes the class itself: Transform has 2, itself and RectTransform.
        // Object's 82 covers the class tree without the value types. The counts agree with the
        // list: Component at index 2 with 27 classes ends at 28, and GameObject follows at 29.
        for (Count expected : {Count{"Object", 82}, Count{"Component", 27}, Count{"Behaviour", 19}, Count{"NamedObject", 30},
                               Count{"GameManager", 22}, Count{"Texture", 7}, Count{"Transform", 2}})
            EXPECT_EQ(expected.count, registry.FindRTTIByName(expected.name)->descendantCount) << expected.name;

        // The value types follow the class tree.
        std::set<std::string> valueTypes;
        // The order of the value types among themselves is left open; their class ids must lie in
        // 100000 to 100011.
        for (uint32_t i = 82; i < 94; ++i)
        {
            const RTTI* type = registry.GetRuntimeType(i);
            EXPECT_GE(type->classID, 100000);
            EXPECT_LE(type->classID, 100011);
            valueTypes.insert(type->className);
        }
        // The set drops repeated names, so a size of 12 means twelve different types.
        EXPECT_EQ(12u, valueTypes.size());
    }

    TEST(ObjectLayerStartup, TheBehaviourSubtreeHoldsExactlyItsClassesInNameOrder)
    {
        StartObjectLayer();
        const RTTI* behaviour = TypeOf<Behaviour>();
        dynamic_array<const RTTI*> subtree(kMemTempAlloc);
        // The result starts with Behaviour itself and goes through all levels below it:
        // EdgeCollider2D, which sits under Collider2D, is listed too.
        GetClassRegistry().GetDerivedTypes(*behaviour, subtree, false);
        const char* const expected[] = {"Behaviour", "Animation", "Animator", "AudioBehaviour", "AudioListener", "AudioSource",
                                        "Camera", "Canvas", "CanvasGroup", "Collider2D", "EdgeCollider2D", "PolygonCollider2D",
                                        "FlareLayer", "GUIElement", "GUIText", "GUILayer", "Light", "MonoBehaviour", "ReflectionProbe"};
        ASSERT_EQ(19u, subtree.size());
        for (size_t i = 0; i < subtree.size(); ++i)
        {
            EXPECT_STREQ(expected[i], subtree[i]->className);
            // A subtree is one unbroken range of indices. With Behaviour at 3, the last entry,
            // ReflectionProbe at i = 18, must have index 21.
            EXPECT_EQ(behaviour->runtimeTypeIndex + i, subtree[i]->runtimeTypeIndex);
        }
    }

    TEST(ObjectLayerStartup, MessageIdsOfTheProgramsMessages)
    {
        StartObjectLayer();
        const MessageIdentifierList& messages = GetMessageIdentifiers();
        ASSERT_EQ(59u, messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_STREQ(kMessagesByID[i], messages[i]->messageName) << i;
            // The list itself is in id order after the start, so a message can be found by using
            // its id as the position.
            EXPECT_EQ((int)i, messages[i]->messageID);
        }
        EXPECT_EQ(0, kOnAnimatorIK.messageID);
        EXPECT_EQ(10, kOnWillRenderObject.messageID);
        EXPECT_EQ(11, kForceRecreateCollider.messageID);
        EXPECT_EQ(58, kOnTilemapTilePreChangeMessage.messageID);
        // Eleven tracked messages match the first sorted run, ids 0 to 10; the two ids checked
        // above, 10 and 11, lie on either side of that border.
        EXPECT_EQ(11, GetTrackedMessageCount());
        EXPECT_STREQ("TerrainChangedFlags", kOnTerrainChanged.scriptParameterName);
        // Messages about classes this program does not register carry their placeholder record.
        EXPECT_EQ(kOnTriggerEnter.parameterType, kOnTriggerStay.parameterType);
        EXPECT_EQ(kOnTriggerEnter.parameterType, kOnTriggerExit.parameterType);
        EXPECT_STREQ("[UNREGISTERED]", kOnTriggerEnter.parameterType->className);
        // Messages about different classes do not share one record.
        EXPECT_NE(kOnJointBreak2D.parameterType, kOnControllerColliderHit.parameterType);
        EXPECT_EQ(TypeOf<Zolva::Component>(), kOnDidAddComponent.parameterType);
        // Collision2D is not among the 82 classes of the tree, yet its record has its own name and
        // not the placeholder's.
        EXPECT_STREQ("Collision2D", kOnCollisionEnter2D.parameterType->className);
    }

    TEST(ObjectLayerStartup, ManagerContextTypesNameTheRegisteredManagers)
    {
        StartObjectLayer();
        const ManagerContext& context = GetManagerContext();
        // Slots whose manager class this program does not register. Their type stays null, while
        // the other slots must name the class that GetManagerClassName gives for the same index.
        // Registering one of these classes means taking its slot out of this set.
        const std::set<int> unregistered = {9, 13, 15, 20, 21, 22, 23, 26};
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        {
            // The start fills in the types but creates no managers. This also relies on the tests
            // here leaving no manager behind in the context.
            EXPECT_EQ(nullptr, GetManagerFromContext(i)) << i;
            if (unregistered.count(i))
            {
                EXPECT_EQ(nullptr, context.m_ManagerTypes[i]) << i;
            }
            else
            {
                // Ends the test on a null type, which the next line would dereference.
                ASSERT_NE(nullptr, context.m_ManagerTypes[i]) << i;
                EXPECT_STREQ(ManagerContext::GetManagerClassName(i), context.m_ManagerTypes[i]->className);
            }
        }
        EXPECT_EQ(TypeOf<TagManager>(), context.m_ManagerTypes[ManagerContext::kTagManager]);
        // The world counts as playing even though the loop has just found all manager slots empty.
        EXPECT_TRUE(IsWorldPlaying());
    }

    // The shut-down ends the layer for the process: it runs in a child of this one, so that the
    // other tests find the layer up whatever their order.
    TEST(ObjectLayerStartup, ShutdownClearsTheContextAndTheHandler)
    {
        // The layer must be up before the child process is made, so that the child has something
        // to shut down.
        StartObjectLayer();
        // The child reports through its exit code: 0 if the handler had classes before the cleanup
        // and both the handler and the slot are empty after it. The TagManager is destroyed after
        // the slot is read, so a null there comes from the cleanup and not from the object's
        // destruction. _exit ends the child without running exit handlers or static destructors.
        EXPECT_EXIT(
            {
                TagManager* tags = CreateObjectFromCode<TagManager>();
                SetManagerInContext(ManagerContext::kTagManager, tags);
                const bool handlerFilled = GetMessageHandler().GetClassCount() > 0;
                ObjectLayerCleanup();
                const bool cleared = GetManagerFromContext(ManagerContext::kTagManager) == nullptr && GetMessageHandler().GetClassCount() == 0;
                DestroySingleObject(tags);
                _exit(handlerFilled && cleared ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        // The cleanup happened in the child's own memory, so the handler here still has its
        // classes.
        EXPECT_NE(0, GetMessageHandler().GetClassCount()) << "this process keeps its layer";
    }
}
