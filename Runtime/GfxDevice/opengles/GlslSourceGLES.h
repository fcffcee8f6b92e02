#pragma once

// The conventions of a GLSL program text (stage sections, the common part, the instancing marker,
// the clip-distance token) and the edits made to a stage before the driver sees it: the instancing
// array-size define, the vertex-texture check with the extension-line removal, and the default
// fragment precision. No version line is ever added: the text carries its own.

#include <string>

struct GraphicsCapsGLES;

// Section order of a program text; the GLSL stage kinds of shader objects are numbered otherwise
// (GlslStageKind).
enum GlslStageGLES
{
    kGlslStageVertex = 0,
    kGlslStageFragment,
    kGlslStageGeometry,
    kGlslStageHull,
    kGlslStageDomain,
    kGlslStageCount
};

// Stage kinds count as the GL interface's shader-stage indices (its kShaderStage table).
enum GlslStageKind
{
    kGlslStageKindVertex = 0,
    kGlslStageKindHull = 1,
    kGlslStageKindDomain = 2,
    kGlslStageKindGeometry = 3,
    kGlslStageKindFragment = 4,
};

extern const char* const kGlslSectionNames[kGlslStageCount];
// "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE"
extern const char kGlslInstancingMarker[];
// "HLSLcc_ClipDistances_"
extern const char kGlslClipDistanceToken[];

// The text of every section of one stage ("#ifdef NAME" followed by a whitespace character up to
// the matching "#endif"); rest receives the input without them. An unterminated section is not
// taken and stays in rest.
std::string ExtractDefineBlock(const char* stageName, const std::string& input, std::string& rest);

// Splits a program text into its five stage texts in section order: the common part is put in
// front of every stage longer than two characters, and every stage is trimmed of spaces, line
// feeds and tabs.
void SplitGlslStages(const std::string& source, std::string stages[kGlslStageCount]);

// The stage text with "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE n\n" inserted at position.
std::string InsertInstancingDefine(const std::string& text, size_t position, int arraySize);

// The vertex text to compile; false (with the error "GLES20: vprog textures are used, but not
// supported.\n") when it reads textures on a device without vertex textures.
bool PatchVertexStage(const GraphicsCapsGLES& caps, const std::string& text, std::string& out);
// The fragment text to compile: on OpenGL ES levels a text stating no default float precision
// gets one after its leading directives (highp where fragments have it, else mediump).
std::string PatchFragmentStage(const GraphicsCapsGLES& caps, const std::string& text);
// Splits the leading whitespace, preprocessor lines and comments (head) from the rest (tail).
void SplitLeadingDirectives(const std::string& text, std::string& head, std::string& tail);

// The OR of the numbers following every clip-distance token of a vertex text.
unsigned ReadClipDistanceMask(const std::string& vertexText);
