#pragma once

// Copies between textures on the device, and between their readable CPU copies when both have
// one: a whole texture, one element (array layer or cube face) with its mips, one mip of one
// element, or a rectangle of one mip. Each check that fails logs one error (with the source's
// instance id unless it concerns the destination) and copies nothing.

class GfxDevice;
class Material;
class Texture;

namespace Graphics
{
    bool CheckCopyTextures(Texture* source, Texture* destination);
    bool CheckCopyTextureElements(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip);
    bool CopyTexture(Texture* source, Texture* destination);
    bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement);
    bool CopyTextureMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip);
    bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int x, int y, int width, int height, Texture* destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY);
    // Copies one element into a texture of another format by drawing it into a temporary render
    // texture of the destination's format and copying that.
    bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);
    // Draws source over the whole active target with a pass of material (the copy material when
    // null); scale and offset pick the rectangle of the source shown.
    void BlitToActiveTarget(GfxDevice& device, Texture* source, Material* material = nullptr, int pass = 0, float scaleX = 1.0f,
                            float scaleY = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);
}
