#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// GLSL ES 1.00 so the blitter runs at every level.
const char kBlitVertexGLES[] =
    "#version 100\n"
    "attribute vec2 in_POSITION0;\n"
    "attribute vec2 in_TEXCOORD0;\n"
    "varying highp vec2 xlv_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    xlv_TEXCOORD0 = in_TEXCOORD0;\n"
    "    gl_Position = vec4(in_POSITION0, 0.0, 1.0);\n"
    "}\n";

const char kBlitFragmentGLES[] =
    "#version 100\n"
    "precision highp float;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform float _SRGBConvert;\n"
    "varying highp vec2 xlv_TEXCOORD0;\n"
    "vec3 LinearToSRGB(vec3 c)\n"
    "{\n"
    "    vec3 lo = c * 12.92;\n"
    "    vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;\n"
    "    return mix(lo, hi, step(vec3(0.0031308), c));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec4 c = texture2D(_MainTex, xlv_TEXCOORD0);\n"
    "    if (_SRGBConvert > 0.5)\n"
    "        c.rgb = LinearToSRGB(clamp(c.rgb, 0.0, 1.0));\n"
    "    gl_FragColor = c;\n"
    "}\n";

// A strip over the whole target: position xy, texture coordinate uv.
const float kBlitQuadGLES[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
}

const char* TextureBlitterGLES::GetVertexSource() { return kBlitVertexGLES; }
const char* TextureBlitterGLES::GetFragmentSource() { return kBlitFragmentGLES; }

TextureBlitterGLES::TextureBlitterGLES(GLInterfaceGLES& api) : m_Api(api)
{
    const GLESEntryPoints& gl = api.gl;
    uint32_t vs = CompileShaderGLES(api, GL_VERTEX_SHADER, kBlitVertexGLES);
    uint32_t fs = CompileShaderGLES(api, GL_FRAGMENT_SHADER, kBlitFragmentGLES);
    const bool compiled = CheckCompileStatusGLES(api, vs) & CheckCompileStatusGLES(api, fs);
    if (compiled)
    {
        m_Program = gl.glCreateProgram();
        gl.glAttachShader(m_Program, vs);
        gl.glAttachShader(m_Program, fs);
        gl.glBindAttribLocation(m_Program, 0, "in_POSITION0");
        gl.glBindAttribLocation(m_Program, 1, "in_TEXCOORD0");
        gl.glLinkProgram(m_Program);
        gl.glDetachShader(m_Program, vs);
        gl.glDetachShader(m_Program, fs);
        if (!CheckLinkStatusGLES(api, m_Program))
            m_Program = 0;
    }
    for (uint32_t s : {vs, fs})
        if (s != 0 && s != 0xFFFFFFFFu)
            gl.glDeleteShader(s);
    if (m_Program == 0)
    {
        ErrorString("The texture blitter program could not be built");
        return;
    }
    m_SRGBLocation = gl.glGetUniformLocation(m_Program, "_SRGBConvert");
    m_TextureLocation = gl.glGetUniformLocation(m_Program, "_MainTex");
    api.UseProgram(m_Program);
    gl.glUniform1i(m_TextureLocation, 0);
    gl.glGenBuffers(1, &m_VertexBuffer);
    api.BindBuffer(kGLBufferArray, m_VertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kBlitQuadGLES), kBlitQuadGLES, GL_STATIC_DRAW);
}

TextureBlitterGLES::~TextureBlitterGLES()
{
    DeleteProgramGLES(m_Api, m_Program);
    if (m_VertexBuffer != 0)
    {
        m_Api.OnBufferDeleted(m_VertexBuffer);
        m_Api.gl.glDeleteBuffers(1, &m_VertexBuffer);
    }
}

void TextureBlitterGLES::Blit(uint32_t texture, bool srgbConvert)
{
    if (m_Program == 0)
        return;
    const GLESEntryPoints& gl = m_Api.gl;
    m_Api.Disable(kGLCapBlend);
    m_Api.Disable(kGLCapScissorTest);
    m_Api.Disable(kGLCapStencilTest);
    m_Api.Disable(kGLCapDepthTest);
    m_Api.CullMode(0);
    m_Api.ColorMask(true, true, true, true);
    m_Api.UseProgram(m_Program);
    gl.glUniform1f(m_SRGBLocation, srgbConvert ? 1.0f : 0.0f);
    m_Api.BindTexture(0, texture, GL_TEXTURE_2D);
    m_Api.BindSampler(0, 0);
    m_Api.VertexAttribPointer(0, m_VertexBuffer, 2, GL_FLOAT, false, 16, 0);
    m_Api.VertexAttribPointer(1, m_VertexBuffer, 2, GL_FLOAT, false, 16, 8);
    m_Api.EnableVertexAttribs(3);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
