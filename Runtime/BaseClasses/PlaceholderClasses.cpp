#include "Runtime/BaseClasses/PlaceholderClasses.h"

ZOLVA_IMPLEMENT_CLASS(Physics2DSettings, 19, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(PhysicsMaterial2D, 62, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(CloudWebServicesManager, 301, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ZolvaAnalyticsManager, 303, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ZolvaConnectSettings, 310, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(Collider2D, 53, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(PolygonCollider2D, 60, kClassSealed)
ZOLVA_IMPLEMENT_CLASS(EdgeCollider2D, 68, kClassSealed)
