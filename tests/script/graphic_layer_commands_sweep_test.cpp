// Every layer command with every parameter count up to nine and operands at the ends of
// their ranges: nothing crashes, the layer list stays consistent and no layer field becomes
// NaN (a script may pass any numbers).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <mutex>

#include "graphic_layer_commands_fixture.h"
#include "graphics/layers/frame_thread.h"
#include "script/command_table.h"
#include "script/commands/graphic_layer_commands.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

class LayerCommandSweep : public test::LayerScriptFixture {};

bool LayerIsFinite(const GraphicLayer& l) {
    for (double v : {l.x, l.y, l.scroll_speed_x, l.scroll_speed_y, l.transmittance, l.fade_rate, l.fade_target,
                     l.zoom_x, l.zoom_y, l.zoom_rate_x, l.zoom_rate_y, l.zoom_target_x, l.zoom_target_y,
                     l.angle, l.rotate_rate}) {
        if (std::isnan(v) || std::isinf(v)) return false;
    }
    return true;
}

TEST_F(LayerCommandSweep, ExtremeOperandsOfEveryCount) {
    // The waits must end at once here: a sweep may leave any animation running.
    config->quit_flag = 1;
    const int32_t values[] = {0, 1, -1, 3, INT32_MAX, INT32_MIN};
    int handlers = 0;
    for (const ScriptCommandEntry& entry : ScriptCommandTable()) {
        const std::string name = entry.name;
        if (entry.handler == nullptr) continue;
        const bool layer_command = name.rfind("Graphic", 0) == 0 || name == "WindowNameSet" ||
                                   name == "WindowIconChange";
        if (!layer_command || name == "GraphicFontSet" || name == "GraphicFont" ||
            name == "GraphicCreateSaveData")
            continue;
        ++handlers;
        SCOPED_TRACE(name);
        for (int count = 0; count <= 9; ++count) {
            for (int32_t value : values) {
                NewManager();
                for (int32_t n : {0, 1, 3}) {
                    GraphicLayer* layer = manager().CreateLayer(n);
                    layer->surface.Create(4, 4, 32);
                    layer->visible = true;
                }
                test::Operands ops;
                ops.N(3);  // an existing layer first
                for (int i = 1; i < count; ++i) {
                    if (i == 1 && value == 1) ops.T("c.bmp");  // a text where a number may be expected
                    else if (i == 2 && value == 3) ops.T("");
                    else ops.N(i % 2 == 0 ? value : static_cast<int32_t>(0u - static_cast<uint32_t>(value)));
                }
                // A number where a file name is expected names no file: its box is ignored.
                prompts.Clear();
                for (int i = 0; i < 8; ++i) prompts.QueueAnswer(platform::kAnswerIgnore);
                test::Operands none;
                if (count == 0) entry.handler(*engine, 0, none.area());
                else entry.handler(*engine, ops.count(), ops.area());
                std::lock_guard<DrawLock> guard(TheDrawLock());
                for (uint32_t ms : {0u, 16u, 100000u}) manager().Tick(ms);
                Numbers();
                for (const GraphicLayer* l = manager().first(); l != nullptr; l = l->next) {
                    EXPECT_TRUE(LayerIsFinite(*l)) << "count " << count << " value " << value;
                }
            }
        }
    }
    EXPECT_EQ(handlers, 32);
}

}  // namespace
}  // namespace mirt
