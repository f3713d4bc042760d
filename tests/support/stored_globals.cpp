/*
 * Applies the bytes of a System.dat to a SystemConfig the object owns, then answers from it; the
 * font table and prompts live only during construction.
 */
#include "support/stored_globals.h"

#include "platform/ui.h"
#include "shell/stored_font.h"
#include "shell/system_config.h"
#include "shell/system_data.h"

namespace mirt::test {

StoredGlobals::StoredGlobals(const std::vector<uint8_t>& system_dat) : config_(std::make_unique<SystemConfig>()) {
    StoredFontTable fonts;
    platform::ScriptedPrompts prompts;
    SystemData(*config_, fonts, prompts).Apply(system_dat);
}

// Defined here because unique_ptr can delete SystemConfig only where its type is complete.
StoredGlobals::~StoredGlobals() = default;

int32_t StoredGlobals::Flag(int n) const { return config_->global_flag[static_cast<size_t>(n)]; }

std::string StoredGlobals::String(int n) const {
    return config_->global_string[static_cast<size_t>(n)].value_or("unset");
}

}  // namespace mirt::test
