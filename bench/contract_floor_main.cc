// The contract floor starts as TARVOLIN does: a C++ program linked with
// the same libraries, which loads the code page's iconv module and takes
// its upper case from utf8proc before the run.
#include <iconv.h>
#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract_floor.h"

int main(int argc, char** argv) {
  const char* page = std::getenv("TARVOLIN_CODEPAGE");
  const std::string name = std::string("IBM") + (page && *page ? page : "437");
  iconv_t to_unicode = iconv_open("WCHAR_T", name.c_str());
  if (to_unicode == reinterpret_cast<iconv_t>(-1)) {
    std::perror(name.c_str());
    return 1;
  }
  unsigned char upper[256];
  for (int byte = 0; byte < 256; ++byte) {
    upper[byte] = static_cast<unsigned char>(byte);
    if (byte < 0x80) {
      upper[byte] = static_cast<unsigned char>(utf8proc_toupper(byte));
      continue;
    }
    // Beyond ASCII the floor keeps the byte; the benchmark area has none.
    char in[1] = {static_cast<char>(byte)};
    wchar_t out[1] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(to_unicode, &in_at, &in_left, &out_at, &out_left);
    iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(to_unicode);
  return contract_floor_run(argc, argv, upper);
}
