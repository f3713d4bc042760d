/*
 * Turns an SDL key event into one virtual-key number by trying four sources in a fixed order: the
 * numpad positions, the keycode ranges, the keycode table, and last the position of a letter or
 * digit key. The first hit wins, so a symbol the layout gives counts before the place of the key.
 */
#include "platform/keys.h"

#include <SDL2/SDL.h>

namespace mirt::platform {

namespace {

// One row of the position table: a physical key and the code it gives.
struct ScancodeKey {
    SDL_Scancode scancode;
    int vk;
};

// Keys recognised by their position (the same on every layout).
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_KP_0, kVkNumpad0},     {SDL_SCANCODE_KP_1, kVkNumpad0 + 1},
    {SDL_SCANCODE_KP_2, kVkNumpad0 + 2}, {SDL_SCANCODE_KP_3, kVkNumpad0 + 3},
    {SDL_SCANCODE_KP_4, kVkNumpad0 + 4}, {SDL_SCANCODE_KP_5, kVkNumpad0 + 5},
    {SDL_SCANCODE_KP_6, kVkNumpad0 + 6}, {SDL_SCANCODE_KP_7, kVkNumpad0 + 7},
    {SDL_SCANCODE_KP_8, kVkNumpad0 + 8}, {SDL_SCANCODE_KP_9, kVkNumpad0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, kVkMultiply}, {SDL_SCANCODE_KP_PLUS, kVkAdd},
    {SDL_SCANCODE_KP_MINUS, kVkSubtract},    {SDL_SCANCODE_KP_PERIOD, kVkDecimal},
    {SDL_SCANCODE_KP_DIVIDE, kVkDivide},     {SDL_SCANCODE_KP_ENTER, kVkReturn},
    {SDL_SCANCODE_KP_COMMA, kVkSeparator},
};

// One row of the symbol table: what the layout makes of a key, and its code.
struct KeycodeKey {
    SDL_Keycode keycode;
    int vk;
};

constexpr KeycodeKey kKeycodeKeys[] = {
    {SDLK_BACKSPACE, kVkBack},    {SDLK_TAB, kVkTab},
    {SDLK_RETURN, kVkReturn},     {SDLK_RETURN2, kVkReturn},
    {SDLK_LSHIFT, kVkShift},      {SDLK_RSHIFT, kVkShift},
    {SDLK_LCTRL, kVkControl},     {SDLK_RCTRL, kVkControl},
    {SDLK_LALT, kVkMenu},         {SDLK_RALT, kVkMenu},
    {SDLK_PAUSE, kVkPause},       {SDLK_CAPSLOCK, kVkCapital},
    {SDLK_ESCAPE, kVkEscape},     {SDLK_SPACE, kVkSpace},
    {SDLK_PAGEUP, kVkPageUp},     {SDLK_PAGEDOWN, kVkPageDown},
    {SDLK_END, kVkEnd},           {SDLK_HOME, kVkHome},
    {SDLK_LEFT, kVkLeft},         {SDLK_UP, kVkUp},
    {SDLK_RIGHT, kVkRight},       {SDLK_DOWN, kVkDown},
    {SDLK_PRINTSCREEN, kVkSnapshot}, {SDLK_INSERT, kVkInsert},
    {SDLK_DELETE, kVkDelete},     {SDLK_LGUI, kVkLeftWindows},
    {SDLK_RGUI, kVkRightWindows}, {SDLK_APPLICATION, kVkApps},
    {SDLK_NUMLOCKCLEAR, kVkNumLock}, {SDLK_SCROLLLOCK, kVkScroll},
    {SDLK_SEMICOLON, 0xBA},       {SDLK_EQUALS, 0xBB},
    {SDLK_COMMA, 0xBC},           {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},          {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},       {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC},       {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

}  // namespace

int VirtualKeyFromSdl(int32_t sdl_keycode, int32_t sdl_scancode) {
    // Numpad keys go first, so that a keycode the layout gives them cannot lead to another code.
    for (const ScancodeKey& key : kScancodeKeys)
        if (key.scancode == sdl_scancode) return key.vk;
    const SDL_Keycode code = sdl_keycode;
    // On a French layout the key at position Q gives SDLK_a, so the result is 0x41, not the code
    // of Q.
    if (code >= SDLK_a && code <= SDLK_z) return kVkA + (code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9) return kVk0 + (code - SDLK_0);
    if (code >= SDLK_F1 && code <= SDLK_F12) return kVkF1 + (code - SDLK_F1);
    // SDL's F13 does not follow its F12, hence a second range: F13 gives 0x70 + 12 = 0x7C.
    if (code >= SDLK_F13 && code <= SDLK_F24) return kVkF1 + 12 + (code - SDLK_F13);
    for (const KeycodeKey& key : kKeycodeKeys)
        if (key.keycode == code) return key.vk;
    // Letters and digits of a layout whose keys give other symbols: by position.
    if (sdl_scancode >= SDL_SCANCODE_A && sdl_scancode <= SDL_SCANCODE_Z)
        return kVkA + (sdl_scancode - SDL_SCANCODE_A);
    // SDL's scancodes run 1 to 9 and then 0, so 0 needs its own test; position 3 gives 0x30 + 1 +
    // 2 = 0x33.
    if (sdl_scancode >= SDL_SCANCODE_1 && sdl_scancode <= SDL_SCANCODE_9)
        return kVk0 + 1 + (sdl_scancode - SDL_SCANCODE_1);
    if (sdl_scancode == SDL_SCANCODE_0) return kVk0;
    return 0;
}

}  // namespace mirt::platform
