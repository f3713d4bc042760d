/*
 * Creates the shared settings on the first call and keeps them allocated, so no destructor runs at
 * exit.
 */
#include "script/save/save_display.h"

namespace mirt {

SaveDataDisplay& SaveDisplay() {
    static SaveDataDisplay* const display = new SaveDataDisplay();
    return *display;
}

}  // namespace mirt
