#include "Runtime/2D/Sprite.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialization/TransferUtility.h"

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(textureRect, "textureRect");
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_RD, "m_RD");
}

void Sprite::Initialize(Texture2D* texture)
{
    SettingsRect whole;
    whole.width = texture != nullptr ? (float)texture->GetDataWidth() : 0.0f;
    whole.height = texture != nullptr ? (float)texture->GetDataHeight() : 0.0f;
    Initialize(texture, whole);
}

void Sprite::Initialize(Texture2D* texture, const SettingsRect& rect)
{
    m_Rect = rect;
    m_RD.texture = texture;
    m_RD.textureRect = rect;
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite)
INSTANTIATE_TEMPLATE_TRANSFER(Sprite)
