#pragma once
// The two process-wide font images: the graphic font (characters drawn from an image)
// and the original font (character shapes drawn in a sprite's colour).
#include <string>

namespace mirt {

class Surface;

// The images live for the whole process and are never destroyed, so a thread still
// drawing at exit never sees them torn down.
Surface& GraphicFontSetImage();
Surface& OriginalFontSetImage();

// Surface::LoadFile of `name` into the graphic / original font image.
void LoadGraphicFontImage(const std::string& name);
void LoadOriginalFontImage(const std::string& name);

}  // namespace mirt
