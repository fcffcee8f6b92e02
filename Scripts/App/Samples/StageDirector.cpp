// Sample.StageDirector: the sample scene's render stage, driven from script code alone. At Start it
// builds the stage's two meshes from arrays (a lit front panel with a second panel turned away from
// the sun, and a textured quad) and shows the texture the stage camera draws into on the quad.
// Then, counted in frames so captures are repeatable, it moves the main camera to the stage,
// changes the stage material's "_Color" by name and swaps the white sun for the scene's pure red
// one (switched off until then).

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace Sample
{
inline constexpr const char kStageAssembly[] = "App.dll";

struct StageDirector
{
    ZolvaEngine::MonoBehaviour base;
    // Frames (updates) at which each change happens; a scene may override them.
    int32_t m_CameraMoveFrame;
    int32_t m_MaterialFrame;
    int32_t m_RedLightFrame;
    int32_t m_Updates;
    ZolvaEngine::Camera* m_MainCamera;
    ZolvaEngine::Light* m_Sun;
    ZolvaEngine::Light* m_RedSun;
    ZolvaEngine::Material* m_Clay;
    ZolvaEngine::Texture* m_Target;
};

namespace
{
using namespace ZolvaEngine;

// Where the main camera goes: three units in front of the stage, looking along +z as it did.
constexpr float kStageViewDistance = 3.0f;
// The stage material's second colour.
constexpr Color kClaySecondColour = {0.3f, 0.6f, 0.75f, 1.0f};

Object* StageSelf(StageDirector* self)
{
    return &self->base.base.base.base;
}

void StageReport(StageDirector* self, LogType type, const char* text)
{
    Debug_LogText(type, text, StageSelf(self));
}

// A public member of a core-module class, found by name and parameter count, as script code calls
// it; members the headers do not declare are reached this way.
kavrin::Method* StageMember(const char* className, const char* name, int params)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), "ZolvaEngine", className);
    void* iterator = nullptr;
    while (klass != nullptr)
    {
        kavrin::Method* method = kavrin_class_get_methods(klass, &iterator);
        if (method == nullptr)
            break;
        if (std::strcmp(kavrin_method_get_name(method), name) == 0 && kavrin_method_get_param_count(method) == params)
            return method;
    }
    return nullptr;
}

// Calls the member; a missing member or a raised exception is logged and gives null.
kavrin::Object* StageCall(StageDirector* self, const char* className, const char* name, void* target, std::initializer_list<void*> args)
{
    kavrin::Method* method = StageMember(className, name, (int)args.size());
    char text[256];
    if (method == nullptr)
    {
        std::snprintf(text, sizeof(text), "StageDirector: ZolvaEngine.%s has no member %s", className, name);
        StageReport(self, LogType::Error, text);
        return nullptr;
    }
    void* params[4] = {};
    int i = 0;
    for (void* arg : args)
        params[i++] = arg;
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_runtime_invoke(method, target, params, &exception);
    if (exception != nullptr)
    {
        kavrin::String* message = kavrin_exception_get_message(exception);
        size_t length = 0;
        char* utf8 = message != nullptr ? kavrin_string_to_utf8(message, &length) : nullptr;
        std::snprintf(text, sizeof(text), "StageDirector: %s.%s raised %s", className, name, utf8 != nullptr ? utf8 : "");
        if (utf8 != nullptr)
            kavrin_free(utf8);
        StageReport(self, LogType::Error, text);
        return nullptr;
    }
    return result;
}

template <class T>
T* StageComponent(const char* objectName, kavrin::Class* type)
{
    GameObject* object = GameObject_Find(kavrin_string_new(objectName));
    if (object == nullptr)
        return nullptr;
    return reinterpret_cast<T*>(GameObject_GetComponentOf(object, type));
}

kavrin::ArrayOf<Vector3>* StageVertices(std::initializer_list<Vector3> values)
{
    auto* array = static_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, values.size()));
    size_t i = 0;
    for (const Vector3& v : values)
        (*array)[i++] = v;
    return array;
}

kavrin::ArrayOf<Vector2>* StageUVs(std::initializer_list<Vector2> values)
{
    auto* array = static_cast<kavrin::ArrayOf<Vector2>*>(kavrin_array_new(ZolvaEngine_Vector2, values.size()));
    size_t i = 0;
    for (const Vector2& v : values)
        (*array)[i++] = v;
    return array;
}

kavrin::List<int32_t>* StageIndices(kavrin::Class* listClass, std::initializer_list<int32_t> values)
{
    auto* list = reinterpret_cast<kavrin::List<int32_t>*>(kavrin_object_new(listClass));
    auto* items = static_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, values.size()));
    size_t i = 0;
    for (int32_t v : values)
        (*items)[i++] = v;
    list->_items = items;
    list->_size = (int32_t)values.size();
    return list;
}

kavrin::Class* StageIndexListClass();

// Two flat panels, counter-clockwise seen from the front like the sample's box: one facing the
// cameras (normal -z) and, sharing its right edge, one turned 36.87 degrees about y (normal
// (0.6, 0, -0.8)). Normals come from the triangles.
Mesh* BuildPanels(StageDirector* self)
{
    Mesh* mesh = Mesh_New();
    Mesh_set_vertices(mesh, StageVertices({{0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f},
                                           {1.3f, -0.5f, 0.6f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {1.3f, 0.5f, 0.6f}}));
    Mesh_SetTriangles(mesh, StageIndices(StageIndexListClass(), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), 0);
    StageCall(self, "Mesh", "RecalculateNormals", mesh, {});
    return mesh;
}

// A 1.4-unit square facing the cameras, its texture upright.
Mesh* BuildScreen(StageDirector* self)
{
    Mesh* mesh = Mesh_New();
    Mesh_set_vertices(mesh, StageVertices({{0.7f, -0.7f, 0.0f}, {-0.7f, -0.7f, 0.0f}, {-0.7f, 0.7f, 0.0f}, {0.7f, 0.7f, 0.0f}}));
    kavrin::ArrayOf<Vector2>* uv = StageUVs({{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}});
    StageCall(self, "Mesh", "set_uv", mesh, {uv});
    Mesh_SetTriangles(mesh, StageIndices(StageIndexListClass(), {0, 1, 2, 0, 2, 3}), 0);
    StageCall(self, "Mesh", "RecalculateNormals", mesh, {});
    return mesh;
}

Material* StageSharedMaterial(StageDirector* self, MeshRenderer* renderer)
{
    return reinterpret_cast<Material*>(StageCall(self, "Renderer", "get_sharedMaterial", renderer, {}));
}

void StageDirector_ctor(StageDirector* self)
{
    self->m_CameraMoveFrame = 10;
    self->m_MaterialFrame = 20;
    self->m_RedLightFrame = 30;
}

void StageDirector_Start(StageDirector* self)
{
    MeshFilter* panels = StageComponent<MeshFilter>("StagePanels", ZolvaEngine_MeshFilter);
    MeshRenderer* panelsRenderer = StageComponent<MeshRenderer>("StagePanels", ZolvaEngine_MeshRenderer);
    MeshFilter* screen = StageComponent<MeshFilter>("StageScreen", ZolvaEngine_MeshFilter);
    MeshRenderer* screenRenderer = StageComponent<MeshRenderer>("StageScreen", ZolvaEngine_MeshRenderer);
    Camera* stageCamera = StageComponent<Camera>("StageCamera", ZolvaEngine_Camera);
    self->m_Sun = StageComponent<Light>("Light", ZolvaEngine_Light);
    self->m_RedSun = StageComponent<Light>("RedSun", ZolvaEngine_Light);
    self->m_MainCamera = reinterpret_cast<Camera*>(StageCall(self, "Camera", "get_main", nullptr, {}));
    if (panels == nullptr || panelsRenderer == nullptr || screen == nullptr || screenRenderer == nullptr || stageCamera == nullptr ||
        self->m_Sun == nullptr || self->m_RedSun == nullptr || self->m_MainCamera == nullptr)
    {
        StageReport(self, LogType::Error, "StageDirector: the scene lacks the stage's panels, screen, camera, suns or main camera");
        return;
    }
    MeshFilter_set_sharedMesh(panels, BuildPanels(self));
    MeshFilter_set_sharedMesh(screen, BuildScreen(self));

    // The scene gives the stage camera its texture; the quad shows whatever that camera draws.
    self->m_Target = Camera_get_targetTexture(stageCamera);
    if (self->m_Target == nullptr)
    {
        StageReport(self, LogType::Error, "StageDirector: the stage camera draws into no texture");
        return;
    }
    Material* screenMaterial = StageSharedMaterial(self, screenRenderer);
    self->m_Clay = StageSharedMaterial(self, panelsRenderer);
    if (screenMaterial == nullptr || self->m_Clay == nullptr)
    {
        StageReport(self, LogType::Error, "StageDirector: the stage's renderers have no materials");
        return;
    }
    Material_SetTexture(screenMaterial, kavrin_string_new("_MainTex"), self->m_Target);
    char text[160];
    std::snprintf(text, sizeof(text), "StageDirector: built the panels and the screen; the screen shows the stage camera's %d x %d texture",
                  Texture_get_width(self->m_Target), Texture_get_height(self->m_Target));
    StageReport(self, LogType::Log, text);
}

void StageDirector_Update(StageDirector* self)
{
    const int32_t update = ++self->m_Updates;
    if (self->m_Clay == nullptr)
        return;
    char text[160];
    if (update == self->m_CameraMoveFrame)
    {
        Transform* stage = Component_get_transform(&self->base.base.base);
        Vector3 at = Transform_get_position(stage);
        at.z -= kStageViewDistance;
        Transform_set_position(Component_get_transform(&self->m_MainCamera->base.base), at);
        std::snprintf(text, sizeof(text), "StageDirector: update %d moved the main camera to (%.2f, %.2f, %.2f)", update, at.x, at.y, at.z);
        StageReport(self, LogType::Log, text);
    }
    if (update == self->m_MaterialFrame)
    {
        Material_SetColor(self->m_Clay, kavrin_string_new("_Color"), kClaySecondColour);
        std::snprintf(text, sizeof(text), "StageDirector: update %d set the panels' _Color to (%.2f, %.2f, %.2f)", update, kClaySecondColour.r,
                      kClaySecondColour.g, kClaySecondColour.b);
        StageReport(self, LogType::Log, text);
    }
    if (update == self->m_RedLightFrame)
    {
        // Both in one update: no frame is drawn with two suns or none.
        Behaviour_set_enabled(&self->m_Sun->base, false);
        Behaviour_set_enabled(&self->m_RedSun->base, true);
        std::snprintf(text, sizeof(text), "StageDirector: update %d switched the white sun off and the red one on", update);
        StageReport(self, LogType::Log, text);
    }
}
}
}

using namespace Sample;

KAVRIN_LIST_INSTANCE(List_StageInt32, int32_t, "int", kStageAssembly)

namespace Sample
{
namespace
{
kavrin::Class* StageIndexListClass() { return List_StageInt32; }
}
}

KAVRIN_BEGIN_CLASS(Sample_StageDirector, StageDirector, kStageAssembly, "public class Sample.StageDirector : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_CameraMoveFrame, "public")
    KAVRIN_FIELD(m_MaterialFrame, "public")
    KAVRIN_FIELD(m_RedLightFrame, "public")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_MainCamera, "private")
    KAVRIN_FIELD(m_Sun, "private")
    KAVRIN_FIELD(m_RedSun, "private")
    KAVRIN_FIELD(m_Clay, "private")
    KAVRIN_FIELD(m_Target, "private")
    KAVRIN_METHOD(StageDirector_ctor, "public .ctor()")
    KAVRIN_METHOD(StageDirector_Start, "private Start()")
    KAVRIN_METHOD(StageDirector_Update, "private Update()")
KAVRIN_END_CLASS()
