/*
 * Guesses a content type in two independent ways: from a body's leading bytes, or from a file
 * name's extension. The byte route tries HTML and XML first, then binary signatures by exact
 * match, and ends with a scan for control bytes that separates binary data from text, so it gives
 * an answer for any input. The extension route is a table look-up that may come back empty, which
 * leaves the fallback to the caller. Nothing here changes shared state.
 */
#include "wefta/sniff.h"

#include <cstring>

#include "wefta/http.h"

namespace wefta {

namespace {

bool IsWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }
bool IsTT(unsigned char c) { return c == ' ' || c == '>'; }

// An HTML signature: case-insensitive, after leading white space, followed by a blank or ">".
bool HtmlSig(std::string_view data, std::string_view sig) {
  // Leaves i at most data.size(), so the subtraction below cannot wrap, even when the data is
  // empty or all white space.
  size_t i = 0;
  while (i < data.size() && IsWS(static_cast<unsigned char>(data[i]))) ++i;
  // The extra byte is the terminator read at the end. For "  <html>" i is 2 and 6 bytes remain,
  // exactly the 5 of "<HTML" plus ">".
  if (data.size() - i < sig.size() + 1) return false;
  for (size_t k = 0; k < sig.size(); ++k) {
    char c = data[i + k];
    // Only the data is folded to upper case, so a signature given in lower case would never match.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != sig[k]) return false;
  }
  // The terminator keeps short tags from matching longer ones: "<body>" fails "<B" because "o"
  // follows, and matches "<BODY" later.
  return IsTT(static_cast<unsigned char>(data[i + sig.size()]));
}

// substr clamps to the data's length, so data shorter than the signature compares unequal.
bool Prefix(std::string_view data, std::string_view sig) { return data.substr(0, sig.size()) == sig; }

}  // namespace

std::string DetectContentType(std::string_view data) { return std::string(DetectedContentType(data)); }

// Each result views a string literal, so it stays valid after the data is gone.
std::string_view DetectedContentType(std::string_view data) {
  if (data.size() > 512) data = data.substr(0, 512);
  static const char* const kHtml[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",
                                      "<FONT",          "<TABLE", "<A",   "<STYLE",  "<TITLE",  "<B",  "<BODY",
                                      "<BR",            "<P",    "<!--"};
  for (const char* sig : kHtml)
    if (HtmlSig(data, sig)) return "text/html; charset=utf-8";
  {
    // XML may also follow white space, but here the match is case-sensitive and needs no
    // terminator.
    size_t i = 0;
    while (i < data.size() && IsWS(static_cast<unsigned char>(data[i]))) ++i;
    if (Prefix(data.substr(i), "<?xml")) return "text/xml; charset=utf-8";
  }
  if (Prefix(data, "%PDF-")) return "application/pdf";
  if (Prefix(data, "%!PS-Adobe-")) return "application/postscript";
  if (Prefix(data, std::string_view("\xFE\xFF", 2)) || Prefix(data, std::string_view("\xFF\xFE", 2)))
    return "text/plain; charset=utf-16";
  if (Prefix(data, "\xEF\xBB\xBF")) return "text/plain; charset=utf-8";
  // The explicit length keeps the zero bytes; converting the bare literal would stop at the first
  // one and give an empty prefix that matches everything.
  if (Prefix(data, std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
  if (Prefix(data, std::string_view("\x00\x00\x02\x00", 4))) return "image/x-icon";
  if (Prefix(data, "BM")) return "image/bmp";
  if (Prefix(data, "GIF87a") || Prefix(data, "GIF89a")) return "image/gif";
  // The size test must come first, since substr throws when its offset lies past the end. Bytes 4
  // to 7 are not compared.
  if (data.size() >= 14 && Prefix(data, "RIFF") && data.substr(8, 6) == "WEBPVP") return "image/webp";
  if (Prefix(data, "\x89PNG\x0D\x0A\x1A\x0A")) return "image/png";
  if (Prefix(data, "\xFF\xD8\xFF")) return "image/jpeg";
  if (data.size() >= 12 && Prefix(data, "RIFF") && data.substr(8, 4) == "WAVE") return "audio/wave";
  if (data.size() >= 12 && Prefix(data, "RIFF") && data.substr(8, 4) == "AVI ") return "video/avi";
  if (Prefix(data, "OggS\x00")) return "application/ogg";
  if (Prefix(data, "ID3")) return "audio/mpeg";
  if (Prefix(data, "\x1A\x45\xDF\xA3")) return "video/webm";
  if (data.size() >= 12 && data.substr(4, 4) == "ftyp") return "video/mp4";
  if (Prefix(data, "wOFF")) return "font/woff";
  if (Prefix(data, "wOF2")) return "font/woff2";
  if (Prefix(data, std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
  if (Prefix(data, "OTTO")) return "font/otf";
  if (Prefix(data, "\x1F\x8B\x08")) return "application/x-gzip";
  if (Prefix(data, "PK\x03\x04")) return "application/zip";
  if (Prefix(data, "Rar!\x1A\x07\x00") || Prefix(data, "Rar!\x1A\x07\x01")) return "application/x-rar-compressed";
  if (Prefix(data, std::string_view("\x00\x61\x73\x6D", 4))) return "application/wasm";
  // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the first test and
  // make UTF-8 text binary. Tab, line feed, form feed, carriage return and 0x1B count as text;
  // empty data does too.
  for (unsigned char c : data) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

std::string TypeByExtension(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  size_t slash = fileName.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and slash at 3, so
  // it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  // The dot is kept and only the last extension counts: "x.tar.gz" gives ".gz". Table keys
  // therefore need the dot and lower case.
  std::string ext = ToLower(fileName.substr(dot));
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
      {".map", "application/json"},          {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},   {".xml", "text/xml; charset=utf-8"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},
      {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                 {".ico", "image/vnd.microsoft.icon"},
      {".bmp", "image/bmp"},                 {".webp", "image/webp"},
      {".tif", "image/tiff"},                {".tiff", "image/tiff"},
      {".woff", "font/woff"},                {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                  {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"}, {".pdf", "application/pdf"},
      {".zip", "application/zip"},           {".gz", "application/gzip"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".xls", "application/vnd.ms-excel"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".mp4", "video/mp4"},                 {".webm", "video/webm"},
      {".mp3", "audio/mpeg"},                {".wav", "audio/wav"},
      {".wasm", "application/wasm"},
  };
  for (const auto& t : kTypes)
    if (ext == t.ext) return t.type;
  return std::string();
}

}  // namespace wefta
