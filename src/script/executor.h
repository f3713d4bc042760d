#pragma once
// Pieces of statement execution that are shared with tests and later command families.
#include <cstdint>

namespace mirt {

struct ScriptFrame;
class ParameterArea;

// The repeat rule of the text-output statements (StrOut, StrOutNW, StrOutNWC): true when
// one of the statement's texts still has bytes beyond its progress word, so the statement
// runs again. With one argument the text is parameter 1; with more, the texts are
// parameters 2, 4, 6, ... (at most 16, one per progress word). A null text is finished.
// When nothing is left, every progress word is set back to 0.
bool TextOutputNeedsRepeat(ScriptFrame& frame, int32_t argc, const ParameterArea& params);

// True for the table index of StrOut, StrOutNW or StrOutNWC.
constexpr bool IsTextOutputCommand(uint32_t table_index) { return table_index <= 2; }

}  // namespace mirt
