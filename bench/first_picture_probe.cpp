// Times how soon a program shows a picture on an X screen: starts the command, then reads the
// whole screen back every few milliseconds until enough pixels of a marker colour are on it.
// Prints two times in seconds after the start: when anything on the screen first changed
// (the window appeared) and when the marker appeared (the picture). The screen should hold
// nothing else that changes (a private X server).
//
// Usage: first_picture_probe R G B -- command [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kTolerance = 16;
constexpr long kMarkerPixels = 2000;
constexpr double kGiveUpSeconds = 20;

struct TScreenSample {
  std::vector<unsigned long> pixels;
};

TScreenSample Sample(Display* display, Window root, int width, int height) {
  TScreenSample sample;
  XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return sample;
  sample.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) sample.pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y);
  XDestroyImage(image);
  return sample;
}

bool Near(unsigned long pixel, int r, int g, int b) {
  const int pr = static_cast<int>((pixel >> 16) & 255), pg = static_cast<int>((pixel >> 8) & 255),
            pb = static_cast<int>(pixel & 255);
  return std::abs(pr - r) <= kTolerance && std::abs(pg - g) <= kTolerance && std::abs(pb - b) <= kTolerance;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: first_picture_probe R G B -- command [args...]\n");
    return 2;
  }
  const int r = std::atoi(argv[1]), g = std::atoi(argv[2]), b = std::atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_picture_probe: no X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const TScreenSample blank = Sample(display, root, width, height);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  double appeared = -1, shown = -1;
  for (;;) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (now > kGiveUpSeconds) break;
    const TScreenSample sample = Sample(display, root, width, height);
    long marker = 0;
    bool changed = false;
    for (size_t i = 0; i < sample.pixels.size(); ++i) {
      if (sample.pixels[i] != blank.pixels[i]) changed = true;
      if (Near(sample.pixels[i], r, g, b)) ++marker;
    }
    if (changed && appeared < 0) appeared = now;
    if (marker >= kMarkerPixels) {
      shown = now;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  std::printf("%.3f %.3f\n", appeared, shown);
  return shown < 0 ? 1 : 0;
}
