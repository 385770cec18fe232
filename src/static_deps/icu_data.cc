// An empty ICU data package, linked in place of ICU's 30 MB data archive
// when ICU is linked statically (the prebuilt module).
//
// The module asks ICU only for character properties, case mappings and
// UTF-8 conversion. ICU's common library holds their data compiled in, so
// none of them opens the data archive.

#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>

namespace tavelle::static_deps {

// The layout of an ICU common-data package: a header (its size, two magic
// bytes, the data info), padding up to the header size, then the table of
// contents.
struct EmptyCommonData {
  std::uint16_t header_size;
  std::uint8_t magic1;
  std::uint8_t magic2;
  UDataInfo info;
  std::uint8_t padding[8];
  std::uint32_t entry_count;
  std::uint32_t reserved;
};

static_assert(offsetof(EmptyCommonData, entry_count) == 32, "the table of contents follows a 32-byte header");

}  // namespace tavelle::static_deps

// The data package's entry point, which ICU's common library refers to: a
// valid package whose table of contents lists no entries. Anything that did
// look for data would get ICU's ordinary missing-data error, never a crash.
extern "C" const tavelle::static_deps::EmptyCommonData U_ICUDATA_ENTRY_POINT = {
    32,
    0xda,
    0x27,
    {
        sizeof(UDataInfo),
        0,
        U_IS_BIG_ENDIAN,
        U_CHARSET_FAMILY,
        sizeof(UChar),
        0,
        {'C', 'm', 'n', 'D'},  // common data with an offset table of contents
        {1, 0, 0, 0},
        {0, 0, 0, 0},
    },
    {},
    0,
    0,
};
