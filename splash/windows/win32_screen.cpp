// Presentation of the emulated VGA with GDI: each new frame is drawn in software into
// 720 x 400 dots (vga_picture.cpp), scaled by area sampling (picture_scale.cpp) to the
// window's 4:3 area, and copied one pixel to one pixel into the window with
// SetDIBitsToDevice. GDI's own stretching is not used: it drops or doubles whole dots.
#include "win32_screen.h"

Win32Screen screen;

static const wchar_t windowClass[] = L"splash";

// The monitor splash starts on: the one of the console it was started from, else of the
// window the user was working in, else of the mouse pointer.
static HMONITOR startMonitor() {
  HWND console = GetConsoleWindow();
  HMONITOR monitor = nullptr;
  if (console && IsWindowVisible(console))
    monitor = MonitorFromWindow(console, MONITOR_DEFAULTTONULL);
  if (!monitor && GetForegroundWindow())
    monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTONULL);
  POINT pointer;
  if (!monitor && GetCursorPos(&pointer))
    monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
  return monitor;
}

// Covers the whole of the monitor the window stands on.
static bool coverMonitor(HMONITOR monitor) {
  MONITORINFO info;
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  const RECT &whole = info.rcMonitor;
  return SetWindowPos(screen.window, HWND_TOP, whole.left, whole.top, whole.right - whole.left,
                      whole.bottom - whole.top, SWP_SHOWWINDOW) != 0;
}

bool screenOpen(WNDPROC handler) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW type = {};
  type.lpfnWndProc = handler;
  type.hInstance = instance;
  type.lpszClassName = windowClass;
  type.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  if (!RegisterClassW(&type)) return false;
  HMONITOR monitor = startMonitor();
  screen.window = CreateWindowExW(0, windowClass, L"splash", WS_POPUP, 0, 0, vgaDotsWide,
                                  vgaLinesHigh, nullptr, nullptr, instance, nullptr);
  if (!screen.window) return false;
  if (!coverMonitor(monitor ? monitor
                            : MonitorFromWindow(screen.window, MONITOR_DEFAULTTOPRIMARY))) {
    DestroyWindow(screen.window);
    screen.window = nullptr;
    return false;
  }
  SetForegroundWindow(screen.window);
  SetFocus(screen.window);
  screenInvalidate();
  return true;
}

void screenFollowMonitor() {
  coverMonitor(MonitorFromWindow(screen.window, MONITOR_DEFAULTTONEAREST));
  screenInvalidate();
}

void screenInvalidate() { screen.barsDrawn = false; }

RECT screenPictureArea(int width, int height) {
  int areaWidth = width, areaHeight = height;
  if ((long)width * 3 > (long)height * 4)
    areaWidth = height * 4 / 3;
  else
    areaHeight = width * 3 / 4;
  RECT area;
  area.left = (width - areaWidth) / 2;
  area.top = (height - areaHeight) / 2;
  area.right = area.left + areaWidth;
  area.bottom = area.top + areaHeight;
  return area;
}

// The client area outside the picture, in black; a new scaler when the area's size changed.
static void drawBars(HDC dc) {
  RECT client;
  GetClientRect(screen.window, &client);
  RECT area = screenPictureArea(client.right, client.bottom);
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width != screen.area.right - screen.area.left ||
      height != screen.area.bottom - screen.area.top || screen.scaled.empty()) {
    scalerSetUp(screen.scaler, vgaDotsWide, vgaLinesHigh, width, height);
    screen.scaled.assign((size_t)width * height, 0);
  }
  screen.area = area;
  screen.clientWidth = client.right;
  screen.clientHeight = client.bottom;
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RECT bars[4] = {{0, 0, client.right, area.top},
                  {0, area.bottom, client.right, client.bottom},
                  {0, area.top, area.left, area.bottom},
                  {area.right, area.top, client.right, area.bottom}};
  for (const RECT &bar : bars)
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  screen.barsDrawn = true;
}

// After the first picture only the rows that changed are scaled and handed to GDI: the
// bitmap keeps the rest.
void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font) {
  HDC dc = GetDC(screen.window);
  if (!dc) return;
  bool whole = !screen.barsDrawn;
  if (whole) drawBars(dc);
  int width = screen.area.right - screen.area.left, height = screen.area.bottom - screen.area.top;
  if (width > 0 && height > 0) {
    vgaRenderPicture(frame, text, font, screen.dots);
    // 0xRRGGBB words are the bytes blue, green, red, unused: a 32-bit DIB's own order.
    ScaledRows rows = {0, height};
    if (whole)
      scalerDraw(screen.scaler, screen.dots, screen.scaled.data(), width * 4);
    else
      rows = scalerRedraw(screen.scaler, screen.dots, screen.scaled.data(), width * 4);
    int count = rows.bottom - rows.top;
    BITMAPINFO picture = {};
    picture.bmiHeader.biSize = sizeof picture.bmiHeader;
    picture.bmiHeader.biWidth = width;
    picture.bmiHeader.biHeight = -count;  // top row first
    picture.bmiHeader.biPlanes = 1;
    picture.bmiHeader.biBitCount = 32;
    picture.bmiHeader.biCompression = BI_RGB;
    if (count > 0)
      SetDIBitsToDevice(dc, screen.area.left, screen.area.top + rows.top, (DWORD)width,
                        (DWORD)count, 0, 0, 0, (UINT)count,
                        screen.scaled.data() + (size_t)rows.top * width, &picture, DIB_RGB_COLORS);
  }
  ReleaseDC(screen.window, dc);
}
