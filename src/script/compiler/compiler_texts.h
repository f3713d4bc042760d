#pragma once
// The texts of the source checks and the compiler, as CP932 bytes.

namespace mirt::compiler_texts {

inline constexpr const char* kCaption = "Mirt Compiler Error";

// CheckQuotes
inline constexpr const char kQuoteBox[] = "Quotation Symmetry Error\x81i\x83N\x83H\x81[\x83" "e\x81[\x83V\x83\x87\x83\x93\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%s]";
// CheckParentheses
inline constexpr const char kParenthesisBox[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA()\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// CheckFlagBrackets: a [ not after a variable word
inline constexpr const char kFlagWordBox[] = "Flag Discrimination search Error\x81iFlag\x8E\xAF\x95\xCA\x8Eq\x83G\x83\x89\x81[ []\x82\xCC\x91O\x82\xC9\"Flag\"\"GlobalFlag\"\x93\x99\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// CheckFlagBrackets: unbalanced [ ]
inline constexpr const char kBracketBox[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA[]\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// CheckBraces
inline constexpr const char kBraceBox[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA{}\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// CheckOperators
inline constexpr const char kOperatorBox[] = "Calculation Method Error\x81i\x8Cv\x8EZ\x8BL\x8D\x86\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%c%c]";
// CheckFullWidthSpace
inline constexpr const char kFullWidthSpaceBox[] = "Double-byte Space Character Error\x81i\x91S\x8Ap\x83X\x83y\x81[\x83X\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%s]";
// an argument list without a command
inline constexpr const char kCommandNotFoundBox[] = "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nBeforeString:[%s]\nAfter String:[%128.128s]";
// a command without an argument list
inline constexpr const char kCommandParameterNotFoundBox[] = "Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[%s]";
// if without {, or a { without its }
inline constexpr const char kBraceMatchBox[] = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";
// a label defined twice
inline constexpr const char kLabelRepetitionBox[] = "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) \n\nString:[%s]";
// a label argument that is never defined
inline constexpr const char kLabelNotFoundBox[] = "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[%s]";
// the hero-name text variable
inline constexpr const char kHeroNameWord[] = "\x8E\xE5\x90l\x8C\xF6";
// the general text variable
inline constexpr const char kGeneralStringWord[] = "\x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94";
// the full-width space
inline constexpr const char kFullWidthSpace[] = "\x81@";

// A scratch limit of the compiler was passed; what lies beyond it is dropped.
inline constexpr const char kLimitBox[] = "Compile Area OverFlow (%s)\n\nString:[%.128s]";

}  // namespace mirt::compiler_texts
