#pragma once

// What the app's main-scene run tests share: the main scene's numbers (SampleData/App/level2.txt),
// the parts file of its model (SampleData/App/Models/anatomy.parts.txt), where a part's point lies
// in the world and the pixel the scene's camera projects it to, and the touch tests' bench widgets.

#include "Classes/Tests/CaptureRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// A screen of the main-screen runs: its size in points and scale, the device, and the main
// canvas's scale factor there (the screen scale's rule: 2 on a phone of a longer side of 1025
// pixels or more, the authored 1 below; on a tablet 1.5 + longer side / 2436 x (2.5 - 1.5)).
struct MainRunScreen
{
    const char* name;
    int points[2];
    int scale;
    const char* device;
    bool tablet;
    int Width() const { return points[0] * scale; }
    int Height() const { return points[1] * scale; }
    double Canvas() const
    {
        const int longer = std::max(Width(), Height());
        if (tablet)
            return longer >= 1335 ? 1.5 + double(longer) / 2436 * 1.0 : 1.5;
        return longer >= 1025 ? 2.0 : 1.0;
    }
    // The screen's size in canvas units.
    double UnitsWide() const { return Width() / Canvas(); }
    double UnitsHigh() const { return Height() / Canvas(); }
    // The player's options for this screen.
    std::string ShellOptions() const
    {
        return " --screen " + std::to_string(points[0]) + "x" + std::to_string(points[1]) + "@" + std::to_string(scale) + " --device-model " + device;
    }
};
// A one-finger tap of a session at a canvas point (units from the lower left; the session's
// points run from the top), ended `hold` frames after it begins.
inline void SessionTap(std::ostream& out, int frame, const MainRunScreen& screen, double x, double y, int hold = 2)
{
    const double k = screen.Canvas() / screen.scale, py = (screen.UnitsHigh() - y) * k;
    out << "frame " << frame << " began id=1 x=" << x * k << " y=" << py << "\n";
    out << "frame " << frame + hold << " ended id=1 x=" << x * k << " y=" << py << "\n";
}

struct ViewerVec
{
    double x, y, z;
};

// The main scene's numbers (SampleData/App/level2.txt, level3.txt): the model's root, the camera
// (looking along +z, 60 degrees of vertical view) and its clear colour, in the model's own units:
// the model's parent scales the chest by kViewerModelScale, and the camera's first place is as
// many times farther, so every point of the world is these numbers times the scale and the
// picture is the same. The run's screen (160 x 120 points at scale 2, so the thin ribs are a few
// pixels wide) unless a test picks another with ViewerUseScreen.
constexpr double kViewerModelScale = 5;
constexpr ViewerVec kViewerModelRoot{0, 1, 0};
constexpr ViewerVec kViewerCamera{0, 1, -3};
constexpr double kViewerFov = 60;
constexpr int kViewerWidth = 320, kViewerHeight = 240;

// The screen the projections below use, in pixels (the default the 160 x 120 point run's).
struct ViewerScreen
{
    int width = kViewerWidth, height = kViewerHeight;
};
inline ViewerScreen& ViewerScreenInUse()
{
    static ViewerScreen screen;
    return screen;
}
inline void ViewerUseScreen(int width, int height) { ViewerScreenInUse() = {width, height}; }

// A world point (in the world's own units) in the model's units.
inline ViewerVec ViewerModelUnits(ViewerVec world) { return {world.x / kViewerModelScale, world.y / kViewerModelScale, world.z / kViewerModelScale}; }

// The main screen's canvas (level2.txt): the navigation bar's 44 units along the top, the tab
// bar's 49 along the bottom, and the content area, centred 2.5 units below the canvas's centre
// and 93 shorter than it (so its bottom lies 44 units up). The tool column stands 6 units in from
// the content area's right edge, its 44-unit toggles from 8 units up, 52 apart: 0 fade, 1 hide,
// 2 fade the others, 3 isolate, 4 draw, 5 callouts, 6 key. The home button fills the navigation
// bar's right 44 units.
constexpr double kViewerNavBar = 44, kViewerTabBar = 49, kViewerContentShift = 2.5, kViewerContentShrink = 93;
constexpr double kViewerToolInset = 6, kViewerToolBottom = 8, kViewerToolSize = 44, kViewerToolStep = 52;
inline double ViewerContentBottom(double canvasHeight) { return canvasHeight / 2 + kViewerContentShift - (canvasHeight - kViewerContentShrink) / 2; }
inline double ViewerContentTop(double canvasHeight) { return canvasHeight / 2 + kViewerContentShift + (canvasHeight - kViewerContentShrink) / 2; }

// A rectangle of the canvas in units from its lower left.
struct ViewerRect
{
    double x, y, w, h;
};
inline ViewerRect ViewerToolRect(int index, double canvasWidth, double canvasHeight)
{
    return {canvasWidth - kViewerToolInset - kViewerToolSize, ViewerContentBottom(canvasHeight) + kViewerToolBottom + index * kViewerToolStep,
            kViewerToolSize, kViewerToolSize};
}
inline ViewerRect ViewerHomeRect(double canvasWidth, double canvasHeight) { return {canvasWidth - 44, canvasHeight - 44, 44, 44}; }
// The pixel (column, row from the top) of a canvas point at a scale factor on a screen of that height.
inline std::pair<int, int> ViewerCanvasPixel(double x, double y, double scale, int screenHeight)
{
    return {int(std::floor(x * scale)), screenHeight - 1 - int(std::floor(y * scale))};
}
inline std::pair<int, int> ViewerRectCentrePixel(const ViewerRect& r, double scale, int screenHeight)
{
    return ViewerCanvasPixel(r.x + r.w / 2, r.y + r.h / 2, scale, screenHeight);
}
// The scene's line "+ <object> <component> {...}" (empty without it).
inline std::string SceneComponentLine(const std::string& scene, const std::string& object, const std::string& component)
{
    const std::string start = "+ " + object + " " + component + " {";
    size_t at = scene.rfind(start, 0) == 0 ? 0 : scene.find("\n" + start);
    if (at == std::string::npos)
        return {};
    at += scene[at] == '\n' ? 1 : 0;
    return scene.substr(at, scene.find('\n', at) - at);
}
// A number field (`"field": n`) of a component line; NaN without it.
inline double SceneNumberField(const std::string& line, const std::string& field)
{
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("\"" + field + "\": (-?[0-9.]+)")))
        return std::nan("");
    return std::atof(m[1].str().c_str());
}
// A colour field (`"field": {"r": .., "g": .., "b": ..}`) of a component line, each 0..1; -1s
// without it.
inline std::array<double, 3> SceneColourField(const std::string& line, const std::string& field)
{
    std::smatch m;
    const std::regex pattern("\"" + field + "\": \\{\"r\": ([0-9.]+), \"g\": ([0-9.]+), \"b\": ([0-9.]+)");
    if (!std::regex_search(line, m, pattern))
        return {-1, -1, -1};
    return {std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()), std::atof(m[3].str().c_str())};
}

// An object line of a scene source ("name parent x y z key=value ..."): its parent, position and
// rectangle settings (the defaults a line without them gets).
struct SceneWidget
{
    std::string parent;
    double x = 0, y = 0;
    double anchorMin[2] = {0, 0}, anchorMax[2] = {0, 0}, pivot[2] = {0.5, 0.5}, sizeDelta[2] = {0, 0};
};
// Every object line of the scene by its object's name.
inline std::map<std::string, SceneWidget> ReadSceneWidgets(const std::string& scene)
{
    std::map<std::string, SceneWidget> objects;
    std::istringstream in(scene);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || std::string("#=+@").find(line[0]) != std::string::npos)
            continue;
        std::istringstream words(line);
        std::string name, parent, x, y, z, word;
        if (!(words >> name >> parent >> x >> y >> z))
            continue;
        char* end = nullptr;
        SceneWidget o;
        o.parent = parent;
        o.x = std::strtod(x.c_str(), &end);
        if (*end != 0)
            continue;
        o.y = std::strtod(y.c_str(), &end);
        if (*end != 0)
            continue;
        while (words >> word)
        {
            const size_t equals = word.find('=');
            const std::string key = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
            double* pair = key == "anchorMin" ? o.anchorMin : key == "anchorMax" ? o.anchorMax : key == "pivot" ? o.pivot : key == "sizeDelta" ? o.sizeDelta : nullptr;
            if (pair != nullptr)
                std::sscanf(value.c_str(), "%lf,%lf", &pair[0], &pair[1]);
        }
        objects[name] = o;
    }
    return objects;
}

// A rectangle of a scene object in canvas units: lower left and size, y up.
struct SceneRect
{
    double x = 0, y = 0, w = 0, h = 0;
    double Top() const { return y + h; }
};
// An object's rectangle from the scene's object lines, its parents resolved up to `root` (the
// canvas, `rootW` x `rootH` units from the origin); a failure for an object the lines lack.
inline SceneRect SceneWidgetRect(const std::map<std::string, SceneWidget>& objects, const std::string& name, const std::string& root, double rootW,
                                 double rootH)
{
    if (name == root)
        return {0, 0, rootW, rootH};
    const auto found = objects.find(name);
    if (found == objects.end())
    {
        ADD_FAILURE() << "the scene has no object " << name;
        return {};
    }
    const SceneWidget& o = found->second;
    const SceneRect parent = SceneWidgetRect(objects, o.parent, root, rootW, rootH);
    const double pw[2] = {parent.w, parent.h}, pmin[2] = {parent.x, parent.y}, position[2] = {o.x, o.y};
    double size[2], low[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        size[axis] = (o.anchorMax[axis] - o.anchorMin[axis]) * pw[axis] + o.sizeDelta[axis];
        const double anchorAt = o.anchorMin[axis] + (o.anchorMax[axis] - o.anchorMin[axis]) * o.pivot[axis];
        low[axis] = pmin[axis] + anchorAt * pw[axis] + position[axis] - o.pivot[axis] * size[axis];
    }
    return {low[0], low[1], size[0], size[1]};
}
// The whole pixels inside a canvas rectangle on a screen `height` pixels tall at `scale` pixels
// per unit: left, top row, right and bottom row (both exclusive).
struct PixelBox
{
    int left, top, right, bottom;
};
inline PixelBox ScenePixelBox(const SceneRect& r, double scale, int height)
{
    return {int(std::ceil(r.x * scale)), int(std::ceil(height - r.Top() * scale)), int(std::floor((r.x + r.w) * scale)), int(std::floor(height - r.y * scale))};
}
// The guided tour's topics the index (Onboarding/TopicIndex.xml's text) shows, each a row of the
// main menu's list; their ids in order into `ids` when given.
inline int ShownTourTopics(const std::string& index, std::vector<std::string>* ids = nullptr)
{
    int topics = 0;
    for (size_t at = index.find("<TopicIndex "); at != std::string::npos; at = index.find("<TopicIndex ", at + 1))
    {
        const std::string element = index.substr(at, index.find('>', at) - at);
        if (element.find("hidden=\"true\"") != std::string::npos)
            continue;
        ++topics;
        if (ids != nullptr)
        {
            std::smatch id;
            ids->push_back(std::regex_search(element, id, std::regex("\\sid=\"([^\"]*)\"")) ? id[1].str() : std::string());
        }
    }
    return topics;
}

// The pixel of a capture of a run on `screen` under a canvas point (units from the lower left),
// clamped into the frame.
inline const uint8_t* ScreenPixelAt(const CapturedFrame& frame, const MainRunScreen& screen, double x, double y)
{
    const auto [column, row] = ViewerCanvasPixel(x, y, screen.Canvas(), screen.Height());
    return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
}
// The pixels of a canvas rectangle, sampled every half unit, that pass `ink`.
template<class Ink>
int CountScreenPixels(const CapturedFrame& frame, const MainRunScreen& screen, const ViewerRect& r, Ink ink)
{
    int count = 0;
    for (double y = r.y + 0.25; y < r.y + r.h; y += 0.5)
        for (double x = r.x + 0.25; x < r.x + r.w; x += 0.5)
            count += ink(ScreenPixelAt(frame, screen, x, y)) ? 1 : 0;
    return count;
}
// Capture `index` of a run on `screen`; a failure when it is missing or of another width.
inline CapturedFrame ReadScreenFrame(const fs::path& captures, int index, const MainRunScreen& screen)
{
    CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
    EXPECT_TRUE(frame.read) << index << ": " << frame.error;
    if (frame.read)
    {
        EXPECT_EQ(screen.Width(), frame.width);
    }
    return frame;
}

// One group or part line of the parts file: its parent and settings.
struct ViewerPart
{
    std::string parent;
    std::map<std::string, std::string> settings;
};

inline std::vector<double> ViewerNumbers(const std::string& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::atof(item.c_str()));
    return out;
}

inline std::map<std::string, ViewerPart> ViewerReadParts(const fs::path& file)
{
    std::map<std::string, ViewerPart> parts;
    std::istringstream in(ReadTextFile(file));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string keyword, name, word;
        words >> keyword >> name;
        if (keyword != "group" && keyword != "part")
            continue;
        ViewerPart part;
        while (words >> word)
        {
            const size_t equals = word.find('=');
            if (equals != std::string::npos)
                part.settings[word.substr(0, equals)] = word.substr(equals + 1);
        }
        part.parent = part.settings.count("parent") ? part.settings["parent"] : "";
        parts[name] = part;
    }
    return parts;
}

// A point of a part (in its own frame) in the world: its rotation (z, then x, then y, degrees), then
// its position, then its groups' positions up to the model's root. The groups here are not turned
// (checked).
inline ViewerVec ViewerWorld(const std::map<std::string, ViewerPart>& parts, const std::string& name, ViewerVec local)
{
    const ViewerPart& part = parts.at(name);
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const std::vector<double> rot = part.settings.count("rot") ? ViewerNumbers(part.settings.at("rot")) : std::vector<double>{0, 0, 0};
    ViewerVec p = local;
    const double cz = std::cos(rot[2] * toRadians), sz = std::sin(rot[2] * toRadians);
    p = {p.x * cz - p.y * sz, p.x * sz + p.y * cz, p.z};
    const double cx = std::cos(rot[0] * toRadians), sx = std::sin(rot[0] * toRadians);
    p = {p.x, p.y * cx - p.z * sx, p.y * sx + p.z * cx};
    const double cy = std::cos(rot[1] * toRadians), sy = std::sin(rot[1] * toRadians);
    p = {p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy};
    for (std::string at = name; !at.empty(); at = parts.at(at).parent)
    {
        const ViewerPart& each = parts.at(at);
        if (at != name)
        {
            EXPECT_EQ(0u, each.settings.count("rot")) << at << ": this test takes groups unturned";
        }
        if (each.settings.count("pos"))
        {
            const std::vector<double> pos = ViewerNumbers(each.settings.at("pos"));
            p = {p.x + pos[0], p.y + pos[1], p.z + pos[2]};
        }
    }
    return {p.x + kViewerModelRoot.x, p.y + kViewerModelRoot.y, p.z + kViewerModelRoot.z};
}

// The pixel (column, row from the top) a world point projects to.
inline std::pair<double, double> ViewerProject(ViewerVec p)
{
    const int width = ViewerScreenInUse().width, height = ViewerScreenInUse().height;
    const double t = std::tan(kViewerFov * 0.5 * 3.14159265358979323846 / 180), aspect = double(width) / height;
    const double depth = p.z - kViewerCamera.z;
    const double ndcX = (p.x - kViewerCamera.x) / (depth * t * aspect), ndcY = (p.y - kViewerCamera.y) / (depth * t);
    return {(ndcX + 1) * 0.5 * width, (1 - ndcY) * 0.5 * height};
}

// How many lines of the text are exactly this line (the name these tests have used).
inline int ViewerCountLines(const std::string& text, const std::string& line) { return CountLogLines(text, line); }

// The touch tests' bench widgets, added to a copy of the app's sources (the main scene holds only
// the app): on the main canvas, anchored at its lower left, a drawer handle 40 units square at
// (10, 70) that a swipe to the right starting on it switches on (its check mark 5 units inside it
// shows), and a panel 44 units square at (100, 0) dragged with one finger (margins 0). They draw
// where they drew in the scene, above the bars and under the drawing overlay, the menus and the
// dialogs. False when the scene lacks the lines they go beside.
inline bool AddTouchBenchWidgets(const fs::path& sources)
{
    std::string scene = ReadTextFile(sources / "level2.txt");
    const std::string objectsBefore = "DrawingMode AppCanvas ", componentsAfter = "+ TouchEvents Sample.InputOpener\n";
    const size_t objects = scene.find("\n" + objectsBefore);
    if (objects == std::string::npos || scene.find(componentsAfter) == std::string::npos)
        return false;
    scene.insert(objects + 1, "Drawer AppCanvas 10 70 0 anchorMin=0,0 anchorMax=0,0 pivot=0,0 sizeDelta=40,40\n"
                              "DrawerMark Drawer 0 0 0 anchorMin=0,0 anchorMax=1,1 pivot=0.5,0.5 sizeDelta=-10,-10\n"
                              "DragPanel AppCanvas 100 0 0 anchorMin=0,0 anchorMax=0,0 pivot=0,0 sizeDelta=44,44\n");
    scene.insert(scene.find(componentsAfter) + componentsAfter.size(),
                 "= Drawer CanvasRenderer\n"
                 "= DrawerMark CanvasRenderer\n"
                 "= DragPanel CanvasRenderer\n"
                 "+ Drawer ZolvaEngine.UI.Image {\"m_Color\": {\"r\": 0.3, \"g\": 0.3, \"b\": 0.35, \"a\": 1}}\n"
                 "+ DrawerMark ZolvaEngine.UI.Image {\"m_Color\": {\"r\": 0.1, \"g\": 0.9, \"b\": 0.2, \"a\": 1}, \"m_RaycastTarget\": false}\n"
                 "+ Drawer App.SwipeToggle {\"m_Transition\": 0, \"m_TargetGraphic\": {\"$object\": \"Drawer\", \"$component\": \"Image\"}, "
                 "\"animate\": false, \"graphic\": {\"$object\": \"DrawerMark\", \"$component\": \"Image\"}, \"isOn\": false, \"direction\": false}\n"
                 "+ DragPanel ZolvaEngine.UI.Image {\"m_Color\": {\"r\": 0.95, \"g\": 0.55, \"b\": 0.1, \"a\": 1}}\n"
                 "+ DragPanel Sample.DragPanel\n");
    std::ofstream(sources / "level2.txt") << scene;
    return true;
}

// The main scene's lighting (level2.txt): the ambient colour, the directional light's colour and
// the unit direction towards it (the light turned 25 degrees about x, then -20 about y, shines
// along its turned +z; the shaders take the opposite direction).
constexpr ViewerVec kViewerAmbient{0.22, 0.22, 0.26};
constexpr ViewerVec kViewerLightColour{1, 0.96, 0.9};
inline ViewerVec ViewerTowardsLight()
{
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const double ax = 25 * toRadians, ay = -20 * toRadians;
    // (0, 0, 1) turned about x, then about y.
    const ViewerVec forward{std::cos(ax) * std::sin(ay), -std::sin(ax), std::cos(ax) * std::cos(ay)};
    return {-forward.x, -forward.y, -forward.z};
}

// The ray from the camera through the centre of a pixel (column, row from the top): its unit
// direction.
inline ViewerVec ViewerPixelRay(int column, int row)
{
    const int width = ViewerScreenInUse().width, height = ViewerScreenInUse().height;
    const double t = std::tan(kViewerFov * 0.5 * 3.14159265358979323846 / 180), aspect = double(width) / height;
    const double ndcX = (column + 0.5) / width * 2 - 1, ndcY = 1 - (row + 0.5) / height * 2;
    const ViewerVec d{ndcX * t * aspect, ndcY * t, 1};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / length, d.y / length, d.z / length};
}

// Where the camera's ray first meets the axis-aligned ellipsoid of `radii` round `centre`, with
// the surface's unit normal there; false when it misses.
inline bool ViewerEllipsoidHit(ViewerVec ray, ViewerVec centre, ViewerVec radii, ViewerVec& point, ViewerVec& normal)
{
    // In the ellipsoid's unit-sphere frame: |o + s d|^2 = 1.
    const ViewerVec o{(kViewerCamera.x - centre.x) / radii.x, (kViewerCamera.y - centre.y) / radii.y, (kViewerCamera.z - centre.z) / radii.z};
    const ViewerVec d{ray.x / radii.x, ray.y / radii.y, ray.z / radii.z};
    const double a = d.x * d.x + d.y * d.y + d.z * d.z, b = 2 * (o.x * d.x + o.y * d.y + o.z * d.z), c = o.x * o.x + o.y * o.y + o.z * o.z - 1;
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return false;
    const double s = (-b - std::sqrt(disc)) / (2 * a);
    if (s <= 0)
        return false;
    point = {kViewerCamera.x + s * ray.x, kViewerCamera.y + s * ray.y, kViewerCamera.z + s * ray.z};
    const ViewerVec n{(point.x - centre.x) / (radii.x * radii.x), (point.y - centre.y) / (radii.y * radii.y), (point.z - centre.z) / (radii.z * radii.z)};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    normal = {n.x / length, n.y / length, n.z / length};
    return true;
}

// The lit colour (0..1) of a surface of `colour` with this normal: ambient plus the light's N.L,
// as the app's diffuse shaders light it.
inline ViewerVec ViewerLit(ViewerVec colour, ViewerVec normal)
{
    const ViewerVec l = ViewerTowardsLight();
    const double diffuse = std::max(0.0, normal.x * l.x + normal.y * l.y + normal.z * l.z);
    return {colour.x * (kViewerAmbient.x + kViewerLightColour.x * diffuse), colour.y * (kViewerAmbient.y + kViewerLightColour.y * diffuse),
            colour.z * (kViewerAmbient.z + kViewerLightColour.z * diffuse)};
}

// The shortest distance from the camera's ray to a point.
inline double ViewerRayDistance(ViewerVec ray, ViewerVec p)
{
    const ViewerVec v{p.x - kViewerCamera.x, p.y - kViewerCamera.y, p.z - kViewerCamera.z};
    const double along = v.x * ray.x + v.y * ray.y + v.z * ray.z;
    const ViewerVec off{v.x - along * ray.x, v.y - along * ray.y, v.z - along * ray.z};
    return std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
}

// A setting of a parts-file line as numbers (empty when the line has none).
inline std::vector<double> ViewerSetting(const std::map<std::string, ViewerPart>& parts, const std::string& name, const std::string& key)
{
    const ViewerPart& part = parts.at(name);
    return part.settings.count(key) ? ViewerNumbers(part.settings.at(key)) : std::vector<double>{};
}

// The nearest the camera's ray comes to the centre line of any arc part (a rib: x = a cos(angle),
// z = c sin(angle) between its two angles, falling by its drop from start to end), sampled finely.
inline double ViewerNearestArc(const std::map<std::string, ViewerPart>& parts, ViewerVec ray)
{
    constexpr double toRadians = 3.14159265358979323846 / 180;
    double nearest = 1e9;
    for (const auto& [name, part] : parts)
    {
        if (!part.settings.count("surface") || part.settings.at("surface") != "arc")
            continue;
        const std::vector<double> radii = ViewerSetting(parts, name, "radii");
        const double from = std::atof(part.settings.at("from").c_str()), to = std::atof(part.settings.at("to").c_str());
        const double drop = part.settings.count("drop") ? std::atof(part.settings.at("drop").c_str()) : 0;
        for (int i = 0; i <= 2000; ++i)
        {
            const double f = i / 2000.0, angle = (from + (to - from) * f) * toRadians;
            nearest = std::min(nearest, ViewerRayDistance(ray, ViewerWorld(parts, name, {radii[0] * std::cos(angle), -drop * f, radii[1] * std::sin(angle)})));
        }
    }
    return nearest;
}

// The settings toggle that opens and closes the row: the tool column's slot after the help toggle.
constexpr double kSettingsToggleRight = 6, kSettingsToggleUp = 424, kSettingsToggleSize = 44;
inline std::pair<double, double> SettingsToggleCentre(double canvasWidth, double canvasHeight)
{
    return {canvasWidth - kSettingsToggleRight - kSettingsToggleSize / 2, ViewerContentBottom(canvasHeight) + kSettingsToggleUp + kSettingsToggleSize / 2};
}
// The model view's settings row (level2.txt, "layout groups and settings"): a wrap layout group
// 130 units in from the content area's left edge and 186 narrower than it, its rectangle one row
// of 44 units from 240 below the content area's top, cells 160 wide and 4 apart both ways. The
// rule of that group: as many columns as fit (c cells and c - 1 gaps within the width, at least
// one), rows counted from the last child, the incomplete row first and on top, each row 48 units
// above the next, the last row in the rectangle, every row from the left edge. The rectangles of
// `count` toggles, in order.
constexpr double kSettingsRowLeft = 130, kSettingsRowInset = 186, kSettingsRowDown = 240, kSettingsCell = 160, kSettingsHeight = 44, kSettingsGap = 4;
inline std::vector<ViewerRect> SettingsRowRects(int count, double canvasWidth, double canvasHeight)
{
    const double width = canvasWidth - kSettingsRowInset, rowBottom = ViewerContentTop(canvasHeight) - kSettingsRowDown - kSettingsHeight;
    int columns = count;
    while (columns >= 2 && width < kSettingsCell * columns + kSettingsGap * (columns - 1))
        --columns;
    std::vector<ViewerRect> rects;
    if (columns == 0)
        return rects;
    const int rows = (count + columns - 1) / columns;
    int row = rows - 1;
    double x = kSettingsRowLeft;
    for (int i = 0; i < count; ++i)
    {
        rects.push_back({x, rowBottom + row * (kSettingsHeight + kSettingsGap), kSettingsCell, kSettingsHeight});
        if ((count - 1 - i) % columns == 0)
        {
            x = kSettingsRowLeft;
            --row;
        }
        else
            x += kSettingsCell + kSettingsGap;
    }
    return rects;
}
