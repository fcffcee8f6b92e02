/*
 * Builds fonts together with the textures, material and shader they draw with, and hands them to
 * an ObjectFileBuilder under fixed or running path ids. Dynamic fonts start from the bytes of a
 * font file, while the static test font gets its glyph texture painted here. Each engine object is
 * appended to the caller's made list as soon as it exists, so after a failure the list still holds
 * whatever was created. The functions that add resources set up a font and its texture link before
 * passing either to the builder.
 */
#include "Tools/ContentBuilder/FontContent.h"

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include <fstream>
#include <iterator>

namespace ContentBuilder
{
    namespace
    {
        // Glyph coverage (alpha) times the vertex colour and _Color, blended over what is there.
        const char* kFontShaderSource = R"(Shader "GUI/Text Shader"
Property _MainTex Texture 2 white
Property _Color Color 1 1 1 1
SubShader
Tag Queue Transparent
Pass
Tag LightMode Always
State ZTest 4
State ZWrite 0
State Cull 0
State Blend 5 10
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 color;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); color = in_COLOR0; uv = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
in mediump vec4 color;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(color.rgb * _Color.rgb, color.a * _Color.a * texture(_MainTex, uv).a); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // Makes a square Alpha8 texture and leaves its texels unset; a caller that wants defined
        // contents must fill them, as MakeStaticTestFont does.
        Texture2D* FontContentTexture(const char* name, int size, std::vector<Object*>& made)
        {
            Texture2D* texture = CreateObjectFromCode<Texture2D>();
            made.push_back(texture);
            texture->SetName(name);
            texture->InitTexture(size, size, TextureFormat::Alpha8, 0, 1, -1);
            return texture;
        }
    }

    bool ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error)
    {
        // Binary mode keeps the bytes exactly as stored, with no newline translation.
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            if (error != nullptr)
                *error = "cannot read the font file " + path;
            return false;
        }
        // Replaces whatever the vector held. An empty file that opens still counts as success and
        // gives no bytes.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    TextRendering::Font* MakeDynamicFont(const std::string& path, const char* name, const char* family, int fontSize, std::vector<Object*>& made,
                                         std::string* error)
    {
        std::vector<uint8_t> bytes;
        // Reading comes before any object is made, so an unreadable file leaves made as it was.
        if (!ReadFontFile(path, bytes, error))
            return nullptr;
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        made.push_back(font);
        font->SetName(name);
        font->SetFontSize(fontSize);
        TextRendering::FontImpl& impl = font->GetFontImpl();
        impl.m_ConvertCase = TextRendering::kFontDynamic;
        // The data is passed as a begin and end pointer, the end being one past the last byte.
        impl.SetFontData(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        // Clearing first makes family the only name in the list, whatever the new font started
        // with.
        impl.m_FontNames.clear();
        impl.m_FontNames.push_back(core::string(family));
        // The texture shares the font's object name and lands in made right after the font.
        font->SetTexture(PPtr<Texture>(FontContentTexture(name, 256, made)));
        return font;
    }

    TextRendering::Font* MakeStaticTestFont(std::vector<Object*>& made)
    {
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        made.push_back(font);
        StaticFontFixture::Fill(*font);
        // The cell arithmetic below needs 128 here: 16 columns of 8 texels and 8 rows of 16 both
        // come to 128.
        const int size = StaticFontFixture::kTextureSize;
        Texture2D* texture = FontContentTexture(StaticFontFixture::kName, size, made);
        // Cells of 8 x 16 pixels: 16 columns, 8 rows, row 0 at the top (uv y counts from the bottom).
        std::vector<ColorRGBA32> pixels((size_t)size * size, ColorRGBA32(255, 255, 255, 0));
        // Glyph 17 has c = 1 and r = 1, so x0 = 8 and y0 = 128 - 32 = 96; texels x 9 to 14 and y
        // 97 to 110 become opaque. Only alpha changes, and the clear border keeps neighbouring
        // cells apart. The grid has room for 128 glyphs; glyph 127 sits at y0 = 0, and a further
        // row would give a negative y0.
        for (int i = 0; i < StaticFontFixture::kCharacterCount; ++i)
        {
            const int c = i % 16, r = i / 16;
            const int x0 = c * 8, y0 = size - (r + 1) * 16;
            for (int y = y0 + 1; y < y0 + 15; ++y)
                for (int x = x0 + 1; x < x0 + 7; ++x)
                    pixels[(size_t)y * size + x].a = 255;
        }
        texture->SetPixels32(0, pixels.data(), (int)pixels.size());
        font->SetTexture(PPtr<Texture>(texture));
        return font;
    }

    const char* FontShaderSource() { return kFontShaderSource; }

    bool AddBuiltinFontResources(ObjectFileBuilder& resources, std::vector<Object*>& made, std::string* error)
    {
        ShaderAssetRecord record;
        // Parsing first means a source that fails to parse returns before any object is made.
        if (!ParseShaderSource(kFontShaderSource, record, error))
            return false;
        Shader* shader = CreateObjectFromCode<Shader>();
        made.push_back(shader);
        // The shader's type tree and bytes both come from the parsed record, so they describe the
        // same layout. The Shader object gives the entry its identity and is what the material
        // refers to.
        resources.AddWrittenObject(shader, 10101, 48, BuildTypeTree(record, "Shader"), WriteBinary(record));

        TextRendering::Font* font = MakeDynamicFont(kDejaVuSansPath, "Arial.ttf", "DejaVu Sans", 16, made, error);
        if (font == nullptr)
            return false;
        // The font hands out its texture as a pointer to the base class. The downcast holds
        // because MakeDynamicFont always sets a Texture2D.
        Texture2D* texture = static_cast<Texture2D*>(static_cast<Texture*>(font->GetTexturePPtr()));
        Material* material = CreateObjectFromCode<Material>();
        made.push_back(material);
        material->SetName("Arial.ttf");
        material->SetShader(shader);
        // Stored with the material, so the loaded material draws the font's texture.
        material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = PPtr<Texture>(texture);
        // The same texture is also set through the material's own setter, so both places must
        // change together.
        material->SetTexture(PropertyNameToID("_MainTex"), texture);
        // Closes the chain: the font refers to the material, and the material to the shader and
        // the font's texture.
        font->SetDefaultMaterial(PPtr<Material>(material));
        resources.AddObject(material, 10100);
        resources.AddObject(font, 10102);
        resources.AddObject(texture, 10103);
        return true;
    }

    // Each font takes one id and its texture the next. Starting from 1, the fonts get 1, 3 and 5,
    // the textures 2, 4 and 6, and 7 is returned.
    int64_t AddSampleFonts(ObjectFileBuilder& assets, int64_t pathID, std::vector<Object*>& made, std::string* error)
    {
        const struct
        {
            const char* path;
            const char* name;
            // Both entries share one family; the object name and the file tell regular from bold.
            const char* family;
        } dynamicFonts[] = {{kDejaVuSansPath, "DejaVu Sans", "DejaVu Sans"}, {kDejaVuSansBoldPath, "DejaVu Sans Bold", "DejaVu Sans"}};
        for (const auto& d : dynamicFonts)
        {
            TextRendering::Font* font = MakeDynamicFont(d.path, d.name, d.family, 16, made, error);
            // Fonts added in earlier rounds stay in assets and made when a later one fails.
            if (font == nullptr)
                return -1;
            assets.AddObject(font, pathID++);
            assets.AddObject(font->GetTexturePPtr(), pathID++);
        }
        TextRendering::Font* staticFont = MakeStaticTestFont(made);
        assets.AddObject(staticFont, pathID++);
        assets.AddObject(staticFont->GetTexturePPtr(), pathID++);
        return pathID;
    }
}
