// mirt demo: after a short title movie, a night sky appears from the moon outward with
// its music, a girl steps onto the hill, a cloud drifts towards the moon, and a few lines
// of text are typed in the text window; the girl's line is spoken and a gust of wind
// shakes the screen. At the end a choice reads the evening once more or says good night,
// with a music-box lullaby and an ending theme from the CD. Click (or press Return) to go
// on; hold Ctrl to skip the text and the transitions. The game ends by itself at the end.

// The text of this script may be skipped: a click finishes the text being typed, and
// holding Ctrl passes the text, the waits for a click and the transitions.
ScriptSkipMode(1)

// A black picture beneath everything, as the screen the game starts from: each frame is
// drawn over what the window shows, so a picture faded in over nothing would blend
// onto its own last frame.
GraphicLoad(-1, "black.png")

// The opening: a short title movie over the whole window, with its own chime. A key or
// a click ends it early (the script is skippable); the black picture is shown after it.
MovieVolumeSet(800)
MoviePlay("opening.mpg")

// Sound. The music (sound numbers 1 to 9, group 0) is lowered while a voice (100 to 199,
// group 1, the voices the history keeps with their page) speaks; in auto mode the wait
// after a line lets the voice finish. Voice 30 is the click after each line.
SoundGroupSet(0, 1, 9)
SoundGroupSet(1, 100, 199)
HistorySoundGroupSet(1)
SoundGroupAutomodeSkipSet(1, 1)
SoundGroupRestrainTarget(850, 0)
SoundLoad(30, "click.wav")

// The music streams from its Ogg file, loops without end, and fades in over two seconds.
SoundLoadStream(1, "music.ogg")
SoundVolume(1, 0)
SoundPlayLoop(1)
SoundVolumeToFade(1, 1000, 2000)

// The sky: the screen is frozen while the sky is loaded behind it, then a soft rule
// wipe shows it in the order of rule.png, its bright rings around the moon first.
DrawStop()
GraphicLoad(0, "title.png")
UserTransition(2, "rule.png", 1500)

// The girl: a colour picture with a mask (black drawn, white left out). She appears in
// an ordered dissolve, then walks a little to the left.
DrawStop()
GraphicLoad(5, "girl.png", "girl_mask.png", 200, 140)
Transition(1, 40)
GraphicScroll(5, 700, 120, 140)

// The cloud: a colour-key picture (its magenta is left out) drifting beside the moon,
// straight to the right, so that it stops exactly at its goal.
GraphicLoad(1, "cloud.png", "", 300, 100)
GraphicScroll(1, 1500, 500, 100)
GraphicScrollWait(5, 1)

// The text window: layer 10 shows the panel (its magenta corners are the colour key),
// with room for three lines and the ruby above each of them.
GraphicLoadHide(10, "window.png", "", 24, 344)
GraphicTransmittance(10, 1000)
GraphicShow(10)
GraphicTransmittanceScroll(10, 0, 300)
GraphicTransmittanceScrollWait(10)
TextWindowSet(10, 16, 20, 580, 124)
DefaultFontSet(0, "ＭＳ ゴシック", 24, 400, 24, 34)
DefaultFontSet(1, "ＭＳ ゴシック", 12, 400)
RubyFontSet(1)

// The game's menu (a right click, or the menu key) saves and loads from the start; its
// saves take the window's title as their comment. The pointer hides after three seconds
// without moving.
WindowNameSet("mirt デモ　夜の丘")
SaveEnableMode(1)
LoadEnableMode(1)
CursorAutoHide(3000)

// The evening is saved in slot 1 before its first line: "once more" at the end loads it.
// A load starts again at this statement, which saves the same evening again.
SaveDataSave(1, "夜の丘")

StrOut("夜の丘に、ひとりの少女が立っていた。")
KeyWait()
SoundPlay(30)
LF()
StrOut("空には十六夜@r(3,いざよい)の月が、静かに光っている。")
KeyWait()
SoundPlay(30)
LF()
SoundPlay(100, "voice.ogg")
StrOut("「きれい……。あの雲は、どこへ行くのかな」")
// The page is full: the next text waits for a click, then starts a new page.
LF()
StrOut("少女は雲を目で追いながら、小さく笑った。")
KeyWait()
SoundPlay(30)
LF()
StrOut("「明日も、ここで会えるといいな」")
KeyWait()
SoundPlay(30)
// A gust: the screen shakes from side to side four times, 50 ms each.
Effect(2, 50, 6)
LF()
StrOut("夜風@r(2,よかぜ)がそっと、丘の草をゆらしていく。")
KeyWait()
SoundPlay(30)

// A choice on a small panel over the sky: the evening once more, or good night. The
// answers are remembered: one given before is drawn in grey the next time. Without an
// answer within five seconds the demo says good night by itself.
GraphicLoad(12, "choice.png", "", 200, 130)
SelectPosition(12, 24, 18, 0, 40)
SelectMode(0, 0xF2D51F, 0xC8D0E0, 0xB0A060, 0x707888)
SelectID(1)
Select(5000) {
  Case("もう一度、夜の丘へ") { SaveDataLoad(1) }
  Case("おやすみなさい") { }
}
GraphicDelete(12)

// Good night: the music fades out; a music box plays a lullaby (a MIDI file, through the
// General MIDI synthesiser), then the ending theme comes from the CD (track 2, found as
// track02.ogg).
SoundStop(1, 1500)
MIDIPlay("lullaby.mid")
Wait(7000)
MIDIStop()
CD(2)
Wait(6500)
CD(0)
ScriptExit(1)
