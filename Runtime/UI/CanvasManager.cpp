/*
 * Keeps the list of canvases and, for each canvas, the set of renderers waiting for an update, and
 * drives both through the frame. Plain functions installed as player-loop steps, hooks and camera
 * callbacks look up the single manager through a global pointer and forward to it. Canvases are
 * placed and updated by some of these calls; others submit their batches to cameras or draw
 * overlays directly. List order decides submission and drawing order, so SortCanvases must have
 * run after a change of mode, plane distance or sorting order for that order to be right.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

namespace
{
// Owned here: InitializeCanvasManager creates the object and CleanupCanvasManager deletes it. It
// is null before and after, which is why callers of GetCanvasManager test the result.
UI::CanvasManager* g_CanvasManager = nullptr;

// The player-loop steps; each does nothing while the manager does not exist (the steps stay
// installed after the manager is destroyed).
void CanvasStepUpdateRectTransforms()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->UpdateCanvasRectTransforms();
}
void CanvasStepUpdateCameraCanvases()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->UpdateCameraCanvases();
}
void CanvasStepWillRenderCanvases()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->WillRenderCanvases();
}
void CanvasStepEmitTextureTargets()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->EmitGeometryForCameras(true);
}
void CanvasStepEmitOnScreen()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->EmitGeometryForCameras(false);
}
void CanvasStepRenderOverlays(int display)
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->RenderOverlays(display);
}
void CanvasEmitForCameraCallback(Camera* camera)
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        if (camera != nullptr)
            manager->EmitGeometryForCamera(*camera);
}

// A camera rendered on request outside the frame's camera loop gets the canvases updated first,
// as the player loop's canvas step would; its before-render callbacks then emit them.
void CanvasBeforeStandaloneRender(Camera*)
{
    UpdateCanvasesForCamera();
}

// The VR warning may be given again after the graphics were started again.
void CanvasClearOverlayWarning()
{
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        manager->ClearWarnedOverlayInVR();
}

const ModuleTypePair kUIModuleClasses[] = {{TypeOf<UI::Canvas>(), TypeOf<Behaviour>()}};
const ModuleTable kUIModuleTable = {"UI", kUIModuleClasses, 1};
void UIModuleNothingToDo(void*) {}

struct UIModuleRegistration
{
    // Runs during static initialization, so the module is registered without a call from
    // elsewhere.
    UIModuleRegistration() { AddStaticModuleRegistration(&UI::RegisterUIModule); }
} gUIModuleRegistration;

// AddCanvas and CompareCanvases both take their key from here; they must agree, or an inserted
// canvas would move at the next sort.
int CanvasEffectiveSortingOrder(UI::Canvas* canvas)
{
    return canvas->GetSortingOrder();
}
}

namespace UI
{
CanvasManager* GetCanvasManager()
{
    return g_CanvasManager;
}

namespace
{
// Kept outside the manager, so a query can be set before the manager exists and outlives its
// deletion. Null counts as VR not being active.
CanvasManager::VRActiveQuery g_CanvasVRActiveQuery = nullptr;
}

void CanvasManager::SetVRActiveQuery(VRActiveQuery query)
{
    g_CanvasVRActiveQuery = query;
}

// A second call returns before registering anything, so the camera and graphics callbacks are not
// added twice while a manager exists.
void InitializeCanvasManager()
{
    if (g_CanvasManager != nullptr)
        return;
    g_CanvasManager = new CanvasManager();
    PlayerLoopStepTable& steps = PlayerLoopStepTable::Get();
    // The same function runs in two phases, so rect transforms are driven both early in the frame
    // and again after the late updates.
    steps.RegisterNativeStep("EarlyUpdate", "UpdateCanvasRectTransform", &CanvasStepUpdateRectTransforms);
    steps.RegisterNativeStep("PostLateUpdate", "UpdateCanvasRectTransform", &CanvasStepUpdateRectTransforms);
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    hooks.updateCanvasesHook1 = &CanvasStepUpdateCameraCanvases;
    hooks.updateCanvasesHook2 = &CanvasStepWillRenderCanvases;
    hooks.emitCanvasGeometryHook1 = &CanvasStepEmitTextureTargets;
    hooks.emitCanvasGeometryHook2 = &CanvasStepEmitOnScreen;
    hooks.renderDisplayOverlay = &CanvasStepRenderOverlays;
    RegisterCanvasCameraCallback(&CanvasEmitForCameraCallback);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CanvasClearOverlayWarning);
    GetBeforeStandaloneRenderCallbacks().Register(&CanvasBeforeStandaloneRender);
}

// The loop steps and hooks are left in place and become idle through their null tests. The three
// callback registrations are taken back, so a later initialization can add them again.
void CleanupCanvasManager()
{
    delete g_CanvasManager;
    g_CanvasManager = nullptr;
    UnregisterCanvasCameraCallback(&CanvasEmitForCameraCallback);
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CanvasClearOverlayWarning);
    GetBeforeStandaloneRenderCallbacks().Unregister(&CanvasBeforeStandaloneRender);
}

void RegisterUIModule(ModuleManager& manager)
{
    manager.RegisterModule(&kUIModuleTable, &UIModuleNothingToDo, &UIModuleNothingToDo, &UIModuleNothingToDo);
}

CanvasManager::CanvasManager() : m_WarnedOverlayInVR(false) {}
CanvasManager::~CanvasManager() = default;

// ---- canvas list ----

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // Null and duplicates are ignored. The frame walks use the entries without a null test, so a
    // canvas has to be removed before it is destroyed.
    if (canvas == nullptr || std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
        return;
    // Canvases of other modes are appended without looking for their place; SortCanvases puts them
    // in order.
    if (canvas->GetRenderMode() != Canvas::kRenderModeOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int order = CanvasEffectiveSortingOrder(canvas);
    // Finds the first entry with a greater order, so equal orders keep their order of arrival:
    // adding 2 to overlays at 0, 2, 5 puts the new canvas between the old 2 and the 5.
    auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](Canvas* other) { return CanvasEffectiveSortingOrder(other) > order; });
    m_Canvases.insert(at, canvas);
}

// The dirty set goes with the list entry, so no renderers stay queued under a removed canvas. For
// a canvas that is not in the list, nothing is touched.
void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (found == m_Canvases.end())
        return;
    m_Canvases.erase(found);
    m_DirtyRenderers.erase(canvas);
}

// Groups canvases by the numeric value of their mode, then applies a key that depends on the mode.
// World canvases have no key of their own and fall through to the instance ID, which also settles
// ties and so makes the order repeatable.
bool CanvasManager::CompareCanvases(Canvas* a, Canvas* b)
{
    const int modeA = a->GetRenderMode(), modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == Canvas::kRenderModeCamera)
    {
        const float da = a->GetPlaneDistance(), db = b->GetPlaneDistance();
        // Farther planes come first: a canvas at distance 100 is placed, and so submitted, before
        // one at 50.
        if (da != db)
            return da > db;
    }
    else if (modeA == Canvas::kRenderModeOverlay)
    {
        const int oa = CanvasEffectiveSortingOrder(a), ob = CanvasEffectiveSortingOrder(b);
        // Lower orders come first, since RenderOverlays draws in list order.
        if (oa != ob)
            return oa < ob;
    }
    return a->GetInstanceID() < b->GetInstanceID();
}

void CanvasManager::SortCanvases()
{
    // A NaN plane distance compares unequal to everything; the stable sort keeps it harmless.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CanvasManager::CompareCanvases);
}

int CanvasManager::GetCanvasIndex(Canvas* canvas) const
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    // A canvas that is not in the list yields the list's size, not -1; callers have to compare
    // against that.
    return (int)(found - m_Canvases.begin());
}

// ---- dirty sets ----

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    GameObject* gameObject = canvas->GetGameObject();
    // Renderers of a canvas without an active game object are not queued, so a change made in that
    // state leaves no mark here.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Creates the canvas's set on first use. Being a set, it holds a renderer once however often
    // it is marked before the update.
    m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    // The set stays in the map even when this empties it; RemoveDirtyRenderers drops the whole
    // entry.
    if (found != m_DirtyRenderers.end())
        found->second.erase(renderer);
}

void CanvasManager::RemoveDirtyRenderers(Canvas* canvas)
{
    m_DirtyRenderers.erase(canvas);
}

size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

// Updates what was queued at the time of the call. With three renderers queued, one of which
// queues itself again, three updates run and the count afterwards is 1. The set is ordered by
// pointer, so updates must not rely on the order of queueing.
void CanvasManager::UpdateDirtyRenderers(Canvas* canvas)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // The set is taken out first: a renderer's update may queue renderers (for the next update)
    // or drop this canvas's entry, neither of which may touch the set being walked.
    std::set<CanvasRenderer*> renderers;
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        CanvasRenderer::UpdateCanvasRecords(*renderer);
}

// ---- frame work ----

void CanvasManager::UpdateCanvasRectTransforms()
{
    // By index: driving a rect transform sends messages whose receivers may add or remove canvases.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        Canvas::UpdateCanvasRectTransform(*m_Canvases[i], false);
}

void CanvasManager::UpdateCameraCanvases()
{
    // Canvases of the other modes are not placed relative to a camera here.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i]->GetRenderMode() == Canvas::kRenderModeCamera)
            m_Canvases[i]->PlaceInFrontOfCamera();
}

// The script call comes first so that changes made by its listeners are included in the canvas
// updates of the same frame. Those listeners may also destroy the manager, so the global pointer
// is compared with this before a member is used again.
void CanvasManager::WillRenderCanvases()
{
    {
        void** table = GetUIScriptingClasses();
        // Without a class table or method the script call is skipped, but the canvases are still
        // updated.
        ScriptingMethodPtr method = table != nullptr ? static_cast<ScriptingMethodPtr>(table[0]) : nullptr;
        if (method != nullptr)
        {
            ScriptingInvocation invocation(method);
            // The exception is taken back through the argument of Invoke and logged below with its
            // own prefix; it does not stop the canvas updates.
            invocation.logException = false;
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
            if (exception != nullptr)
                LogScriptingException(exception, 0, "Exception in Canvas.SendWillRenderCanvases: ", true);
        }
    }
    // The will-render listeners may have enabled or disabled canvases: walk by index, re-read the size.
    if (g_CanvasManager != this)
        return;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        Canvas::UpdateCanvas(*m_Canvases[i], false);
}

void CanvasManager::EmitGeometryForCameras(bool textureTargets)
{
    // This is global shader state which BeginOverlayRendering sets to 8, so both emit functions
    // set it to 4 again before they submit.
    SetGUIZTestMode(4.0f);
    RenderManager* renderManager = GetRenderManagerPtr();
    if (renderManager == nullptr)
        return;
    const RenderManager::CameraContainer& cameras = textureTargets ? renderManager->GetOffscreenCameras() : renderManager->GetOnscreenCameras();
    // One sort counter per camera, shared by every canvas submitted to it this call.
    std::map<Camera*, uint16_t> sortIndices;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int mode = canvas->GetRenderMode();
        if (mode != Canvas::kRenderModeCamera && mode != Canvas::kRenderModeWorld)
            continue;
        for (const PPtr<Camera>& entry : cameras)
        {
            Camera* camera = entry;
            if (camera == nullptr)
                continue;
            // A world canvas goes to each camera of the chosen list, a camera canvas only to its
            // own. Two world canvases and two cameras make four submissions with two counters;
            // indexing the map starts a new camera's counter at 0.
            if (mode == Canvas::kRenderModeWorld || canvas->GetCamera() == camera)
                Canvas::SubmitBatches(*canvas, camera, sortIndices[camera], false);
        }
    }
}

// Serves the before-render callback, which supplies one camera, so a single local counter starting
// at 0 is enough. Canvases are taken in list order, as in EmitGeometryForCameras.
void CanvasManager::EmitGeometryForCamera(Camera& camera)
{
    SetGUIZTestMode(4.0f);
    uint16_t sortIndex = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int mode = canvas->GetRenderMode();
        if (mode == Canvas::kRenderModeWorld || (mode == Canvas::kRenderModeCamera && canvas->GetCamera() == &camera))
            Canvas::SubmitBatches(*canvas, &camera, sortIndex, true);
    }
}

void CanvasManager::RenderOverlays(int display)
{
    // The CPU surface renderer runs without a device: there is nothing to draw overlays with.
    if (!IsGfxDevice())
        return;
    // Set-up waits for the first matching canvas, so a display without overlays keeps its stencil,
    // viewport and shader values untouched.
    bool begun = false;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != Canvas::kRenderModeOverlay)
            continue;
        if (!begun)
        {
            BeginOverlayRendering(display);
            begun = true;
        }
        WarnOverlayInVR(canvas);
        Canvas::RenderOverlay(*canvas);
    }
}

void CanvasManager::BeginOverlayRendering(int display)
{
    GfxDevice& device = GetGfxDevice();
    // Only the stencil is selected for clearing, so the colours already on the display stay
    // beneath the overlays.
    device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    int width = 0, height = 0;
    GetCanvasTargetDisplaySize(display, width, height);
    device.SetViewport(RectInt{0, 0, width, height});
    int screenParams = -1;
    if (LookupBuiltinVector("_ScreenParams", &screenParams))
    {
        const float w = (float)width, h = (float)height;
        // The last two components are one plus the reciprocal of the size: 1920 by 1080 gives
        // about 1.00052 and 1.00093. A size of zero gives 1 instead of dividing by zero.
        device.GetBuiltinParamValues().SetVectorParam(screenParams,
                                                      Vector4f(w, h, w > 0.0f ? 1.0f + 1.0f / w : 1.0f, h > 0.0f ? 1.0f + 1.0f / h : 1.0f));
    }
    SetGUIZTestMode(8.0f);
}

// Called for each overlay canvas drawn, but warns once until ClearWarnedOverlayInVR resets the
// flag. While VR is inactive the flag stays false, so the warning can still come when VR starts
// later.
void CanvasManager::WarnOverlayInVR(Canvas* canvas)
{
    if (m_WarnedOverlayInVR || g_CanvasVRActiveQuery == nullptr || !g_CanvasVRActiveQuery())
        return;
    GameObject* gameObject = canvas != nullptr ? canvas->GetGameObject() : nullptr;
    // Context 0 is logged when the canvas has no game object; the message without a name then
    // takes the place of the named one.
    const int context = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    if (gameObject != nullptr && gameObject->GetName() != nullptr)
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, context,
                        "A Canvas named \"%s\" with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This Canvas "
                        "will continue to incur a rendering cost, but will not be visible while in VR. Is this intentional?",
                        gameObject->GetName());
    else
        LogString("A Canvas with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This Canvas will continue to "
                  "incur a rendering cost, but will not be visible while in VR. Is this intentional?",
                  0, __FILE__, __LINE__, kLogModeScriptWarning, context, 0);
    m_WarnedOverlayInVR = true;
}

// ---- before-camera-render callbacks ----

bool RegisterCanvasCameraCallback(CanvasCameraCallback callback, CanvasCameraCallbackWithUserData withUserData, const void* userData)
{
    return GetBeforeCameraRenderCallbacks().Register(callback, withUserData, userData);
}

void UnregisterCanvasCameraCallback(CanvasCameraCallback callback, const void* userData)
{
    GetBeforeCameraRenderCallbacks().Unregister(callback, userData);
}

void SetGUIZTestMode(float mode)
{
    // The property name is resolved on the first call and reused after that.
    static const int name = PropertyNameToID("zolva_GUIZTestMode");
    // Without a global render state the value is dropped and not remembered, so a caller has to
    // set it again later.
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
        state->sheet.SetFloat(name, 0, mode);
}
}
