/*
 * Cuts a combined GLSL source into one text per stage and adapts the stage texts to the device by
 * plain string edits, without parsing the language. Splitting peels off one section at a time and
 * gives the leftover text to the stages that have content. The patch functions work on a single
 * text each, share no state, and return or fill a new string instead of editing the input.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstdlib>

// The order is the stage order: the section named at position s ends up in stages[s].
const char* const kGlslSectionNames[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
const char kGlslInstancingMarker[] = "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE";
const char kGlslClipDistanceToken[] = "HLSLcc_ClipDistances_";

// The input and rest must be different strings, because rest is emptied before input is read.
std::string ExtractDefineBlock(const char* stageName, const std::string& input, std::string& rest)
{
    // The device layer's section extraction already follows the nesting rule; this is its
    // per-stage form.
    rest.clear();
    return ExtractDefineBlocks(stageName, input, &rest);
}

void SplitGlslStages(const std::string& source, std::string stages[kGlslStageCount])
{
    // Each round extracts from what the previous one left over, swapping the two strings. After
    // the last round, remaining holds only the text common to the stages.
    std::string remaining = source, next;
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        stages[s] = ExtractDefineBlock(kGlslSectionNames[s], remaining, next);
        remaining.swap(next);
    }
    const char* kTrim = " \n\t";
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        // A section of two characters or fewer counts as empty and gets no common text; otherwise
        // an absent stage would look like a real one.
        if (stages[s].size() > 2)
            stages[s] = remaining + stages[s];
        const size_t b = stages[s].find_first_not_of(kTrim);
        if (b == std::string::npos)
        {
            stages[s].clear();
            continue;
        }
        const size_t e = stages[s].find_last_not_of(kTrim);
        stages[s] = stages[s].substr(b, e - b + 1);
    }
}

std::string InsertInstancingDefine(const std::string& text, size_t position, int arraySize)
{
    char line[96];
    std::snprintf(line, sizeof(line), "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize);
    std::string out = text;
    // A position past the end is clamped to an append, since replace throws for it. Placed ahead
    // of the #ifndef marker, the define keeps that branch from being taken.
    out.replace(position < out.size() ? position : out.size(), 0, line);
    return out;
}

// Fails only when the text samples textures and the device has no vertex texture units.
bool PatchVertexStage(const GraphicsCapsGLES& caps, const std::string& text, std::string& out)
{
    out = text;
    const bool hasVertexTextures = caps.maxVertexTextureUnits > 0;
    if (hasVertexTextures)
        return true;
    if (text.find("texture2D") != std::string::npos || text.find("tex2D") != std::string::npos)
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }
    // These drivers reject the external-image extension line in vertex stages.
    if (caps.isNvidia)
    {
        const size_t name = out.find("GL_OES_EGL_image_external");
        const size_t directive = name == std::string::npos ? std::string::npos : out.rfind("#extension", name);
        if (directive != std::string::npos)
        {
            const size_t lineEnd = out.find('\n', directive);
            // The newline stays, so the line numbers in driver messages don't shift.
            out.erase(directive, lineEnd == std::string::npos ? std::string::npos : lineEnd - directive);
        }
    }
    return true;
}

// Puts leading blanks, comments and directives in head and the rest in tail, so head + tail equals
// text. For "#version 300 es\nvoid main()", the tail starts at "void".
void SplitLeadingDirectives(const std::string& text, std::string& head, std::string& tail)
{
    const size_t n = text.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto skipBlockComment = [&](size_t p) {
        const size_t end = text.find("*/", p + 2);
        return end == std::string::npos ? n : end + 2;
    };
    size_t p = 0;
    for (;;)
    {
        while (p < n && isSpace(text[p]))
            ++p;
        if (p >= n)
            break;
        if (text[p] == '#' || text.compare(p, 2, "//") == 0)
        {
            const bool directive = text[p] == '#';
            while (p < n && text[p] != '\n' && text[p] != '\r')
            {
                // A block comment may carry a directive over several lines, so it is skipped whole
                // and the directive goes on after it.
                if (directive && text.compare(p, 2, "/*") == 0)
                {
                    p = skipBlockComment(p);
                    continue;
                }
                ++p;
            }
            continue;
        }
        if (text.compare(p, 2, "/*") == 0)
        {
            p = skipBlockComment(p);
            continue;
        }
        break;
    }
    head = text.substr(0, p);
    tail = text.substr(p);
}

std::string PatchFragmentStage(const GraphicsCapsGLES& caps, const std::string& text)
{
    const bool esLevel = caps.level >= 1 && caps.level <= 4;
    // GLSL ES gives fragment shaders no default float precision, so one is added unless the text
    // already sets it.
    if (!esLevel || text.find("precision highp float") != std::string::npos || text.find("precision mediump float") != std::string::npos)
        return text;
    std::string head, tail;
    SplitLeadingDirectives(text, head, tail);
    // Inserted after the leading directives because #version must come first and #extension must
    // precede ordinary code.
    return head + (caps.hasHighpFragment ? "precision highp float" : "precision mediump float") + ";\n" + tail;
}

unsigned ReadClipDistanceMask(const std::string& vertexText)
{
    unsigned mask = 0;
    const size_t tokenLength = sizeof(kGlslClipDistanceToken) - 1;
    // Each token is followed by a decimal mask, and strtoul stops at the first non-digit. Suffixes
    // 3 and 4 combine to 7; a text without the token gives 0.
    for (size_t p = vertexText.find(kGlslClipDistanceToken); p != std::string::npos; p = vertexText.find(kGlslClipDistanceToken, p + 1))
        mask |= static_cast<unsigned>(std::strtoul(vertexText.c_str() + p + tokenLength, nullptr, 10));
    return mask;
}
