// The command table's names, order and look-ahead flags are part of the compiled format
// (a Command token caches an entry's index), so the whole table is pinned here.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "script/command_table.h"

namespace mirt {
namespace {

struct ExpectedEntry {
    const char* name;
    bool look_ahead;
};

constexpr ExpectedEntry kExpected[] = {
    {"StrOut", false},
    {"StrOutNW", false},
    {"StrOutNWC", false},
    {"=", true},
    {"If", true},
    {"if", true},
    {"Random", true},
    {"LF", false},
    {"PF", false},
    {"KeyWaitTTELoop", false},
    {"KeyWaitTTE", false},
    {"KeyWait", false},
    {"KeyWaitNA", false},
    {"RubyFontSet", true},
    {"GraphicScroll", true},
    {"GraphicScrollLoop", true},
    {"GraphicScrollWait", false},
    {"GraphicCopy", true},
    {"GraphicCopy2", true},
    {"GraphicLoadHide", true},
    {"GraphicLoadHideADD", true},
    {"GraphicLoadHideSUB", true},
    {"GraphicLoad", true},
    {"GraphicLoadADD", true},
    {"GraphicLoadSUB", true},
    {"GraphicMove", true},
    {"GraphicFilter", true},
    {"GraphicTransmittance", true},
    {"GraphicTransmittanceScroll", true},
    {"GraphicTransmittanceScrollWait", false},
    {"GraphicDelete", true},
    {"GraphicShow", true},
    {"GraphicHide", true},
    {"GraphicSwap", true},
    {"GraphicCache", false},
    {"GraphicCacheDelete", false},
    {"GraphicTextRect", true},
    {"KeyWaitGraphicShow", false},
    {"KeyWaitGraphicHide", false},
    {"GraphicScale", true},
    {"GraphicScaleCenter", true},
    {"GraphicScaleScroll", true},
    {"GraphicRotate", true},
    {"GraphicRotateCenter", true},
    {"GraphicRotateScroll", true},
    {"GraphicRotateScrollLoop", true},
    {"FontSet", true},
    {"TextWindowSet", false},
    {"WindowNameSet", true},
    {"ScriptCall", true},
    {"ScriptJump", false},
    {"DrawStop", true},
    {"DrawStart", true},
    {"Transition", false},
    {"UserTransition", false},
    {"SoundLoad", true},
    {"SoundLoadStream", true},
    {"SoundDelete", true},
    {"SoundDeleteToFade", true},
    {"SoundPlayLoop", true},
    {"SoundPlay", true},
    {"SoundPlayOneOnly", true},
    {"SoundStop", true},
    {"SoundStopToFade", true},
    {"SoundLoopSet", true},
    {"SoundLoopGet", true},
    {"SoundVolume", true},
    {"SoundVolumeToFade", true},
    {"SoundStopALL", true},
    {"SoundPlayWait", false},
    {"SoundPlayCheck", true},
    {"SoundSilentSet", true},
    {"SoundSilentGet", true},
    {"TextBoxSet", false},
    {"TextBoxDelete", false},
    {"TextBoxStringGet", false},
    {"TextBoxStringSet", false},
    {"TextWindowInvisible", false},
    {"HistoryMode", false},
    {"TextColor", false},
    {"TextShadowColor", false},
    {"TextBorderColor", false},
    {"TextAlreadyColor", false},
    {"TimerStart", true},
    {"TimerWait", false},
    {"TimerGet", true},
    {"sin", true},
    {"cos", true},
    {"tan", true},
    {"Return", false},
    {"Restart", false},
    {"SelectMode", false},
    {"SelectPosition", false},
    {"SelectTransitionSet", true},
    {"SelectTTELoop", false},
    {"SelectTTE", false},
    {"SelectFunctionSet", false},
    {"SelectFunctionGet", false},
    {"SelectID", false},
    {"Select", false},
    {"Case", false},
    {"Case2", false},
    {"TTE", false},
    {"MouseSelectTTELoop", false},
    {"MouseSelectTTE", false},
    {"MouseSelectFunctionSet", false},
    {"MouseSelectFunctionGet", false},
    {"MouseSelect", false},
    {"MouseCase", false},
    {"MouseCase2", false},
    {"MouseKeyCase", false},
    {"KeyCase", false},
    {"KeyTableCase", false},
    {"IndicateUsualCase", false},
    {"IndicateCase", false},
    {"IndicateUsualTimeCase", false},
    {"TimeInterrupt", false},
    {"AlreadyIndicatePreceding", false},
    {"GraphicFontSet", false},
    {"GraphicFont", false},
    {"OriginalFontSet", false},
    {"OriginalFont", false},
    {"Wait", false},
    {"Effect", false},
    {"SnowEffect", true},
    {"SakuraEffect", true},
    {"Snow", true},
    {"StringLength", true},
    {"FlagReset", true},
    {"ScriptSkipMode", false},
    {"ScriptSkipReset", false},
    {"AllSkipModeReset", false},
    {"SkipModeReset", false},
    {"AutoModeReset", false},
    {"AlreadySkipModeReset", false},
    {"SkipModeSet", false},
    {"AutoModeSet", false},
    {"AlreadySkipModeSet", false},
    {"SkipModeCheck", false},
    {"AutoModeCheck", false},
    {"AlreadySkipModeCheck", false},
    {"SkipModeCancelLKey", false},
    {"AutoModeCancelLKey", false},
    {"AlreadySkipModeCancelLKey", false},
    {"StrIn", false},
    {"MouseXPointGet", true},
    {"MouseYPointGet", true},
    {"MousePointSet", true},
    {"CDPlayMode", true},
    {"CD", true},
    {"CDNameSet", false},
    {"Year", true},
    {"Month", true},
    {"Day", true},
    {"Hour", true},
    {"Minute", true},
    {"Second", true},
    {"Millisecond", true},
    {"Week", true},
    {"PlayTime", true},
    {"PlayTimeReset", true},
    {"NumberToString", true},
    {"SaveEnableMode", false},
    {"LoadEnableMode", false},
    {"CDWait", false},
    {"SavePopMenu", false},
    {"LoadPopMenu", false},
    {"SaveDataCheck", true},
    {"SaveDataDelete", true},
    {"GraphicCreateSaveData", true},
    {"SaveDataSave", false},
    {"SaveDataLoad", false},
    {"SaveDataCopy", true},
    {"SaveDataThumbnailChange", true},
    {"SaveDataCommentChange", true},
    {"ScriptExit", false},
    {"CDPlayTime", true},
    {"CDSilentSet", true},
    {"CDSilentGet", true},
    {"SoundGroupSet", true},
    {"SoundGroupVolumeSet", true},
    {"SoundGroupVolumeSetToFade", false},
    {"SoundGroupVolumeGet", true},
    {"SoundGroupSilentSet", true},
    {"SoundGroupSilentSetToFade", false},
    {"SoundGroupSilentGet", true},
    {"SoundGroupAutomodeSkipSet", true},
    {"SoundGroupAutomodeSkipGet", true},
    {"SoundGroupRestrainTarget", true},
    {"FontPopMenu", false},
    {"TextSpeedSet", true},
    {"TextSpeedGet", true},
    {"AutoSpeedSet", true},
    {"AutoSpeedGet", true},
    {"TransitionMode", true},
    {"TransitionModeSet", true},
    {"TransitionModeGet", true},
    {"TransitionSkip", true},
    {"TransitionSkipSet", true},
    {"TransitionSkipGet", true},
    {"FullScreenMode", true},
    {"FullScreenModeSet", true},
    {"FullScreenModeGet", true},
    {"KeyWaitIcon", true},
    {"KeyWaitIconPositionSet", true},
    {"KeyWaitIconNumber", true},
    {"HistoryTextColor", false},
    {"HistoryReset", false},
    {"HistoryRecord", false},
    {"HistoryWindowSet", false},
    {"HistorySoundGroupSet", false},
    {"HistorySoundIconSet", false},
    {"HistorySoundNumberSet", false},
    {"HistoryExitToNext", false},
    {"MIDIPlay", true},
    {"MIDIStop", true},
    {"SpriteCreate", true},
    {"SpriteCreateHide", true},
    {"SpriteShow", true},
    {"SpriteHide", true},
    {"SpriteMove", true},
    {"SpriteDelete", true},
    {"SpriteMotionWait", false},
    {"MoviePlay", false},
    {"MovieVolumeSet", true},
    {"MovieVolumeGet", true},
    {"AreaSetHistoryMode", false},
    {"AreaSetSkip", false},
    {"AreaSetAlreadySkip", false},
    {"AreaSetAutoMode", false},
    {"AreaSetWindowErase", false},
    {"AreaSetHistoryNext", false},
    {"AreaSetHistoryPrev", false},
    {"AreaSetHistoryPageNext", false},
    {"AreaSetHistoryPagePrev", false},
    {"AreaSetHistoryPageSize", false},
    {"AreaSetHistoryLast", false},
    {"AreaSetHistoryHead", false},
    {"AreaSetHistoryExit", false},
    {"AreaSetHistoryMouseR", false},
    {"AreaSetHistoryIndicate", false},
    {"AreaSetSkipCheck", false},
    {"AreaSetAlreadySkipCheck", false},
    {"AreaSetMouseLeftScript", false},
    {"AreaSetIndicate", false},
    {"IconSetAutoMode", false},
    {"IconSetAlreadySkip", false},
    {"IconSetSkip", false},
    {"IconSetAlready", false},
    {"SubMenuScript", false},
    {"SubMenuEnableMode", false},
    {"DefaultFontSet", false},
    {"DefaultTextWindowGroup", false},
    {"DefaultFontEffect", false},
    {"DefaultTextShadowColor", false},
    {"DefaultTextBorderColor", false},
    {"DefaultKeyinSoundStopSet", false},
    {"DefaultKeyinSoundStopGet", false},
    {"AlreadyNoWaitModeSet", false},
    {"AlreadyNoWaitModeGet", false},
    {"SaveDataDisplaySetToFont", false},
    {"SaveDataDisplaySetToGraphic", false},
    {"SaveDataDisplaySetToDate", false},
    {"SaveDataDisplaySetToComment1", false},
    {"SaveDataDisplaySetToComment2", false},
    {"Confirmation", false},
    {"NowScriptStateGet", false},
    {"SystemDataWrite", false},
    {"AlreadyDataWrite", false},
    {"CursorShow", true},
    {"CursorHide", true},
    {"CursorLoad", true},
    {"CursorAutoHide", true},
    {"Index", true},
    {"FileExtract", false},
    {"FileExtractDialog", false},
    {"FileExistCheck", false},
    {"WindowIconChange", true},
    {"DebugModeCheck", true},
};

TEST(CommandTable, NamesOrderAndLookAheadFlagsArePinned) {
    const auto table = ScriptCommandTable();
    ASSERT_EQ(table.size(), std::size(kExpected));
    ASSERT_EQ(table.size(), 279u);
    int look_ahead = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        EXPECT_STREQ(table[i].name, kExpected[i].name);
        EXPECT_EQ(table[i].look_ahead_runnable, kExpected[i].look_ahead ? 1 : 0);
        look_ahead += table[i].look_ahead_runnable;
    }
    EXPECT_EQ(look_ahead, 130);
    EXPECT_STREQ(ScriptCommandTerminator().name, "");
    EXPECT_EQ(ScriptCommandTerminator().handler, nullptr);
    EXPECT_EQ(ScriptCommandTerminator().look_ahead_runnable, 0);
    EXPECT_EQ(&ScriptCommandTerminator(), table.data() + table.size());
}

TEST(CommandTable, NamesAreUniqueAndCaseSensitive) {
    std::set<std::string> names;
    for (const auto& e : ScriptCommandTable()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_EQ(FindScriptCommand("If"), 4);
    EXPECT_EQ(FindScriptCommand("if"), 5);
    EXPECT_EQ(FindScriptCommand("IF"), -1);
    EXPECT_EQ(FindScriptCommand(""), -1);
    EXPECT_TRUE(IsScriptCommandName("DebugModeCheck"));
    EXPECT_FALSE(IsScriptCommandName("DebugModeCheck2"));
    // If and if share one handler.
    EXPECT_EQ(ScriptCommandTable()[4].handler, ScriptCommandTable()[5].handler);
    EXPECT_NE(ScriptCommandTable()[4].handler, nullptr);
}

TEST(CommandTable, LookUpCachesTheIndexOnlyForKnownNames) {
    uint32_t cache = 0;
    const ScriptCommandEntry& wait = LookUpScriptCommand(cache, "Wait", false);
    EXPECT_STREQ(wait.name, "Wait");
    EXPECT_EQ(cache, 123u);  // position 123, counted from 1
    // A cached index wins over the name.
    EXPECT_STREQ(LookUpScriptCommand(cache, "Random", false).name, "Wait");

    uint32_t unknown = 0;
    EXPECT_EQ(&LookUpScriptCommand(unknown, "NoSuchCommand", false), &ScriptCommandTerminator());
    EXPECT_EQ(unknown, 0u);
    // A cache beyond the table is looked up again by name.
    uint32_t stale = 5000;
    EXPECT_STREQ(LookUpScriptCommand(stale, "sin", false).name, "sin");
    EXPECT_EQ(stale, 87u);
}

TEST(CommandTable, LookAheadModePassesOverCommandsNotMarkedForIt) {
    uint32_t key_wait = 0, sound_play = 0;
    EXPECT_EQ(&LookUpScriptCommand(key_wait, "KeyWait", true), &ScriptCommandTerminator());
    EXPECT_EQ(key_wait, 12u);  // still cached
    EXPECT_STREQ(LookUpScriptCommand(sound_play, "SoundPlay", true).name, "SoundPlay");
}

}  // namespace
}  // namespace mirt
