// Our ETC2 decoders against the OpenGL ES driver's: pseudo-random blocks (which land in every
// mode: individual, differential, T, H, planar, and punch-through variants) are uploaded as
// compressed textures, drawn texel for texel into an RGBA8 framebuffer with texelFetch, read
// back and compared with the CPU decode of the same bytes.

#include "Runtime/Graphics/ETCDecompression.h"

#include "Platform/EGL/EGLContextGLES.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Fetches a table of GL entry points, builds one full-screen program, then for each format
    // draws a compressed texture and compares the read-back pixels with the CPU decoder's output.
    // The order of calls matters: the context must be current before the entry points are loaded
    // and used. The test binds the program and the vertex array once, and EtcDrawWithDriver relies
    // on both still being bound, since it sets up only the texture, the framebuffer and the
    // viewport. Failures travel back as a false return with a text in `error`, or as program name
    // 0.
    struct EtcCrossCheckGL
    {
// One list drives both expansions below, the member declarations and the loading, so a function
// added here gets both. Names are written without their "gl" prefix because the member takes the
// bare name and the loader adds the prefix.
#define ETC_GL_FUNCTIONS(X) \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLREADPIXELSPROC, ReadPixels) \
    X(PFNGLGETERRORPROC, GetError) X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear)
#define ETC_GL_DECLARE(type, name) type name = nullptr;
        ETC_GL_FUNCTIONS(ETC_GL_DECLARE)
#undef ETC_GL_DECLARE

        bool Load()
        {
            bool ok = true;
// `#name` turns the member name into a string that joins the literal before it: GenTextures is
// looked up as "glGenTextures". The assignment comes before the test of `ok`, so a missing
// function does not stop the rest from being fetched.
#define ETC_GL_LOAD(type, name) \
    name = reinterpret_cast<type>(zplatform::EGLContextGLES::GetProcAddress("gl" #name)); \
    ok = ok && name != nullptr;
            ETC_GL_FUNCTIONS(ETC_GL_LOAD)
#undef ETC_GL_LOAD
            return ok;
        }
#undef ETC_GL_FUNCTIONS
    };

    // One oversized triangle made from the vertex number alone, with no vertex buffer: number 0
    // gives (-1,-1), 1 gives (3,-1) and 2 gives (-1,3). It covers the whole clip square, so each
    // pixel is shaded exactly once.
    const char* kEtcVertexShader =
        "#version 300 es\n"
        "void main() {\n"
        "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n";
    // gl_FragCoord lies on pixel centres, so pixel 5 has coordinate 5.5 and truncates to texel 5.
    // texelFetch takes that integer position without filtering, and framebuffer row 0 shows
    // texture row 0, so no vertical flip is needed when comparing.
    const char* kEtcFragmentShader =
        "#version 300 es\n"
        "precision highp float;\n"
        "uniform highp sampler2D tex;\n"
        "out vec4 color;\n"
        "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }\n";

    // Draws the compressed texture into a width x height RGBA8 framebuffer and reads it back.
    bool EtcDrawWithDriver(EtcCrossCheckGL& gl, GLenum internalFormat, const std::vector<uint8_t>& blocks, int width,
        int height, std::vector<uint8_t>& out, std::string& error)
    {
        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // The size passed must be exactly what the format needs for these dimensions, or GL raises
        // an error: 64 x 64 is 256 blocks, so 2048 bytes at 8 per block and 4096 at 16.
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, (GLsizei)blocks.size(), blocks.data());
        // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
        // line the texture would be incomplete and the fetch would not return its texels.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // glGetError reports errors recorded since it was last asked, so a failure in earlier
        // setup calls would also surface here.
        if (gl.GetError() != GL_NO_ERROR)
        {
            error = "the driver refused the compressed upload";
            return false;
        }
        GLuint framebuffer = 0, renderbuffer = 0;
        gl.GenRenderbuffers(1, &renderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // Eight bits per channel, the same as the decoders' output, so the bytes can be compared
        // exactly with no tolerance.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            error = "incomplete framebuffer";
            return false;
        }
        gl.Viewport(0, 0, width, height);
        // Mid-grey makes a pixel the triangle missed read back as 127 or 128 in all channels. A
        // clear to zero could pass for a transparent black texel.
        gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        out.assign((size_t)width * height * 4, 0);
        // Rows are packed without padding, which the test's `i * 4` indexing depends on.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl.DeleteTextures(1, &texture);
        if (gl.GetError() != GL_NO_ERROR)
        {
            error = "GL error while drawing";
            return false;
        }
        return true;
    }

    // Returns 0 when a shader fails to compile or the program fails to link; GL never uses 0 as
    // the name of a real shader or program.
    GLuint EtcBuildProgram(EtcCrossCheckGL& gl)
    {
        auto compile = [&](GLenum kind, const char* text) {
            GLuint shader = gl.CreateShader(kind);
            // A null length array tells GL that the text ends at its terminating zero.
            gl.ShaderSource(shader, 1, &text, nullptr);
            gl.CompileShader(shader);
            GLint ok = 0;
            gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            return ok ? shader : 0u;
        };
        const GLuint vs = compile(GL_VERTEX_SHADER, kEtcVertexShader);
        const GLuint fs = compile(GL_FRAGMENT_SHADER, kEtcFragmentShader);
        if (vs == 0 || fs == 0)
            return 0;
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, vs);
        gl.AttachShader(program, fs);
        gl.LinkProgram(program);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked ? program : 0u;
    }
}

TEST(ETCDecompressionGLES, RandomBlocksDecodeAsTheDriverSamplesThem)
{
    std::string error;
    std::unique_ptr<zplatform::EGLContextGLES> context = zplatform::EGLContextGLES::Create(zplatform::EGLContextDesc(), &error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(context->MakeCurrent()) << context->GetLastError();
    EtcCrossCheckGL gl;
    ASSERT_TRUE(gl.Load());
    const GLuint program = EtcBuildProgram(gl);
    ASSERT_NE(program, 0u);
    gl.UseProgram(program);
    GLuint vertexArray = 0;
    gl.GenVertexArrays(1, &vertexArray);
    gl.BindVertexArray(vertexArray);

    // Pairs a GL format with the CPU decoder for the same bytes. `blockBytes` sizes the random
    // data and must match the format, as the upload is refused otherwise.
    struct Case
    {
        const char* name;
        GLenum internalFormat;
        int blockBytes;
        void (*decode)(uint8_t*, const uint8_t*, int, int, int, int);
    } cases[] = {
        {"RGB8", GL_COMPRESSED_RGB8_ETC2, 8, DecompressETCToRGBA32},
        {"RGB8A1", GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8, DecompressETC2A1ToRGBA32},
        {"RGBA8", GL_COMPRESSED_RGBA8_ETC2_EAC, 16, DecompressETC2A8ToRGBA32},
    };
    const int width = 64, height = 64;   // 256 blocks per format
    // The fixed seed makes a failure repeatable. The generator runs on from one format to the
    // next, so reordering or adding cases changes the bytes that later cases get.
    std::mt19937_64 random(20261217);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blocks((size_t)(width / 4) * (height / 4) * c.blockBytes);
        for (uint8_t& b : blocks)
            b = (uint8_t)random();
        std::vector<uint8_t> driver;
        ASSERT_TRUE(EtcDrawWithDriver(gl, c.internalFormat, blocks, width, height, driver, error)) << error;
        std::vector<uint8_t> ours((size_t)width * height * 4, 0);
        c.decode(ours.data(), blocks.data(), width, height, width, height);
        // Counted afresh for each format, and the loop stops at the eighth mismatch so that a
        // broken decoder does not print 4096 failures.
        int mismatches = 0;
        for (int i = 0; i < width * height && mismatches < 8; ++i)
            if (std::memcmp(&driver[i * 4], &ours[i * 4], 4) != 0)
            {
                ++mismatches;
                // The index is turned back into a position: with a width of 64, i = 130 is
                // reported as texel 2,2.
                ADD_FAILURE() << "texel " << i % width << "," << i / width << ": driver (" << (int)driver[i * 4] << ","
                              << (int)driver[i * 4 + 1] << "," << (int)driver[i * 4 + 2] << "," << (int)driver[i * 4 + 3]
                              << ") ours (" << (int)ours[i * 4] << "," << (int)ours[i * 4 + 1] << "," << (int)ours[i * 4 + 2]
                              << "," << (int)ours[i * 4 + 3] << ")";
            }
    }
    zplatform::EGLContextGLES::ReleaseCurrent();
}
