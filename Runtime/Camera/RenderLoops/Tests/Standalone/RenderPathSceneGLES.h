#pragma once

// The scene set-up of the render-path pixel tests: the forward scenes' device, managers, objects
// and unit box, plus a mesh renderer of the box on an object and a built-in shader (by name, from
// the built-in sources) set for a graphics-settings feature.

#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <cstring>

struct RenderPathSceneGLES : ForwardSceneGLES
{
    // The box mesh with one material on an object.
    MeshRenderer& AddBoxRenderer(GameObject& go, Material& material)
    {
        static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        return *renderer;
    }

    // The source of a built-in shader by name (null when there is none).
    static const char* BuiltinSource(const char* name)
    {
        for (const ContentBuilder::BuiltinShaderSource& s : ContentBuilder::GetBuiltinShaderSources())
            if (std::strcmp(s.shaderName, name) == 0)
                return s.source;
        return nullptr;
    }

    // A built-in shader loaded from its source and set for a graphics-settings feature; null with a
    // failure when it is missing.
    Shader* UseBuiltinShader(const char* name, int feature)
    {
        const char* source = BuiltinSource(name);
        EXPECT_NE(nullptr, source) << name;
        Shader* shader = source != nullptr ? made.LoadShader(source) : nullptr;
        if (shader == nullptr)
            return nullptr;
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(feature);
        setting.m_Mode = BuiltinShaderSettings::kModeBuiltin;
        setting.m_Shader = PPtr<Shader>(shader);
        return shader;
    }
};
