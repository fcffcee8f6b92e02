/*
 * Supplies the out-of-line class definitions that CGProgram's declaring macro calls for.
 */
#include "Runtime/Shaders/CGProgram.h"

ZOLVA_IMPLEMENT_CLASS(CGProgram, 109, kClassNoFlags)
