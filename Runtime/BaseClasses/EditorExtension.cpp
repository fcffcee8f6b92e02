/*
 * Implements the abstract class EditorExtension with class id 18.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

ZOLVA_IMPLEMENT_CLASS(EditorExtension, 18, kClassAbstract)
