// Presentation of the emulated VGA with SDL2: each new frame is drawn in software into
// 720 x 400 dots and scaled by area sampling (picture_scale.cpp) to the window's 4:3
// area. Without a GPU the scaled picture goes straight into the window surface, which
// SDL hands to the display server as shared memory: one pass over the pixels and no
// OpenGL on the CPU. With a GPU it goes into a streaming texture of the area's size that
// the accelerated renderer copies unscaled and presents in step with the refresh.
#include "sdl_screen.h"

#include <dirent.h>

#include <cstring>

SdlScreen screen;

bool screenHasGpu() {
  DIR *devices = opendir("/dev/dri");
  if (!devices) return false;
  bool found = false;
  while (dirent *entry = readdir(devices))
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
  closedir(devices);
  return found;
}

// The accelerated renderer, paced by the display's refresh where it can be.
static bool openRenderer() {
  screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!screen.renderer) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
  return screen.renderer != nullptr;
}

bool screenOpen(bool fullscreen, int width, int height, bool accelerated) {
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
  // Left to itself SDL would build the window surface on an OpenGL texture, which
  // without a GPU costs more than all the rest.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  screen.area = SDL_Rect{0, 0, 0, 0};
  screen.surface = nullptr;
  screen.window = SDL_CreateWindow("splash", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
  if (!screen.window) return false;
  if (!(accelerated && openRenderer()) && !SDL_GetWindowSurface(screen.window) && !openRenderer())
    return false;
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
  screen.surface = nullptr;
}

static bool sameRect(const SDL_Rect &a, const SDL_Rect &b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Black bars and a new scaler whenever the window's size changes. The surface keeps
// what was drawn into it, so after the first picture only the rows that change are
// drawn again and presented.
static void paintOnSurface() {
  SDL_Surface *surface = SDL_GetWindowSurface(screen.window);
  if (!surface) return;
  SDL_Rect area = screenPictureArea(surface->w, surface->h);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  bool whole = surface != screen.surface || !sameRect(area, screen.area);
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (area.w != screen.area.w || area.h != screen.area.h)
      scalerSetUp(screen.scaler, vgaDotsWide, vgaLinesHigh, area.w, area.h);
    screen.surface = surface;
    screen.area = area;
  }
  unsigned char *at = (unsigned char *)surface->pixels + area.y * surface->pitch +
                      area.x * surface->format->BytesPerPixel;
  bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (!direct) screen.converted.resize((size_t)area.w * area.h);
  void *target = direct ? (void *)at : (void *)screen.converted.data();
  int pitch = direct ? surface->pitch : area.w * 4;
  ScaledRows rows = {0, area.h};
  if (whole)
    scalerDraw(screen.scaler, screen.dots, target, pitch);
  else
    rows = scalerRedraw(screen.scaler, screen.dots, target, pitch);
  if (!direct && rows.bottom > rows.top)
    SDL_ConvertPixels(area.w, rows.bottom - rows.top, SDL_PIXELFORMAT_RGB888,
                      screen.converted.data() + (size_t)rows.top * area.w, area.w * 4,
                      surface->format->format, at + rows.top * surface->pitch, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  screen.changed = whole ? SDL_Rect{0, 0, surface->w, surface->h}
                         : SDL_Rect{area.x, area.y + rows.top, area.w, rows.bottom - rows.top};
}

static void paintOnRenderer() {
  int width, height;
  if (SDL_GetRendererOutputSize(screen.renderer, &width, &height) != 0) return;
  SDL_Rect area = screenPictureArea(width, height);
  if (!screen.picture || area.w != screen.area.w || area.h != screen.area.h) {
    if (screen.picture) SDL_DestroyTexture(screen.picture);
    screen.picture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, area.w, area.h);
    if (!screen.picture) return;
    scalerSetUp(screen.scaler, vgaDotsWide, vgaLinesHigh, area.w, area.h);
  }
  screen.area = area;
  void *pixels;
  int pitch;
  if (SDL_LockTexture(screen.picture, nullptr, &pixels, &pitch) != 0) return;
  scalerDraw(screen.scaler, screen.dots, pixels, pitch);
  SDL_UnlockTexture(screen.picture);
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_RenderCopy(screen.renderer, screen.picture, nullptr, &area);
}

void screenPaintWhole() { screen.surface = nullptr; }

void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font) {
  vgaRenderPicture(frame, text, font, screen.dots);
  if (screen.renderer)
    paintOnRenderer();
  else
    paintOnSurface();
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
  if (screen.renderer)
    SDL_RenderPresent(screen.renderer);
  else if (screen.changed.h > 0)
    SDL_UpdateWindowSurfaceRects(screen.window, &screen.changed, 1);
}
