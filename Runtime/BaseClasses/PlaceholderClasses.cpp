#include "Runtime/BaseClasses/PlaceholderClasses.h"

ZOLVA_IMPLEMENT_CLASS(ZolvaAnalyticsManager, 303, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ZolvaConnectSettings, 310, kClassNoFlags)
