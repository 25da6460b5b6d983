/*
 * Converts names between the programs' narrow strings and the UTF-16 of the wide file API. One
 * flag, unset at start, picks the code page for both directions: UTF-8, or the one the narrow file
 * API uses. A name widened before the flag changes and narrowed after it may come back as
 * different bytes.
 */
#include "wide_path_win32.h"

#include <windows.h>

namespace bbsquote {
namespace {

bool utf8 = false;

// The code page the narrow file API reads names in, so that the generator's names reach the
// files they always did.
UINT board_code_page() {
  return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

std::wstring widen(UINT code_page, std::string_view text) {
  // The conversion call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed sizing call gives 0, and the caller then gets an empty string, not an error.
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  return bytes;
}

UINT path_code_page() {
  return utf8 ? CP_UTF8 : board_code_page();
}

}  // namespace

void use_utf8_paths() {
  utf8 = true;
}

bool utf8_paths() {
  return utf8;
}

std::wstring wide_path(std::string_view path) {
  return widen(path_code_page(), path);
}

std::string narrow_path(std::wstring_view name) {
  return narrow(path_code_page(), name);
}

std::string path_from_board_bytes(std::string_view bytes) {
  // Without UTF-8, paths already are board bytes. Otherwise, with 437 as the board's page, byte
  // 0x81 becomes U+00FC, then C3 BC.
  if (!utf8) return std::string(bytes);
  return narrow(CP_UTF8, widen(board_code_page(), bytes));
}

}  // namespace bbsquote
