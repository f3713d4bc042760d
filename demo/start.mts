// mirt demo: a night sky fades in, a cloud drifts past the moon, a line of text is
// typed, and the game ends by itself.

// The sky, hidden at first, then faded in from fully transparent.
GraphicLoadHide(0, "title.png")
GraphicTransmittance(0, 1000)
GraphicShow(0)
GraphicTransmittance(0, 800)
Wait(120)
GraphicTransmittance(0, 600)
Wait(120)
GraphicTransmittance(0, 400)
Wait(120)
GraphicTransmittance(0, 200)
Wait(120)
GraphicTransmittance(0, 0)
Wait(300)

// The cloud: a colour-key picture (its magenta is left out), moved in steps.
GraphicLoad(20, "cloud.png", "", 300, 90)
Wait(200)
GraphicMove(20, 340, 92)
Wait(200)
GraphicMove(20, 380, 94)
Wait(200)
GraphicMove(20, 420, 96)
Wait(200)
GraphicMove(20, 460, 98)
Wait(200)
GraphicMove(20, 500, 100)
Wait(600)

// A line in the text window (layer 10, near the bottom of the screen).
StrOut("A quiet night. The cloud drifts on.")
Wait(1500)

ScriptExit(1)
