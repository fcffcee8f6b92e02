/*
 * Saves what the viewer shows as two texts on a SavedView and puts it back later. Capture, apply
 * and describe all start from the same fresh snapshot of the registry's renderers, keyed by part
 * name, so nothing is cached between calls and the live scene stays the only source of truth.
 * Store writes the two texts, and Restore parses them again, parts first and camera second. Each
 * text is checked whole before it changes anything. Both directions end by logging a new reading
 * of the scene.
 */
#include "Scripts/App/SavedItems/ViewState.h"

#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace App
{
namespace
{
KAVRIN_EXTERN(ViewStateRendererEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(ZolvaEngine::Renderer*));
KAVRIN_EXTERN(ViewStateFrameCount, "ZolvaEngine.Time::get_frameCount()", int32_t());

void ViewStateLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, ("SavedItems: " + text).c_str(), nullptr); }

// Nine significant digits are enough for a float to survive the trip through text and back
// unchanged: 0.1f becomes "0.100000001", which parses to the same float again. The longest such
// text, sign and exponent included, fits well within the 32 characters.
std::string ViewStateNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

bool ViewStateHasFadedLook(ModelRegistry* registry, const std::string& name);

// The drawn parts by name, with their objects and states.
struct ViewStatePart
{
    ZolvaEngine::GameObject* object;
    int state;
};

// Builds the snapshot anew on each call and returns it empty when there is no registry. The
// objects are borrowed from the scene, so use the map at once rather than keep it. Being a
// std::map, it also gives the captured text its name order.
std::map<std::string, ViewStatePart> ViewStateParts()
{
    std::map<std::string, ViewStatePart> parts;
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr)
        return parts;
    ModelRegistry_ForEachRenderer(registry, [&](ZolvaEngine::Renderer* renderer) {
        if (renderer == nullptr)
            return;
        ZolvaEngine::GameObject* object = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(renderer));
        if (object == nullptr)
            return;
        const std::string name = ZolvaEngine::ScriptText(NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object)));
        // A part that is see-through by itself (no faded copy of its material) carries the faded
        // tag once it is shown again, only as the next double-tap step's mark: it looks as it
        // did, so it counts as shown.
        int state = 0;
        // The renderer is asked first, so a part that is switched off counts as hidden whatever
        // tag it carries.
        if (!ViewStateRendererEnabled(renderer))
            state = 2;
        else if (ZolvaEngine::ScriptText(ZolvaEngine::GameObject_get_tag(object)) == FadedTag && ViewStateHasFadedLook(registry, name))
            state = 1;
        // emplace keeps the first renderer met under a name; a later one with the same name
        // changes neither the object nor the state.
        parts.emplace(name, ViewStatePart{object, state});
    });
    return parts;
}

// Answers false only for a part that is in the table, is selectable and has no faded material. A
// name the table lacks, or a part of another kind, gives true, which leaves the decision to the
// tag alone.
bool ViewStateHasFadedLook(ModelRegistry* registry, const std::string& name)
{
    kavrin::Object* found = nullptr;
    if (!LayeredDictionary_TryGetValue(registry->partTable, &kavrin_string_new(name.c_str())->header, found))
        return true;
    DrawablePartRef* handle = PartRef_AsSelectable(reinterpret_cast<PartRef*>(found));
    return handle == nullptr || handle->fadedMaterial != nullptr;
}

// An empty text succeeds with no values, so the caller has to check the count. On failure `out`
// still holds the numbers read before the bad item. "1,,2" fails on its empty middle item, while a
// single trailing comma, as in "1,2,", adds no item and passes.
bool ViewStateParseFloats(const std::string& text, std::vector<float>& out)
{
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
    {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        // strtod stops at the first character it can't use, so "1.5x" is caught by the leftover
        // "x". An empty item needs its own test because it leaves nothing over and would read as
        // 0. The comparison of value with itself is false only for NaN, which strtod accepts as a
        // word.
        if (item.empty() || end == nullptr || *end != '\0' || !(value == value))
            return false;
        out.push_back(float(value));
    }
    return true;
}
}

std::string ViewState_CaptureCamera()
{
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr)
        return std::string();
    // The order is a contract with ViewState_ApplyCamera, which reads by index: angles at 0 to 2,
    // distance at 3, target at 4 to 6.
    return ViewStateNumber(orbit->Yaw) + "," + ViewStateNumber(orbit->Pitch) + "," + ViewStateNumber(orbit->Roll) + "," + ViewStateNumber(orbit->Distance) + "," +
           ViewStateNumber(orbit->Target.x) + "," + ViewStateNumber(orbit->Target.y) + "," + ViewStateNumber(orbit->Target.z);
}

std::string ViewState_CaptureParts()
{
    std::string text;
    // The separator goes in front of every entry but the first, so the text has no trailing ";": a
    // faded door and a hidden wall give "door:1;wall:2".
    for (const auto& [name, part] : ViewStateParts())
        text += (text.empty() ? "" : ";") + name + ":" + std::to_string(part.state);
    return text;
}

bool ViewState_ApplyCamera(const std::string& camera, std::string& problem)
{
    std::vector<float> values;
    // The count matters as much as the parse, since "1,2,3" parses without error. Both this test
    // and the one for the orbit come before the first write, so a false return leaves the camera
    // untouched.
    if (!ViewStateParseFloats(camera, values) || values.size() != 7)
    {
        problem = "the camera \"" + camera + "\" is not seven numbers";
        return false;
    }
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr)
    {
        problem = "there is no orbit camera";
        return false;
    }
    // A flight under way would carry the camera off the restored place on its next step.
    if (CameraRig* rig = CameraRig_get_Instance())
        rig->isFlying = false;
    orbit->Yaw = values[0];
    orbit->Pitch = values[1];
    orbit->Roll = values[2];
    orbit->Target = {values[4], values[5], values[6]};
    // The distance is not assigned like the other values but handed to CameraOrbit_Zoom, after the
    // angles and the target are in place.
    CameraOrbit_Zoom(orbit, values[3]);
    return true;
}

bool ViewState_ApplyParts(const std::string& parts, int& missing, std::string& problem)
{
    // Reset here so that the caller need not do it. After a false return it holds only the misses
    // met before the bad entry.
    missing = 0;
    std::map<std::string, ViewStatePart> scene = ViewStateParts();
    std::vector<std::pair<ZolvaEngine::GameObject*, int>> changes;
    std::istringstream in(parts);
    std::string entry;
    while (std::getline(in, entry, ';'))
    {
        // The last colon splits the entry, so a name may contain colons itself: "a:b:1" is part
        // "a:b" in state 1.
        const size_t colon = entry.rfind(':');
        const std::string state = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
        // The state must be exactly one of three single characters, which is what lets the line
        // below turn it into a number by subtracting '0'. An empty name, as in ":1", is refused
        // too. An empty text has no entries and succeeds without changing anything.
        if (colon == std::string::npos || colon == 0 || (state != "0" && state != "1" && state != "2"))
        {
            problem = "the part entry \"" + entry + "\" is not name:0, name:1 or name:2";
            return false;
        }
        // A name the model lacks is only counted, so a view still restores in part after the model
        // has changed. A name listed twice is queued twice, and its last state is applied last.
        const auto found = scene.find(entry.substr(0, colon));
        if (found == scene.end())
            ++missing;
        else
            changes.emplace_back(found->second.object, state[0] - '0');
    }
    // Checked whole before anything changes, so a bad text leaves the model as it was.
    for (const auto& [object, state] : changes)
        PartVisibility_ApplyState(object, state);
    return true;
}

std::string ViewState_Describe()
{
    std::string line = "camera";
    if (CameraOrbit* orbit = CameraOrbit_get_Instance())
    {
        // Five decimals are for reading in a log; the stored text keeps more digits. snprintf cuts
        // off whatever exceeds the buffer instead of writing past it.
        char text[256];
        std::snprintf(text, sizeof(text), " yaw %.5f pitch %.5f roll %.5f distance %.5f target %.5f,%.5f,%.5f", double(orbit->Yaw), double(orbit->Pitch),
                      double(orbit->Roll), double(orbit->Distance), double(orbit->Target.x), double(orbit->Target.y), double(orbit->Target.z));
        line += text;
    }
    else
        line += " none";
    std::string hidden, faded;
    for (const auto& [name, part] : ViewStateParts())
    {
        // For a shown part this binds to `faded`, but the test below keeps it from being added to
        // either list.
        std::string& list = part.state == 2 ? hidden : faded;
        if (part.state != 0)
            list += (list.empty() ? "" : ",") + name;
    }
    return line + "; hidden " + (hidden.empty() ? "none" : hidden) + "; faded " + (faded.empty() ? "none" : faded);
}

// Overwrites both texts. Without an orbit the camera text is empty, and a later restore then
// leaves the camera alone instead of failing.
void ViewState_Store(SavedView* view)
{
    view->camera = kavrin_string_new(ViewState_CaptureCamera().c_str());
    view->parts = kavrin_string_new(ViewState_CaptureParts().c_str());
    ViewStateLog(ZolvaEngine::LogType::Log, "view " + ZolvaEngine::ScriptText(view->id) + " taken in frame " + std::to_string(ViewStateFrameCount()) + ": " + ViewState_Describe());
}

bool ViewState_Restore(SavedView* view)
{
    const std::string id = ZolvaEngine::ScriptText(view->id);
    const std::string camera = view->camera != nullptr ? ZolvaEngine::ScriptText(view->camera) : std::string();
    const std::string parts = view->parts != nullptr ? ZolvaEngine::ScriptText(view->parts) : std::string();
    // One text is enough to go on: each is applied only if it isn't empty. A null field was turned
    // into an empty text above, so the two cases behave alike.
    if (camera.empty() && parts.empty())
    {
        ViewStateLog(ZolvaEngine::LogType::Warning, "view " + id + " keeps no camera nor parts (an older record); nothing is restored");
        return false;
    }
    std::string problem;
    int missing = 0;
    // `missing` stays 0 when there is no parts text, so the warning further down is not logged for
    // such a view.
    if (!parts.empty() && !ViewState_ApplyParts(parts, missing, problem))
    {
        ViewStateLog(ZolvaEngine::LogType::Error, "view " + id + " is not restored: " + problem);
        return false;
    }
    // The parts have already been applied by now. If the camera fails, the result is false but the
    // parts keep their restored states.
    if (!camera.empty() && !ViewState_ApplyCamera(camera, problem))
    {
        ViewStateLog(ZolvaEngine::LogType::Error, "view " + id + "'s camera is not restored: " + problem);
        return false;
    }
    if (missing > 0)
        ViewStateLog(ZolvaEngine::LogType::Warning, "view " + id + " names " + std::to_string(missing) + " parts the model lacks; they are skipped");
    ViewStateLog(ZolvaEngine::LogType::Log, "view " + id + " restored: " + ViewState_Describe());
    return true;
}
}
