/*
 * Turns a source folder of text files into a player's Data folder. BuildPlayerData first reads
 * settings.txt and the level files into plain structs, then makes live engine objects from them,
 * gives them path ids in an ObjectFileBuilder per output file and writes the files one after
 * another. References across files hold because the id an object is mapped to in one file is the
 * id it is written at in the other. Later steps find earlier objects by name, so the order of the
 * passes matters. A shared ok flag stops the work at the first failure, and the cleanup at the end
 * still runs.
 */
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Tools/ContentBuilder/AppResources.h"
#include "Tools/ContentBuilder/ColorKeyContent.h"
#include "Tools/ContentBuilder/TopicPictures.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"
#include "Tools/ContentBuilder/FontContent.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Tools/ContentBuilder/GUISkinContent.h"
#include "Tools/ContentBuilder/LessonMedia.h"
#include "Tools/ContentBuilder/LocalizerContent.h"
#include "Tools/ContentBuilder/SplashLogo.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/PartSurfaces.h"
#include "Tools/ContentBuilder/SampleTextures.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <vector>

namespace ContentBuilder
{
    namespace
    {
        // Section name to key to value, all kept as text until a reader converts it. A key given
        // twice in a section keeps its last value, and a section headed twice is merged. A heading
        // with no keys under it leaves no entry, so a test such as sections.find("Media") takes it
        // as absent.
        typedef std::map<std::string, std::map<std::string, std::string> > Sections;

        // Cuts blanks, tabs and carriage returns from both ends; the carriage return matters for
        // files with CRLF endings, where getline can leave one on the line. A text made of nothing
        // else comes back empty, which the callers use as their test for a blank line or item.
        std::string Trim(const std::string& text)
        {
            const size_t first = text.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                return std::string();
            // This search cannot fail, since the one above found a character to keep. For "  a b "
            // first is 2 and last is 4, so the 3 characters "a b" are returned.
            const size_t last = text.find_last_not_of(" \t\r");
            return text.substr(first, last - first + 1);
        }

        // Reads "key = value" lines under [section] headings into sections, and the build's scene
        // paths into scenes. It stops at the first malformed line with the path and line number in
        // error, which must not be null; sections may then be partly filled. Unknown sections and
        // keys are accepted here without complaint, as the check of a value belongs to the code
        // that uses it.
        bool ReadSettings(const std::string& path, Sections& sections, std::vector<std::string>& scenes, std::string* error)
        {
            std::ifstream in(path);
            if (!in)
            {
                *error = "cannot read " + path;
                return false;
            }
            std::string line, section;
            int number = 0;
            while (std::getline(in, line))
            {
                ++number;
                line = Trim(line);
                if (line.empty() || line[0] == '#')
                    continue;
                // The name between the brackets is taken as it stands, so blanks inside them
                // become part of it. A heading "[]" gives an empty section, and the next key line
                // is then refused by the section.empty() test below.
                if (line[0] == '[' && line.back() == ']')
                {
                    section = line.substr(1, line.size() - 2);
                    continue;
                }
                // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives
                // the key "a" and the value "b=c". A '#' further along a line is likewise part of
                // the value, because comments are recognised at the start of a line.
                const size_t equals = line.find('=');
                if (equals == std::string::npos || section.empty())
                {
                    *error = path + ":" + std::to_string(number) + ": expected \"key = value\" inside a section";
                    return false;
                }
                const std::string key = Trim(line.substr(0, equals));
                const std::string value = Trim(line.substr(equals + 1));
                // The scene key may be repeated, and a map would keep just the last one. The list
                // keeps file order, which decides the level numbers: the first scene goes with
                // level0, the second with level1.
                if (section == "BuildSettings" && key == "scene")
                    scenes.push_back(value);
                else
                    sections[section][key] = value;
            }
            return true;
        }

        // The fallback stands in for a missing section or key, not for an empty value. With
        // "current =" in [QualitySettings] this returns "", which atoi reads as 0, while leaving
        // the key out gives the fallback "5". The result is a new string, so a caller that uses
        // its c_str() has to do so within the same expression.
        std::string Get(const Sections& sections, const char* section, const char* key, const char* fallback)
        {
            auto s = sections.find(section);
            if (s == sections.end())
                return fallback;
            auto k = s->second.find(key);
            return k == s->second.end() ? std::string(fallback) : k->second;
        }

        // "11, 8": renderer numbers in the build's order of preference.
        bool ParseRendererList(const std::string& text, std::vector<int>& out)
        {
            // The list is emptied first, so a blank text succeeds with no renderers. On failure
            // out may hold the items before the bad one, and the caller must not use it.
            out.clear();
            std::string rest = Trim(text);
            if (rest.empty())
                return true;
            size_t start = 0;
            while (true)
            {
                const size_t comma = rest.find(',', start);
                const std::string item = Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                // Digits alone are allowed, at most 4 of them, so the value lies between 0 and
                // 9999 and atoi can neither overflow nor stop early. "11, 8" gives 11 and 8;
                // "11,,8" and "11," fail on the empty item, and "-1" fails on the sign.
                if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos)
                    return false;
                out.push_back(std::atoi(item.c_str()));
                if (comma == std::string::npos)
                    return true;
                start = comma + 1;
            }
        }

        // One object line or one '@' line of a level file, as read and before any engine object
        // exists. A non-empty managerClass marks the second kind, for which the build uses
        // managerSettings and leaves the name, parent and placement fields alone.
        struct SceneObject
        {
            // The parent is a name, or "-" for the scene's root. It is looked up when the object
            // is made, so it has to name an object of an earlier line.
            std::string name, parent;
            float x = 0, y = 0, z = 0;
            // "rot=x,y,z": the local rotation as Euler angles in degrees (z, then x, then y).
            float rotX = 0, rotY = 0, rotZ = 0;
            // "scale=x,y,z": the local scale (all finite and non-zero).
            float scale[3] = {1, 1, 1};
            // Any of anchorMin, anchorMax, pivot, sizeDelta makes the transform a rect transform,
            // whose anchored position is then x, y (z stays its local z).
            bool rect = false;
            // Each flag tells that the source gave the setting. They catch a setting given twice
            // while reading, and later keep the build from writing the zeros below over the values
            // a new rect transform starts with.
            bool hasAnchorMin = false, hasAnchorMax = false, hasPivot = false, hasSizeDelta = false;
            float anchorMin[2] = {0, 0}, anchorMax[2] = {0, 0}, pivot[2] = {0, 0}, sizeDelta[2] = {0, 0};
            // "active=0": the object is stored inactive (a screen that waits to be opened).
            bool active = true;
            // "@<class>" lines: a manager object of that class stored in the level (no game object).
            std::string managerClass;
            SceneSettingsLine managerSettings;
        };

        // The drawn content: native components and materials (SceneContent.h).
        struct SceneContentSource
        {
            // The kinds are kept in separate lists because the build makes them in its own order,
            // materials first, then render textures and the other assets, with components after
            // the game objects. A component line may therefore stand above the material line it
            // needs.
            std::vector<SceneComponentSource> components;
            std::vector<SceneMaterialSource> materials;
            std::vector<SceneRenderTextureSource> renderTextures;
            std::vector<SceneAssetSource> assets;
        };

        // A script component: the game object it goes on, its class and its field values as a JSON
        // object (the fields it leaves out keep the class's defaults).
        struct SceneScript
        {
            // The fields are raw JSON text, "{}" when the line gives none. References such as
            // {"$object": "..."} are still in it; ResolveSceneReferences replaces them once the
            // level's objects exist.
            std::string gameObject, className, fields;
            int line = 0;
        };

        // "a,b" or "a,b,c": exactly count finite numbers separated by commas.
        bool ReadSceneVector(const std::string& text, float* out, int count)
        {
            // Writes values into out as it goes, so after a failure some of them may already be
            // changed. Callers treat a false result as the end of the build and do not read them.
            size_t start = 0;
            int seen = 0;
            while (true)
            {
                const size_t comma = text.find(',', start);
                const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                char* end = nullptr;
                // strtof takes "1x" as 1 and leaves end at the 'x', so the test for a terminating
                // zero is what refuses trailing characters, a blank after the number included. The
                // isfinite test refuses "nan" and "inf", which strtof accepts.
                const float v = item.empty() ? 0.0f : std::strtof(item.c_str(), &end);
                // The seen == count test has to come before the store below, as it keeps a surplus
                // item from being written past the end of out. With count 2, "1,2,3" fails when 3
                // arrives and seen is already 2, while "1" fails at the last return with seen at
                // 1.
                if (item.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || seen == count)
                    return false;
                out[seen++] = v;
                if (comma == std::string::npos)
                    return seen == count;
                start = comma + 1;
            }
        }

        // The settings after an object line's position: its rotation and its rect transform's.
        bool ReadSceneObjectSettings(const SceneSettingsLine& settings, SceneObject& object, std::string* error)
        {
            // The prefix uses the current level name, so SetSceneLevelName must have been called
            // for the level being read. BuildPlayerData does this before each ReadScene.
            const std::string where = GetSceneLevelName() + ".txt:" + std::to_string(settings.line) + ": ";
            // Ties a setting's name to the place its numbers go, how many there must be, the flag
            // that records it and the words for the error text. A new vector setting needs a row
            // here, and also code in the build that applies it.
            struct VectorKey
            {
                const char* key;
                float* values;
                int count;
                bool* seen;
                const char* expected;
            };
            // These two flags serve the duplicate check alone. The build recognises a rotation or
            // scale that was not given by its default numbers, 0,0,0 and 1,1,1, and so needs no
            // flag for them.
            bool rotSeen = false, scaleSeen = false;
            float angles[3] = {0, 0, 0};
            const VectorKey keys[] = {
                {"rot", angles, 3, &rotSeen, "three angles in degrees, x,y,z"},
                {"scale", object.scale, 3, &scaleSeen, "three non-zero factors, x,y,z"},
                {"anchorMin", object.anchorMin, 2, &object.hasAnchorMin, "x,y"},
                {"anchorMax", object.anchorMax, 2, &object.hasAnchorMax, "x,y"},
                {"pivot", object.pivot, 2, &object.hasPivot, "x,y"},
                {"sizeDelta", object.sizeDelta, 2, &object.hasSizeDelta, "width,height"},
            };
            bool activeSeen = false;
            for (const auto& entry : settings.values)
            {
                if (entry.first == "active")
                {
                    if (activeSeen || (entry.second != "0" && entry.second != "1"))
                    {
                        *error = where + "the object '" + object.name + "' active: '" + entry.second + "' is not 0 or 1, or is given twice";
                        return false;
                    }
                    activeSeen = true;
                    object.active = entry.second == "1";
                    continue;
                }
                // Stays null when no row has the name, so a misspelt setting such as "anchormin"
                // is reported as an error and not dropped in silence.
                const VectorKey* key = nullptr;
                for (const VectorKey& k : keys)
                    if (entry.first == k.key)
                        key = &k;
                if (key == nullptr)
                {
                    *error = where + "the object '" + object.name + "' has no setting '" + entry.first + "'";
                    return false;
                }
                if (*key->seen)
                {
                    *error = where + "the object '" + object.name + "' gives " + key->key + " twice";
                    return false;
                }
                if (!ReadSceneVector(entry.second, key->values, key->count))
                {
                    *error = where + "the object '" + object.name + "' " + key->key + ": '" + entry.second +
                             "' is not a usable value (expected " + key->expected + ")";
                    return false;
                }
                *key->seen = true;
            }
            // Checked once after the loop, because scale starts as 1,1,1 and passes when the line
            // does not give it. Negative factors are accepted.
            if (object.scale[0] == 0 || object.scale[1] == 0 || object.scale[2] == 0)
            {
                *error = where + "the object '" + object.name + "' scale: a factor of 0 flattens it (expected three non-zero factors, x,y,z)";
                return false;
            }
            object.rotX = angles[0];
            object.rotY = angles[1];
            object.rotZ = angles[2];
            // One of the four settings is enough to choose the rect transform. The line "Panel - 0
            // 0 0 pivot=0.5,0.5" makes one with just its pivot set, whereas rot, scale and active
            // leave the object with a plain transform.
            object.rect = object.hasAnchorMin || object.hasAnchorMax || object.hasPivot || object.hasSizeDelta;
            return true;
        }

        // Sorts the lines of one level file into objects, scripts and content by their first
        // characters, keeping file order within each list. Nothing is looked up in the scene yet:
        // names of parents, game objects and assets are checked when the build makes them.
        // Keywords and markers are tested before the plain object form, which takes whatever is
        // left. On false the lists may be partly filled.
        bool ReadScene(const std::string& path, std::vector<SceneObject>& objects, std::vector<SceneScript>& scripts,
                       SceneContentSource& content, std::string* error)
        {
            std::ifstream in(path);
            if (!in)
            {
                *error = "cannot read " + path;
                return false;
            }
            std::string line;
            int number = 0;
            // "parts <file> <parent>" lines expand into the lines of the model they make
            // (PartSurfaces.h), read next with the parts line's number.
            std::vector<std::string> expanded;
            // Index of the next made line to read. While it is below expanded.size() the loop
            // condition does not reach getline, so the file waits until the made lines are used
            // up.
            size_t nextExpanded = 0;
            while (nextExpanded < expanded.size() || std::getline(in, line))
            {
                // The number counts lines read from the file itself. A made line leaves it
                // unchanged, so an error in one names the parts line that brought it in.
                if (nextExpanded < expanded.size())
                    line = expanded[nextExpanded++];
                else
                    ++number;
                line = Trim(line);
                if (line.empty() || line[0] == '#')
                    continue;
                std::istringstream fields(line);
                if (line.compare(0, 6, "parts ") == 0)
                {
                    std::string keyword, file, parent, extra;
                    fields >> keyword >> file >> parent >> extra;
                    // A parts line met while made lines are still waiting is refused, because the
                    // swap below replaces the whole list and the waiting ones would be lost. A
                    // missing parent leaves the string empty, and a fourth word lands in extra;
                    // both are errors.
                    if (parent.empty() || !extra.empty() || nextExpanded < expanded.size())
                    {
                        *error = path + ":" + std::to_string(number) + ": expected \"parts <parts file> <parent|->\"";
                        return false;
                    }
                    std::vector<std::string> made;
                    // The parts file's name is resolved against the folder of the level file, not
                    // the working directory. The error it returns gets this line's position put in
                    // front, so the message shows both places.
                    if (!ExpandPartsFile(std::filesystem::path(path).parent_path().string(), file, parent, made, error))
                    {
                        *error = path + ":" + std::to_string(number) + ": " + *error;
                        return false;
                    }
                    // Starting again at 0 makes the loop take the made lines before the next line
                    // of the file. The model's objects thus stand where the parts line stands, so
                    // its parent has to be above it and lines below it may name its groups as
                    // parents.
                    expanded.swap(made);
                    nextExpanded = 0;
                    continue;
                }
                if (line[0] == '+')
                {
                    SceneScript script;
                    std::string plus;
                    script.line = number;
                    // The marker is read as a word of its own, so a blank must follow it: "+Player
                    // Game.Mover" gives the word "+Player" and is refused. The '=' lines below
                    // work the same way.
                    if (!(fields >> plus >> script.gameObject >> script.className) || plus != "+")
                    {
                        *error = path + ":" + std::to_string(number) + ": expected \"+ <game object> <Namespace.Class> [<JSON object>]\"";
                        return false;
                    }
                    // The rest of the line is taken whole, so blanks inside the JSON survive. It
                    // is not parsed here; a fault in it comes out in ApplySceneScriptFields with
                    // the line number kept in script.line.
                    std::getline(fields, script.fields);
                    script.fields = Trim(script.fields);
                    if (script.fields.empty())
                        script.fields = "{}";
                    scripts.push_back(script);
                    continue;
                }
                if (line[0] == '=')
                {
                    SceneComponentSource component;
                    std::string equals;
                    component.settings.line = number;
                    if (!(fields >> equals >> component.gameObject >> component.className) || equals != "=")
                    {
                        *error = path + ":" + std::to_string(number) + ": expected \"= <game object> <Class> [key=value ...]\"";
                        return false;
                    }
                    std::string rest;
                    std::getline(fields, rest);
                    if (!ParseSceneSettings(rest, component.settings, error))
                        return false;
                    content.components.push_back(component);
                    continue;
                }
                // The test for a blank after the keyword lets an object be called
                // "rendertextureView" without being taken for this form. The keyword alone on a
                // line is matched too, so that it gets the message about the missing name.
                if (line.compare(0, 13, "rendertexture") == 0 && (line.size() == 13 || std::isspace((unsigned char)line[13])))
                {
                    SceneRenderTextureSource texture;
                    std::string keyword;
                    texture.settings.line = number;
                    fields >> keyword >> texture.name;
                    std::string rest;
                    std::getline(fields, rest);
                    if (texture.name.empty() || !ParseSceneSettings(rest, texture.settings, error))
                    {
                        if (texture.name.empty())
                            *error = path + ":" + std::to_string(number) + ": expected \"rendertexture <name> width=<n> height=<n> [depth=<bits>]\"";
                        return false;
                    }
                    content.renderTextures.push_back(texture);
                    continue;
                }
                bool assetLine = false;
                // The length test comes before line[n] is read, and the blank after the keyword
                // keeps "fontPanel - 0 0 0" an object line. The price is that a game object cannot
                // be named exactly like one of these kinds.
                for (const char* kind : {"font", "texture", "sprite", "clip", "sound", "controller", "avatar"})
                {
                    const size_t n = std::strlen(kind);
                    if (line.compare(0, n, kind) != 0 || line.size() <= n || !std::isspace((unsigned char)line[n]))
                        continue;
                    SceneAssetSource asset;
                    asset.kind = kind;
                    asset.settings.line = number;
                    std::string keyword;
                    fields >> keyword >> asset.name;
                    std::string rest;
                    std::getline(fields, rest);
                    // An '=' in the name means the name was left out and the first setting was
                    // read in its place, as in "font size=12". Without this test the setting would
                    // silently become the asset's name.
                    if (asset.name.empty() || asset.name.find('=') != std::string::npos)
                    {
                        *error = path + ":" + std::to_string(number) + ": expected \"" + kind + " <name> key=value ...\"";
                        return false;
                    }
                    if (!ParseSceneSettings(rest, asset.settings, error))
                        return false;
                    content.assets.push_back(asset);
                    // The break leaves the loop over the kinds, not the loop over lines. This flag
                    // carries the result out, so that the line is not read a second time as an
                    // object.
                    assetLine = true;
                    break;
                }
                if (assetLine)
                    continue;
                if (line.compare(0, 9, "material ") == 0)
                {
                    SceneMaterialSource material;
                    std::string keyword;
                    material.settings.line = number;
                    fields >> keyword >> material.name;
                    std::string rest;
                    std::getline(fields, rest);
                    if (material.name.empty() || !ParseSceneSettings(rest, material.settings, error))
                    {
                        if (material.name.empty())
                            *error = path + ":" + std::to_string(number) + ": expected \"material <name> shader=<file> [key=value ...]\"";
                        return false;
                    }
                    content.materials.push_back(material);
                    continue;
                }
                // Manager lines and game objects share one list, so the build gives them path ids
                // in the order the file has them.
                SceneObject object;
                if (line[0] == '@')
                {
                    std::istringstream manager(line.substr(1));
                    manager >> object.managerClass;
                    std::string rest;
                    std::getline(manager, rest);
                    object.managerSettings.line = number;
                    if (!ParseSceneSettings(rest, object.managerSettings, error))
                        return false;
                    objects.push_back(object);
                    continue;
                }
                // Name, parent and three numbers are required, and what follows them is read as
                // key=value settings. For "Cam - 0 1 -10 rot=0,90,0" the stream yields the name
                // "Cam", the parent "-" and the position 0,1,-10, and leaves " rot=0,90,0" for the
                // parser.
                if (!(fields >> object.name >> object.parent >> object.x >> object.y >> object.z))
                {
                    *error = path + ":" + std::to_string(number) + ": expected \"<name> <parent|-> <x> <y> <z> [rot=<x>,<y>,<z>] [scale=<x>,<y>,<z>]\"";
                    return false;
                }
                std::string rest;
                std::getline(fields, rest);
                SceneSettingsLine objectSettings;
                objectSettings.line = number;
                if (!ParseSceneSettings(rest, objectSettings, error) || !ReadSceneObjectSettings(objectSettings, object, error))
                    return false;
                objects.push_back(object);
            }
            return true;
        }

        // Rect transforms lay themselves out through the job system when their hierarchy changes:
        // a build that makes some runs one while it builds, unless the process has one already.
        struct SceneJobSystemScope
        {
            // Ownership is decided once, here: with a job system already running, or with no rect
            // transform to build, owned is false and the destructor leaves the process as it was.
            explicit SceneJobSystemScope(bool needed) : owned(needed && !IsJobSystemCreated())
            {
                if (owned)
                    CreateJobSystem();
            }
            ~SceneJobSystemScope()
            {
                if (owned)
                {
                    // The system is stopped before it is destroyed. This runs when BuildPlayerData
                    // returns, after its cleanup code, so the rect transforms are gone before the
                    // job system is.
                    StopJobSystem();
                    DestroyJobSystem();
                }
            }
            // A copy would share owned, and its destructor would stop and destroy the same job
            // system a second time.
            SceneJobSystemScope(const SceneJobSystemScope&) = delete;
            SceneJobSystemScope& operator=(const SceneJobSystemScope&) = delete;
            bool owned;
        };

        bool WriteFile(ObjectFileBuilder& builder, const std::string& path, std::string* error)
        {
            return builder.WriteToFile(path, error);
        }

        // The class in the first listed assembly that has it.
        ScriptingClassPtr FindSceneScriptClass(MonoManager& mono, const std::string& fullName)
        {
            // The last dot separates namespace from class: "Game.UI.Menu" is the class Menu in
            // Game.UI, and "Menu" is looked up with an empty namespace. When two assemblies have
            // the same class, the order of the [MonoManager] assemblies setting decides.
            const size_t dot = fullName.rfind('.');
            const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
            const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
            for (const core::string& assembly : mono.GetAssemblyNames())
                if (ScriptingClassPtr klass = mono.GetScriptingClass(assembly.c_str(), nameSpace.c_str(), name.c_str()))
                    return klass;
            return nullptr;
        }

        // A script component made by the first pass, whose fields the second pass sets (so that a
        // field may name a script component of a later line), with the components its fields name.
        struct MadeSceneScript
        {
            // Points into the level's script list, which is not changed while this record exists.
            // The references are filled by ApplySceneScriptFields and read by OrderSceneScripts,
            // so the order is right only after the fields of all the scripts were applied.
            const SceneScript* source;
            Zolva::Component* component;
            ScriptingObjectPtr instance;
            ScriptingClassPtr klass;
            std::vector<Object*> references;
        };

        // Adds the script component without its field values, and its script asset to the level's
        // objects (the component goes there once every field is set).
        bool AddSceneScript(const SceneScript& source, MonoManager& mono, const std::map<std::string, Transform*>& byName,
                            ObjectFileBuilder& level, int64_t& pathID, std::vector<Object*>& scripts, std::vector<MadeSceneScript>& made,
                            std::string* error)
        {
            const std::string where = GetSceneLevelName() + ":" + std::to_string(source.line) + ": ";
            auto target = byName.find(source.gameObject);
            if (target == byName.end())
            {
                *error = where + "no game object '" + source.gameObject + "' for the script " + source.className;
                return false;
            }
            ScriptingClassPtr klass = FindSceneScriptClass(mono, source.className);
            if (klass == nullptr)
            {
                *error = where + "the script class " + source.className + " is in none of the build's assemblies";
                return false;
            }
            Object* script = FindOrCreateRuntimeScript(klass);
            if (script == nullptr)
            {
                *error = where + "no script asset can be made for " + source.className + " (the script layer is not installed)";
                return false;
            }
            // Several components can share one script asset. The list is the level's own, so the
            // asset gets one path id per level file, and a level that uses the class again in
            // another file stores it there as well.
            if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
            {
                scripts.push_back(script);
                level.AddObject(script, pathID++);
            }
            core::string reason;
            GameObject& gameObject = *target->second->GetGameObject();
            Zolva::Component* component = AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &reason);
            // The managed instance comes through a table of services, which may be absent or lack
            // this function. Together with a component that could not be made, those cases end in
            // the same null instance and the error below, so the later passes can rely on an
            // instance being there.
            const ScriptComponentServices* services = GetScriptComponentServices();
            ScriptingObjectPtr instance = component != nullptr && services != nullptr && services->getManagedInstance != nullptr
                                              ? services->getManagedInstance(*component)
                                              : nullptr;
            if (instance == nullptr)
            {
                *error = where + "the script component " + source.className + " could not be created" +
                         (reason.empty() ? std::string() : ": " + std::string(reason.c_str()));
                return false;
            }
            // The component itself gets no path id yet. That happens after OrderSceneScripts,
            // since its place in the file depends on fields that are not set at this point.
            made.push_back({&source, component, instance, klass, {}});
            return true;
        }

        // The component of class cls on the game object: a native class by name, or a script
        // component whose class has that full or short name.
        Zolva::Component* FindSceneComponent(GameObject& gameObject, const std::string& cls)
        {
            // Looks through the components in the game object's own order and returns the first
            // match, so of two components with the same class the later one cannot be reached by
            // name. Null means no match, which the caller reports.
            const ScriptComponentServices* services = GetScriptComponentServices();
            for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Zolva::Component* component = gameObject.GetComponentAtIndex(i);
                if (cls == component->GetClassName())
                    return component;
                // The managed instance is asked for on MonoBehaviour components alone. For a
                // native component the result is null and the search goes on to the next one, its
                // class name having been compared just above.
                ScriptingObjectPtr instance = services != nullptr && services->getManagedInstance != nullptr &&
                                                      dynamic_zolva_cast<MonoBehaviour>(component) != nullptr
                                                  ? services->getManagedInstance(*component)
                                                  : nullptr;
                if (instance == nullptr)
                    continue;
                kavrin::Class* klass = kavrin_object_get_class(instance);
                if (cls == kavrin_class_get_full_name(klass) || cls == kavrin_class_get_name(klass))
                    return component;
            }
            return nullptr;
        }

        // Reads a JSON string starting at text[at] == '"' (escapes \" and \\ taken as the
        // character); at ends past the closing quote. False when the string is not closed.
        bool ReadSceneReferenceString(const std::string& text, size_t& at, std::string& out)
        {
            out.clear();
            for (size_t i = at + 1; i < text.size(); ++i)
            {
                // The character after a backslash is taken literally, so \" does not end the
                // string. Other escapes lose their meaning as well: \n gives the letter n. That is
                // enough for names of objects, classes and assets.
                if (text[i] == '\\' && i + 1 < text.size())
                {
                    out += text[++i];
                    continue;
                }
                if (text[i] == '"')
                {
                    at = i + 1;
                    return true;
                }
                out += text[i];
            }
            return false;
        }

        void SkipSceneBlanks(const std::string& text, size_t& at)
        {
            while (at < text.size() && std::isspace((unsigned char)text[at]))
                ++at;
        }

        // The script fields' JSON with every reference object replaced by the instance id of what
        // it names: {"$object": "<game object>"}, {"$object": "<game object>", "$component":
        // "<class>"} or {"$asset": "<material, render texture, font, texture, sprite or clip>"}.
        bool ResolveSceneReferences(const std::string& text, const std::string& where, const std::map<std::string, Transform*>& byName,
                                    const SceneAssets& assets, std::string& out, std::vector<Object*>& referenced, std::string* error)
        {
            // Copies the text character by character and swaps out just the reference objects.
            // {"target": {"$object": "Door"}} becomes {"target": {"m_FileID":1234}} when 1234 is
            // the instance id of Door. Nested objects and arrays need no handling of their own,
            // because the scan does not care how deep a brace stands.
            out.clear();
            out.reserve(text.size());
            bool inString = false;
            for (size_t i = 0; i < text.size();)
            {
                const char c = text[i];
                // Inside a string the text is copied unchanged, so a value that happens to contain
                // {"$ is not taken for a reference. An escaped character is copied along with its
                // backslash, which keeps \" from ending the string early.
                if (inString)
                {
                    out += c;
                    if (c == '\\' && i + 1 < text.size())
                        out += text[++i];
                    else if (c == '"')
                        inString = false;
                    ++i;
                    continue;
                }
                size_t at = i + 1;
                SkipSceneBlanks(text, at);
                // A reference is an opening brace, optional blanks and then a key starting with
                // '$'. An ordinary object such as {"speed": 3} fails the test and its brace is
                // copied like any other character. The length test guards the read of text[at +
                // 1].
                if (c != '{' || at + 1 >= text.size() || text[at] != '"' || text[at + 1] != '$')
                {
                    // Outside a string a quote opens one; any other character leaves the state
                    // false.
                    inString = c == '"';
                    out += c;
                    ++i;
                    continue;
                }
                std::map<std::string, std::string> pairs;
                bool closed = false;
                // Reads the pairs up to the closing brace. Leaving through one of the breaks keeps
                // closed false, which becomes the error below. A comma has to be followed by
                // another pair, so {"$asset": "Sky",} is refused, and so is a value that is not a
                // string.
                while (at < text.size())
                {
                    std::string key, value;
                    SkipSceneBlanks(text, at);
                    if (at >= text.size() || text[at] != '"' || !ReadSceneReferenceString(text, at, key))
                        break;
                    SkipSceneBlanks(text, at);
                    if (at >= text.size() || text[at] != ':')
                        break;
                    ++at;
                    SkipSceneBlanks(text, at);
                    if (at >= text.size() || text[at] != '"' || !ReadSceneReferenceString(text, at, value))
                        break;
                    if (key != "$object" && key != "$component" && key != "$asset")
                    {
                        *error = where + "a reference takes \"$object\" (and \"$component\") or \"$asset\", not \"" + key + "\"";
                        return false;
                    }
                    if (!pairs.emplace(key, value).second)
                    {
                        *error = where + "a reference gives \"" + key + "\" twice";
                        return false;
                    }
                    SkipSceneBlanks(text, at);
                    if (at < text.size() && text[at] == ',')
                    {
                        ++at;
                        continue;
                    }
                    // The position stays on the closing brace, which is why the scan goes on at at
                    // + 1 once the replacement is written.
                    closed = at < text.size() && text[at] == '}';
                    break;
                }
                if (!closed)
                {
                    *error = where + "a reference is not an object of \"$...\": \"name\" pairs: " + text.substr(i, 40);
                    return false;
                }
                Object* target = nullptr;
                // Three forms are valid: an asset alone, an object alone, or an object with a
                // component. An asset next to either of the others and a component without an
                // object are errors, so target is set whenever the code below is reached.
                const auto object = pairs.find("$object"), component = pairs.find("$component"), asset = pairs.find("$asset");
                if (asset != pairs.end())
                {
                    if (object != pairs.end() || component != pairs.end())
                    {
                        *error = where + "a reference names an asset or a game object, not both";
                        return false;
                    }
                    target = assets.FindNamedAsset(asset->second);
                    if (target == nullptr)
                    {
                        *error = where + "no asset '" + asset->second + "' is made in this scene";
                        return false;
                    }
                }
                else if (object != pairs.end())
                {
                    auto found = byName.find(object->second);
                    if (found == byName.end())
                    {
                        *error = where + "a reference names no game object of this scene: '" + object->second + "'";
                        return false;
                    }
                    GameObject& gameObject = *found->second->GetGameObject();
                    target = &gameObject;
                    if (component != pairs.end())
                    {
                        target = FindSceneComponent(gameObject, component->second);
                        if (target == nullptr)
                        {
                            *error = where + "the game object '" + object->second + "' has no component '" + component->second + "'";
                            return false;
                        }
                    }
                }
                else
                {
                    *error = where + "a reference with \"$component\" names no \"$object\"";
                    return false;
                }
                // The target is remembered whatever its kind. OrderSceneScripts later picks out
                // the ones that are script components of the same level and ignores the rest.
                referenced.push_back(target);
                out += "{\"m_FileID\":" + std::to_string(target->GetInstanceID()) + "}";
                i = at + 1;
            }
            return true;
        }

        // Sets the fields of a script component the first pass made.
        bool ApplySceneScriptFields(MadeSceneScript& made, const std::map<std::string, Transform*>& byName, const SceneAssets& assets,
                                    std::string* error)
        {
            const SceneScript& source = *made.source;
            const std::string where = GetSceneLevelName() + ":" + std::to_string(source.line) + ": ";
            std::string fields;
            // Must run after AddSceneScript has made the script components of the whole level. A
            // "$component" that names a script of a later line is then found, which a single pass
            // could not do.
            if (!ResolveSceneReferences(source.fields, where + "the fields of " + source.className + ": ", byName, assets, fields, made.references,
                                        error))
                return false;
            if (!ScriptObjectFromJSON(fields.c_str(), made.instance, made.klass))
            {
                *error = where + "the fields of " + source.className + " are not one JSON object: " + source.fields;
                return false;
            }
            return true;
        }

        // The order the script components go into the level: each after the script components its
        // fields name, so their script objects exist when it is read (a reference to a later one
        // the load fills only once it has read the whole file). Components naming each other in
        // a cycle keep their line order from where the cycle is entered; nothing else changes place.
        void OrderSceneScripts(const std::vector<MadeSceneScript>& made, std::vector<size_t>& order)
        {
            // Finds a reference's place in made by its address. Game objects, assets and native
            // components are not in this map, so references to them have no influence on the
            // order.
            std::map<const Object*, size_t> index;
            for (size_t i = 0; i < made.size(); ++i)
                index[made[i].component] = i;
            std::vector<int> state(made.size(), 0);    // 0 new, 1 being placed, 2 placed
            // A depth-first walk with its own stack instead of recursion, so a long chain of
            // references does not use up the call stack. A script is placed when its references
            // have been looked at. With three scripts where 0 names 2, the walk goes from 0 to 2,
            // places 2, then 0, then 1: the order is 2, 0, 1.
            std::vector<std::pair<size_t, size_t> > stack;   // (script, next reference to look at)
            for (size_t root = 0; root < made.size(); ++root)
            {
                if (state[root] != 0)
                    continue;
                state[root] = 1;
                stack.push_back({root, 0});
                while (!stack.empty())
                {
                    // The push below may move the stack's storage and leave this reference
                    // dangling. For that reason top.second is advanced before the push, and the
                    // loop starts again right after it.
                    auto& top = stack.back();
                    const std::vector<Object*>& references = made[top.first].references;
                    if (top.second < references.size())
                    {
                        auto found = index.find(references[top.second++]);
                        // A script in state 1 is still on the stack, so following it would go
                        // round a cycle without end; one in state 2 is already placed. When 0
                        // names 1 and 1 names 0, script 1 finds 0 in state 1, is placed first, and
                        // the order is 1, 0. A script that names itself is skipped the same way.
                        if (found != index.end() && state[found->second] == 0)
                        {
                            state[found->second] = 1;
                            stack.push_back({found->second, 0});
                        }
                        continue;
                    }
                    state[top.first] = 2;
                    order.push_back(top.first);
                    stack.pop_back();
                }
            }
        }
    }

    // The sample cubemap: 16 x 16 RGBA32 faces with their mips; face f is a vertical ramp of its own
// colour (SampleCubemapFaceTexel), so a reader can tell the faces and their rows apart.
bool WriteSampleCubemapFaces(Cubemap& cube, std::string* error)
{
    // Fills a cubemap the caller made and still owns, whether this succeeds or not. The error may
    // be null here.
    const int size = kSampleCubemapSize;
    if (!cube.Initialize(size, size, TextureFormat::RGBA32, kTexFlagMipChain, 6, -1))
    {
        if (error != nullptr)
            *error = "the sample cubemap could not be set up";
        return false;
    }
    cube.SetName("SampleSky");
    // Done before the pixels are fetched, so the writes go to data belonging to this cubemap
    // alone.
    cube.UnshareTextureData();
    SharedTextureData* faces = cube.GetSharedTextureData();
    for (int face = 0; face < 6; ++face)
    {
        // The pointer is fetched anew for each face and moves 4 bytes per texel, row by row. With
        // a size of 16 the loops write 16 * 16 * 4 = 1024 bytes, the face's largest level; the
        // smaller ones are left to RebuildMipmaps.
        uint8_t* texel = faces->GetImageData(face);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, texel += 4)
            {
                const ColorRGBA32 c = SampleCubemapFaceTexel(face, x, y);
                texel[0] = c.r;
                texel[1] = c.g;
                texel[2] = c.b;
                texel[3] = c.a;
            }
    }
    // Has to follow the loops, as the smaller levels are computed from the texels written there.
    cube.RebuildMipmaps();
    return true;
}

// Needs the engine's classes registered and its services started, as main does before the call.
// The error must not be null, because most failures write to it without a test. A failure may
// leave some output files already written. Up to the first object made, errors return at once;
// from there on the code sets ok to false and runs through to the cleanup, so a return added in
// between would leak the objects.
bool BuildPlayerData(const std::string& sourceFolder, const std::string& dataFolder, std::string* error)
    {
        Sections sections;
        std::vector<std::string> sceneList;
        if (!ReadSettings(sourceFolder + "/settings.txt", sections, sceneList, error))
            return false;
        // A level per build scene, from level<i>.txt (level0.txt alone when the list is empty).
        struct LevelSource
        {
            std::vector<SceneObject> objects;
            std::vector<SceneScript> scripts;
            SceneContentSource content;
        };
        // At least one level is read even with no scenes listed. All of them are parsed before an
        // engine object exists, so a mistake in the last level file is found before anything is
        // written.
        std::vector<LevelSource> levels(std::max<size_t>(1, sceneList.size()));
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // The level name is state shared with the scene readers, which use it in their
            // messages. It is set for each level and put back to "level0" on the way out, the
            // failing path included.
            SetSceneLevelName("level" + std::to_string(i));
            if (!ReadScene(sourceFolder + "/" + GetSceneLevelName() + ".txt", levels[i].objects, levels[i].scripts, levels[i].content, error))
            {
                SetSceneLevelName("level0");
                return false;
            }
        }
        SetSceneLevelName("level0");
        const bool anyRect = std::any_of(levels.begin(), levels.end(), [](const LevelSource& l) {
            return std::any_of(l.objects.begin(), l.objects.end(), [](const SceneObject& o) { return o.rect; });
        });
        // Decides further down whether the script runtime is started, whether localizer data can
        // be made and whether the built-in skin is written. One script in one level is enough.
        const bool anyScripts = std::any_of(levels.begin(), levels.end(), [](const LevelSource& l) { return !l.scripts.empty(); });
        std::vector<int> graphicsAPIs;
        if (!ParseRendererList(Get(sections, "BuildSettings", "m_GraphicsAPIs", ""), graphicsAPIs))
        {
            *error = sourceFolder + "/settings.txt: [BuildSettings] m_GraphicsAPIs: expected renderer numbers separated by commas";
            return false;
        }
        // The error code is not looked at, since a folder that already exists is fine. If the
        // folder could not be made, writing a file into it fails later with that file's error.
        std::error_code ignored;
        std::filesystem::create_directories(dataFolder, ignored);
        // Kept to the end: the scene's objects are destroyed last.
        const SceneJobSystemScope jobs(anyRect);

        std::vector<Object*> created;
        // Script assets, destroyed after the components that use them.
        std::vector<Object*> scripts;
        // Hands ownership to created and passes the object through, so a call can wrap its making.
        // What goes in is destroyed at the end in reverse order; an object added twice would be
        // destroyed twice.
        auto make = [&created](Object* object) { created.push_back(object); return object; };

        // The global managers, each at its context index + 1.
        PlayerSettings* player = static_cast<PlayerSettings*>(make(CreateObjectFromCode<PlayerSettings>()));
        player->companyName = Get(sections, "PlayerSettings", "companyName", "").c_str();
        player->productName = Get(sections, "PlayerSettings", "productName", "").c_str();
        player->bundleVersion = Get(sections, "PlayerSettings", "bundleVersion", "1.0").c_str();
        player->defaultScreenOrientation = std::atoi(Get(sections, "PlayerSettings", "defaultScreenOrientation", "4").c_str());
        player->targetPixelDensity = std::atoi(Get(sections, "PlayerSettings", "targetPixelDensity", "30").c_str());
        // The engine splash over the first frames: off unless the settings turn it on.
        player->splash.showSplashScreen = std::atoi(Get(sections, "PlayerSettings", "showSplashScreen", "0").c_str()) != 0;

        InputManager* input = static_cast<InputManager*>(make(CreateObjectFromCode<InputManager>()));
        input->Reset();

        BuildSettings* build = static_cast<BuildSettings*>(make(CreateObjectFromCode<BuildSettings>()));
        // Entry i of this list belongs to the file level<i>, as the levels were read from the same
        // list in the same order.
        for (const std::string& scene : sceneList)
            build->scenes.push_back(core::string(scene.c_str()));
        build->m_Version = Get(sections, "BuildSettings", "m_Version", "2018.2.8f1").c_str();
        build->usesOnMouseEvents = Get(sections, "BuildSettings", "usesOnMouseEvents", "true") == "true";
        build->hasShadows = Get(sections, "BuildSettings", "hasShadows", "false") == "true";
        build->hasSoftShadows = Get(sections, "BuildSettings", "hasSoftShadows", "false") == "true";
        build->m_GraphicsAPIs = graphicsAPIs;

        GraphicsSettings* graphics = static_cast<GraphicsSettings*>(make(CreateObjectFromCode<GraphicsSettings>()));
        // Every tier draws with the same path (0 vertex-lit, 1 forward): the lit shaders of the
        // sample have forward passes only.
        const int renderingPath = std::atoi(Get(sections, "GraphicsSettings", "renderingPath", "1").c_str());
        const bool cascades = Get(sections, "GraphicsSettings", "useCascadedShadowMaps", "false") == "true";
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        {
            graphics->GetTierSettings(tier).renderingPath = renderingPath;
            graphics->GetTierSettings(tier).useCascadedShadowMaps = cascades;
        }
        QualitySettings* quality = static_cast<QualitySettings*>(make(CreateObjectFromCode<QualitySettings>()));
        quality->Reset();
        quality->m_CurrentQuality = std::atoi(Get(sections, "QualitySettings", "current", "5").c_str());
        // An index outside the levels is stored as given, but the shadow settings are then
        // ignored, because there is no level to apply them to. Reset has to come first, since it
        // supplies the levels this test counts.
        if (quality->m_CurrentQuality >= 0 && quality->m_CurrentQuality < quality->GetLevelCount())
        {
            // The current level's shadow values, where the settings give them.
            QualitySetting& level = quality->m_QualitySettings[(size_t)quality->m_CurrentQuality];
            // The present value, turned into text, is the fallback, so a missing key leaves it as
            // it was. For the float values below this goes through the six decimals of to_string:
            // 150 returns as 150 from "150.000000", while a finer value is rounded.
            level.shadows = std::atoi(Get(sections, "QualitySettings", "shadows", std::to_string(level.shadows).c_str()).c_str());
            level.shadowCascades = std::atoi(Get(sections, "QualitySettings", "shadowCascades", std::to_string(level.shadowCascades).c_str()).c_str());
            level.shadowResolution = std::atoi(Get(sections, "QualitySettings", "shadowResolution", std::to_string(level.shadowResolution).c_str()).c_str());
            level.shadowDistance = (float)std::atof(Get(sections, "QualitySettings", "shadowDistance", std::to_string(level.shadowDistance).c_str()).c_str());
            level.shadowCascade2Split =
                (float)std::atof(Get(sections, "QualitySettings", "shadowCascade2Split", std::to_string(level.shadowCascade2Split).c_str()).c_str());
        }
        TimeManager* time = static_cast<TimeManager*>(make(CreateObjectFromCode<TimeManager>()));
        time->Reset();
        time->SetFixedTimestep((float)std::atof(Get(sections, "TimeManager", "fixedTimestep", "0.02").c_str()));
        time->SetMaximumTimestep((float)std::atof(Get(sections, "TimeManager", "maximumTimestep", "0.3333333").c_str()));
        AudioManager* audio = static_cast<AudioManager*>(make(CreateObjectFromCode<AudioManager>()));
        audio->Reset();
        audio->SetVolume((float)std::atof(Get(sections, "AudioManager", "volume", "1").c_str()));
        audio->SetDisableAudio(std::atoi(Get(sections, "AudioManager", "disableAudio", "0").c_str()) != 0);
        TagManager* tags = static_cast<TagManager*>(make(CreateObjectFromCode<TagManager>()));
        // The content's own rendering layers ("index:name, ...") and tags ("name, ...").
        {
            std::stringstream list(Get(sections, "TagManager", "layers", ""));
            std::string entry;
            while (std::getline(list, entry, ','))
            {
                entry = Trim(entry);
                // For "8: Sky" atoi stops at the colon and gives 8, and the name after it is
                // trimmed to "Sky". An entry without a colon is skipped.
                const size_t colon = entry.find(':');
                if (colon != std::string::npos)
                    tags->RegisterLayer(std::atoi(entry.c_str()), Trim(entry.substr(colon + 1)).c_str());
            }
            std::stringstream names(Get(sections, "TagManager", "tags", ""));
            // Tags are numbered in the order listed, and empty entries use up no number:
            // "Door,,Key" gives Door the first user number and Key the one after it. Putting a new
            // tag in the middle of the list shifts the numbers of those behind it.
            int next = TagManager::kFirstUserTag;
            while (std::getline(names, entry, ','))
                if (!(entry = Trim(entry)).empty())
                    tags->RegisterTag(next++, entry.c_str());
        }
        Object* initOnLoad = make(CreateObjectFromCode<RuntimeInitializeOnLoadManager>());
        // Script Start calls, invokes and coroutine steps are scheduled through it.
        Object* delayedCalls = make(CreateObjectFromCode<DelayedCallManager>());
        MonoManager* mono = static_cast<MonoManager*>(make(CreateObjectFromCode<MonoManager>()));
        // "name:type, name:type": the script assemblies in load order, each with its type bits.
        {
            std::stringstream list(Get(sections, "MonoManager", "assemblies", ""));
            std::string entry;
            while (std::getline(list, entry, ','))
            {
                entry = Trim(entry);
                if (entry.empty())
                    continue;
                // "Game:2" gives the name "Game" with type 2; a bare "Game" gives type 0, since a
                // missing colon makes substr take the whole entry. Both lists grow by one for each
                // entry, which keeps a name and its type at the same index.
                const size_t colon = entry.rfind(':');
                mono->GetAssemblyNames().push_back(core::string(Trim(entry.substr(0, colon)).c_str()));
                mono->GetAssemblyTypes().push_back(colon == std::string::npos ? 0 : std::atoi(entry.c_str() + colon + 1));
            }
        }

        // Script components need the build's script classes: the runtime and the scripting
        // manager start as the player's do.
        if (anyScripts)
        {
            // The runtime is started if the process has none yet, and the folder "Managed" is
            // relative to the working directory. PostLoadStartup has to come after the assembly
            // list was filled above, because that list names what the class lookups go through.
            if (!IsKavrinInitialized())
            {
                const char* argv[] = {"PlayerDataBuilder", nullptr};
                InitializeKavrin("Managed", "Managed", 1, argv);
            }
            mono->PostLoadStartup();
        }

        // The assets scripts load by path, and the resource manager that lists them.
        std::vector<ResourceAsset> resourceAssets;
        // From here on this flag carries the result. Steps that can fail run while it is true and
        // put their result into it, so error keeps the message of the first failure.
        bool ok = true;
        {
            auto pictures = sections.find("StartPictures");
            if (pictures != sections.end())
                ok = MakeStartPictures(pictures->second, resourceAssets, error);
            // The localizer's data asset and the text table of each offered language.
            auto localizer = sections.find("Localizer");
            if (ok && localizer != sections.end())
            {
                std::vector<std::string> codes;
                ok = ReadLocalizerCodes(localizer->second, codes, error) && MakeTextTables(sourceFolder, codes, resourceAssets, error);
                // The data asset is an instance of a script class, and those are available when a
                // scene has a script and the runtime was started above. This turns the missing
                // case into a message before MakeLocalizerData asks for the class.
                if (ok && !anyScripts)
                {
                    *error = "[Localizer]: the data asset needs the build's script classes, and no scene has a script";
                    ok = false;
                }
                ok = ok && MakeLocalizerData(localizer->second, *mono, resourceAssets, error);
            }
            auto texts = sections.find("TextResources");
            if (ok && texts != sections.end())
                ok = MakeTextResources(sourceFolder, texts->second, resourceAssets, error);
            // Key pictures and their key tables, drawn from shape lists.
            auto keys = sections.find("ColorKeys");
            if (ok && keys != sections.end())
                ok = MakeColorKeys(sourceFolder, keys->second, resourceAssets, error);
            // The lessons' movies, subtitles and narration clips.
            auto media = sections.find("Media");
            if (ok && media != sections.end())
                ok = MakeLessonMedia(sourceFolder, dataFolder, media->second, resourceAssets, error);
            // The topics' diagrams, drawn from the model's parts files.
            auto topicPictures = sections.find("TopicPictures");
            if (ok && topicPictures != sections.end())
                ok = MakeTopicPictures(sourceFolder, topicPictures->second, resourceAssets, error);
            // Runs after a failure too, so the assets made before it are destroyed with the rest.
            // It takes them in the order they were made, before the partition below moves them
            // about.
            for (const ResourceAsset& asset : resourceAssets)
                make(asset.object);
            // The assets listed under no path (script assets) come first in the file: an object
            // that is read on demand finds its script already there.
            std::stable_partition(resourceAssets.begin(), resourceAssets.end(), [](const ResourceAsset& a) { return a.path.empty(); });
        }
        if (ok)
        {
            ObjectFileBuilder managers;
            ResourceManager* resourceManager = nullptr;
            // Without such assets there is no resource manager and no resources.assets. The
            // built-in shaders that scripts load by path are then not listed either, as the test
            // in the shader loop shows.
            if (!resourceAssets.empty())
            {
                resourceManager = static_cast<ResourceManager*>(make(CreateObjectFromCode<ResourceManager>()));
                ExternalEntry resourcesAssetsFile;
                resourcesAssetsFile.path = "resources.assets";
                const int resourcesAssetsIndex = managers.AddExternal(resourcesAssetsFile);
                int64_t resourcePathID = 1;
                for (const ResourceAsset& asset : resourceAssets)
                {
                    // The ids count from 1 in the order of resourceAssets, and the loop that
                    // writes resources.assets counts the same way. Nothing may reorder, add or
                    // remove entries between the two, or the references in this file would point
                    // at the wrong objects. Script assets take an id as well, which is why the
                    // count goes up before they are skipped.
                    managers.MapExternalObject(asset.object->GetInstanceID(), resourcesAssetsIndex, resourcePathID++);
                    // A script asset (no path) is written for the scriptable objects that use it and
                    // loads before them: it is their dependency, not loadable by path.
                    if (asset.path.empty())
                        continue;
                    // Listed lower-cased: the resource manager looks paths up that way.
                    std::string listed = asset.path;
                    for (char& c : listed)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    resourceManager->AddEntry(core::string(listed.c_str()), PPtr<Object>(asset.object));
                    // A script object cannot be read without its class, so its script asset is
                    // recorded as something to load along with it.
                    if (asset.object->Is<MonoBehaviour>())
                        if (MonoScript* script = static_cast<MonoBehaviour*>(asset.object)->GetScript())
                            resourceManager->AddDependencies(PPtr<Object>(asset.object), {PPtr<Object>(script)});
                }
                managers.AddObject(resourceManager, ManagerContext::kResourceManager + 1);
            }
            managers.AddObject(player, ManagerContext::kPlayerSettings + 1);
            managers.AddObject(input, ManagerContext::kInputManager + 1);
            managers.AddObject(tags, ManagerContext::kTagManager + 1);
            managers.AddObject(mono, ManagerContext::kMonoManager + 1);
            managers.AddObject(graphics, ManagerContext::kGraphicsSettings + 1);
            managers.AddObject(time, ManagerContext::kTimeManager + 1);
            managers.AddObject(audio, ManagerContext::kAudioManager + 1);
            managers.AddObject(build, ManagerContext::kBuildSettings + 1);
            managers.AddObject(quality, ManagerContext::kQualitySettings + 1);
            managers.AddObject(initOnLoad, ManagerContext::kRuntimeInitializeOnLoadManager + 1);
            managers.AddObject(delayedCalls, ManagerContext::kDelayedCallManager + 1);
            // The connect services' settings, only when the app names them (none: nothing is
            // ever sent).
            if (sections.count("ZolvaConnectSettings") != 0)
            {
                // The object exists in the file when the section has at least one key. Each value
                // left out is off or empty, so naming the section with "testMode = 0" alone stores
                // the settings with everything disabled.
                ZolvaConnectSettings* connect = static_cast<ZolvaConnectSettings*>(make(CreateObjectFromCode<ZolvaConnectSettings>()));
                connect->Reset();
                connect->m_Enabled = std::atoi(Get(sections, "ZolvaConnectSettings", "enabled", "0").c_str()) != 0;
                connect->m_TestMode = std::atoi(Get(sections, "ZolvaConnectSettings", "testMode", "0").c_str()) != 0;
                connect->m_TestConfigUrl = Get(sections, "ZolvaConnectSettings", "testConfigUrl", "").c_str();
                connect->m_TestEventUrl = Get(sections, "ZolvaConnectSettings", "testEventUrl", "").c_str();
                connect->m_TestInitMode = std::atoi(Get(sections, "ZolvaConnectSettings", "testInitMode", "0").c_str());
                connect->m_ZolvaAnalyticsSettings.SetEnabled(std::atoi(Get(sections, "ZolvaConnectSettings", "analytics", "0").c_str()) != 0);
                managers.AddObject(connect, ManagerContext::kZolvaConnectSettings + 1);
            }
            // The shader name registry lists the built-in shaders, which live in the built-in
            // resource file: a stand-in object per shader carries the reference there.
            ScriptMapper* scriptMapper = static_cast<ScriptMapper*>(make(CreateObjectFromCode<ScriptMapper>()));
            ExternalEntry resourcesFile;
            resourcesFile.path = "library/zolva default resources";
            const int resourcesIndex = managers.AddExternal(resourcesFile);
            for (const BuiltinShaderSource& builtin : GetBuiltinShaderSources())
            {
                Shader* standIn = static_cast<Shader*>(make(CreateObjectFromCode<Shader>()));
                managers.MapExternalObject(standIn->GetInstanceID(), resourcesIndex, builtin.pathID);
                scriptMapper->GetShaders().m_ObjectToName[PPtr<Shader>(standIn)] = builtin.shaderName;
                // The shaders scripts load by path are also listed with the resources.
                if (resourceManager != nullptr && BuiltinShaderLoadedByPath(builtin.shaderName))
                {
                    std::string listed = builtin.shaderName;
                    for (char& c : listed)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    resourceManager->AddEntry(core::string(listed.c_str()), PPtr<Object>(standIn));
                }
                // The graphics settings' feature slots name the built-in shaders that serve them.
                const int feature = BuiltinShaderFeatureSlot(builtin.shaderName);
                if (feature >= 0)
                    graphics->GetBuiltinShaderSettings(feature).m_Shader = PPtr<Shader>(standIn);
            }
            managers.AddObject(scriptMapper, ManagerContext::kScriptMapper + 1);
            ok = WriteFile(managers, dataFolder + "/globalgamemanagers", error);
        }
        if (ok && !resourceAssets.empty())
        {
            ObjectFileBuilder resourceFile;
            int64_t resourcePathID = 1;
            for (const ResourceAsset& asset : resourceAssets)
                resourceFile.AddObject(asset.object, resourcePathID++);
            ok = WriteFile(resourceFile, dataFolder + "/resources.assets", error);
        }
        if (ok)
        {
            ObjectFileBuilder assets;
            assets.AddObject(make(CreateObjectFromCode<PreloadData>()), 1);
            ok = WriteFile(assets, dataFolder + "/globalgamemanagers.assets", error);
        }
        if (ok)
        {
            // The built-in resource file: a few of the engine's named objects at their identifiers,
            // and a note asset at 1.
            ObjectFileBuilder resources;
            TextAsset* text = static_cast<TextAsset*>(make(CreateObjectFromCode<TextAsset>()));
            text->SetName("Zolva built-in resources");
            resources.AddObject(text, 1);
            for (const BuiltinShaderSource& builtin : GetBuiltinShaderSources())
            {
                ShaderAssetRecord record;
                // The parser's message is kept and gets the shader's name in front. The break ends
                // this loop alone: the objects below are still made and later destroyed, but the
                // file is not written, since ok is false.
                if (!ParseShaderSource(builtin.source, record, error))
                {
                    if (error != nullptr)
                        *error = std::string("built-in shader ") + builtin.shaderName + ": " + *error;
                    ok = false;
                    break;
                }
                // Goes straight from the parsed record to the file without making a Shader object,
                // so there is nothing to hand to created.
                AddShaderObject(resources.GetWriter(), record, builtin.pathID);
            }
            for (const BuiltinComputeSource& kernels : GetBuiltinComputeSources())
            {
                TextAsset* asset = static_cast<TextAsset*>(make(CreateObjectFromCode<TextAsset>()));
                asset->SetName(kernels.objectName);
                asset->SetText(core::string(kernels.source));
                resources.AddObject(asset, kernels.pathID);
            }
            Texture2D* soft = static_cast<Texture2D*>(make(CreateObjectFromCode<Texture2D>()));
            soft->SetName("Soft");
            resources.AddObject(soft, 10001);
            Mesh* cube = static_cast<Mesh*>(make(CreateObjectFromCode<Mesh>()));
            cube->SetName("Cube");
            resources.AddObject(cube, 10202);
            // The deferred lights' volumes: "icosphere.fbx", "icosahedron.fbx", "pyramid.fbx".
            {
                const struct
                {
                    DeferredLightShape::Kind kind;
                    const char* name;
                    int64_t pathID;
                } volumes[] = {{DeferredLightShape::kSphere, "icosphere", 10211},
                               {DeferredLightShape::kCoarseSphere, "icosahedron", 10212},
                               {DeferredLightShape::kPyramid, "pyramid", 10213}};
                for (const auto& volume : volumes)
                {
                    std::vector<Vector3f> positions;
                    std::vector<uint32_t> indices;
                    // Gives the corner positions and the triangle indices. The bounds are
                    // recalculated after both are set, because they follow from the vertices.
                    BuildLightVolumeGeometry(volume.kind, positions, indices);
                    Mesh* mesh = static_cast<Mesh*>(make(CreateObjectFromCode<Mesh>()));
                    mesh->SetName(volume.name);
                    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
                    mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
                    mesh->RecalculateBounds();
                    resources.AddObject(mesh, volume.pathID);
                }
            }
            // The engine splash logo, as texture and as the sprite the splash reads.
            if (Texture2D* logo = MakeSplashLogoTexture())
            {
                resources.AddObject(make(logo), 10403);
                Sprite* logoSprite = static_cast<Sprite*>(make(CreateObjectFromCode<Sprite>()));
                logoSprite->SetName(kEngineSplashLogoName);
                logoSprite->Initialize(logo);
                resources.AddObject(logoSprite, 10404);
            }
            // The default font "Arial.ttf" (DejaVu Sans), its material, texture and shader.
            std::vector<Object*> fontObjects;
            if (ok)
                ok = AddBuiltinFontResources(resources, fontObjects, error);
            // Handed over even when the font step failed, so what it had made by then is still
            // destroyed. The skin, texture and sample font steps below follow the same pattern.
            for (Object* o : fontObjects)
                make(o);
            // The GUI's default skin, when the build's scripts have the GUI classes.
            if (ok && anyScripts)
            {
                // The skin needs the Font among the font step's objects, which also include its
                // material and texture. If there were several fonts, the last one would be used.
                TextRendering::Font* builtinFont = nullptr;
                for (Object* o : fontObjects)
                    if (auto* f = dynamic_zolva_cast<TextRendering::Font>(o))
                        builtinFont = f;
                std::vector<Object*> skinObjects;
                ok = AddBuiltinGUISkin(resources, *mono, builtinFont, skinObjects, error);
                for (Object* o : skinObjects)
                    make(o);
            }
            if (ok)
                ok = WriteFile(resources, dataFolder + "/zolva default resources", error);
        }
        if (ok)
        {
            ObjectFileBuilder shared;
            shared.AddObject(make(CreateObjectFromCode<PreloadData>()), 1);
            // The sample textures: small ones inline, larger ones in the file's resource stream,
            // named relative to the data folder the player reads from.
            std::vector<Texture2D*> textures;
            std::vector<uint8_t> stream;
            ok = MakeSampleTextures(sourceFolder + "/Textures", "sharedassets0.assets.resS", textures, stream, error);
            // Id 1 is the preload object, so n textures take the ids 2 to n + 1. The cubemap and
            // the sample fonts sit at fixed ids, which have to stay clear of that range when
            // textures are added.
            int64_t texturePathID = 2;
            for (Texture2D* texture : textures)
                shared.AddObject(make(texture), texturePathID++);
            Cubemap* sky = static_cast<Cubemap*>(make(CreateObjectFromCode<Cubemap>()));
            if (ok && !WriteSampleCubemapFaces(*sky, error))
                ok = false;
            shared.AddObject(sky, kSampleCubemapPathID);
            // The sample fonts: DejaVu Sans regular and bold (dynamic) and the static test font.
            std::vector<Object*> sampleFonts;
            // The result is a number, and a negative one means failure, unlike the true and false
            // of the other steps.
            if (ok && AddSampleFonts(shared, kSampleFontsPathID, sampleFonts, error) < 0)
                ok = false;
            for (Object* o : sampleFonts)
                make(o);
            if (ok)
                ok = WriteFile(shared, dataFolder + "/sharedassets0.assets", error);
            // The stream file holds the pixels of the larger textures. Its name here must match
            // the one given to MakeSampleTextures above, as the textures refer to their data by
            // it. With small textures only, no such file is made.
            if (ok && !stream.empty())
            {
                std::ofstream out(dataFolder + "/sharedassets0.assets.resS", std::ios::binary);
                out.write(reinterpret_cast<const char*>(stream.data()), (std::streamsize)stream.size());
                ok = (bool)out;
                if (!ok && error != nullptr)
                    *error = "sharedassets0.assets.resS could not be written";
            }
        }
        for (size_t levelIndex = 0; ok && levelIndex < levels.size(); ++levelIndex)
        {
            SetSceneLevelName("level" + std::to_string(levelIndex));
            const std::vector<SceneObject>& sceneObjects = levels[levelIndex].objects;
            const std::vector<SceneScript>& sceneScripts = levels[levelIndex].scripts;
            const SceneContentSource& sceneContent = levels[levelIndex].content;
            // Each level file holds the script assets its components use.
            std::vector<Object*> levelScripts;
            // The scene: game objects with their transforms, parented as the source says.
            std::map<std::string, Transform*> byName;
            ObjectFileBuilder level;
            // Path ids start again at 1 for each level, as each level is a file of its own. What
            // is made below takes the next number, so moving a step changes the ids of the objects
            // after it.
            int64_t pathID = 1;
            SceneAssets assets(sourceFolder, level, pathID, created);
            // Materials, render textures and other assets are made before the game objects, so
            // that component settings and script references can find them by name further down.
            for (size_t i = 0; ok && i < sceneContent.materials.size(); ++i)
                ok = assets.AddMaterial(sceneContent.materials[i], error);
            for (size_t i = 0; ok && i < sceneContent.renderTextures.size(); ++i)
                ok = assets.AddRenderTexture(sceneContent.renderTextures[i], error);
            for (size_t i = 0; ok && i < sceneContent.assets.size(); ++i)
                ok = assets.AddAsset(sceneContent.assets[i], error);
            for (size_t i = 0; ok && i < sceneObjects.size(); ++i)
            {
                const SceneObject& source = sceneObjects[i];
                if (!source.managerClass.empty())
                {
                    // An '@' line makes an object of a class found by name, with no game object
                    // around it. It is not entered in byName, so parents, components and
                    // references cannot name it.
                    const RTTI* type = GetClassRegistry().FindRTTIByName(source.managerClass.c_str(), false);
                    Object* manager = type != nullptr ? Object::CreateObjectOfType(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)
                                                      : nullptr;
                    if (manager == nullptr)
                    {
                        *error = GetSceneLevelName() + ": no class '" + source.managerClass + "' to store";
                        ok = false;
                        break;
                    }
                    make(manager);
                    if (!assets.ApplyManagerSettings(*manager, source.managerSettings, error))
                    {
                        ok = false;
                        break;
                    }
                    level.AddObject(manager, pathID++);
                    continue;
                }
                GameObject* gameObject = CreateGameObject(source.name.c_str(), source.rect ? "RectTransform" : "Transform", nullptr);
                Transform* transform = gameObject->QueryComponent<Transform>();
                // Recorded straight after it is made, so an object refused below for a missing
                // parent or a repeated name is still destroyed. Parents therefore stand before
                // their children in created, and the cleanup relies on that.
                created.push_back(gameObject);
                if (source.parent != "-")
                {
                    auto parent = byName.find(source.parent);
                    if (parent == byName.end())
                    {
                        *error = GetSceneLevelName() + ": the parent '" + source.parent + "' of '" + source.name + "' comes later or does not exist";
                        ok = false;
                        break;
                    }
                    transform->SetParent(parent->second, false);
                }
                transform->SetLocalPosition(Vector3f(source.x, source.y, source.z));
                if (!source.active)
                    gameObject->SetSelfActiveFlagInternal(false);
                // The angles become radians here: "rot=0,90,0" turns about y by 90 * pi / 180,
                // about 1.5708. With all three at 0 the call is left out and the transform keeps
                // the rotation it was made with.
                if (source.rotX != 0 || source.rotY != 0 || source.rotZ != 0)
                {
                    const float toRadians = 3.14159265358979323846f / 180.0f;
                    transform->SetLocalRotation(
                        EulerToQuaternion(Vector3f(source.rotX * toRadians, source.rotY * toRadians, source.rotZ * toRadians), OrderZXY));
                }
                if (source.scale[0] != 1 || source.scale[1] != 1 || source.scale[2] != 1)
                    transform->SetLocalScale(Vector3f(source.scale[0], source.scale[1], source.scale[2]));
                // The cast succeeds when the object was made as a RectTransform above. The
                // anchored position comes last, so the x and y of the line hold whatever the
                // setters before it did.
                if (UI::RectTransform* rect = dynamic_zolva_cast<UI::RectTransform>(transform))
                {
                    if (source.hasAnchorMin)
                        rect->SetAnchorMin(Vector2f(source.anchorMin[0], source.anchorMin[1]));
                    if (source.hasAnchorMax)
                        rect->SetAnchorMax(Vector2f(source.anchorMax[0], source.anchorMax[1]));
                    if (source.hasPivot)
                        rect->SetPivot(Vector2f(source.pivot[0], source.pivot[1]));
                    if (source.hasSizeDelta)
                        rect->SetSizeDelta(Vector2f(source.sizeDelta[0], source.sizeDelta[1]));
                    rect->SetAnchoredPosition(Vector2f(source.x, source.y));
                }
                // Names must be unique within a level, because components, scripts, parents and
                // references find their game object by name. The test comes before the map is
                // written, so the first object of that name is not replaced.
                if (byName.count(source.name) != 0)
                {
                    *error = GetSceneLevelName() + ": the game object '" + source.name + "' is made twice";
                    ok = false;
                    break;
                }
                byName[source.name] = transform;
                // A game object and its transform take two ids in a row: with pathID at 5 they get
                // 5 and 6, and the next object starts at 7.
                level.AddObject(gameObject, pathID++);
                level.AddObject(transform, pathID++);
            }
            for (size_t i = 0; ok && i < sceneContent.components.size(); ++i)
            {
                // Runs after the loop over the objects, so a component line may stand above the
                // line of its game object. The name map goes along for settings that refer to
                // other game objects.
                const SceneComponentSource& component = sceneContent.components[i];
                auto target = byName.find(component.gameObject);
                if (target == byName.end())
                {
                    *error = GetSceneLevelName() + ".txt:" + std::to_string(component.settings.line) + ": no game object '" + component.gameObject + "'";
                    ok = false;
                }
                else
                    ok = assets.AddComponent(*target->second->GetGameObject(), component, error, &byName);
            }
            if (ok)
                ok = assets.ResolveLightmapSystems(byName, error);
            // The realtime-GI files of the scene's systems, in the folder the runtime reads for the
            // build scene's path (a scene the list does not name has no path to read them by).
            if (ok && (!assets.GetBakedSystems().empty() || !assets.GetBakedProbeSets().empty()) && levelIndex < sceneList.size())
            {
                // Systems and probe sets are numbered by the scene's path, not the level number.
                // That is why the condition above asks for an entry in sceneList, which the lone
                // level of an empty list does not have.
                std::string giFolder;
                ok = GIDataFolderOfScene(dataFolder, sceneList[levelIndex], giFolder, error);
                for (size_t i = 0; ok && i < assets.GetBakedSystems().size(); ++i)
                    ok = BakeGISystem(giFolder, assets.GetBakedSystems()[i], error);
                for (size_t i = 0; ok && i < assets.GetBakedProbeSets().size(); ++i)
                    ok = BakeGIProbeSet(giFolder, assets.GetBakedProbeSets()[i], error);
            }
            // Script components are added to inactive game objects: the builder runs no script
            // code of the scene (an Awake would run here, in the builder's world, and what it
            // changed would be stored). The flags are put back without activating anything.
            std::vector<std::pair<GameObject*, bool> > activeFlags;
            for (const auto& entry : byName)
            {
                GameObject* gameObject = entry.second->GetGameObject();
                // The flag is saved as it stands, so an object the source stores with "active=0"
                // returns to inactive and not to active. Every named object is switched off,
                // whether or not a script goes on it.
                activeFlags.push_back({gameObject, gameObject->IsSelfActive()});
                gameObject->SetSelfActiveFlagInternal(false);
            }
            std::vector<MadeSceneScript> madeScripts;
            // Two passes on purpose: the first makes all the script components, the second sets
            // their fields, which may name components the first pass made for later lines.
            for (size_t i = 0; ok && i < sceneScripts.size(); ++i)
                ok = AddSceneScript(sceneScripts[i], *mono, byName, level, pathID, levelScripts, madeScripts, error);
            for (size_t i = 0; ok && i < madeScripts.size(); ++i)
                ok = ApplySceneScriptFields(madeScripts[i], byName, assets, error);
            // Outside the ok test, so the flags are restored after a failure too. It must also
            // come before the level is written, or the scene would be stored with its objects
            // inactive.
            for (const auto& flag : activeFlags)
                flag.first->SetSelfActiveFlagInternal(flag.second);
            if (ok)
            {
                std::vector<size_t> order;
                OrderSceneScripts(madeScripts, order);
                // The ids are given in this order, so a script component comes after those its
                // fields name, cycles aside. The script assets got their ids in the first pass and
                // therefore stand before the components that use them.
                for (size_t i : order)
                    level.AddObject(madeScripts[i].component, pathID++);
            }
            if (ok)
                ok = WriteFile(level, dataFolder + "/" + GetSceneLevelName(), error);
            if (ok && !assets.GetSoundResource().empty())
            {
                // The sounds go in a file of their own next to the level, named after it: level0
                // has level0.resource. It is written after the level itself, and not at all when
                // the level has no sounds.
                const std::vector<uint8_t>& sounds = assets.GetSoundResource();
                std::ofstream out(dataFolder + "/" + GetSceneLevelName() + ".resource", std::ios::binary);
                out.write(reinterpret_cast<const char*>(sounds.data()), (std::streamsize)sounds.size());
                ok = (bool)out;
                if (!ok && error != nullptr)
                    *error = GetSceneLevelName() + ".resource could not be written";
            }
            // Two levels can use the same script asset. It is written to both files but may be
            // destroyed only once, so this list holds it a single time.
            for (Object* script : levelScripts)
                if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
                    scripts.push_back(script);
        }
        SetSceneLevelName("level0");

        // Children before parents: destroying a game object takes its hierarchy along.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
        {
            GameObject* gameObject = dynamic_zolva_cast<GameObject>(*it);
            if (gameObject != nullptr)
            {
                Transform* transform = gameObject->QueryComponent<Transform>();
                // A child goes with its root, so it is passed over here. The reverse order is what
                // makes this test possible: children were made after their parents and are looked
                // at while they still exist, whereas going forwards would destroy the root first
                // and leave the child's pointer dangling.
                if (transform != nullptr && transform->GetParent() != nullptr)
                    continue;
                DestroyObjectHighLevel(gameObject, true);
            }
            else
                DestroySingleObject(*it);
        }
        for (Object* script : scripts)
            DestroySingleObject(script);
        // The builder runs no frame: the playable graphs its animators queued for destruction go
        // now, with the controllers' run-time records they hold.
        DirectorUpdateManager::Get().ApplyCommands();
        return ok;
    }
}
