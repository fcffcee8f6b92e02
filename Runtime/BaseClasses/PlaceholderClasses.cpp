/*
 * Implements the class registration of ZolvaAnalyticsManager, with id 303 and no flags.
 */
#include "Runtime/BaseClasses/PlaceholderClasses.h"

ZOLVA_IMPLEMENT_CLASS(ZolvaAnalyticsManager, 303, kClassNoFlags)
