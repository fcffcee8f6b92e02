// ZolvaEngine.SendMouseEvents: once per frame the player asks every camera what lies under the
// pointer (a legacy GUI element, a 3D collider, a 2D collider) and sends the mouse messages by name
// to the game objects hit. The previous frame's hits pair enters with exits, the hits at the moment
// the button went down pair downs with ups. Index 0 of each hit array is the GUI layer, 1 the 3D
// hit, 2 the 2D hit.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/GUILayer.h"

#include <cmath>
#include <limits>

// Picks what the pointer touches and turns changes between passes into messages.
// SendMouseEvents_DoSendMouseEvents refreshes the camera array, empties the current hits, lets the
// cameras fill the three slots in array order, then hands each slot to SendMouseEvents_SendEvents.
// That method compares the slot with the hits the statics kept from earlier passes and derives the
// messages from the difference. The static constructor must have made the hit arrays first, since
// a pass indexes them without a null test. SendMouseEvents_SetMouseMoved switches picking off for
// one pass, which then runs with empty hits.
KAVRIN_DECLARE_CLASS(ZolvaEngine_SendMouseEvents);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SendMouseEvents_HitInfo);

namespace ZolvaEngine
{
// Held by value in the arrays, so assigning a slot copies both pointers; an empty hit is two
// nulls.
struct HitInfo
{
    GameObject* target;
    Camera* camera;
};

struct SendMouseEventsStatics
{
    // Set by SendMouseEvents_SetMouseMoved and cleared at the end of each pass, so it suppresses
    // picking once and no longer.
    bool s_MouseUsed;
    kavrin::ArrayOf<HitInfo>* m_LastHit;
    // A slot keeps its hit from press to release, so drags go on reaching the pressed object after
    // the pointer has left it.
    kavrin::ArrayOf<HitInfo>* m_MouseDownHit;
    // Scratch for one pass: emptied at the start, filled by the cameras, then read slot by slot.
    kavrin::ArrayOf<HitInfo>* m_CurrentHit;
    // Null until the first pass, then reused for as long as its length equals the camera count.
    kavrin::ArrayOf<Camera*>* m_Cameras;
};

namespace
{
using kavrin::String;

constexpr int32_t kMouseHitCount = 3;
constexpr int32_t kMouseHitGUILayer = 0;
constexpr int32_t kMouseHit3D = 1;
constexpr int32_t kMouseHit2D = 2;
// The clear flags of cameras that hide what earlier cameras drew (skybox, solid colour).
constexpr int32_t kMouseClearSkybox = 1;
constexpr int32_t kMouseClearSolidColor = 2;

KAVRIN_EXTERN(SendMouseEvents_GetMousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(Vector3&));
KAVRIN_EXTERN(SendMouseEvents_GetMouseButton, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(SendMouseEvents_GetMouseButtonDown, "ZolvaEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(SendMouseEvents_ScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(SendMouseEvents_ScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(SendMouseEvents_SendMessage, "ZolvaEngine.GameObject::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
              void(GameObject*, String*, kavrin::Object*, SendMessageOptions));

SendMouseEventsStatics* MouseStatics() { return kavrin::ClassStatics<SendMouseEventsStatics>(ZolvaEngine_SendMouseEvents); }

// ---- HitInfo ----

void HitInfo_SendMessage(HitInfo* self, String* name)
{
    // Most scripts handle only some of these messages, so an object without a handler must not
    // count as an error.
    SendMouseEvents_SendMessage(self->target, name, nullptr, SendMessageOptions::DontRequireReceiver);
}

// Set while both the target and the camera are alive.
bool HitInfo_op_Implicit(HitInfo exists)
{
    // A member of a null pointer is no address: test the pointers first.
    return exists.target != nullptr && exists.camera != nullptr && Object_op_Implicit(&exists.target->base) &&
           Object_op_Implicit(&exists.camera->base.base.base);
}

// Both members must match: the same object hit through another camera is a different hit and gets
// an exit followed by an enter.
bool HitInfo_Compare(HitInfo lhs, HitInfo rhs)
{
    // Null members are passed on as null, so two empty hits compare equal and a pointer resting
    // over nothing sends no message.
    return Object_op_Equality(lhs.target != nullptr ? &lhs.target->base : nullptr, rhs.target != nullptr ? &rhs.target->base : nullptr) &&
           Object_op_Equality(lhs.camera != nullptr ? &lhs.camera->base.base.base : nullptr,
                              rhs.camera != nullptr ? &rhs.camera->base.base.base : nullptr);
}

void SendMouseMessage(HitInfo& hit, const char* name)
{
    HitInfo_SendMessage(&hit, kavrin_string_new(name));
}

// ---- SendMouseEvents ----

kavrin::ArrayOf<HitInfo>* NewHitArray()
{
    // Each call makes a separate array, so writing the last or pressed hit never disturbs the
    // current one.
    return reinterpret_cast<kavrin::ArrayOf<HitInfo>*>(kavrin_array_new(ZolvaEngine_SendMouseEvents_HitInfo, kMouseHitCount));
}

void SendMouseEvents_cctor()
{
    SendMouseEventsStatics* statics = MouseStatics();
    statics->s_MouseUsed = false;
    statics->m_LastHit = NewHitArray();
    statics->m_MouseDownHit = NewHitArray();
    statics->m_CurrentHit = NewHitArray();
    statics->m_Cameras = nullptr;
}

void SendMouseEvents_SetMouseMoved() { MouseStatics()->s_MouseUsed = true; }

void SendMouseEvents_HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo& hitInfo)
{
    // A camera without a GUI layer leaves hitInfo as it was, so the hit of an earlier camera
    // stands; a layer with no element under the pointer empties it.
    auto* layer = reinterpret_cast<GUILayer*>(Component_GetComponentOf(&camera->base.base, ZolvaEngine_GUILayer));
    if (!Object_op_Implicit(layer != nullptr ? &layer->base.base.base : nullptr))
        return;
    GUIElement* element = GUILayer_HitTest(layer, mousePosition);
    if (Object_op_Implicit(element != nullptr ? &element->base.base.base : nullptr))
        hitInfo = HitInfo{Component_get_gameObject(&element->base.base), camera};
    else
        hitInfo = HitInfo{nullptr, nullptr};
}

// Slots are handled independently, so one click can reach a GUI element, a 3D object and a 2D
// object in the same pass. Button messages go out before the hover messages of that slot.
void SendMouseEvents_SendEvents(int32_t i, HitInfo hit)
{
    SendMouseEventsStatics* statics = MouseStatics();
    HitInfo& down = (*statics->m_MouseDownHit)[i];
    HitInfo& last = (*statics->m_LastHit)[i];
    const bool pressed = SendMouseEvents_GetMouseButtonDown(0);
    const bool held = SendMouseEvents_GetMouseButton(0);
    // The press is tested before the held state, so a pass that reports both sends OnMouseDown and
    // no drag; drags begin with a later pass.
    if (pressed)
    {
        // A press over nothing stores no hit, so nothing is dragged or released afterwards unless
        // the slot already held one.
        if (HitInfo_op_Implicit(hit))
        {
            down = hit;
            SendMouseMessage(down, "OnMouseDown");
        }
    }
    else if (held)
    {
        if (HitInfo_op_Implicit(down))
            SendMouseMessage(down, "OnMouseDrag");
    }
    else if (HitInfo_op_Implicit(down))
    {
        // The click message needs the pointer to be back on the pressed hit, and it precedes
        // OnMouseUp, which is sent wherever the pointer is. Press on A and release on B: A gets
        // OnMouseUp alone.
        if (HitInfo_Compare(hit, down))
            SendMouseMessage(down, "OnMouseUpAsButton");
        SendMouseMessage(down, "OnMouseUp");
        // Emptying the slot ends the press; otherwise OnMouseUp would repeat on every pass with
        // the button up.
        down = HitInfo{nullptr, nullptr};
    }

    // With A as the last hit and B as the new one, A gets OnMouseExit, then B gets OnMouseEnter
    // and OnMouseOver. On the next pass over B only OnMouseOver follows.
    if (!HitInfo_Compare(hit, last))
    {
        if (HitInfo_op_Implicit(last))
            SendMouseMessage(last, "OnMouseExit");
        if (HitInfo_op_Implicit(hit))
        {
            SendMouseMessage(hit, "OnMouseEnter");
            SendMouseMessage(hit, "OnMouseOver");
        }
    }
    else if (HitInfo_op_Implicit(hit))
        SendMouseMessage(hit, "OnMouseOver");
    // Stored even when empty, so coming back to the same object later counts as a new enter.
    last = hit;
}

// Where the pointer lies for this camera: the display-relative position, or the screen position
// when the camera's pixel rectangle holds it; false when this camera does not see the pointer.
bool SendMouseEventsPointerFor(Camera* camera, Vector3 mousePosition, Vector3& event)
{
    const int32_t display = Camera_get_targetDisplay(camera);
    event = Display_RelativeMouseAt(mousePosition);
    // A zero vector from Display_RelativeMouseAt means no display-relative position is available,
    // and the pixel rectangle decides instead.
    if (!Vector3_op_Equality(event, Vector3{0.0f, 0.0f, 0.0f}))
    {
        // The z component carries the index of the display the pointer is on.
        if ((int32_t)event.z != display)
            return false;
        float width = (float)SendMouseEvents_ScreenWidth();
        float height = (float)SendMouseEvents_ScreenHeight();
        kavrin::ArrayOf<Display*>* displays = Display_Statics()->displays;
        // Display 0, or an index past the display list, keeps the screen size taken above.
        if (display > 0 && displays != nullptr && display < (int32_t)displays->length)
        {
            width = (float)Display_get_systemWidth((*displays)[display]);
            height = (float)Display_get_systemHeight((*displays)[display]);
        }
        const float u = event.x / width;
        const float v = event.y / height;
        // The bounds are those of the whole display with both ends included: x = 960 on a width of
        // 1920 gives u = 0.5, and x = 1920 gives 1.0 and still passes.
        return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
    }
    // The rectangle's own containment: minimum edges inclusive, maximum edges exclusive.
    const Rect pixels = Camera_get_pixelRect(camera);
    const bool inside = mousePosition.x >= pixels.m_XMin && mousePosition.x < pixels.m_XMin + pixels.m_Width &&
                        mousePosition.y >= pixels.m_YMin && mousePosition.y < pixels.m_YMin + pixels.m_Height;
    if (!inside)
        return false;
    event = mousePosition;
    return true;
}

void SendMouseEvents_DoSendMouseEvents(int32_t skipRTCameras)
{
    SendMouseEventsStatics* statics = MouseStatics();
    Vector3 mousePosition = {};
    SendMouseEvents_GetMousePosition(mousePosition);
    const int32_t count = Camera_get_allCamerasCount();
    // The array is replaced only when the number of cameras changes, which spares an allocation on
    // most passes; its contents are refreshed each time.
    if (statics->m_Cameras == nullptr || (int32_t)statics->m_Cameras->length != count)
        statics->m_Cameras = reinterpret_cast<kavrin::ArrayOf<Camera*>*>(kavrin_array_new(ZolvaEngine_Camera, (uintptr_t)count));
    Camera_GetAllCameras(statics->m_Cameras);

    kavrin::ArrayOf<HitInfo>& current = *statics->m_CurrentHit;
    // Needed on every pass, because a camera may leave a slot unwritten and the hit of the
    // previous pass would then look current.
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        current[i] = HitInfo{nullptr, nullptr};

    // When the flag skips picking, the slots stay empty: hovered objects get their exit and a
    // pressed object can still be released.
    if (!statics->s_MouseUsed)
    {
        kavrin::ArrayOf<Camera*>& cameras = *statics->m_Cameras;
        for (uint32_t c = 0; c < cameras.length; ++c)
        {
            Camera* camera = cameras[c];
            if (!Object_op_Implicit(camera != nullptr ? &camera->base.base.base : nullptr))
                continue;
            // A nonzero argument leaves out cameras that draw into a texture rather than to the
            // screen.
            if (skipRTCameras != 0)
            {
                Texture* target = Camera_get_targetTexture(camera);
                if (Object_op_Implicit(target != nullptr ? &target->base : nullptr))
                    continue;
            }
            Vector3 event = {};
            if (!SendMouseEventsPointerFor(camera, mousePosition, event))
                continue;

            // Runs before the event mask is looked at, so a camera with a zero mask still takes
            // part in GUI hits.
            SendMouseEvents_HitTestLegacyGUI(camera, event, current[kMouseHitGUILayer]);
            const int32_t eventMask = Camera_get_eventMask(camera);
            if (eventMask == 0)
                continue;

            const Ray ray = Camera_ScreenPointToRay_Vector3(camera, event);
            const float dz = ray.m_Direction.z;
            // The ray must run from the near to the far plane, whose gap is measured along z. Near
            // 1, far 101 and dz = -0.5 give |100 / -0.5| = 200. A ray with almost no z component
            // would divide by zero, so it gets no limit.
            const float distance = Mathf_Approximately(0.0f, dz)
                                       ? std::numeric_limits<float>::infinity()
                                       : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / dz);
            // A layer must be both drawn by the camera and open to its events: culling 0110 and
            // events 0011 leave 0010.
            const int32_t mask = Camera_get_cullingMask(camera) & eventMask;
            const int32_t clearFlags = Camera_get_clearFlags(camera);
            const bool hidesEarlier = clearFlags == kMouseClearSkybox || clearFlags == kMouseClearSolidColor;

            GameObject* hit3D = Camera_RaycastTry(camera, ray, distance, mask);
            // A later camera's hit replaces an earlier one. On a miss the earlier hit survives
            // only if this camera does not clear what was drawn before it.
            if (Object_op_Implicit(hit3D != nullptr ? &hit3D->base : nullptr))
                current[kMouseHit3D] = HitInfo{hit3D, camera};
            else if (hidesEarlier)
                current[kMouseHit3D] = HitInfo{nullptr, nullptr};

            GameObject* hit2D = Camera_RaycastTry2D(camera, ray, distance, mask);
            if (Object_op_Implicit(hit2D != nullptr ? &hit2D->base : nullptr))
                current[kMouseHit2D] = HitInfo{hit2D, camera};
            else if (hidesEarlier)
                current[kMouseHit2D] = HitInfo{nullptr, nullptr};
        }
    }

    // Sending starts once all cameras are done, so only the final hit of each slot produces
    // messages.
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        SendMouseEvents_SendEvents(i, current[i]);
    statics->s_MouseUsed = false;
}
}
}

using namespace ZolvaEngine;

// NewHitArray uses this class as its element type, so the registered fields have to follow the
// HitInfo struct.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SendMouseEvents_HitInfo, HitInfo, kCoreModuleAssembly, "private struct ZolvaEngine.SendMouseEvents/HitInfo")
    KAVRIN_FIELD(target, "public")
    KAVRIN_FIELD(camera, "public")
    KAVRIN_METHOD(HitInfo_SendMessage, "public SendMessage(name)")
    KAVRIN_METHOD(HitInfo_op_Implicit, "public static op_Implicit(exists)")
    KAVRIN_METHOD(HitInfo_Compare, "public static Compare(lhs, rhs)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SendMouseEvents, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.SendMouseEvents")
    KAVRIN_STATICS(SendMouseEventsStatics)
    KAVRIN_STATIC_FIELD(s_MouseUsed, "private static")
    KAVRIN_STATIC_FIELD(m_LastHit, "private static readonly")
    KAVRIN_STATIC_FIELD(m_MouseDownHit, "private static readonly")
    KAVRIN_STATIC_FIELD(m_CurrentHit, "private static readonly")
    KAVRIN_STATIC_FIELD(m_Cameras, "private static")
    KAVRIN_METHOD(SendMouseEvents_cctor, "private static .cctor()")
    KAVRIN_METHOD(SendMouseEvents_SetMouseMoved, "private static SetMouseMoved()")
    KAVRIN_METHOD(SendMouseEvents_HitTestLegacyGUI, "private static HitTestLegacyGUI(camera, mousePosition, ref hitInfo)")
    KAVRIN_METHOD(SendMouseEvents_DoSendMouseEvents, "private static DoSendMouseEvents(skipRTCameras)")
    KAVRIN_METHOD(SendMouseEvents_SendEvents, "private static SendEvents(i, hit)")
KAVRIN_END_CLASS()
