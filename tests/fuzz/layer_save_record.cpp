// Feeds arbitrary bytes to the layer save record reader: a record at offset 0 of the bytes,
// checked against them; one that is accepted is restored into a layer. Nothing may read
// outside the bytes or crash.
#include <cstddef>
#include <cstdint>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/layer_save_record.h"
#include "ignore_prompts.h"
#include "platform/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* prompts = new mirt::fuzz::IgnorePrompts();
    mirt::platform::SetPrompts(prompts);
    const mirt::ByteBlock block{data, 0, size};
    mirt::LayerSaveImage image;
    if (!mirt::ParseLayerSaveRecord(block, 0, image)) return 0;
    mirt::GraphicLayerManager manager;
    mirt::GraphicLayer* layer = manager.CreateLayer(image.number);
    mirt::ApplyLayerSaveRecord(*layer, image, mirt::LayerRestoreContext{});
    return 0;
}
