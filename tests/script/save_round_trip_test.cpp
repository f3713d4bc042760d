// A rich engine state saved to a slot and loaded into a fresh engine: every field comes
// back. With SaveDataWithoutScriptData the frames are loaded again by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/images/surface.h"
#include "graphics/layers/particles.h"
#include "graphics/layers/sprite.h"
#include "platform/clock.h"
#include "save_fixture.h"
#include "script/save/save_image.h"
#include "script/save/save_restore.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "script_builder.h"
#include "support/fake_clock.h"
#include "support/game_images.h"

namespace mirt::test {
namespace {

class SaveRoundTripTest : public SaveFixture {
protected:
    // The picture is used by layer 20 and by the particles. It stays in the game folder for the
    // whole test, so a loading engine finds it as well.
    void SetUp() override {
        SaveFixture::SetUp();
        game.Write("c.bmp", BmpImage(4, 3, [](int, int) { return 0x336699u; }));
    }

    // A script of three statements with two locals: "Local0 = 5", KeyWait, "Local1 = 6".
    static CompiledScript SmallScript(const char* tag) {
        ScriptBuilder b;
        const uint32_t local0 = b.Local(0);
        const uint32_t local1 = b.Local(1);
        const uint32_t assign = b.Command("=");
        const uint32_t five = b.Int(5);
        b.Emit({local0}).Statement(assign, {five});
        b.Statement(b.Command("KeyWait"), {});
        b.Emit({local1}).Statement(assign, {b.Int(6)});
        // The tag is added to the script's literals but not to its code. Scripts with different
        // tags run alike and still compare as different, which reveals frames that were restored
        // in the wrong order.
        b.Str(tag);
        // Three, although the code names two locals: it matches the three values that
        // BuildRichState puts into each frame.
        b.script.locals_count = 3;
        return b.script;
    }

    // Fills an engine with values that a fresh one would not have by chance.
    // EveryFieldComesBackInAFreshEngine compares against the same literals, so both have to be
    // changed together.
    void BuildRichState(SaveTestEngine& a) {
        EngineState& e = *a.engine;
        SystemConfig& c = *a.config;
        // The first, an inner and the last of the 65536 flags, with a negative number and the
        // largest positive one among them.
        e.flags[0] = -7;
        e.flags[1234] = 99;
        e.flags[65535] = 0x7FFFFFFF;
        // Set but empty, which must not come back as unset.
        e.strings[0] = std::string();
        // Bytes above 0x7F have to come back unchanged, without any conversion of the text.
        e.strings[7] = "\x8a\xbf\x8e\x9a text";
        e.strings[65535] = "last";
        e.index_text = "Chapter 3";
        a.window->title = "My Game";
        e.cd_track = 4;
        e.cd_repeat = 1;
        e.selection_transition_type = 7;
        e.selection_transition_time = 300;
        e.select_area_mask = 0x33;
        e.mouse_select_area_mask = 4;
        e.tte_value = 1234;
        e.pending_voice_names = "v01.wav";
        e.key_wait_icon_switch = 1;
        e.key_wait_icon_number = 3;
        c.select_mode = SelectModeSettings{1, 2, 3, 4, 2, 5, 6};
        c.select_position = SelectPositionSettings{10, 11, 12, 13, 14};
        c.current_normal_cursor_name = "arrow.cur";
        c.current_select_cursor_name = "";
        c.save_enabled = 1;
        c.load_enabled = 0;
        const uint32_t now = platform::TickCount();
        // A timer holds the tick at which it was started, and 0 means not started. The three cover
        // a timer running for 5 seconds, one never started, and one whose elapsed time at the save
        // is close to 0.
        c.timers[0] = now - 5000;
        c.timers[1] = 0;
        c.timers[2] = now;

        GraphicLayerManager& m = a.manager();
        GraphicLayer* text = m.CreateLayer(10);
        text->text_rect = Rect{10, 5, 586, 78};
        text->cursor_x = 40;
        text->visible = true;
        auto* ch = new Sprite();
        // One character of two bytes, so the sprite's character field is used beyond its first
        // byte.
        ch->SetTextChar(*a.fonts, "\x82\xa0", 10, 5, 0, TextStyle{0xFFFFFF, 2, -1, -1}, TextEffectDefaults{});
        ch->visible = true;
        text->AddSprite(ch);
        e.current_text_layer = text;
        e.current_text_layer_number = 10;
        GraphicLayer* picture = m.CreateLayer(20);
        picture->LoadImage("c.bmp");
        picture->zoom_on = true;
        picture->zoom_x = 2.0;
        // More than a full turn: the angle must come back as 500 and not reduced to 140.
        picture->angle = 500.0;
        // A fade under way from 200 to 1000. The save keeps where the fade is heading, so the
        // loaded layer is expected at 1000 at once.
        picture->transmittance = 200.0;
        picture->fade_rate = 1.0;
        picture->fade_target = 1000.0;
        auto* part = new Sprite();
        part->kind = kSpriteLayerPart;
        // The sprite sits in layer 10 but shows the surface of layer 20. On loading, the pointer
        // can be set only once layer 20 exists, and it must point into the new engine's layer.
        part->image = &picture->surface;
        part->width = 2;
        text->AddSprite(part);
        auto* graphic = new Sprite();
        graphic->SetGraphicFontChar(3, 1, 1);
        text->AddSprite(graphic);
        auto* original = new Sprite();
        original->SetOriginalFontChar(4, 2, 2, 0x123456, 2, -1, -1);
        text->AddSprite(original);
        auto* owned = new Sprite();
        // An owned-image sprite that has no image yet, so the record has to cope with a missing
        // picture.
        owned->kind = kSpriteOwnedImage;
        text->AddSprite(owned);
        m.CreateLayer(30)->visible = true;

        // The particle state is shared by the whole process and not part of the engine, so a test
        // that loads into a second engine must clear it in between.
        ParticleState& p = Particles();
        p.mode = kParticlesSnow;
        p.area = Rect{0, 0, 640, 480};
        p.table.layers[0] = 30;
        p.spawn_interval = 50;
        p.spawn_countdown = 20;
        ParticleImage().LoadFile("c.bmp");

        // One entry with voice names and one without, since a missing list is not the same as an
        // empty one.
        a.out->history.Push({HistoryCharRecord{10, 3, 1, 2, {'\x82', '\xa0'}, 0, 0xFFFFFF}}, std::string("v00.wav"));
        a.out->history.Push({HistoryCharRecord{10, 7, 0, 24, {0, 0}, 0, 0}}, std::nullopt);

        // Pushes from bottom to top. Position, skip mode and select number vary with i, so that
        // frames mixed up by a load can be told apart. The top frame has no name.
        for (int i = 0; i < 3; ++i) {
            ScriptFrame* f = e.PushFrame();
            f->script = SmallScript(i == 0 ? "bottom" : i == 1 ? "middle" : "top");
            f->name = i == 0 ? "start.mts" : i == 1 ? "call.mts" : "";
            // One local of each sort: a number, a text that is empty, and a value that is not set
            // at all.
            f->locals = {ScriptValue::MakeNumber(-3), ScriptValue::MakeText(""), ScriptValue{}};
            f->position = 3 + i;
            f->next_position = 5;
            f->skip_mode = i;
            f->sub_menu_enabled = 1;
            f->select_id = 40 + i;
            f->select_id_set = 1;
        }
        e.bottom_frame->has_target = 1;
        e.bottom_frame->target_token = 1;
        // Sets the bottom frame's text apart from the empty one in the frames above.
        e.bottom_frame->locals[1] = ScriptValue::MakeText("kept");
    }
};

TEST_F(SaveRoundTripTest, EveryFieldComesBackInAFreshEngine) {
    SaveTestEngine a;
    BuildRichState(a);
    ASSERT_TRUE(SaveSlotWithComment(*a.engine, 1, "comment"));
    // Taken after the save, as the reference point for the timer check further down.
    const uint32_t saved_at = platform::TickCount();
    // Both engines share the particles. Without this reset the values would still be there after
    // the load, whether or not the file contained them.
    Particles() = ParticleState{};
    ParticleImage().Release();

    SaveTestEngine b;
    // The cursor names and the key wait icon number are taken from the file only with these two
    // switches on.
    b.config->save_data_into_mouse_cursor = 1;
    b.config->save_data_into_key_wait_icon_number = 1;
    b.manager().CreateLayer(99);  // not in the file: deleted
    ASSERT_TRUE(LoadSlot(*b.engine, 1));
    EngineState& e = *b.engine;
    SystemConfig& c = *b.config;

    EXPECT_EQ(e.flags[0], -7);
    EXPECT_EQ(e.flags[1234], 99);
    EXPECT_EQ(e.flags[65535], 0x7FFFFFFF);
    // The has_value check comes first and ends the test on failure, because the next line reads
    // the text through the optional.
    ASSERT_TRUE(e.strings[0].has_value()) << "the empty text is not a null string";
    EXPECT_EQ(*e.strings[0], "");
    EXPECT_FALSE(e.strings[3].has_value());
    EXPECT_EQ(*e.strings[7], "\x8a\xbf\x8e\x9a text");
    EXPECT_EQ(*e.strings[65535], "last");
    EXPECT_EQ(e.index_text, std::optional<std::string>("Chapter 3"));
    EXPECT_EQ(b.window->title, "My Game");
    EXPECT_EQ(e.cd_track, 4);
    EXPECT_EQ(e.cd_repeat, 1);
    EXPECT_EQ(e.selection_transition_type, 7);
    EXPECT_EQ(e.selection_transition_time, 300);
    EXPECT_EQ(e.select_area_mask, 0x33);
    EXPECT_EQ(e.mouse_select_area_mask, 4);
    EXPECT_EQ(e.tte_value, 1234u);
    EXPECT_EQ(e.pending_voice_names, std::optional<std::string>("v01.wav"));
    EXPECT_EQ(e.key_wait_icon_switch, 1);
    EXPECT_EQ(e.key_wait_icon_number, 3);
    EXPECT_EQ(e.pending_unfreeze, 0);
    EXPECT_EQ(c.select_mode.normal_colour, 1);
    EXPECT_EQ(c.select_mode.already_focused_colour, 4);
    EXPECT_EQ(c.select_mode.picture_cell, 6);
    EXPECT_EQ(c.select_position.dy, 14);
    EXPECT_EQ(c.current_normal_cursor_name, "arrow.cur");
    EXPECT_EQ(c.save_enabled.load(), 1);
    EXPECT_EQ(c.load_enabled.load(), 0);

    // Timers: the one started 5 s before the save reads at least 5 s; the one never started
    // stays so; the one started right at the save is started.
    const uint32_t now = platform::TickCount();
    EXPECT_GE(now - c.timers[0], 5000u);
    // The upper limit allows for the time since the save plus one second, as the time between
    // building the state and writing the file is not measured. Subtracting unsigned ticks gives
    // the right span even when the counter has wrapped.
    EXPECT_LT(now - c.timers[0], 5000u + (now - saved_at) + 1000u);
    EXPECT_EQ(c.timers[1], 0u);
    // Its elapsed time may have been 0 at the save, which must not be mistaken for "never
    // started".
    EXPECT_NE(c.timers[2], 0u);
    EXPECT_EQ(c.timers[3], 0u);

    // Layers.
    EXPECT_EQ(b.manager().FindLayer(99), nullptr);
    GraphicLayer* text = b.manager().FindLayer(10);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(e.current_text_layer, text);
    EXPECT_EQ(e.current_text_layer_number, 10);
    EXPECT_EQ(text->text_rect.right, 586);
    // The text character, the layer part, the graphic font character, the original font character
    // and the owned image.
    EXPECT_EQ(text->sprite_count, 5);
    // The address must be that of layer 20 in engine b; a pointer into engine a would be wrong
    // even though a still exists.
    EXPECT_EQ(text->sprites[1]->image, &b.manager().FindLayer(20)->surface);
    GraphicLayer* picture = b.manager().FindLayer(20);
    EXPECT_EQ(picture->surface.colour_file_name(), "c.bmp");
    // Saved while at 200 on its way to 1000: the fade counts as finished after a load.
    EXPECT_EQ(picture->transmittance, 1000.0);
    EXPECT_EQ(picture->zoom_x, 2.0);
    EXPECT_EQ(picture->angle, 500.0);
    ASSERT_NE(b.manager().FindLayer(30), nullptr);

    // Particles.
    EXPECT_EQ(Particles().mode, kParticlesSnow);
    EXPECT_EQ(Particles().area.right, 640);
    EXPECT_EQ(Particles().table.layers[0], 30);
    // The entry after the one in use stays at -1, which marks it as holding no layer; 0 would not
    // do.
    EXPECT_EQ(Particles().table.layers[1], -1);
    EXPECT_EQ(Particles().spawn_interval, 50);
    EXPECT_EQ(Particles().spawn_countdown, 20);
    EXPECT_EQ(ParticleImage().colour_file_name(), "c.bmp");

    // History, oldest first.
    const HistoryRing& ring = b.out->history;
    // The ring is filled from slot 0 again: two entries, so the tail is at 0 and the head at 2.
    EXPECT_EQ(ring.tail(), 0);
    EXPECT_EQ(ring.head(), 2);
    ASSERT_EQ(ring.slot(0).records.size(), 1u);
    EXPECT_EQ(ring.slot(0).records[0].colour, 0xFFFFFF);
    EXPECT_EQ(ring.slot(0).voice_names, std::optional<std::string>("v00.wav"));
    EXPECT_EQ(ring.slot(1).records[0].kind, 7);
    EXPECT_FALSE(ring.slot(1).voice_names);

    // Frames, bottom to top, with their scripts.
    const ScriptFrame* f = e.bottom_frame;
    // Follows the links upwards from the bottom. After three steps f must be null, which the check
    // behind the loop uses to rule out a fourth frame.
    for (int i = 0; i < 3; ++i, f = f->above) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->script, SmallScript(i == 0 ? "bottom" : i == 1 ? "middle" : "top"));
        EXPECT_EQ(f->position, 3 + i);
        EXPECT_EQ(f->next_position, 5);
        EXPECT_EQ(f->skip_mode, i);
        EXPECT_EQ(f->sub_menu_enabled, 1);
        EXPECT_EQ(f->select_id, 40 + i);
        EXPECT_EQ(f->select_id_set, 1);
        ASSERT_EQ(f->locals.size(), 3u);
        EXPECT_EQ(f->locals[0].number, -3);
        EXPECT_TRUE(f->locals[1].IsText());
        EXPECT_TRUE(f->locals[2].IsEmpty());
        // Read marks go by the script's name, so the unnamed top frame has none.
        EXPECT_EQ(f->read_marks != nullptr, !f->name.empty());
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(e.top_frame->name, "");
    EXPECT_EQ(e.bottom_frame->name, "start.mts");
    EXPECT_EQ(e.bottom_frame->has_target, 1);
    EXPECT_EQ(e.bottom_frame->target_token, 1);
    EXPECT_EQ(e.bottom_frame->locals[1].text, "kept");
    EXPECT_EQ(e.bottom_frame->above->locals[1].text, "");
}

// Every field of two restored sprites agrees; the images they show are the same layer's,
// or pictures of the same size and pixels.
void ExpectSameSprite(const Sprite& got, const Sprite& want, const GraphicLayerManager& got_layers,
                      const GraphicLayerManager& want_layers) {
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.source_rect.left == want.source_rect.left && got.source_rect.top == want.source_rect.top &&
                got.source_rect.right == want.source_rect.right && got.source_rect.bottom == want.source_rect.bottom);
    EXPECT_EQ(got.frame_time_left, want.frame_time_left);
    EXPECT_EQ(got.loop_mode, want.loop_mode);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.has_id, want.has_id);
    EXPECT_EQ(got.group, want.group);
    EXPECT_EQ(got.hold, want.hold);
    // Compared as texts, that is up to the first zero; bytes behind it do not count.
    EXPECT_EQ(std::string(got.character), std::string(want.character));
    // Whether a text exists is compared before its content, because the sprites hold it by pointer
    // and either may have none.
    EXPECT_EQ(got.text != nullptr, want.text != nullptr);
    if (got.text && want.text) {
        EXPECT_EQ(*got.text, *want.text);
    }
    EXPECT_EQ(got.font_slot, want.font_slot);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.effect, want.effect);
    EXPECT_EQ(got.shadow_color, want.shadow_color);
    EXPECT_EQ(got.border_color, want.border_color);
    EXPECT_EQ(got.velocity_x, want.velocity_x);
    EXPECT_EQ(got.velocity_y, want.velocity_y);
    EXPECT_EQ(got.pos_x, want.pos_x);
    EXPECT_EQ(got.pos_y, want.pos_y);
    EXPECT_EQ(got.character_number, want.character_number);
    EXPECT_EQ(got.frame_index, want.frame_index);
    EXPECT_EQ(got.frames.size(), want.frames.size());
    // Goes only as far as the shorter list. A difference in length is already reported above, and
    // reading on would go past the end.
    for (size_t i = 0; i < std::min(got.frames.size(), want.frames.size()); ++i) {
        const CharacterFrame &g = got.frames[i], &w = want.frames[i];
        EXPECT_TRUE(g.x == w.x && g.y == w.y && g.width == w.width && g.height == w.height && g.time == w.time &&
                    g.loop_mode == w.loop_mode && g.reserved == w.reserved && g.operation == w.operation)
            << "frame " << i;
    }
    EXPECT_EQ(got.owns_image(), want.owns_image());
    // A failed ASSERT leaves only this function, so the calling test goes on with its next sprite.
    ASSERT_EQ(got.image != nullptr, want.image != nullptr);
    if (got.image == nullptr) return;
    // The two sprites belong to different engines, so their image addresses can never match. What
    // is compared is the number of the layer whose surface is shown, or -1 when the image belongs
    // to no layer.
    auto layer_of = [](const GraphicLayerManager& m, const Surface* image) {
        for (const GraphicLayer* l = m.first(); l != nullptr; l = l->next)
            if (&l->surface == image) return l->number;
        return -1;
    };
    EXPECT_EQ(layer_of(got_layers, got.image), layer_of(want_layers, want.image));
    // Width and height must agree first, since the comparison of pixels below reads as many from
    // the second image as the first one has.
    ASSERT_EQ(got.image->width(), want.image->width());
    ASSERT_EQ(got.image->height(), want.image->height());
    if (got.image->has_colour_plane() && want.image->has_colour_plane()) {
        EXPECT_TRUE(std::equal(got.image->pixels(), got.image->pixels() + got.image->pixel_count(), want.image->pixels()));
    }
}

// A load over a game in progress (its layers full of other sprites, other texts and
// flags) leaves exactly what a load into a fresh engine leaves, whether the game had
// fewer sprites than the file or more; saved again, it gives the file byte for byte.
TEST_F(SaveRoundTripTest, ALoadOverAGameInProgressGivesWhatAFreshEngineGets) {
    FakeClock clock;  // the timers stored as times since they started: the clock stands still
    // Covers saving and loading alike. If time moved on, the elapsed times in the second save
    // would differ from the first and the files could not be equal.
    ScopedThreadClock clock_scope(&clock);
    SaveTestEngine a;
    BuildRichState(a);
    // Sprites with frame lists, each list stored after the one before.
    GraphicLayer* picture = a.manager().FindLayer(20);
    // Lists of two frames and of one, so the place of the second list depends on the length of the
    // first.
    for (const std::vector<CharacterFrame>& frames :
         {std::vector<CharacterFrame>{{0, 0, 2, 1, 30, 2, 0, 0}, {2, 1, 2, 2, 40, 0, 0, 0}},
          std::vector<CharacterFrame>{{1, 1, 1, 1, 50, 4, 0, 0}}}) {
        auto* part = new Sprite();
        part->kind = kSpriteLayerPart;
        part->image = &picture->surface;
        part->frames = frames;
        picture->AddSprite(part);
    }
    ASSERT_TRUE(SaveSlot(*a.engine, 1));
    // The reference for the comparisons below. It is loaded once, and each game in progress is
    // then measured against it.
    SaveTestEngine fresh;
    ASSERT_TRUE(LoadSlot(*fresh.engine, 1));
    // Layer 10 has five sprites in the file: with 2 before the load, sprites have to be added, and
    // with 9, surplus ones have to go.
    for (const int sprites_before : {2, 9}) {
        SCOPED_TRACE(sprites_before);
        SaveTestEngine b;
        // What the file holds is all taken back, the cursors and the icon number too.
        b.config->save_data_into_mouse_cursor = 1;
        b.config->save_data_into_key_wait_icon_number = 1;
        // Both numbers occur in the file as well, so the load meets layers that already exist and
        // are full of other content.
        for (const int number : {10, 20}) {
            GraphicLayer* layer = b.manager().CreateLayer(number);
            layer->x = 7;
            for (int i = 0; i < sprites_before; ++i) {
                auto* sprite = new Sprite();
                // Alternates between two kinds, so that a sprite may take over a place that held
                // something quite different.
                sprite->kind = i % 2 == 0 ? kSpriteOwnedImage : kSpriteText;
                auto image = std::make_unique<Surface>();
                image->Create(3, 2, 32);
                sprite->AdoptImage(std::move(image));
                sprite->text = std::make_shared<const std::string>("before");
                // Three frames, more than any sprite in the file has. Like the text, speed, id and
                // hold around it, they would show up in the comparison if a load left them behind.
                sprite->frames = {CharacterFrame{1, 2, 3, 4, 5, 2, 0, 0}, CharacterFrame{}, CharacterFrame{}};
                sprite->velocity_x = 1.5;
                sprite->pos_y = 2.5;
                sprite->hold = true;
                sprite->id = 9;
                sprite->has_id = true;
                sprite->x = 100 * i;
                sprite->width = sprite->height = 5;
                sprite->visible = true;
                layer->AddSprite(sprite);
            }
        }
        // String 3 is unset in the file and must become unset again, not keep "gone"; string 7 is
        // replaced, and flag 5 goes back to 0.
        b.engine->strings[3] = "gone";
        b.engine->strings[7] = "replaced";
        b.engine->flags[5] = 11;
        ASSERT_TRUE(LoadSlot(*b.engine, 1));

        EXPECT_EQ(b.engine->strings, fresh.engine->strings);
        EXPECT_EQ(b.engine->flags, fresh.engine->flags);
        const GraphicLayer* want = fresh.manager().first();
        const GraphicLayer* got = b.manager().first();
        // Walks both layer lists in step. It ends as soon as either is finished, and the two null
        // checks after it make sure that both ended together.
        for (; want != nullptr && got != nullptr; want = want->next, got = got->next) {
            SCOPED_TRACE(want->number);
            ASSERT_EQ(got->number, want->number);
            ASSERT_EQ(got->sprite_count, want->sprite_count);
            for (int i = 0; i < want->sprite_count; ++i) {
                SCOPED_TRACE(i);
                const Sprite* g = got->sprites[static_cast<size_t>(i)];
                const Sprite* w = want->sprites[static_cast<size_t>(i)];
                // A place may be empty, but then it has to be empty in both engines.
                ASSERT_EQ(g != nullptr, w != nullptr);
                if (g == nullptr) continue;
                EXPECT_EQ(g->layer, got);
                ExpectSameSprite(*g, *w, b.manager(), fresh.manager());
            }
            // The vector may be longer than sprite_count. Places beyond the count must be null, or
            // pointers to sprites from before the load would remain in them.
            for (size_t i = static_cast<size_t>(want->sprite_count); i < got->sprites.size(); ++i)
                EXPECT_EQ(got->sprites[i], nullptr) << "slot " << i;
        }
        EXPECT_EQ(want, nullptr);
        EXPECT_EQ(got, nullptr);
        ASSERT_TRUE(SaveSlot(*b.engine, 2));
        const std::vector<uint8_t> first = Slot(1), again = Slot(2);
        ASSERT_EQ(first.size(), again.size());
        // The equal sizes checked just above are needed here: mismatch is given no end for the
        // second file.
        const auto differs = std::mismatch(first.begin(), first.end(), again.begin());
        EXPECT_TRUE(differs.first == first.end()) << "first difference at byte " << (differs.first - first.begin());
    }
}

TEST_F(SaveRoundTripTest, VoicesComeBackAsTheSaveHadThem) {
    SaveTestEngine a;
    SoundManager& sound = a.engine->sound;
    {
        // Voices are created and changed under the sound lock. The block ends before SaveSlot is
        // called, so the save does not run with the lock held here.
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        SoundVoice* looped = sound.Create(1);
        looped->SetName("bgm.ogg");
        looped->Play(true);
        SoundVoice* once = sound.Create(2);
        once->SetName("se.wav");
        once->Play(false);
        SoundVoice* fading = sound.Create(3);
        fading->SetName("fade.wav");
        fading->Play(true);
        // A fade from 700 down to 100 that stops the voice at its end. As with the layers, the
        // save records the outcome: volume 100 and not playing.
        fading->volume = 700;
        fading->fade_rate = -0.5;
        fading->fade_target = 100;
        fading->stop_at_fade_end = 1;
        SoundVoice* leaving = sound.Create(4);
        leaving->Play(false);
        // This voice would vanish by itself when finished, so it gets no record. Of the five
        // voices, 1, 2, 3 and 5 are saved, which puts voice 3 at index 2.
        leaving->delete_when_finished = 1;
        SoundVoice* muted = sound.Create(5);
        muted->SetName("rain.wav");
        muted->Play(true);
    }
    ASSERT_TRUE(SaveSlot(*a.engine, 1));
    // The record of the fading voice: stopped at the fade's end, with its target volume.
    const std::optional<SaveImage> image = ParseSaveImage(Slot(1), SaveReadOptions{});
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->state.sounds.size(), 4u) << "a voice deleted when it finishes is not kept";
    EXPECT_EQ(image->state.sounds[2].number, 3);
    EXPECT_EQ(image->state.sounds[2].playing, 0);
    EXPECT_EQ(image->state.sounds[2].volume, 100);
    EXPECT_EQ(image->state.sounds[0].name, "bgm.ogg");

    SaveTestEngine b;
    // Number 5 is muted before the load, so the voice is restored while its mute setting is
    // already in force.
    b.config->silent_sound_list.Set(5, true);
    {
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        b.engine->sound.Create(9)->Play(true);  // playing before the load: gone after it
    }
    ASSERT_TRUE(LoadSlot(*b.engine, 1));
    // Held until the end of the test. Being declared after b, the guard is released before b is
    // taken down.
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    SoundManager& restored = b.engine->sound;
    EXPECT_EQ(restored.Find(9), nullptr);
    ASSERT_NE(restored.Find(1), nullptr);
    EXPECT_EQ(restored.Find(1)->playing.load(), 1) << "a looped voice starts again";
    EXPECT_EQ(restored.Find(1)->loop.load(), 1);
    EXPECT_EQ(restored.Find(1)->file_name, std::optional<std::string>("bgm.ogg"));
    ASSERT_NE(restored.Find(2), nullptr);
    EXPECT_EQ(restored.Find(2)->playing.load(), 0) << "a voice that played once comes back stopped";
    EXPECT_EQ(restored.Find(3)->playing.load(), 0);
    EXPECT_EQ(restored.Find(4), nullptr);
    ASSERT_NE(restored.Find(5), nullptr);
    EXPECT_EQ(restored.Find(5)->playing.load(), 1) << "a muted looped voice keeps its flag";
}

TEST_F(SaveRoundTripTest, WithoutScriptDataFramesAreLoadedAgainByName) {
    // a.mts as it is now: "Flag[1] = 2", then "KeyWait", then "Flag[2] = 3".
    game.Write("a.mts", "Flag[1] = 2\r\nKeyWait()\r\nFlag[2] = 3\r\n");
    SaveTestEngine a;
    a.config->save_data_without_script_data = 1;
    ScriptFrame* frame = a.engine->PushFrame();
    ASSERT_TRUE(a.engine->LoadFrame(*frame, "a.mts"));
    // Searches the compiled code for the word whose token is named KeyWait. A word may have no
    // name, so null is ruled out before the comparison; without a match the result is -1. It has
    // to be above 0, because an assignment comes first.
    const int32_t key_wait = [&] {
        for (int32_t i = 0; i < frame->CodeCount(); ++i)
            if (frame->script.TokenName(frame->script.code[static_cast<size_t>(i)]) != nullptr &&
                std::string(frame->script.TokenName(frame->script.code[static_cast<size_t>(i)])) == "KeyWait")
                return i;
        return -1;
    }();
    ASSERT_GT(key_wait, 0);
    frame->position = key_wait + 1;  // inside the KeyWait statement: its count word
    // Two values, whatever number the compiled script asks for; the last check of this test
    // depends on the load adjusting it.
    frame->locals = {ScriptValue::MakeNumber(1), ScriptValue::MakeNumber(2)};
    ASSERT_TRUE(SaveSlot(*a.engine, 2));

    // The record carries no script.
    const std::vector<uint8_t> bytes = Slot(2);
    const uint32_t body = ReadU32(bytes.data() + 32);
    const uint32_t first_frame = ReadU32(bytes.data() + body + 44);
    // Bytes 16 to 39 of the frame record are the three pairs for code, tokens and data. With the
    // switch on, offsets and counts are all 0.
    for (uint32_t field = 16; field < 40; field += 4) EXPECT_EQ(ReadU32(bytes.data() + first_frame + field), 0u);

    SaveTestEngine b;
    b.config->save_data_without_script_data = 1;
    ASSERT_TRUE(LoadSlot(*b.engine, 2));
    ASSERT_NE(b.engine->top_frame, nullptr);
    const ScriptFrame& restored = *b.engine->top_frame;
    EXPECT_EQ(restored.name, "a.mts");
    // The file held no code, so an equal script shows that a.mts was read and compiled again.
    EXPECT_EQ(restored.script, frame->script);
    // The next statement start is an assignment target, so the last command before it.
    EXPECT_EQ(restored.position, key_wait);
    EXPECT_EQ(restored.locals.size(), frame->script.locals_count) << "as many locals as the script has now";
}

TEST(StatementStartNear, MovesAPositionToAStatementStart) {
    // Words: 0 label, 1-3 "KeyWait 1 arg", 4 literal "x", 5 "}", 6-7 "KeyWait 0".
    ScriptBuilder b;
    const uint32_t label = b.Word("label", 0);
    const uint32_t key_wait = b.Command("KeyWait");
    const uint32_t literal = b.Str("x");
    const uint32_t brace = b.Word("}", 0);
    // A statement is the command, its argument count, then the arguments. The literal after the
    // first KeyWait and the brace stand alone as one-word statements.
    b.Emit({label}).Statement(key_wait, {literal}).Emit({literal, brace}).Statement(key_wait, {});
    ScriptFrame frame;
    frame.script = b.script;
    EXPECT_EQ(StatementStartNear(frame, 1), 1);
    EXPECT_EQ(StatementStartNear(frame, 2), 1) << "next start is a literal; the last usable start before";
    EXPECT_EQ(StatementStartNear(frame, 3), 1);
    // Word 4 does start a statement, but a bare literal is not usable as a place to resume, so the
    // answer goes back to 1.
    EXPECT_EQ(StatementStartNear(frame, 4), 1);
    EXPECT_EQ(StatementStartNear(frame, 5), 5);
    EXPECT_EQ(StatementStartNear(frame, 0), 0);
    // Word 7 is the count of the last KeyWait. No start follows it, so the command at 6 is taken.
    EXPECT_EQ(StatementStartNear(frame, 7), 6) << "inside the last statement";

    // Nothing usable before: the first usable start after.
    ScriptBuilder c;
    const uint32_t lit = c.Str("y");
    // Words 0 and 1 are literals and the KeyWait is at 2, so from 0 the search can only go
    // forwards.
    c.Emit({lit, lit}).Statement(c.Command("KeyWait"), {});
    frame.script = c.script;
    EXPECT_EQ(StatementStartNear(frame, 0), 2);
    ScriptBuilder d;
    const uint32_t only = d.Str("z");
    // Two literals and nothing else: with no usable start in either direction the result is 0, the
    // beginning of the script.
    d.Emit({only, only});
    frame.script = d.script;
    EXPECT_EQ(StatementStartNear(frame, 1), 0) << "no usable statement at all";
}

}  // namespace
}  // namespace mirt::test
