// GL error checks at the device's checkpoints, and debug labels of GL objects.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

// The texts are string literals, so the caller may keep the pointer and never frees it. Codes
// outside 0x0500 to 0x0506, such as 0x0507 for a lost context, give "Unknown error".
const char* GetGLErrorText(uint32_t code)
{
    switch (code)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

// A null prefix logs the text alone; otherwise prefix "Draw" and code 0x0500 give "Draw:
// GL_INVALID_ENUM: enum argument out of range".
void GLInterfaceGLES::ReportGLError(const char* prefix, const char* errorText, const char* file, int line) const
{
    if (prefix == nullptr)
    {
        LogString(errorText, 0, file, line, kLogModeAssert, 0, 0);
        return;
    }
    const core::string message = core::string::Concat(core::string(prefix), core::string(": ")) + errorText;
    LogString(message.c_str(), 0, file, line, kLogModeAssert, 0, 0);
}

bool GLInterfaceGLES::CheckGLErrors(const char* prefix, const char* file, int line)
{
    // Without the entry point nothing can be asked, and the checkpoint counts as free of errors.
    if (gl.glGetError == nullptr)
        return true;
    const int kMaxReported = 10;
    int reported = 0;
    for (;;)
    {
        // Each glGetError call returns and clears one recorded error, hence the loop until
        // GL_NO_ERROR.
        const GLenum code = gl.glGetError();
        if (code == GL_NO_ERROR)
            return reported == 0;
        ReportGLError(prefix, GetGLErrorText(code), file, line);
        // The count is compared after reporting, so the eleventh error is still logged before the
        // loop gives up. The limit also ends the loop when a driver keeps returning errors.
        if (++reported > kMaxReported)
        {
            // The rest stay queued for the next checkpoint.
            PrintfConsole("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            return false;
        }
    }
}

void GLInterfaceGLES::SetObjectLabel(int kind, uint32_t name, const char* label)
{
    if (!m_Caps.hasDebugLabel || gl.glLabelObjectEXT == nullptr || label == nullptr)
        return;
    // Length 0 tells GL_EXT_debug_label that the label is null-terminated.
    gl.glLabelObjectEXT(m_Tables->GetObjectLabelKind(kind), name, 0, label);
}

void GLInterfaceGLES::GetObjectLabel(int kind, uint32_t name, int bufferSize, int* length, char* text)
{
    // On this early return length and text stay unwritten, so the caller must initialise them.
    if (!m_Caps.hasDebugLabel || gl.glGetObjectLabelEXT == nullptr)
        return;
    gl.glGetObjectLabelEXT(m_Tables->GetObjectLabelKind(kind), name, bufferSize, length, text);
}
