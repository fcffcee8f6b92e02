// Shader compilation, program linking with the driver's logs, and the current-program shadow.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <vector>

namespace
{
// Compiles GLSL stages, links them into programs and reports the driver's log when either step
// fails. A caller compiles and checks the stages, attaches them with CreateProgramWithShaders,
// then calls LinkProgram and CheckLinkStatus; LinkComputeProgram attaches and links in one call.
// Methods that may delete an object take its name by reference and set it to 0xFFFFFFFF, which
// like 0 counts as no object. UseProgram and DeleteProgram keep m_Program in step with the program
// current in GL.
bool IsLiveGLName(uint32_t name)
{
    return name != 0 && name != 0xFFFFFFFFu;
}

// The driver's info log of a shader or program; empty when it has none.
template <typename GetIv, typename GetLog>
std::vector<char> ReadInfoLogGLES(GetIv getiv, GetLog getLog, uint32_t name)
{
    GLint length = 0;
    getiv(name, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    // GL's length already counts the terminator; the extra zeroed byte keeps the text terminated
    // for %s whatever the driver writes.
    std::vector<char> log(static_cast<size_t>(length) + 1, 0);
    getLog(name, length, nullptr, log.data());
    return log;
}
}

uint32_t GLInterfaceGLES::CompileShader(int stage, const char* source)
{
    if (stage < 0 || stage >= kGLShaderStageCount || source == nullptr)
        return 0;
    const GLuint shader = gl.glCreateShader(gltables::kShaderStage[stage]);
    // A null length array tells GL that the source is null-terminated. Errors surface only in
    // CheckCompileStatus.
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

bool GLInterfaceGLES::CheckCompileStatus(uint32_t& shader, int ownerInstanceId)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    const std::vector<char> log = ReadInfoLogGLES(gl.glGetShaderiv, gl.glGetShaderInfoLog, shader);
    if (!log.empty())
        PrintfConsole("%s\n", log.data());
    else
        ErrorStringInstance("GLSL compilation failed, no infolog provided", ownerInstanceId);
    if (IsLiveGLName(shader))
    {
        gl.glDeleteShader(shader);
        // Overwriting the caller's name turns a later DeleteShader on it into a no-op.
        shader = 0xFFFFFFFFu;
    }
    return false;
}

void GLInterfaceGLES::DeleteShader(uint32_t& shader)
{
    if (!IsLiveGLName(shader))
        return;
    gl.glDeleteShader(shader);
    shader = 0xFFFFFFFFu;
}

uint32_t GLInterfaceGLES::CreateProgramWithShaders(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation, uint32_t geometry,
                                                   uint32_t fragment)
{
    const GLuint program = gl.glCreateProgram();
    // Zero marks an absent stage. Linking is left to LinkProgram, so settings that GL reads at
    // link time can still be made on the returned program.
    for (uint32_t s : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (s != 0)
            gl.glAttachShader(program, s);
    return program;
}

uint32_t GLInterfaceGLES::LinkComputeProgram(uint32_t computeShader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, computeShader);
    gl.glLinkProgram(program);
    return program;
}

void GLInterfaceGLES::LinkProgram(uint32_t program)
{
    gl.glLinkProgram(program);
}

bool GLInterfaceGLES::CheckLinkStatus(uint32_t& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    const std::vector<char> log = ReadInfoLogGLES(gl.glGetProgramiv, gl.glGetProgramInfoLog, program);
    if (!log.empty())
        ErrorStringFormat("-------- GLSL link error: %s\n\n", log.data());
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void GLInterfaceGLES::DetachShaders(uint32_t program, uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation, uint32_t geometry,
                                    uint32_t fragment)
{
    // GL keeps a deleted shader alive while it is attached, so detaching is what lets it be freed.
    for (uint32_t s : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (s != 0)
            gl.glDetachShader(program, s);
}

void GLInterfaceGLES::DeleteProgram(uint32_t& program)
{
    if (!IsLiveGLName(program))
        return;
    // A deleted program must never stay current: GL would keep it alive and draws would use it.
    if (program == m_Program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = false;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = 0xFFFFFFFFu;
}

void GLInterfaceGLES::UseProgram(uint32_t program, bool hasTessellation)
{
    if (m_Caching && program == m_Program)
        return;
    m_Program = program;
    // GetDrawMode reads this flag to choose GL_PATCHES, so it has to change together with the
    // program.
    m_ProgramHasTessellation = hasTessellation;
    gl.glUseProgram(program);
}

