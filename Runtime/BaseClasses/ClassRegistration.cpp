/*
 * Feeds the class registry its list of types. RegisterAllClasses first runs RegisterValueTypes,
 * which fills the static RTTI records of ValueTypeRecord, then calls one registration function per
 * class with a module name, and last runs RegisterTestClasses. Test classes come by another path:
 * static TestClassRegistration objects link themselves into a list when they are constructed, and
 * that list is walked when registration runs. Runtime type indices are not assigned here;
 * ClassRegistry::AssignRuntimeTypeIndices does that in a pass of its own.
 */
#include "Runtime/BaseClasses/ClassRegistration.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"

namespace ValueTypeRecord
{
    // These records hold placeholder values until RegisterValueTypes runs. The registry stores
    // their addresses rather than copies, so they need static lifetime, and a pointer to one stays
    // the same before and after it is filled.
    RTTI Int = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Bool = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Float = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI MonoObject = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Collision = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Vector3f = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI RootMotionData = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Collision2D = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI AudioMixerLiveUpdateFloat = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI AudioMixerLiveUpdateBool = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Polygon2D = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    RTTI Void = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
}

// The ids run from 100000 to 100011, one per record. An id must be unique in the whole registry,
// shared with the real classes: on a clash the registry logs an error and the later registration
// takes over the id.
void RegisterValueTypes()
{
    ClassRegistry& registry = GetClassRegistry();
    // The string, not the C++ identifier, is what name lookup sees: this record is found as "int",
    // not "Int". After the call it has classID 100000, size 0 and module "undefined".
    registry.RegisterNonObjectType(100000, &ValueTypeRecord::Int, "int", "");
    registry.RegisterNonObjectType(100001, &ValueTypeRecord::Bool, "bool", "");
    registry.RegisterNonObjectType(100002, &ValueTypeRecord::Float, "float", "");
    registry.RegisterNonObjectType(100003, &ValueTypeRecord::MonoObject, "MonoObject", "");
    registry.RegisterNonObjectType(100004, &ValueTypeRecord::Collision, "Collision", "");
    registry.RegisterNonObjectType(100005, &ValueTypeRecord::Vector3f, "Vector3f", "");
    registry.RegisterNonObjectType(100006, &ValueTypeRecord::RootMotionData, "RootMotionData", "");
    registry.RegisterNonObjectType(100007, &ValueTypeRecord::Collision2D, "Collision2D", "");
    registry.RegisterNonObjectType(100008, &ValueTypeRecord::AudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", "");
    registry.RegisterNonObjectType(100009, &ValueTypeRecord::AudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", "");
    registry.RegisterNonObjectType(100010, &ValueTypeRecord::Polygon2D, "Polygon2D", "");
    // A new value type needs a record above, its declaration in ValueTypeRecords.h and a line here
    // with the next free id.
    registry.RegisterNonObjectType(100011, &ValueTypeRecord::Void, "void", "");
}

namespace
{
    // Head of the linked list of test classes. The null pointer is a constant initialiser, so it
    // is in place before the constructors of static objects in other source files run and push
    // themselves onto the list.
    TestClassRegistration* g_TestClasses = nullptr;
}

// Pushes the object onto the front of the list. m_Next takes the old head before the body replaces
// it; the other way round the entry would point to itself and the walk would not end. The list
// holds the object's own address, so the object must live until registration is over, which a
// static one does.
TestClassRegistration::TestClassRegistration(RegisterFunction* function, const char* module)
    : m_Function(function), m_Module(module), m_Next(g_TestClasses)
{
    g_TestClasses = this;
}

// Calls the stored functions in reverse order of construction: entries built as A, B, C are
// registered as C, B, A. The list is not emptied, so a second call runs every function again. With
// no test classes the loop does nothing.
void RegisterTestClasses()
{
    for (TestClassRegistration* entry = g_TestClasses; entry != nullptr; entry = entry->m_Next)
        entry->m_Function(entry->m_Module);
}

// Registration functions of the classes (ZOLVA_IMPLEMENT_CLASS makes them).
void RegisterClass_GameObject(const char* module);
// These declarations stand in for headers, so the compiler cannot compare them with the
// definitions. The parameter list must match exactly, as a different one names another overload
// and the program fails to link.
void RegisterClass_Component(const char* module);
void RegisterClass_LevelGameManager(const char* module);
void RegisterClass_Transform(const char* module);
void RegisterClass_TimeManager(const char* module);
void RegisterClass_GlobalGameManager(const char* module);
void RegisterClass_Behaviour(const char* module);
void RegisterClass_GameManager(const char* module);
void RegisterClass_AudioManager(const char* module);
void RegisterClass_InputManager(const char* module);
void RegisterClass_EditorExtension(const char* module);
void RegisterClass_Physics2DSettings(const char* module);
void RegisterClass_Camera(const char* module);
void RegisterClass_Material(const char* module);
void RegisterClass_MeshRenderer(const char* module);
void RegisterClass_SkinnedMeshRenderer(const char* module);
void RegisterClass_Renderer(const char* module);
void RegisterClass_Texture(const char* module);
void RegisterClass_Texture2D(const char* module);
void RegisterClass_GraphicsSettings(const char* module);
void RegisterClass_MeshFilter(const char* module);
void RegisterClass_Mesh(const char* module);
void RegisterClass_QualitySettings(const char* module);
void RegisterClass_Shader(const char* module);
void RegisterClass_TextAsset(const char* module);
void RegisterClass_Collider2D(const char* module);
void RegisterClass_PolygonCollider2D(const char* module);
void RegisterClass_PhysicsMaterial2D(const char* module);
void RegisterClass_EdgeCollider2D(const char* module);
void RegisterClass_AnimationClip(const char* module);
void RegisterClass_TagManager(const char* module);
void RegisterClass_AudioListener(const char* module);
void RegisterClass_AudioSource(const char* module);
void RegisterClass_AudioClip(const char* module);
void RegisterClass_RenderTexture(const char* module);
void RegisterClass_Cubemap(const char* module);
void RegisterClass_Avatar(const char* module);
void RegisterClass_GUILayer(const char* module);
void RegisterClass_RuntimeAnimatorController(const char* module);
void RegisterClass_ScriptMapper(const char* module);
void RegisterClass_Animator(const char* module);
void RegisterClass_DelayedCallManager(const char* module);
void RegisterClass_RenderSettings(const char* module);
void RegisterClass_Light(const char* module);
void RegisterClass_CGProgram(const char* module);
// This name and the next do not follow the RegisterClass_ pattern, so a search for that prefix
// misses them. They are called in the "Animation" group like the others.
void RegisterAnimationClass(const char* module);
void RegisterAnimatorStateControllerClass(const char* module);
void RegisterClass_MonoBehaviour(const char* module);
void RegisterClass_MonoScript(const char* module);
void RegisterClass_MonoManager(const char* module);
void RegisterClass_Texture3D(const char* module);
void RegisterClass_FlareLayer(const char* module);
void RegisterClass_Font(const char* module);
void RegisterClass_PlayerSettings(const char* module);
void RegisterClass_NamedObject(const char* module);
void RegisterClass_GUIText(const char* module);
void RegisterClass_GUIElement(const char* module);
void RegisterClass_BuildSettings(const char* module);
void RegisterClass_AssetBundle(const char* module);
void RegisterClass_ResourceManager(const char* module);
void RegisterClass_PreloadData(const char* module);
void RegisterClass_LightmapSettings(const char* module);
void RegisterClass_AudioBehaviour(const char* module);
void RegisterClass_Texture2DArray(const char* module);
void RegisterClass_Motion(const char* module);
void RegisterClass_Sprite(const char* module);
void RegisterClass_ReflectionProbe(const char* module);
void RegisterClass_AnimatorOverrideController(const char* module);
void RegisterClass_CanvasRenderer(const char* module);
void RegisterClass_Canvas(const char* module);
void RegisterClass_RectTransform(const char* module);
void RegisterClass_CanvasGroup(const char* module);
void RegisterClass_LightProbes(const char* module);
void RegisterClass_SampleClip(const char* module);
void RegisterClass_AssetBundleManifest(const char* module);
void RegisterClass_RuntimeInitializeOnLoadManager(const char* module);
void RegisterClass_CloudWebServicesManager(const char* module);
void RegisterClass_ZolvaAnalyticsManager(const char* module);
void RegisterClass_ZolvaConnectSettings(const char* module);
void RegisterClass_SpriteAtlas(const char* module);
void RegisterClass_LowerResBlitTexture(const char* module);

// Registers everything in one run. A base class need not come before its derived classes, because
// the tree is built from the base pointers only when indices are assigned. Running this twice on
// one registry would report a conflict for each value type, since their ids would already be
// present.
void RegisterAllClasses()
{
    // The value types go in first, so if a class below used one of their ids, the class would end
    // up owning it and the error message would name the value type as the existing one.
    RegisterValueTypes();

    // "Core"
    RegisterClass_GameObject("Core");
    // A class needs both its declaration above and a call here. With the declaration alone the
    // program still builds, but the class is not registered by this list.
    RegisterClass_Component("Core");
    RegisterClass_LevelGameManager("Core");
    RegisterClass_Transform("Core");
    RegisterClass_TimeManager("Core");
    RegisterClass_GlobalGameManager("Core");
    RegisterClass_Behaviour("Core");
    RegisterClass_GameManager("Core");
    RegisterClass_InputManager("Core");
    RegisterClass_EditorExtension("Core");
    RegisterClass_Camera("Core");
    RegisterClass_Material("Core");
    RegisterClass_MeshRenderer("Core");
    RegisterClass_SkinnedMeshRenderer("Core");
    RegisterClass_Renderer("Core");
    RegisterClass_Texture("Core");
    RegisterClass_Texture2D("Core");
    RegisterClass_GraphicsSettings("Core");
    RegisterClass_MeshFilter("Core");
    RegisterClass_Mesh("Core");
    RegisterClass_QualitySettings("Core");
    RegisterClass_Shader("Core");
    RegisterClass_TextAsset("Core");
    RegisterClass_TagManager("Core");
    RegisterClass_RenderTexture("Core");
    RegisterClass_Cubemap("Core");
    RegisterClass_GUILayer("Core");
    RegisterClass_ScriptMapper("Core");
    RegisterClass_DelayedCallManager("Core");
    RegisterClass_RenderSettings("Core");
    RegisterClass_Light("Core");
    RegisterClass_CGProgram("Core");
    RegisterClass_MonoBehaviour("Core");
    RegisterClass_MonoScript("Core");
    RegisterClass_MonoManager("Core");
    RegisterClass_Texture3D("Core");
    RegisterClass_FlareLayer("Core");
    RegisterClass_PlayerSettings("Core");
    RegisterClass_NamedObject("Core");
    RegisterClass_GUIElement("Core");
    RegisterClass_BuildSettings("Core");
    RegisterClass_ResourceManager("Core");
    RegisterClass_PreloadData("Core");
    RegisterClass_LightmapSettings("Core");
    RegisterClass_Texture2DArray("Core");
    RegisterClass_Sprite("Core");
    RegisterClass_ReflectionProbe("Core");
    RegisterClass_RectTransform("Core");
    RegisterClass_LightProbes("Core");
    RegisterClass_RuntimeInitializeOnLoadManager("Core");
    RegisterClass_SpriteAtlas("Core");
    RegisterClass_LowerResBlitTexture("Core");

    // "Physics2D"
    RegisterClass_Physics2DSettings("Physics2D");
    // The module is a plain string that nothing here checks, so a misspelt name in one call would
    // compile and put that class in a module of its own.
    RegisterClass_Collider2D("Physics2D");
    RegisterClass_PolygonCollider2D("Physics2D");
    RegisterClass_PhysicsMaterial2D("Physics2D");
    RegisterClass_EdgeCollider2D("Physics2D");

    // "UI"
    RegisterClass_CanvasRenderer("UI");
    RegisterClass_Canvas("UI");
    RegisterClass_CanvasGroup("UI");

    // "TextRendering"
    RegisterClass_Font("TextRendering");
    RegisterClass_GUIText("TextRendering");

    // "Animation"
    RegisterClass_AnimationClip("Animation");
    RegisterClass_Avatar("Animation");
    RegisterClass_RuntimeAnimatorController("Animation");
    RegisterClass_Animator("Animation");
    // Takes the module name as the other functions do; only its name is irregular.
    RegisterAnimationClass("Animation");
    RegisterClass_Motion("Animation");
    RegisterClass_AnimatorOverrideController("Animation");
    RegisterAnimatorStateControllerClass("Animation");

    // "AssetBundle"
    RegisterClass_AssetBundle("AssetBundle");
    RegisterClass_AssetBundleManifest("AssetBundle");

    // "Audio"
    RegisterClass_AudioManager("Audio");
    RegisterClass_AudioListener("Audio");
    RegisterClass_AudioSource("Audio");
    RegisterClass_AudioClip("Audio");
    RegisterClass_AudioBehaviour("Audio");
    RegisterClass_SampleClip("Audio");

    // "ZolvaConnect"
    RegisterClass_ZolvaConnectSettings("ZolvaConnect");

    // "CloudWebServices"
    RegisterClass_CloudWebServicesManager("CloudWebServices");

    // "ZolvaAnalytics"
    RegisterClass_ZolvaAnalyticsManager("ZolvaAnalytics");
    // Comes last, so a test class that reuses an id from the list above replaces that entry in the
    // id map, with an error in the log.
    RegisterTestClasses();
}
