#pragma once

// The drawn part of the builder's scene: native components on its game objects, the materials
// they draw with (shaders as GLSL ES source text), the meshes they show (text models) and the
// settings of the scene's managers. Lines of level0.txt:
//
//   = <game object> <Class> key=value ...     a native component with its settings:
//       Camera        fov near far depth clear background=r,g,b,a tag=MainCamera|<number>
//                     target=<render texture name> (the camera then draws into that texture)
//       Light         type (0 spot, 1 directional, 2 point) color=r,g,b[,a] intensity range
//                     enabled=0|1 (a disabled light waits for a script to switch it on)
//                     cullingMask=<layer bits> (0: the light reaches renderers only through
//                     realtime GI)
//       MeshFilter    model=<text model file, relative to the source folder>
//       MeshRenderer  material=<material name>
//       Canvas        renderMode=0|1|2 sortingOrder=<n> pixelPerfect=0|1 scaleFactor=<f>
//                     referencePixelsPerUnit=<f> planeDistance=<f> targetDisplay=0..7
//       CanvasGroup   alpha=<f> interactable=0|1 blocksRaycasts=0|1 ignoreParentGroups=0|1
//       CanvasRenderer cullTransparentMesh=0|1
//       Animation     clip=<name of a clip line> (its default and only clip; not played on its own)
//   material <name> shader=<shader source file> color=<property>:r,g,b,a float=<property>:v
//                 gi=<global-illumination flags, 0..7> (1: the emission lights realtime GI)
//   font <name> face=DejaVuSans|DejaVuSansBold|static [size=<n>]   a font with its glyph texture
//   texture <name> file=<PNG or JPEG file, relative to the source folder>
//   texture <name> width=<n> height=<n> [color=r,g,b,a] [shape=disc | icon=<tool icon (ToolIcons.h)>]
//   sprite <name> texture=<texture name> [rect=x,y,w,h] (the whole texture when left out)
//   rendertexture <name> width=<n> height=<n> [depth=0|16|24]   (made when first drawn into)
//   clip <name> file=<text clip file (TextClip.h), relative to the source folder>   a legacy clip
//   avatar <name> file=<text avatar file (TextAvatar.h)>   a humanoid avatar for "= <object> Animator
//                 avatar=<name>"; the objects under the Animator's carry its bone names
//   sound <name> file=<text sound file (SoundContent.h), relative to the source folder>   an audio
//                 clip over a slice of the level's "<level>.resource" file
//   @<Manager> key=value ...                   RenderSettings: fog fogMode fogDensity
//                                              fogColor=r,g,b,a ambientSky=r,g,b,a skybox=<material>
//
// Every object made here goes into the level file with the game objects.

#include "Tools/ContentBuilder/GIDataBaker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimationClip;
struct EnlightenSystemInformation;
class Renderer;
class GameObject;
class LightmapSettings;
class Material;
class Mesh;
class Object;
class RenderTexture;
class Shader;
class Transform;

namespace ContentBuilder
{
    class ObjectFileBuilder;

    // "key=value" words after the line's leading fields; a word without '=' is an error.
    struct SceneSettingsLine
    {
        // A key may repeat (a material's colours).
        std::multimap<std::string, std::string> values;
        int line = 0;
    };

    bool ParseSceneSettings(const std::string& words, SceneSettingsLine& out, std::string* error);

    // The level being built ("level0", "level1", ...): messages name its source file.
    void SetSceneLevelName(const std::string& levelName);
    const std::string& GetSceneLevelName();

    struct SceneComponentSource
    {
        std::string gameObject, className;
        SceneSettingsLine settings;
    };

    struct SceneMaterialSource
    {
        std::string name;
        SceneSettingsLine settings;
    };

    struct SceneRenderTextureSource
    {
        std::string name;
        SceneSettingsLine settings;
    };

    // A font, texture or sprite line.
    struct SceneAssetSource
    {
        std::string kind, name;
        SceneSettingsLine settings;
    };

    // The materials, shaders and meshes of one scene, made once and kept until the build ends.
    class SceneAssets
    {
    public:
        SceneAssets(const std::string& sourceFolder, ObjectFileBuilder& level, int64_t& pathID, std::vector<Object*>& created)
            : m_SourceFolder(sourceFolder), m_Level(level), m_PathID(pathID), m_Created(created)
        {
        }

        bool AddMaterial(const SceneMaterialSource& source, std::string* error);
        Material* FindMaterial(const std::string& name) const;
        bool AddRenderTexture(const SceneRenderTextureSource& source, std::string* error);
        RenderTexture* FindRenderTexture(const std::string& name) const;
        // Fonts, textures and sprites: each name once across the three kinds.
        bool AddAsset(const SceneAssetSource& source, std::string* error);
        // A material, render texture, font, texture or sprite of this scene by name.
        Object* FindNamedAsset(const std::string& name) const;
        // The mesh of a text model file, read on first use.
        Mesh* GetModel(const std::string& file, std::string* error);
        // The legacy clip of a text clip file (TextClip.h), read on first use.
        AnimationClip* GetClip(const std::string& file, std::string* error);
        // The encoded sounds of the scene's audio clips, one after the other: the level's
        // "<level>.resource" file (empty without sounds).
        const std::vector<uint8_t>& GetSoundResource() const { return m_SoundResource; }

        // objects: the scene's game objects by name, for settings that name them (a skinned
        // renderer's bones).
        bool AddComponent(GameObject& gameObject, const SceneComponentSource& source, std::string* error,
                          const std::map<std::string, Transform*>* objects = nullptr);
        // Applies a manager line's settings to the manager object of that class.
        bool ApplyManagerSettings(Object& manager, const SceneSettingsLine& settings, std::string* error);
        // The realtime-GI systems of "@LightmapSettings system=A,B" lines, once the game objects
        // (by name) have their renderers.
        bool ResolveLightmapSystems(const std::map<std::string, Transform*>& objects, std::string* error);
        // The GI files of those systems, one a system in mapping order: each texel of a system's
        // square holds the world position and normal of its renderers' surface at that point of
        // their second UV set (the renderers of one system share its square).
        const std::vector<BakedGISystem>& GetBakedSystems() const { return m_BakedSystems; }
        // The GI files of the scene's probe set ("@LightmapSettings probes=x,y,z;x,y,z").
        const std::vector<BakedGIProbeSet>& GetBakedProbeSets() const { return m_BakedProbeSets; }

    private:
        Shader* GetShader(const std::string& file, std::string* error);
        // The shader of the scene's fonts' materials, written once.
        Shader* GetFontShader(std::string* error);
        bool ApplyLightmapSettings(LightmapSettings& lightmaps, const SceneSettingsLine& settings, std::string* error);
        // The scene's light probes at the points of `text`, in one realtime-GI probe set.
        bool AddSceneProbeSet(LightmapSettings& lightmaps, const std::string& text, std::string* error);
        BakedGISystem BakeSceneLightmapSystem(const EnlightenSystemInformation& system, const std::vector<Renderer*>& renderers);

        struct PendingLightmapSystem
        {
            LightmapSettings* settings;
            std::vector<std::string> rendererObjects;
            int line;
        };
        std::vector<PendingLightmapSystem> m_PendingSystems;
        std::vector<BakedGISystem> m_BakedSystems;
        std::vector<BakedGIProbeSet> m_BakedProbeSets;

        std::string m_SourceFolder;
        ObjectFileBuilder& m_Level;
        int64_t& m_PathID;
        std::vector<Object*>& m_Created;
        std::map<std::string, Shader*> m_Shaders;
        std::map<std::string, Material*> m_Materials;
        std::map<std::string, RenderTexture*> m_RenderTextures;
        std::map<std::string, Mesh*> m_Models;
        std::map<std::string, Object*> m_NamedAssets;
        std::map<std::string, AnimationClip*> m_Clips;
        std::vector<uint8_t> m_SoundResource;
    };
}
