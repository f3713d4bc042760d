#include "script/script_frame.h"

#include <cstring>

#include "script/executor_plan.h"
#include "script/script_loader.h"

namespace mirt {

bool ScriptFrame::Load(const char* name_cp932, ScriptPreConvertHook* pre_convert,
                       FileSearch* file_search) {
    const char* safe_name = name_cp932 ? name_cp932 : "";
    CompiledScript loaded;
    const bool ok = LoadScript(safe_name, loaded, pre_convert, file_search);
    // A frame whose script failed is left without code and without a name, so it never
    // reaches the read-marks store.
    script = ok ? std::move(loaded) : CompiledScript{};
    locals.assign(script.locals_count, ScriptValue{});
    if (!ok) return false;
    script.PrepareTextLengths();
    script.plan = MakeExecutionPlan(script);
    name = safe_name;
    read_marks = nullptr;
    // The engine state asks the read-marks store for the marks of (name, code count).
    return true;
}

void ScriptFrame::Release() {
    position = 0;
    next_position = 0;
    std::string().swap(name);
    script = CompiledScript{};
    std::vector<ScriptValue>().swap(locals);
    text_progress.fill(0);
    select_id = 0;
    select_id_set = 0;
}

int32_t ScriptFrame::FindTokenByName(const char* wanted) const {
    if (!wanted) return -1;
    for (uint32_t i = 0; i < script.tokens.size(); ++i) {
        const char* token_name = script.TokenName(i);
        if (token_name && std::strcmp(token_name, wanted) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace mirt
