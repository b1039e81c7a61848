// Running tests/toolkit/pictures.py (Pillow) from a test, and the raw pictures it writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/image.h"

namespace picturetest {

inline std::string ScriptPath() {
  const char* src = std::getenv("PXQ_SOURCE_DIR");
  return std::string(src ? src : PXQ_SOURCE_DIR_FALLBACK) + "/tests/toolkit/pictures.py";
}

// Runs a command; its standard output, and its exit status in *status.
inline std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return "cannot start " + command;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

// pictures.py with the arguments (each quoted); the output, or the failure text in *error.
inline std::string Pillow(const std::string& args, std::string* error) {
  int status = 0;
  std::string out = Run("/usr/bin/python3 '" + ScriptPath() + "' " + args, &status);
  if (status != 0) *error = "pictures.py " + args + " failed: " + out;
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A raw picture of pictures.py ("w h\n" and RGBA bytes); Width 0 when it cannot be read.
inline toolkit::Image ReadRaw(const std::string& path) {
  std::string data = ReadFile(path);
  toolkit::Image img;
  size_t nl = data.find('\n');
  if (nl == std::string::npos) return img;
  std::istringstream head(data.substr(0, nl));
  head >> img.Width >> img.Height;
  img.Pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(nl + 1), data.end());
  if (img.Pixels.size() != static_cast<size_t>(img.Width) * img.Height * 4) img.Width = img.Height = 0;
  return img;
}

inline void WriteRaw(const toolkit::Image& img, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << img.Width << " " << img.Height << "\n";
  out.write(reinterpret_cast<const char*>(img.Pixels.data()), static_cast<std::streamsize>(img.Pixels.size()));
}

// An uncompressed little-endian RGB TIFF of the picture (one strip, the alpha channel left out), written
// by hand: a TIFF that no image library of ours has touched.
inline std::string RgbTiff(const toolkit::Image& img) {
  std::string out = "II";
  auto u16 = [&](uint16_t v) { out.push_back(static_cast<char>(v & 0xFF)); out.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v & 0xFFFF)); u16(static_cast<uint16_t>(v >> 16)); };
  const uint32_t bytes = static_cast<uint32_t>(img.Width) * img.Height * 3;
  const uint16_t entries = 10;
  const uint32_t ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
  u16(42);
  u32(ifd);
  u16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(static_cast<uint16_t>(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 4, 1, static_cast<uint32_t>(img.Width));
  entry(257, 4, 1, static_cast<uint32_t>(img.Height));
  entry(258, 3, 3, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, static_cast<uint32_t>(img.Height));
  entry(279, 4, 1, bytes);
  entry(284, 3, 1, 1);
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  for (size_t i = 0; i < img.Pixels.size(); i += 4) out.append(reinterpret_cast<const char*>(&img.Pixels[i]), 3);
  return out;
}

// The largest difference of one channel between two pictures of the same size (-1 for other sizes).
inline int MaxDiff(const toolkit::Image& a, const toolkit::Image& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return -1;
  int worst = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) worst = std::max(worst, std::abs(a.Pixels[i] - b.Pixels[i]));
  return worst;
}

}  // namespace picturetest
