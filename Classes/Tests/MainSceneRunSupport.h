#pragma once

// What the app's main-scene run tests share: the main scene's numbers (SampleData/App/level2.txt),
// the parts file of its model (SampleData/App/Models/anatomy.parts.txt), where a part's point lies
// in the world and the pixel the scene's camera projects it to, and log line counts.

#include "Classes/Tests/CaptureRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct ViewerVec
{
    double x, y, z;
};

// The main scene's numbers (SampleData/App/level2.txt): the model's root, the camera (looking
// along +z, 60 degrees of vertical view) and its clear colour; the run's screen (160 x 120 points at
// scale 2, so the thin ribs are a few pixels wide).
constexpr ViewerVec kViewerModelRoot{0, 1, 0};
constexpr ViewerVec kViewerCamera{0, 1, -3};
constexpr double kViewerFov = 60;
constexpr int kViewerWidth = 320, kViewerHeight = 240;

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
    const double t = std::tan(kViewerFov * 0.5 * 3.14159265358979323846 / 180), aspect = double(kViewerWidth) / kViewerHeight;
    const double depth = p.z - kViewerCamera.z;
    const double ndcX = (p.x - kViewerCamera.x) / (depth * t * aspect), ndcY = (p.y - kViewerCamera.y) / (depth * t);
    return {(ndcX + 1) * 0.5 * kViewerWidth, (1 - ndcY) * 0.5 * kViewerHeight};
}

// How many lines of the text are exactly this line.
inline int ViewerCountLines(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    std::string each;
    int count = 0;
    while (std::getline(in, each))
        count += each == line;
    return count;
}
