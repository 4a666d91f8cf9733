// Presentation of the emulated VGA with SDL2: each new frame is drawn in software into
// a streaming 720 x 400 texture, which the renderer scales to 4:3 (the VGA's dots are
// taller than wide) and presents in step with the host's refresh.
#include "sdl_screen.h"

SdlScreen screen;

bool screenOpen(bool fullscreen, int width, int height) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  Uint32 flags = 0;
  if (fullscreen) {
    // The desktop's size too, for an X server without a window manager to honour the
    // fullscreen request.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      width = desktop.w;
      height = desktop.h;
    }
    flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  }
  screen.window = SDL_CreateWindow("splash", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
  if (!screen.window) return false;
  screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!screen.renderer) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
  if (!screen.renderer) return false;
  screen.picture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, vgaDotsWide, vgaLinesHigh);
  if (!screen.picture) return false;
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

void screenClose() {
  if (screen.picture) SDL_DestroyTexture(screen.picture);
  if (screen.renderer) SDL_DestroyRenderer(screen.renderer);
  if (screen.window) SDL_DestroyWindow(screen.window);
  screen.picture = nullptr;
  screen.renderer = nullptr;
  screen.window = nullptr;
}

void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font) {
  vgaRenderPicture(frame, text, font, screen.dots);
  SDL_UpdateTexture(screen.picture, nullptr, screen.dots, vgaDotsWide * 4);
}

SDL_Rect screenPictureArea(int windowWidth, int windowHeight) {
  SDL_Rect area;
  if ((long)windowWidth * 3 > (long)windowHeight * 4) {
    area.h = windowHeight;
    area.w = windowHeight * 4 / 3;
  } else {
    area.w = windowWidth;
    area.h = windowWidth * 3 / 4;
  }
  area.x = (windowWidth - area.w) / 2;
  area.y = (windowHeight - area.h) / 2;
  return area;
}

void screenPresent() {
  int width, height;
  SDL_GetRendererOutputSize(screen.renderer, &width, &height);
  SDL_Rect area = screenPictureArea(width, height);
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_RenderCopy(screen.renderer, screen.picture, nullptr, &area);
  SDL_RenderPresent(screen.renderer);
}
