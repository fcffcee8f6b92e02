/*
 * Builds the process's single shared pasteboard on the first call.
 */
#include "Platform/UIKit/Pasteboard.h"

namespace uikit
{
    UIPasteboard& UIPasteboard::generalPasteboard()
    {
        static UIPasteboard pasteboard;
        return pasteboard;
    }
}
