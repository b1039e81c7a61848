// Images: writing a browser's base64 image into a file, decoding, Lanczos-3 resizing and PNG encoding.
//
// An Image holds 8-bit RGBA pixels, row by row from the top left, with straight (not premultiplied)
// alpha. Images are plain values; all functions are thread-safe and share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"

namespace toolkit {

struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes, RGBA
};

// Limits of decoding: a picture whose header declares more than `MaxPixels` pixels, or whose bytes are
// more than `MaxBytes`, is refused before any pixel is allocated (a few hundred bytes of PNG can declare
// 50,000 x 50,000 pixels).
constexpr uint64_t kDefaultMaxPixels = 64'000'000;
constexpr size_t kDefaultMaxImageBytes = size_t{256} << 20;
struct ImageLimits {
  uint64_t MaxPixels = kDefaultMaxPixels;
  size_t MaxBytes = kDefaultMaxImageBytes;
};

// What the first bytes of a file say it is. PNG, JPEG, GIF, BMP and TIFF are decoded; WebP, ICO and PDF
// are only recognised.
enum class ContentFormat { Unknown, PNG, JPEG, GIF, BMP, TIFF, WebP, ICO, PDF };
// The bytes the sniffer looks at, at most (a BMP needs its info header's size after the file header).
constexpr size_t kSniffBytes = 18;
ContentFormat SniffFormat(std::string_view head);
// "PNG", "JPEG", "GIF", "BMP", "TIFF", "WebP", "ICO", "PDF" or "unknown".
const char* FormatName(ContentFormat format);

// The bytes of a base64 picture: a text of at least 10 characters that begins with "data:image" is a
// data URL whose data follows the first "," ("invalid base64 string" without one); any other text is
// data as a whole. Standard base64 with "=" padding; carriage returns and line feeds are skipped.
std::pair<std::string, Error> DecodeBase64Picture(std::string_view base64String);

// Writes the bytes of a base64 image into `destination`. A text of at least 10 characters that begins
// with "data:image" is a data URL: its data follows the first "," ("invalid base64 string" without
// one); any other text is data as a whole. The data is standard base64 with "=" padding; carriage
// returns and line feeds are skipped. The bytes go into a temporary file beside the destination that
// replaces it only once everything is decoded and written, so a failure leaves no partial file and an
// existing destination unchanged. The media type is not looked at.
Error Base64ToImage(const std::string& base64String, const std::string& destination);

// Decodes PNG, JPEG, GIF (first frame), BMP or TIFF bytes, recognised by their content. The size is read
// from the header and checked against the limits before the pixels are decoded.
std::pair<Image, Error> DecodeImage(std::string_view bytes, const ImageLimits& limits = {});
// The file's bytes (refused when it is larger than the byte limit), decoded.
std::pair<Image, Error> ReadImageFile(const std::string& path, const ImageLimits& limits = {});

// The image scaled to width x height (each at least 1) with a Lanczos-3 filter on premultiplied colour.
// A dimension that already has its target size is copied, not resampled (the same size gives the same
// pixels). A result of more than `maxPixels` pixels is refused.
std::pair<Image, Error> ResizeImage(const Image& src, int width, int height, uint64_t maxPixels = kDefaultMaxPixels);
// The image scaled to `width` with the height in proportion: max(1, floor(width * h / w + 0.5)).
std::pair<Image, Error> ResizeImageToWidth(const Image& src, int width, uint64_t maxPixels = kDefaultMaxPixels);

// The PNG file bytes of the image (RGB when every pixel is opaque, RGBA otherwise).
std::pair<std::string, Error> EncodePNG(const Image& img);
// The JPEG file bytes of the image at the quality (1 to 100); alpha is dropped.
std::pair<std::string, Error> EncodeJPEG(const Image& img, int quality = 90);
// The file bytes in the format that the path's extension names, in any letter case: PNG for ".png",
// JPEG for ".jpg" and ".jpeg"; any other extension is an error.
std::pair<std::string, Error> EncodeImageFor(const Image& img, std::string_view path);
// Writes the PNG into `path` through a temporary file in the same folder, renamed into place.
Error WritePNGFile(const Image& img, const std::string& path);
// Writes the image in the format of the path's extension (EncodeImageFor) the same way.
Error WriteImageFile(const Image& img, const std::string& path);

}  // namespace toolkit
