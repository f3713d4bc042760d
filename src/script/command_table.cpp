// The command table. Handlers of families that are not built yet are null: such a statement
// does nothing, like a name that is not in the table.
#include "script/command_table.h"

#include <cstring>

#include "script/commands/flow_commands.h"
#include "script/commands/font_commands.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/commands/key_wait_commands.h"
#include "script/commands/media_commands.h"
#include "script/commands/save_commands.h"
#include "script/commands/selection_commands.h"
#include "script/commands/settings_commands.h"
#include "script/commands/skip_mode_commands.h"
#include "script/commands/sound_commands.h"
#include "script/commands/sprite_screen_commands.h"
#include "script/commands/text_commands.h"
#include "script/commands/timer_commands.h"
#include "script/commands/value_commands.h"

namespace mirt {
namespace {

// The number behind each entry is its index plus one, which is also the value a token caches: "If"
// has index 4 and is cached as 5. Inserting, removing or moving an entry therefore changes what a
// cached number means. The array has one place more than the count for the terminator. When a
// command is added, the count has to grow with it: too many entries do not compile, while too few
// would leave places at the end with a null name, which the searches below would then compare.
// Several names may share one handler, as "Case" and "Case2" do.
constexpr ScriptCommandEntry kTable[kScriptCommandCount + 1] = {
    {"StrOut", CommandStrOut, 0},  // 1
    {"StrOutNW", CommandStrOutNW, 0},  // 2
    {"StrOutNWC", CommandStrOutNWC, 0},  // 3
    {"=", CommandAssign, 1},  // 4
    {"If", CommandIf, 1},  // 5
    {"if", CommandIf, 1},  // 6
    {"Random", CommandRandom, 1},  // 7
    {"LF", CommandLF, 0},  // 8
    {"PF", nullptr, 0},  // 9
    {"KeyWaitTTELoop", CommandKeyWaitTTELoop, 0},  // 10
    {"KeyWaitTTE", CommandKeyWaitTTE, 0},  // 11
    {"KeyWait", CommandKeyWait, 0},  // 12
    {"KeyWaitNA", CommandKeyWaitNA, 0},  // 13
    {"RubyFontSet", CommandRubyFontSet, 1},  // 14
    {"GraphicScroll", CommandGraphicScroll, 1},  // 15
    {"GraphicScrollLoop", CommandGraphicScrollLoop, 1},  // 16
    {"GraphicScrollWait", CommandGraphicScrollWait, 0},  // 17
    {"GraphicCopy", CommandGraphicCopy, 1},  // 18
    {"GraphicCopy2", CommandGraphicCopy2, 1},  // 19
    {"GraphicLoadHide", CommandGraphicLoadHide, 1},  // 20
    {"GraphicLoadHideADD", CommandGraphicLoadHideADD, 1},  // 21
    {"GraphicLoadHideSUB", CommandGraphicLoadHideSUB, 1},  // 22
    {"GraphicLoad", CommandGraphicLoad, 1},  // 23
    {"GraphicLoadADD", CommandGraphicLoadADD, 1},  // 24
    {"GraphicLoadSUB", CommandGraphicLoadSUB, 1},  // 25
    {"GraphicMove", CommandGraphicMove, 1},  // 26
    {"GraphicFilter", CommandGraphicFilter, 1},  // 27
    {"GraphicTransmittance", CommandGraphicTransmittance, 1},  // 28
    {"GraphicTransmittanceScroll", CommandGraphicTransmittanceScroll, 1},  // 29
    {"GraphicTransmittanceScrollWait", CommandGraphicTransmittanceScrollWait, 0},  // 30
    {"GraphicDelete", CommandGraphicDelete, 1},  // 31
    {"GraphicShow", CommandGraphicShow, 1},  // 32
    {"GraphicHide", CommandGraphicHide, 1},  // 33
    {"GraphicSwap", CommandGraphicSwap, 1},  // 34
    {"GraphicCache", CommandGraphicCache, 0},  // 35
    {"GraphicCacheDelete", CommandGraphicCacheDelete, 0},  // 36
    {"GraphicTextRect", CommandGraphicTextRect, 1},  // 37
    {"KeyWaitGraphicShow", CommandKeyWaitGraphicShow, 0},  // 38
    {"KeyWaitGraphicHide", CommandKeyWaitGraphicHide, 0},  // 39
    {"GraphicScale", CommandGraphicScale, 1},  // 40
    {"GraphicScaleCenter", CommandGraphicScaleCenter, 1},  // 41
    {"GraphicScaleScroll", CommandGraphicScaleScroll, 1},  // 42
    {"GraphicRotate", CommandGraphicRotate, 1},  // 43
    {"GraphicRotateCenter", CommandGraphicRotateCenter, 1},  // 44
    {"GraphicRotateScroll", CommandGraphicRotateScroll, 1},  // 45
    {"GraphicRotateScrollLoop", CommandGraphicRotateScrollLoop, 1},  // 46
    {"FontSet", CommandFontSet, 1},  // 47
    {"TextWindowSet", CommandTextWindowSet, 0},  // 48
    {"WindowNameSet", CommandWindowNameSet, 1},  // 49
    {"ScriptCall", CommandScriptCall, 1},  // 50
    {"ScriptJump", CommandScriptJump, 0},  // 51
    {"DrawStop", CommandDrawStop, 1},  // 52
    {"DrawStart", CommandDrawStart, 1},  // 53
    {"Transition", CommandTransition, 0},  // 54
    {"UserTransition", CommandUserTransition, 0},  // 55
    {"SoundLoad", CommandSoundLoad, 1},  // 56
    {"SoundLoadStream", CommandSoundLoadStream, 1},  // 57
    {"SoundDelete", CommandSoundDelete, 1},  // 58
    {"SoundDeleteToFade", CommandSoundDeleteToFade, 1},  // 59
    {"SoundPlayLoop", CommandSoundPlayLoop, 1},  // 60
    {"SoundPlay", CommandSoundPlay, 1},  // 61
    {"SoundPlayOneOnly", CommandSoundPlayOneOnly, 1},  // 62
    {"SoundStop", CommandSoundStop, 1},  // 63
    {"SoundStopToFade", CommandSoundStopToFade, 1},  // 64
    {"SoundLoopSet", CommandSoundLoopSet, 1},  // 65
    {"SoundLoopGet", CommandSoundLoopGet, 1},  // 66
    {"SoundVolume", CommandSoundVolume, 1},  // 67
    {"SoundVolumeToFade", CommandSoundVolumeToFade, 1},  // 68
    {"SoundStopALL", CommandSoundStopALL, 1},  // 69
    {"SoundPlayWait", CommandSoundPlayWait, 0},  // 70
    {"SoundPlayCheck", CommandSoundPlayCheck, 1},  // 71
    {"SoundSilentSet", CommandSoundSilentSet, 1},  // 72
    {"SoundSilentGet", CommandSoundSilentGet, 1},  // 73
    {"TextBoxSet", nullptr, 0},  // 74
    {"TextBoxDelete", nullptr, 0},  // 75
    {"TextBoxStringGet", nullptr, 0},  // 76
    {"TextBoxStringSet", nullptr, 0},  // 77
    {"TextWindowInvisible", CommandTextWindowInvisible, 0},  // 78
    {"HistoryMode", nullptr, 0},  // 79
    {"TextColor", CommandTextColor, 0},  // 80
    {"TextShadowColor", CommandTextShadowColor, 0},  // 81
    {"TextBorderColor", CommandTextBorderColor, 0},  // 82
    {"TextAlreadyColor", CommandTextAlreadyColor, 0},  // 83
    {"TimerStart", CommandTimerStart, 1},  // 84
    {"TimerWait", CommandTimerWait, 0},  // 85
    {"TimerGet", CommandTimerGet, 1},  // 86
    {"sin", CommandSin, 1},  // 87
    {"cos", CommandCos, 1},  // 88
    {"tan", CommandTan, 1},  // 89
    {"Return", CommandReturn, 0},  // 90
    {"Restart", CommandRestart, 0},  // 91
    {"SelectMode", CommandSelectMode, 0},  // 92
    {"SelectPosition", CommandSelectPosition, 0},  // 93
    {"SelectTransitionSet", CommandSelectTransitionSet, 1},  // 94
    {"SelectTTELoop", CommandSelectTTELoop, 0},  // 95
    {"SelectTTE", CommandSelectTTE, 0},  // 96
    {"SelectFunctionSet", CommandSelectFunctionSet, 0},  // 97
    {"SelectFunctionGet", CommandSelectFunctionGet, 0},  // 98
    {"SelectID", CommandSelectID, 0},  // 99
    {"Select", CommandSelect, 0},  // 100
    {"Case", CommandCaseBlock, 0},  // 101
    {"Case2", CommandCaseBlock, 0},  // 102
    {"TTE", CommandTte, 0},  // 103
    {"MouseSelectTTELoop", CommandMouseSelectTTELoop, 0},  // 104
    {"MouseSelectTTE", CommandMouseSelectTTE, 0},  // 105
    {"MouseSelectFunctionSet", CommandMouseSelectFunctionSet, 0},  // 106
    {"MouseSelectFunctionGet", CommandMouseSelectFunctionGet, 0},  // 107
    {"MouseSelect", CommandMouseSelect, 0},  // 108
    {"MouseCase", CommandCaseBlock, 0},  // 109
    {"MouseCase2", CommandCaseBlock, 0},  // 110
    {"MouseKeyCase", CommandCaseBlock, 0},  // 111
    {"KeyCase", CommandCaseBlock, 0},  // 112
    {"KeyTableCase", CommandCaseBlock, 0},  // 113
    {"IndicateUsualCase", CommandCaseBlock, 0},  // 114
    {"IndicateCase", CommandCaseBlock, 0},  // 115
    {"IndicateUsualTimeCase", CommandCaseBlock, 0},  // 116
    {"TimeInterrupt", CommandCaseBlock, 0},  // 117
    {"AlreadyIndicatePreceding", CommandCaseBlock, 0},  // 118
    {"GraphicFontSet", CommandGraphicFontSet, 0},  // 119
    {"GraphicFont", CommandGraphicFont, 0},  // 120
    {"OriginalFontSet", CommandOriginalFontSet, 0},  // 121
    {"OriginalFont", CommandOriginalFont, 0},  // 122
    {"Wait", CommandWait, 0},  // 123
    {"Effect", CommandEffect, 0},  // 124
    {"SnowEffect", CommandSnowEffect, 1},  // 125
    {"SakuraEffect", CommandSakuraEffect, 1},  // 126
    {"Snow", CommandSnowEffect, 1},  // 127
    {"StringLength", CommandStringLength, 1},  // 128
    {"FlagReset", CommandFlagReset, 1},  // 129
    {"ScriptSkipMode", CommandScriptSkipMode, 0},  // 130
    {"ScriptSkipReset", CommandScriptSkipReset, 0},  // 131
    {"AllSkipModeReset", CommandAllSkipModeReset, 0},  // 132
    {"SkipModeReset", CommandSkipModeReset, 0},  // 133
    {"AutoModeReset", CommandAutoModeReset, 0},  // 134
    {"AlreadySkipModeReset", CommandAlreadySkipModeReset, 0},  // 135
    {"SkipModeSet", CommandSkipModeSet, 0},  // 136
    {"AutoModeSet", CommandAutoModeSet, 0},  // 137
    {"AlreadySkipModeSet", CommandAlreadySkipModeSet, 0},  // 138
    {"SkipModeCheck", CommandSkipModeCheck, 0},  // 139
    {"AutoModeCheck", CommandAutoModeCheck, 0},  // 140
    {"AlreadySkipModeCheck", CommandAlreadySkipModeCheck, 0},  // 141
    {"SkipModeCancelLKey", CommandSkipModeCancelLKey, 0},  // 142
    {"AutoModeCancelLKey", CommandAutoModeCancelLKey, 0},  // 143
    {"AlreadySkipModeCancelLKey", CommandAlreadySkipModeCancelLKey, 0},  // 144
    {"StrIn", CommandStrIn, 0},  // 145
    {"MouseXPointGet", CommandMouseXPointGet, 1},  // 146
    {"MouseYPointGet", CommandMouseYPointGet, 1},  // 147
    {"MousePointSet", CommandMousePointSet, 1},  // 148
    {"CDPlayMode", CommandCDPlayMode, 1},  // 149
    {"CD", CommandCD, 1},  // 150
    {"CDNameSet", CommandCDNameSet, 0},  // 151
    {"Year", CommandYear, 1},  // 152
    {"Month", CommandMonth, 1},  // 153
    {"Day", CommandDay, 1},  // 154
    {"Hour", CommandHour, 1},  // 155
    {"Minute", CommandMinute, 1},  // 156
    {"Second", CommandSecond, 1},  // 157
    {"Millisecond", CommandMillisecond, 1},  // 158
    {"Week", CommandWeek, 1},  // 159
    {"PlayTime", CommandPlayTime, 1},  // 160
    {"PlayTimeReset", CommandPlayTimeReset, 1},  // 161
    {"NumberToString", CommandNumberToString, 1},  // 162
    {"SaveEnableMode", CommandSaveEnableMode, 0},  // 163
    {"LoadEnableMode", CommandLoadEnableMode, 0},  // 164
    {"CDWait", CommandCDWait, 0},  // 165
    {"SavePopMenu", CommandSavePopMenu, 0},  // 166
    {"LoadPopMenu", CommandLoadPopMenu, 0},  // 167
    {"SaveDataCheck", CommandSaveDataCheck, 1},  // 168
    {"SaveDataDelete", CommandSaveDataDelete, 1},  // 169
    {"GraphicCreateSaveData", CommandGraphicCreateSaveData, 1},  // 170
    {"SaveDataSave", CommandSaveDataSave, 0},  // 171
    {"SaveDataLoad", CommandSaveDataLoad, 0},  // 172
    {"SaveDataCopy", CommandSaveDataCopy, 1},  // 173
    {"SaveDataThumbnailChange", CommandSaveDataThumbnailChange, 1},  // 174
    {"SaveDataCommentChange", CommandSaveDataCommentChange, 1},  // 175
    {"ScriptExit", CommandScriptExit, 0},  // 176
    {"CDPlayTime", CommandCDPlayTime, 1},  // 177
    {"CDSilentSet", CommandCDSilentSet, 1},  // 178
    {"CDSilentGet", CommandCDSilentGet, 1},  // 179
    {"SoundGroupSet", CommandSoundGroupSet, 1},  // 180
    {"SoundGroupVolumeSet", CommandSoundGroupVolumeSet, 1},  // 181
    {"SoundGroupVolumeSetToFade", CommandSoundGroupVolumeSetToFade, 0},  // 182
    {"SoundGroupVolumeGet", CommandSoundGroupVolumeGet, 1},  // 183
    {"SoundGroupSilentSet", CommandSoundGroupSilentSet, 1},  // 184
    {"SoundGroupSilentSetToFade", CommandSoundGroupSilentSetToFade, 0},  // 185
    {"SoundGroupSilentGet", CommandSoundGroupSilentGet, 1},  // 186
    {"SoundGroupAutomodeSkipSet", CommandSoundGroupAutomodeSkipSet, 1},  // 187
    {"SoundGroupAutomodeSkipGet", CommandSoundGroupAutomodeSkipGet, 1},  // 188
    {"SoundGroupRestrainTarget", CommandSoundGroupRestrainTarget, 1},  // 189
    {"FontPopMenu", CommandFontPopMenu, 0},  // 190
    {"TextSpeedSet", CommandTextSpeedSet, 1},  // 191
    {"TextSpeedGet", CommandTextSpeedGet, 1},  // 192
    {"AutoSpeedSet", CommandAutoSpeedSet, 1},  // 193
    {"AutoSpeedGet", CommandAutoSpeedGet, 1},  // 194
    {"TransitionMode", CommandTransitionModeSet, 1},  // 195
    {"TransitionModeSet", CommandTransitionModeSet, 1},  // 196
    {"TransitionModeGet", CommandTransitionModeGet, 1},  // 197
    {"TransitionSkip", CommandTransitionSkipSet, 1},  // 198
    {"TransitionSkipSet", CommandTransitionSkipSet, 1},  // 199
    {"TransitionSkipGet", CommandTransitionSkipGet, 1},  // 200
    {"FullScreenMode", CommandFullScreenModeSet, 1},  // 201
    {"FullScreenModeSet", CommandFullScreenModeSet, 1},  // 202
    {"FullScreenModeGet", CommandFullScreenModeGet, 1},  // 203
    {"KeyWaitIcon", CommandKeyWaitIcon, 1},  // 204
    {"KeyWaitIconPositionSet", CommandKeyWaitIconPositionSet, 1},  // 205
    {"KeyWaitIconNumber", CommandKeyWaitIconNumber, 1},  // 206
    {"HistoryTextColor", nullptr, 0},  // 207
    {"HistoryReset", nullptr, 0},  // 208
    {"HistoryRecord", nullptr, 0},  // 209
    {"HistoryWindowSet", nullptr, 0},  // 210
    {"HistorySoundGroupSet", CommandHistorySoundGroupSet, 0},  // 211
    {"HistorySoundIconSet", nullptr, 0},  // 212
    {"HistorySoundNumberSet", nullptr, 0},  // 213
    {"HistoryExitToNext", nullptr, 0},  // 214
    {"MIDIPlay", CommandMIDIPlay, 1},  // 215
    {"MIDIStop", CommandMIDIStop, 1},  // 216
    {"SpriteCreate", CommandSpriteCreate, 1},  // 217
    {"SpriteCreateHide", CommandSpriteCreateHide, 1},  // 218
    {"SpriteShow", CommandSpriteShow, 1},  // 219
    {"SpriteHide", CommandSpriteHide, 1},  // 220
    {"SpriteMove", CommandSpriteMove, 1},  // 221
    {"SpriteDelete", CommandSpriteDelete, 1},  // 222
    {"SpriteMotionWait", CommandSpriteMotionWait, 0},  // 223
    {"MoviePlay", CommandMoviePlay, 0},  // 224
    {"MovieVolumeSet", CommandMovieVolumeSet, 1},  // 225
    {"MovieVolumeGet", CommandMovieVolumeSet, 1},  // 226
    {"AreaSetHistoryMode", CommandAreaSetHistoryMode, 0},  // 227
    {"AreaSetSkip", CommandAreaSetSkip, 0},  // 228
    {"AreaSetAlreadySkip", CommandAreaSetAlreadySkip, 0},  // 229
    {"AreaSetAutoMode", CommandAreaSetAutoMode, 0},  // 230
    {"AreaSetWindowErase", CommandAreaSetWindowErase, 0},  // 231
    {"AreaSetHistoryNext", CommandAreaSetHistoryNext, 0},  // 232
    {"AreaSetHistoryPrev", CommandAreaSetHistoryPrev, 0},  // 233
    {"AreaSetHistoryPageNext", CommandAreaSetHistoryPageNext, 0},  // 234
    {"AreaSetHistoryPagePrev", CommandAreaSetHistoryPagePrev, 0},  // 235
    {"AreaSetHistoryPageSize", nullptr, 0},  // 236
    {"AreaSetHistoryLast", CommandAreaSetHistoryLast, 0},  // 237
    {"AreaSetHistoryHead", CommandAreaSetHistoryHead, 0},  // 238
    {"AreaSetHistoryExit", CommandAreaSetHistoryExit, 0},  // 239
    {"AreaSetHistoryMouseR", CommandAreaSetHistoryMouseR, 0},  // 240
    {"AreaSetHistoryIndicate", CommandAreaSetHistoryIndicate, 0},  // 241
    {"AreaSetSkipCheck", CommandAreaSetSkipCheck, 0},  // 242
    {"AreaSetAlreadySkipCheck", CommandAreaSetAlreadySkipCheck, 0},  // 243
    {"AreaSetMouseLeftScript", CommandAreaSetMouseLeftScript, 0},  // 244
    {"AreaSetIndicate", CommandAreaSetIndicate, 0},  // 245
    {"IconSetAutoMode", CommandIconSetAutoMode, 0},  // 246
    {"IconSetAlreadySkip", CommandIconSetAlreadySkip, 0},  // 247
    {"IconSetSkip", CommandIconSetSkip, 0},  // 248
    {"IconSetAlready", CommandIconSetAlready, 0},  // 249
    {"SubMenuScript", CommandSubMenuScript, 0},  // 250
    {"SubMenuEnableMode", CommandSubMenuEnableMode, 0},  // 251
    {"DefaultFontSet", CommandDefaultFontSet, 0},  // 252
    {"DefaultTextWindowGroup", CommandDefaultTextWindowGroup, 0},  // 253
    {"DefaultFontEffect", CommandDefaultFontEffect, 0},  // 254
    {"DefaultTextShadowColor", CommandDefaultTextShadowColor, 0},  // 255
    {"DefaultTextBorderColor", CommandDefaultTextBorderColor, 0},  // 256
    {"DefaultKeyinSoundStopSet", CommandDefaultKeyinSoundStopSet, 0},  // 257
    {"DefaultKeyinSoundStopGet", CommandDefaultKeyinSoundStopGet, 0},  // 258
    {"AlreadyNoWaitModeSet", CommandAlreadyNoWaitModeSet, 0},  // 259
    {"AlreadyNoWaitModeGet", CommandAlreadyNoWaitModeGet, 0},  // 260
    {"SaveDataDisplaySetToFont", CommandSaveDataDisplaySetToFont, 0},  // 261
    {"SaveDataDisplaySetToGraphic", CommandSaveDataDisplaySetToGraphic, 0},  // 262
    {"SaveDataDisplaySetToDate", CommandSaveDataDisplaySetToDate, 0},  // 263
    {"SaveDataDisplaySetToComment1", CommandSaveDataDisplaySetToComment1, 0},  // 264
    {"SaveDataDisplaySetToComment2", CommandSaveDataDisplaySetToComment2, 0},  // 265
    {"Confirmation", CommandConfirmation, 0},  // 266
    {"NowScriptStateGet", CommandNowScriptStateGet, 0},  // 267
    {"SystemDataWrite", CommandSystemDataWrite, 0},  // 268
    {"AlreadyDataWrite", CommandAlreadyDataWrite, 0},  // 269
    {"CursorShow", CommandCursorShow, 1},  // 270
    {"CursorHide", CommandCursorHide, 1},  // 271
    {"CursorLoad", CommandCursorLoad, 1},  // 272
    {"CursorAutoHide", CommandCursorAutoHide, 1},  // 273
    {"Index", CommandIndex, 1},  // 274
    {"FileExtract", CommandFileExtract, 0},  // 275
    {"FileExtractDialog", CommandFileExtractDialog, 0},  // 276
    {"FileExistCheck", CommandFileExistCheck, 0},  // 277
    {"WindowIconChange", CommandWindowIconChange, 1},  // 278
    {"DebugModeCheck", CommandDebugModeCheck, 1},  // 279
    {"", nullptr, 0},  // terminator
};

}  // namespace

// Gives a view of the static array, so it stays valid for the whole run and nothing is copied. The
// position of an entry in the view equals the index that FindScriptCommand returns, and is one
// less than the number LookUpScriptCommand caches.
std::span<const ScriptCommandEntry> ScriptCommandTable() {
    // The length is the command count and not the array size, so a loop over the view sees indexes
    // 0 to 278 and does not meet the terminator at 279.
    return {kTable, static_cast<size_t>(kScriptCommandCount)};
}

// Returns the same object on each call, so a caller can tell a failed lookup by comparing
// addresses. Its handler is null and its look-ahead flag is 0. The null handler alone does not
// identify it, because real entries such as "PF" have one too.
const ScriptCommandEntry& ScriptCommandTerminator() { return kTable[kScriptCommandCount]; }

// Searches by name without touching a token's cache, for callers that only have text. The view
// need not end in a zero byte. An entry with a null handler is found like the others, so "PF"
// gives 8 and counts as a command name even though its statement does nothing.
int FindScriptCommand(std::string_view name) {
    // Stops before the terminator, whose name is "". An empty name thus runs through all the
    // entries without a match and is reported as unknown, where including the last place would
    // have made it a command with index 279.
    for (int i = 0; i < kScriptCommandCount; ++i) {
        // Length and letters must both agree, so "Graphic" does not match "GraphicLoad". Case
        // counts as well: "If" and "if" are two entries with indexes 4 and 5, and "IF" matches
        // neither. The first match wins, so a second entry of the same name could not be reached
        // by name.
        if (name == kTable[i].name) return i;
    }
    // Index 0 is a real command, "StrOut", so not found needs a negative value. Callers have to
    // test for 0 or more, as IsScriptCommandName does, and not for a non-zero result.
    return -1;
}

// Resolves a token in two stages: first find the entry, by cached number or by name, then decide
// whether it may run in the present mode. Keeping these apart lets one token serve both modes. The
// result refers to static storage and there is always an entry to return, so the caller has no
// null pointer to test, only the handler inside the entry.
const ScriptCommandEntry& LookUpScriptCommand(uint32_t& cache, const char* name, bool look_ahead) {
    // The starting value is also the answer when nothing is found: a null name, an empty name or
    // an unknown name leaves it as it is. The cache is not changed in those cases, so an unknown
    // name is searched for again on each lookup.
    const ScriptCommandEntry* entry = &ScriptCommandTerminator();
    // Valid cached numbers are 1 to 279. 0 means not looked up yet, and 280 would reach the
    // terminator, so both go to the name search. The comparison is unsigned, so a huge value such
    // as 0xFFFFFFFF also fails the upper bound and cannot index outside the array. If the name is
    // then found, the number out of range is replaced.
    if (cache > 0 && cache <= static_cast<uint32_t>(kScriptCommandCount)) {
        // Takes off the one that was added when the number was stored: 5 leads to index 4, "If".
        // The name is not read on this path, so a cached number wins even when the name is null or
        // different. Code that gives a token another name must set its cache back to 0.
        entry = &kTable[cache - 1];
    } else if (name) {
        // The linear search is paid once per token for a known name, since the number stored below
        // answers the later lookups. It covers the same range as FindScriptCommand and leaves the
        // terminator out for the same reason.
        for (int i = 0; i < kScriptCommandCount; ++i) {
            // Compares up to the zero byte, so `name` has to be a terminated string here, unlike
            // the view taken by FindScriptCommand. For such strings both functions choose the same
            // entry.
            if (std::strcmp(name, kTable[i].name) == 0) {
                // Stored as index plus one so that 0 stays free to mean not looked up. For
                // "StrOut" the index is 0 and the cache becomes 1. The write comes before the
                // look-ahead test, so the number records which command the token names and not
                // whether it was allowed to run this time.
                cache = static_cast<uint32_t>(i + 1);
                entry = &kTable[i];
                break;
            }
        }
    }
    // Applied to cached and freshly found entries alike. Suppose "StrOut" is first met in
    // look-ahead mode: its cache becomes 1, but its flag is 0, so the terminator is returned and
    // the statement does nothing. The same token in normal mode then finds 1 in its cache and gets
    // the real entry. "GraphicScroll" has flag 1 and passes in both modes, while
    // "GraphicScrollWait" passes only in normal mode. A flag value other than 1 counts as not
    // runnable.
    if (look_ahead && entry->look_ahead_runnable != 1) return ScriptCommandTerminator();
    // Outside look-ahead mode the flag is ignored, so this may be an entry with a null handler,
    // either the terminator or a listed command without one. The caller checks the handler before
    // calling it.
    return *entry;
}

}  // namespace mirt
