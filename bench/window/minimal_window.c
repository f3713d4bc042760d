// The reference of the start-up figure: the least an SDL program does to show a 640x480
// picture, presented the way mirt presents (a streamed texture of an accelerated renderer
// where one can be made, else the window surface). It stays until its window is closed.
#include <SDL2/SDL.h>

#include <stdint.h>
#include <stdlib.h>

enum { kWidth = 640, kHeight = 480 };

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_SHOWN);
    if (window == NULL) return 1;
    static uint32_t picture[kWidth * kHeight];
    for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = 0x00FFFFFFu;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    SDL_Texture* texture = renderer == NULL ? NULL
                                            : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                                SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (texture != NULL) {
        SDL_UpdateTexture(texture, NULL, picture, kWidth * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, NULL, NULL);
        SDL_RenderPresent(renderer);
    } else {
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        if (screen == NULL) return 1;
        SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 255, 255, 255));
        SDL_UpdateWindowSurface(window);
    }
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    SDL_Quit();
    return 0;
}
