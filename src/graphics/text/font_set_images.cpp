/*
 * Makes each font image on the first call of its accessor and loads files through that same
 * accessor, so readers and loaders share one Surface.
 */
#include "graphics/text/font_set_images.h"

#include "graphics/images/surface.h"

namespace mirt {

Surface& GraphicFontSetImage() {
    static Surface* const image = new Surface();
    return *image;
}

Surface& OriginalFontSetImage() {
    static Surface* const image = new Surface();
    return *image;
}

void LoadGraphicFontImage(const std::string& name) { GraphicFontSetImage().LoadFile(name); }
void LoadOriginalFontImage(const std::string& name) { OriginalFontSetImage().LoadFile(name); }

}  // namespace mirt
