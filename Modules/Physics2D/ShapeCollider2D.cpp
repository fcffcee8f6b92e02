/*
 * Registers the polygon and edge collider classes with the engine.
 */
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"

ZOLVA_IMPLEMENT_CLASS(PolygonCollider2D, 60, kClassSealed)
ZOLVA_IMPLEMENT_CLASS(EdgeCollider2D, 68, kClassSealed)
