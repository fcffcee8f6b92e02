#pragma once

// The builder's small text model format: one record per line, '#' starts a comment.
//
//   compression N            0 plain, 1 to 3 stored compressed at that level
//   readable 0|1             whether the CPU copy stays after loading (default 1)
//   v x y z                  a vertex position
//   n x y z                  a normal (none, or one per vertex)
//   uv u v                   a first texture coordinate (none, or one per vertex)
//   uv2 u v                  a second one, the lightmap coordinates (none, or one per vertex)
//   c r g b a                a colour, bytes 0 to 255 (none, or one per vertex)
//   skin b0 w0 b1 w1 b2 w2 b3 w3   bone indices and weights (none, or one per vertex; the
//                            weights of a vertex sum to 1, none is negative)
//   bindpose m00 m01 ... m33 a bone's bind pose, 16 numbers row by row (one per bone, in bone
//                            order; with them every weighted bone index names one)
//   submesh triangles|strip|quads  starts a sub-mesh
//   i a b c ...              indices of the current sub-mesh (0-based vertex numbers)
//
// The mesh gets 16-bit indices up to 65,535 vertices and 32-bit indices above; its bounds are
// recalculated.

#include <istream>
#include <string>

class Mesh;

// False with the line and the reason in error when the text is not a model; the mesh is then
// left as it was.
bool ReadTextModel(std::istream& text, const std::string& where, Mesh& mesh, std::string* error);
