#include "Runtime/UI/CanvasBatchRendering.h"
