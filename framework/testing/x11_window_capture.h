// Reading back what an editor drew into an X window, for display tests under a private
// Xvfb: whether a window is viewable and its size, its pixels as RGBA, waiting until it shows
// a drawn editor and saving that as a PNG for review, and finding a top-level window by its
// title. [test thread] Header only; tests link X11 and the window library (PNG writer).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/window/png_file.h"

// X headers last: their macros clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brimholt::testing {

inline bool viewable(Display* d, Window w, int& width, int& height) {
  XWindowAttributes a{};
  if (w == 0 || XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) return false;
  width = a.width;
  height = a.height;
  return true;
}

// The window's pixels as RGBA (empty when it cannot be read).
inline std::vector<std::uint8_t> window_pixels(Display* d, Window w, int& width, int& height) {
  XSync(d, False);
  if (!viewable(d, w, width, height)) return {};
  XImage* image =
      XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
  };
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      std::uint8_t* out =
          &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u];
      out[0] = channel(p, image->red_mask);
      out[1] = channel(p, image->green_mask);
      out[2] = channel(p, image->blue_mask);
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return rgba;
}

inline std::size_t distinct_colours(const std::vector<std::uint8_t>& rgba) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 12) {  // every third pixel is plenty
    colours.insert(static_cast<std::uint32_t>(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16));
  }
  return colours.size();
}

// Pumps until the window shows a drawn editor (many colours), then writes it to a PNG.
inline ::testing::AssertionResult save_drawn_window(Display* d, Window w, const std::string& path,
                                                    const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    rgba = window_pixels(d, w, width, height);
    if (distinct_colours(rgba) > 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (distinct_colours(rgba) <= 200) return ::testing::AssertionFailure() << "the window shows no drawn editor";
  std::filesystem::remove(path);
  std::string error;
  if (!window::write_png(path, width, height, rgba, &error)) return ::testing::AssertionFailure() << error;
  std::cout << "rendered " << path << "\n";
  return ::testing::AssertionSuccess();
}

inline Window find_top_level(Display* d, const char* title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0 && children != nullptr) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
        if (std::string(name) == title) found = children[i];
        XFree(name);
      }
    }
    XFree(children);
  }
  return found;
}

}  // namespace brimholt::testing
