#pragma once

// Describes a linked GLSL program in GpuProgramParameters: uniform blocks (bound to binding point
// = block index) with their members at byte offsets, instanced structs of "ZolvaInstancing"
// blocks, plain uniforms with the cross-compiler's conventions ("hlslcc_mtx" vectorized matrices,
// "hlslcc_zcmp" comparison samplers, "[0]" arrays), samplers (each set to the next texture unit),
// images, atomic counters ("_counter") and shader storage blocks. Problems are logged and skip the
// one uniform.

#include <cstdint>
#include <vector>

class GLInterfaceGLES;
class GpuProgramParameters;
struct UniformIndexMap;

void ReflectGlslProgram(GLInterfaceGLES& api, uint32_t program, GpuProgramParameters& params, std::vector<int32_t>* propertyNames,
                        UniformIndexMap* indexMap, int instanceId);

// Whether instanced property structs are reflected (instancing with uniform blocks).
bool IsInstancingEnabledGLES(const GLInterfaceGLES& api);
