#pragma once

// Builds the files the player reads at start-up from text sources: "globalgamemanagers" (player,
// input, build, graphics, quality and time settings, the scripting manager), its preload file
// "globalgamemanagers.assets", the built-in resources file "zolva default resources", and
// "level0" with "sharedassets0.assets" holding a small scene.
//
// Sources (in one folder):
//   settings.txt  "[Section]" lines followed by "key = value" lines;
//   level0.txt    one game object per line: "<name> <parent name or -> <x> <y> <z>"; a manager
//                 object stored in the level: "@<class name>"; a line
//                 "+ <game object> <Namespace.Class> [<JSON object>]" adds a script component of
//                 that class (from the [MonoManager] assemblies) with those field values, written
//                 through the script-field transfer together with its script asset.

#include <string>

namespace ContentBuilder
{
    bool BuildPlayerData(const std::string& sourceFolder, const std::string& dataFolder, std::string* error);
}
