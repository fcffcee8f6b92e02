// Shader and material options of bundle sources: a malformed option, a missing shader asset or
// source, and a shader source that does not parse are refused with an error naming them, and
// nothing is written. Runs in its own process: it starts the object layer.

#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(MaterialBundleSources, MalformedShaderAndMaterialOptionsAreRefusedWithTheirLine)
{
    const std::string shader = "Shader \"T/Ok\"\nSubShader\nPass\nVariant\nGLSL\nvoid main() {}\nENDGLSL\nEndPass\nEndSubShader\n";
    struct Case
    {
        const char* asset;
        const char* error;   // a part of the message
    };
    const Case cases[] = {
        {"asset a/m.mat Material M color _Color 1 0.5", "b.bundle.txt:2: color needs a name and four numbers"},
        {"asset a/m.mat Material M float _Gloss", "b.bundle.txt:2: float needs a name and a number"},
        {"asset a/m.mat Material M shader", "b.bundle.txt:2: shader needs a value"},
        {"asset a/m.mat Material M shader a/none.shader", "a/m.mat: no shader asset a/none.shader"},
        {"asset a/s.shader Shader T/S source missing.shader", "a/s.shader: no shader source missing.shader"},
        {"asset a/s.shader Shader T/S source broken.shader", "broken.shader: line 2: unknown property kind 'Colour'"},
        {"asset a/t.txt TextAsset T\nasset a/m.mat Material M shader a/t.txt", "a/m.mat: no shader asset a/t.txt"},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder folder;
        folder.MakeFolder("src");
        folder.WriteFile("src/ok.shader", shader);
        folder.WriteFile("src/broken.shader", "Shader \"T/B\"\nProperty _X Colour 1\n");
        folder.WriteFile("src/b.bundle.txt", std::string("name = b\n") + c.asset + "\n");
        const std::string out = folder.MakeFolder("out");
        std::string error;
        EXPECT_FALSE(ContentBuilder::BuildBundlesFromSources(folder / "src", out, "Bundles", &error)) << c.asset;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.asset << "\n -> " << error;
        EXPECT_FALSE(std::filesystem::exists(out + "/b.bundle")) << c.asset;
    }

    // The same options well formed build the bundle.
    TemporaryFolder folder;
    folder.MakeFolder("src");
    folder.WriteFile("src/ok.shader", shader);
    folder.WriteFile("src/b.bundle.txt", "name = b\nasset a/s.shader Shader T/Ok source ok.shader\n"
                                         "asset a/m.mat Material M shader a/s.shader color _Color 1 0.5 0.25 1 float _Gloss 0.5 preload a/s.shader\n");
    const std::string out = folder.MakeFolder("out");
    std::string error;
    EXPECT_TRUE(ContentBuilder::BuildBundlesFromSources(folder / "src", out, "Bundles", &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(out + "/b.bundle"));
}
