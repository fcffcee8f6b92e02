/*
 * Turns the parsed lines of a scene text into engine objects and hands them to the level under
 * path ids drawn from one running counter. Plain settings go through tables of key handlers, while
 * keys that name other things of the scene are resolved by SceneAssets, so a named thing has to be
 * made before the line that uses it. Shaders, models and clips read from files are kept by file
 * and shared. Sound bytes, baked light systems and probe sets gather in members beside the level.
 * Light systems are only queued at first, and ResolveLightmapSystems completes them once the
 * components exist. A failure is reported as false or null with a message in error, which must not
 * be null.
 */
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/ToolIcons.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/ContentBuilder/FontContent.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/PartSurfaces.h"
#include "Tools/ContentBuilder/SampleTextures.h"
#include "Tools/ContentBuilder/ShaderWriter.h"
#include "Tools/ContentBuilder/SoundContent.h"
#include "Tools/ContentBuilder/TextClip.h"
#include "Tools/ContentBuilder/TextAvatar.h"
#include "Tools/ContentBuilder/TextModel.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ContentBuilder
{
    using UI::Canvas;
    using UI::CanvasGroup;
    using UI::CanvasRenderer;

    namespace
    {
        // Used in error messages and in the resource file name given to sound clips, so it has to
        // be set before the scene's lines are handled. Clips made before a change were described
        // with the old name.
        std::string s_SceneLevelName = "level0";
    }

    void SetSceneLevelName(const std::string& levelName) { s_SceneLevelName = levelName; }
    const std::string& GetSceneLevelName() { return s_SceneLevelName; }

    namespace
    {
        // Builds the prefix of the error messages, for example "level0.txt:12: " for settings
        // whose line is 12. The number comes from the settings, so it must be filled in before
        // they are checked.
        std::string SceneWhere(const SceneSettingsLine& settings)
        {
            return s_SceneLevelName + ".txt:" + std::to_string(settings.line) + ": ";
        }

        // Accepts the text only when strtof reads it to the end: 1.5 passes, while 1.5x stops at
        // the x and is refused. The words inf and nan count as numbers here; SceneFiniteNumber is
        // the stricter form. out may have been written even when the answer is false.
        bool SceneNumber(const std::string& text, float& out)
        {
            // Empty text needs its own test: strtof would leave end on the terminating zero at
            // once, which looks the same as a number read completely.
            if (text.empty())
                return false;
            char* end = nullptr;
            out = std::strtof(text.c_str(), &end);
            return end != nullptr && *end == '\0';
        }

        // "r,g,b" or "r,g,b,a" (alpha 1 when left out).
        bool SceneColor(const std::string& text, ColorRGBAf& out)
        {
            std::stringstream list(text);
            std::string item;
            float v[4] = {0, 0, 0, 1};
            int count = 0;
            while (std::getline(list, item, ','))
            {
                // The count test comes first, so a fifth item is refused before it could be
                // written past the end of v. out is assigned only after the whole list has been
                // read, so a refused colour leaves the old one in place.
                if (count == 4 || !SceneNumber(item, v[count]))
                    return false;
                ++count;
            }
            if (count < 3)
                return false;
            out = ColorRGBAf(v[0], v[1], v[2], v[3]);
            return true;
        }

        // Applies each known key of settings through its handler; an unknown key or a value its
        // handler refuses fails with the line.
        struct SceneKey
        {
            const char* key;
            bool (*apply)(Object& target, const std::string& value);
        };

        // Walks the settings, not the table, so keys the line leaves out keep the values the
        // object already has. It stops at the first refusal, and keys handled before that stay
        // applied. With a count of 0 the table may be null and any setting at all is refused,
        // which is how classes without plain keys use it. The text in what only names the class in
        // messages.
        bool SceneApplyKeys(Object& target, const SceneSettingsLine& settings, const SceneKey* keys, size_t count,
                            const char* what, std::string* error)
        {
            for (const auto& entry : settings.values)
            {
                const SceneKey* found = nullptr;
                for (size_t i = 0; i < count; ++i)
                    if (entry.first == keys[i].key)
                        found = &keys[i];
                if (found == nullptr)
                {
                    *error = SceneWhere(settings) + what + " has no setting '" + entry.first + "'";
                    return false;
                }
                // The handlers cast target without checking it, so the table passed in must belong
                // to the object's real class.
                if (!found->apply(target, entry.second))
                {
                    *error = SceneWhere(settings) + what + " " + entry.first + ": '" + entry.second + "' is not a usable value";
                    return false;
                }
            }
            return true;
        }

        // One handler for any setter that takes a float. The member pointer is a template
        // argument, so each table row gets a plain function of the type SceneKey holds. Only the
        // form of the number is checked here, not its range.
        template<class T, void (T::*Setter)(float)>
        bool SceneFloatSetter(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneNumber(value, v))
                return false;
            (static_cast<T&>(target).*Setter)(v);
            return true;
        }

        bool SceneCameraClear(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneNumber(value, v) || v < 1 || v > 4)
                return false;
            static_cast<Camera&>(target).SetClearFlags((int)v);
            return true;
        }

        bool SceneCameraBackground(Object& target, const std::string& value)
        {
            ColorRGBAf colour;
            if (!SceneColor(value, colour))
                return false;
            static_cast<Camera&>(target).SetBackgroundColor(colour);
            return true;
        }

        // The tag belongs to the game object, so the handler goes from the component to its owner.
        // MainCamera is stored as tag 5; other tags are given by number, up to 65535 because the
        // setter takes 16 bits. Other tag names are not looked up.
        bool SceneTag(Object& target, const std::string& value)
        {
            GameObject* gameObject = static_cast<Zolva::Component&>(target).GetGameObject();
            float v = 0;
            if (value == "MainCamera")
                v = 5;
            else if (!SceneNumber(value, v) || v < 0 || v > 65535)
                return false;
            gameObject->SetTag((uint16_t)v);
            return true;
        }

        // An orthographic view of the given half height; a size that is not positive and finite
        // would make a view of nothing.
        bool SceneCameraOrthographic(Object& target, const std::string& value)
        {
            float size = 0;
            if (!SceneNumber(value, size) || !std::isfinite(size) || !(size > 0))
                return false;
            // One key does both steps: it switches the projection and sets the half height, so
            // ortho=5 shows 10 units from bottom to top.
            static_cast<Camera&>(target).SetOrthographic(true);
            static_cast<Camera&>(target).SetOrthographicSize(size);
            return true;
        }

        // There is no row for target: AddComponent resolves that key against the scene's render
        // textures and takes it out before this table is used.
        const SceneKey kSceneCameraKeys[] = {
            {"fov", &SceneFloatSetter<Camera, &Camera::SetFov>},
            {"near", &SceneFloatSetter<Camera, &Camera::SetNear>},
            {"far", &SceneFloatSetter<Camera, &Camera::SetFar>},
            {"depth", &SceneFloatSetter<Camera, &Camera::SetDepth>},
            {"clear", &SceneCameraClear},
            {"background", &SceneCameraBackground},
            {"ortho", &SceneCameraOrthographic},
            {"tag", &SceneTag},
        };

        bool SceneLightType(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneNumber(value, v) || v < 0 || v > 2)
                return false;
            static_cast<Light&>(target).SetLightType((int)v);
            return true;
        }

        bool SceneLightColor(Object& target, const std::string& value)
        {
            ColorRGBAf colour;
            if (!SceneColor(value, colour))
                return false;
            static_cast<Light&>(target).SetColor(colour);
            return true;
        }

        // 0 none, 1 hard, 2 soft.
        bool SceneLightShadows(Object& target, const std::string& value)
        {
            float v = 0;
            // Tested by equality instead of by range, so 1.5 is refused and not cut down to 1.
            if (!SceneNumber(value, v) || (v != 0 && v != 1 && v != 2))
                return false;
            static_cast<Light&>(target).SetShadows((int)v);
            return true;
        }

        // The layers the light reaches directly: a whole number of 32 bits.
        bool SceneLightCullingMask(Object& target, const std::string& value)
        {
            // Read as an integer because a float cannot hold every 32-bit value: 4294967295 would
            // become 4294967296. errno is cleared first, since strtoull sets it on overflow but
            // does not reset it on success.
            char* end = nullptr;
            errno = 0;
            const unsigned long long mask = std::strtoull(value.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the value round, so -1 has to be caught by
            // its first character. The upper bound is tested apart from errno because the wider
            // result holds numbers above 32 bits without overflowing.
            if (value.empty() || value[0] == '-' || end == nullptr || *end != 0 || errno != 0 || mask > 0xFFFFFFFFull)
                return false;
            static_cast<Light&>(target).SetCullingMask((uint32_t)mask);
            return true;
        }

        // Shared by the light, canvas and canvas group tables through their common base Behaviour.
        // Only the exact texts 0 and 1 pass; true and 1.0 are refused.
        bool SceneBehaviourEnabled(Object& target, const std::string& value)
        {
            if (value != "0" && value != "1")
                return false;
            static_cast<Behaviour&>(target).SetEnabled(value == "1");
            return true;
        }

        const SceneKey kSceneLightKeys[] = {
            {"type", &SceneLightType},
            {"enabled", &SceneBehaviourEnabled},
            {"shadows", &SceneLightShadows},
            {"color", &SceneLightColor},
            {"intensity", &SceneFloatSetter<Light, &Light::SetIntensity>},
            {"range", &SceneFloatSetter<Light, &Light::SetRange>},
            {"cullingMask", &SceneLightCullingMask},
        };

        // The GUI text element: its text (underscores stand for blanks), anchor and alignment, size,
        // style and colour.
        bool SceneGUITextText(Object& target, const std::string& value)
        {
            // Settings are split at white space, so a text with blanks could not arrive as one
            // value: Game_Over in the scene file becomes Game Over. An underscore itself can
            // therefore not be shown.
            std::string text = value;
            for (char& c : text)
                if (c == '_')
                    c = ' ';
            static_cast<TextRenderingPrivate::GUIText&>(target).SetText(core::string(text.c_str()));
            return true;
        }

        // The setter and its limits are template arguments, so each table row carries its own
        // range. The round trip through int refuses fractions: 2.5 becomes 2, which no longer
        // equals the value.
        template<void (TextRenderingPrivate::GUIText::*Setter)(int), int kMin, int kMax>
        bool SceneGUITextInt(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneNumber(value, v) || v < kMin || v > kMax || v != (float)(int)v)
                return false;
            (static_cast<TextRenderingPrivate::GUIText&>(target).*Setter)((int)v);
            return true;
        }

        bool SceneGUITextColor(Object& target, const std::string& value)
        {
            ColorRGBAf colour;
            if (!SceneColor(value, colour))
                return false;
            static_cast<TextRenderingPrivate::GUIText&>(target).SetColor(colour.ToColorRGBA());
            return true;
        }

        const SceneKey kSceneGUITextKeys[] = {
            {"text", &SceneGUITextText},
            {"anchor", &SceneGUITextInt<&TextRenderingPrivate::GUIText::SetAnchor, 0, 8>},
            {"alignment", &SceneGUITextInt<&TextRenderingPrivate::GUIText::SetAlignment, 0, 2>},
            {"fontSize", &SceneGUITextInt<&TextRenderingPrivate::GUIText::SetFontSize, 0, 500>},
            {"fontStyle", &SceneGUITextInt<&TextRenderingPrivate::GUIText::SetFontStyle, 0, 3>},
            {"color", &SceneGUITextColor},
        };

        // A whole number in [kMin, kMax].
        bool SceneWholeNumber(const std::string& value, int kMin, int kMax, int& out)
        {
            float v = 0;
            // The range is written in the positive form so that a NaN, for which both comparisons
            // are false, is refused. It is tested before the cast, so the value fits an int.
            // Floats hold whole numbers exactly up to 16777216, well beyond the largest limit used
            // here, 65535.
            if (!SceneNumber(value, v) || !(v >= (float)kMin && v <= (float)kMax) || v != std::floor(v))
                return false;
            out = (int)v;
            return true;
        }

        // Refuses inf and nan, which strtof reads as numbers, and values such as 1e50, which
        // overflow a float to infinity.
        bool SceneFiniteNumber(const std::string& value, float& out)
        {
            return SceneNumber(value, out) && std::isfinite(out);
        }

        // out keeps its value when the text is neither 0 nor 1.
        bool SceneSwitch(const std::string& value, bool& out)
        {
            if (value != "0" && value != "1")
                return false;
            out = value == "1";
            return true;
        }

        // The UI components: canvases (0 overlay, 1 camera, 2 world space), canvas groups and
        // canvas renderers.
        bool SceneCanvasRenderMode(Object& target, const std::string& value)
        {
            int mode = 0;
            if (!SceneWholeNumber(value, 0, 2, mode))
                return false;
            static_cast<Canvas&>(target).SetRenderMode(mode);
            return true;
        }

        // The limits are those of a signed 16-bit number, so 40000 is refused with its line
        // instead of reaching the setter.
        bool SceneCanvasSortingOrder(Object& target, const std::string& value)
        {
            int order = 0;
            if (!SceneWholeNumber(value, -32768, 32767, order))
                return false;
            static_cast<Canvas&>(target).SetSortingOrder(order);
            return true;
        }

        bool SceneCanvasPixelPerfect(Object& target, const std::string& value)
        {
            bool on = false;
            if (!SceneSwitch(value, on))
                return false;
            static_cast<Canvas&>(target).SetPixelPerfectInternal(on);
            return true;
        }

        bool SceneCanvasTargetDisplay(Object& target, const std::string& value)
        {
            int display = 0;
            if (!SceneWholeNumber(value, 0, 7, display))
                return false;
            static_cast<Canvas&>(target).SetTargetDisplay(display);
            return true;
        }

        // Positive finite sizes only: the canvas would clamp anything smaller to 0.0001.
        template<void (Canvas::*Setter)(float)>
        bool SceneCanvasPositive(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneFiniteNumber(value, v) || !(v > 0))
                return false;
            (static_cast<Canvas&>(target).*Setter)(v);
            return true;
        }

        const SceneKey kSceneCanvasKeys[] = {
            {"renderMode", &SceneCanvasRenderMode},
            {"sortingOrder", &SceneCanvasSortingOrder},
            {"pixelPerfect", &SceneCanvasPixelPerfect},
            {"scaleFactor", &SceneCanvasPositive<&Canvas::SetScaleFactor>},
            {"referencePixelsPerUnit", &SceneCanvasPositive<&Canvas::SetReferencePixelsPerUnit>},
            {"planeDistance", &SceneCanvasPositive<&Canvas::SetPlaneDistance>},
            {"targetDisplay", &SceneCanvasTargetDisplay},
            {"enabled", &SceneBehaviourEnabled},
        };

        // Values outside 0 to 1 are refused, not clamped, so a mistyped 50 is reported with its
        // line.
        bool SceneCanvasGroupAlpha(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneFiniteNumber(value, v) || v < 0 || v > 1)
                return false;
            static_cast<CanvasGroup&>(target).SetAlpha(v);
            return true;
        }

        // One handler for the group's own switches. The enabled row goes through
        // SceneBehaviourEnabled instead, because that setter belongs to Behaviour.
        template<void (CanvasGroup::*Setter)(bool)>
        bool SceneCanvasGroupSwitch(Object& target, const std::string& value)
        {
            bool on = false;
            if (!SceneSwitch(value, on))
                return false;
            (static_cast<CanvasGroup&>(target).*Setter)(on);
            return true;
        }

        const SceneKey kSceneCanvasGroupKeys[] = {
            {"alpha", &SceneCanvasGroupAlpha},
            {"interactable", &SceneCanvasGroupSwitch<&CanvasGroup::SetInteractable>},
            {"blocksRaycasts", &SceneCanvasGroupSwitch<&CanvasGroup::SetBlocksRaycasts>},
            {"ignoreParentGroups", &SceneCanvasGroupSwitch<&CanvasGroup::SetIgnoreParentGroups>},
            {"enabled", &SceneBehaviourEnabled},
        };

        bool SceneCanvasRendererCull(Object& target, const std::string& value)
        {
            bool on = false;
            if (!SceneSwitch(value, on))
                return false;
            static_cast<CanvasRenderer&>(target).SetCullTransparentMesh(on);
            return true;
        }

        const SceneKey kSceneCanvasRendererKeys[] = {
            {"cullTransparentMesh", &SceneCanvasRendererCull},
        };

        // The audio source: a number within its range, a switch, or the spatial blend as the one
        // key of its curve (0 = 2D, 1 = 3D). The clip names a sound of the scene (AddComponent).
        template<void (AudioSource::*Setter)(float), int Low, int High>
        bool SceneAudioSourceNumber(Object& target, const std::string& value)
        {
            // The limits are ints because floating-point template arguments are not allowed before
            // C++20, and are turned into floats for the test. Both ends belong to the range:
            // pitch=-3 and pitch=3 pass, 3.5 is refused.
            float v = 0;
            if (!SceneFiniteNumber(value, v) || v < (float)Low || v > (float)High)
                return false;
            (static_cast<AudioSource&>(target).*Setter)(v);
            return true;
        }

        template<void (AudioSource::*Setter)(bool)>
        bool SceneAudioSourceSwitch(Object& target, const std::string& value)
        {
            bool on = false;
            if (!SceneSwitch(value, on))
                return false;
            (static_cast<AudioSource&>(target).*Setter)(on);
            return true;
        }

        bool SceneAudioSourceRolloff(Object& target, const std::string& value)
        {
            int mode = 0;
            if (!SceneWholeNumber(value, 0, 2, mode))
                return false;
            static_cast<AudioSource&>(target).SetRolloffMode(mode);
            return true;
        }

        bool SceneAudioSourceSpatialBlend(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneFiniteNumber(value, v) || v < 0.0f || v > 1.0f)
                return false;
            // The audio source keeps its blend as a curve, so a constant is stored as one key at
            // time 0. Assign takes a begin and an end pointer, and the address just past the
            // single key marks the end.
            const Keyframe key(0.0f, v);
            static_cast<AudioSource&>(target).GetSpatialBlendCurve().Assign(&key, &key + 1);
            return true;
        }

        const SceneKey kSceneAudioSourceKeys[] = {
            {"volume", &SceneAudioSourceNumber<&AudioSource::SetVolume, 0, 1>},
            {"pitch", &SceneAudioSourceNumber<&AudioSource::SetPitch, -3, 3>},
            {"pan", &SceneAudioSourceNumber<&AudioSource::SetPan2D, -1, 1>},
            {"minDistance", &SceneAudioSourceNumber<&AudioSource::SetMinDistance, 0, 1000000>},
            {"maxDistance", &SceneAudioSourceNumber<&AudioSource::SetMaxDistance, 0, 1000000>},
            {"dopplerLevel", &SceneAudioSourceNumber<&AudioSource::SetDopplerLevel, 0, 5>},
            {"loop", &SceneAudioSourceSwitch<&AudioSource::SetLoop>},
            {"playOnAwake", &SceneAudioSourceSwitch<&AudioSource::SetPlayOnAwake>},
            {"rolloffMode", &SceneAudioSourceRolloff},
            {"spatialBlend", &SceneAudioSourceSpatialBlend},
        };

        // "a,b,c,d" as exactly count finite numbers.
        bool SceneNumbers(const std::string& text, float* out, int count)
        {
            std::stringstream list(text);
            std::string item;
            int seen = 0;
            while (std::getline(list, item, ','))
            {
                // Testing seen first keeps a surplus item from being written past the end of out,
                // which holds count floats. out is filled while reading and may be partly changed
                // after a refusal, so the callers pass a local array.
                if (seen == count || !SceneFiniteNumber(item, out[seen]))
                    return false;
                ++seen;
            }
            // getline reports no empty item after a final comma, so "1,2,3,4," would pass as four
            // numbers without the look at the last character. The empty test keeps back() off an
            // empty string.
            return seen == count && (text.empty() || text.back() != ',');
        }

        bool SceneFog(Object& target, const std::string& value)
        {
            if (value != "0" && value != "1")
                return false;
            static_cast<RenderSettings&>(target).m_Fog = value == "1";
            return true;
        }

        bool SceneFogMode(Object& target, const std::string& value)
        {
            float v = 0;
            if (!SceneNumber(value, v) || v < 1 || v > 3)
                return false;
            static_cast<RenderSettings&>(target).m_FogMode = (int32_t)v;
            return true;
        }

        bool SceneFogDensity(Object& target, const std::string& value)
        {
            float v = 0;
            // The negated comparison refuses a NaN as well as a negative density.
            if (!SceneNumber(value, v) || !(v >= 0))
                return false;
            static_cast<RenderSettings&>(target).m_FogDensity = v;
            return true;
        }

        // SceneColor can be given the member itself, because it assigns only after the whole list
        // has been accepted.
        bool SceneFogColor(Object& target, const std::string& value)
        {
            return SceneColor(value, static_cast<RenderSettings&>(target).m_FogColor);
        }

        bool SceneAmbientSky(Object& target, const std::string& value)
        {
            return SceneColor(value, static_cast<RenderSettings&>(target).m_AmbientSkyColor);
        }
    }

    // Splits at white space, then each word at its first equals sign, so a value may contain more
    // of them: color=_Tint:1,0,0 gives the key color and the value _Tint:1,0,0. A word without the
    // sign, or with nothing before it, is refused; an empty value is let through for the code that
    // uses it to judge. out.line has to be set before the call, as the message is built from it.
    bool ParseSceneSettings(const std::string& words, SceneSettingsLine& out, std::string* error)
    {
        std::istringstream in(words);
        std::string word;
        while (in >> word)
        {
            const size_t equals = word.find('=');
            if (equals == std::string::npos || equals == 0)
            {
                *error = SceneWhere(out) + "expected key=value, found '" + word + "'";
                return false;
            }
            out.values.emplace(word.substr(0, equals), word.substr(equals + 1));
        }
        return true;
    }

    // Returns the shader made for this file, or reads and parses the source on the first request,
    // so materials naming the same file share one object and one path id. The object is made only
    // after parsing has succeeded; a file that fails is not remembered and uses up no path id.
    Shader* SceneAssets::GetShader(const std::string& file, std::string* error)
    {
        auto known = m_Shaders.find(file);
        if (known != m_Shaders.end())
            return known->second;
        std::ifstream in(m_SourceFolder + "/" + file);
        if (!in)
        {
            *error = "cannot read the shader source " + file;
            return nullptr;
        }
        std::stringstream text;
        text << in.rdbuf();
        ShaderAssetRecord record;
        std::string parseError;
        if (!ParseShaderSource(text.str(), record, &parseError))
        {
            *error = file + ": " + parseError;
            return nullptr;
        }
        // The stored bytes come from the source; an empty shader object stands for them.
        Shader* standIn = CreateObjectFromCode<Shader>();
        m_Created.push_back(standIn);
        const int64_t pathID = m_PathID++;
        // AddWrittenObject takes ready bytes and the type tree describing them, where AddObject is
        // given just the object. Both must come from the same record, or the tree would not fit
        // the bytes.
        m_Level.AddWrittenObject(standIn, pathID, standIn->GetClassID(), BuildTypeTree(record, "Shader"), WriteBinary(record));
        m_Shaders[file] = standIn;
        return standIn;
    }

    // Works as GetShader does but on built-in source text, so the fonts of a scene share one
    // shader, which enters the level only when a font first asks for it. A parse error is passed
    // on without a file name.
    Shader* SceneAssets::GetFontShader(std::string* error)
    {
        // Kept under a key no shader file can have (files are relative paths).
        const std::string key = "/font shader";
        auto known = m_Shaders.find(key);
        if (known != m_Shaders.end())
            return known->second;
        ShaderAssetRecord record;
        if (!ParseShaderSource(FontShaderSource(), record, error))
            return nullptr;
        Shader* standIn = CreateObjectFromCode<Shader>();
        m_Created.push_back(standIn);
        m_Level.AddWrittenObject(standIn, m_PathID++, standIn->GetClassID(), BuildTypeTree(record, "Shader"), WriteBinary(record));
        m_Shaders[key] = standIn;
        return standIn;
    }

    // Makes a material from its line. The shader is found first, so its object has the lower path
    // id; then each remaining key is stored as a saved property or as the flags. The name is
    // entered in m_Materials at the very end, so a refused line cannot be found by name later,
    // although its object stays in m_Created.
    bool SceneAssets::AddMaterial(const SceneMaterialSource& source, std::string* error)
    {
        const SceneSettingsLine& settings = source.settings;
        if (m_Materials.count(source.name) != 0)
        {
            *error = SceneWhere(settings) + "the material '" + source.name + "' is made twice";
            return false;
        }
        auto shaderFile = settings.values.find("shader");
        if (shaderFile == settings.values.end())
        {
            *error = SceneWhere(settings) + "the material '" + source.name + "' names no shader";
            return false;
        }
        Shader* shader = GetShader(shaderFile->second, error);
        if (shader == nullptr)
            return false;
        Material* material = CreateObjectFromCode<Material>();
        m_Created.push_back(material);
        material->SetName(source.name.c_str());
        material->SetShader(shader);
        for (const auto& entry : settings.values)
        {
            // The shader was resolved above; without this it would end in the error branch, as it
            // has no property part.
            if (entry.first == "shader")
                continue;
            // Splits at the first colon: _Color:1,0,0,1 gives the property _Color and the value
            // 1,0,0,1. Without a colon both parts stay empty, which sends color and float on to
            // the error branch, while gi uses the whole text.
            const size_t colon = entry.second.find(':');
            const std::string property = colon == std::string::npos ? std::string() : entry.second.substr(0, colon);
            const std::string value = colon == std::string::npos ? std::string() : entry.second.substr(colon + 1);
            ColorRGBAf colour;
            float number = 0;
            // Parsing is part of each condition, so a known key with an unreadable value falls
            // through to the message that lists the accepted forms. Properties are stored under
            // their numeric ids, not their names.
            if (entry.first == "color" && !property.empty() && SceneColor(value, colour))
                material->GetSavedProperties().m_Colors[PropertyNameToID(property.c_str())] = colour;
            else if (entry.first == "float" && !property.empty() && SceneNumber(value, number))
                material->GetSavedProperties().m_Floats[PropertyNameToID(property.c_str())] = number;
            else if (entry.first == "gi")
            {
                // The material's global-illumination flags (1: its emission lights realtime GI).
                int flags = 0;
                if (!SceneWholeNumber(entry.second, 0, 7, flags))
                {
                    *error = SceneWhere(settings) + "the material '" + source.name + "': gi must be a whole number from 0 to 7, found '" + entry.second + "'";
                    return false;
                }
                material->SetLightmapFlags((uint32_t)flags);
            }
            else
            {
                *error = SceneWhere(settings) + "the material '" + source.name + "': expected color=<property>:r,g,b,a, float=<property>:v or gi=<flags>, found " +
                         entry.first + "=" + entry.second;
                return false;
            }
        }
        m_Level.AddObject(material, m_PathID++);
        m_Materials[source.name] = material;
        return true;
    }

    // Null means that no such material has been made so far. The caller writes the message, since
    // it knows the line that asked.
    Material* SceneAssets::FindMaterial(const std::string& name) const
    {
        auto found = m_Materials.find(name);
        return found != m_Materials.end() ? found->second : nullptr;
    }

    // The texture is only described here: the player makes its surfaces when a camera first draws
    // into it, so the builder needs no graphics device.
    bool SceneAssets::AddRenderTexture(const SceneRenderTextureSource& source, std::string* error)
    {
        const SceneSettingsLine& settings = source.settings;
        const std::string where = SceneWhere(settings) + "the render texture '" + source.name + "'";
        if (m_RenderTextures.count(source.name) != 0)
        {
            *error = where + " is made twice";
            return false;
        }
        float size[2] = {0, 0};
        // Starts as the format of depth=16, which a line without depth therefore gets. The key
        // maps 0 to 0, 16 to 1 and 24 to 2.
        int depthFormat = 1;
        bool seen[2] = {false, false};
        for (const auto& entry : settings.values)
        {
            float number = 0;
            const bool isNumber = SceneNumber(entry.second, number);
            // Width goes to slot 0 and height to slot 1 of size and seen; -1 sends other keys on
            // to the depth test.
            const int slot = entry.first == "width" ? 0 : entry.first == "height" ? 1 : -1;
            if (slot >= 0)
            {
                // Whole sizes the device can make; anything else is refused here, not at first draw.
                if (!isNumber || number != std::floor(number) || number < 1 || number > 16384)
                {
                    *error = where + ": " + entry.first + " must be a whole number from 1 to 16384, found '" + entry.second + "'";
                    return false;
                }
                // The value has passed the floor and range tests, so the later cast to int is
                // exact. A NaN cannot get here, because it differs from its own floor.
                size[slot] = number;
                seen[slot] = true;
            }
            else if (entry.first == "depth" && isNumber && (number == 0 || number == 16 || number == 24))
                depthFormat = number == 0 ? 0 : number == 16 ? 1 : 2;
            else
            {
                *error = where + ": expected width=<n> height=<n> [depth=0|16|24], found " + entry.first + "=" + entry.second;
                return false;
            }
        }
        if (!seen[0] || !seen[1])
        {
            *error = where + " needs both width and height";
            return false;
        }
        RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
        m_Created.push_back(texture);
        texture->SetName(source.name.c_str());
        texture->SetWidth((int)size[0]);
        texture->SetHeight((int)size[1]);
        texture->SetDepthFormat(depthFormat);
        m_Level.AddObject(texture, m_PathID++);
        m_RenderTextures[source.name] = texture;
        return true;
    }

    RenderTexture* SceneAssets::FindRenderTexture(const std::string& name) const
    {
        auto found = m_RenderTextures.find(name);
        return found != m_RenderTextures.end() ? found->second : nullptr;
    }

    // Makes one asset of the kind the line names. Each branch checks its keys, makes the object,
    // sees that the level gets it and leaves it in made; a failure returns before the name is
    // entered. The name is checked against materials and render textures too, because references
    // elsewhere give a name without a kind.
    bool SceneAssets::AddAsset(const SceneAssetSource& source, std::string* error)
    {
        const SceneSettingsLine& settings = source.settings;
        const std::string where = SceneWhere(settings) + "the " + source.kind + " '" + source.name + "'";
        if (FindNamedAsset(source.name) != nullptr)
        {
            *error = where + ": the name is taken by another asset of this scene";
            return false;
        }
        // The value helper below returns a single entry for a key, so a repeated key would lose
        // one of its values without notice. It is refused before a branch reads the settings.
        for (const auto& entry : settings.values)
            if (settings.values.count(entry.first) > 1)
            {
                *error = where + " gives " + entry.first + " twice";
                return false;
            }
        auto value = [&](const char* key) -> const std::string* {
            auto found = settings.values.find(key);
            return found == settings.values.end() ? nullptr : &found->second;
        };
        // Refuses keys the kind does not use, so a misspelt setting is reported instead of
        // ignored. Each branch calls this before it makes anything.
        auto onlyKeys = [&](std::initializer_list<const char*> keys) -> bool {
            for (const auto& entry : settings.values)
                if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return entry.first == k; }) == keys.end())
                {
                    *error = where + " has no setting '" + entry.first + "'";
                    return false;
                }
            return true;
        };
        Object* made = nullptr;
        if (source.kind == "font")
        {
            if (!onlyKeys({"face", "size"}))
                return false;
            const std::string* face = value("face");
            // Used when the line gives no size. The static test font is made without it, so a size
            // given there is checked but has no effect on the font.
            int size = 16;
            if (const std::string* sizeText = value("size"))
                if (!SceneWholeNumber(*sizeText, 1, 500, size))
                {
                    *error = where + ": size must be a whole number from 1 to 500, found '" + *sizeText + "'";
                    return false;
                }
            std::vector<Object*> fontObjects;
            TextRendering::Font* font = nullptr;
            if (face != nullptr && (*face == "DejaVuSans" || *face == "DejaVuSansBold"))
                font = MakeDynamicFont(*face == "DejaVuSans" ? kDejaVuSansPath : kDejaVuSansBoldPath, source.name.c_str(),
                                       "DejaVu Sans", size, fontObjects, error);
            else if (face != nullptr && *face == "static")
                font = MakeStaticTestFont(fontObjects);
            else
            {
                *error = where + ": expected face=DejaVuSans, face=DejaVuSansBold or face=static";
                return false;
            }
            // Copied before the null test, so that objects made on the way to a failed font are
            // still on the created list.
            m_Created.insert(m_Created.end(), fontObjects.begin(), fontObjects.end());
            if (font == nullptr)
                return false;
            font->SetName(source.name.c_str());
            // A font's material carries its texture: text takes the texture it draws from there.
            Shader* fontShader = GetFontShader(error);
            if (fontShader == nullptr)
                return false;
            Material* fontMaterial = CreateObjectFromCode<Material>();
            m_Created.push_back(fontMaterial);
            fontMaterial->SetName(source.name.c_str());
            fontMaterial->SetShader(fontShader);
            Texture* fontTexture = font->GetTexturePPtr();
            fontMaterial->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = PPtr<Texture>(fontTexture);
            fontMaterial->SetTexture(PropertyNameToID("_MainTex"), fontTexture);
            font->SetDefaultMaterial(PPtr<Material>(fontMaterial));
            // Font, texture and material take three consecutive path ids. Only the font is entered
            // under the asset's name, so its texture and material cannot be reached by name from
            // other lines.
            m_Level.AddObject(font, m_PathID++);
            m_Level.AddObject(font->GetTexturePPtr(), m_PathID++);
            m_Level.AddObject(fontMaterial, m_PathID++);
            made = font;
        }
        else if (source.kind == "texture")
        {
            if (!onlyKeys({"file", "width", "height", "color", "shape", "icon"}))
                return false;
            Texture2D* texture = nullptr;
            if (const std::string* file = value("file"))
            {
                if (value("width") || value("height") || value("color") || value("shape") || value("icon"))
                {
                    *error = where + ": a texture comes from a file or from width, height and color, not both";
                    return false;
                }
                std::ifstream in(m_SourceFolder + "/" + *file, std::ios::binary);
                // Stays empty when the file cannot be opened, so a missing file and an empty one
                // both end in the message below.
                std::vector<uint8_t> bytes;
                if (in)
                    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                // A name that does not end in .jpg goes to the PNG decoder. The size test keeps
                // the subtraction from wrapping round on short names.
                const bool jpeg = file->size() > 4 && file->compare(file->size() - 4, 4, ".jpg") == 0;
                texture = !bytes.empty() ? DecodeSampleTexture(bytes, jpeg) : nullptr;
                if (texture == nullptr)
                {
                    *error = where + ": cannot read or decode " + *file;
                    return false;
                }
            }
            else
            {
                int size[2] = {0, 0};
                const char* keys[2] = {"width", "height"};
                for (int i = 0; i < 2; ++i)
                {
                    const std::string* text = value(keys[i]);
                    if (text == nullptr || !SceneWholeNumber(*text, 1, 1024, size[i]))
                    {
                        *error = where + ": " + keys[i] + " must be a whole number from 1 to 1024";
                        return false;
                    }
                }
                ColorRGBAf colour(1, 1, 1, 1);
                if (const std::string* text = value("color"))
                    if (!SceneColor(*text, colour))
                    {
                        *error = where + ": color: '" + *text + "' is not a usable value";
                        return false;
                    }
                texture = CreateObjectFromCode<Texture2D>();
                if (!texture->InitTexture(size[0], size[1], TextureFormat::RGBA32, 0, 1, 1))
                {
                    // The texture is not on the created list yet, so this failure has to destroy
                    // it here.
                    DestroySingleObject(texture);
                    *error = where + " could not be made";
                    return false;
                }
                // shape=disc keeps the colour on the texels whose centres lie in the circle the
                // texture's shorter side spans, centred, and clears the rest to no alpha (a round
                // mask's sprite).
                const std::string* shape = value("shape");
                if (shape != nullptr && *shape != "disc")
                {
                    *error = where + ": shape must be disc, found '" + *shape + "'";
                    return false;
                }
                // Begins as a full sheet of the colour, which is the result when neither icon nor
                // shape is given; those two then rework it.
                std::vector<ColorRGBA32> pixels((size_t)size[0] * (size_t)size[1], colour.ToColorRGBA());
                // icon=<name> draws that tool icon in the colour on a clear ground.
                if (const std::string* icon = value("icon"))
                {
                    std::string iconError;
                    // With both keys given, the test on shape ends the condition before anything
                    // is drawn, and the message below tells the two cases apart in the same way.
                    if (shape != nullptr || !DrawToolIcon(*icon, size[0], size[1], colour.ToColorRGBA(), pixels, &iconError))
                    {
                        DestroySingleObject(texture);
                        *error = where + ": " + (shape != nullptr ? std::string("a texture takes shape= or icon=, not both") : iconError);
                        return false;
                    }
                }
                else if (shape != nullptr)
                {
                    // A 4 x 4 disc has its centre at 2,2 and a radius of 2. The corner texel's
                    // centre is 1.5 away on both axes, 4.5 squared against 4, and is cleared; its
                    // neighbour at 0.5 and 1.5 gives 2.5 and stays. Only alpha becomes 0, so the
                    // colour itself remains in the cleared texels.
                    const double radius = std::min(size[0], size[1]) * 0.5, cx = size[0] * 0.5, cy = size[1] * 0.5;
                    for (int y = 0; y < size[1]; ++y)
                        for (int x = 0; x < size[0]; ++x)
                        {
                            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                            if (dx * dx + dy * dy > radius * radius)
                                pixels[(size_t)y * (size_t)size[0] + (size_t)x].a = 0;
                        }
                }
                texture->SetPixels32(0, pixels.data(), (int)pixels.size());
            }
            m_Created.push_back(texture);
            texture->SetName(source.name.c_str());
            m_Level.AddObject(texture, m_PathID++);
            made = texture;
        }
        else if (source.kind == "sprite")
        {
            if (!onlyKeys({"texture", "rect"}))
                return false;
            const std::string* textureName = value("texture");
            // Naming an asset of another kind, such as a font, gets the same message as an unknown
            // name or a missing key.
            Texture2D* texture = textureName != nullptr ? dynamic_zolva_cast<Texture2D>(FindNamedAsset(*textureName)) : nullptr;
            if (texture == nullptr)
            {
                *error = where + ": texture= must name a texture made earlier in this scene";
                return false;
            }
            Sprite* sprite = CreateObjectFromCode<Sprite>();
            m_Created.push_back(sprite);
            sprite->SetName(source.name.c_str());
            if (const std::string* rectText = value("rect"))
            {
                float r[4] = {0, 0, 0, 0};
                // Parsing comes first so that the other tests read filled values. On a 64 x 64
                // texture 32,0,32,64 passes, since 32 + 32 just reaches the edge; 33,0,32,64 would
                // end at 65 and is refused, and so is a width or height of 0.
                if (!SceneNumbers(*rectText, r, 4) || r[0] < 0 || r[1] < 0 || !(r[2] > 0) || !(r[3] > 0) ||
                    r[0] + r[2] > (float)texture->GetDataWidth() || r[1] + r[3] > (float)texture->GetDataHeight())
                {
                    *error = where + ": rect must be x,y,width,height inside the texture, found '" + *rectText + "'";
                    return false;
                }
                sprite->Initialize(texture, Rectf(r[0], r[1], r[2], r[3]));
            }
            else
                sprite->Initialize(texture);
            m_Level.AddObject(sprite, m_PathID++);
            made = sprite;
        }
        else if (source.kind == "clip")
        {
            if (!onlyKeys({"file"}))
                return false;
            const std::string* file = value("file");
            if (file == nullptr)
            {
                *error = where + ": expected file=<clip text file>";
                return false;
            }
            // GetClip hands out one object per file, so a second asset made from the same file
            // would rename the first one.
            if (m_Clips.count(*file) != 0)
            {
                *error = where + ": the clip " + *file + " is already an asset of this scene";
                return false;
            }
            AnimationClip* clip = GetClip(*file, error);
            if (clip == nullptr)
                return false;
            // Replaces the name GetClip took from the file. GetClip has already put the clip on
            // the created list and into the level, so it is not added again here.
            clip->SetName(source.name.c_str());
            made = clip;
        }
        else if (source.kind == "avatar")
        {
            if (!onlyKeys({"file"}))
                return false;
            const std::string* file = value("file");
            if (file == nullptr)
            {
                *error = where + ": expected file=<avatar text file>";
                return false;
            }
            std::ifstream in(m_SourceFolder + "/" + *file);
            if (!in)
            {
                *error = where + ": cannot read the avatar " + *file;
                return false;
            }
            Avatar* avatar = CreateObjectFromCode<Avatar>();
            // On the created list before it is read, so a failed read leaves it there while the
            // level gets nothing.
            m_Created.push_back(avatar);
            if (!ReadTextAvatar(in, *file, *avatar, error))
                return false;
            avatar->SetName(source.name.c_str());
            m_Level.AddObject(avatar, m_PathID++);
            made = avatar;
        }
        else if (source.kind == "sound")
        {
            if (!onlyKeys({"file"}))
                return false;
            const std::string* file = value("file");
            if (file == nullptr)
            {
                *error = where + ": expected file=<sound text file>";
                return false;
            }
            std::ifstream in(m_SourceFolder + "/" + *file);
            if (!in)
            {
                *error = where + ": cannot read the sound " + *file;
                return false;
            }
            SoundSource sound;
            std::vector<float> samples;
            std::vector<uint8_t> encoded;
            // The text is read, turned into samples and encoded before the resource is touched, so
            // a failed sound adds neither padding nor bytes to it.
            if (!ReadSoundSource(in, *file, sound, error))
                return false;
            SynthesiseSound(sound, samples);
            if (!EncodeSound(sound, samples, encoded, error))
            {
                *error = where + ": " + *error;
                return false;
            }
            // Each sound starts on a 16-byte boundary of the level's resource file.
            m_SoundResource.resize((m_SoundResource.size() + 15) & ~(size_t)15, 0);
            // Taken after the padding and before the insert: with 20 bytes stored, the resource
            // first grows to 32 and the clip records offset 32.
            const uint64_t offset = m_SoundResource.size();
            m_SoundResource.insert(m_SoundResource.end(), encoded.begin(), encoded.end());
            AudioClip* clip = CreateObjectFromCode<AudioClip>();
            m_Created.push_back(clip);
            clip->SetName(source.name.c_str());
            // The clip refers to its bytes by file name, so what gathers in m_SoundResource has to
            // be written under this same name, the level's with .resource added.
            DescribeSoundClip(sound, GetSceneLevelName() + ".resource", offset, encoded.size(), *clip);
            m_Level.AddObject(clip, m_PathID++);
            made = clip;
        }
        else if (source.kind == "controller")
        {
            if (!onlyKeys({"file", "clips"}))
                return false;
            const std::string* file = value("file");
            if (file == nullptr)
            {
                *error = where + ": expected file=<controller text file> [clips=<clip>,<clip>...]";
                return false;
            }
            dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
            if (const std::string* names = value("clips"))
            {
                // Keeps the order of the list, and a clip named twice is stored twice, so the
                // count compared with the controller text below is one of entries, not of
                // different clips.
                std::stringstream list(*names);
                for (std::string clipName; std::getline(list, clipName, ',');)
                {
                    AnimationClip* clip = dynamic_zolva_cast<AnimationClip>(FindNamedAsset(clipName));
                    if (clip == nullptr)
                    {
                        *error = where + ": clips= names '" + clipName + "', not a clip made earlier in this scene";
                        return false;
                    }
                    clips.push_back(PPtr<AnimationClip>(clip));
                }
            }
            std::ifstream in(m_SourceFolder + "/" + *file);
            if (!in)
            {
                *error = "cannot read the controller " + *file;
                return false;
            }
            std::stringstream text;
            text << in.rdbuf();
            controllerform::Form form;
            std::string reason;
            if (!controllerform::ParseFormText(text.str(), form, reason))
            {
                *error = *file + ": " + reason;
                return false;
            }
            // A mismatch is refused while the scene line is still known. Without clips= the list
            // is empty, which fits only a controller text with a clip count of 0.
            if (form.clipCount != clips.size())
            {
                *error = where + ": " + *file + " plays " + std::to_string(form.clipCount) + " clips, clips= gives " + std::to_string(clips.size());
                return false;
            }
            // The object is made only after the checks have passed, so a refused controller leaves
            // nothing on the created list. It receives the parsed form as bytes, not the text.
            std::vector<std::uint8_t> bytes;
            controllerform::WriteForm(form, bytes);
            AnimatorStateController* controller = CreateObjectFromCode<AnimatorStateController>();
            m_Created.push_back(controller);
            controller->SetName(source.name.c_str());
            controller->SetAnimationClips(clips);
            controller->SetForm(bytes);
            m_Level.AddObject(controller, m_PathID++);
            made = controller;
        }
        else
        {
            *error = where + ": no asset of that kind";
            return false;
        }
        // Entered last, so only finished assets can be found by name.
        m_NamedAssets[source.name] = made;
        return true;
    }

    // Looks among the named assets first, then the materials, then the render textures, and gives
    // null when none has the name. The result is a plain Object, which callers cast to the kind
    // they need.
    Object* SceneAssets::FindNamedAsset(const std::string& name) const
    {
        auto found = m_NamedAssets.find(name);
        if (found != m_NamedAssets.end())
            return found->second;
        if (Material* material = FindMaterial(name))
            return material;
        return FindRenderTexture(name);
    }

    // Gives one mesh per model name, so mesh filters and skinned renderers that name the same
    // model share an object. The whole text is the key, which keeps the parts of one parts file
    // apart. A mesh that cannot be read stays on the created list but gets no path id and is not
    // remembered.
    Mesh* SceneAssets::GetModel(const std::string& file, std::string* error)
    {
        auto known = m_Models.find(file);
        if (known != m_Models.end())
            return known->second;
        // A part of a parts file's model is made in memory, named after the part.
        const std::string* partModel = FindPartModel(file);
        std::ifstream in;
        // Made in either case because the stream is chosen only at the read below; for a real file
        // it is empty and unused.
        std::istringstream made(partModel != nullptr ? *partModel : std::string());
        if (partModel == nullptr)
        {
            in.open(m_SourceFolder + "/" + file);
            if (!in)
            {
                *error = "cannot read the model " + file;
                return nullptr;
            }
        }
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        m_Created.push_back(mesh);
        if (!ReadTextModel(partModel != nullptr ? static_cast<std::istream&>(made) : in, file, *mesh, error))
            return nullptr;
        // A part is named by what follows the #, a file by its base name up to the first dot:
        // props/crate.low.txt gives crate. The cut at the dot is skipped for parts, so a dot in a
        // part's name survives.
        const size_t slash = file.find_last_of(partModel != nullptr ? '#' : '/');
        std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        if (partModel == nullptr)
            name = name.substr(0, name.find('.'));
        mesh->SetName(name.c_str());
        m_Level.AddObject(mesh, m_PathID++);
        m_Models[file] = mesh;
        return mesh;
    }

    // Follows the scheme of GetModel: one clip per file, found again in m_Clips, and nothing
    // remembered after a failure. The name comes from the file, anim/walk.txt giving walk;
    // AddAsset then puts the asset's name in its place.
    AnimationClip* SceneAssets::GetClip(const std::string& file, std::string* error)
    {
        auto known = m_Clips.find(file);
        if (known != m_Clips.end())
            return known->second;
        std::ifstream in(m_SourceFolder + "/" + file);
        if (!in)
        {
            *error = "cannot read the clip " + file;
            return nullptr;
        }
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        m_Created.push_back(clip);
        if (!ReadTextClip(in, file, *clip, error))
            return nullptr;
        const size_t slash = file.find_last_of('/');
        std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        name = name.substr(0, name.find('.'));
        clip->SetName(name.c_str());
        m_Level.AddObject(clip, m_PathID++);
        m_Clips[file] = clip;
        return clip;
    }

    // Adds the component first and configures it second, so a line refused for its settings leaves
    // the component on the object but not in the level. Models named by the settings enter the
    // level while these are read and so have lower path ids than the component. objects maps game
    // object names to transforms and is needed only for the bones and root of a skinned renderer;
    // when it is null those names are not found.
    bool SceneAssets::AddComponent(GameObject& gameObject, const SceneComponentSource& source, std::string* error,
                                   const std::map<std::string, Transform*>* objects)
    {
        const SceneSettingsLine& settings = source.settings;
        const std::string& cls = source.className;
        // Checked before the engine's own lookup, so a class without handling here is refused
        // while the game object is still untouched. A new class needs an entry in this list and in
        // the message, and a branch below unless it takes no settings.
        static const char* const kClasses[] = {"Camera", "Light", "MeshFilter", "MeshRenderer", "SkinnedMeshRenderer", "GUILayer", "GUIText", "Canvas", "CanvasGroup", "CanvasRenderer",
                                               "AudioSource", "AudioListener", "Animator", "Animation", "PolygonCollider2D", "EdgeCollider2D"};
        if (std::find(std::begin(kClasses), std::end(kClasses), cls) == std::end(kClasses))
        {
            *error = SceneWhere(settings) + "no scene component of class '" + cls +
                     "' (Camera, Light, MeshFilter, MeshRenderer, SkinnedMeshRenderer, GUILayer, GUIText, Canvas, CanvasGroup, CanvasRenderer, AudioSource, AudioListener, Animator, Animation, "
                     "PolygonCollider2D, EdgeCollider2D)";
            return false;
        }
        core::string reason;
        Zolva::Component* component = AddComponentByName(gameObject, cls.c_str(), &reason);
        if (component == nullptr)
        {
            *error = SceneWhere(settings) + "the " + cls + " of '" + source.gameObject + "' could not be added: " + reason.c_str();
            return false;
        }
        bool ok = true;
        if (cls == "Camera")
        {
            // The target names an object of this scene, so it is looked up here, not by a key handler.
            SceneSettingsLine rest = settings;
            // Settings are copied so that target can be taken out once it is resolved: the camera
            // table has no such row and SceneApplyKeys would refuse it. The later branches that
            // refer to things of the scene work in the same way.
            auto target = rest.values.find("target");
            if (target != rest.values.end())
            {
                RenderTexture* texture = FindRenderTexture(target->second);
                if (texture == nullptr)
                {
                    *error = SceneWhere(settings) + "no render texture '" + target->second + "' is made in this scene";
                    return false;
                }
                // Only the reference: setting the texture itself would make its surfaces now.
                static_cast<Camera*>(component)->SetTargetTextureID(texture->GetInstanceID());
                rest.values.erase(target);
            }
            ok = SceneApplyKeys(*component, rest, kSceneCameraKeys, sizeof(kSceneCameraKeys) / sizeof(kSceneCameraKeys[0]), "Camera", error);
        }
        else if (cls == "Light")
            ok = SceneApplyKeys(*component, settings, kSceneLightKeys, sizeof(kSceneLightKeys) / sizeof(kSceneLightKeys[0]), "Light", error);
        else if (cls == "GUIText")
            ok = SceneApplyKeys(*component, settings, kSceneGUITextKeys, sizeof(kSceneGUITextKeys) / sizeof(kSceneGUITextKeys[0]), "GUIText", error);
        else if (cls == "Canvas")
            ok = SceneApplyKeys(*component, settings, kSceneCanvasKeys, std::size(kSceneCanvasKeys), "Canvas", error);
        else if (cls == "CanvasGroup")
            ok = SceneApplyKeys(*component, settings, kSceneCanvasGroupKeys, std::size(kSceneCanvasGroupKeys), "CanvasGroup", error);
        else if (cls == "CanvasRenderer")
            ok = SceneApplyKeys(*component, settings, kSceneCanvasRendererKeys, std::size(kSceneCanvasRendererKeys), "CanvasRenderer", error);
        else if (cls == "AudioSource")
        {
            SceneSettingsLine rest = settings;
            auto clip = rest.values.find("clip");
            if (clip != rest.values.end())
            {
                // Looked up by name at once, so the sound has to be made before this component. An
                // asset of another kind gives the same error as an unknown name.
                AudioClip* sound = dynamic_zolva_cast<AudioClip>(FindNamedAsset(clip->second));
                if (sound == nullptr)
                {
                    *error = SceneWhere(settings) + "no sound '" + clip->second + "' is made in this scene";
                    return false;
                }
                static_cast<AudioSource*>(component)->SetAudioClip(sound);
                rest.values.erase(clip);
            }
            ok = SceneApplyKeys(*component, rest, kSceneAudioSourceKeys, std::size(kSceneAudioSourceKeys), "AudioSource", error);
        }
        else if (cls == "AudioListener")
            ok = SceneApplyKeys(*component, settings, nullptr, 0, "AudioListener", error);
        else if (cls == "PolygonCollider2D")
        {
            // sprite=<name> takes the paths from the outline a sprite line of this scene traces.
            SceneSettingsLine rest = settings;
            auto named = rest.values.find("sprite");
            if (named != rest.values.end())
            {
                Sprite* sprite = dynamic_zolva_cast<Sprite>(FindNamedAsset(named->second));
                if (sprite == nullptr)
                {
                    *error = SceneWhere(settings) + "no sprite '" + named->second + "' is made in this scene";
                    return false;
                }
                OutlineList outlines(kMemTempAlloc);
                sprite->GeneratePhysicsOutline(200, true, outlines, 0, 0.25f);
                // Reported as an error, since going on would leave the collider with no path at
                // all.
                if (outlines.empty())
                {
                    *error = SceneWhere(settings) + "the sprite '" + named->second + "' traces no outline";
                    return false;
                }
                PolygonCollider2D& collider = static_cast<PolygonCollider2D&>(*component);
                // The count is set to the number of outlines first; then path i takes outline i.
                collider.SetPathCount((int)outlines.size());
                for (size_t i = 0; i < outlines.size(); ++i)
                    collider.SetPath((int)i, outlines[i].data(), outlines[i].size());
                rest.values.erase(named);
            }
            ok = SceneApplyKeys(*component, rest, nullptr, 0, "PolygonCollider2D", error);
        }
        else if (cls == "EdgeCollider2D")
        {
            // points=x,y;x,y;... the line's points in the object's frame, at least two.
            SceneSettingsLine rest = settings;
            auto named = rest.values.find("points");
            if (named != rest.values.end())
            {
                std::vector<Vector2f> points;
                std::stringstream list(named->second);
                bool pointsOk = true;
                for (std::string item; pointsOk && std::getline(list, item, ';');)
                {
                    float xy[2] = {0, 0};
                    // The size is tested before the push, so the 4096th point is taken and the
                    // next one refused. A pair that cannot be read is still pushed, but pointsOk
                    // then ends the loop and rejects the whole list. For example, 0,0;2,0;2,1
                    // gives three points.
                    pointsOk = SceneNumbers(item, xy, 2) && points.size() < 4096;
                    points.push_back(Vector2f(xy[0], xy[1]));
                }
                // SetPoints is reached only by a list that has passed the tests before it, and its
                // own refusal is reported with the same message.
                if (!pointsOk || points.size() < 2 ||
                    !static_cast<EdgeCollider2D*>(component)->SetPoints(points.data(), points.size()))
                {
                    *error = SceneWhere(settings) + "EdgeCollider2D points must be 2 to 4096 finite x,y pairs split by ';', found '" + named->second + "'";
                    return false;
                }
                rest.values.erase(named);
            }
            ok = SceneApplyKeys(*component, rest, nullptr, 0, "EdgeCollider2D", error);
        }
        else if (cls == "SkinnedMeshRenderer")
        {
            // model=<text model> with bind poses, material=<name>, bones=<object>,<object>... (one
            // per bind pose, in bone order) and root=<object>, the objects made in this scene.
            SkinnedMeshRenderer& skinned = *static_cast<SkinnedMeshRenderer*>(component);
            Mesh* mesh = nullptr;
            dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
            // Null covers both a missing map and an unknown name, so the callers need a single
            // test and message.
            auto findObject = [&](const std::string& name) -> Transform* {
                if (objects == nullptr)
                    return nullptr;
                auto found = objects->find(name);
                return found != objects->end() ? found->second : nullptr;
            };
            // The keys are handled one by one in the container's order, so the conditions that tie
            // the model to the bones wait until after the loop.
            for (const auto& entry : settings.values)
            {
                if (entry.first == "model")
                {
                    mesh = GetModel(entry.second, error);
                    if (mesh == nullptr)
                        return false;
                    skinned.SetMesh(mesh);
                }
                else if (entry.first == "material")
                {
                    Material* material = FindMaterial(entry.second);
                    if (material == nullptr)
                    {
                        *error = SceneWhere(settings) + "no material '" + entry.second + "' is made in this scene";
                        return false;
                    }
                    skinned.SetMaterialCount(1);
                    skinned.SetMaterial(PPtr<Material>(material), 0);
                }
                else if (entry.first == "bones")
                {
                    std::stringstream names(entry.second);
                    std::string name;
                    while (std::getline(names, name, ','))
                    {
                        Transform* bone = findObject(name);
                        if (bone == nullptr)
                        {
                            *error = SceneWhere(settings) + "bones: no game object '" + name + "' in this scene";
                            return false;
                        }
                        bones.push_back(PPtr<Transform>(bone));
                    }
                    // getline gives no item after a final comma, so "hip,knee," is caught by its
                    // last character. Empty text yields no bones, and testing that first keeps
                    // back() off an empty string.
                    if (bones.empty() || entry.second.back() == ',')
                    {
                        *error = SceneWhere(settings) + "bones needs game object names separated by commas";
                        return false;
                    }
                    skinned.SetBones(bones);
                }
                else if (entry.first == "root")
                {
                    Transform* root = findObject(entry.second);
                    if (root == nullptr)
                    {
                        *error = SceneWhere(settings) + "root: no game object '" + entry.second + "' in this scene";
                        return false;
                    }
                    skinned.SetRootBone(root);
                }
                else
                {
                    *error = SceneWhere(settings) + "SkinnedMeshRenderer has no setting '" + entry.first + "' (model, material, bones, root)";
                    return false;
                }
            }
            // Has to come before the count comparison, which uses the mesh; it is still null when
            // the line has no model.
            if (mesh == nullptr || bones.empty())
            {
                *error = SceneWhere(settings) + "a SkinnedMeshRenderer needs model= and bones=";
                return false;
            }
            // Bones are matched to bind poses by position, so the counts must agree: a model with
            // 3 bind poses and bones=hip,knee is refused. Only the counts are compared; the right
            // order is up to the scene line.
            if (mesh->GetBindPoses().size() != bones.size())
            {
                *error = SceneWhere(settings) + "the model has " + std::to_string(mesh->GetBindPoses().size()) + " bind poses for " +
                         std::to_string(bones.size()) + " bones";
                return false;
            }
        }
        else if (cls == "Animation")
        {
            // The legacy player: clip=<name> names a clip line of this scene, its one clip and its
            // default; it never plays by itself (the scripts that own the clip play it).
            SceneSettingsLine rest = settings;
            Animation* animation = static_cast<Animation*>(component);
            animation->SetPlayAutomatically(false);
            auto named = rest.values.find("clip");
            if (named != rest.values.end())
            {
                AnimationClip* clip = dynamic_zolva_cast<AnimationClip>(FindNamedAsset(named->second));
                if (clip == nullptr)
                {
                    *error = SceneWhere(settings) + "no clip '" + named->second + "' is made in this scene";
                    return false;
                }
                animation->SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
                animation->SetClip(PPtr<AnimationClip>(clip));
                rest.values.erase(named);
            }
            // clips=<name>,<name>... adds further clips the scripts play by name.
            auto more = rest.values.find("clips");
            if (more != rest.values.end())
            {
                // Starts from the list that clip= may have set, so clip=walk clips=run,jump ends
                // as walk, run, jump. This is why clip= is handled first: its call replaces the
                // list with its single clip.
                Animation::Clips clips = animation->GetClips();
                std::istringstream names(more->second);
                std::string clipName;
                while (std::getline(names, clipName, ','))
                {
                    AnimationClip* clip = dynamic_zolva_cast<AnimationClip>(FindNamedAsset(clipName));
                    if (clip == nullptr)
                    {
                        *error = SceneWhere(settings) + "no clip '" + clipName + "' is made in this scene";
                        return false;
                    }
                    clips.push_back(PPtr<AnimationClip>(clip));
                }
                animation->SetClips(clips);
                rest.values.erase(more);
            }
            ok = SceneApplyKeys(*component, rest, nullptr, 0, "Animation", error);
        }
        else if (cls == "Animator")
        {
            // controller=<name> names a controller line of this scene.
            SceneSettingsLine rest = settings;
            auto named = rest.values.find("controller");
            if (named != rest.values.end())
            {
                RuntimeAnimatorController* controller = dynamic_zolva_cast<RuntimeAnimatorController>(FindNamedAsset(named->second));
                if (controller == nullptr)
                {
                    *error = SceneWhere(settings) + "no controller '" + named->second + "' is made in this scene";
                    return false;
                }
                static_cast<Animator*>(component)->SetController(controller);
                rest.values.erase(named);
            }
            // avatar=<name> names an avatar line of this scene.
            auto avatarNamed = rest.values.find("avatar");
            if (avatarNamed != rest.values.end())
            {
                Avatar* avatar = dynamic_zolva_cast<Avatar>(FindNamedAsset(avatarNamed->second));
                if (avatar == nullptr)
                {
                    *error = SceneWhere(settings) + "no avatar '" + avatarNamed->second + "' is made in this scene";
                    return false;
                }
                static_cast<Animator*>(component)->SetAvatar(avatar);
                rest.values.erase(avatarNamed);
            }
            ok = SceneApplyKeys(*component, rest, nullptr, 0, "Animator", error);
        }
        else
        {
            // Serves the classes left over: MeshFilter, MeshRenderer and GUILayer. The class is
            // tested together with the key, so model on a MeshRenderer is refused, and GUILayer,
            // which matches no branch, takes no settings at all.
            for (const auto& entry : settings.values)
            {
                if (cls == "MeshFilter" && entry.first == "model")
                {
                    Mesh* mesh = GetModel(entry.second, error);
                    if (mesh == nullptr)
                        return false;
                    static_cast<MeshFilter*>(component)->SetSharedMesh(mesh);
                }
                else if (cls == "MeshRenderer" && (entry.first == "lightmapIndex" || entry.first == "realtimeLightmapIndex"))
                {
                    // 0xFFFE and 0xFFFF are the two "no lightmap" values, so they may be written too.
                    int index = 0;
                    if (!SceneWholeNumber(entry.second, 0, 0xFFFF, index))
                    {
                        *error = SceneWhere(settings) + entry.first + " must be a whole number from 0 to 65535";
                        return false;
                    }
                    // The range just checked ends at 65535, so the casts to uint16_t below keep
                    // the value.
                    Renderer* renderer = static_cast<Renderer*>(component);
                    if (entry.first == "lightmapIndex")
                        renderer->SetLightmapIndex((uint16_t)index);
                    else
                        renderer->SetLightmapIndexDynamic((uint16_t)index);
                }
                else if (cls == "MeshRenderer" && (entry.first == "lightmapST" || entry.first == "realtimeLightmapST"))
                {
                    float st[4] = {1, 1, 0, 0};
                    if (!SceneNumbers(entry.second, st, 4))
                    {
                        *error = SceneWhere(settings) + entry.first + " needs four numbers: scale x, scale y, offset x, offset y";
                        return false;
                    }
                    // Scale comes before offset: 0.125,0.125,0.25,0 squeezes the UVs into an
                    // eighth of the atlas that starts at u = 0.25. BakeSceneLightmapSystem undoes
                    // the realtime values in this same order, so the two places must agree.
                    Renderer* renderer = static_cast<Renderer*>(component);
                    if (entry.first == "lightmapST")
                        renderer->SetLightmapST(Vector4f(st[0], st[1], st[2], st[3]));
                    else
                        renderer->SetLightmapSTDynamic(Vector4f(st[0], st[1], st[2], st[3]));
                }
                else if (cls == "MeshRenderer" && entry.first == "material")
                {
                    Material* material = FindMaterial(entry.second);
                    if (material == nullptr)
                    {
                        *error = SceneWhere(settings) + "no material '" + entry.second + "' is made in this scene";
                        return false;
                    }
                    Renderer* renderer = static_cast<Renderer*>(component);
                    renderer->SetMaterialCount(1);
                    renderer->SetMaterial(PPtr<Material>(material), 0);
                }
                else
                {
                    *error = SceneWhere(settings) + cls + " has no setting '" + entry.first + "'";
                    return false;
                }
            }
        }
        // Only a fully configured component enters the level and uses up a path id; the early
        // returns above skip this step too.
        if (ok)
            m_Level.AddObject(component, m_PathID++);
        return ok;
    }

    // Sends the settings of a manager line to the code for the manager's class. A line without
    // settings is accepted for any manager, so that test comes first; with settings, a class other
    // than LightmapSettings and RenderSettings is refused.
    bool SceneAssets::ApplyManagerSettings(Object& manager, const SceneSettingsLine& settings, std::string* error)
    {
        if (settings.values.empty())
            return true;
        if (LightmapSettings* lightmaps = dynamic_zolva_cast<LightmapSettings>(&manager))
            return ApplyLightmapSettings(*lightmaps, settings, error);
        RenderSettings* render = dynamic_zolva_cast<RenderSettings>(&manager);
        if (render == nullptr)
        {
            *error = SceneWhere(settings) + "this manager takes no settings";
            return false;
        }
        SceneSettingsLine rest = settings;
        auto sky = rest.values.find("skybox");
        if (sky != rest.values.end())
        {
            // The material has to be made before this line is applied. The key is then taken out
            // of the copy, because the table below has no row for it.
            Material* material = FindMaterial(sky->second);
            if (material == nullptr)
            {
                *error = SceneWhere(settings) + "no material '" + sky->second + "' is made in this scene";
                return false;
            }
            render->m_SkyboxMaterial = PPtr<Material>(material);
            rest.values.erase(sky);
        }
        static const SceneKey kKeys[] = {
            {"fog", &SceneFog},
            {"fogMode", &SceneFogMode},
            {"fogDensity", &SceneFogDensity},
            {"fogColor", &SceneFogColor},
            {"ambientSky", &SceneAmbientSky},
        };
        return SceneApplyKeys(*render, rest, kKeys, sizeof(kKeys) / sizeof(kKeys[0]), "RenderSettings", error);
    }

    // Applies each key as it is read, so those handled before a bad one stay set. The textures for
    // lightmaps must exist already, while the renderers for system need not: their names are only
    // queued here. Probes are made at once by AddSceneProbeSet.
    bool SceneAssets::ApplyLightmapSettings(LightmapSettings& lightmaps, const SceneSettingsLine& settings, std::string* error)
    {
        for (const auto& entry : settings.values)
        {
            const std::string& key = entry.first;
            const std::string& text = entry.second;
            if (key == "lightmaps")
            {
                // Texture names of this scene, in index order.
                dynamic_array<LightmapData> list(kMemTempAlloc);
                std::stringstream names(text);
                std::string name;
                while (std::getline(names, name, ','))
                {
                    Texture2D* texture = dynamic_zolva_cast<Texture2D>(FindNamedAsset(name));
                    if (texture == nullptr)
                    {
                        *error = SceneWhere(settings) + "lightmaps: no texture '" + name + "' is made in this scene";
                        return false;
                    }
                    // The place in the list is the texture's index: lightmaps=a,b gives a index 0
                    // and b index 1, the numbers a renderer's lightmapIndex refers to.
                    LightmapData data;
                    data.m_Lightmap = PPtr<Texture2D>(texture);
                    list.push_back(data);
                }
                // An empty value yields an empty list, and testing that first keeps back() off an
                // empty string. The comma test catches a trailing comma, which getline does not
                // report.
                if (list.empty() || text.back() == ',')
                {
                    *error = SceneWhere(settings) + "lightmaps needs texture names separated by commas";
                    return false;
                }
                lightmaps.SetLightmaps(list);
            }
            else if (key == "mode")
            {
                int mode = 0;
                if (!SceneWholeNumber(text, 0, 1, mode))
                {
                    *error = SceneWhere(settings) + "mode must be 0 (non-directional) or 1 (directional)";
                    return false;
                }
                lightmaps.SetLightmapsMode(mode);
            }
            else if (key == "realtime" || key == "baked")
            {
                bool on = false;
                if (!SceneSwitch(text, on))
                {
                    *error = SceneWhere(settings) + key + " must be 0 or 1";
                    return false;
                }
                GISettings& gi = lightmaps.GetGISettings();
                (key == "realtime" ? gi.m_EnableRealtimeLightmaps : gi.m_EnableBakedLightmaps) = on;
            }
            else if (key == "system")
            {
                // The renderers are made later: their game objects are named now and found once
                // every component exists (ResolveLightmapSystems).
                std::stringstream names(text);
                std::string name;
                // Holds a pointer to the manager, which must therefore live until
                // ResolveLightmapSystems has run. The line number is copied because the messages
                // written then no longer have the settings at hand.
                PendingLightmapSystem pending{&lightmaps, {}, settings.line};
                while (std::getline(names, name, ','))
                    pending.rendererObjects.push_back(name);
                if (pending.rendererObjects.empty() || text.back() == ',')
                {
                    *error = SceneWhere(settings) + "system needs game object names separated by commas";
                    return false;
                }
                m_PendingSystems.push_back(pending);
            }
            else if (key == "probes")
            {
                // AddSceneProbeSet is not given the line, so the place is put in front of its
                // message here.
                if (!AddSceneProbeSet(lightmaps, text, error))
                {
                    *error = SceneWhere(settings) + *error;
                    return false;
                }
            }
            else
            {
                *error = SceneWhere(settings) + "LightmapSettings has no setting '" + key + "' (lightmaps, mode, realtime, baked, system, probes)";
                return false;
            }
        }
        return true;
    }

    namespace
    {
        // A system's output side: its square holds half of it in texels, at the corner of its atlas.
        constexpr uint32_t kSceneSystemOutputSide = 16;
        // With squares 8 texels wide there is room for 64 / 8 = 8 systems in the bottom row, the
        // limit ResolveLightmapSystems enforces.
        constexpr int kSceneSystemAtlasSide = 64;
        // A scene's light probes: a bound on what a settings line may ask for.
        constexpr size_t kSceneMaxProbes = 1024;

        // The point of a mesh's triangles at `uv` in its second UV set, with the normal there
        // (both in the mesh's space); false where no triangle covers it.
        bool SceneSurfaceAtUV(const Mesh& mesh, float u, float v, Vector3f& position, Vector3f& normal)
        {
            // Position, normal and second UV set must all be present in these float layouts. A
            // mesh that lacks one covers nothing, so its texels stay empty and no error is raised.
            const VertexChannelView<Vector3f> p = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Position, VertexFormat::Float, 3);
            const VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
            const VertexChannelView<Vector2f> t = GetVertexChannelView<Vector2f>(mesh, ShaderChannel::TexCoord1, VertexFormat::Float, 2);
            if (!p.IsValid() || !n.IsValid() || !t.IsValid())
                return false;
            const size_t vertices = mesh.GetVertexCount();
            for (uint32_t sub = 0; sub < mesh.GetSubMeshCount(); ++sub)
            {
                dynamic_array<uint32_t> indices(kMemTempAlloc);
                if (!mesh.GetTriangles(indices, (int)sub))
                    continue;
                for (size_t i = 0; i + 2 < indices.size(); i += 3)
                {
                    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
                    // An index past the last vertex would read outside the channel views, so the
                    // triangle is skipped. The loop bound of i + 2 likewise leaves out an
                    // incomplete triangle at the end of the list.
                    if (a >= vertices || b >= vertices || c >= vertices)
                        continue;
                    const Vector2f ta = t[a], tb = t[b], tc = t[c];
                    // Twice the signed area of the triangle in UV space. Triangles with next to
                    // none are passed over because the weights below divide by it. The sign
                    // cancels in that division, so either winding works.
                    const float area = (tb.x - ta.x) * (tc.y - ta.y) - (tc.x - ta.x) * (tb.y - ta.y);
                    if (std::fabs(area) < 1e-12f)
                        continue;
                    // Weights of the second and third corner at the point; the first takes the
                    // rest, so the three add up to 1. For corners 0,0 and 1,0 and 0,1 the area is
                    // 1, and the point 0.25,0.5 gets wb = 0.25, wc = 0.5 and wa = 0.25.
                    const float wb = ((u - ta.x) * (tc.y - ta.y) - (tc.x - ta.x) * (v - ta.y)) / area;
                    const float wc = ((tb.x - ta.x) * (v - ta.y) - (u - ta.x) * (tb.y - ta.y)) / area;
                    const float wa = 1.0f - wb - wc;
                    // Weights a little below 0 are accepted, so that a point on the edge between
                    // two triangles is not lost to rounding in both.
                    const float edge = -1e-5f;
                    if (wa < edge || wb < edge || wc < edge)
                        continue;
                    // The first triangle that covers the point decides when several overlap in UV
                    // space. The blended normal is in general not of length 1; the caller
                    // normalises it after turning it into world space.
                    position = p[a] * wa + p[b] * wb + p[c] * wc;
                    normal = n[a] * wa + n[b] * wb + n[c] * wc;
                    return true;
                }
            }
            return false;
        }
    }

    // Each texel of the system's square (at the corner of its atlas) is found on the renderers'
    // surfaces at the second UV that their realtime scale-offset places there. Texels no triangle
    // covers get no position, no normal and no chart.
    BakedGISystem SceneAssets::BakeSceneLightmapSystem(const EnlightenSystemInformation& system, const std::vector<Renderer*>& renderers)
    {
        BakedGISystem baked;
        baked.inputSystemHash = system.inputSystemHash;
        baked.radiositySystemHash = system.radiositySystemHash;
        baked.outputWidth = baked.outputHeight = kSceneSystemOutputSide;
        // Half the output side: the square has 8 x 8 texels, each standing for a 2 x 2 block of
        // the 16 x 16 chart mask.
        const int side = (int)kSceneSystemOutputSide / 2;
        // Stand-ins for the precomputed blocks our kit does not read.
        baked.workspace.assign(32, 1);
        baked.visibility.assign(4, 2);
        baked.material.assign(16, 3);
        baked.rgbTexels.assign((size_t)kSceneSystemOutputSide * kSceneSystemOutputSide, 0x80808080u);
        // Entries left at 0 belong to no chart. Texel (3, 2) of the square marks columns 6 and 7
        // of rows 4 and 5, which are entries 70, 71, 86 and 87.
        baked.chartMask.assign((size_t)kSceneSystemOutputSide * kSceneSystemOutputSide, 0u);
        // Six floats per texel, the world position and then the normal, row by row. That makes 8 *
        // 8 * 6 = 384 floats, or 1536 bytes once copied into baked.precompute; uncovered texels
        // keep their zeros.
        std::vector<float> texels((size_t)side * side * 6, 0.0f);
        for (Renderer* renderer : renderers)
        {
            if (renderer == nullptr || renderer->GetGameObject() == nullptr)
                continue;
            const Vector4f st = renderer->GetLightmapSTDynamic();
            MeshFilter* filter = renderer->GetGameObject()->QueryComponent<MeshFilter>();
            Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Get() : nullptr;
            Transform* transform = renderer->GetGameObject()->QueryComponent<Transform>();
            // A scale of 0 would mean dividing by zero when an atlas position is turned back into
            // UVs, so such a renderer is skipped, as is one without a mesh or transform.
            if (mesh == nullptr || transform == nullptr || st.x == 0.0f || st.y == 0.0f)
                continue;
            // World positions are stored in the result, so the objects need their final transforms
            // before the bake; moving one later would not change the record.
            const Matrix4x4f toWorld = transform->GetLocalToWorldMatrix();
            const Matrix4x4f toLocal = transform->GetWorldToLocalMatrix();
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    Vector3f position, normal;
                    // Turns the centre of an atlas texel back into the mesh's UV by undoing
                    // offset, then scale. For the second system, with atlasOffsetX = 8, and a
                    // renderer with scale 0.125 and offset 0.125, x = 0 gives (8.5 / 64 - 0.125) /
                    // 0.125 = 0.0625, the centre of the first of 8 columns.
                    const float u = (((float)(system.atlasOffsetX + x) + 0.5f) / (float)kSceneSystemAtlasSide - st.z) / st.x;
                    const float v = (((float)(system.atlasOffsetY + y) + 0.5f) / (float)kSceneSystemAtlasSide - st.w) / st.y;
                    if (!SceneSurfaceAtUV(*mesh, u, v, position, normal))
                        continue;
                    const Vector3f world = toWorld.MultiplyPoint3(position);
                    // Normals go by the inverse transpose: scaled objects keep them perpendicular.
                    Vector3f n(toLocal.Get(0, 0) * normal.x + toLocal.Get(1, 0) * normal.y + toLocal.Get(2, 0) * normal.z,
                               toLocal.Get(0, 1) * normal.x + toLocal.Get(1, 1) * normal.y + toLocal.Get(2, 1) * normal.z,
                               toLocal.Get(0, 2) * normal.x + toLocal.Get(1, 2) * normal.y + toLocal.Get(2, 2) * normal.z);
                    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    // Scaled objects change the length of the normal, so it is brought back to 1.
                    // A zero normal is left alone to avoid dividing by zero.
                    if (length > 0.0f)
                        n = n * (1.0f / length);
                    const float record[6] = {world.x, world.y, world.z, n.x, n.y, n.z};
                    // Texel (3, 2) starts at float (2 * 8 + 3) * 6 = 114. When two renderers cover
                    // the same texel, the later one in the list replaces the earlier record.
                    std::copy(record, record + 6, texels.begin() + (ptrdiff_t)((size_t)(y * side + x) * 6));
                    // The mask is read at the meta pass's resolution: the texel's 2 x 2 block.
                    for (int by = 0; by < 2; ++by)
                        for (int bx = 0; bx < 2; ++bx)
                            baked.chartMask[(size_t)(2 * y + by) * kSceneSystemOutputSide + (size_t)(2 * x + bx)] = 1u;
                }
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texels.data());
        // Copies the floats as raw bytes, so they carry the byte order of the machine that runs
        // the builder.
        baked.precompute.assign(bytes, bytes + texels.size() * sizeof(float));
        return baked;
    }

    // Turns "x,y,z;x,y,z" into a LightProbes object holding one set, and keeps the same points as
    // a BakedGIProbeSet in m_BakedProbeSets. The two are tied together by a hash, which is also
    // listed in the scene mapping.
    bool SceneAssets::AddSceneProbeSet(LightmapSettings& lightmaps, const std::string& text, std::string* error)
    {
        // The object made below is stored in the settings, so a second probes key shows itself by
        // finding it there.
        if (lightmaps.GetLightProbes() != nullptr)
        {
            *error = "probes is given twice";
            return false;
        }
        std::vector<float> positions;
        std::stringstream points(text);
        std::string point;
        while (std::getline(points, point, ';'))
        {
            float xyz[3];
            if (!SceneNumbers(point, xyz, 3))
            {
                *error = "probes needs points x,y,z separated by semicolons, found '" + point + "'";
                return false;
            }
            // Four floats per probe, the last one 1, as the baked set keeps them. LightProbeData
            // takes only the first three, which is why it is filled with a step of 4.
            positions.insert(positions.end(), {xyz[0], xyz[1], xyz[2], 1.0f});
        }
        const size_t count = positions.size() / 4;
        // The count is tested first, because empty text gives no points and back() must not be
        // called on it. The last-character test catches a trailing semicolon, which getline does
        // not report.
        if (count == 0 || text.back() == ';' || count > kSceneMaxProbes)
        {
            *error = "probes needs 1 to " + std::to_string(kSceneMaxProbes) + " points x,y,z separated by semicolons";
            return false;
        }
        // One probe set of every probe, without cells: realtime GI solves each probe by index.
        LightProbeData data;
        for (size_t i = 0; i < count; ++i)
            data.m_Positions.push_back(Vector3f(positions[i * 4], positions[i * 4 + 1], positions[i * 4 + 2]));
        ProbeSetIndex set;
        // The second number counts the sets gathered so far, starting at 1, so the sets of one
        // scene differ in it. The same hash must reach the probe data, the mapping and the baked
        // set, or they would not be matched.
        set.m_Hash = Hash128(0x9b0be5u, (uint64_t)m_BakedProbeSets.size() + 1);
        set.m_Offset = 0;
        set.m_Size = (int)count;
        data.m_ProbeSets.push_back(set);
        // One entry per probe is needed for both the coefficients and the occlusion. The
        // coefficients are zero, so the probes bring no baked light of their own.
        dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
        baked.resize_initialized(count);
        for (SphericalHarmonicsL2& coefficients : baked)
            coefficients.SetZero();
        dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
        occlusion.resize_initialized(count);
        LightProbes* probes = CreateObjectFromCode<LightProbes>();
        m_Created.push_back(probes);
        probes->SetName("LightProbes");
        if (!probes->SetData(data, baked, occlusion))
        {
            *error = "probes: the light probes were refused";
            return false;
        }
        // Reached only when the data was accepted, so refused probes get neither a path id nor a
        // link from the settings.
        m_Level.AddObject(probes, m_PathID++);
        lightmaps.SetLightProbes(probes);
        lightmaps.GetEnlightenSceneMapping().m_Probesets.push_back(set.m_Hash);
        BakedGIProbeSet bakedSet;
        bakedSet.hash = set.m_Hash;
        bakedSet.core = {1};
        bakedSet.positions = positions;
        m_BakedProbeSets.push_back(bakedSet);
        return true;
    }

    // Completes the system keys queued by ApplyLightmapSettings. It must run when the components
    // exist and their transforms and realtime scale-offsets are set, because it looks up the
    // renderers and bakes their surfaces straight away. Each queued entry adds its renderers and
    // one system to the mapping and a baked system to m_BakedSystems. The queue is emptied only
    // when all entries succeed.
    bool SceneAssets::ResolveLightmapSystems(const std::map<std::string, Transform*>& objects, std::string* error)
    {
        for (const PendingLightmapSystem& pending : m_PendingSystems)
        {
            EnlightenSceneMapping& mapping = pending.settings->GetEnlightenSceneMapping();
            // One system per line; the systems of a scene share one atlas, their squares side by
            // side along its bottom row. The hashes only have to tell the systems apart.
            const int systemId = (int)mapping.m_Systems.size();
            const int square = (int)kSceneSystemOutputSide / 2;
            // System 7 ends at texel 8 * 8 = 64 and still fits; system 8 would end at 72 and is
            // refused.
            if ((systemId + 1) * square > kSceneSystemAtlasSide)
            {
                *error = GetSceneLevelName() + ".txt:" + std::to_string(pending.line) + ": system: a scene holds at most " +
                         std::to_string(kSceneSystemAtlasSide / square) + " systems";
                return false;
            }
            EnlightenSystemInformation system;
            // A system owns an unbroken run of m_Renderers that starts at the present end and is
            // as long as its name list. The loop below must therefore append exactly one entry per
            // name.
            system.rendererIndex = (uint32_t)mapping.m_Renderers.size();
            system.rendererSize = (uint32_t)pending.rendererObjects.size();
            system.atlasIndex = 0;
            system.atlasOffsetX = systemId * square;
            system.atlasOffsetY = 0;
            for (const std::string& name : pending.rendererObjects)
            {
                auto found = objects.find(name);
                Renderer* renderer = found != objects.end() ? found->second->GetGameObject()->QueryComponent<Renderer>() : nullptr;
                if (renderer == nullptr)
                {
                    *error = GetSceneLevelName() + ".txt:" + std::to_string(pending.line) + ": system: no renderer on a game object '" + name + "'";
                    return false;
                }
                EnlightenRendererInformation information;
                information.renderer = PPtr<Object>(renderer);
                // Where the renderer's realtime UVs land in the system's square (the meta pass
                // draws there): its atlas placement over the square's share of the atlas.
                const Vector4f st = renderer->GetLightmapSTDynamic();
                const float share = (float)square / (float)kSceneSystemAtlasSide;
                const float cornerU = (float)system.atlasOffsetX / (float)kSceneSystemAtlasSide, cornerV = (float)system.atlasOffsetY / (float)kSceneSystemAtlasSide;
                // Removes the square's place in the atlas from the scale-offset. For system 1 the
                // share is 8 / 64 = 0.125 and the corner is 0.125,0, so a renderer with
                // 0.125,0.125,0.125,0 comes out as 1,1,0,0 and fills the whole square.
                information.dynamicLightmapSTInSystem = Vector4f(st.x / share, st.y / share, (st.z - cornerU) / share, (st.w - cornerV) / share);
                information.systemId = systemId;
                // The first number grows with each renderer entry of the mapping, so entries
                // differ even when the same renderer is listed again.
                information.instanceHash = Hash128(0x5c0e11u + (uint64_t)mapping.m_Renderers.size(), (uint64_t)systemId + 1);
                mapping.m_Renderers.push_back(information);
            }
            system.inputSystemHash = Hash128(0x1a5e7u, (uint64_t)systemId + 1);
            system.radiositySystemHash = Hash128(0x4ad10u, (uint64_t)systemId + 1);
            mapping.m_Systems.push_back(system);
            std::vector<Renderer*> renderers;
            // Turns the ids of the run just appended back into pointers for the bake, which passes
            // over null ones.
            for (uint32_t r = system.rendererIndex; r < system.rendererIndex + system.rendererSize && r < mapping.m_Renderers.size(); ++r)
                renderers.push_back(static_cast<Renderer*>(Object::IDToPointer(mapping.m_Renderers[r].renderer.GetInstanceID())));
            m_BakedSystems.push_back(BakeSceneLightmapSystem(system, renderers));
            // The systems share one atlas, so it is described once, by the first system that finds
            // the list empty.
            if (mapping.m_SystemAtlases.empty())
            {
                EnlightenSystemAtlasInformation atlas;
                atlas.atlasSize = kSceneSystemAtlasSide;
                atlas.atlasHash = Hash128(0xa71a5u, 1);
                atlas.firstSystemId = systemId;
                mapping.m_SystemAtlases.push_back(atlas);
            }
            // Done after the system and its renderers have been appended, so that the lookup
            // includes them.
            mapping.RebuildRendererLookup();
        }
        m_PendingSystems.clear();
        return true;
    }
}
