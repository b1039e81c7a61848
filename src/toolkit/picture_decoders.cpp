/*
 * Turns the bytes of a JPEG, PNG, GIF or BMP picture into an Image of four bytes per pixel (red,
 * green, blue, alpha), top row first. Each decoder reads the declared size, passes it to
 * CheckPictureSize and only then allocates the pixels. JPEG and PNG leave the parsing to their
 * libraries, while GIF and BMP are parsed here. A failure comes back as an empty Image with an
 * Error that tests true. Failures inside libjpeg travel by longjmp to PicJpegDecode, which turns
 * them into a PicOutcome for DecodeJPEG.
 */
#include "toolkit/picture_decoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace toolkit::picture {

namespace {

// ---- JPEG ----

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// decoding frame, which holds nothing that needs destroying (the pixels live in the caller's Image).
struct PicJpegFailure {
  // Must stay the first member: libjpeg hands the callbacks only the pointer to mgr, and they cast
  // it to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool endedEarly;
  int warnings;
};

[[noreturn]] void PicJpegExit(j_common_ptr c) {
  auto* f = reinterpret_cast<PicJpegFailure*>(c->err);
  (*c->err->format_message)(c, f->message);
  std::longjmp(f->jump, 1);
}

// Warnings of corrupt data: the data ending early fails the picture; a flood of them ends the decoding.
void PicJpegMessage(j_common_ptr c, int level) {
  // Levels from 0 up are trace messages and are dropped; corrupt-data warnings come with level -1.
  // The counter below lets 100 of them pass, and the 101st jumps out.
  if (level >= 0) return;
  auto* f = reinterpret_cast<PicJpegFailure*>(c->err);
  if (c->err->msg_code == JWRN_JPEG_EOF) f->endedEarly = true;
  if (++f->warnings > 100) {
    std::snprintf(f->message, sizeof f->message, "too many corrupt-data warnings");
    std::longjmp(f->jump, 1);
  }
}

// Progressive pictures of thousands of scans cost time without bound: at most 500.
void PicJpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > 500) {
    auto* f = reinterpret_cast<PicJpegFailure*>(c->err);
    std::snprintf(f->message, sizeof f->message, "more than 500 scans");
    std::longjmp(f->jump, 1);
  }
}

enum class PicOutcome { Decoded, Failed, TooLarge };

// The C-style core: no object with a destructor lives in this frame across the jump.
PicOutcome PicJpegDecode(const unsigned char* data, unsigned long len, const ImageLimits* limits, Image* out,
                         uint64_t* w, uint64_t* h, char* message) {
  PicJpegFailure failure;
  std::memset(&failure, 0, sizeof failure);
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  cinfo.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = PicJpegExit;
  failure.mgr.emit_message = PicJpegMessage;
  // Returns 0 when called directly and 1 when a callback jumps back here. It has to come before
  // the first libjpeg call that can fail. cinfo is already zeroed, so destroying it works even
  // when its creation failed.
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::memcpy(message, failure.message, JMSG_LENGTH_MAX);
    return PicOutcome::Failed;
  }
  jpeg_create_decompress(&cinfo);
  // Set after jpeg_create_decompress, which clears the fields of cinfo other than err and
  // client_data. With MaxPixels at 1,000,000 the cap is 8,000,000 + 16,777,216 = 24,777,216 bytes.
  cinfo.mem->max_memory_to_use = static_cast<long>(
      std::min<uint64_t>(limits->MaxPixels * kDecoderMemoryPerPixel + (uint64_t{16} << 20), uint64_t{1} << 40));
  progress.progress_monitor = PicJpegProgress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, len);
  jpeg_read_header(&cinfo, TRUE);
  *w = cinfo.image_width;
  *h = cinfo.image_height;
  // The Error is a temporary, destroyed at the end of the condition, so no later jump passes over
  // it. Its text is dropped here; DecodeJPEG makes it again from the size left in *w and *h.
  if (CheckPictureSize(*w, *h, *limits)) {
    jpeg_destroy_decompress(&cinfo);
    return PicOutcome::TooLarge;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg converts YCCK to CMYK but not to RGB, so these pictures are finished by hand below.
  // For the others JCS_EXT_RGBA delivers complete pixels with alpha 255.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  const size_t width = cinfo.output_width;
  out->Width = static_cast<int>(cinfo.output_width);
  out->Height = static_cast<int>(cinfo.output_height);
  out->Pixels.assign(width * cinfo.output_height * 4, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out->Pixels[static_cast<size_t>(cinfo.output_scanline) * width * 4];
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (cmyk) {
      // Adobe writes CMYK inverted: each stored byte is 255 minus the ink.
      for (size_t x = 0; x < width; ++x) {
        uint8_t* p = row + x * 4;
        // Read k before p[3] is overwritten with the alpha. With a stored cyan of 200 and a k of
        // 128, red becomes 200 * 128 / 255 = 100.
        const unsigned k = p[3];
        for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(p[ch] * k / 255);
        p[3] = 255;
      }
    }
  }
  if (failure.endedEarly) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, JMSG_LENGTH_MAX, "the data ends before the picture");
    return PicOutcome::Failed;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // jpeg_finish_decompress reads on to the end marker and can raise the same warning, so the flag
  // is tested a second time.
  if (failure.endedEarly) {
    std::snprintf(message, JMSG_LENGTH_MAX, "the data ends before the picture");
    return PicOutcome::Failed;
  }
  return PicOutcome::Decoded;
}

// ---- GIF ----

struct PicReader {
  // A read past the end gives 0 and clears ok, which is never set again, so a caller can read
  // several fields and test ok once. at must not exceed b.size(), because the remaining length is
  // computed by unsigned subtraction.
  std::string_view b;
  size_t at = 0;
  bool ok = true;
  unsigned Byte() {
    if (at >= b.size()) {
      ok = false;
      return 0;
    }
    return static_cast<unsigned char>(b[at++]);
  }
  unsigned LE16() {
    // The low byte is read in a statement of its own, since the order in which the operands of |
    // are evaluated is not fixed. The bytes 2C 01 give 300.
    unsigned lo = Byte();
    return lo | (Byte() << 8);
  }
  void Skip(size_t n) {
    if (b.size() - at < n) {
      ok = false;
      at = b.size();
    } else {
      at += n;
    }
  }
  // The data sub-blocks that follow, up to their terminator, appended to `out` when given.
  void SubBlocks(std::string* out) {
    for (;;) {
      const unsigned n = Byte();
      if (!ok || n == 0) return;
      if (b.size() - at < n) {
        if (out) out->append(b.substr(at));
        ok = false;
        at = b.size();
        return;
      }
      if (out) out->append(b.substr(at, n));
      at += n;
    }
  }
};

Error PicGifError(const std::string& what) { return Error("image: GIF: " + what); }

// The LZW codes of one frame as colour indices, at most `count` of them (a frame cut short leaves the
// rest at index -1, drawn as nothing).
Error PicGifLzw(const std::string& data, int minCode, size_t count, std::vector<int>* indices) {
  if (minCode < 2 || minCode > 11) return PicGifError("bad code size " + std::to_string(minCode));
  indices->assign(count, -1);
  // Codes below clear are colours themselves, and table entries start after end. With minCode 2
  // the colours are 0 to 3, clear is 4, end is 5, the first entry is 6 and codes start at 3 bits.
  const int clear = 1 << minCode, end = clear + 1;
  std::vector<uint16_t> prefix(4096, 0);
  std::vector<uint8_t> suffix(4096, 0), stack;
  stack.reserve(4097);
  for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  int codeSize = minCode + 1, next = clear + 2, old = -1;
  uint8_t first = 0;
  size_t produced = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  size_t pos = 0;
  while (produced < count) {
    // Codes are packed from the lowest bit up. A byte is added only while fewer than 12 bits are
    // held, so bits never holds more than 19.
    while (bitCount < codeSize && pos < data.size()) {
      bits |= static_cast<uint32_t>(static_cast<unsigned char>(data[pos++])) << bitCount;
      bitCount += 8;
    }
    if (bitCount < codeSize) break;  // the data ends: the rest stays empty
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    if (code == clear) {
      // The tables are not wiped. Entries from next on are stale, but the test of code against
      // next keeps them out of reach until they are written again.
      codeSize = minCode + 1;
      next = clear + 2;
      old = -1;
      continue;
    }
    if (code == end) break;
    if (old < 0) {
      if (code >= clear) return PicGifError("a code before its table");
      (*indices)[produced++] = code;
      first = static_cast<uint8_t>(code);
      old = code;
      continue;
    }
    if (code > next || (code == next && next >= 4096)) return PicGifError("a code out of its table");
    const int in = code;
    stack.clear();
    // This code names the entry that the current step is about to add: the previous string
    // followed by its own first colour. With minCode 2, colour 1 followed by code 6 gives 1, 1 for
    // the second code.
    if (code == next) {
      stack.push_back(first);
      code = old;
    }
    // The chain runs from the last colour to the first, so the stack is emptied backwards. A
    // prefix is always a smaller code than its entry, hence the walk ends.
    while (code >= clear) {
      if (stack.size() > 4096) return PicGifError("a code chain without end");
      stack.push_back(suffix[static_cast<size_t>(code)]);
      code = prefix[static_cast<size_t>(code)];
    }
    stack.push_back(static_cast<uint8_t>(code));
    first = static_cast<uint8_t>(code);
    for (size_t i = stack.size(); i > 0 && produced < count; --i) (*indices)[produced++] = stack[i - 1];
    if (next < 4096) {
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(old);
      suffix[static_cast<size_t>(next)] = first;
      ++next;
      // The width grows once next no longer fits: with minCode 2, adding entry 7 makes next 8, and
      // codes take 4 bits from there. A full table of 4096 stays as it is, with 12-bit codes,
      // until a clear code.
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    old = in;
  }
  return Error();
}

// ---- BMP ----

uint32_t PicLE(std::string_view b, size_t at, int n) {
  // There is no bounds check here: the caller must have made sure that at + n lies within b.
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

Error PicBmpError(const std::string& what) { return Error("image: BMP: " + what); }

// One colour channel by its mask, scaled to 8 bits; `none` when the mask is empty.
struct PicChannel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest run of set bits: 0x03E0 gives shift 5 and bits 5. The early return for an
  // empty mask matters, as the search for a set bit would not end.
  explicit PicChannel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1u)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
  }
  uint8_t Of(uint32_t px, uint8_t none) const {
    if (!mask) return none;
    uint32_t v = (px & mask) >> shift;
    // Wide channels keep their top 8 bits. Narrow ones are scaled with rounding so that the full
    // value becomes 255: with 5 bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
  }
};

}  // namespace

Error CheckPictureSize(uint64_t w, uint64_t h, const ImageLimits& limits) {
  if (w == 0 || h == 0) return Error("image: the picture declares no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")");
  // The sides are tested before the product, so w * h is at most 2^48 when computed and cannot
  // wrap.
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > limits.MaxPixels)
    return Error("image: a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
                 std::to_string(limits.MaxPixels) + " pixels");
  return Error();
}

std::pair<Image, Error> DecodeJPEG(std::string_view bytes, const ImageLimits& limits) {
  Image img;
  uint64_t w = 0, h = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const PicOutcome got = PicJpegDecode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<unsigned long>(bytes.size()), &limits, &img, &w, &h, message);
  if (got == PicOutcome::TooLarge) return {Image{}, CheckPictureSize(w, h, limits)};
  if (got == PicOutcome::Failed) return {Image{}, Error(std::string("image: JPEG: ") + message)};
  return {std::move(img), Error()};
}

std::pair<Image, Error> DecodePNG(std::string_view bytes, const ImageLimits& limits) {
  // The size its header declares, before libpng reads on.
  if (bytes.size() >= 24 && bytes.compare(12, 4, "IHDR") == 0) {
    // Reads four bytes, highest first. The size test above covers both uses, the later of which
    // ends at byte 24.
    auto be = [&](size_t at) {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    if (Error err = CheckPictureSize(be(16), be(20), limits)) return {Image{}, err};
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return {Image{}, Error(std::string("image: PNG: ") + png.message)};
  // Tested again on the size libpng reports, because the first test is skipped when IHDR is not at
  // its place. This return leaves between begin and finish, so it has to free libpng's state
  // itself.
  if (Error err = CheckPictureSize(png.width, png.height, limits)) {
    png_image_free(&png);
    return {Image{}, err};
  }
  // The format must be set before PNG_IMAGE_SIZE, which derives the bytes per pixel from it.
  png.format = PNG_FORMAT_RGBA;
  Image img;
  img.Width = static_cast<int>(png.width);
  img.Height = static_cast<int>(png.height);
  img.Pixels.assign(PNG_IMAGE_SIZE(png), 0);
  // A row stride of 0 means rows without padding, as Image holds them. The call releases libpng's
  // state on success and on failure, so no png_image_free follows.
  if (!png_image_finish_read(&png, nullptr, img.Pixels.data(), 0, nullptr))
    return {Image{}, Error(std::string("image: PNG: ") + png.message)};
  return {std::move(img), Error()};
}

// Walks the blocks up to the first frame, returns it and ignores whatever follows. The Image has
// the size of the logical screen; pixels that the frame does not cover or leaves transparent keep
// alpha 0.
std::pair<Image, Error> DecodeGIF(std::string_view bytes, const ImageLimits& limits) {
  PicReader r{bytes};
  r.Skip(6);
  const unsigned sw = r.LE16(), sh = r.LE16(), flags = r.Byte();
  r.Skip(2);
  if (!r.ok) return {Image{}, PicGifError("the header ends early")};
  if (Error err = CheckPictureSize(sw, sh, limits)) return {Image{}, err};
  std::string global;
  if (flags & 0x80) {
    // The low three bits give the number of colours as a power of two, three bytes each: 2 means 8
    // colours in 24 bytes, 7 means 256 colours in 768 bytes.
    const size_t n = size_t{3} << ((flags & 7) + 1);
    if (bytes.size() - r.at < n) return {Image{}, PicGifError("the colour table ends early")};
    global = std::string(bytes.substr(r.at, n));
    r.at += n;
  }
  // Carried from a graphic control block to the frame after it; with several such blocks the last
  // one counts. -1 means that no colour is transparent.
  int transparent = -1;
  for (;;) {
    const unsigned kind = r.Byte();
    if (!r.ok || kind == 0x3B) return {Image{}, PicGifError("no frame in the data")};
    if (kind == 0x21) {
      const unsigned label = r.Byte();
      if (label == 0xF9) {
        const unsigned size = r.Byte();
        const size_t start = r.at;
        const unsigned packed = r.Byte();
        r.Skip(2);
        const unsigned index = r.Byte();
        if (!r.ok || size < 4) return {Image{}, PicGifError("a bad graphic control block")};
        transparent = (packed & 1) ? static_cast<int>(index) : -1;
        // Goes by the declared size, so a block longer than the four bytes read still leaves the
        // reader at the next sub-block length. The bounds test must follow before SubBlocks
        // subtracts at from the length.
        r.at = start + size;
        if (r.at > bytes.size()) return {Image{}, PicGifError("a bad graphic control block")};
      }
      r.SubBlocks(nullptr);
      if (!r.ok) return {Image{}, PicGifError("an extension ends early")};
      continue;
    }
    if (kind != 0x2C) return {Image{}, PicGifError("an unknown block " + std::to_string(kind))};
    const unsigned fx = r.LE16(), fy = r.LE16(), fw = r.LE16(), fh = r.LE16(), fflags = r.Byte();
    if (!r.ok) return {Image{}, PicGifError("the frame header ends early")};
    std::string local;
    if (fflags & 0x80) {
      const size_t n = size_t{3} << ((fflags & 7) + 1);
      if (bytes.size() - r.at < n) return {Image{}, PicGifError("the colour table ends early")};
      local = std::string(bytes.substr(r.at, n));
      r.at += n;
    }
    const std::string& table = local.empty() ? global : local;
    if (table.empty()) return {Image{}, PicGifError("no colour table")};
    const int minCode = static_cast<int>(r.Byte());
    std::string data;
    // ok is not tested here, unlike after an extension: SubBlocks keeps the bytes a truncated
    // block still has, and the frame is drawn as far as they go.
    r.SubBlocks(&data);
    // The frame can be larger than the screen checked above, and its index list takes an int per
    // pixel, so it is held to the limit separately.
    if (static_cast<uint64_t>(fw) * fh > limits.MaxPixels)
      return {Image{}, CheckPictureSize(fw, fh, limits)};
    std::vector<int> indices;
    if (Error err = PicGifLzw(data, minCode, static_cast<size_t>(fw) * fh, &indices)) return {Image{}, err};
    Image img;
    img.Width = static_cast<int>(sw);
    img.Height = static_cast<int>(sh);
    img.Pixels.assign(static_cast<size_t>(sw) * sh * 4, 0);
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every
    // 2nd from 1.
    std::vector<unsigned> rowOf;
    rowOf.reserve(fh);
    // rowOf maps the order in the data to the row in the frame. An interlaced frame of 10 rows
    // arrives as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (fflags & 0x40) {
      const unsigned starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (unsigned y = starts[p]; y < fh; y += steps[p]) rowOf.push_back(y);
    } else {
      for (unsigned y = 0; y < fh; ++y) rowOf.push_back(y);
    }
    const size_t colours = table.size() / 3;
    for (unsigned i = 0; i < fh; ++i) {
      const uint64_t y = static_cast<uint64_t>(fy) + rowOf[i];
      // Rows below the screen are skipped rather than ending the loop, since an interlaced frame
      // may return to higher rows. Columns only increase, so the inner loop can stop at the edge.
      if (y >= sh) continue;
      for (unsigned x = 0; x < fw; ++x) {
        const uint64_t cx = static_cast<uint64_t>(fx) + x;
        if (cx >= sw) break;
        const int index = indices[static_cast<size_t>(i) * fw + x];
        // Missing data, the transparent colour and indices beyond the table all leave the pixel as
        // it is, with alpha 0.
        if (index < 0 || index == transparent || static_cast<size_t>(index) >= colours) continue;
        uint8_t* p = &img.Pixels[(y * sw + cx) * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(table[static_cast<size_t>(index) * 3 + c]);
        p[3] = 255;
      }
    }
    return {std::move(img), Error()};
  }
}

std::pair<Image, Error> DecodeBMP(std::string_view b, const ImageLimits& limits) {
  if (b.size() < 26) return {Image{}, PicBmpError("the header ends early")};
  const uint32_t offset = PicLE(b, 10, 4), info = PicLE(b, 14, 4);
  int64_t w = 0, h = 0;
  unsigned bpp = 0, compression = 0, used = 0;
  bool topDown = false;
  // The 12-byte header has 16-bit sizes and three-byte palette entries. It ends at byte 26, which
  // the length test above covers.
  if (info == 12) {
    w = PicLE(b, 18, 2);
    h = PicLE(b, 20, 2);
    bpp = PicLE(b, 24, 2);
  } else {
    if (b.size() < 14 + 40 || info < 40) return {Image{}, PicBmpError("the header ends early")};
    w = static_cast<int32_t>(PicLE(b, 18, 4));
    h = static_cast<int32_t>(PicLE(b, 22, 4));
    bpp = PicLE(b, 28, 2);
    compression = PicLE(b, 30, 4);
    used = PicLE(b, 46, 4);
    // A negative height marks rows stored from the top down. h has 64 bits, so even -2147483648
    // can be negated; the size check then refuses it.
    if (h < 0) {
      topDown = true;
      h = -h;
    }
  }
  if (w < 0) return {Image{}, PicBmpError("a negative width")};
  if (Error err = CheckPictureSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h), limits)) return {Image{}, err};
  // Masks: after a 40-byte header for bit fields, inside the larger headers.
  uint32_t masks[4] = {0, 0, 0, 0};
  bool masked = false;
  if (compression == 3 || compression == 6) {
    const size_t at = 14 + 40;
    // The masks start at byte 54 in either layout. A fourth one, for alpha, is read only for
    // method 6 or when the header is long enough to hold it.
    const int n = compression == 6 || info >= 56 ? 4 : 3;
    if (b.size() < at + static_cast<size_t>(n) * 4) return {Image{}, PicBmpError("the masks end early")};
    for (int i = 0; i < n; ++i) masks[i] = PicLE(b, at + static_cast<size_t>(i) * 4, 4);
    masked = true;
  } else if (compression != 0) {
    return {Image{}, PicBmpError("compressed bitmaps (method " + std::to_string(compression) + ") are not decoded")};
  }
  if (bpp == 16 && !masked) {
    // Five bits per colour: the pixel 0x7C00 is full red. The alpha mask stays empty, so alpha.Of
    // returns 255.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32 && !masked) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
    masks[3] = 0xFF000000;
  }
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
    return {Image{}, PicBmpError(std::to_string(bpp) + " bits per pixel are not decoded")};
  if (masked && bpp != 16 && bpp != 32) return {Image{}, PicBmpError("bit fields need 16 or 32 bits per pixel")};
  // The palette of 1, 4 and 8 bits per pixel, after the info header.
  std::vector<uint8_t> palette;
  if (bpp <= 8) {
    const size_t entry = info == 12 ? 3 : 4;
    // A count of 0 stands for the full palette, 16 entries at 4 bits per pixel. Larger claims are
    // cut to 256, which also bounds the memory.
    size_t count = used ? used : (size_t{1} << bpp);
    if (count > 256) count = 256;
    const size_t at = 14 + static_cast<size_t>(info) + (compression == 3 ? 12 : compression == 6 ? 16 : 0);
    if (at > b.size() || (b.size() - at) / entry < count) return {Image{}, PicBmpError("the palette ends early")};
    for (size_t i = 0; i < count; ++i)
      for (int c = 2; c >= 0; --c) palette.push_back(static_cast<uint8_t>(b[at + i * entry + static_cast<size_t>(c)]));
  }
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and are stored in
  // 12. The width is at least 1 here, so the division by stride below is defined, and dividing
  // avoids a product that might overflow.
  const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
  if (offset > b.size() || (b.size() - offset) / stride < static_cast<uint64_t>(h))
    return {Image{}, PicBmpError("the pixels end early")};
  const PicChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  Image img;
  img.Width = static_cast<int>(w);
  img.Height = static_cast<int>(h);
  img.Pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  bool anyAlpha = false;
  for (int64_t row = 0; row < h; ++row) {
    const size_t src = offset + static_cast<size_t>(row) * stride;
    // Unless topDown is set, the first stored row is the bottom one: with h = 3, row 0 goes to y =
    // 2.
    const int64_t y = topDown ? row : h - 1 - row;
    uint8_t* out = &img.Pixels[static_cast<size_t>(y) * static_cast<size_t>(w) * 4];
    for (int64_t x = 0; x < w; ++x, out += 4) {
      if (bpp <= 8) {
        const size_t bit = static_cast<size_t>(x) * bpp;
        const unsigned byte = static_cast<unsigned char>(b[src + bit / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 0 shifts by 4 and
        // x = 1 by 0.
        const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A palette may hold fewer colours than the bits can name; an index beyond it stays black
        // and opaque.
        if (index * 3 + 2 < palette.size()) {
          for (int c = 0; c < 3; ++c) out[c] = palette[index * 3 + static_cast<size_t>(c)];
        }
        out[3] = 255;
      } else if (bpp == 24) {
        const size_t at = src + static_cast<size_t>(x) * 3;
        out[0] = static_cast<uint8_t>(b[at + 2]);
        out[1] = static_cast<uint8_t>(b[at + 1]);
        out[2] = static_cast<uint8_t>(b[at]);
        out[3] = 255;
      } else {
        const uint32_t px = PicLE(b, src + static_cast<size_t>(x) * (bpp / 8), static_cast<int>(bpp / 8));
        out[0] = red.Of(px, 0);
        out[1] = green.Of(px, 0);
        out[2] = blue.Of(px, 0);
        out[3] = alpha.Of(px, 255);
        if (out[3]) anyAlpha = true;
      }
    }
  }
  // A bitmap whose alpha is zero everywhere was written without alpha: it is opaque.
  if (masks[3] && !anyAlpha)
    for (size_t i = 3; i < img.Pixels.size(); i += 4) img.Pixels[i] = 255;
  return {std::move(img), Error()};
}

}  // namespace toolkit::picture
