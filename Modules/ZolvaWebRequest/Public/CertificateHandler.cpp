/*
 * Frees the handler with ZOLVA_DELETE under kMemWebRequest when its last reference goes.
 */
#include "Modules/ZolvaWebRequest/Public/CertificateHandler.h"

void CertificateHandler::Release()
{
    if (m_RefCount.Release())
        ZOLVA_DELETE(this, kMemWebRequest);
}
