#include "Runtime/BaseClasses/PlaceholderClasses.h"

ZOLVA_IMPLEMENT_CLASS(ZolvaAnalyticsManager, 303, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ZolvaConnectSettings, 310, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PolygonCollider2D, 60, kClassSealed)
ZOLVA_IMPLEMENT_CLASS(EdgeCollider2D, 68, kClassSealed)
