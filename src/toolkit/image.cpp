/*
 * Recognises pictures by their first bytes, decodes them to 8-bit RGBA, resizes them and encodes
 * them as PNG or JPEG. ReadImageFile feeds DecodeImage, which checks the byte limit and picks a
 * decoder: libtiff for TIFF, the picture decoders for the others. Writing encodes in memory first
 * and then passes the bytes to StagedFile, whose Open, Write and Commit run in that order and
 * replace the destination only at the end. Base64 text takes the same route to disk without being
 * decoded as a picture.
 */
#include "toolkit/image.h"

// The encoder below is inlined into our functions; its own warnings are not ours to fix.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "toolkit/picture_decoders.h"
#include "toolkit/random.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
// Only the encoder: it writes our own pixels. Pictures from outside go through picture_decoders.h.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace toolkit {

namespace {

// Reads errno, so it has to run right after the failed system call, before a close or another call
// can change it.
Error SysError(const std::string& what, const std::string& path) {
  return Error(what + " " + path + ": " + std::strerror(errno));
}

// A file beside `destination` that takes its place on Commit and disappears otherwise.
class StagedFile {
 public:
  // Cleans up whatever Commit did not finish. An empty tmp_ means there is nothing to remove, as
  // before Open and after a successful rename.
  ~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
  }
  // Creates the temporary file in the destination's own directory, because rename does not work
  // across file systems. The destination itself is not touched here.
  Error Open(const std::string& destination) {
    dest_ = destination;
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = destination + ".tmp-" + GenerateRandomString("0123456789abcdef", 12);
      // O_EXCL makes the call fail when the name is taken, so another writer's file is never
      // opened. Only that case, EEXIST, is tried again with a new random name, up to eight
      // attempts in all.
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        tmp_ = name;
        return Error();
      }
      if (errno != EEXIST) break;
    }
    return SysError("open", destination);
  }
  // A single write may take fewer bytes than asked, so the loop goes on with the rest, and a call
  // interrupted by a signal is repeated. With n of 0 nothing is written and the result is success.
  Error Write(const char* data, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return SysError("write", dest_);
      data += w;
      n -= static_cast<size_t>(w);
    }
    return Error();
  }
  // Closes before renaming because close can still report a write error, and the destination then
  // keeps its old content. The rename swaps the name in one step, so a reader finds either the old
  // file or the complete new one.
  Error Commit() {
    int fd = fd_;
    // Cleared before the close, so the destructor cannot close the same number a second time when
    // it may already belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) return SysError("close", dest_);
    if (::rename(tmp_.c_str(), dest_.c_str()) != 0) return SysError("rename", dest_);
    // The temporary name no longer exists after the rename; clearing it keeps the destructor from
    // trying to unlink it.
    tmp_.clear();
    return Error();
  }

 private:
  int fd_ = -1;
  std::string tmp_, dest_;
};

// The padding sign '=' also gives -1, so DecodeBase64 has to deal with it before asking for a
// value.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with required padding; CR and LF are skipped.
Error DecodeBase64(std::string_view data, std::string* out) {
  // On an error the output may be left with the bytes decoded so far.
  out->clear();
  out->reserve(data.size() / 4 * 3);
  int quad[4];
  int n = 0;
  bool ended = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '\r' || c == '\n') continue;
    const std::string bad = "illegal base64 data at input byte " + std::to_string(i);
    // After the padding only line breaks may follow, so two padded texts joined together are
    // refused.
    if (ended) return Error(bad);
    if (c == '=') {
      // One character carries just 6 bits, less than a byte, so padding needs at least two
      // characters before it.
      if (n < 2) return Error(bad);
      // "xx==" or "xxx=": the rest of the quantum must be padding.
      int pads = 4 - n;
      size_t j = i;
      for (int p = 0; p < pads; ++p) {
        while (j < data.size() && (data[j] == '\r' || data[j] == '\n')) ++j;
        if (j >= data.size() || data[j] != '=') return Error("illegal base64 data at input byte " + std::to_string(j));
        // Leaves i on the last padding sign read, and the increment of the outer loop then steps
        // past it.
        i = j++;
      }
      if (n == 2) {
        // Two characters hold 12 bits, 8 for the byte and 4 that must be zero. "TQ==" gives "M",
        // while "TR==" is refused instead of passing as a second spelling of it.
        if (quad[1] & 0x0f) return Error(bad);
        out->push_back(static_cast<char>(quad[0] << 2 | quad[1] >> 4));
      } else {
        // Three characters hold 18 bits for two bytes, so the lowest 2 bits must be zero.
        if (quad[2] & 0x03) return Error(bad);
        out->push_back(static_cast<char>(quad[0] << 2 | quad[1] >> 4));
        out->push_back(static_cast<char>((quad[1] & 0x0f) << 4 | quad[2] >> 2));
      }
      n = 0;
      ended = true;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0) return Error(bad);
    quad[n++] = v;
    if (n == 4) {
      // Four values of 6 bits make three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110,
      // which is "Man".
      out->push_back(static_cast<char>(quad[0] << 2 | quad[1] >> 4));
      out->push_back(static_cast<char>((quad[1] & 0x0f) << 4 | quad[2] >> 2));
      out->push_back(static_cast<char>((quad[2] & 0x03) << 6 | quad[3]));
      n = 0;
    }
  }
  if (n != 0) return Error("illegal base64 data at input byte " + std::to_string(data.size()));
  return Error();
}

// In-memory reading for libtiff.
struct TiffSource {
  // Only a view, so the caller's bytes must outlive the TIFF handle that reads them.
  std::string_view data;
  toff_t pos = 0;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<TiffSource*>(h);
  // A seek may leave pos beyond the end, so this test has to come before the subtraction below,
  // which would wrap around.
  if (s->pos >= s->data.size()) return 0;
  size_t n = std::min<size_t>(static_cast<size_t>(size), s->data.size() - s->pos);
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
// toff_t is unsigned, so a backward move arrives as a very large number and the sum wraps round to
// the right place. The new position is not checked here; TiffRead returns 0 for one past the end.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->data.size() : 0;
  s->pos = base + off;
  return s->pos;
}
// Nothing to release, since the source is a local variable of DecodeTiff.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }
// Returning 0 tells libtiff that the data cannot be mapped, so it reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

bool ImgStarts(std::string_view b, std::string_view magic, size_t at = 0) {
  return b.size() >= at + magic.size() && b.compare(at, magic.size(), magic) == 0;
}

// Whether a bitmap's first bytes hold, after its 14-byte file header, the size of one of the known
// bitmap info headers (two letters alone would let any text starting "BM" through).
bool ImgIsBitmapHead(std::string_view head) {
  // 18 bytes are the 14 of the file header and the 4 of the size field read below.
  if (head.size() < 18 || !ImgStarts(head, "BM")) return false;
  uint32_t info = 0;
  // The field is little-endian, so the loop starts at its highest byte: 28 00 00 00 gives 40.
  for (int i = 3; i >= 0; --i) info = (info << 8) | static_cast<unsigned char>(head[14 + static_cast<size_t>(i)]);
  return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
}

Error ImgSizeRefused(uint64_t w, uint64_t h, uint64_t cap) {
  return Error("image: a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
               std::to_string(cap) + " pixels");
}

// Reads the size from the directory, checks it, and only then allocates and decodes. All libtiff
// failures end in one of the errors returned here.
std::pair<Image, Error> DecodeTiff(std::string_view bytes, uint64_t maxPixels) {
  // These handlers are global to libtiff. Null drops its messages, and failures are seen through
  // the return values instead.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TiffSource src{bytes, 0};
  // libtiff's own buffers (strips, tiles, directories) are capped like the pixels: no single one may
  // take more than the decoder memory of the allowed pixels.
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
  if (!options) return {Image{}, Error("image: TIFF: no memory for the reader")};
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options.get(), static_cast<tmsize_t>(std::min<uint64_t>(maxPixels * picture::kDecoderMemoryPerPixel + (uint64_t{16} << 20),
                                                              uint64_t{1} << 40)));
  // Declared after src and options, so it is destroyed first and TIFFClose can still call back
  // into src.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFClientOpenExt("memory", "rm", &src, TiffRead, TiffWrite, TiffSeek,
                                                               TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()),
                                             &TIFFClose);
  if (!tif) return {Image{}, Error("image: unreadable TIFF data")};
  // TIFFGetField leaves its target alone when a tag is missing, so the zeros make a file without a
  // size fail the test below.
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0) return {Image{}, Error("image: unreadable TIFF data")};
  // Must come before the raster is allocated, because a file of a few bytes can claim billions of
  // pixels.
  if (Error err = picture::CheckPictureSize(w, h, ImageLimits{maxPixels, kDefaultMaxImageBytes})) return {Image{}, err};
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // TOPLEFT puts the top row first, as Image has it; libtiff's plain call would start with the
  // bottom row. The final 0 asks it to carry on after a decoding error where it can.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
    return {Image{}, Error("image: unreadable TIFF data")};
  Image img;
  img.Width = static_cast<int>(w);
  img.Height = static_cast<int>(h);
  img.Pixels.resize(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    uint32_t p = raster[i];
    uint8_t a = static_cast<uint8_t>(TIFFGetA(p));
    uint8_t rgb[3] = {static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)),
                      static_cast<uint8_t>(TIFFGetB(p))};
    for (int c = 0; c < 3; ++c) img.Pixels[i * 4 + c] = rgb[c];
    img.Pixels[i * 4 + 3] = a;
  }
  return {std::move(img), Error()};
}

// A sinc curve under a wider sinc window: 1 at the centre, 0 from 3 outward. The early return
// avoids 0/0. Some weights are negative, about -0.135 at 1.5, so weighted sums can leave the range
// 0 to 255.
double Lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source samples that feed one destination sample: weights[k] belongs to sample first + k.
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

// Filter taps mapping `srcLen` samples onto `dstLen`.
std::vector<Tap> MakeTaps(int srcLen, int dstLen) {
  std::vector<Tap> taps(static_cast<size_t>(dstLen));
  const double scale = static_cast<double>(srcLen) / dstLen;
  const double stretch = std::max(1.0, scale);  // widen the kernel when shrinking
  const double support = 3.0 * stretch;
  for (int i = 0; i < dstLen; ++i) {
    // Pixel centres lie at half positions. Shrinking 4 samples to 2 gives a scale of 2, and
    // destination sample 0 is centred at 1.0, the border between source samples 0 and 1.
    const double center = (i + 0.5) * scale;
    int lo = static_cast<int>(std::floor(center - support));
    int hi = static_cast<int>(std::ceil(center + support));
    // Near an edge the window is cut to the samples that exist, so a Tap there has fewer weights.
    lo = std::max(lo, 0);
    hi = std::min(hi, srcLen - 1);
    Tap& t = taps[static_cast<size_t>(i)];
    t.first = lo;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      double w = Lanczos3((j + 0.5 - center) / stretch);
      t.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Makes the weights add up to 1, so a flat colour keeps its value even where the window was
    // cut at an edge.
    if (sum != 0)
      for (float& w : t.weights) w = static_cast<float>(w / sum);
  }
  return taps;
}

// The test is written as !(v > 0) so that NaN gives 0 too; converting NaN to an integer is
// undefined. Adding 0.5 rounds to the nearest value, 127.6 to 128.
uint8_t Clamp8(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace

ContentFormat SniffFormat(std::string_view head) {
  if (ImgStarts(head, "\x89PNG\r\n\x1a\n")) return ContentFormat::PNG;
  if (ImgStarts(head, "\xFF\xD8\xFF")) return ContentFormat::JPEG;
  if (ImgStarts(head, "GIF87a") || ImgStarts(head, "GIF89a")) return ContentFormat::GIF;
  if (ImgIsBitmapHead(head)) return ContentFormat::BMP;
  // The lengths are given because the signatures contain a zero byte, which would otherwise end
  // the literal early. The ICO test needs the same.
  if (ImgStarts(head, std::string_view("II*\0", 4)) || ImgStarts(head, std::string_view("MM\0*", 4))) return ContentFormat::TIFF;
  // Bytes 4 to 7 of a RIFF file hold its size, so the WEBP mark is looked for at offset 8.
  if (ImgStarts(head, "RIFF") && ImgStarts(head, "WEBP", 8)) return ContentFormat::WebP;
  if (ImgStarts(head, std::string_view("\0\0\1\0", 4))) return ContentFormat::ICO;
  if (ImgStarts(head, "%PDF-")) return ContentFormat::PDF;
  return ContentFormat::Unknown;
}

const char* FormatName(ContentFormat format) {
  switch (format) {
    case ContentFormat::PNG: return "PNG";
    case ContentFormat::JPEG: return "JPEG";
    case ContentFormat::GIF: return "GIF";
    case ContentFormat::BMP: return "BMP";
    case ContentFormat::TIFF: return "TIFF";
    case ContentFormat::WebP: return "WebP";
    case ContentFormat::ICO: return "ICO";
    case ContentFormat::PDF: return "PDF";
    case ContentFormat::Unknown: break;
  }
  return "unknown";
}

namespace {
// The data part of a base64 picture text (the rule of DecodeBase64Picture), or false without a comma.
bool ImgPictureData(std::string_view text, std::string_view* data) {
  *data = text;
  // Only a text with this prefix is cut at its first comma; others count as bare base64.
  // "data:image/png;base64,TWFu" leaves "TWFu".
  if (text.size() >= 10 && text.compare(0, 10, "data:image") == 0) {
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    *data = text.substr(comma + 1);
  }
  return true;
}
}  // namespace

// Undoes the base64 only. Whether the bytes are a picture is not checked; DecodeImage decides
// that.
std::pair<std::string, Error> DecodeBase64Picture(std::string_view base64String) {
  std::string_view data;
  if (!ImgPictureData(base64String, &data)) return {"", Error("invalid base64 string")};
  std::string bytes;
  if (Error err = DecodeBase64(data, &bytes)) return {"", err};
  return {std::move(bytes), Error()};
}

Error Base64ToImage(const std::string& base64String, const std::string& destination) {
  std::string_view data;
  if (!ImgPictureData(base64String, &data)) return Error("invalid base64 string");
  std::string bytes;
  // The decoding error is held back until the file has been opened, so a destination that cannot
  // be written is reported first. In both cases the destination keeps its content, since only
  // Commit replaces it.
  Error decodeErr = DecodeBase64(data, &bytes);
  StagedFile file;
  if (Error err = file.Open(destination)) return err;
  if (decodeErr) return decodeErr;
  if (Error err = file.Write(bytes.data(), bytes.size())) return err;
  return file.Commit();
}

// The format is taken from the bytes alone, so a wrong file extension does no harm. The byte limit
// is tested before any decoder sees the data.
std::pair<Image, Error> DecodeImage(std::string_view bytes, const ImageLimits& limits) {
  if (bytes.size() > limits.MaxBytes)
    return {Image{}, Error("image: " + std::to_string(bytes.size()) + " bytes are more than the limit of " +
                           std::to_string(limits.MaxBytes) + " bytes")};
  const ContentFormat format = SniffFormat(bytes.substr(0, kSniffBytes));
  switch (format) {
    case ContentFormat::TIFF: return DecodeTiff(bytes, limits.MaxPixels);
    case ContentFormat::PNG: return picture::DecodePNG(bytes, limits);
    case ContentFormat::JPEG: return picture::DecodeJPEG(bytes, limits);
    case ContentFormat::GIF: return picture::DecodeGIF(bytes, limits);
    case ContentFormat::BMP: return picture::DecodeBMP(bytes, limits);
    case ContentFormat::Unknown: return {Image{}, Error("image: the data is no known picture format")};
    // Reached by formats that are recognised but have no decoder here, WebP, ICO and PDF, so the
    // error can name them.
    default: return {Image{}, Error(std::string("image: ") + FormatName(format) + " pictures are not decoded")};
  }
}

std::pair<Image, Error> ReadImageFile(const std::string& path, const ImageLimits& limits) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {Image{}, SysError("open", path)};
  struct stat st {};
  // Refuses a large regular file before reading it. A failed fstat is not an error, because the
  // loop below keeps its own check, which also covers sources such as pipes that report no size.
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limits.MaxBytes) {
    ::close(fd);
    return {Image{}, Error("image: " + path + " is larger than the limit of " + std::to_string(limits.MaxBytes) +
                           " bytes")};
  }
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before the close, which could overwrite errno.
      Error err = SysError("read", path);
      ::close(fd);
      return {Image{}, err};
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // At most one buffer of 64 KiB is held beyond the limit.
    if (data.size() > limits.MaxBytes) break;  // grew while read; DecodeImage refuses it
  }
  ::close(fd);
  return DecodeImage(data, limits);
}

// Filters in two passes, rows into mid and then columns into fin, so a pixel costs the sum of the
// two tap counts and not their product. A picture that already has the wanted size is returned as
// a copy.
std::pair<Image, Error> ResizeImage(const Image& src, int width, int height, uint64_t maxPixels) {
  if (width < 1 || height < 1) return {Image{}, Error("image: a resize needs a width and a height of at least 1")};
  // The loops below index Pixels by width and height alone, so its length has to match them
  // exactly.
  if (src.Width < 1 || src.Height < 1 || src.Pixels.size() != static_cast<size_t>(src.Width) * src.Height * 4)
    return {Image{}, Error("image: no pixels to resize")};
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels)
    return {Image{}, ImgSizeRefused(static_cast<uint64_t>(width), static_cast<uint64_t>(height), maxPixels)};
  const int sw = src.Width, sh = src.Height;
  if (sw == width && sh == height) return {src, Error()};
  // Work on premultiplied colour so transparent pixels do not bleed their colour.
  std::vector<float> pre(static_cast<size_t>(sw) * sh * 4);
  for (size_t i = 0; i < static_cast<size_t>(sw) * sh; ++i) {
    float a = src.Pixels[i * 4 + 3] / 255.0f;
    // Colours are scaled by alpha while alpha itself stays at 0 to 255: 200 at alpha 128 becomes
    // about 100.4.
    for (int c = 0; c < 3; ++c) pre[i * 4 + c] = src.Pixels[i * 4 + c] * a;
    pre[i * 4 + 3] = src.Pixels[i * 4 + 3];
  }
  // Each pass runs only when its dimension changes.
  std::vector<float> mid;
  if (sw != width) {
    const auto hx = MakeTaps(sw, width);
    mid.resize(static_cast<size_t>(width) * sh * 4);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < width; ++x) {
        const Tap& t = hx[static_cast<size_t>(x)];
        float acc[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < t.weights.size(); ++k) {
          const float* p = &pre[(static_cast<size_t>(y) * sw + t.first + k) * 4];
          for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weights[k];
        }
        // The intermediate is a picture of its own: the ringing of the first pass is cut at the range
        // of a channel before the second pass reads it (as 8-bit resamplers do).
        if (sh != height)
          for (float& v : acc) v = std::clamp(v, 0.0f, 255.0f);
        std::memcpy(&mid[(static_cast<size_t>(y) * width + x) * 4], acc, sizeof acc);
      }
  } else {
    // With the width unchanged, the premultiplied pixels serve as the intermediate without a copy.
    mid = std::move(pre);
  }
  std::vector<float> fin;
  if (sh != height) {
    const auto vy = MakeTaps(sh, height);
    fin.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const Tap& t = vy[static_cast<size_t>(y)];
      for (int x = 0; x < width; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < t.weights.size(); ++k) {
          // Here t.first + k is a row, and rows of mid already have the new width.
          const float* p = &mid[((t.first + k) * width + x) * 4];
          for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weights[k];
        }
        std::memcpy(&fin[(static_cast<size_t>(y) * width + x) * 4], acc, sizeof acc);
      }
    }
  } else {
    fin = std::move(mid);
  }
  Image out;
  out.Width = width;
  out.Height = height;
  out.Pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const float* acc = &fin[i * 4];
    uint8_t* o = &out.Pixels[i * 4];
    const uint8_t a = Clamp8(acc[3]);
    o[3] = a;
    // Undoes the scaling by alpha: 100.4 * 255 / 128 is 200 again. A fully transparent pixel is
    // set to black, which also avoids dividing by zero.
    for (int c = 0; c < 3; ++c) o[c] = a == 0 ? 0 : Clamp8(acc[c] * 255.0f / a);
  }
  return {std::move(out), Error()};
}

std::pair<Image, Error> ResizeImageToWidth(const Image& src, int width, uint64_t maxPixels) {
  if (src.Width < 1 || src.Height < 1) return {Image{}, Error("image: no pixels to resize")};
  // Keeps the proportions and rounds to the nearest row: 1000 x 333 at width 100 gives 33.3 and so
  // 33.
  const double h = std::floor(static_cast<double>(width) * src.Height / src.Width + 0.5);
  // Tested while still a double, because a narrow, very tall picture can give a height that no int
  // holds.
  if (h > static_cast<double>(maxPixels)) return {Image{}, ImgSizeRefused(static_cast<uint64_t>(width), static_cast<uint64_t>(h), maxPixels)};
  // A very flat picture would round to no rows at all: 1000 x 2 at width 100 gives 0, raised to 1.
  // A width below 1 is refused by ResizeImage.
  return ResizeImage(src, width, std::max(1, static_cast<int>(h)), maxPixels);
}

std::pair<std::string, Error> EncodePNG(const Image& img) {
  if (img.Width < 1 || img.Height < 1 || img.Pixels.size() != static_cast<size_t>(img.Width) * img.Height * 4)
    return {"", Error("image: no pixels to encode")};
  std::string out;
  // The encoder delivers its output through a C callback. The lambda captures nothing, so it
  // converts to a function pointer, and the string reaches it as ctx.
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  bool opaque = true;
  // Starts at the first alpha byte, steps from pixel to pixel and stops at the first one that is
  // not 255.
  for (size_t i = 3; i < img.Pixels.size() && opaque; i += 4) opaque = img.Pixels[i] == 255;
  int ok = 0;
  if (opaque) {
    // Without transparency the alpha channel carries nothing, so the pixels are repacked to three
    // bytes each and the file gets no alpha.
    std::vector<uint8_t> rgb(static_cast<size_t>(img.Width) * img.Height * 3);
    for (size_t i = 0, j = 0; i < img.Pixels.size(); i += 4, j += 3) std::memcpy(&rgb[j], &img.Pixels[i], 3);
    ok = stbi_write_png_to_func(sink, &out, img.Width, img.Height, 3, rgb.data(), img.Width * 3);
  } else {
    ok = stbi_write_png_to_func(sink, &out, img.Width, img.Height, 4, img.Pixels.data(), img.Width * 4);
  }
  if (!ok) return {"", Error("image: PNG encoding failed")};
  return {std::move(out), Error()};
}

std::pair<std::string, Error> EncodeJPEG(const Image& img, int quality) {
  if (img.Width < 1 || img.Height < 1 || img.Pixels.size() != static_cast<size_t>(img.Width) * img.Height * 4)
    return {"", Error("image: no pixels to encode")};
  // JPEG stores each side in 16 bits.
  if (img.Width > 65535 || img.Height > 65535) return {"", Error("image: a JPEG picture is at most 65535 pixels a side")};
  std::string out;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  // JPEG has no alpha: the encoder skips the fourth channel, so transparent pixels appear in their
  // stored colour.
  if (!stbi_write_jpg_to_func(sink, &out, img.Width, img.Height, 4, img.Pixels.data(), std::clamp(quality, 1, 100)))
    return {"", Error("image: JPEG encoding failed")};
  return {std::move(out), Error()};
}

std::pair<std::string, Error> EncodeImageFor(const Image& img, std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // The extension is looked for behind the last slash only, so a dot in a directory name does not
  // count: "a.b/pic" has no extension and is refused.
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(base.substr(dot));
  // tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return EncodePNG(img);
  if (ext == ".jpg" || ext == ".jpeg") return EncodeJPEG(img);
  return {"", Error("image: no picture format for the extension \"" + ext + "\" of " + std::string(path) +
                  " (.png, .jpg or .jpeg)")};
}

// Encodes before opening anything, so an unknown extension or an empty picture leaves no trace on
// disk.
Error WriteImageFile(const Image& img, const std::string& path) {
  auto [bytes, err] = EncodeImageFor(img, path);
  if (err) return err;
  StagedFile file;
  if (Error e = file.Open(path)) return e;
  if (Error e = file.Write(bytes.data(), bytes.size())) return e;
  return file.Commit();
}

// Writes PNG whatever the extension of the path, unlike WriteImageFile.
Error WritePNGFile(const Image& img, const std::string& path) {
  auto [png, err] = EncodePNG(img);
  if (err) return err;
  StagedFile file;
  if (Error e = file.Open(path)) return e;
  if (Error e = file.Write(png.data(), png.size())) return e;
  return file.Commit();
}

}  // namespace toolkit
